// Team times and placings of the event database object on stored tables.

#include "EventFixture.h"
#include "HeldWriteLock.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "support/TableStatements.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace rdesk;
using rdesk::test::EventFixture;

namespace {

class ResultsTest : public EventFixture
{
protected:
    ResultsTest() : kat(table("Kat")), teiln(table("Teiln")) {}

    std::map<int, int> places()
    {
        std::map<int, int> out;
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            out[t.FieldByName("IdNr").AsInteger()] = t.FieldByName("Pl").AsInteger();
        return out;
    }

    int countPosts()
    {
        int posts = 0;
        const int id = teiln.BeforePost.add([&posts](db::DataSet &) { ++posts; });
        daten().ComputePlacings(kat, teiln, false);
        teiln.BeforePost.remove(id);
        return posts;
    }

    db::Table &kat;
    db::Table &teiln;
};

} // namespace

TEST_F(ResultsTest, LegStartAndResultLookUpTheTeamsCategory)
{
    addKat(kat, 1, 3, 1000, 5000);
    addKat(kat, 2, 2, 2000);
    addTeam(teiln, 10, 2, {2500, 4000});
    addTeam(teiln, 11, 1, {3000, 6000});
    ASSERT_TRUE(teiln.Locate("IdNr", 10));
    kat.First(); // on category 1: the operations move it to category 2

    EXPECT_EQ(daten().LegStartTime(1, teiln, kat), 2000);
    EXPECT_EQ(kat.FieldByName("KatNr").AsInteger(), 2);
    int status = -1;
    EXPECT_EQ(daten().LegResult(2, teiln, kat, status), 1500);
    EXPECT_EQ(status, 0);
    bool flag = true;
    EXPECT_EQ(daten().ComputeTeamResult(10, teiln, kat, flag, status), 2000);
    EXPECT_FALSE(flag);

    // leg 2 of team 11 changed over after the emergency start at 5000
    ASSERT_TRUE(teiln.Locate("IdNr", 11));
    EXPECT_EQ(daten().LegStartTime(3, teiln, kat), 5000);
    EXPECT_EQ(daten().ComputeTeamResult(10, teiln, kat, flag, status), NoTime);
    EXPECT_EQ(kat.FieldByName("KatNr").AsInteger(), 1);
}

TEST_F(ResultsTest, ComputationsWithoutCategoryOrFieldsGiveNoTime)
{
    addKat(kat, 1, 2, 1000);
    addTeam(teiln, 10, 7, {2500, 4000}, {{1, 3}});
    ASSERT_TRUE(teiln.Locate("IdNr", 10));
    int status = -1;
    bool flag = true;
    EXPECT_EQ(daten().LegStartTime(1, teiln, kat), NoTime);
    EXPECT_EQ(daten().ComputeTeamResult(10, teiln, kat, flag, status), NoTime);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(flag);
    // the leg's status is known even when its time is not
    EXPECT_EQ(daten().LegResult(1, teiln, kat, status), NoTime);
    EXPECT_EQ(status, 3);

    db::MemTable noFields;
    noFields.AddField("KatNr", db::FieldType::Integer);
    noFields.Open();
    noFields.Append();
    noFields.FieldByName("KatNr").SetAsInteger(1);
    noFields.Post();
    EXPECT_EQ(daten().LegStartTime(1, noFields, kat), NoTime);
    EXPECT_EQ(daten().ComputeTeamResult(10, noFields, kat, flag, status), NoTime);
}

TEST_F(ResultsTest, PlacingsPerCategoryWithTiesStatusAndOutOfCompetition)
{
    addKat(kat, 1, 2, 1000);
    addKat(kat, 2, 1, 1000);
    addTeam(teiln, 1, 1, {1050, 1130});
    addTeam(teiln, 2, 1, {1050, 1100});
    addTeam(teiln, 3, 1, {1060, 1120});
    addTeam(teiln, 4, 1, {1070, 1120});
    addTeam(teiln, 5, 1, {1010, 1050}, {{1, 4}});        // disqualified
    addTeam(teiln, 6, 1, {1000, 1080}, {}, true);        // out of competition
    addTeam(teiln, 7, 1, {1010, NoTime});                // still running
    addTeam(teiln, 8, 2, {1300});
    addTeam(teiln, 9, 2, {1200});
    addTeam(teiln, 10, 3, {1200});                      // category missing: untouched

    daten().ComputePlacings(kat, teiln, false);

    const std::map<int, int> expected = {{1, 4}, {2, 1}, {3, 2}, {4, 2}, {5, -1}, {6, -1},
                                         {7, -1}, {8, 2}, {9, 1}, {10, -1}};
    EXPECT_EQ(places(), expected);
    EXPECT_EQ(teiln.IndexName(), "KatNr");
    EXPECT_FALSE(teiln.HasRange());
}

