/*
 * Builds four kinds of results list (single runners by category or by course combination, split
 * times by course, teams by course) and sends them row by row to an IErgRowOutput. Each list
 * collects its entries category by category, with the team table filtered to one category at a
 * time, and gives out places afterwards, so a heading can show counts before its first row. The
 * database tables are shared cursors that the helpers move, filter and re-index, so a row is
 * located again before it is relied on. For each entry ReportMemRow comes before the row is built,
 * because the output remembers the time behind from it.
 */
#include "finish/results/ErgRunnerLists.h"

#include "finish/results/ErgTables.h"

#include "data/NavWKDatenArchiv.h"
#include "data/RlyWKDaten.h"

#include "devices/cards/SIKartenDB.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <optional>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");
const QString BahnNrField = QStringLiteral("BahnNr");

// A null field gives `none`, but a stored 0 stays 0. The caller picks the neutral value: a null
// AnzL counts as 0 legs, a null finish becomes NoTime.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

void blanks(IErgListOutput &out, int n)
{
    for (int i = 0; i < n; ++i)
        out.AddBlankRow();
}

// Drops any range left by an earlier user and puts the runner table on the index StLNr before
// runners are looked up by team and leg. The index is set only when another one is active.
void prepareRunnerTable(db::Table &teilnSt)
{
    teilnSt.CancelRange();
    if (teilnSt.IndexName() != QStringLiteral("StLNr"))
        teilnSt.SetIndexName(QStringLiteral("StLNr"));
}

// The categories of the category table in its primary order (never the
// reserve category).
std::vector<int> allCategories(db::Table &kat)
{
    kat.SetIndexName(QString());
    kat.CancelRange();
    // The numbers are copied out first because the callers locate rows in this same category table
    // while they go through the result; a loop over the live cursor would lose its position.
    std::vector<int> k;
    db::Field &katNr = kat.FieldByName(KatNrField);
    for (kat.First(); !kat.Eof(); kat.Next()) {
        const int n = intOr(katNr, -1);
        if (n != ReserveKatNr)
            k.push_back(n);
    }
    return k;
}

// Filters the team table to one category; the category's teams.
std::vector<std::int32_t> teamsOfCategory(db::Table &teiln, int katNr)
{
    // The filter is still set on return, and callers use that: SelectProvisional then sees the
    // teams of this category. After their category loops collectCourse and ReportBahnen remove it
    // with clearTeamFilter.
    teiln.SetFiltered(true);
    teiln.SetFilter(QStringLiteral("KatNr=") + QString::number(katNr));
    teiln.Refresh();
    return ListTeams(teiln);
}

void clearTeamFilter(db::Table &teiln)
{
    teiln.SetFilter(QString());
    teiln.Refresh();
}

// Leg `leg` of the current team: its key, start and finish; false when it is
// not listed (no time and no status, or "N Ang").
bool legOf(const TErgRowListTables &t, int leg, TLNrKombi &entry)
{
    // The team table must stand on the team and the category table on its category, since
    // LegResult and LegStartTime read both current rows. Time and status are folded into one sort
    // key, so a leg without a time but with a status such as a disqualification can still be
    // listed. On false the entry may already hold a key and must not be used.
    int status = 0;
    const WKZeit time = t.daten.LegResult(leg, t.teiln, t.kat, status);
    entry.Key = SortKey(time, status);
    if (entry.Key == NoTime || status == 1)
        return false;
    entry.LNr = leg;
    entry.Start = t.daten.LegStartTime(leg, t.teiln, t.kat);
    // The finish is read from the numbered field of the leg, for example "Ziel2" for leg 2.
    entry.Finish = intOr(t.teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)), NoTime);
    return true;
}

