/*
 * Rules, changes and report rows of the mass start. A runner is marked by the value NotStartTime
 * in the start field of his leg; PostNotstart sets or takes back one marker, MarkedRunners and
 * ResetMarkedRunners handle them in bulk. The lists go further than the markers: MassStartLegs
 * works out from a team's times and its category which legs belong to the mass start, and
 * TNotstartListRows prints them by team, category or time. The tables passed in are shared cursors
 * whose index and position these functions change, so each one sets the index it needs before
 * searching.
 */
#include "startlists/massstart/StlNotstart.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/cards/LegRejudge.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// Builds the name of a per-leg field: "Start" and 3 give "Start3".
QString field(const char *name, int leg)
{
    return QLatin1String(name) + QString::number(leg);
}

bool validTime(WKZeit t)
{
    return t >= 0 && t < NoTime;
}

} // namespace

// Returns the legs in ascending order. Leg 1 counts only if its start is at or above NotStartTime;
// later legs must be waiting and pass the checks in the loop. If the category's number of legs is
// unknown (-1), neither loop runs and at most leg 1 is returned.
std::vector<int> MassStartLegs(const TeamTimes &team, int clubNr, const CategoryStart &cat)
{
    std::vector<int> legs;
    if (team.start[0] >= NotStartTime)
        legs.push_back(1);
    const int n = std::min(cat.legs, MaxLegs);
    // Teams with club number 0 are listed beyond leg 1 only once some leg has a valid finish; the
    // loop stops at the first one it meets.
    bool vacantWithoutFinish = clubNr == 0;
    for (int j = 0; j < n && vacantWithoutFinish; ++j)
        if (validTime(team.finish[std::size_t(j)]))
            vacantWithoutFinish = false;
    for (int leg = 2; leg <= n; ++leg) {
        const WKZeit start = team.start[std::size_t(leg - 1)];
        // A runner waits if he has no start time or one at or after the category's mass start.
        // With a mass start at 36000, a start of 37000 waits and one of 35000 does not. Without a
        // mass-start time, just the missing start counts.
        const bool waiting = start >= NoTime || (cat.notStartZ1 < NoTime && start >= cat.notStartZ1);
        if (!waiting || vacantWithoutFinish)
            continue;
        // The team's result is computed up to the leg before; with status 1 there, this leg is
        // left out.
        if (ComputeTeamResult(leg - 1, team, cat).status == 1)
            continue;
        legs.push_back(leg);
    }
    return legs;
}

// The start that replaces the marker is the finish of the leg before: leg 3 gets finish[1], the
// finish of leg 2. If that runner has not finished, the value is NoTime, as ReadTeamTimes stores
// it; leg 1 has nobody before it and gets NoTime as well.
WKZeit NotstartResetValue(const TeamTimes &team, int leg)
{
    return leg > 1 ? team.finish[std::size_t(leg - 2)] : NoTime;
}

// Reads the current record, so the caller must have placed the table on the team. Leg 1 goes to
// index 0.
TeamTimes ReadTeamTimes(db::Table &teiln)
{
    TeamTimes t;
    for (int i = 1; i <= MaxLegs; ++i) {
        t.start[std::size_t(i - 1)] = intOr(teiln.FieldByName(field("Start", i)), NoTime);
        t.finish[std::size_t(i - 1)] = intOr(teiln.FieldByName(field("Ziel", i)), NoTime);
        t.status[std::size_t(i - 1)] = intOr(teiln.FieldByName(field("NcKen", i)), 0);
    }
    return t;
}

