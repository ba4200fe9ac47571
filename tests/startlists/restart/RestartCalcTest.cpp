// The pursuit restart: order keys, the worked example, the status cases, the
// check of the settings and the computation on the team table.

#include "startlists/StlFixture.h"
#include "startlists/restart/RestartCalc.h"

#include "platform/db/DbError.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Times count in tenths of a second, 600 to the minute, so the 300 added in the cases below is
// half a minute.
constexpr WKZeit Min = TenthsPerMinute;

// The result of PursuitStarts is ordered by rank, not by team number, so a team is looked up by
// its IdNr. A missing team gives -1, which none of the expected starts equals.
WKZeit startOf(const std::vector<TRestartStart> &starts, int id)
{
    for (const TRestartStart &s : starts)
        if (s.IdNr == id)
            return s.start;
    return -1;
}

} // namespace

TEST(Restart, KeysRankStatusesAfterEveryValidTime)
{
    struct Case
    {
        WKZeit time;
        int status;
        WKZeit key;
    };
    // A valid time is its own key. Without one the key lies above NoTime, in the order of status
    // 3, 4, 2, 5, 7; the offset is not simply the status, as status 2 gets 3 and so ranks behind 3
    // and 4.
    const Case cases[] = {
        {30000, 0, 30000}, {NoTime, 3, NoTime + 1}, {NoTime, 4, NoTime + 2}, {NoTime, 2, NoTime + 3},
        {NoTime, 5, NoTime + 4}, {NoTime, 7, NoTime + 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RestartKey(c.time, c.status), c.key) << c.status;
}

TEST(Restart, PursuitOfTheWorkedExampleAndItsStatusCases)
{
    // Restart on leg 3, leader at 90 minutes, largest gap 5 minutes, mass start at 100 minutes.
    const TRestartSettings s{3, 90 * Min, 5 * Min, 100 * Min};
    struct Case
    {
        const char *what;
        std::vector<TRestartTeam> teams;
        std::vector<std::pair<int, WKZeit>> starts;
        bool ranked;
    };
    // A team starts at 90 minutes plus its gap to the leader, or at 100 minutes if the gap exceeds
    // 5. B is 1.5 behind and starts at 91.5, C is 8 behind and goes at 100. A gap of exactly 5
    // still gives 95.
    const Case cases[] = {
        {"A 50, B 51.5, C 58 minutes",
         {{1, 50 * Min, 0}, {2, 51 * Min + 300, 0}, {3, 58 * Min, 0}},
         {{1, 90 * Min}, {2, 91 * Min + 300}, {3, 100 * Min}},
         true},
        {"exactly the largest gap still pursues; equal keys start together",
         {{1, 50 * Min, 0}, {2, 55 * Min, 0}, {3, 50 * Min, 0}},
         {{1, 90 * Min}, {3, 90 * Min}, {2, 95 * Min}},
         true},
        {"disqualified ahead on the course goes into the mass start; the leader has status 0",
         {{1, NoTime, 4}, {2, 52 * Min, 0}},
         {{2, 90 * Min}, {1, 100 * Min}},
         true},
        {"first runner did not start: no start; second runner did not start: mass start",
         {{1, NoTime, 1}, {2, NoTime, 2}, {3, 60 * Min, 0}},
         {{3, 90 * Min}, {2, 100 * Min}, {1, NoTime}},
         true},
        {"still running: no start and no standing",
         {{1, NoTime, 0}, {2, NoTime, 1}},
         {{1, NoTime}, {2, NoTime}},
         false},
        {"every ranked team has a status: the leader too starts in the mass start",
         {{1, NoTime, 3}, {2, NoTime, 5}},
         {{1, 100 * Min}, {2, 100 * Min}},
         true},
    };
    for (const Case &c : cases) {
        bool ranked = false;
        // The starts come back in ranking order, with teams that get no start at the end, and the
        // loop compares this order too. ranked turns false when no team has a standing.
        const std::vector<TRestartStart> starts = PursuitStarts(c.teams, s, ranked);
        EXPECT_EQ(ranked, c.ranked) << c.what;
        // An assertion rather than an expectation, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(starts.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i].IdNr, c.starts[i].first) << c.what;
            EXPECT_EQ(starts[i].start, c.starts[i].second) << c.what;
        }
    }
    // A largest gap of 0: only the leader's key pursues.
    bool ranked = false;
    // One tenth of a second behind already exceeds a gap of 0, so the second team goes to the mass
    // start at 100 minutes.
    const auto zero = PursuitStarts({{1, 50 * Min, 0}, {2, 50 * Min + 1, 0}}, {3, 90 * Min, 0, 100 * Min}, ranked);
    EXPECT_EQ(startOf(zero, 1), 90 * Min);
    EXPECT_EQ(startOf(zero, 2), 100 * Min);
}