// The runner of team `team` and leg `leg` for the lists that need him: he
// must have variant letters and, with `needCard`, a stored card.
bool runnerOf(const TErgRowListTables &t, std::int32_t team, int leg, const TErgStoredCards *needCard,
              TLNrKombi &entry)
{
    // LocateRunner leaves the runner table on the row the next reads use. Both conditions are
    // checked before `entry` is written, so on false it keeps its old runner and combination.
    if (!LocateRunner(t.teilnSt, team, leg))
        return false;
    const QString var = t.teilnSt.FieldByName(QStringLiteral("Var")).AsString();
    const std::int32_t runner = t.teilnSt.FieldByName(IdNrField).AsInteger();
    if (var.isEmpty() || (needCard && !needCard->Has(runner)))
        return false;
    entry.RunnerIdNr = runner;
    entry.Kombi = var;
    return true;
}

// The runners of every category that runs course `bahnNr` on some leg.
void collectCourse(const TErgRowListTables &t, int bahnNr, bool byKombi, const TErgStoredCards *needCard,
                   TLNrKombiList &list)
{
    // The category located here has to stay current through the team loop, because legOf takes the
    // category from the table row and not from a parameter.
    for (const int katNr : allCategories(t.kat)) {
        if (!t.kat.Locate(KatNrField, katNr))
            continue;
        const int legs = std::min(intOr(t.kat.FieldByName(QStringLiteral("AnzL")), 0), MaxLegs);
        std::vector<int> courseLegs;
        // A course can occur on several legs. With BahnNr1 = 5, BahnNr2 = 7, BahnNr3 = 5 and
        // course 5 wanted, courseLegs is {1, 3}, and one team can add two entries, one per leg.
        for (int n = 1; n <= legs; ++n)
            if (intOr(t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(n)), 0) == bahnNr)
                courseLegs.push_back(n);
        if (courseLegs.empty())
            continue;
        for (const std::int32_t team : teamsOfCategory(t.teiln, katNr)) {
            if (!t.teiln.Locate(IdNrField, team))
                continue;
            for (const int n : courseLegs) {
                TLNrKombi e;
                e.TeamIdNr = team;
                if (!legOf(t, n, e) || !runnerOf(t, team, n, needCard, e))
                    continue;
                // Without `byKombi` the combination is stored empty, so the runners of all
                // variants of the course form one common group instead of one group per
                // combination.
                list.Add(e.TeamIdNr, e.RunnerIdNr, e.LNr, byKombi ? e.Kombi : QString(), e.Start, e.Finish, e.Key);
            }
        }
    }
    clearTeamFilter(t.teiln);
}

// The id slot of each key carries the position in `list`, not a team number. After WalkPlaces the
// callers therefore use p.IdNr as an index into the same list, which must not change in between.
std::vector<TRlyZeitSort> keysOf(const TLNrKombiList &list, int from, int to)
{
    std::vector<TRlyZeitSort> keys;
    keys.reserve(std::size_t(to - from));
    for (int i = from; i < to; ++i)
        keys.push_back({i, list[i]->Key, GroupRegular});
    return keys;
}

// The best times of the runners list[from..to) (one combination of course
// `bahnNr`) merged into `best`.
void buildBestTimes(const TErgRowListTables &t, const TErgRowListOptions &o, int bahnNr, const TLNrKombiList &list,
                    int from, int to, TDBSITeilnSatz &best, TDBSITeilnSatz &runner)
{
    best.Init(o.card.timeFormat, o.card.zeroTime, o.card.zeroDate, false);
    best.EvaluateWithoutCourse();
    // The whole range has the same combination, so the first entry can stand for all when the
    // course is loaded. Course and spare codes are in place before the first runner is merged.
    best.LoadLegCourse(bahnNr, list[from]->Kombi, t.bahnTeil);
    best.LoadSpareCodes(t.posReserv);
    for (int i = from; i < to; ++i) {
        const TLNrKombi &e = *list[i];
        runner.Init(o.card.timeFormat, o.card.zeroTime, o.card.zeroDate, false);
        // The record number selects whose card is loaded, so it is set after Init and before
        // LoadFromDataset. A runner whose card cannot be loaded adds nothing to the best times.
        runner.RecNo = e.RunnerIdNr;
        if (!runner.LoadFromDataset(t.siTeiln))
            continue;
        best.MergeBestTimes(runner, e.Start, e.Finish);
    }
}

} // namespace

