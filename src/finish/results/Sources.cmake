list(APPEND FINISH_SOURCES
  results/ErgPlaces.cpp results/ErgPlaces.h
  results/ErgTables.cpp results/ErgTables.h
  results/ErgAutoList.cpp results/ErgAutoList.h
)
list(APPEND FINISH_SOURCES
  results/RlyBerErg.cpp results/RlyBerErg.h results/RlyBerErg.ui
  results/ErgAutoIntSekDlg.cpp results/ErgAutoIntSekDlg.h results/ErgAutoIntSekDlg.ui
)
list(APPEND FINISH_SOURCES
  results/ErgRows.cpp results/ErgRows.h
  results/ErgLists.cpp results/ErgLists.h
)
list(APPEND FINISH_SOURCES
  results/RlyZielErg.cpp results/RlyZielErg.h results/RlyZielErg.ui
  results/ResultsRegister.cpp results/ResultsRegister.h
)
list(APPEND FINISH_SOURCES
  results/ErgTextExport.cpp results/ErgTextExport.h
  results/ErgIofXml.cpp results/ErgIofXml.h
)
list(APPEND FINISH_SOURCES
  results/ErgListRows.cpp results/ErgListRows.h
  results/ErgSplitLists.cpp results/ErgSplitLists.h
  results/ErgRunnerLists.cpp results/ErgRunnerLists.h
  results/ErgExtList.cpp results/ErgExtList.h
)
list(APPEND FINISH_SOURCES
  results/ErgSplitRows.cpp results/ErgSplitRows.h
  results/ErgListProgress.cpp results/ErgListProgress.h
)
list(APPEND FINISH_SOURCES
  results/ErgAutoPrint.cpp results/ErgAutoPrint.h
)
