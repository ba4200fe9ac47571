/*
 * Checks the course rules that need no database: the text of a list of controls, the variant
 * combinations of several legs, and the check and filling of the courses on a category's legs. The
 * inputs are plain numbers and lists, and CheckLegCourses gets the variant counts through a
 * callback, so a small map can take the place of the course table.
 */
#include "courses/model/BahnModel.h"

#include <gtest/gtest.h>

#include <map>

using namespace rdesk;

TEST(BahnModel, PostenTextStopsAtTheFirstEmptyCodeAndMarksRoutes)
{
    // An entry of -1 or 0 ends the list, so 50 is not printed, and each printed code keeps its
    // trailing blank.
    EXPECT_EQ(PostenText({31, 12, 45, -1, 50}), QStringLiteral("31 <12> 45 "));
    EXPECT_EQ(PostenText({31, 45, 0, 50}), QStringLiteral("31 45 "));
    EXPECT_EQ(PostenText({-1, 31}), QString());
    // Sixty-four codes of "100 " would take 256 characters; the text is held to 180, which is 45
    // codes.
    EXPECT_EQ(PostenText(QVector<int>(64, 100)).size(), 180);
    EXPECT_EQ(PartLabel(2, QStringLiteral("B")), QStringLiteral("2B"));
}

TEST(BahnModel, CombinationsAreListedInOrderAndBounded)
{
    // The first argument is the length of a combination, the second the number of letters: (2, 3)
    // gives 3^2 = 9 entries from AA to CC.
    EXPECT_EQ(Combinations(1, 3), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Combinations(2, 2), (QStringList{"AA", "AB", "BA", "BB"}));
    EXPECT_EQ(Combinations(2, 3), (QStringList{"AA", "AB", "AC", "BA", "BB", "BC", "CA", "CB", "CC"}));
    EXPECT_EQ(Combinations(4, 9).size(), 6561);
    // 10 x 10 would be 10^10 rows: refused at once.
    EXPECT_TRUE(Combinations(10, 10).isEmpty());
    // 10^4 = 10000 is just over the limit, while 9^4 = 6561 above is still listed. KombiCountOf
    // stops at 9999 instead of overflowing.
    EXPECT_TRUE(Combinations(4, 10).isEmpty());
    EXPECT_TRUE(KombiCountExceedsLimit(4, 10));
    EXPECT_FALSE(KombiCountExceedsLimit(3, 10));
    EXPECT_EQ(KombiCountOf(10, 10), 9999);
    EXPECT_EQ(KombiCountOf(3, 2), 8);
    EXPECT_EQ(KombiCountOf(0, 5), 1);
    // Lower case counts as upper case. "AC" fails because two variants end at B, "A" because it is
    // one letter short.
    EXPECT_TRUE(IsCombinationOf(QStringLiteral("ab"), 2, 2));
    EXPECT_FALSE(IsCombinationOf(QStringLiteral("AC"), 2, 2));
    EXPECT_FALSE(IsCombinationOf(QStringLiteral("A"), 2, 2));
}

TEST(BahnModel, LegCourseCheck)
{
    // Courses: 1 has 3 variants, 2 has 2, 3 has 1, 5 has 4; others do not exist.
    const std::map<int, int> variants{{1, 3}, {2, 2}, {3, 1}, {5, 4}};
    auto anzVarOf = [&](int nr) {
        const auto it = variants.find(nr);
        // -1 tells an unknown course from one with variants.
        return it == variants.end() ? -1 : it->second;
    };
    struct Case
    {
        const char *name;
        int anzL;
        TLegCourseNumbers legs;
        TLegCourseCheck::Kind kind;
        // Expected leg, counted from 1: the empty one for Incomplete, the first leg running the
        // course for AskVariants, 0 for Ok. anzVar is set only for AskVariants.
        int leg;
        int anzVar;
    };
    // A course with several variants that two or more legs share needs as many variants as legs
    // running it. With {2, 1, 1}, course 1 has 3 variants on 2 legs, so the answer names leg 2 and
    // 3 variants; course 2, alone on leg 1, is not questioned.
    const Case cases[] = {
        {"no course on any leg", 3, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"leg 1 empty, leg 2 set", 3, {-1, 1, -1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Incomplete, 1, 0},
        {"leg 3 empty", 3, {1, 1, -1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Incomplete, 3, 0},
        {"leg 3 holding 0 passes", 3, {2, 2, 0, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"3 variants on 3 legs", 3, {1, 1, 1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"2 variants on 3 legs", 3, {2, 2, 2, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::AskVariants, 1, 2},
        {"A on 1 and 3, B on 2", 3, {2, 3, 2, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"unknown course asks nothing", 2, {7, 7, -1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"legs above AnzL are not read", 2, {2, 2, -1, 9, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        // a course one leg runs alone may be forked: its variants go round the teams
        {"a forked course on one leg", 2, {3, 1, -1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"every leg alone on its course", 3, {1, 2, 5, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"two legs of 3 variants, one alone", 3, {2, 1, 1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::AskVariants,
         2, 3},
        // a course of one variant has nothing to distribute, however many legs run it
        {"1 variant shared by two legs", 3, {3, 3, 1, -1, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"a plain relay on one course", 4, {3, 3, 3, 3, -1, -1, -1, -1, -1, -1}, TLegCourseCheck::Ok, 0, 0},
        {"1 variant shared, 2 variants on three legs", 5, {3, 2, 2, 3, 2, -1, -1, -1, -1, -1},
         TLegCourseCheck::AskVariants, 2, 2},
    };
    for (const Case &c : cases) {
        const TLegCourseCheck r = CheckLegCourses(c.anzL, c.legs, anzVarOf);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.leg, c.leg) << c.name;
        EXPECT_EQ(r.anzVar, c.anzVar) << c.name;
    }
}

TEST(BahnModel, ACourseWithAsManyVariantsAsLegsFillsAllLegs)
{
    TLegCourseNumbers legs{5, -1, 2, -1, -1, -1, -1, -1, -1, -1};
    // With 3 variants for 4 legs nothing is touched. With 4, the course of leg 1 goes on legs 1 to
    // 4, replacing the 2 on leg 3, and the entries from leg 5 on stay -1.
    EXPECT_FALSE(FillAllLegs(4, legs, 3));
    EXPECT_EQ(legs[2], 2);
    EXPECT_TRUE(FillAllLegs(4, legs, 4));
    EXPECT_EQ(legs, (TLegCourseNumbers{5, 5, 5, 5, -1, -1, -1, -1, -1, -1}));
}
