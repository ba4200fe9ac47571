# Course and distribution reports: course list, descriptions, counts, checks,
# and their range dialogs.
list(APPEND COURSES_SOURCES
  reports/BahnReports.cpp reports/BahnReports.h
  reports/RlyBerBahn.cpp reports/RlyBerBahn.h reports/RlyBerBahn.ui
)
list(APPEND COURSES_SOURCES
  reports/RlyBerStrecken.cpp reports/RlyBerStrecken.h reports/RlyBerStrecken.ui
)
list(APPEND COURSES_SOURCES
  reports/TeamListOutput.cpp reports/TeamListOutput.h
)
