/*
 * Builds the extended category list in two phases. First a category's teams are read into memory
 * rows with sort keys and groups for the team, its legs and its changeovers, and the numbering
 * functions turn these into places. Then the rows are printed in team order, with the runners
 * below their team. The numbering functions sort the shared row vector themselves, so the order in
 * which they are called decides the printing order.
 */
#include "finish/results/ErgExtList.h"

#include "finish/results/ErgTables.h"

#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <map>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// Sorts by the group and the key of each row, ties by team IdNr, and numbers
// the place from them with the ranking's counter: equal keys of one group
// share a place, the next key takes its row count, a later group continues
// the numbering, a key without a result or group GroupNoPlace ends it.
template <typename GroupOf, typename KeyOf, typename PlaceOf>
void numberBy(std::vector<TErgExtRow> &rows, GroupOf groupOf, KeyOf keyOf, PlaceOf placeOf)
{
    // The counter and the early end of the loop below both rely on this order. The IdNr makes ties
    // fall the same way whatever order the rows came in.
    std::stable_sort(rows.begin(), rows.end(), [&](const TErgExtRow &a, const TErgExtRow &b) {
        if (groupOf(a) != groupOf(b))
            return groupOf(a) < groupOf(b);
        if (keyOf(a) != keyOf(b))
            return keyOf(a) < keyOf(b);
        return a.IdNr < b.IdNr;
    });
    // Keys 100, 200, 200 in the first group get places 1, 2, 2, and a first key of 150 in the next
    // group gets 4.
    TRlyPlaceCounter counter;
    for (TErgExtRow &r : rows) {
        const int place = counter.Next(keyOf(r), groupOf(r));
        // Rows behind this one sort no better, so they keep the place value they came with.
        if (place == NoPlace)
            break;
        placeOf(r) = place;
    }
}

bool validLeg(int n)
{
    return n >= 1 && n <= MaxLegs;
}

} // namespace

void NumberPl(std::vector<TErgExtRow> &rows, int n)
{
    if (!validLeg(n))
        return;
    const auto i = std::size_t(n - 1);
    // There is one group for all rows: a leg time counts here even when the team itself is out of
    // competition or ranked last.
    numberBy(rows, [](const TErgExtRow &) { return GroupRegular; }, [i](const TErgExtRow &r) { return r.ZeitN[i]; },
             [i](TErgExtRow &r) -> int & { return r.PlN[i]; });
}

void NumberWPl(std::vector<TErgExtRow> &rows, int n)
{
    if (!validLeg(n))
        return;
    const auto i = std::size_t(n - 1);
    numberBy(rows, [i](const TErgExtRow &r) { return r.WGroupN[i]; }, [i](const TErgExtRow &r) { return r.WZeitN[i]; },
             [i](TErgExtRow &r) -> int & { return r.WPlN[i]; });
}

void NumberVarPl(std::vector<TErgExtRow> &rows, std::vector<TErgKombiRow> &kombi)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TErgExtRow &a, const TErgExtRow &b) { return a.IdNr < b.IdNr; });
    // This order brings the runners of a course and variant together, fastest first, so that one
    // pass can number them.
    std::stable_sort(kombi.begin(), kombi.end(), [](const TErgKombiRow &a, const TErgKombiRow &b) {
        if (a.Bahnnr != b.Bahnnr)
            return a.Bahnnr < b.Bahnnr;
        const int c = QString::compare(a.Var, b.Var, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        if (a.Zeit != b.Zeit)
            return a.Zeit < b.Zeit;
        if (a.IdNr != b.IdNr)
            return a.IdNr < b.IdNr;
        return a.LNr < b.LNr;
    });
    // The pointers reach into rows, so the map is filled after the sort, and rows must not be
    // sorted or resized while it is in use.
    std::map<std::int32_t, TErgExtRow *> byId;
    for (TErgExtRow &r : rows)
        byId.emplace(r.IdNr, &r);
    int course = -1;
    QString variant;
    TRlyPlaceCounter counter;
    for (const TErgKombiRow &k : kombi) {
        // A new course or variant starts again at place 1. Two runners of one team can meet in a
        // group: leg 1 with key 1800 and leg 3 with key 1900 get places 1 and 2 if nobody else ran
        // it.
        if (k.Bahnnr != course || k.Var != variant) {
            counter = TRlyPlaceCounter();
            course = k.Bahnnr;
            variant = k.Var;
        }
        if (k.Var.isEmpty() || k.Bahnnr <= 0)
            continue;
        const int place = counter.Next(k.Zeit, GroupRegular);
        // Further groups may still have to be numbered, so the loop goes on here instead of ending
        // as in numberBy.
        if (place == NoPlace)
            continue;
        const auto it = byId.find(k.IdNr);
        if (it != byId.end() && validLeg(k.LNr))
            it->second->VarPlN[std::size_t(k.LNr - 1)] = place;
    }
}

