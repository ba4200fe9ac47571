list(APPEND STARTLISTS_SOURCES
  restart/RestartCalc.cpp restart/RestartCalc.h
  restart/RestartListRows.cpp restart/RestartListRows.h
  restart/RlyRestartListen.cpp restart/RlyRestartListen.h
  restart/RlyRestartOrganisation.cpp restart/RlyRestartOrganisation.h restart/RlyRestartOrganisation.ui
)