TEST(Restart, SettingsAreCheckedBeforeTheyAreStored)
{
    const QString incomplete = "unvollstaendige Eingabe";
    struct Case
    {
        TRestartSettings s;
        int anzL;
        WKZeit startZ1;
        QString message;
        QString field;
    };
    // An empty message means the settings are accepted. Equal times are refused as well: a restart
    // at 900 with a first start at 900, or a mass start at 900 with a restart at 900, so each must
    // be strictly later than the one before. A category without a first start time is refused in
    // the same way.
    const Case cases[] = {
        {{3, 900, 30, 1000}, 3, 0, "", ""},
        {{-1, 900, 30, 1000}, 3, 0, incomplete, "RestartStr"},
        {{4, 900, 30, 1000}, 3, 0, "Anzahl Laeufer dieser Kategorie: 3", ""},
        // no restart needs no times
        {{0, NoTime, NoTime, NoTime}, 3, 0, "", ""},
        // a restart of the first leg has no standing to start from
        {{1, 900, 30, 1000}, 3, 0, "Ein Neustart ist erst ab der 2. Strecke moeglich.", "RestartStr"},
        {{2, NoTime, 30, 1000}, 3, 0, incomplete, "RestartZ"},
        {{2, 900, NoTime, 1000}, 3, 0, incomplete, "RestartL"},
        {{2, 900, 30, NoTime}, 3, 0, incomplete, "RestartZM"},
        {{2, 900, 0, 1000}, 3, 0, "", ""},   // a largest gap of 0 is a choice
        {{2, 900, 30, 1000}, 3, NoTime, "Neustart frueher als Startzeit", "RestartZ"},
        {{2, 900, 30, 1000}, 3, 900, "Neustart frueher als Startzeit", "RestartZ"},
        {{2, 900, 30, 900}, 3, 0, "Massenstart frueher als Neustart", "RestartZM"},
    };
    for (const Case &c : cases) {
        const TRestartCheck r = CheckRestartSettings(c.s, c.anzL, c.startZ1);
        EXPECT_EQ(r.message, c.message) << c.s.restartStr << " " << c.s.restartZ;
        EXPECT_EQ(r.field, c.field) << c.s.restartStr;
    }
}

class RestartTable : public test::StlFixture
{
protected:
    // The category is created first and then edited to add the restart fields. The times are valid
    // even with restartStr 0, so it is the 0 alone that makes Compute skip category 2.
    void restartCat(int katNr, int legs, int restartStr)
    {
        cat(katNr, legs, 0);
        kat.Locate("KatNr", katNr);
        kat.Edit();
        set(kat, {{"RestartStr", restartStr}, {"RestartZ", 90 * Min}, {"RestartL", 5 * Min}, {"RestartZM", 100 * Min}});
        kat.Post();
    }
};