// Returns true only after the change is committed. On a refusal, focus tells which entry to
// correct: 1 the start number, 2 the leg. The index of teiln stays on "StartNr" afterwards.
bool PostNotstart(db::Table &teiln, const TNotstartEntry &entry, const QString &caption, int &focus)
{
    focus = 0;
    if (entry.startNrText.trimmed().isEmpty() || entry.legText.trimmed().isEmpty()) {
        focus = entry.startNrText.trimmed().isEmpty() ? 1 : 2;
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        return false;
    }
    bool ok = false;
    const int startNr = entry.startNrText.trimmed().toInt(&ok);
    teiln.SetIndexName(QStringLiteral("StartNr"));
    // The conversion is tested first, so text that is no number is not looked up as 0.
    if (!ok || startNr < 0 || !teiln.FindKey({startNr})) {
        focus = 1;
        ShowError(QStringLiteral("Startnummer unbekannt"));
        return false;
    }
    const int leg = entry.legText.trimmed().toInt(&ok);
    // Keeps leg - 1 inside the arrays that are indexed with it below.
    if (!ok || leg < 1 || leg > MaxLegs) {
        focus = 2;
        ShowError(Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 1 - 10"));
        return false;
    }
    const TeamTimes times = ReadTeamTimes(teiln);
    const WKZeit current = times.start[std::size_t(leg - 1)];
    WKZeit value = NotStartTime;
    if (entry.set) {
        if (leg == 1
            && !AskYesNo(caption, QStringLiteral("Startlaeufer gehoeren normalerweise nicht in den Notstart.\\\\nTrotzdem setzen?"))) {
            focus = 1;
            return false;
        }
        // A status other than 0 asks the question too, even without a finish time. Both questions
        // come before the transaction begins, so none is open while the user decides.
        if ((times.finish[std::size_t(leg - 1)] < NoTime || times.status[std::size_t(leg - 1)] != 0)
            && !AskYesNo(caption, QStringLiteral("Dieser Laeufer hat bereits eine Zielzeit.\\\\nTrotzdem in den Notstart setzen?"))) {
            focus = 1;
            return false;
        }
    } else {
        // Only a marker is taken back: a start computed for the restart or
        // corrected by hand stays.
        if (current != NotStartTime) {
            focus = 2;
            ShowError(QStringLiteral("Dieser Laeufer ist nicht in den Notstart gesetzt."));
            return false;
        }
        value = NotstartResetValue(times, leg);
    }
    // The runner starts elsewhere now: an SI-card 5 finish of his (and of
    // those after him) is placed against the new start, with it.
    db::Transaction tx(*teiln.GetDatabase());
    try {
        teiln.Edit();
        teiln.FieldByName(field("Start", leg)).SetAsInteger(value);
        // Runs on the record still being edited, so the new start and the finishes judged against
        // it are posted together. Setting a marker that is already there changes nothing and skips
        // this.
        if (value != current)
            RejudgeSi5Finishes(teiln, TEventTiming::Current());
        teiln.Post();
        tx.commit();
    } catch (...) {
        // The record must not stay in edit state after a failure; the caller still gets the
        // exception.
        if (teiln.State() == db::dsEdit)
            teiln.Cancel();
        throw;
    }
    return true;
}

// Collects in start number order and, within a team, by leg. The whole table is walked, so a range
// left by earlier use is dropped first.
std::vector<TMarkedRunner> MarkedRunners(db::Table &teiln, db::Table &kat)
{
    std::vector<TMarkedRunner> runners;
    teiln.SetIndexName(QStringLiteral("StartNr"));
    teiln.CancelRange();
    db::Field &idNr = teiln.FieldByName(QStringLiteral("IdNr"));
    db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        // A team without a known category is searched in all MaxLegs legs. With a category, its
        // number of legs is the limit: a null counts as 0 and finds nobody, and a larger number is
        // cut to MaxLegs.
        int legs = MaxLegs;
        if (!katNr.IsNull() && kat.Locate(QStringLiteral("KatNr"), katNr.AsInteger()))
            legs = std::clamp(intOr(kat.FieldByName(QStringLiteral("AnzL")), 0), 0, MaxLegs);
        for (int leg = 1; leg <= legs; ++leg)
            if (intOr(teiln.FieldByName(field("Start", leg)), NoTime) == NotStartTime)
                runners.push_back({idNr.AsInteger(), leg});
    }
    return runners;
}

