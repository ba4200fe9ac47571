// The result sort key, the provisional selection, the list place walk, the
// statistics counters, the printed marks and the whole-relay course test, on
// plain values.

#include "finish/results/ErgPlaces.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

using namespace rdesk;

namespace {

// ---- Sort key ---------------------------------------------------------------------

struct KeyCase
{
    // Streamed into the EXPECT, so a failure inside the loop shows which row broke.
    const char *what;
    WKZeit time;
    int status;
    std::int32_t key;
};

// With status 0 or a negative status the key is the time itself, and NoTime passes through
// unchanged. A positive status replaces the time: 4711 with status 3 becomes 36000002 and the 4711
// is lost from the key.
TEST(SortKey, TimeOrStatusKey)
{
    // The five fixed statuses do not keep their numeric order: 3, 4, 2, 5, 1 map to the endings 2
    // to 6. The user codes follow in their own order, as code plus 36000001, so 6 gives 36000007
    // and 9 gives 36000010.
    const KeyCase cases[] = {
        {"a time", 12345, 0, 12345},
        {"no time", NoTime, 0, NoTime},
        {"the largest time", MaxTime, 0, MaxTime},
        {"a negative status keeps the time", 4711, -1, 4711},
        {"mispunch", 4711, 3, 36000002},
        {"disqualified", NoTime, 4, 36000003},
        {"gave up", 4711, 2, 36000004},
        {"over time", 4711, 5, 36000005},
        {"did not start", NoTime, 1, 36000006},
        {"user code 2", 4711, 6, 36000007},
        {"user code 5", 4711, 9, 36000010},
    };
    for (const KeyCase &c : cases)
        EXPECT_EQ(SortKey(c.time, c.status), c.key) << c.what;
}

// Checks the order between keys rather than their values, so it still holds if the numbers move
// but the ranking stays.
TEST(SortKey, StatusesSortAfterEveryTimeInResultOrder)
{
    // Statuses from best to worst in the result list. Mispunch (3) comes first and did not start
    // (1) comes last before the user codes 6 to 9.
    const int order[] = {0, 3, 4, 2, 5, 1, 6, 7, 8, 9};
    // The chain starts with the key of the largest time without a status. The first comparison
    // thus demands that even a mispunch sorts behind the slowest finished team.
    std::int32_t previous = SortKey(MaxTime, 0);
    // Starts at 1 because status 0 is already the seed in previous.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        const std::int32_t key = SortKey(MaxTime, order[i]);
        EXPECT_GT(key, previous) << "status " << order[i];
        // A status key must also lie above NoTime, otherwise a team without any result could sort
        // behind one with a status.
        EXPECT_GT(key, NoTime) << "status " << order[i];
        previous = key;
    }
}

// ---- Provisional selection ------------------------------------------------------------

TEST(ProvisionalLegs, SmallerOfCategoryAndSelectedLeg)
{
    // Each row is category legs, selected leg, expected legs. A selected leg of 0 means the whole
    // relay, so 4 and 0 give 4. A leg beyond the category is cut down to its legs: 3 and 5 give 3.
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{4, 0}, 4}, {{10, 0}, 10}, {{4, 2}, 2}, {{3, 5}, 3}, {{7, 7}, 7}, {{0, 0}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProvisionalLegs(c.first.first, c.first.second), c.second)
            << c.first.first << " legs, leg " << c.first.second;
}

// One team standing with the options it is judged by, and the entry expected from it.
struct EntryCase
{
    const char *what;
    WKZeit time;
    int status;
    bool emergency;
    bool outOfCompetition;
    // Time and status of leg n alone, while time and status above stand for the total up to that
    // leg.
    WKZeit legTime;
    int legStatus;
    TErgSelectOptions options;
    bool listed;
    // Key and group are compared for listed teams; in rows with listed false the zeros are fillers
    // that the loop never reaches.
    std::int32_t key;
    int group;
};