TEST_F(ResultsTest, EmergencyStartTeamsPlacedLastOnRequest)
{
    addKat(kat, 1, 2, 1000, 3000);
    addTeam(teiln, 1, 1, {1500, 2000});        // 1000
    addTeam(teiln, 2, 1, {1500, 3000});        // 2000
    addTeam(teiln, 3, 1, {3200, 3700});        // changed over after 3000: 2200 + 700 = 2900
    addTeam(teiln, 4, 1, {2000, 3200});        // 2200, changed over before the emergency start

    daten().ComputePlacings(kat, teiln, true);
    EXPECT_EQ(places(), (std::map<int, int>{{1, 1}, {2, 2}, {3, 4}, {4, 3}}));
    daten().ComputePlacings(kat, teiln, false);
    EXPECT_EQ(places(), (std::map<int, int>{{1, 1}, {2, 2}, {3, 4}, {4, 3}}));

    // with the emergency team faster than a regular one the option matters
    ASSERT_TRUE(teiln.Locate("IdNr", 3));
    teiln.Edit();
    teiln.FieldByName("Ziel2").SetAsInteger(3400);   // 2200 + 400 = 2600
    teiln.Post();
    ASSERT_TRUE(teiln.Locate("IdNr", 2));
    teiln.Edit();
    teiln.FieldByName("Ziel2").SetAsInteger(4000);   // 3000
    teiln.Post();
    daten().ComputePlacings(kat, teiln, true);
    EXPECT_EQ(places(), (std::map<int, int>{{1, 1}, {2, 3}, {3, 4}, {4, 2}}));
    daten().ComputePlacings(kat, teiln, false);
    EXPECT_EQ(places(), (std::map<int, int>{{1, 1}, {2, 4}, {3, 3}, {4, 2}}));
}

// Mass-start teams with the time of the last regular team: placed at the back
// they take the next place (tied among themselves), never the place of the
// regular team; ranked with the others they share it.
TEST_F(ResultsTest, MassStartTeamsTiedWithTheLastRegularTeam)
{
    addKat(kat, 1, 2, 1000, 3000);
    addTeam(teiln, 1, 1, {1500, 2000});   // 1000
    addTeam(teiln, 2, 1, {2500, 3500});   // 2500, changed over before the emergency start
    addTeam(teiln, 3, 1, {3200, 3300});   // after it: 2200 + 300 = 2500
    addTeam(teiln, 4, 1, {3100, 3400});   // 2100 + 400 = 2500
    addTeam(teiln, 5, 1, {3500, 3600});   // 2500 + 600 = 3100
    struct Case
    {
        bool emergencyLast;
        std::map<int, int> places;
    };
    const Case cases[] = {
        {true, {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 5}}},
        {false, {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 5}}},
    };
    for (const Case &c : cases) {
        daten().ComputePlacings(kat, teiln, c.emergencyLast);
        EXPECT_EQ(places(), c.places) << "EmergencyLast " << c.emergencyLast;
    }
}

TEST_F(ResultsTest, SecondRunWithNothingChangedWritesNothing)
{
    addKat(kat, 1, 1, 1000);
    for (int i = 1; i <= 5; ++i)
        addTeam(teiln, i, 1, {1000 + 100 * (6 - i)});
    EXPECT_EQ(countPosts(), 5);
    EXPECT_EQ(countPosts(), 0);

    ASSERT_TRUE(teiln.Locate("IdNr", 1));
    teiln.Edit();
    teiln.FieldByName("Ziel1").SetAsInteger(1001);   // now the fastest: every place moves
    teiln.Post();
    EXPECT_EQ(countPosts(), 5);
    ASSERT_TRUE(teiln.Locate("IdNr", 3));
    teiln.Edit();
    teiln.FieldByName("NcKen1").SetAsInteger(2);     // team 3 gets none, team 2 moves up
    teiln.Post();
    EXPECT_EQ(countPosts(), 2);
}

