// Runner rows of teams, course parts, combinations, course totals, the
// reserve category and reserve runners.

#include "EventFixture.h"

#include "data/NavWKDatenArchiv.h"

#include "platform/MessageService.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"

#include <algorithm>
#include <map>
#include <set>

using namespace rdesk;
using rdesk::test::EventFixture;

namespace {

// The helpers that read rows back open a table object of their own. So they neither move the
// cursors a test has handed to daten() nor miss rows because of a range left on them.
class RecordRulesTest : public EventFixture
{
protected:
    // Legs (with names) of the runner rows of team `team`.
    std::map<int, QString> runners(int team)
    {
        // The map sorts by leg, so results can be compared without regard to row order. Two rows
        // with the same leg would fall together into one entry; tests that must notice this count
        // the records as well.
        std::map<int, QString> out;
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("StIdNr").AsInteger() == team)
                out[t.FieldByName("LNr").AsInteger()] = t.FieldByName("Name").AsString();
        }
        return out;
    }

    void addRunner(db::Table &st, int id, int team, int leg, const QString &name)
    {
        addRow(st, {{"IdNr", id}, {"StIdNr", team}, {"LNr", leg}, {"Name", name}});
    }

    // Course-part rows of course `bahnNr` as "1A", "1B", ...
    std::set<QString> parts(int bahnNr)
    {
        // As a set, the result depends neither on the order in which the rows were created nor on
        // their ids.
        std::set<QString> out;
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("BahnNr").AsInteger() == bahnNr)
                out.insert(QString::number(t.FieldByName("TbNr").AsInteger()) + t.FieldByName("Var").AsString());
        }
        return out;
    }

    // A course with its number and parts x variants, standing on its row.
    db::Table &course(int bahnNr, int tb, int var)
    {
        db::Table &bahnen = table("Bahnen");
        addRow(bahnen, {{"BahnNr", bahnNr}, {"AnzTb", tb}, {"AnzVar", var}});
        return bahnen;
    }
};

} // namespace

TEST_F(RecordRulesTest, SyncTeilnStMatchesTheLegsAndKeepsTheRunnersOfLegsThatStay)
{
    struct Case
    {
        const char *what;
        std::vector<int> before;
        int legs;
        std::vector<int> after;
    };
    // In the first case legs 1 and 2 stay, leg 5 lies beyond the four legs and goes, and legs 3
    // and 4 are added. So one call has to delete and append.
    const Case cases[] = {
        {"growing, with a row beyond", {1, 2, 5}, 4, {1, 2, 3, 4}},
        {"shrinking", {1, 2, 3, 4}, 2, {1, 2}},
        {"zero legs", {1, 2}, 0, {}},
        {"no runners yet", {}, 3, {1, 2, 3}},
    };
    // The tables are not emptied between the cases, so each case works on a team of its own.
    int team = 100;
    for (const Case &c : cases) {
        ++team;
        db::Table &teiln = table("Teiln");
        db::Table &st = table("TeilnSt");
        addRow(teiln, {{"IdNr", team}});
        // For team 101 this row has the id 10150 and belongs to team 1101, while the team's own
        // runners have ids such as 10101. The ids therefore never collide. Leg 1 is used so that a
        // search by leg alone would hit the wrong team.
        addRunner(st, team * 100 + 50, team + 1000, 1, "other team"); // never touched
        for (int leg : c.before)
            addRunner(st, team * 100 + leg, team, leg, QStringLiteral("Runner %1").arg(leg));

        daten().SyncTeilnSt(teiln, st, c.legs);

        const std::map<int, QString> got = runners(team);
        std::vector<int> legs;
        for (const auto &r : got)
            legs.push_back(r.first);
        EXPECT_EQ(legs, c.after) << c.what;
        for (const auto &r : got) {
            // A leg that was there before keeps its runner's name. Only a newly added leg has the
            // placeholder name.
            const bool kept = std::find(c.before.begin(), c.before.end(), r.first) != c.before.end();
            EXPECT_EQ(r.second, kept ? QStringLiteral("Runner %1").arg(r.first) : QStringLiteral("N.N."))
                << c.what << " leg " << r.first;
        }
        EXPECT_EQ(runners(team + 1000).size(), 1u) << c.what;
        // The work may narrow the table to one team. The caller must get it back without a range,
        // or it would see only that team's runners.
        EXPECT_FALSE(st.HasRange());
    }
}