// All resets share one transaction, so they are committed together or not at all. The result
// counts the runners really changed and can be smaller than the list.
int ResetMarkedRunners(db::Table &teiln, const std::vector<TMarkedRunner> &runners)
{
    int reset = 0;
    const TEventTiming timing = TEventTiming::Current();
    // The default index is the one that finds a team by IdNr.
    teiln.SetIndexName(QString());
    try {
        db::Transaction tx(*teiln.GetDatabase());
        for (const TMarkedRunner &r : runners) {
            // The runners were listed before the question: a team another
            // desk wrote since is taken as it is stored now (a team gone, or
            // a runner taken out of the mass start there, is left alone).
            if (!teiln.FindKey({r.IdNr}) || !teiln.EditAsStored())
                continue;
            db::Field &start = teiln.FieldByName(field("Start", r.leg));
            if (intOr(start, NoTime) != NotStartTime) {
                teiln.Cancel();
                continue;
            }
            // Read anew for each runner: a team with legs 2 and 3 marked comes up twice, and the
            // second round must see what the first one posted.
            const WKZeit value = NotstartResetValue(ReadTeamTimes(teiln), r.leg);
            start.SetAsInteger(value);
            RejudgeSi5Finishes(teiln, timing);
            teiln.Post();
            ++reset;
        }
        tx.commit();
    } catch (...) {
        try {
            // The transaction object was declared inside the try block and is already gone here.
            // An error during this cleanup is just logged, so that the first one reaches the
            // caller.
            if (teiln.State() == db::dsEdit)
                teiln.Cancel();
            teiln.Refresh();
        } catch (const std::exception &) {
            logDiscardedError("mass start reset");
        }
        throw;
    }
    return reset;
}

} // namespace rdesk

#include "data/Lookups.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"

namespace rdesk {

// Builds the row for one leg of the team on which teiln stands. It moves teilnSt, club and kat, so
// a caller must not be looping over one of them.
QString NotstartRunnerRow(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat, db::Table &club,
                          int leg, const TStlFormat &format)
{
    QString row;
    grid.NewLineRow(1, row);
    if (teiln.IsEmpty()) {
        grid.SetLineCell(1, row, MissingText, sfTeamName, 0);
        return row;
    }
    const int id = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
    grid.SetLineCell(1, row, FieldIntToRptStr(teiln.FieldByName(QStringLiteral("StartNr")), false), sfStartNr, 0);
    const bool marked = intOr(teiln.FieldByName(field("Start", leg)), NoTime) == NotStartTime;
    // Leg 1 is set off by stars and a marked runner by "#": a marked first runner shows as
    // "***1#", an unmarked third one as "3".
    grid.SetLineCell(1, row, (leg == 1 ? QStringLiteral("***") : QString()) + QString::number(leg)
                                 + (marked ? QStringLiteral("#") : QString()),
                     sfLNr, 0);
    const bool ak = teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
    grid.SetLineCell(1, row,
                     (ak ? Translate(QStringLiteral("AK_notclass")) + QLatin1Char(' ') : QString())
                         + TeamDisplayName(teiln, club),
                     sfTeamName, 0);
    teilnSt.SetIndexName(QStringLiteral("StLNr"));
    // The index takes the team id and the leg; a leg without a stored runner still gets its row,
    // with MissingText as the name.
    if (teilnSt.FindKey({id, leg})) {
        grid.SetLineCell(1, row, PersonName(teilnSt, format.nameLayout), sfName, 0);
        grid.SetLineCell(1, row, FieldInt2ToRptStr(teilnSt.FieldByName(QStringLiteral("Jgg")), true), sfJgg, 0);
        grid.SetLineCell(1, row, FieldIntToRptStr(teilnSt.FieldByName(QStringLiteral("SIKartenNr")), false),
                         sfSIKartenNr, 0);
    } else {
        grid.SetLineCell(1, row, MissingText, sfName, 0);
    }
    const int clubNr = intOr(teiln.FieldByName(QStringLiteral("ClubNr")), -1);
    grid.SetLineCell(1, row,
                     clubNr >= 0 && club.Locate(QStringLiteral("ClubNr"), clubNr)
                         ? club.FieldByName(QStringLiteral("Nat")).AsString()
                         : QString(),
                     sfNat, 0);
    const int katNr = intOr(teiln.FieldByName(QStringLiteral("KatNr")), -1);
    grid.SetLineCell(1, row, KatLangById(katNr, kat), sfKatLang, 0);
    grid.SetLineCell(1, row, KatKurzById(katNr, kat), sfKatKurz, 0);
    // Puts kat on the team's category, whose mass-start time is read next; without a category the
    // cell stays unset.
    if (katNr >= 0 && kat.Locate(QStringLiteral("KatNr"), katNr))
        grid.SetLineCell(1, row, StlTimeText(intOr(kat.FieldByName(QStringLiteral("NotStartZ1")), NoTime), format),
                         sfNotStartZeit, 0);
    for (int i = 0; i < 3; ++i) {
        // Counts on the cell constants for the three texts, and for the three numbers, following
        // each other.
        grid.SetLineCell(1, row, teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).AsString(), sfText1 + i, 0);
        grid.SetLineCell(1, row, FieldIntToRptStr(teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)), true),
                         sfNum1 + i, 0);
    }
    return row;
}

} // namespace rdesk

