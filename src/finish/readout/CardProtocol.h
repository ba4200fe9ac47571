#pragma once
// What the finish desk shows of a stored card: the bottom panel of the
// read-out window, the line of the live protocol and its warning lines, and
// the sound that goes with them. Built from the card record and the current
// rows of the team, runner, category, club and lost-card tables; nothing
// here touches a widget.

#include "devices/cards/LegRejudge.h"
#include "devices/cards/SIKartenDB.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace rdesk {

namespace db {
class DataSet;
}
class TReportGrid;

// The report field ids of the finish read-out window.
enum TZielFieldId : int {
    zfText = 0,
    zfName = 1,
    zfKatLang = 3,
    zfStart = 4,
    zfStartNr = 5,
    zfKatKurz = 15,
    zfLegTime = 16,
    zfFinish = 21,
    zfPunch = 23,
    zfChip = 25,
    zfLeg = 30,
    zfNum1 = 40,
    zfText1 = 43,
    zfNat = 46,
    zfJgg = 48,
    zfReadTime = 76,
    zfCheck = 77,
    zfStartPunch = 78,
    zfFinishPunch = 79,
    zfTeam = 82,
};

enum class TProtocolSound { None, Warning, Error };

// How the window shows times and names.
struct TProtocolSettings
{
    int TimeFormat = 0;
    bool Absolute = false;
    WKZeit ZeroTime = 0;
    int NameLayout = 0;
    TCardOptions Options;
};

// The text of a time by the window's format: clock time from the zero time
// when absolute times are chosen, else the running time.
QString ZielZeitText(const TProtocolSettings &settings, WKZeit t);

// Loads the rolling protocol of a finish window into `grid`: the window's
// layout of report 0 (the user's, else the factory layout), line 1, as a
// rolling log. A layout that can be found in neither place gives the
// message of a damaged installation and aborts silently.
void LoadRollingLogLayout(TReportGrid &grid, int helpContext);

struct TCardProtocol
{
    // Bottom panel.
    QString StartNr, Leg, Name, Time, Chip;
    bool ReservePlace = false;  // the name shows fuchsia
    bool TimeInRed = false;     // the leg status is not OK
    // The protocol line (layout line 1 of the live protocol) and the warning
    // rows that follow it.
    QString Line;
    QStringList Warnings;
    TProtocolSound Sound = TProtocolSound::None;
};

struct TProtocolTables
{
    db::DataSet &Teiln;
    db::DataSet &TeilnSt;
    db::DataSet &Kat;
    db::DataSet &Club;
    db::DataSet *SILost = nullptr;   // none: no lost-card check
};

// The protocol of the card stored for the current runner row of the current
// team row. `logWritten` false adds the warning that the chip log misses it;
// `rejudged`, the later legs whose SI-card 5 finish its changeover placed
// again, a row each; `refusedFinish`, the card's finish punch that no leg
// takes (before the leg's start, or `refusedLongLeg`: 12 hours or more after
// it in an event of less than 12 hours), a warning.
TCardProtocol BuildCardProtocol(const TReportGrid &grid, TProtocolTables tables, const TSITeilnSatz &card,
                                const TProtocolSettings &settings, bool logWritten = true,
                                const std::vector<TRejudgedLeg> &rejudged = {}, WKZeit refusedFinish = NoTime,
                                bool refusedLongLeg = false);

// The protocol row (without its leading blanks) of a card whose finish
// punch `refused` no writer takes: it lies before its leg's start, or
// (`longLeg`, TPlacedFinish::LongLeg) 12 hours or more after it in an event
// that lasts less than 12 hours.
QString RefusedFinishText(const TProtocolSettings &settings, WKZeit refused, bool longLeg = false);
// NextStartKeptText (LegRejudge.h): the protocol row of a finish written
// while the next leg holds a finish before it.

// The protocol row (without its leading blanks) of a later leg whose
// SI-card 5 finish a new start placed again: the leg and its finish before
// (a finish refused before: that it was not taken).
QString RejudgedLegText(const TProtocolSettings &settings, const TRejudgedLeg &leg);
// The rows (without their leading blanks) of the later legs `legs` whose
// finish a new start placed again, each followed by NextStartKeptText where
// the next leg kept its start; `keptOne` is set when one did (a warning).
QStringList RejudgedLegRows(const TProtocolSettings &settings, const std::vector<TRejudgedLeg> &legs, bool &keptOne);

} // namespace rdesk
