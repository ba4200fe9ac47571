list(APPEND STARTLISTS_SOURCES
  settings/StlSettings.cpp settings/StlSettings.h
  settings/StlCommands.cpp settings/StlCommands.h
  settings/StlKatWindow.cpp settings/StlKatWindow.h
  settings/StlRegister.cpp settings/StlRegister.h
  settings/RlyStlOrganisation.cpp settings/RlyStlOrganisation.h settings/RlyStlOrganisation.ui
)