TEST_F(RecordRulesTest, SyncTeilnStNumbersNewRunnersAfterTheHighestId)
{
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt");
    addRow(teiln, {{"IdNr", 7}});
    addRunner(st, 41, 7, 1, "A");
    // The highest id is 41 and legs 2 and 3 are missing. They are filled in order of the legs, so
    // leg 2 gets 42 and leg 3 gets 43.
    daten().SyncTeilnSt(teiln, st, 3);
    EXPECT_EQ(valueOf("TeilnSt", "IdNr", 42, "LNr").toInt(), 2);
    EXPECT_EQ(valueOf("TeilnSt", "IdNr", 43, "LNr").toInt(), 3);
}

// A new runner of a leg whose course has one variant runs it without a
// distribution: he gets variant A of each part; the runner of a forked leg
// or of a leg without course none.
TEST_F(RecordRulesTest, SyncTeilnStGivesTheRunnersOfLegsOnACourseOfOneVariantVariantA)
{
    course(1, 2, 1);
    course(2, 2, 3);
    // Legs 1 and 3 run the course with one variant, leg 2 the one with three, and leg 4 has no
    // course. Course 1 has two parts, so its runners get one A for each part: "AA".
    addRow(table("Kat"), {{"KatNr", 4}, {"AnzL", 4}, {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 1}});
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt");
    addRow(teiln, {{"IdNr", 7}, {"KatNr", 4}});
    daten().SyncTeilnSt(teiln, st, 4);
    const QStringList expected = {"AA", "", "AA", ""};
    // The runner table was empty, so the new rows are numbered from 1 and the id equals the leg.
    // That is why the leg can serve as the id here.
    for (int leg = 1; leg <= 4; ++leg)
        EXPECT_EQ(valueOf("TeilnSt", "IdNr", leg, "Var").toString(), expected.at(leg - 1)) << "leg " << leg;
}

// Within one transaction (an import makes the runners of many teams) the
// variant of a leg is asked once, and again as soon as the category or its
// course is written.
TEST_F(RecordRulesTest, SyncTeilnStInOneTransactionFollowsChangedCoursesAndCategories)
{
    // The two courses differ in their number of parts, so the result tells which one was used:
    // "AA" for course 1 and "AAA" for course 2.
    db::Table &bahnen = course(1, 2, 1);
    course(2, 3, 1);
    db::Table &kat = table("Kat");
    addRow(kat, {{"KatNr", 4}, {"AnzL", 1}, {"BahnNr1", 1}});
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt", "StLNr");
    auto database = st.GetDatabase();
    // Each call makes a new team in category 4 and returns the variant of its only runner.
    // Existing teams are not looked at again, so each result shows what is known at that moment.
    const auto newTeam = [&](int id) {
        addRow(teiln, {{"IdNr", id}, {"KatNr", 4}});
        daten().SyncTeilnSt(teiln, st, 1);
        return valueOf("TeilnSt", "StIdNr", id, "Var").toString();
    };
    // All changes up to the commit share this transaction. A remembered variant that was dropped
    // only at its end would still give "AA" after the course is changed.
    db::Transaction tx(*database);
    EXPECT_EQ(newTeam(7), "AA");
    EXPECT_EQ(newTeam(8), "AA");
    ASSERT_TRUE(bahnen.Locate("BahnNr", 1));
    bahnen.Edit();
    bahnen.FieldByName("AnzVar").SetAsInteger(3); // the course forks now
    bahnen.Post();
    // The course now has three variants, so a runner can no longer be given one without a
    // distribution, and the field stays empty.
    EXPECT_EQ(newTeam(9), "");
    ASSERT_TRUE(kat.Locate("KatNr", 4));
    kat.Edit();
    kat.FieldByName("BahnNr1").SetAsInteger(2); // another course
    kat.Post();
    EXPECT_EQ(newTeam(10), "AAA");
    tx.commit();
    // This team is made after the commit, outside the transaction, and must still follow the
    // category's new course.
    EXPECT_EQ(newTeam(11), "AAA");
}

