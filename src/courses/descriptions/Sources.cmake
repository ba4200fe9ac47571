# IOF control descriptions: the symbol table, the description sheets and the
# sheet area of the report windows.
list(APPEND COURSES_SOURCES
  descriptions/IOFSymbols.cpp descriptions/IOFSymbols.h
  descriptions/IOFSheets.cpp descriptions/IOFSheets.h
  descriptions/IOFSheetBox.cpp descriptions/IOFSheetBox.h
  descriptions/IOFSymDlgs.cpp descriptions/IOFSymDlgs.h
  descriptions/IOFPal.cpp descriptions/IOFPal.h
  descriptions/IOFSymDelegate.cpp descriptions/IOFSymDelegate.h
)
