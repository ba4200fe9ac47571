# Station read-out and evaluation: storing a read-out, the read-out window,
# the evaluation window and its dialogs.
list(APPEND DEVICES_SOURCES
  stations/SIStationStore.cpp stations/SIStationStore.h)
list(APPEND DEVICES_SOURCES
  stations/NavZielSIStationenAuslesen.cpp stations/NavZielSIStationenAuslesen.h
  stations/NavZielSIStationenAuslesen.ui)
list(APPEND DEVICES_SOURCES
  stations/BerTable.cpp stations/BerTable.h
  stations/NavZielSIPostenAuswerten.cpp stations/NavZielSIPostenAuswerten.h
  stations/NavZielSIPostenAuswerten.ui)
