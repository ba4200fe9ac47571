list(APPEND FINISH_SOURCES
  readout/FinishRule.cpp readout/FinishRule.h
  readout/CardArrival.cpp readout/CardArrival.h
  readout/CardProtocol.cpp readout/CardProtocol.h
  readout/QuickResults.cpp readout/QuickResults.h
  readout/QuickResultsLayout.cpp readout/QuickResultsLayout.h
  readout/StNrDlgRly.cpp readout/StNrDlgRly.h readout/StNrDlgRly.ui
  readout/RlyZielSIKartenLesen.cpp readout/RlyZielSIKartenLesen.h readout/RlyZielSIKartenLesen.ui
  readout/ReadoutRegister.cpp readout/ReadoutRegister.h
)