// Prints one list per category and leg. Mode 71 prints split-time blocks and takes only runners
// with variant letters and a stored card; otherwise one result line per team is printed and the
// runner is not looked up. A leg without entries gives no heading.
void ReportEinzelKat(const TErgRowListTables &tables, const std::vector<int> &categories,
                     const TErgRowListOptions &options, IErgRowOutput &out)
{
    const bool splits = options.mode == 71;
    tables.teiln.SetIndexName(QString());
    prepareRunnerTable(tables.teilnSt);
    std::optional<TErgStoredCards> cards;
    if (splits)
        cards.emplace(tables.siTeiln);
    TLNrKombiList list;
    for (const int katNr : categories) {
        if (!tables.kat.Locate(KatNrField, katNr))
            continue;
        const int legs = std::min(intOr(tables.kat.FieldByName(QStringLiteral("AnzL")), 0), MaxLegs);
        const std::vector<std::int32_t> teams = teamsOfCategory(tables.teiln, katNr);
        for (int n = 1; n <= legs; ++n) {
            // A selectedLeg of 0 or below prints every leg; with 2, only leg 2 is printed, and a
            // category with fewer legs gives nothing.
            if (options.selectedLeg > 0 && n != options.selectedLeg)
                continue;
            list.Clear();
            for (const std::int32_t team : teams) {
                if (!tables.teiln.Locate(IdNrField, team))
                    continue;
                TLNrKombi e;
                e.TeamIdNr = team;
                if (!legOf(tables, n, e))
                    continue;
                if (splits && !runnerOf(tables, team, n, &*cards, e))
                    continue;
                list.Add(team, e.RunnerIdNr, n, QString(), e.Start, e.Finish, e.Key);
            }
            if (list.IsEmpty())
                continue;
            out.AddKeepTogether(splits ? 12 : 6);
            // KatHeader and KatTx receive no category number and depend on the current category
            // row. If it can no longer be found, the remaining legs of this category are dropped
            // as well.
            if (!tables.kat.Locate(KatNrField, katNr))
                break;
            // The heading sets the listed entries against all teams of the category, so teams left
            // out by legOf or runnerOf still count in the total.
            const QString header = out.KatHeader(options.printTime, list.Count(), int(teams.size()), n);
            const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
            out.AddTitleRow(header);
            if (!katTx.isEmpty())
                out.AddLineRow(4, katTx);
            out.AddBlankRow();
            TErgWalkOptions walk = options.walk;
            // Changed in a copy, as the caller's options are const; the loop below does not look
            // at blankBefore.
            walk.blankBeforeUnranked = false;
            for (const TErgListPlace &p : WalkPlaces(keysOf(list, 0, list.Count()), walk)) {
                const TLNrKombi &e = *list[p.IdNr];
                out.ReportMemRow(e.TeamIdNr, p.place, n, p.behind);
                if (splits)
                    out.AddZwZeitStempel(e, p.place, nullptr);
                else
                    out.AddLineRow(1, out.ErgZeile(e.TeamIdNr, p.place, n, 1));
            }
            blanks(out, 3);
        }
    }
}

