# SportIdent card images and drivers.
list(APPEND DEVICES_SOURCES
  sportident/SIControlCard.cpp sportident/SIControlCard.h
  sportident/XstDriv.cpp sportident/XstDriv.h
  sportident/SIV3ReadDriv.cpp sportident/SIV3ReadDriv.h)
