# Lost cards: list rows, interface lines, event check and import.
list(APPEND DEVICES_SOURCES
  lostcards/NavSILost.cpp lostcards/NavSILost.h
  lostcards/NavSILostImport.cpp lostcards/NavSILostImport.h)
