/*
 * Runs the functions for relay combinations on event tables and checks their results together with
 * the strings stored for the runners. The helpers create courses, assign one to each leg of a
 * category and add teams with one string per leg; the functions under test then work on the same
 * table objects. What they stored is read back through a separate one.
 */
#include "courses/forking/KombiDb.h"

#include "data/EventFixture.h"

#include <stdexcept>

using namespace rdesk;

namespace {

class KombiDbTest : public test::EventFixture
{
protected:
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    // Counts on across the teams of a test, so that each runner row gets its own IdNr.
    int runnerId = 0;

    void addCourse(int nr, int anzTb, int anzVar)
    {
        addRow(bahnen, {{"BahnNr", nr}, {"Bez", QStringLiteral("Bahn %1").arg(nr)}, {"AnzTb", anzTb}, {"AnzVar", anzVar}});
    }

    void setLegCourses(int katNr, std::initializer_list<int> courses)
    {
        ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        kat.Edit();
        int leg = 1;
        for (int c : courses)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg++)).SetAsInteger(c);
        kat.Post();
    }

    void addTeamWith(int id, int katNr, const QStringList &vars)
    {
        addTeam(teiln, id, katNr, {});
        for (int leg = 1; leg <= vars.size(); ++leg)
            addRow(teilnSt, {{"IdNr", ++runnerId}, {"StIdNr", id}, {"LNr", leg}, {"Var", vars.at(leg - 1)}});
    }

    QStringList varsOf(int team)
    {
        // A table object of its own leaves the position and range of teilnSt alone, and the index
        // returns the runners in the order of their legs.
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.SetIndexName(QStringLiteral("StLNr"));
        t.Open();
        t.SetRange({team}, {team});
        QStringList vars;
        for (t.First(); !t.Eof(); t.Next())
            vars << t.FieldByName(QStringLiteral("Var")).AsString();
        return vars;
    }
};

} // namespace

TEST_F(KombiDbTest, DistributionCopiesTheTemplatesInTurnInOneTransaction)
{
    addKat(kat, 1, 2, 0);
    addTeamWith(1, 1, {"AB", "BA"});
    addTeamWith(2, 1, {"BA", ""});
    for (int t = 3; t <= 5; ++t)
        addTeamWith(t, 1, {"X", "X"});
    addTeamWith(6, 1, {"X", "X", "KEEP"}); // a runner of a leg the template lacks keeps its string
    // The window's order decides which teams are templates.
    const std::vector<int> order{1, 2, 3, 4, 5, 6};

    int steps = 0;
    auto failAtThird = [&steps] {
        if (++steps == 3)
            throw std::runtime_error("Schreibfehler");
    };
    // The exception comes after two successful steps, so strings written until then have to be
    // rolled back.
    EXPECT_THROW(DistributeKombis(teilnSt, order, 2, failAtThird), std::runtime_error);
    teilnSt.Refresh();
    for (int t = 3; t <= 5; ++t)
        EXPECT_EQ(varsOf(t), (QStringList{"X", "X"})) << "no half-distributed team " << t;

    // Teams 3 and 5 copy team 1, teams 4 and 6 copy team 2: 4 teams x 2 legs = 8 strings. The
    // empty string of team 2 is copied like the others.
    EXPECT_EQ(DistributeKombis(teilnSt, order, 2), 8);
    const QStringList expected[] = {{"AB", "BA"}, {"BA", ""}, {"AB", "BA"}, {"BA", ""}, {"AB", "BA"},
                                    {"BA", "", "KEEP"}};
    for (int t = 1; t <= 6; ++t)
        EXPECT_EQ(varsOf(t), expected[t - 1]) << "team " << t;
}

