list(APPEND STARTLISTS_SOURCES
  draw/StlDraw.cpp draw/StlDraw.h
  draw/StlDrawGrid.cpp draw/StlDrawGrid.h
  draw/RlyStlErstellen.cpp draw/RlyStlErstellen.h draw/RlyStlErstellen.ui
)