// A team without a total result is left out. A team with a status from an earlier leg also needs a
// time or a status on leg n, unless the third option is switched off.
TEST(ProvisionalEntry, WhoIsListedWithWhichKeyAndGroup)
{
    const TErgSelectOptions none;
    // The first flag leaves out teams that did not start; teams that gave up stay listed with it.
    const TErgSelectOptions noNAng{true, false};
    // The second flag moves mass-start teams into a group of their own behind the regular ones.
    const TErgSelectOptions last{false, true};
    // The third flag, when false, drops the condition on leg n, so a mispunch on an earlier leg is
    // listed even while leg n is still out.
    const TErgSelectOptions byResult{false, false, false};
    // The last row settles a conflict: a mass-start team that is also out of competition goes to
    // GroupNoPlace even with the mass-start-last option on. Its key stays 5000 because the group,
    // not the key, takes the place away.
    const EntryCase cases[] = {
        {"finished team", 5000, 0, false, false, 1200, 0, none, true, 5000, GroupRegular},
        {"still running", NoTime, 0, false, false, NoTime, 0, none, false, 0, 0},
        {"mispunch earlier, leg n not in", NoTime, 3, false, false, NoTime, 0, none, false, 0, 0},
        {"mispunch earlier, leg n in", NoTime, 3, false, false, 1500, 0, none, true, 36000002, GroupNoPlace},
        {"mispunch earlier, leg n gave up", NoTime, 3, false, false, NoTime, 2, none, true, 36000002,
         GroupNoPlace},
        {"did not start, option off", NoTime, 1, false, false, NoTime, 1, none, true, 36000006, GroupNoPlace},
        {"did not start, option on", NoTime, 1, false, false, NoTime, 1, noNAng, false, 0, 0},
        {"gave up with option on", NoTime, 2, false, false, NoTime, 2, noNAng, true, 36000004, GroupNoPlace},
        {"out of competition keeps its time", 5000, 0, false, true, 1200, 0, none, true, 5000, GroupNoPlace},
        {"mass start placed last", 5000, 0, true, false, 1200, 0, last, true, 5000, GroupEmergencyLast},
        {"mass start ranked with the others", 5000, 0, true, false, 1200, 0, none, true, 5000, GroupRegular},
        {"status earlier, leg n not asked for", NoTime, 3, false, false, NoTime, 0, byResult, true, 36000002,
         GroupNoPlace},
        {"no result, leg n not asked for", NoTime, 0, false, false, NoTime, 0, byResult, false, 0, 0},
        {"mass start out of competition", 5000, 0, true, true, 1200, 0, last, true, 5000, GroupNoPlace},
    };
    for (const EntryCase &c : cases) {
        TErgTeamStanding t;
        t.IdNr = 7;
        t.outOfCompetition = c.outOfCompetition;
        t.total.time = c.time;
        t.total.status = c.status;
        t.total.emergencyStart = c.emergency;
        t.legTime = c.legTime;
        t.legStatus = c.legStatus;
        const std::optional<TRlyZeitSort> e = ProvisionalEntry(t, c.options);
        // ASSERT ends the test on a mismatch, so past the next check the optional is known to hold
        // a value and may be dereferenced.
        ASSERT_EQ(e.has_value(), c.listed) << c.what;
        if (!e)
            continue;
        EXPECT_EQ(e->IdNr, 7) << c.what;
        EXPECT_EQ(e->Time, c.key) << c.what;
        EXPECT_EQ(e->Group, c.group) << c.what;
    }
}

// With the default start of 1000, a finish of 3000 on leg 1 makes a running time of 2000. NoTime
// for notStartZ1 leaves the mass start out of the calculation.
CategoryStart category(int legs, WKZeit startZ1 = 1000, WKZeit notStartZ1 = NoTime)
{
    CategoryStart c;
    c.legs = legs;
    c.startZ1 = startZ1;
    c.notStartZ1 = notStartZ1;
    return c;
}

