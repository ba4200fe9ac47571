list(APPEND STARTLISTS_SOURCES
  massstart/StlNotstart.cpp massstart/StlNotstart.h
  massstart/RlyStlNotstart.cpp massstart/RlyStlNotstart.h massstart/RlyStlNotstart.ui
)
