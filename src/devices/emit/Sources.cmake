# Emit driver, records and windows.
list(APPEND DEVICES_SOURCES
  emit/EmitRecords.cpp emit/EmitRecords.h
  emit/EmitStream.cpp emit/EmitStream.h
  emit/EmitDriv.cpp emit/EmitDriv.h
  emit/NavZielEmitSetMTR.cpp emit/NavZielEmitSetMTR.h emit/NavZielEmitSetMTR.ui
  emit/NavZielEmitStationenAuslesen.cpp emit/NavZielEmitStationenAuslesen.h emit/NavZielEmitStationenAuslesen.ui)
