# Categories, clubs with their addresses, and the runner archive search.
list(APPEND ENTRIES_SOURCES
  master/MasterHelpers.cpp master/MasterHelpers.h
  master/RlyMldKategorien.cpp master/RlyMldKategorien.h master/RlyMldKategorien.ui
  master/MoveKat.cpp master/MoveKat.h master/MoveKat.ui)
list(APPEND ENTRIES_SOURCES
  master/AdressDlg.cpp master/AdressDlg.h master/AdressDlg.ui
  master/ClubDlg.cpp master/ClubDlg.h master/ClubDlg.ui
  master/NavMldDirClubArchiv.cpp master/NavMldDirClubArchiv.h master/NavMldDirClubArchiv.ui
  master/NavMldClub.cpp master/NavMldClub.h master/NavMldClub.ui)
list(APPEND ENTRIES_SOURCES
  master/NavArchivSuchen.cpp master/NavArchivSuchen.h master/NavArchivSuchen.ui
  master/RegisterMaster.cpp master/RegisterMaster.h)