// Prints one list per course and variant combination, with places starting again in each. In mode
// 72 the runners are shown as split-time blocks together with the best times of their combination.
void ReportEinzelKombi(const TErgRowListTables &tables, const std::vector<int> &courses,
                       const TErgRowListOptions &options, IErgRowOutput &out)
{
    const bool splits = options.mode == 72;
    const TErgCardSetup &c = options.card;
    TDBSITeilnSatz runner(-1, c.timeFormat, c.zeroDate, c.zeroTime, false);
    TDBSITeilnSatz best(-1, c.timeFormat, c.zeroDate, c.zeroTime, false);
    tables.teiln.SetIndexName(QString());
    prepareRunnerTable(tables.teilnSt);
    std::optional<TErgStoredCards> cards;
    if (splits)
        cards.emplace(tables.siTeiln);
    TLNrKombiList list;
    for (const int bahnNr : courses) {
        if (!tables.bahnen.Locate(BahnNrField, bahnNr))
            continue;
        list.Clear();
        collectCourse(tables, bahnNr, true, splits ? &*cards : nullptr, list);
        // Cuts the list into runs of equal combination, which relies on the list keeping equal
        // combinations next to each other. With AB, AB, AC the first pass covers 0 to 2 (end
        // excluded) and the second 2 to 3. Since `to` starts at from + 1, each pass moves on.
        for (int from = 0; from < list.Count();) {
            int to = from + 1;
            while (to < list.Count() && list[to]->Kombi == list[from]->Kombi)
                ++to;
            if (splits)
                buildBestTimes(tables, options, bahnNr, list, from, to, best, runner);
            blanks(out, 2);
            out.AddKeepTogether(splits ? 12 : 6);
            if (tables.bahnen.Locate(BahnNrField, bahnNr))
                out.AddTitleRow(out.AddBahnHeader(QString(), -1, -1, list[from]->Kombi, -1));
            out.AddBlankRow();
            // Every runner is printed; the best key is the time of place 1.
            TRlyPlaceCounter counter;
            // Reset for each combination. If the first runner gets place 1 with key 1000, a
            // following key of 1060 is compared with 1000 for the time behind.
            std::int32_t bestKey = NoTime;
            for (int i = from; i < to; ++i) {
                const TLNrKombi &e = *list[i];
                const int shown = counter.Next(e.Key, GroupRegular);
                if (shown == 1)
                    bestKey = e.Key;
                out.ReportMemRow(e.TeamIdNr, shown, e.LNr, DiffWKZeit(e.Key, bestKey));
                if (splits)
                    out.AddZwZeitStempel(e, shown, &best);
                else
                    out.AddLineRow(1, out.ErgZeile(e.TeamIdNr, shown, e.LNr, 1));
            }
            from = to;
        }
    }
}

// Prints the split times of all runners of a course in one list, whatever their combination. A
// stored card is required in every mode, and NoTime is recorded as the time behind.
void ReportZwZeitenBahn(const TErgRowListTables &tables, const std::vector<int> &courses,
                        const TErgRowListOptions &options, IErgRowOutput &out)
{
    tables.teiln.SetIndexName(QString());
    prepareRunnerTable(tables.teilnSt);
    const TErgStoredCards cards(tables.siTeiln);
    TLNrKombiList list;
    for (const int bahnNr : courses) {
        if (!tables.bahnen.Locate(BahnNrField, bahnNr))
            continue;
        list.Clear();
        collectCourse(tables, bahnNr, false, &cards, list);
        if (list.IsEmpty())
            continue;
        out.AddKeepTogether(12);
        if (tables.bahnen.Locate(BahnNrField, bahnNr))
            out.AddTitleRow(out.AddBahnHeader(QString(), list.Count(), -1, QString(), -1));
        out.AddBlankRow();
        TErgWalkOptions walk = options.walk;
        walk.blankBeforeUnranked = false;
        for (const TErgListPlace &p : WalkPlaces(keysOf(list, 0, list.Count()), walk)) {
            const TLNrKombi &e = *list[p.IdNr];
            out.ReportMemRow(e.TeamIdNr, p.place, e.LNr, NoTime);
            out.AddZwZeitStempel(e, p.place, nullptr);
        }
        blanks(out, 2);
    }
}

