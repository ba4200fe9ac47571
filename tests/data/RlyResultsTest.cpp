// Leg starts, leg and team results and the placing of a category, on plain
// values.

#include "data/RlyResults.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace rdesk;

namespace {

constexpr WKZeit E = 9000;   // emergency start of the test category

// The defaults describe a plain mass-start category: start at 1000, no emergency start and no
// restart leg. A test passes just the arguments it varies.
CategoryStart category(int legs, WKZeit startZ1 = 1000, WKZeit notStartZ1 = NoTime, int restartStr = -1)
{
    CategoryStart c;
    c.legs = legs;
    c.startZ1 = startZ1;
    c.notStartZ1 = notStartZ1;
    c.restartStr = restartStr;
    return c;
}

// A team whose legs ran in relay: leg n starts at the finish of leg n-1.
// `finishes` are the finish times of legs 1.. (NoTime for none).
TeamTimes relay(std::initializer_list<WKZeit> finishes)
{
    // start[0] is not filled in, because leg 1 takes its start from the category. The arrays count
    // from 0, so finish[0] belongs to leg 1.
    TeamTimes t;
    std::size_t i = 0;
    for (WKZeit f : finishes) {
        t.finish[i] = f;
        // The last possible leg has no successor, so its finish is not copied on. For 4000 and
        // 7000 this gives start[1] = 4000 and start[2] = 7000; a NoTime finish likewise leaves the
        // next leg without a start.
        if (i + 1 < std::size_t(MaxLegs))
            t.start[i + 1] = f;
        ++i;
    }
    return t;
}

struct StartCase
{
    const char *what;
    int leg;
    WKZeit teamStart;    // Start<leg> of the team
    WKZeit notStartZ1;
    WKZeit startZ1;
    WKZeit expected;
};

} // namespace

TEST(LegStartTime, CasesFromCategoryAndTeam)
{
    // Leg 1 expects the category's start whatever the team holds. Later legs expect their own
    // start, but no later than the emergency start: with E at 9000 a start at 5000 stays, while
    // 9500 becomes 9000.
    const StartCase cases[] = {
        {"leg 1 from the category", 1, 5000, NoTime, 1000, 1000},
        {"leg 1 ignores the emergency start", 1, NoTime, 500, 1000, 1000},
        {"leg 1 of a category without start", 1, 5000, NoTime, NoTime, NoTime},
        {"leg 2 from the team", 2, 5000, NoTime, 1000, 5000},
        {"leg 2 before the emergency start", 2, 5000, E, 1000, 5000},
        {"leg 2 later than the emergency start", 2, 9500, E, 1000, E},
        {"leg 3 marked for the emergency start", 3, NotStartTime, E, 1000, E},
        {"marker without emergency start", 3, NotStartTime, NoTime, 1000, NoTime},
        {"leg 2 without changeover", 2, NoTime, E, 1000, NoTime},
        {"leg 2 with another marker", 2, MissingPunchTime, NoTime, 1000, NoTime},
        {"leg beyond the category", 5, 5000, NoTime, 1000, NoTime},
        {"leg 0", 0, 5000, NoTime, 1000, NoTime},
        {"leg 11", 11, 5000, NoTime, 1000, NoTime},
    };
    for (const StartCase &c : cases) {
        TeamTimes t;
        // Leg 0 has no slot in the array, and leg - 1 would wrap to a huge unsigned index. Such
        // rows leave the team empty and still hand the leg number to LegStartTime, which has to
        // answer NoTime.
        if (c.leg >= 1 && c.leg <= MaxLegs)
            t.start[std::size_t(c.leg - 1)] = c.teamStart;
        // The category has four legs, so leg 5 lies past its end although the team holds a start
        // for it.
        EXPECT_EQ(LegStartTime(c.leg, t, category(4, c.startZ1, c.notStartZ1)), c.expected) << c.what;
    }
}

TEST(LegResult, TimeAndStatusOfOneLeg)
{
    // With the mass start at 1000, leg 1 takes 4000 - 1000 = 3000 and leg 2 takes 7000 - 4000 =
    // 3000.
    TeamTimes t = relay({4000, 7000, 9999});
    t.status[1] = 3;
    // Begins at a value no check expects, so the 0 below proves that LegResult wrote the status
    // itself.
    int status = -1;
    EXPECT_EQ(LegResult(1, t, category(3), status), 3000);
    EXPECT_EQ(status, 0);
    // a status does not suppress the time
    EXPECT_EQ(LegResult(2, t, category(3), status), 3000);
    EXPECT_EQ(status, 3);
    // a start without a time gives no time; so does leg 1 without mass start
    t.start[2] = NoTime;
    EXPECT_EQ(LegResult(3, t, category(3), status), NoTime);
    EXPECT_EQ(LegResult(1, t, category(3, NoTime), status), NoTime);
    // a finish before the start
    EXPECT_EQ(LegResult(1, relay({500}), category(1), status), NoTime);
}

