list(APPEND FINISH_SOURCES
  evaluation/CardSave.cpp evaluation/CardSave.h
  evaluation/CardEdit.cpp evaluation/CardEdit.h
  evaluation/ChipMove.cpp evaluation/ChipMove.h
)
