list(APPEND FINISH_SOURCES
  reports/ZielReports.cpp reports/ZielReports.h
)
