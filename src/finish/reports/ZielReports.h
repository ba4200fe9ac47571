#pragma once
// The checking reports of the finish desk, built into a report grid from the
// runners chosen in the range of the finish protocol:
//  1 "Zielprotokoll"             every chosen runner with start, finish, result;
//  2 "Pruefung fehlende Laeufer" a summary by category, the runners still
//                                missing, and the runners in the finish
//                                (card read) without a finish time;
//  3 "Pruefung fehlende Chips"   legs with a result but no card read;
//  4 "Laeufer ohne Wertung"      legs with a status other than OK.
// Teams of the vacant club (club number 0) are left out as if they did not
// exist. Layout line 1 holds the runner rows, line 2 the closing messages
// (field 0), line 3 the summary rows.

#include "data/WKZeit.h"

#include <QString>
#include <QTime>

#include <functional>
#include <vector>

namespace rdesk {

namespace db {
class DataSet;
class Table;
}
class TReportGrid;

enum TZielReportMode : int {
    zrProtokoll = 1,
    zrFehlendeLaeufer = 2,
    zrFehlendeChips = 3,
    zrOhneWertung = 4,
};

// The report title of a mode (translated).
QString ZielReportTitle(int mode);

// One runner of the range: runner IdNr, team StIdNr, leg; only marked
// entries are reported, in the order of the list.
struct TZielProtEntry
{
    int RunnerId = 0;
    int TeamId = 0;
    int Leg = 0;
    bool Marked = true;
};

struct TZielReportTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &Kat;
    db::DataSet &Club;
    db::DataSet &SITeiln;
    db::Table &SIPunch;
};

struct TZielReportSettings
{
    int TimeFormat = SSMMSS;
    bool Absolute = false;
    WKZeit ZeroTime = 0;
    int NameLayout = 0;
    // The time of day now (the running time of runners still out).
    std::function<QTime()> Clock = [] { return QTime::currentTime(); };
};

// The entries of every runner, in the runners' primary order, all marked.
std::vector<TZielProtEntry> AllRunnerEntries(db::Table &teilnSt);

// Builds report `mode` into `grid` (rows appended).
void BuildZielReport(int mode, TReportGrid &grid, TZielReportTables tables, const std::vector<TZielProtEntry> &entries,
                     const TZielReportSettings &settings);

} // namespace rdesk
