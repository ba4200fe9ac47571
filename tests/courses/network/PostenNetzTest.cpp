/*
 * Checks how control codes divide into ranges, which records make a code count as used, and how an
 * editable sequence of codes turns into list entries and back. The usage checks fill the course,
 * part and spare-pair tables of a fixture event and then search them. The sequence checks load a
 * fresh TPostenFolge, change it by index and compare the codes it gives back.
 */
#include "courses/network/PostenNetz.h"

#include "data/PostenCode.h"

#include "data/EventFixture.h"

#include <gtest/gtest.h>

using namespace rdesk;

TEST(PostenNetz, CodeRangesOfTheKinds)
{
    struct Case
    {
        int pTyp, low, high;
    };
    for (const Case &c : {Case{ptStart, 1, 9}, Case{ptPflichtstrecke, 10, 29}, Case{ptPosten, 31, 999},
                          Case{7, 31, 999}}) {
        int low = 0;
        int high = 0;
        CodeRangeOfKind(c.pTyp, low, high);
        EXPECT_EQ(low, c.low) << c.pTyp;
        EXPECT_EQ(high, c.high) << c.pTyp;
    }
    // Code 30 lies between the two ranges and belongs to neither. The upper limit 999 comes from
    // CodeRangeOfKind only: IsPostenCode still accepts 1000.
    EXPECT_FALSE(IsPostenCode(30));
    EXPECT_TRUE(IsPostenCode(31));
    EXPECT_TRUE(IsPostenCode(1000));
    EXPECT_TRUE(IsPflichtstreckeCode(10));
    EXPECT_TRUE(IsPflichtstreckeCode(29));
    EXPECT_FALSE(IsPflichtstreckeCode(9));
    EXPECT_FALSE(IsPflichtstreckeCode(30));
}

class CodeUseTest : public test::EventFixture
{
};

TEST_F(CodeUseTest, ACodeIsUsedByACourseStartAPartOrASpareControlPair)
{
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    db::Table &parts = table(QStringLiteral("BahnTeil"));
    db::Table &reserv = table(QStringLiteral("PosReserv"));
    addRow(bahnen, {{"BahnNr", 1}, {"StartCodeNr", 2}});
    addRow(parts, {{"IdNr", 1}, {"BahnNr", 1}, {"TbNr", 1}, {"Var", "A"}, {"CodeNr1", 31}, {"CodeNr2", 0},
                   {"CodeNr3", 45}});
    addRow(parts, {{"IdNr", 2}, {"BahnNr", 1}, {"TbNr", 1}, {"Var", "B"}, {"CodeNr1", 5}, {"CodeNr2", 12}});
    // Either half of a spare pair counts as used, so both 60 and 160 are looked up below.
    addRow(reserv, {{"CodeNr", 60}, {"ReserveCodeNr", 160}});
    struct Case
    {
        int code;
        TCodeUse use;
    };
    for (const Case &c : {Case{2, TCodeUse::CourseStart}, Case{31, TCodeUse::CoursePart},
                          Case{45, TCodeUse::None}, // reading stops at the 0
                          Case{5, TCodeUse::CoursePart}, Case{12, TCodeUse::CoursePart},
                          Case{60, TCodeUse::SpareControl}, Case{160, TCodeUse::SpareControl},
                          Case{61, TCodeUse::None}}) {
        EXPECT_EQ(FindCodeUse(bahnen, parts, &reserv, c.code), c.use) << c.code;
    }
    // The spare table may be null; its pairs are then left out and 60 counts as free.
    EXPECT_EQ(FindCodeUse(bahnen, parts, nullptr, 60), TCodeUse::None);
    EXPECT_EQ(CodeUseMessage(TCodeUse::SpareControl), QStringLiteral("Code-Nr. wird noch als Reserveposten verwendet"));
}

TEST(PostenFolge, EntriesNumberTheControlsButNotTheMarkedRoutes)
{
    TPostenFolge folge;
    // The -1 ends the list: 99 is dropped and Codes() gives -1 from index 4 on. Route 12 takes no
    // number, which makes 45 the second control.
    folge.Load({31, 12, 45, 31, -1, 99});
    EXPECT_EQ(folge.Entries(), (QStringList{"     1    31", "        <12>", "     2    45", "     3    31"}));
    EXPECT_EQ(folge.Codes().mid(0, 6), (QVector<int>{31, 12, 45, 31, -1, -1}));
    EXPECT_EQ(TPostenFolge::AllEntry(12, ptPflichtstrecke), QStringLiteral("  <12>"));
    EXPECT_EQ(TPostenFolge::AllEntry(145, ptPosten), QStringLiteral("   145"));
    EXPECT_EQ(TPostenFolge::CodeOfEntry(QStringLiteral("   145")), QStringLiteral("145"));
    EXPECT_EQ(TPostenFolge::CodeOfEntry(QStringLiteral("        <12>")), QStringLiteral("<12>"));
    EXPECT_EQ(TPostenFolge::CodeNumber(QStringLiteral("<12>")), 12);
}

TEST(PostenFolge, MovesLandBeforeOrAfterTheTargetAndAFullListRefusesDrops)
{
    struct Case
    {
        const char *name;
        int from, to;
        QVector<int> result;
    };
    // Indexes refer to the list before the move. From 0 to 2, code 31 ends up behind 33, which
    // stood at 2; from 3 to 1, code 34 goes ahead of 32. Index 4 is one past the last entry.
    const Case cases[] = {
        {"down: after the target", 0, 2, {32, 33, 31, 34}},
        {"up: before the target", 3, 1, {31, 34, 32, 33}},
        {"below the last: to the end", 1, 4, {31, 33, 34, 32}},
    };
    for (const Case &c : cases) {
        TPostenFolge folge;
        folge.Load({31, 32, 33, 34});
        EXPECT_TRUE(folge.Move(c.from, c.to)) << c.name;
        EXPECT_EQ(folge.Codes().mid(0, 4), c.result) << c.name;
    }
    TPostenFolge full;
    full.Load(QVector<int>(64, 40));
    EXPECT_TRUE(full.Full());
    EXPECT_FALSE(full.Insert(0, QStringLiteral("41")));
    // A move inside a full list is refused too, although it would add no entry.
    EXPECT_FALSE(full.Move(0, 5));
    EXPECT_EQ(full.Count(), 64);
    full.Remove(63);
    EXPECT_TRUE(full.Insert(0, QStringLiteral("41")));
    EXPECT_EQ(full.Codes().front(), 41);
}