#include <algorithm>

namespace rdesk {

namespace {

CategoryStart readKat(db::Table &kat)
{
    CategoryStart c;
    c.legs = intOr(kat.FieldByName(QStringLiteral("AnzL")), -1);
    c.startZ1 = intOr(kat.FieldByName(QStringLiteral("StartZ1")), NoTime);
    c.notStartZ1 = intOr(kat.FieldByName(QStringLiteral("NotStartZ1")), NoTime);
    c.restartStr = intOr(kat.FieldByName(QStringLiteral("RestartStr")), -1);
    return c;
}

} // namespace

TNotstartListRows::TNotstartListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat,
                                     db::Table &club)
    : m_grid(grid), m_teiln(teiln), m_teilnSt(teilnSt), m_kat(kat), m_club(club)
{
}

// A team with no category, or one that is not in the table, yields no legs. Otherwise kat is left
// standing on the team's category.
std::vector<int> TNotstartListRows::legsOfCurrent()
{
    const int katNr = intOr(m_teiln.FieldByName(QStringLiteral("KatNr")), -1);
    if (katNr < 0 || !m_kat.Locate(QStringLiteral("KatNr"), katNr))
        return {};
    return MassStartLegs(ReadTeamTimes(m_teiln), intOr(m_teiln.FieldByName(QStringLiteral("ClubNr")), -1),
                         readKat(m_kat));
}

// Appends to out without clearing it, so that several categories can be gathered in one list. The
// filter is taken off at the end, since the later search by IdNr must reach teams of any category.
void TNotstartListRows::collect(int katNr, std::vector<TNotstartRunner> &out)
{
    m_teiln.SetIndexName(QStringLiteral("StartNr"));
    m_teiln.SetFilter(QStringLiteral("KatNr=%1").arg(katNr));
    m_teiln.SetFiltered(true);
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
        const int id = m_teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        // A team without a start number gets -1 and so sorts ahead of the numbered ones.
        const int nr = intOr(m_teiln.FieldByName(QStringLiteral("StartNr")), -1);
        for (int leg : legsOfCurrent())
            out.push_back({id, nr, leg});
    }
    m_teiln.SetFiltered(false);
    m_teiln.SetFilter(QString());
}

