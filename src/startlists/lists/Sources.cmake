list(APPEND STARTLISTS_SOURCES
  lists/StlListRows.cpp lists/StlListRows.h
)