namespace {

struct TeamCase
{
    const char *what;
    // May be larger than cat.legs, and the smaller of the two counts. Ten legs on a four-leg
    // category give 12000 - 1000 = 11000, so the fifth finish at 15000 plays no part.
    int legs;                  // number of legs to count
    CategoryStart cat;
    TeamTimes team;
    // Written in the rows as time, status and emergencyStart.
    TeamResult expected;
};

// Works on a copy, so the shared `three` stays as it is and calls can be nested to set several
// legs. The leg counts from 1.
TeamTimes withStatus(TeamTimes t, int leg, int status)
{
    t.status[std::size_t(leg - 1)] = status;
    return t;
}

// Replaces the start that relay() copied from the previous finish, which is how a row gets a
// restart, a marker or a missing start.
TeamTimes withStart(TeamTimes t, int leg, WKZeit start)
{
    t.start[std::size_t(leg - 1)] = start;
    return t;
}

} // namespace

TEST(ComputeTeamResult, StatusTimeAndEmergencyStart)
{
    const TeamTimes three = relay({4000, 7000, 9000});
    // Regular teams are timed from the mass start to the last finish; emergency and restart teams
    // by the sum of their legs. With the emergency start at 5000, leg 3 counts from 5000 instead
    // of 7000, so the sum is 10000 rather than 8000. A status of 1 on leg 2 is reported as 2, but
    // on leg 1 it stays 1.
    const TeamCase cases[] = {
        {"regular team: last finish from the mass start", 10, category(3), three, {8000, 0, false}},
        {"intermediate result after leg 2", 2, category(3), three, {6000, 0, false}},
        {"no legs counted", 0, category(3), three, {NoTime, 0, false}},
        {"ten legs on a four-leg category count four", 10, category(4),
         relay({4000, 7000, 9000, 12000, 15000}), {11000, 0, false}},
        {"leg 2 not started: gave up", 10, category(3), withStatus(three, 2, 1), {NoTime, 2, false}},
        {"leg 1 not started", 10, category(3), withStatus(three, 1, 1), {NoTime, 1, false}},
        {"first non-OK status wins", 10, category(3), withStatus(withStatus(three, 2, 3), 3, 4),
         {NoTime, 3, false}},
        {"status after the counted legs is ignored", 2, category(3), withStatus(three, 3, 4),
         {6000, 0, false}},
        {"leg 2 without finish", 10, category(3), relay({4000, NoTime, 9000}), {NoTime, 0, false}},
        {"no mass start", 10, category(3, NoTime), three, {NoTime, 0, false}},
        {"changeover after the emergency start: sum of legs", 10, category(3, 1000, 5000),
         relay({4000, 7000, 9000}), {3000 + 3000 + (9000 - 5000), 0, true}},
        {"emergency start marker on leg 3", 10, category(3, 1000, 6000),
         withStart(relay({4000, 5500, 9000}), 3, NotStartTime), {3000 + 1500 + 3000, 0, true}},
        {"restart at leg 3: sum of legs", 10, category(3, 1000, NoTime, 3),
         withStart(relay({4000, 7000, 9000}), 3, 8000), {3000 + 3000 + 1000, 0, false}},
        // an unfinished team is exactly NoTime, never a sum above it
        {"emergency team without finish after the flagged leg", 10, category(3, 1000, 3000),
         relay({4000, 7000, NoTime}), {NoTime, 0, true}},
        {"restart team without start of the restart leg", 10, category(3, 1000, NoTime, 3),
         withStart(relay({4000, 7000, 9000}), 3, NoTime), {NoTime, 0, false}},
        {"restart category without legs", 10, category(0, 1000, NoTime, 3), three, {NoTime, 0, false}},
        {"finish holding a punch marker", 10, category(3), relay({4000, 7000, MissingPunchTime}),
         {NoTime, 0, false}},
    };
    for (const TeamCase &c : cases) {
        const TeamResult r = ComputeTeamResult(c.legs, c.team, c.cat);
        EXPECT_EQ(r.time, c.expected.time) << c.what;
        EXPECT_EQ(r.status, c.expected.status) << c.what;
        EXPECT_EQ(r.emergencyStart, c.expected.emergencyStart) << c.what;
    }
}

TEST(RlyZeitSortList, OrdersByGroupThenTimeAndKeepsTheOrderOfEqualKeys)
{
    // The third argument is the group and outranks the time: entries 2 and 3 have the shortest
    // time, yet come last because their groups are 9999 and 1. Entries 4 and 5 tie in both keys
    // and keep the order in which they were added.
    TRlyZeitSortList list;
    list.Add(1, 300, 0);
    list.Add(2, 100, 9999);
    list.Add(3, 100, 1);
    list.Add(4, 200, 0);
    list.Add(5, 200, 0);
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Items(i)->IdNr);
    EXPECT_EQ(ids, (std::vector<int>{4, 5, 1, 3, 2}));
}

