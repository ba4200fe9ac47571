// The draw of start numbers: block order, vacant teams, numbering runs by
// category and by club, the completeness check, the spread of the random
// order and the all-or-nothing runs.

#include "startlists/StlFixture.h"
#include "startlists/draw/StlDraw.h"

#include "data/StartNumbers.h"

#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace rdesk;

namespace {

std::vector<int> blocksInOrder(const std::vector<TDrawTeam> &teams, const std::vector<int> &order, int drawVacant)
{
    std::vector<int> blocks;
    for (int id : order) {
        const auto t = std::find_if(teams.begin(), teams.end(), [&](const TDrawTeam &x) { return x.IdNr == id; });
        const bool vacant = t->clubNr == 0;
        blocks.push_back(vacant && drawVacant == dvFront ? BlockVacantFront
                         : vacant && drawVacant == dvBack ? BlockVacantBack
                                                          : t->stBlock);
    }
    return blocks;
}

} // namespace

TEST(DrawOrder, NumbersBlockByBlockWithVacantTeamsPlaced)
{
    // ids 1..3 without block, 4, 5 block 1, 6 block 2, 7, 8 vacant
    const std::vector<TDrawTeam> teams{{1, 5, BlockNone}, {2, 6, BlockNone}, {3, 7, BlockNone}, {4, 5, 1},
                                       {5, 6, 1},         {6, 7, 2},         {7, 0, BlockNone}, {8, 0, BlockNone}};
    struct Case
    {
        int drawVacant;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {dvFront, {-2, -2, -1, -1, -1, 1, 1, 2}},
        {dvBack, {-1, -1, -1, 1, 1, 2, 99999, 99999}},
        // drawn among the others: no block higher than 0, so the vacant teams
        // join the teams without a block
        {dvDrawn, {-1, -1, -1, -1, -1, 1, 1, 2}},
    };
    for (const Case &c : cases) {
        for (std::uint64_t seed : {1ull, 2ull, 99ull}) {
            TDrawRandom random(seed);
            const std::vector<int> order = DrawOrder(teams, c.drawVacant, 0, random);
            ASSERT_EQ(order.size(), teams.size());
            EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), teams.size());
            EXPECT_EQ(blocksInOrder(teams, order, c.drawVacant), c.blocks) << "placement " << c.drawVacant;
        }
    }
    // Drawn among blocks 0 and 1 when the event's highest block is 2.
    TDrawRandom random(5);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(DrawBlock({1, 0, BlockNone}, dvDrawn, 2, random));
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
    EXPECT_EQ(DrawBlock({1, 0, 3}, dvDrawn, 2, random), 3);   // a vacant team's own block stays
}

TEST(DrawOrder, EveryPlaceIsEquallyLikelyAndASeedRepeatsItsOrder)
{
    const std::vector<TDrawTeam> teams{{1, 1, -1}, {2, 1, -1}, {3, 1, -1}, {4, 1, -1}, {5, 1, -1}};
    const int runs = 20000;
    std::map<std::pair<int, int>, int> count;   // (team, place) -> draws
    TDrawRandom random(20261214);
    for (int r = 0; r < runs; ++r) {
        const std::vector<int> order = DrawOrder(teams, dvFront, 0, random);
        for (int place = 0; place < 5; ++place)
            ++count[{order[std::size_t(place)], place}];
    }
    // Chi-square over the 25 cells (16 degrees of freedom; 0.1 % point 39.25).
    double chi2 = 0;
    const double expected = runs / 5.0;
    for (const auto &[cell, n] : count)
        chi2 += (n - expected) * (n - expected) / expected;
    EXPECT_EQ(count.size(), 25u);
    EXPECT_LT(chi2, 39.25);

    TDrawRandom a(77), b(77);
    EXPECT_EQ(DrawOrder(teams, dvFront, 0, a), DrawOrder(teams, dvFront, 0, b));
    // Runs started in the same millisecond get different seeds.
    EXPECT_NE(TDrawRandom::ClockSeed(), TDrawRandom::ClockSeed());
}

TEST(DrawOrder, CompleteBlockOfStartNumbers)
{
    struct Case
    {
        int startNr1, places;
        std::vector<int> numbers;
        bool complete;
    };
    const Case cases[] = {
        {101, 3, {101, 102, 103, 104}, true},
        {101, 3, {101, 103}, false},            // 102 missing
        {101, 3, {101, 102, 102, 103}, false},  // 102 twice
        {0, 3, {}, true},                       // not numbered yet
        {5, 0, {}, true},                       // no places
    };
    for (const Case &c : cases)
        EXPECT_EQ(StartNrBlockComplete(c.startNr1, c.places, c.numbers), c.complete) << c.startNr1 << "/" << c.places;
}

