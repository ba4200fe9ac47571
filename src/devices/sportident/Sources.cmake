# SportIdent card images and drivers.
list(APPEND DEVICES_SOURCES
  sportident/SIControlCard.cpp sportident/SIControlCard.h
  sportident/XstDriv.cpp sportident/XstDriv.h
  sportident/SIV3ReadDriv.cpp sportident/SIV3ReadDriv.h
  sportident/SIV3Driv.cpp sportident/SIV3Driv.h
  sportident/DeviceWindow.cpp sportident/DeviceWindow.h
  sportident/ComDrv32Cfg.cpp sportident/ComDrv32Cfg.h sportident/ComDrv32Cfg.ui)
