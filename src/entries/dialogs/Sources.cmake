# Search and range dialogs that the list windows of every area open.
list(APPEND ENTRIES_SOURCES
  dialogs/BerDialog.cpp dialogs/BerDialog.h
  dialogs/SearchHelpers.cpp dialogs/SearchHelpers.h
  dialogs/SuchKat.cpp dialogs/SuchKat.h dialogs/SuchKat.ui
  dialogs/SuchClub.cpp dialogs/SuchClub.h dialogs/SuchClub.ui
  dialogs/SuchTeiln.cpp dialogs/SuchTeiln.h dialogs/SuchTeiln.ui
  dialogs/BerKat.cpp dialogs/BerKat.h dialogs/BerKat.ui
  dialogs/BerClub.cpp dialogs/BerClub.h dialogs/BerClub.ui
  dialogs/BerMeldTz.cpp dialogs/BerMeldTz.h dialogs/BerMeldTz.ui
  dialogs/RlyBerTeiln.cpp dialogs/RlyBerTeiln.h dialogs/RlyBerTeiln.ui
  dialogs/BerAdress.cpp dialogs/BerAdress.h dialogs/BerAdress.ui)