// A team of three legs run in relay; `finishes` of legs 1.., NoTime for none.
PlacingTeam team(std::int32_t id, std::initializer_list<WKZeit> finishes,
                 std::initializer_list<std::pair<int, int>> statuses = {})
{
    PlacingTeam t;
    t.IdNr = id;
    std::size_t i = 0;
    for (WKZeit f : finishes) {
        // A finish is at once the start of the next runner. NoTime is passed on as well, so a leg
        // after a missing finish has no start either.
        t.times.finish[i] = f;
        // The last possible leg has no successor; without this bound the write would go past the
        // end of the start array.
        if (i + 1 < std::size_t(MaxLegs))
            t.times.start[i + 1] = f;
        ++i;
    }
    // Legs in the pairs count from 1, the status array from 0.
    for (const auto &s : statuses)
        t.times.status[std::size_t(s.first - 1)] = s.second;
    return t;
}

// Runs the chain from raw team times through StandingOf and SelectTeam to the sorted list, once
// for each leg. The same five teams give a different list every time, depending on who has
// finished that leg.
TEST(SelectTeam, StandingAfterALegFromTheTeamTimes)
{
    const CategoryStart cat = category(3);
    const std::vector<PlacingTeam> teams = {
        team(1, {3000, 5000, 8000}),                  // finished
        team(2, {2500, 4500, NoTime}),                // leg 3 out
        team(3, {2800, NoTime, NoTime}, {{1, 3}}),    // mispunched on leg 1, leg 2 still out
        team(4, {2900, 4000, NoTime}, {{1, 3}}),      // mispunched on leg 1, leg 2 in
        team(5, {NoTime, NoTime, NoTime}, {{1, 1}}),  // did not start
    };
    struct Case
    {
        int legs;
        // Times are finish less the category start of 1000: after leg 2 team 2 has 4500 - 1000 =
        // 3500 and team 1 has 4000.
        std::vector<std::pair<std::int32_t, std::int32_t>> entries;   // IdNr, key in list order
        int statusCount;
    };
    // Team 5 is missing from all three lists because the loop sets the option that leaves out
    // teams that did not start. Team 3 shows after leg 1, where its runner came in, and drops out
    // after leg 2, whose finish is open.
    const Case cases[] = {
        {1, {{2, 1500}, {1, 2000}, {3, 36000002}, {4, 36000002}}, 2},
        {2, {{2, 3500}, {1, 4000}, {4, 36000002}}, 1},
        {3, {{1, 7000}}, 0},   // leg 3 of the mispunched team is still out
    };
    for (const Case &c : cases) {
        // A new selection for every leg, since SelectTeam adds to the list and to the status count
        // it is given.
        TErgSelection selection;
        for (const PlacingTeam &t : teams)
            SelectTeam(selection, StandingOf(t, cat, c.legs), {true, false});
        // ASSERT guards the indexing below: list and expectation have the same length from here
        // on.
        ASSERT_EQ(selection.Listed(), int(c.entries.size())) << "after leg " << c.legs;
        for (int i = 0; i < selection.Listed(); ++i) {
            EXPECT_EQ(selection.list.Items(i)->IdNr, c.entries[std::size_t(i)].first) << c.legs << "/" << i;
            EXPECT_EQ(selection.list.Items(i)->Time, c.entries[std::size_t(i)].second) << c.legs << "/" << i;
        }
        EXPECT_EQ(selection.statusCount, c.statusCount) << "after leg " << c.legs;
        // OkCount is what remains without the status teams: after leg 1 that is 4 - 2 = 2.
        EXPECT_EQ(selection.OkCount(), int(c.entries.size()) - c.statusCount);
    }
}

// ---- Place walk --------------------------------------------------------------------