TEST_F(RestartTable, ComputesEveryRestartCategoryInOneRun)
{
    restartCat(1, 3, 3);
    // The list holds the finish times by leg. addTeam also enters each finish as the start of the
    // next leg, so Start3 is 50 minutes before the computation and any restart time replaces it.
    addTeam(teiln, 1, 1, {25 * Min, 50 * Min});
    addTeam(teiln, 2, 1, {20 * Min, 51 * Min + 300});
    addTeam(teiln, 3, 1, {30 * Min, 58 * Min});
    // At 45 minutes this team would be ahead of team 1. Its status takes it out of the pursuit, so
    // the gaps are still counted from the 50 minutes of team 1.
    addTeam(teiln, 4, 1, {30 * Min, 45 * Min}, {{2, 4}});   // disqualified on leg 2
    addTeam(teiln, 5, 1, {}, {{1, 1}});                      // first runner did not start
    addTeam(teiln, 6, 1, {30 * Min});                         // still on leg 2
    restartCat(2, 3, 0);
    addTeam(teiln, 7, 2, {10 * Min, 20 * Min});
    restartCat(3, 2, 2);                                       // no team has a standing
    addTeam(teiln, 8, 3, {});
    teiln.Locate("IdNr", 8);
    teiln.Edit();
    // An old start on the restart leg. Compute has to clear it to NoTime even though the category
    // ends with the error line, so no outdated start survives.
    teiln.FieldByName("Start2").SetAsInteger(5000);
    teiln.Post();

    TRestartCalc calc(daten(), kat, teiln);
    // Team 6 has no finish on leg 2 and no status, which makes the standing before leg 3
    // incomplete. No team has finished its restart leg yet; the leg 2 finish of team 7 does not
    // count, since its category has no restart.
    EXPECT_TRUE(calc.HasIncompleteStanding());
    EXPECT_FALSE(calc.HasRestartFinish());
    const std::vector<TRestartLogLine> log = calc.Compute();
    EXPECT_EQ(teamInt(1, "Start3"), 90 * Min);
    EXPECT_EQ(teamInt(2, "Start3"), 91 * Min + 300);
    EXPECT_EQ(teamInt(3, "Start3"), 100 * Min);
    EXPECT_EQ(teamInt(4, "Start3"), 100 * Min);
    EXPECT_EQ(teamInt(5, "Start3"), NoTime);
    EXPECT_EQ(teamInt(6, "Start3"), NoTime);
    EXPECT_EQ(teamInt(7, "Start3"), 20 * Min);   // no restart: untouched
    EXPECT_EQ(teamInt(8, "Start2"), NoTime);
    // One line per category in the order of their numbers, including those without a restart or
    // without a standing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].katLang, "Kategorie 1");
    EXPECT_EQ(log[0].message, "OK");
    EXPECT_EQ(log[1].message, "+++ Kein Neustart in dieser Kategorie");
    EXPECT_EQ(log[2].message, "*** Fehler: Zwischenstand kann nicht berechnet werden");

    // The restart leg already run is noticed.
    teiln.Locate("IdNr", 1);
    teiln.Edit();
    teiln.FieldByName("Ziel3").SetAsInteger(120 * Min);
    teiln.Post();
    // The same calc object sees the finish just posted, so the question is answered from the table
    // at each call and not from an earlier result.
    EXPECT_TRUE(calc.HasRestartFinish());
}

TEST_F(RestartTable, AFailedComputationWritesNothing)
{
    restartCat(1, 3, 3);
    addTeam(teiln, 1, 1, {25 * Min, 50 * Min});
    addTeam(teiln, 2, 1, {20 * Min, 51 * Min});
    // Added after the teams, so that posting them in the setup does not trigger it; only the write
    // of team 2 during Compute fails.
    teiln.BeforePost.add([](db::DataSet &t) {
        if (t.FieldByName("IdNr").AsInteger() == 2)
            throw db::EDatabaseError("disk full");
    });
    TRestartCalc calc(daten(), kat, teiln);
    EXPECT_THROW(calc.Compute(), db::EDatabaseError);
    // The start entered by addTeam, not the 90 minutes of the leader: the failure at team 2 must
    // leave team 1 unchanged too, so the computation is stored as a whole or not at all.
    EXPECT_EQ(teamInt(1, "Start3"), 50 * Min);
    EXPECT_EQ(teamInt(2, "Start3"), 51 * Min);
}