// Prints the teams of all categories that use a course in one list. Mode 33 is the official form
// with all legs and optional runner rows; the other modes give a standing after a number of legs,
// with a second line per team when both large font options are set.
void ReportBahnen(const TErgRowListTables &tables, const std::vector<int> &courses, const TErgRowListOptions &options,
                  IErgRowOutput &out)
{
    const bool official = options.mode == 33;
    const bool twoLines = !official && options.largeFont && options.veryLargeFont;
    const int legLimit = options.selectedLeg > 0 ? options.selectedLeg : MaxLegs;
    TErgSelectOptions select;
    select.noNotStarted = options.noNotStarted;
    select.notStartLast = options.notStartLast;
    select.requireLegResult = !official;
    tables.teiln.SetIndexName(QString());
    prepareRunnerTable(tables.teilnSt);
    for (const int bahnNr : courses) {
        if (!tables.bahnen.Locate(BahnNrField, bahnNr))
            continue;
        TErgSelection selection;
        int teamCount = 0;
        int legs = 0;
        for (const int katNr : allCategories(tables.kat)) {
            // IsKatBahn compares the current rows of both tables, so both are located for each
            // category before it is asked.
            if (!tables.kat.Locate(KatNrField, katNr) || !tables.bahnen.Locate(BahnNrField, bahnNr) ||
                !IsKatBahn(tables.kat, tables.bahnen))
                continue;
            const int anzL = intOr(tables.kat.FieldByName(QStringLiteral("AnzL")), 0);
            // With selectedLeg 2, a category of 3 legs is evaluated after leg 2 and a category of
            // 1 leg after leg 1. The official list uses the full number of legs.
            legs = official ? anzL : std::min(anzL, legLimit);
            teamCount += int(teamsOfCategory(tables.teiln, katNr).size());
            // The call gets no category number: it works on the team filter just set by
            // teamsOfCategory and on the located category row, so it has to follow both. The
            // results of the categories gather in the same `selection`.
            SelectProvisional(tables.daten, tables.teiln, tables.kat, legs, select, selection);
        }
        clearTeamFilter(tables.teiln);
        if (selection.Listed() == 0)
            continue;
        out.AddKeepTogether(5);
        if (tables.bahnen.Locate(BahnNrField, bahnNr))
            out.AddTitleRow(out.AddBahnHeader(options.printTime, selection.Listed(), teamCount, QString(), legs));
        out.AddBlankRow();
        for (const TErgListPlace &p : WalkPlaces(selection.list, options.walk)) {
            if (p.blankBefore)
                out.AddBlankRow();
            // A provisional standing records its legs: labels and interface
            // files then give the time and status that belong to its place.
            out.ReportMemRow(p.IdNr, p.place, official ? -1 : legs, p.behind);
            const QString row = out.ErgZeile(p.IdNr, p.place, legs, 1);
            if (official) {
                // The runner references are fetched as a list first, because the loop below moves
                // the runner table. Their number also gives the rows to keep together: 4 runners
                // and the team row make 5.
                const std::vector<TErgRunnerRef> runners = RunnersOf(tables.teilnSt, p.IdNr);
                if (options.withRunners)
                    out.AddKeepTogether(int(runners.size()) + 1);
                out.AddLineRow(1, row);
                // A team whose key stands for status 1 without a time ("N Ang") gets its team row
                // but neither runner rows nor the blank row after them.
                if (options.withRunners && p.key != SortKey(NoTime, 1)) {
                    for (const TErgRunnerRef &r : runners) {
                        // ErgRunnerAt reads the row the runner table stands on, so each runner is
                        // located just before his row is built.
                        tables.teilnSt.Locate(IdNrField, r.IdNr);
                        out.AddLineRow(3, out.AddLaeuferZeile(p.IdNr, ErgRunnerAt(tables.teilnSt), nullptr));
                    }
                    out.AddBlankRow();
                }
            } else {
                if (twoLines)
                    out.AddKeepTogether(2);
                out.AddLineRow(1, row);
                if (twoLines)
                    out.AddLineRow(2, out.ErgZeile(p.IdNr, p.place, legs, 2));
            }
        }
        blanks(out, 3);
    }
}

} // namespace rdesk