class Draw : public test::StlFixture
{
protected:
    Draw()
    {
        clubRow(5, "Bern");
        clubRow(6, "Thun");
    }
    std::unique_ptr<TStartNrDraw> draw(std::uint64_t seed = 42)
    {
        return std::make_unique<TStartNrDraw>(daten(), wkCfg, kat, teiln, teilnSt, club, seed);
    }
    std::vector<int> numbersOf(int katNr)
    {
        std::vector<int> nrs;
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName("Teiln");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("KatNr").AsInteger() == katNr)
                nrs.push_back(t.FieldByName("StartNr").AsInteger());
        std::sort(nrs.begin(), nrs.end());
        return nrs;
    }
    int vacantTeams(int katNr)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName("Teiln");
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            n += t.FieldByName("KatNr").AsInteger() == katNr && t.FieldByName("ClubNr").AsInteger() == 0;
        return n;
    }
    int runnersOf(int teamId)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName("TeilnSt");
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            n += t.FieldByName("StIdNr").AsInteger() == teamId;
        return n;
    }
};

TEST_F(Draw, CategoriesFollowEachOtherWithoutGaps)
{
    cat(1, 3, 0);
    cat(2, 3, 0);
    cat(3, 3, 0);
    for (int id : {1, 2, 3})
        team(id, 1, 5);
    for (int id : {4, 5, 6, 7})
        team(id, 3, 6);
    draw()->RunAllKat(101);
    EXPECT_EQ(katInt(1, "StartNr1"), 101);
    EXPECT_EQ(katInt(2, "StartNr1"), 104);
    EXPECT_EQ(katInt(3, "StartNr1"), 104);
    EXPECT_EQ(numbersOf(1), (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(numbersOf(3), (std::vector<int>{104, 105, 106, 107}));
    EXPECT_TRUE(wkCfg.StartNoCat);
    EXPECT_EQ(wkCfg.StartNo1, 101);
    // Teams without a block come before blocks 1 and 2.
    kat.Locate("KatNr", 3);
    teiln.Locate("IdNr", 4);
    teiln.Edit();
    teiln.FieldByName("StBlock").SetAsInteger(2);
    teiln.Post();
    teiln.Locate("IdNr", 5);
    teiln.Edit();
    teiln.FieldByName("StBlock").SetAsInteger(1);
    teiln.Post();
    auto d = draw(7);
    d->RunKat(1);
    EXPECT_EQ(teamInt(4, "StartNr"), 4);
    EXPECT_EQ(teamInt(5, "StartNr"), 3);
    EXPECT_EQ(std::set<int>({teamInt(6, "StartNr"), teamInt(7, "StartNr")}), (std::set<int>{1, 2}));
    EXPECT_TRUE(d->CheckStartNrComplete());
}

TEST_F(Draw, VacantPlacesAreAddedInFrontOrBackAndRemovedAgain)
{
    cat(1, 2, 0, 2);
    for (int id : {1, 2, 3})
        team(id, 1, 5, {}, 2);
    kat.Locate("KatNr", 1);
    auto d = draw();
    d->RunKat(11);
    EXPECT_TRUE(d->Notices.isEmpty());
    EXPECT_EQ(vacantTeams(1), 2);
    EXPECT_TRUE(club.Locate("ClubNr", 0));
    EXPECT_EQ(club.FieldByName("Ort").AsString(), "Vakant");
    teiln.SetIndexName("");
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const int id = teiln.FieldByName("IdNr").AsInteger();
        if (teiln.FieldByName("ClubNr").AsInteger() == 0) {
            EXPECT_LE(teiln.FieldByName("StartNr").AsInteger(), 12) << "vacant team in front";
            EXPECT_EQ(runnersOf(id), 2);
        }
    }
    // At the back.
    wkCfg.DrawVacant = dvBack;
    draw()->RunKat(11);
    teiln.Refresh();
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        if (teiln.FieldByName("ClubNr").AsInteger() == 0) {
            EXPECT_GE(teiln.FieldByName("StartNr").AsInteger(), 14);
        }
    }
    // One place fewer: one vacant team goes with its runners, and the box says so.
    kat.Edit();
    kat.FieldByName("Vakant").SetAsInteger(1);
    kat.Post();
    auto d2 = draw();
    d2->RunKat(11);
    EXPECT_EQ(vacantTeams(1), 1);
    ASSERT_EQ(d2->Notices.size(), 1);
    EXPECT_EQ(d2->Notices[0], "Kategorie Kategorie 1\r\n1 Vakantplaetze wurden geloescht.\r\n"
                              "Bitte ueberpruefen Sie die Vakantplaetze auf ihre Startnummern.");
    EXPECT_EQ(numbersOf(1), (std::vector<int>{11, 12, 13, 14}));
    // Raising it again while one exists: the box names the added count.
    kat.Edit();
    kat.FieldByName("Vakant").SetAsInteger(3);
    kat.Post();
    auto d3 = draw();
    d3->RunKat(11);
    ASSERT_EQ(d3->Notices.size(), 1);
    EXPECT_TRUE(d3->Notices[0].contains("\r\n2 Vakantplaetze wurden hinzugefuegt."));
    int runners = 0;
    for (int id = 1; id <= 20; ++id)
        runners += runnersOf(id);
    EXPECT_EQ(runners, 6 * 2);
}