struct WalkCase
{
    const char *what;
    // The ids are handed out as 1, 2, 3 in this order; the list sorts the entries itself, by group
    // first and then by key.
    std::vector<std::pair<std::int32_t, int>> entries;   // key, group, added in this order
    TErgWalkOptions options;
    std::vector<int> places;                              // shown place of each row written
    // Holds positions in the sorted list, not places: 2 means a blank row before the third row.
    std::vector<int> blanksBefore;                        // rows with a blank row before them
};

// A tied team gets the place of the first one in the tie, and the next place skips the shared
// ones, so keys 100, 200, 200, 300 give 1, 2, 2, 4. Unranked rows have place -1.
TEST(WalkPlaces, PlacesTiesGroupsAndLimits)
{
    const TErgWalkOptions all;
    const TErgWalkOptions ranked{TErgResultType::RankedOnly, 0};
    // The number limits the place, not the rows: a tie on place 3 gives four rows, and the walk
    // ends at the first place above 3.
    const TErgWalkOptions first3{TErgResultType::FirstOnly, 3};
    // The third flag set to false is the runner list, which gets no blank row where the unranked
    // entries begin.
    const TErgWalkOptions runners{TErgResultType::All, 0, false};
    const TErgWalkOptions runnersFirst3{TErgResultType::FirstOnly, 3, false};
    const int u = GroupNoPlace;
    // Ties do not reach across groups: key 200 in group 0 and again in group 1 gives places 2 and
    // 3. Group also beats key, so an unranked 90 stands behind a ranked 100. A blank row comes
    // where a new section starts, once per section, and never before the first row.
    const WalkCase cases[] = {
        {"empty list", {}, all, {}, {}},
        {"ties share a place", {{100, 0}, {200, 0}, {200, 0}, {300, 0}}, all, {1, 2, 2, 4}, {}},
        {"tie on the first place", {{100, 0}, {100, 0}, {200, 0}}, all, {1, 1, 3}, {}},
        {"three tied", {{100, 0}, {100, 0}, {100, 0}, {150, 0}}, all, {1, 1, 1, 4}, {}},
        {"statuses get no place", {{100, 0}, {36000002, u}, {200, 0}, {36000006, u}}, all, {1, 2, -1, -1}, {2}},
        {"out of competition with a time", {{100, 0}, {90, u}}, all, {1, -1}, {1}},
        {"the largest time is unranked", {{100, 0}, {MaxTime, 0}}, all, {1, -1}, {1}},
        {"only unranked teams", {{36000002, u}, {36000003, u}}, all, {-1, -1}, {}},
        {"ranked only ends at the first unranked", {{100, 0}, {200, 0}, {36000002, u}}, ranked, {1, 2}, {}},
        {"first three with a tie on place 3", {{100, 0}, {200, 0}, {300, 0}, {300, 0}, {400, 0}}, first3,
         {1, 2, 3, 3}, {}},
        {"first three end at place 4", {{100, 0}, {200, 0}, {300, 0}, {400, 0}}, first3, {1, 2, 3}, {}},
        {"first three end at a status", {{100, 0}, {36000002, u}}, first3, {1}, {}},
        {"mass start follows after a blank row", {{100, 0}, {200, 0}, {150, 1}, {300, 1}}, all, {1, 2, 3, 4},
         {2}},
        {"mass start equal to the last normal time takes the next place", {{100, 0}, {200, 0}, {200, 1}, {300, 1}},
         all, {1, 2, 3, 4}, {2}},
        {"mass-start teams tied among themselves", {{100, 0}, {150, 1}, {150, 1}, {300, 1}}, all, {1, 2, 2, 4}, {1}},
        {"only mass-start teams", {{100, 1}, {200, 1}}, all, {1, 2}, {}},
        {"mass start, then statuses", {{100, 0}, {150, 1}, {36000002, u}}, all, {1, 2, -1}, {1, 2}},
        {"runner list: no gap before the unranked", {{100, 0}, {100, 0}, {36000002, 0}, {36000006, 0}}, runners,
         {1, 1, -1, -1}, {}},
        {"runner list, first three", {{100, 0}, {200, 0}, {300, 0}, {400, 0}, {36000002, 0}}, runnersFirst3,
         {1, 2, 3}, {}},
    };
    for (const WalkCase &c : cases) {
        TRlyZeitSortList list;
        std::int32_t id = 1;
        for (const auto &e : c.entries)
            list.Add(id++, e.first, e.second);
        const std::vector<TErgListPlace> rows = WalkPlaces(list, c.options);
        // The same entries as a plain vector, in the order the list sorted them, for the second
        // overload, which must give the same places.
        std::vector<TRlyZeitSort> entries;
        for (int i = 0; i < list.Count(); ++i)
            entries.push_back(*list.Items(i));
        const std::vector<TErgListPlace> fromEntries = WalkPlaces(entries, c.options);
        ASSERT_EQ(fromEntries.size(), rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(fromEntries[i].place, rows[i].place) << c.what;
        std::vector<int> places;
        std::vector<int> blanks;
        for (const TErgListPlace &r : rows) {
            places.push_back(r.place);
            // Keeps the position of the row, which is what blanksBefore lists.
            if (r.blankBefore)
                blanks.push_back(r.index);
        }
        EXPECT_EQ(places, c.places) << c.what;
        EXPECT_EQ(blanks, c.blanksBefore) << c.what;
    }
}

// The difference is taken to the first entry: 1650 - 1000 = 650. Subtracting from a status key
// would turn it into a meaningless time, so it is passed through whole.
TEST(WalkPlaces, TimeBehindTheFirstEntry)
{
    TRlyZeitSortList list;
    list.Add(1, 1000, 0);
    list.Add(2, 1650, 0);
    list.Add(3, 36000003, GroupNoPlace);
    const std::vector<TErgListPlace> rows = WalkPlaces(list, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].behind, 0);
    EXPECT_EQ(rows[1].behind, 650);
    EXPECT_EQ(rows[2].behind, 36000003);   // an unranked key stays itself
    EXPECT_EQ(rows[1].IdNr, 2);
}

