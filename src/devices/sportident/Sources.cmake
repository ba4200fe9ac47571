# SportIdent card images and drivers.
list(APPEND DEVICES_SOURCES
  sportident/SIControlCard.cpp sportident/SIControlCard.h)
