list(APPEND FINISH_SOURCES
  evaluation/CardSave.cpp evaluation/CardSave.h
  evaluation/CardEdit.cpp evaluation/CardEdit.h
  evaluation/ChipMove.cpp evaluation/ChipMove.h
)
list(APPEND FINISH_SOURCES
  evaluation/SIStempelDlg.cpp evaluation/SIStempelDlg.h
  evaluation/NavSICheckStempelDlg.cpp evaluation/NavSICheckStempelDlg.h
  evaluation/SIInsertCodeDlg.cpp evaluation/SIInsertCodeDlg.h
)
list(APPEND FINISH_SOURCES
  evaluation/RlyZielSIKartenAuswerten.cpp evaluation/RlyZielSIKartenAuswerten.h
  evaluation/RlyZielSIKartenAuswerten.ui evaluation/EvalWindowChips.cpp evaluation/EvalWindowReports.cpp
  evaluation/EvaluationRegister.cpp evaluation/EvaluationRegister.h
)
list(APPEND FINISH_SOURCES
  evaluation/EvalReport.cpp evaluation/EvalReport.h
)
