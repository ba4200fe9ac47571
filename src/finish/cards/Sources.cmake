list(APPEND FINISH_SOURCES
  cards/BatchCardEntry.cpp cards/BatchCardEntry.h
  cards/ReadoutBatch.cpp
  cards/NotStartedScan.cpp cards/NotStartedScan.h
  cards/RlyZielSIPostenAuswerten.cpp cards/RlyZielSIPostenAuswerten.h
)
