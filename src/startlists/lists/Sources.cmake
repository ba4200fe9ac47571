list(APPEND STARTLISTS_SOURCES
  lists/StlListRows.cpp lists/StlListRows.h
  lists/RlyBerStl.cpp lists/RlyBerStl.h lists/RlyBerStl.ui
  lists/RlyStlListen.cpp lists/RlyStlListen.h lists/RlyStlListen.ui
)
