list(APPEND STARTLISTS_SOURCES
  lists/StlListRows.cpp lists/StlListRows.h
  lists/RlyBerStl.cpp lists/RlyBerStl.h lists/RlyBerStl.ui
  lists/StlLabels.cpp lists/StlLabels.h
  lists/StlListWindow.cpp lists/StlListWindow.h
  lists/SelectLNrDlg.cpp lists/SelectLNrDlg.h lists/SelectLNrDlg.ui
  lists/RlyStlListen.cpp lists/RlyStlListen.h lists/RlyStlListen.ui
)
