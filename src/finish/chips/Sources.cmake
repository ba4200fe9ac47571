list(APPEND FINISH_SOURCES
  chips/PosReservRules.cpp chips/PosReservRules.h
  chips/RlyZielPosReserv.cpp chips/RlyZielPosReserv.h chips/RlyZielPosReserv.ui
  chips/ChipAssign.cpp chips/ChipAssign.h
  chips/RlyZielSIKartenZuordnen.cpp chips/RlyZielSIKartenZuordnen.h chips/RlyZielSIKartenZuordnen.ui
  chips/ChipsRegister.cpp chips/ChipsRegister.h
)
