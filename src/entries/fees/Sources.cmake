# Entry fees: the fee amounts of clubs and teams, the fee settings and the
# fee choice of a category with two fees.
list(APPEND ENTRIES_SOURCES
  fees/FeeAmounts.cpp fees/FeeAmounts.h
  fees/NavMldStgCfg.cpp fees/NavMldStgCfg.h fees/NavMldStgCfg.ui
  fees/NavStartgeld2Dlg.cpp fees/NavStartgeld2Dlg.h fees/NavStartgeld2Dlg.ui)
list(APPEND ENTRIES_SOURCES
  fees/RlyMldStartgeld.cpp fees/RlyMldStartgeld.h fees/RlyMldStartgeld.ui)
list(APPEND ENTRIES_SOURCES
  fees/FeeReports.cpp fees/FeeReports.h)
