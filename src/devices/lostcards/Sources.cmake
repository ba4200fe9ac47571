# Lost cards: list rows, interface lines, event check and import, and their
# windows.
list(APPEND DEVICES_SOURCES
  lostcards/NavSILost.cpp lostcards/NavSILost.h lostcards/NavSILostForm.cpp lostcards/NavSILost.ui
  lostcards/NavSILostImport.cpp lostcards/NavSILostImport.h lostcards/NavSILostImportForm.cpp
  lostcards/NavSILostImport.ui
  lostcards/RlySILost.cpp lostcards/RlySILost.h)
