# Card record, punch check, card storage in the event tables and the chip log.
list(APPEND DEVICES_SOURCES
  cards/SITimeRecord.h
  cards/SIKarten.cpp cards/SIKarten.h
  cards/SIKartenDB.cpp cards/SIKartenDB.h)
list(APPEND DEVICES_SOURCES cards/SIKartenTXT.cpp cards/SIKartenTXT.h)
