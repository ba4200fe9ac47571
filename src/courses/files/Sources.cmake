# Course files: the course file, the course import (own format, OCAD relay
# export, IOF XML course data) and the export for SportIdent's course software.
list(APPEND COURSES_SOURCES
  files/BahnDatei.cpp files/BahnDatei.h
  files/XMLCondes.cpp files/XMLCondes.h
  files/CourseForks.cpp files/CourseForks.h
  files/OcadRelay.cpp files/OcadRelay.h
  files/BahnImport.cpp files/BahnImport.h files/BahnImportRows.h
  files/BahnImportLines.cpp files/BahnImportControls.cpp files/BahnImportOcad.cpp
)
list(APPEND COURSES_SOURCES
  files/SIManagerExport.cpp files/SIManagerExport.h
)
list(APPEND COURSES_SOURCES
  files/RlyBahnImport.cpp files/RlyBahnImport.h files/RlyBahnImport.ui
)