void SetTeamPl(std::vector<TErgExtRow> &rows)
{
    numberBy(rows, [](const TErgExtRow &r) { return r.ncKen; }, [](const TErgExtRow &r) { return r.Zeit; },
             [](TErgExtRow &r) -> int & { return r.Pl; });
}

namespace {

// The runner of leg `leg` among a team's runners as LocateRunner finds him
// (the first row of the leg); null when there is none.
const TErgListedRunner *runnerOfLeg(const std::vector<TErgListedRunner> &runners, int leg)
{
    for (const TErgListedRunner &r : runners)
        if (r.Row.LNr == leg)
            return &r;
    return nullptr;
}

TErgExtCategory fillCategory(const TErgRowListTables &t, int katNr, const TErgRowListOptions &options,
                             TErgTeamRunners &runners, bool &read)
{
    TErgExtCategory cat;
    if (!t.kat.Locate(KatNrField, katNr))
        return cat;
    const int legs = std::clamp(intOr(t.kat.FieldByName(QStringLiteral("AnzL")), 0), 0, MaxLegs);
    cat.legs = legs;
    // The course numbers are copied now because reading the team legs also uses the category table
    // and may move it.
    std::array<int, MaxLegs> bahnNr{};
    for (int n = 1; n <= legs; ++n)
        bahnNr[std::size_t(n - 1)] = intOr(t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(n)), 0);
    SetCategoryFilter(t.teiln, QStringLiteral("KatNr=") + QString::number(katNr), read);
    const std::vector<std::int32_t> teams = ListTeams(t.teiln);
    cat.teams = int(teams.size());
    runners.Expect(teams);
    // The team row is read once for the team and all its standings.
    const TTeamRowReader reader(t.teiln);
    db::Field &akKen = t.teiln.FieldByName(QStringLiteral("AKKen"));
    for (const std::int32_t team : teams) {
        if (!t.teiln.Locate(IdNrField, team))
            continue;
        const TTeamLegs teamLegs = ReadTeamLegs(reader, t.teiln, t.kat);
        const auto standing = [&teamLegs](int n) {
            return teamLegs.katFound ? ComputeTeamResult(n, teamLegs.times, teamLegs.kat) : TeamResult{};
        };
        const TeamResult total = legs > 0 ? standing(legs) : TeamResult{};
        std::int32_t key = SortKey(total.time, total.status);
        // When not-started teams are unwanted, status 1 is treated like a missing key and the team
        // is dropped. It still counts in cat.teams: 10 teams with 2 dropped give a heading with 8
        // listed and 10 in total.
        if (total.status == 1 && options.noNotStarted)
            key = NoTime;
        if (key == NoTime)
            continue;
        // The standings after the legs are grouped as the team itself and
        // as every other list groups them: the changeover places are the
        // places of the provisional list of that standing.
        const bool outOfCompetition = akKen.AsBoolean();
        TErgExtRow r;
        r.IdNr = team;
        r.AnzL = legs;
        r.Zeit = key;
        r.ncKen = PlacingGroup(outOfCompetition, total, options.notStartLast);
        // The standing after the last leg is the team result itself, so it is taken over rather
        // than computed again.
        if (legs >= 1) {
            r.WZeitN[std::size_t(legs - 1)] = key;
            r.WGroupN[std::size_t(legs - 1)] = r.ncKen;
        }
        const std::vector<TErgListedRunner> &teamRunners = runners.Of(team);
        for (int n = 1; n <= legs; ++n) {
            const auto i = std::size_t(n - 1);
            if (n < legs) {
                const TeamResult after = standing(n);
                r.WZeitN[i] = SortKey(after.time, after.status);
                r.WGroupN[i] = PlacingGroup(outOfCompetition, after, options.notStartLast);
            }
            int legStatus = 0;
            const WKZeit legTime = teamLegs.Result(n, legStatus);
            r.ZeitN[i] = SortKey(legTime, legStatus);
            // A leg without a runner row keeps its key for the leg places but takes no part in the
            // variant places.
            if (const TErgListedRunner *runner = runnerOfLeg(teamRunners, n)) {
                r.VarN[i] = runner->Var;
                cat.kombi.push_back({team, n, bahnNr[i], r.VarN[i], r.ZeitN[i]});
            }
        }
        cat.rows.push_back(std::move(r));
    }
    // The calls from here on sort the rows anew, while the places stay in the rows. SetTeamPl has
    // to come last, since its order is the one printed.
    for (int n = 1; n <= legs; ++n)
        NumberPl(cat.rows, n);
    for (int n = 1; n < legs; ++n)
        NumberWPl(cat.rows, n);
    NumberVarPl(cat.rows, cat.kombi);
    SetTeamPl(cat.rows);
    return cat;
}

} // namespace

