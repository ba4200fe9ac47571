list(APPEND FINISH_SOURCES
  reports/ZielReports.cpp reports/ZielReports.h
)
list(APPEND FINISH_SOURCES
  reports/RlyZielReports.cpp reports/RlyZielReports.h
  reports/ReportsRegister.cpp reports/ReportsRegister.h
)
