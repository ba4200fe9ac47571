# Forking variants of the leg runners, their check and automatic distribution.
list(APPEND COURSES_SOURCES
  forking/Varianten.cpp forking/Varianten.h
  forking/KombiDb.cpp forking/KombiDb.h
)
list(APPEND COURSES_SOURCES
  forking/KombiAutoDlg.cpp forking/KombiAutoDlg.h forking/KombiAutoDlg.ui
)
list(APPEND COURSES_SOURCES
  forking/RlyBahnVerteilung.cpp forking/RlyBahnVerteilung.h forking/RlyBahnVerteilung.ui
)
list(APPEND COURSES_SOURCES
  forking/RlyBerKombi.cpp forking/RlyBerKombi.h forking/RlyBerKombi.ui
)
