# Entry imports: teams with their clubs and runners, and runners into
# existing teams, from interface files and IOF XML entry lists.
list(APPEND ENTRIES_SOURCES
  imports/XMLIOFEntryRelay.cpp imports/XMLIOFEntryRelay.h
  imports/MldImportFiles.cpp imports/MldImportFiles.h
  imports/EntryMatcher.cpp imports/EntryMatcher.h
  imports/MldImportRows.cpp imports/MldImportRows.h
  imports/MldImportLines.cpp imports/MldImportLines.h
  imports/MldImportPlan.cpp imports/MldImportTeamLines.cpp
  imports/MldImportRunners.cpp imports/MldImportRunners.h
  imports/MldImportFormBase.cpp imports/MldImportFormBase.h
  imports/RlyMldImport.cpp imports/RlyMldImport.h imports/RlyMldImport.ui
  imports/RlyMldImportLaeufer.cpp imports/RlyMldImportLaeufer.h imports/RlyMldImportLaeufer.ui
  imports/RegisterImports.cpp imports/RegisterImports.h)
