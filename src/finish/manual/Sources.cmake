list(APPEND FINISH_SOURCES
  manual/ZielEingabe.cpp manual/ZielEingabe.h
  manual/SchnellwQueue.cpp manual/SchnellwQueue.h
  manual/ZielSIListe.cpp manual/ZielSIListe.h
  manual/RlyZielEingabe.cpp manual/RlyZielEingabe.h
  manual/RlyZielSIEingabe.cpp manual/RlyZielSIEingabe.h
  manual/ManualRegister.cpp manual/ManualRegister.h
)