namespace {

PlacingTeam team(int id, TeamTimes times, bool ak = false)
{
    PlacingTeam t;
    t.IdNr = id;
    t.outOfCompetition = ak;
    t.times = times;
    return t;
}

// A one-leg team finishing `time` after the mass start at 1000.
PlacingTeam finisher(int id, WKZeit time, bool ak = false)
{
    // NoTime is passed on unshifted, since adding 1000 would turn the marker into some other
    // number.
    return team(id, relay({time == NoTime ? NoTime : 1000 + time}), ak);
}

// A two-leg team whose second runner went off in the emergency start
// (5000) and that has `time` as the sum of its legs (leg 1 took 1000).
PlacingTeam emergency(int id, WKZeit time)
{
    // For a time of 1500 the second finish is 5500. The start at 5500 is later than the emergency
    // start, so leg 2 counts from 5000 and takes 500, plus 1000 for leg 1. This holds only with a
    // category starting at 1000 with its emergency start at 5000.
    TeamTimes t;
    t.finish[0] = 2000;
    t.start[1] = 5500;
    t.finish[1] = 5000 + (time - 1000);
    return team(id, t);
}

// Returns the places in the order of `ids`, not in the order of the placing. An id that is not in
// the list adds nothing, so the shorter result fails the comparison.
std::vector<int> placesById(const std::vector<TeamPlace> &places, std::initializer_list<int> ids)
{
    std::vector<int> out;
    for (int id : ids) {
        for (const TeamPlace &p : places) {
            if (p.IdNr == id) {
                out.push_back(p.place);
                break;
            }
        }
    }
    return out;
}

} // namespace

TEST(PlaceCategory, TiesShareAPlaceAndStatusTeamsGetNone)
{
    std::vector<PlacingTeam> teams = {finisher(1, 130), finisher(2, 120), finisher(3, 100),
                                      finisher(4, 120), finisher(5, 90)};
    // Team 5 is the fastest with 90, so it would win if its status were overlooked.
    teams[4].times.status[0] = 4;
    const auto places = PlaceCategory(teams, category(1), false);
    // Teams 2 and 4 share place 2 with 120, and team 1 then gets 4 because place 3 is used up by
    // the tie.
    EXPECT_EQ(placesById(places, {3, 2, 4, 1, 5}), (std::vector<int>{1, 2, 2, 4, -1}));
}

TEST(PlaceCategory, TeamOutOfCompetitionIsLeftOut)
{
    const std::vector<PlacingTeam> teams = {finisher(1, 200), finisher(2, 50, true), finisher(3, 100)};
    const auto places = PlaceCategory(teams, category(1), false);
    // Team 2 has the best time but gets -1, and the remaining teams are numbered from 1 without a
    // gap.
    EXPECT_EQ(placesById(places, {3, 1, 2}), (std::vector<int>{1, 2, -1}));
}

TEST(PlaceCategory, TeamsWithoutTimeFollowWithoutPlace)
{
    const std::vector<PlacingTeam> teams = {finisher(1, NoTime), finisher(2, 100), finisher(3, NoTime)};
    const auto places = PlaceCategory(teams, category(1), false);
    EXPECT_EQ(placesById(places, {2, 1, 3}), (std::vector<int>{1, -1, -1}));
}

TEST(PlaceCategory, EmergencyStartTeamsLastOrAmongTheOthers)
{
    const CategoryStart cat = category(2, 1000, 5000);
    // The times are 1000, 2000 and 1500, which puts the emergency-start team between the two
    // regular ones. Its place is therefore 3 when such teams go last and 2 when they are mixed in.
    const std::vector<PlacingTeam> teams = {team(1, relay({1500, 2000})), team(2, relay({1500, 3000})),
                                            emergency(3, 1500)};
    // Checks the test data first: without the flag and the time of 1500 both settings below would
    // prove nothing.
    ASSERT_TRUE(ComputeTeamResult(2, teams[2].times, cat).emergencyStart);
    ASSERT_EQ(ComputeTeamResult(2, teams[2].times, cat).time, 1500);

    struct Case
    {
        bool emergencyLast;
        std::vector<int> places; // of teams 1, 2, 3
    };
    for (const Case &c : {Case{true, {1, 2, 3}}, Case{false, {1, 3, 2}}}) {
        const auto places = PlaceCategory(teams, cat, c.emergencyLast);
        EXPECT_EQ(placesById(places, {1, 2, 3}), c.places) << "EmergencyLast " << c.emergencyLast;
    }
}

// A team still out blocks nobody: the emergency-start teams go on counting
// after the regular teams that have a time.
TEST(PlaceCategory, EmergencyLastAfterARegularTeamWithoutTimeContinueTheNumbering)
{
    const CategoryStart cat = category(2, 1000, 5000);
    // Team 2 changed over at 1500 but has no second finish, so it gets -1 and team 3 takes place 2
    // directly behind team 1.
    const std::vector<PlacingTeam> teams = {team(1, relay({1500, 2000})), team(2, relay({1500, NoTime})),
                                            emergency(3, 1500)};
    const auto places = PlaceCategory(teams, cat, true);
    EXPECT_EQ(placesById(places, {1, 2, 3}), (std::vector<int>{1, -1, 2}));
}
