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
  results/ErgTextExport.cpp results/ErgTextExport.h
  results/ErgIofXml.cpp results/ErgIofXml.h
)
