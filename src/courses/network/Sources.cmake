# The controls of the event and the control sequences of course parts.
list(APPEND COURSES_SOURCES
  network/PostenNetz.cpp network/PostenNetz.h
)
list(APPEND COURSES_SOURCES
  network/BahnPostenDlg.cpp network/BahnPostenDlg.h network/BahnPostenDlg.ui
)
list(APPEND COURSES_SOURCES
  network/SuchPosten.cpp network/SuchPosten.h network/SuchPosten.ui
  network/RlyBahnPosBes.cpp network/RlyBahnPosBes.h network/RlyBahnPosBes.ui
  network/BerPosten.cpp network/BerPosten.h network/BerPosten.ui
  network/PostenReports.cpp network/PostenReports.h
)