TEST_F(ResultsTest, AFailedRunWritesNoPlaceAtAll)
{
    addKat(kat, 1, 1, 1000);
    addKat(kat, 2, 1, 1000);
    addTeam(teiln, 1, 1, {1100});
    addTeam(teiln, 2, 1, {1200});
    addTeam(teiln, 3, 2, {1100});
    int posts = 0;
    teiln.BeforePost.add([&posts](db::DataSet &) {
        if (++posts == 3)
            throw db::EDBEngineError(db::ErrDiskFull, "Teiln", "disk full");
    });
    EXPECT_THROW(daten().ComputePlacings(kat, teiln, false), db::EDBEngineError);
    EXPECT_EQ(places(), (std::map<int, int>{{1, -1}, {2, -1}, {3, -1}}));
    EXPECT_FALSE(teiln.HasRange());
    EXPECT_EQ(teiln.State(), db::dsBrowse);
}

// A run with nothing changed since the last reads neither the teams nor the
// categories; a write by another cursor of this desk, by a statement of this
// desk outside the cursors, by another connection (another desk or program)
// or places rolled back after they were stored make the next run read again
// and store the places of the new state.
TEST_F(ResultsTest, PlacesAreReadAgainOnlyWhenTheTeamsOrCategoriesWereWritten)
{
    addKat(kat, 1, 1, 1000);
    std::map<int, WKZeit> finish;
    for (int id = 1; id <= 4; ++id) {
        finish[id] = 1000 + 100 * id;
        addTeam(teiln, id, 1, {finish[id]});
    }
    // Places from the finishes alone (no ties here).
    const auto expected = [&finish] {
        std::vector<std::pair<WKZeit, int>> order;
        for (const auto &[id, time] : finish)
            order.emplace_back(time, id);
        std::sort(order.begin(), order.end());
        std::map<int, int> places;
        for (std::size_t i = 0; i < order.size(); ++i)
            places[order[i].second] = int(i + 1);
        return places;
    };
    const QString file = db::Database::filePathFor(eventFolder);
    // Another cursor of this desk posts a new finish.
    const auto postFinish = [this](int id, WKZeit time) {
        db::Table &other = table(QStringLiteral("Teiln"));
        ASSERT_TRUE(other.Locate(QStringLiteral("IdNr"), id));
        other.Edit();
        other.FieldByName(QStringLiteral("Ziel1")).SetAsInteger(time);
        other.Post();
    };
    struct Case
    {
        const char *what;
        int team;   // gets the fastest time
        std::function<void(int team, WKZeit time)> change;
    };
    const Case cases[] = {
        {"another cursor of this desk (the placing cursor read again since)", 4,
         [&](int team, WKZeit time) {
             postFinish(team, time);
             teiln.Refresh();
         }},
        {"another connection", 3,
         [&](int team, WKZeit time) {
             test::HeldWriteLock other(file);
             ASSERT_TRUE(other.held());
             ASSERT_TRUE(other.exec(QStringLiteral("UPDATE \"Teiln\" SET \"Ziel1\" = %1, \"_ver\" = \"_ver\" + 1 "
                                                   "WHERE \"IdNr\" = %2")
                                        .arg(time)
                                        .arg(team)
                                        .toUtf8()
                                        .constData()));
             other.commit();
         }},
        {"a statement of this desk outside the cursors", 1,
         [&](int team, WKZeit time) {
             teiln.GetDatabase()->run(QStringLiteral("UPDATE \"Teiln\" SET \"Ziel1\" = ? WHERE \"IdNr\" = ?"),
                                      {time, team});
         }},
        {"places stored, then rolled back", 2,
         [&](int team, WKZeit time) {
             postFinish(team, time);
             db::Transaction tx(*teiln.GetDatabase());
             daten().ComputePlacings(kat, teiln, false);
         }},
    };
    WKZeit fastest = 1100;   // team 1's finish
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        daten().ComputePlacings(kat, teiln, false);
        {
            test::TableStatements reads(*teiln.GetDatabase(), {"Teiln", "Kat"});
            daten().ComputePlacings(kat, teiln, false);
            EXPECT_EQ(reads.count(), 0);
        }
        EXPECT_EQ(places(), expected());
        fastest -= 10;
        c.change(c.team, fastest);
        finish[c.team] = fastest;
        daten().ComputePlacings(kat, teiln, false);
        EXPECT_EQ(places(), expected());
        EXPECT_EQ(teiln.IndexName(), "KatNr");
    }
}