TErgExtCategory FillKategorieErw(const TErgRowListTables &t, int katNr, const TErgRowListOptions &options)
{
    TErgTeamRunners runners(t.teilnSt);
    bool read = false;
    return fillCategory(t, katNr, options, runners, read);
}

void ReportKategorienErw(const TErgRowListTables &tables, const std::vector<int> &categories,
                         const TErgRowListOptions &options, IErgRowOutput &out)
{
    const bool listEnds = options.walk.resultType != TErgResultType::All;
    // The key of a team with status 1 and no time; it is used below to print such a team without
    // its runners.
    const std::int32_t notStartedKey = SortKey(NoTime, 1);
    UsePrimaryOrder(tables.teiln);
    // The runners of a category are read once, a few statements for all of
    // them, for its places and its rows, not a range and a search for every
    // team and runner.
    TErgTeamRunners runners(tables.teilnSt);
    bool read = false;
    for (const int katNr : categories) {
        const TErgExtCategory cat = fillCategory(tables, katNr, options, runners, read);
        // Filling may have moved the category table, and the heading builders read it where it
        // stands, so the row is located again.
        if (cat.rows.empty() || !tables.kat.Locate(KatNrField, katNr))
            continue;
        const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
        out.AddKeepTogether(katTx.isEmpty() ? 5 : 6);
        out.AddTitleRow(out.KatHeader(options.printTime, int(cat.rows.size()), cat.teams, cat.legs));
        if (!katTx.isEmpty())
            out.AddLineRow(4, katTx);
        out.AddBlankRow();

        bool separated = false;
        int previousPlace = 0;
        std::int32_t bestKey = NoTime;
        bool first = true;
        for (const TErgExtRow &r : cat.rows) {
            // A blank row sets off the first team ranked last and, in the other branch, the first
            // team without a place after a placed one. Unless all results are wanted, the list
            // ends at that second point.
            if (!separated && r.ncKen == GroupEmergencyLast) {
                if (!first)
                    out.AddBlankRow();
                separated = true;
            } else if ((r.Zeit >= MaxTime || r.ncKen >= GroupNoPlace) && previousPlace > 0) {
                if (listEnds)
                    break;
                if (!first)
                    out.AddBlankRow();
            }
            // Ties at the limit are all printed: with resultNum 3, places 1, 2, 3, 3, 5 stop at
            // the 5.
            if (options.walk.resultType == TErgResultType::FirstOnly && r.Pl > options.walk.resultNum)
                break;
            previousPlace = r.Pl;
            if (r.Pl == 1)
                bestKey = r.Zeit;
            out.ReportMemRow(r.IdNr, r.Pl, cat.legs, DiffWKZeit(r.Zeit, bestKey));
            const QString row = out.ErgZeile(r.IdNr, r.Pl, cat.legs, 1);
            const std::vector<TErgListedRunner> &teamRunners = runners.Of(r.IdNr);
            // The team row and its runners stay on one page, so three runners reserve four rows.
            out.AddKeepTogether(int(teamRunners.size()) + 1);
            out.AddLineRow(1, row);
            if (r.Zeit != notStartedKey) {
                for (const TErgListedRunner &runner : teamRunners)
                    out.AddLineRow(3, out.AddLaeuferZeile(r.IdNr, runner.Row, &r));
                out.AddBlankRow();
            }
            first = false;
        }
        for (int i = 0; i < 3; ++i)
            out.AddBlankRow();
    }
}

} // namespace rdesk