void TNotstartListRows::rows(const std::vector<TNotstartRunner> &runners)
{
    // Sets the default index again because collect leaves the one by start number, where an id
    // would find the wrong team. Format must be set before this runs, as it is dereferenced for
    // each row.
    m_teiln.SetIndexName(QString());
    for (const TNotstartRunner &r : runners) {
        if (!m_teiln.FindKey({r.IdNr}))
            continue;
        m_grid.AddLineRow(1, NotstartRunnerRow(m_grid, m_teiln, m_teilnSt, m_kat, m_club, r.leg, *Format));
        // Records just the runners whose row was written, so Listed matches the printed report.
        Listed.push_back(r);
    }
}

// Keeps the order of the given ids. Inside the loop rows sets the same default index, so the next
// FindKey still searches by id.
void TNotstartListRows::ReportStaffeln(const std::vector<int> &teamIds)
{
    m_teiln.SetIndexName(QString());
    for (int id : teamIds) {
        if (!m_teiln.FindKey({id}))
            continue;
        std::vector<TNotstartRunner> runners;
        for (int leg : legsOfCurrent())
            runners.push_back({id, intOr(m_teiln.FieldByName(QStringLiteral("StartNr")), -1), leg});
        rows(runners);
    }
}

void TNotstartListRows::ReportKategorien(const std::vector<int> &katNrs)
{
    for (int katNr : katNrs) {
        std::vector<TNotstartRunner> runners;
        collect(katNr, runners);
        // A category without waiting runners is left out, title included. Otherwise kat is placed
        // on it again for the title fields.
        if (runners.empty() || !m_kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const QString katTx = m_grid.LineHasColumns(2) ? m_kat.FieldByName(QStringLiteral("KatTx")).AsString() : QString();
        m_grid.AddKeepTogether(katTx.isEmpty() ? 6 : 7);
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, m_kat.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        m_grid.SetHeaderCell(title,
                             Translate(QStringLiteral("Notstart-Zeit")) + QStringLiteral(":  ")
                                 + StlTimeText(intOr(m_kat.FieldByName(QStringLiteral("NotStartZ1")), NoTime), *Format),
                             sfNotStartZeit, 0);
        m_grid.AddTitleRow(title);
        if (!katTx.isEmpty()) {
            QString row;
            m_grid.NewLineRow(2, row);
            m_grid.SetLineCell(2, row, katTx, sfKatTx, 0);
            m_grid.AddLineRow(2, row);
        }
        m_grid.AddBlankRow();
        rows(runners);
        m_grid.AddBlankRow();
        m_grid.AddBlankRow();
    }
}

void TNotstartListRows::ReportStartzeiten(const std::vector<WKZeit> &times)
{
    m_kat.SetIndexName(QString());
    for (WKZeit t : times) {
        std::vector<int> kats;
        // The category numbers are gathered before any team is read, because collect moves m_kat
        // through legsOfCurrent and would upset this loop.
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next())
            if (intOr(m_kat.FieldByName(QStringLiteral("NotStartZ1")), NoTime) == t)
                kats.push_back(m_kat.FieldByName(QStringLiteral("KatNr")).AsInteger());
        std::vector<TNotstartRunner> runners;
        for (int katNr : kats)
            collect(katNr, runners);
        if (runners.empty())
            continue;
        // Runners of all categories with this time are merged into one order by start number, then
        // leg, then id: 5 leg 2, 5 leg 3, 6 leg 2. The id separates teams that share a number,
        // such as the -1 of those without one.
        std::stable_sort(runners.begin(), runners.end(), [](const TNotstartRunner &a, const TNotstartRunner &b) {
            if (a.StartNr != b.StartNr)
                return a.StartNr < b.StartNr;
            if (a.leg != b.leg)
                return a.leg < b.leg;
            return a.IdNr < b.IdNr;
        });
        m_grid.AddKeepTogether(7);
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, Translate(QStringLiteral("Notstart-Zeit")) + QStringLiteral(": ") + StlTimeText(t, *Format),
                             sfNotStartZeit, 0);
        m_grid.AddTitleRow(title);
        m_grid.AddBlankRow();
        rows(runners);
        for (int i = 0; i < 3; ++i)
            m_grid.AddBlankRow();
    }
}

} // namespace rdesk
