# Card record, punch check, card storage in the event tables and the chip log,
# and the card check of an event.
list(APPEND DEVICES_SOURCES
  cards/SITimeRecord.h
  cards/SIKarten.cpp cards/SIKarten.h cards/SIKartenFill.cpp
  cards/SIKartenDB.cpp cards/SIKartenDB.h
  cards/SIKartenTXT.cpp cards/SIKartenTXT.h
  cards/CardCheck.cpp cards/CardCheck.h
  cards/LegRejudge.cpp cards/LegRejudge.h)
