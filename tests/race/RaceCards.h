#pragma once
// Race day of a relay event, as a test drives it: the cards every runner
// brings to the finish, the finish times a second desk types by hand, and
// what the run reports. `RunRaceDay` owns the simulated station on a
// pseudo-terminal and sends the cards to a finish desk that runs as a
// process of its own, while a second process types the manual times; it
// blocks until every card was read and stored.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace rdesk::race {

struct TRaceCard { qint64 Chip = 0; int StartNo = 0; int Leg = 0; int StartSecs = -1; int FinishSecs = -1; QList<QPair<int,int>> Punches; /* (code, seconds since midnight) in punch order; -1 = none */ };
struct TManualTime { int StartNo = 0; int Leg = 0; int FinishSecs = 0; };
struct TRaceDayOptions { QString ProgramFolder; QString EventFolder; QList<TRaceCard> Cards; QList<TManualTime> ManualTimes; double Speed = 10.0; bool AutoPrint = true; QString PdfFolder; int KillAfterCards = -1; /* -1: no kill */ int AutoPrintSecs = 60; /* race seconds between two automatic prints */ };
struct TRaceDayReport { bool Ok = false; QString Error; int CardsSent = 0; int CardsStored = 0; int Restarts = 0; QList<double> CardPathMs; qint64 PeakRssKb = 0; QList<double> CommitMs; /* a plain synced commit after each card */ int AutoPrints = 0; int ManualTyped = 0; QStringList Boxes; /* message boxes of the finish desk */ QList<double> ReadToAckMs; /* card put in to card acknowledged, at the station */ double WallSecs = 0; /* first card sent to last card acknowledged */ QList<double> BeyondCommitMs; /* each card path less the synced commit right after it */ };
TRaceDayReport RunRaceDay(const TRaceDayOptions &options); // blocks until every card is read and stored

} // namespace rdesk::race