TEST_F(RecordRulesTest, ARunnerRowGoesWithItsAddressAndReadOutAndItsIdIsNeverHandedOutAgain)
{
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt");
    db::Table &adress = table("Adress");
    db::Table &si = table("SITeiln");
    addRow(teiln, {{"IdNr", 7}});
    addRunner(st, 1, 7, 1, "A");
    addRunner(st, 2, 7, 2, "B");
    addRunner(st, 3, 7, 3, "C");
    addRow(adress, {{"Name", "Street of C"}});
    // The id of the address is read back from the row just added, because the test does not set it
    // itself.
    const int adressId = adress.FieldByName("IdNr").AsInteger();
    ASSERT_TRUE(st.Locate("IdNr", 3));
    st.Edit();
    st.FieldByName("AdressIdNr").SetAsInteger(adressId);
    st.Post();
    // The read-out belongs to the runner through the same IdNr. If it stayed behind, a later
    // runner with id 3 would take it over.
    addRow(si, {{"IdNr", 3}, {"SIKartenNr", 123456}, {"SICnt", 5}});

    daten().SyncTeilnSt(teiln, st, 2); // the category lost its third leg

    EXPECT_TRUE(valueOf("Adress", "IdNr", adressId, "Name").isNull()) << "the address of the deleted runner stays";
    EXPECT_TRUE(valueOf("SITeiln", "IdNr", 3, "SIKartenNr").isNull()) << "the read-out of the deleted runner stays";

    // The highest id left in the table is 2, so highest plus one would give 3 again. The number of
    // the deleted runner therefore has to be remembered beyond its row.
    daten().SyncTeilnSt(teiln, st, 3); // and got it back: a new runner
    const QVariant newId = valueOf("TeilnSt", "LNr", 3, "IdNr");
    ASSERT_FALSE(newId.isNull());
    EXPECT_GT(newId.toInt(), 3) << "the deleted runner's id was handed out again";
}

TEST_F(RecordRulesTest, SyncTeilnStShowsADatabaseErrorAndLeavesTheRunnersAsTheyWere)
{
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt");
    addRow(teiln, {{"IdNr", 7}});
    addRunner(st, 1, 7, 1, "A");
    addRunner(st, 2, 7, 4, "D");
    // Both runners are added before the handler is hooked, so only the posts made by SyncTeilnSt
    // are counted. The first one passes and the second fails, which leaves a half-done change to
    // be undone.
    int posts = 0;
    st.BeforePost.add([&posts](db::DataSet &) {
        if (++posts == 2)
            throw db::EDBEngineError(db::ErrDiskFull, "TeilnSt", "disk full");
    });
    messages.answer(mrOk, "Platten-Speicher zu klein");

    // The error ends in a message box and does not leave the method, so the call stands here
    // without a try block.
    daten().SyncTeilnSt(teiln, st, 3);   // the caller carries on

    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().caption, "Datenbank-Fehler");
    // Leg 4 is back and no new leg is left, so everything the call did was undone, including the
    // post that had succeeded.
    EXPECT_EQ(runners(7), (std::map<int, QString>{{1, "A"}, {4, "D"}}));
    EXPECT_EQ(st.State(), db::dsBrowse);
    EXPECT_EQ(st.RecordCount(), 2);
}

TEST_F(RecordRulesTest, KombiCountIsThePowerCappedAt9999)
{
    struct Case
    {
        int parts, variants, expected;
    };
    // The result is variants to the power of parts: 4 parts with 3 variants give 81, and 5 parts
    // with 10 give 100000, cut to 9999. Zero or negative parts give 1. A negative power such as -8
    // becomes 0, while (-3) squared stays 9. The last case reaches 10 to the power of 10, more
    // than a 32-bit int can hold.
    const Case cases[] = {{0, 5, 1}, {-1, 5, 1}, {3, 2, 8}, {4, 3, 81}, {5, 10, 9999},
                          {6, 5, 9999}, {3, -2, 0}, {2, -3, 9}, {10, -10, 9999}};
    for (const Case &c : cases) {
        // The course number is built from both values, so each case gets a different one, for
        // example 1302 for 3 parts and 2 variants and 905 for -1 and 5.
        db::Table &bahnen = course(c.parts * 100 + c.variants + 1000, c.parts, c.variants);
        EXPECT_EQ(daten().KombiCount(bahnen), c.expected) << c.parts << " x " << c.variants;
    }
    // This table has neither a field AnzVar nor a row. The answer is then 0 and no exception.
    db::MemTable none;
    none.AddField("AnzTb", db::FieldType::Integer);
    none.Open();
    EXPECT_EQ(daten().KombiCount(none), 0);
}

