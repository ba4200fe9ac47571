# Emit driver, records and windows.
list(APPEND DEVICES_SOURCES
  emit/EmitRecords.cpp emit/EmitRecords.h
  emit/EmitStream.cpp emit/EmitStream.h)
