# The team entry window with its editing rules and the entry desk.
list(APPEND ENTRIES_SOURCES
  teams/RlyMldTeilnehmer.cpp teams/RlyMldTeilnehmer.h teams/RlyMldTeilnehmer.ui
  teams/TeamRules.cpp teams/EntryDesk.cpp teams/TeamLinks.cpp teams/TeamReports.cpp
  teams/TeamCommands.cpp teams/TeamCommands.h)