TEST_F(RecordRulesTest, UpdateBahnTeileFollowsPartsAndVariantsAndKeepsExistingRows)
{
    db::Table &bahnen = course(5, 2, 3);
    db::Table &bt = table("BahnTeil");
    daten().UpdateBahnTeile(bahnen, bt, 2, 3);
    EXPECT_EQ(parts(5), (std::set<QString>{"1A", "1B", "1C", "2A", "2B", "2C"}));
    ASSERT_TRUE(bt.Locate("BahnNr;TbNr;Var", QVariantList{5, 1, "B"}));
    bt.Edit();
    // The length marks the row of part 1, variant B. If the next call deleted and recreated the
    // rows, the set of parts would look the same but this value would be lost.
    bt.FieldByName("BahnKm").SetAsFloat(4.5);
    bt.Post();

    // Going from 2 x 3 to 3 x 2 has to remove variant C from both parts and add part 3, all in one
    // call.
    daten().UpdateBahnTeile(bahnen, bt, 3, 2);
    EXPECT_EQ(parts(5), (std::set<QString>{"1A", "1B", "2A", "2B", "3A", "3B"}));
    ASSERT_TRUE(bt.Locate("BahnNr;TbNr;Var", QVariantList{5, 1, "B"}));
    EXPECT_DOUBLE_EQ(bt.FieldByName("BahnKm").AsFloat(), 4.5);
    EXPECT_FALSE(bt.HasRange());

    // Two courses stand side by side now: bahnen must still be on course 5 when it is used again
    // below. Zero parts then remove all rows of course 5 but none of course 6.
    db::Table &other = course(6, 1, 1);
    daten().UpdateBahnTeile(other, bt, 1, 1);
    daten().UpdateBahnTeile(bahnen, bt, 0, 2);
    EXPECT_TRUE(parts(5).empty());
    EXPECT_EQ(parts(6), (std::set<QString>{"1A"}));
}

TEST_F(RecordRulesTest, UpdateBahnTeileShowsADatabaseError)
{
    db::Table &bahnen = course(5, 2, 2);
    db::Table &bt = table("BahnTeil");
    // The handler refuses the very first post, so no part may be stored, and the table must not be
    // left in insert state.
    bt.BeforePost.add([](db::DataSet &) { throw db::EDBEngineError(db::ErrKeyViolation, "BahnTeil", "dup"); });
    messages.answer(mrOk, "Indexfehler");
    daten().UpdateBahnTeile(bahnen, bt, 2, 2);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(parts(5).empty());
    EXPECT_EQ(bt.State(), db::dsBrowse);
}

TEST_F(RecordRulesTest, BahnTeilDataTotalsThePartsOfTheRunnersVariants)
{
    db::Table &bt = table("BahnTeil");
    // The count of controls for this row is 2: 31 and 33 count, the 5 does not, and the 40 that
    // stands behind it is not counted any more.
    addRow(bt, {{"IdNr", 1}, {"BahnNr", 3}, {"TbNr", 1}, {"Var", "A"}, {"BahnKm", 2.5}, {"BahnHm", 60},
                {"CodeNr1", 31}, {"CodeNr2", 33}, {"CodeNr3", 5}, {"CodeNr4", -1}, {"CodeNr5", 40}});
    addRow(bt, {{"IdNr", 2}, {"BahnNr", 3}, {"TbNr", 2}, {"Var", "A"}, {"BahnKm", 1.0}, {"BahnHm", -1},
                {"CodeNr1", 50}});
    addRow(bt, {{"IdNr", 3}, {"BahnNr", 3}, {"TbNr", 2}, {"Var", "C"}, {"BahnKm", -2.0}, {"BahnHm", 15}});
    // This row belongs to another course but matches part 1, variant B. The case "BA" would pick
    // up its 9 km if the course number were not checked.
    addRow(bt, {{"IdNr", 4}, {"BahnNr", 4}, {"TbNr", 1}, {"Var", "B"}, {"BahnKm", 9.0}, {"BahnHm", 900}});

    struct Case
    {
        const char *letters;
        double km;
        int hm, controls;
    };
    // The position of a letter is the part and the letter its variant. "AA" adds both parts: 2.5 +
    // 1.0 = 3.5 km, 60 + 0 climb and 2 + 1 controls. A part without a matching row adds nothing.
    const Case cases[] = {
        {"AB", 2.5, 60, 2},   // part 2 has no row B
        {"AA", 3.5, 60, 3},   // a negative climb counts as 0
        {"AC", 2.5, 75, 2},   // a negative length counts as 0
        {"", 0.0, 0, 0},
        {"BA", 1.0, 0, 1},
    };
    for (const Case &c : cases) {
        // The values start at -1 so that an expected 0 proves that the method wrote it.
        double km = -1;
        int hm = -1, controls = -1;
        daten().BahnTeilData(3, bt, QString::fromLatin1(c.letters), km, hm, controls);
        EXPECT_DOUBLE_EQ(km, c.km) << c.letters;
        EXPECT_EQ(hm, c.hm) << c.letters;
        EXPECT_EQ(controls, c.controls) << c.letters;
    }
    // The row matches the course, part and letter, but the table has no fields for length, climb
    // or controls. Missing fields count as 0 and do not raise.
    db::MemTable none;
    none.AddField("BahnNr", db::FieldType::Integer);
    none.AddField("TbNr", db::FieldType::Integer);
    none.AddField("Var", db::FieldType::String, 1);
    none.Open();
    none.Append();
    none.FieldByName("BahnNr").SetAsInteger(3);
    none.FieldByName("TbNr").SetAsInteger(1);
    none.FieldByName("Var").SetAsString("A");
    none.Post();
    double km = -1;
    int hm = -1, controls = -1;
    daten().BahnTeilData(3, none, "A", km, hm, controls);
    EXPECT_EQ(km, 0.0);
    EXPECT_EQ(hm, 0);
    EXPECT_EQ(controls, 0);
}