// ---- Statistics --------------------------------------------------------------------

TEST(CountTeam, EachResultInItsCounter)
{
    struct Case
    {
        const char *what;
        WKZeit time;
        int status;
        // The values stand for entered, not entered, did not start, gave up, mispunched and
        // disqualified, in that order.
        TErgStatistik expected;   // after counting this one team
    };
    // Every team counts as entered. Over time and the user codes have no counter of their own, so
    // they raise nothing else, and a missing time counts as not entered when there is no status.
    const Case cases[] = {
        {"finished", 5000, 0, {1, 0, 0, 0, 0, 0}},
        {"not finished", NoTime, 0, {1, 1, 0, 0, 0, 0}},
        {"did not start", NoTime, 1, {1, 0, 1, 0, 0, 0}},
        {"gave up", NoTime, 2, {1, 0, 0, 1, 0, 0}},
        {"mispunch", NoTime, 3, {1, 0, 0, 0, 1, 0}},
        {"disqualified", NoTime, 4, {1, 0, 0, 0, 0, 1}},
        {"over time", NoTime, 5, {1, 0, 0, 0, 0, 0}},
        {"user code", NoTime, 9, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Starts from zero for each case, so a count left by an earlier team cannot hide a wrong
        // counter.
        TErgStatistik s;
        TeamResult r;
        r.time = c.time;
        r.status = c.status;
        CountTeam(s, r);
        EXPECT_EQ(s.entered, c.expected.entered) << c.what;
        EXPECT_EQ(s.notEntered, c.expected.notEntered) << c.what;
        EXPECT_EQ(s.didNotStart, c.expected.didNotStart) << c.what;
        EXPECT_EQ(s.gaveUp, c.expected.gaveUp) << c.what;
        EXPECT_EQ(s.mispunched, c.expected.mispunched) << c.what;
        EXPECT_EQ(s.disqualified, c.expected.disqualified) << c.what;
    }
}

TEST(CountTeam, GaveUpOnLegTwoIsNoUnenteredTeam)
{
    // "Aufg" on leg 2 and no time on leg 3: gave up, not "not entered".
    const CategoryStart cat = category(3);
    // Both teams go into the same statistics, which is why the counter ends at 2.
    TErgStatistik s;
    CountTeam(s, ComputeTeamResult(MaxLegs, team(1, {3000, NoTime, NoTime}, {{2, 2}}).times, cat));
    // "N Ang" on leg 2 counts as gave up as well.
    CountTeam(s, ComputeTeamResult(MaxLegs, team(2, {3000, NoTime, NoTime}, {{2, 1}}).times, cat));
    EXPECT_EQ(s.gaveUp, 2);
    EXPECT_EQ(s.notEntered, 0);
    // Status 1 on leg 2 must not land here: the first runner did start, so the team was on the
    // course.
    EXPECT_EQ(s.didNotStart, 0);
}

// Two rows are derived. Am Start is 20 - 3 - 2 = 15, and Im Ziel is 15 - 4 = 11. Mispunched and
// disqualified teams are not subtracted, since they did reach the finish.
TEST(StatistikRows, EightRowsInOrder)
{
    TErgStatistik s;
    s.entered = 20;
    s.notEntered = 3;
    s.didNotStart = 2;
    s.gaveUp = 4;
    s.mispunched = 1;
    s.disqualified = 5;
    const std::vector<TErgStatistikRow> rows = StatistikRows(s);
    const std::vector<std::pair<QString, int>> expected = {
        {"Gemeldet", 20},  {"Nicht erfasst", 3}, {"Nicht angetreten", 2}, {"Am Start", 15},
        {"Aufgegeben", 4}, {"Im Ziel", 11},      {"Fehlstempel", 1},      {"Disqualifiziert", 5},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].first);
        EXPECT_EQ(rows[i].count, expected[i].second) << expected[i].first.toStdString();
    }
}

