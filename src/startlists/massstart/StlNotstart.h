#pragma once
// The mass start ("Notstart"): runners whose team mate has not arrived go
// off together at the category's NotStartZ1. The marker NotStartTime in a
// team's Start<n> puts the runner of leg n into it.
//
// Which runners a list shows, the set/reset of one runner and the reset of
// every marked runner; a reset only ever takes back a marker, so a pursuit
// start or a start corrected by hand is never overwritten.

#include "data/RlyResults.h"

#include <QString>

#include <vector>

namespace rdesk {

namespace db {
class Table;
} // namespace db

// The legs of a team that go into the mass start (the runners the lists
// show), ascending: leg 1 when marked; a later leg when it has no start
// before the category's mass start, the first runner started, and the team
// is not a vacant team (club 0) without any finish.
std::vector<int> MassStartLegs(const TeamTimes &team, int clubNr, const CategoryStart &cat);

// The Start<leg> that taking a runner out of the mass start writes: the
// finish of the previous leg, NoTime for leg 1.
WKZeit NotstartResetValue(const TeamTimes &team, int leg);

// Reads the times of the team table's current row.
TeamTimes ReadTeamTimes(db::Table &teiln);

// The set/reset command of the mass-start window on the team table. It asks
// and reports through the message service. Returns true when the team was
// written; `focus` names the edit to focus after a refusal: 1 start number,
// 2 leg, 0 none.
struct TNotstartEntry
{
    QString startNrText;
    QString legText;
    bool set = true;   // "Setzen"; false: "Zuruecksetzen"
};
bool PostNotstart(db::Table &teiln, const TNotstartEntry &entry, const QString &caption, int &focus);

// A runner of the reset of every marked runner.
struct TMarkedRunner
{
    int IdNr = 0;
    int leg = 0;
};

// Every runner whose Start<leg> holds the marker, teams in start-number
// order, legs 1 .. the category's AnzL (10 without category).
std::vector<TMarkedRunner> MarkedRunners(db::Table &teiln, db::Table &kat);

// Takes the runners out of the mass start, all in one transaction; a runner
// whose start no longer holds the marker is left alone. Returns the number
// of runners reset.
int ResetMarkedRunners(db::Table &teiln, const std::vector<TMarkedRunner> &runners);

} // namespace rdesk

namespace rdesk {

class TReportGrid;
struct TStlFormat;

// The runner row of the mass-start lists (layout line 1) for the team at the
// team cursor and its runner of `leg`: "***" before leg 1, "#" after a marked
// leg, the runner "???" when the team has no runner of that leg.
QString NotstartRunnerRow(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat, db::Table &club,
                          int leg, const TStlFormat &format);

} // namespace rdesk

namespace rdesk {

// A listed runner of the mass-start lists.
struct TNotstartRunner
{
    int IdNr = 0;
    int StartNr = 0;
    int leg = 0;
};

// The mass-start lists: teams one by one, by category and by mass-start
// time. `teiln` is read in start-number order; `Listed` receives every
// listed runner in row order.
class TNotstartListRows
{
public:
    TNotstartListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat, db::Table &club);

    void ReportStaffeln(const std::vector<int> &teamIds);
    void ReportKategorien(const std::vector<int> &katNrs);
    void ReportStartzeiten(const std::vector<WKZeit> &times);

    std::vector<TNotstartRunner> Listed;
    TStlFormat *Format = nullptr;

private:
    // The runners of the teams of category `katNr` (start-number order).
    void collect(int katNr, std::vector<TNotstartRunner> &out);
    std::vector<int> legsOfCurrent();
    void rows(const std::vector<TNotstartRunner> &runners);

    TReportGrid &m_grid;
    db::Table &m_teiln;
    db::Table &m_teilnSt;
    db::Table &m_kat;
    db::Table &m_club;
};

} // namespace rdesk