TEST_F(RecordRulesTest, CreateReserveKatPicksAFreeShortName)
{
    struct Case
    {
        const char *what;
        std::vector<const char *> taken;   // short names of other categories
        bool reserveExists;
        QString expected;                  // short name of category 11000; empty: none
    };
    // Short names are compared without regard to case, so "res" blocks "Res". When "Res01" is
    // taken too, no further name is tried and no category is made. An existing reserve category
    // keeps its own short name.
    const Case cases[] = {
        {"empty", {}, false, "Res"},
        {"res taken in lower case", {"res"}, false, "Res01"},
        {"both taken", {"Res", "RES01"}, false, ""},
        {"already there", {"Res"}, true, "Old"},
    };
    for (const Case &c : cases) {
        db::Table &kat = table("Kat");
        kat.EmptyTable();
        int nr = 1;
        for (const char *k : c.taken)
            addRow(kat, {{"KatNr", nr++}, {"KatKurz", k}});
        if (c.reserveExists)
            addRow(kat, {{"KatNr", ReserveKatNr}, {"KatKurz", "Old"}});
        // The range shows only category 1 and so hides an existing reserve category. The method
        // has to look beyond it, or it would try to add the same number a second time.
        kat.SetRange({1}, {1});

        daten().CreateReserveKat(kat);

        EXPECT_FALSE(kat.HasRange()) << c.what;
        EXPECT_EQ(kat.RecordCount(), int(c.taken.size()) + (c.expected.isEmpty() ? 0 : 1)) << c.what;
        EXPECT_EQ(valueOf("Kat", "KatNr", ReserveKatNr, "KatKurz").toString(), c.expected) << c.what;
        if (!c.expected.isEmpty() && !c.reserveExists) {
            EXPECT_EQ(valueOf("Kat", "KatNr", ReserveKatNr, "KatLang").toString(), "Reserve");
            EXPECT_EQ(valueOf("Kat", "KatNr", ReserveKatNr, "AnzL").toInt(), 1);
        }
    }
}

TEST_F(RecordRulesTest, FamilyLevelReserveCategoryLeavesTheLegs)
{
    db::Table &kat = table("Kat");
    // The qualified name calls the version of the base class directly, past the override that the
    // previous test reaches. That version creates the category as well but leaves the number of
    // legs at -1, where the override gives 1.
    daten().TNavWKDaten::CreateReserveKat(kat);
    EXPECT_EQ(valueOf("Kat", "KatNr", ReserveKatNr, "KatKurz").toString(), "Res");
    EXPECT_EQ(valueOf("Kat", "KatNr", ReserveKatNr, "AnzL").toInt(), -1);
}

TEST_F(RecordRulesTest, AddReserveRunnerAppendsAReserveTeamWithOneRunner)
{
    db::Table &teiln = table("Teiln");
    db::Table &st = table("TeilnSt");
    addRow(teiln, {{"IdNr", 12}, {"KatNr", 1}});
    addRunner(st, 30, 12, 1, "A");
    // A range is set on the teams beforehand, to check that the method removes it and the new team
    // is visible to the caller.
    teiln.SetRange({}, {});

    const int runner = daten().AddReserveRunner(teiln, st);

    // The returned value is the runner's id and not the team's: the highest runner id is 30, so it
    // is 31, while the new team follows team 12 as 13.
    EXPECT_EQ(runner, 31);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 13, "KatNr").toInt(), ReserveKatNr);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 13, "ClubNr").toInt(), -1);
    EXPECT_EQ(valueOf("Teiln", "IdNr", 13, "StBez").toString(), "Reserve");
    // The team has just one runner, on leg 1, named "Reserve" and not "N.N." as for an ordinary
    // new leg.
    EXPECT_EQ(runners(13), (std::map<int, QString>{{1, "Reserve"}}));
    EXPECT_EQ(teiln.RecordCount(), 2);
    EXPECT_FALSE(teiln.HasRange());
}