TEST_F(KombiDbTest, EventCheckListsTheTeamsThatFail)
{
    addCourse(1, 2, 2);
    addCourse(2, 2, 1);
    addKat(kat, 1, 3, 0);
    setLegCourses(1, {1, 2, 1});
    addTeamWith(1, 1, {"AB", "AA", "BA"});
    addTeamWith(2, 1, {"AB", "AA", "AB"});
    addTeamWith(3, 1, {"", "", ""});
    addTeamWith(4, 1, {"AB", "AAA", "BA"});
    addTeamWith(5, 9, {"ZZ"}); // category missing: skipped
    // Legs 1 and 3 share course 1, where AB and BA together cover A and B in both parts. Team 2
    // has AB twice, which leaves out B in part 1 and A in part 2. Team 3 has no strings and is not
    // listed. AAA has three letters for a course of 2 parts.
    const std::vector<TTeamCheck> failures = CheckEventKombis(kat, bahnen, teiln, teilnSt);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].IdNr, 2);
    EXPECT_EQ(failures[0].check.kind, TVariantCheck::NotComplete);
    EXPECT_EQ(failures[1].IdNr, 4);
    EXPECT_EQ(failures[1].check.kind, TVariantCheck::WrongLength);
    EXPECT_EQ(failures[1].check.leg, 2);
}

// The runners of legs on courses of one variant get variant A where they
// have no string (or A's of another length), in the chosen categories only;
// strings of forked courses and other strings stay.
TEST_F(KombiDbTest, LegsOnCoursesOfOneVariantGetVariantA)
{
    addCourse(1, 2, 1);
    addCourse(2, 2, 3);
    addKat(kat, 1, 3, 0);
    addKat(kat, 2, 1, 0);
    setLegCourses(1, {1, 2, 1});
    setLegCourses(2, {1});
    addTeamWith(1, 1, {"", "", "A"});
    addTeamWith(2, 1, {"AB", "", "AA"});
    addTeamWith(3, 2, {""});
    // Team 1 gets AA for the empty string and for the A, hence 2. Its second leg runs the forked
    // course 2, and team 3 belongs to a category that is not chosen.
    EXPECT_EQ(FillSingleVariants(kat, bahnen, teiln, teilnSt, {1}), 2);
    EXPECT_EQ(varsOf(1), (QStringList{"AA", "", "AA"}));
    EXPECT_EQ(varsOf(2), (QStringList{"AB", "", "AA"}));
    EXPECT_EQ(varsOf(3), QStringList{""});
    EXPECT_EQ(FillSingleVariants(kat, bahnen, teiln, teilnSt), 1);
    EXPECT_EQ(varsOf(3), QStringList{"AA"});
    // Another run finds nothing left to change and counts 0.
    EXPECT_EQ(FillSingleVariants(kat, bahnen, teiln, teilnSt), 0);
}

TEST_F(KombiDbTest, CombinationListMarksUsedCombinationsAndBoundsHugeCourses)
{
    addCourse(1, 1, 3);
    addCourse(2, 2, 2);
    addCourse(3, 10, 10);
    addKat(kat, 1, 2, 0);
    setLegCourses(1, {2, 3});
    addTeamWith(1, 1, {"ab", "JIHGFEDCBA"});
    addTeamWith(2, 1, {"AB", "ABCDEFGHIJ"});
    QStringList bounded;
    // Course 3 has 10 to the power of 10 combinations, so just the two in use are listed and the
    // course is named in bounded. The string ab counts as AB and gets no row of its own.
    const std::vector<TKombiRow> rows = BuildKombiList(bahnen, kat, teiln, teilnSt, &bounded);
    QStringList listed;
    for (const TKombiRow &r : rows)
        listed << QStringLiteral("%1%2%3").arg(r.BahnNr).arg(r.Var).arg(r.Anz ? "*" : "");
    EXPECT_EQ(listed, (QStringList{"1A", "1B", "1C", "2AA", "2AB*", "2BA", "2BB", "3ABCDEFGHIJ*", "3JIHGFEDCBA*"}));
    EXPECT_EQ(bounded, QStringList{"3 Bahn 3"});
}
