# Courses with their parts and variants, the courses of the legs of a category.
list(APPEND COURSES_SOURCES
  model/BahnModel.cpp model/BahnModel.h
  model/BahnDb.cpp model/BahnDb.h
)
list(APPEND COURSES_SOURCES
  model/Iofsym.cpp model/Iofsym.h
  model/SuchBahn.cpp model/SuchBahn.h model/SuchBahn.ui
  model/RlyBahnBahnen.cpp model/RlyBahnBahnen.h model/RlyBahnBahnen.ui
)
list(APPEND COURSES_SOURCES
  model/CoursesArea.cpp model/CoursesArea.h
)
list(APPEND COURSES_SOURCES
  model/RlyBahnKategorien.cpp model/RlyBahnKategorien.h model/RlyBahnKategorien.ui
  model/KatBahnReports.cpp model/KatBahnReports.h model/CourseCommands.cpp model/CourseCommands.h
  model/RlyBerBahnTz.cpp model/RlyBerBahnTz.h model/RlyBerBahnTz.ui
)