TEST_F(Draw, ClubsAreNumberedOneAfterTheOtherTheVacantClubLast)
{
    cat(1, 1, 0, 1);
    cat(2, 1, 0);
    team(1, 2, 6);
    team(2, 1, 5);
    team(3, 1, 6);
    team(4, 2, 5);
    draw()->RunAllClubs(1, true);
    // club 5: teams 2 (cat 1), 4 (cat 2); club 6: 3 (cat 1), 1 (cat 2); vacant last
    EXPECT_EQ(teamInt(2, "StartNr"), 1);
    EXPECT_EQ(teamInt(4, "StartNr"), 2);
    EXPECT_EQ(teamInt(3, "StartNr"), 3);
    EXPECT_EQ(teamInt(1, "StartNr"), 4);
    EXPECT_EQ(numbersOf(1), (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(wkCfg.StartNoCat);
    // The block of category 1 (from StartNr1 of the last draw, never) is not checked.
    kat.Locate("KatNr", 1);
    EXPECT_TRUE(draw()->CheckStartNrComplete());
}

TEST_F(Draw, OverlappingBlocksAreReportedIncomplete)
{
    cat(1, 1, 0);
    cat(2, 1, 0);
    team(1, 1, 5);
    team(2, 1, 5);
    team(3, 2, 6);
    team(4, 2, 6);
    draw()->RunAllKat(1);
    kat.Locate("KatNr", 2);
    auto d = draw();
    d->RunKat(2);   // 2, 3: number 2 twice in the event
    kat.Locate("KatNr", 1);
    EXPECT_FALSE(d->CheckStartNrComplete());
    kat.Locate("KatNr", 2);
    EXPECT_FALSE(d->CheckStartNrComplete());
}

// With the event's unique index of the start numbers, a run never meets a
// number it has not given yet: the teams it numbers give up their numbers
// first. A category numbered into another one's numbers is refused as a
// whole.
TEST_F(Draw, RenumberingKeepsEveryNumberUniqueOnTheWay)
{
    cat(1, 2, 0);
    cat(2, 2, 0);
    team(1, 2, 5, {{"StartNr", 1}});
    team(2, 2, 6, {{"StartNr", 2}});
    team(3, 1, 5, {{"StartNr", 3}});
    team(4, 1, 6, {{"StartNr", 4}});
    ASSERT_TRUE(EnsureUniqueStartNumbers(*teiln.GetDatabase()));
    draw()->RunAllKat(1);
    EXPECT_EQ(numbersOf(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(numbersOf(2), (std::vector<int>{3, 4}));
    draw()->RunAllClubs(1, false); // club 5: teams 3 (cat 1), 1 (cat 2); club 6: 4, 2
    EXPECT_EQ(teamInt(3, "StartNr"), 1);
    EXPECT_EQ(teamInt(1, "StartNr"), 2);
    EXPECT_EQ(teamInt(4, "StartNr"), 3);
    EXPECT_EQ(teamInt(2, "StartNr"), 4);
    kat.Locate("KatNr", 2);
    EXPECT_THROW(draw()->RunKat(1), db::EDBEngineError);
    EXPECT_EQ(teamInt(1, "StartNr"), 2);
    EXPECT_EQ(teamInt(2, "StartNr"), 4);
    EXPECT_EQ(CountDuplicateStartNumbers(*teiln.GetDatabase()), 0);
}

TEST_F(Draw, AFailedRunChangesNothing)
{
    cat(1, 2, 0, 1);
    cat(2, 2, 0, 2);
    for (int id : {1, 2, 3})
        team(id, 1, 5, {{"StartNr", 50 + id}}, 2);
    for (int id : {4, 5})
        team(id, 2, 6, {{"StartNr", 60 + id}}, 2);
    wkCfg.StartNo1 = 7;
    // The second category's draw fails at its first team.
    int posts = 0;
    teiln.BeforePost.add([&](db::DataSet &t) {
        if (t.FieldByName("KatNr").AsInteger() == 2 && t.FieldByName("ClubNr").AsInteger() != 0 && ++posts == 1)
            throw db::EDatabaseError("disk full");
    });
    EXPECT_THROW(draw()->RunAllKat(101), db::EDatabaseError);
    for (int id : {1, 2, 3})
        EXPECT_EQ(teamInt(id, "StartNr"), 50 + id);
    for (int id : {4, 5})
        EXPECT_EQ(teamInt(id, "StartNr"), 60 + id);
    EXPECT_EQ(vacantTeams(1) + vacantTeams(2), 0);
    EXPECT_EQ(katInt(1, "StartNr1"), -1);
    EXPECT_FALSE(valueOf("Club", "ClubNr", 0, "Ort").isValid());
    int runners = 0;
    for (int id = 1; id <= 10; ++id)
        runners += runnersOf(id);
    EXPECT_EQ(runners, 10);
    EXPECT_EQ(wkCfg.StartNo1, 7);
    // The cursors show the stored rows and a second run works.
    draw()->RunAllKat(101);
    EXPECT_EQ(numbersOf(1), (std::vector<int>{101, 102, 103, 104}));   // 3 teams, 1 vacant
    EXPECT_EQ(numbersOf(2), (std::vector<int>{105, 106, 107, 108}));   // 2 teams, 2 vacant
}