// ---- Printed marks -------------------------------------------------------------------

TEST(CategoryChanged, OnlyChangedCountsPrintAgain)
{
    // Marks are a pair of counts: teams with a valid result, then teams with a status. Stored is
    // what the last print left behind, with -1 for never printed.
    struct Case
    {
        const char *what;
        TErgDrMarks stored;
        TErgDrMarks now;
        bool changed;
    };
    // A category prints when either count differs and something is listed. The -1 marks differ
    // from every real count, so a first listing prints, but an empty list never does, even when 3
    // and 1 were printed before.
    const Case cases[] = {
        {"never printed", {-1, -1}, {3, 0}, true},
        {"never printed, nothing listed", {-1, -1}, {0, 0}, false},
        {"the same counts", {3, 1}, {3, 1}, false},
        {"a team arrived", {3, 1}, {4, 1}, true},
        {"a status was set", {3, 1}, {2, 2}, true},
        {"a team was removed", {3, 1}, {3, 0}, true},
        {"printed once, now nothing listed", {3, 1}, {0, 0}, false},
        {"only status teams", {-1, -1}, {0, 2}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CategoryChanged(c.stored, c.now), c.changed) << c.what;
}

// The course must be the first course of the category and have exactly as many variants as the
// category has legs; a surplus variant fails just like a missing one.
TEST(IsKatBahn, FirstCourseAndVariantsPerLeg)
{
    struct Case
    {
        const char *what;
        int katBahnNr1, legs, bahnNr, variants;
        bool expected;
    };
    const Case cases[] = {
        {"same course, a variant per leg", 5, 3, 5, 3, true},
        {"another course", 5, 3, 6, 3, false},
        {"more variants than legs", 5, 3, 5, 4, false},
        {"fewer variants than legs", 5, 3, 5, 2, false},
        {"category without course", -1, 3, 5, 3, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsKatBahn(c.katBahnNr1, c.legs, c.bahnNr, c.variants), c.expected) << c.what;
}

} // namespace
