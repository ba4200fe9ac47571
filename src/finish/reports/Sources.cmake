list(APPEND FINISH_SOURCES
  reports/ZielReports.cpp reports/ZielReports.h
)
list(APPEND FINISH_SOURCES
  reports/RlyZielReports.cpp reports/RlyZielReports.h
  reports/ReportsRegister.cpp reports/ReportsRegister.h
)
list(APPEND FINISH_SOURCES
  reports/CardBatchChecks.cpp reports/CardBatchChecks.h
  reports/RlyBerProt.cpp reports/RlyBerProt.h reports/RlyBerProt.ui
)
list(APPEND FINISH_SOURCES
  reports/BatchProgressBox.cpp reports/BatchProgressBox.h
)
