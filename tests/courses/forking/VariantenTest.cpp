/*
 * Checks the rules for forked relay courses as plain functions, without a window or a database.
 * Small tables of legs, each leg with its course, go into the functions that propose example
 * strings, judge the strings of one team, fill in courses of one variant and copy template strings
 * to later teams. Two helpers build the leg tables and the matching course numbers, so a case
 * lists just the legs it needs. Legs are counted from 1 in the calls and results but stored from
 * index 0.
 */
#include "courses/forking/Varianten.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Fills the legs from index 0 and leaves the rest value-initialised, which stands for legs without
// a course. The list must not be longer than legs.size().
TLegCourses legsOf(std::initializer_list<TLegCourse> courses)
{
    TLegCourses legs{};
    int i = 0;
    for (const TLegCourse &c : courses)
        legs[std::size_t(i++)] = c;
    return legs;
}

TLegCourseNumbers numbersOf(const TLegCourses &legs)
{
    TLegCourseNumbers n;
    // Any BahnNr of 0 or below becomes -1, so an unused leg and a leg without a course look the
    // same to the check.
    for (std::size_t i = 0; i < legs.size(); ++i)
        n[i] = legs[i].BahnNr > 0 ? legs[i].BahnNr : -1;
    return n;
}

} // namespace

TEST(Varianten, ExampleStrings)
{
    const TLegCourse x33{1, "X", 3, 3};
    const TLegCourse y23{2, "Y", 2, 3};
    struct Case
    {
        const char *name;
        TLegCourses legs;
        QStringList examples;
    };
    // In the 3 x 3 case the first letters are C, B, A, the second B, A, C and the third A, C, B,
    // so every part is run once in every variant. With more legs than variants the sequence starts
    // over: on 3 variants leg 4 gets the string of leg 1.
    const Case cases[] = {
        {"three legs share 3 x 3", legsOf({x33, x33, x33}), {"CBA", "BAC", "ACB"}},
        {"two legs share 2 x 3", legsOf({y23, y23}), {"CB", "BA"}},
        {"a leg without course", legsOf({y23, TLegCourse{}, y23}), {"CB", "", "BA"}},
        // more legs than variants: the letters stay within A..C
        {"five legs on 3 variants", legsOf({y23, y23, y23, y23, y23}), {"CB", "BA", "AC", "CB", "BA"}},
    };
    for (const Case &c : cases) {
        for (int n = 1; n <= c.examples.size(); ++n)
            EXPECT_EQ(ExampleKombi(c.legs, n), c.examples.at(n - 1)) << c.name << " leg " << n;
    }
}

TEST(Varianten, TeamCheck)
{
    const TLegCourse x22{1, "X", 2, 2};
    const TLegCourse y21{2, "Y", 2, 1};
    const TLegCourse z32{3, "Z", 3, 2};
    const TLegCourse w23{4, "W", 2, 3};
    const TLegCourse one13{5, "E", 1, 3};
    const TLegCourse one11{6, "F", 1, 1};
    const TLegCourse x33{7, "G", 3, 3};
    struct Case
    {
        const char *name;
        TLegCourses legs;
        int anzL;
        QStringList vars;
        TVariantCheck::Kind kind;
        // The leg the result points at, counted from 1, or 0 when there is nothing to point at (Ok
        // and AllEmpty).
        int leg;
        // Left empty where the text is not compared, which the loop below relies on.
        QString message;
    };
    // Legs that share a forked course must together use its first letters in each part, as many
    // letters as there are legs. Two legs on 3 variants therefore need A and B: AB with BA passes,
    // while CB with BA fails because part 1 gets C and B. AB with AB fails as well, since part 1
    // gets A twice.
    const Case cases[] = {
        {"all empty", legsOf({x22, y21, x22}), 3, {"", "", ""}, TVariantCheck::AllEmpty, 0, ""},
        {"Var1 empty, Var3 set", legsOf({x22, y21, x22}), 3, {"", "", "AB"}, TVariantCheck::Incomplete, 1,
         "unvollstaendige Eingabe"},
        {"Var2 missing", legsOf({x22, y21, x22}), 3, {"AB", "", "BA"}, TVariantCheck::Incomplete, 2,
         "unvollstaendige Eingabe"},
        {"AB, AA, BA complete", legsOf({x22, y21, x22}), 3, {"AB", "AA", "BA"}, TVariantCheck::Ok, 0, ""},
        {"AB, AA, AB lacks B", legsOf({x22, y21, x22}), 3, {"ab", "aa", "ab"}, TVariantCheck::NotComplete, 1,
         "Varianten fehlen oder kommen doppelt vor\nTrotzdem speichern?"},
        {"ABA passes the letters", legsOf({z32}), 1, {"ABA"}, TVariantCheck::Ok, 0, ""},
        {"ABC beyond B", legsOf({z32}), 1, {"ABC"}, TVariantCheck::BadLetter, 1, "Erlaubte Varianten: A - B"},
        {"AB too short", legsOf({z32}), 1, {"AB"}, TVariantCheck::WrongLength, 1,
         "Anzahl Teilbahnen dieser Bahn: 3"},
        {"leg without course", legsOf({x22, TLegCourse{}}), 2, {"AB", "A"}, TVariantCheck::WrongLength, 2,
         "Anzahl Teilbahnen dieser Bahn: 0"},
        {"A and C on 3 variants", legsOf({w23, w23}), 2, {"AB", "CA"}, TVariantCheck::NotComplete, 1, ""},
        {"A and B on 3 variants", legsOf({w23, w23}), 2, {"AB", "BA"}, TVariantCheck::Ok, 0, ""},
        {"one leg, 3 variants: C", legsOf({one13}), 1, {"C"}, TVariantCheck::Ok, 0, ""},
        {"one leg, 1 variant: B", legsOf({one11}), 1, {"B"}, TVariantCheck::BadLetter, 1,
         "Erlaubte Varianten: A - A"},
        {"one leg, 1 variant: A", legsOf({one11}), 1, {"A"}, TVariantCheck::Ok, 0, ""},
        {"CBA BAC ACB", legsOf({x33, x33, x33}), 3, {"CBA", "BAC", "ACB"}, TVariantCheck::Ok, 0, ""},
        {"CB BA is no complete pair", legsOf({w23, w23}), 2, {"CB", "BA"}, TVariantCheck::NotComplete, 1, ""},
        // a course of one variant is not forked: its legs all run A
        {"two legs share 1 variant", legsOf({y21, y21}), 2, {"AA", "AA"}, TVariantCheck::Ok, 0, ""},
        {"three legs, 1 variant each", legsOf({one11, y21, one11}), 3, {"A", "AA", "A"}, TVariantCheck::Ok, 0, ""},
        // a leg alone on a forked course takes any of its variants: they go round the teams
        {"leg 2 alone on 3 variants: C", legsOf({x22, one13, x22}), 3, {"AB", "C", "BA"}, TVariantCheck::Ok, 0, ""},
        {"leg 2 alone on 3 variants: B", legsOf({x22, one13, x22}), 3, {"AB", "B", "BA"}, TVariantCheck::Ok, 0, ""},
        {"its partners still checked", legsOf({x22, one13, x22}), 3, {"AB", "C", "AB"}, TVariantCheck::NotComplete,
         1, ""},
        {"two forked legs alone", legsOf({x33, w23}), 2, {"BCA", "CC"}, TVariantCheck::Ok, 0, ""},
        {"alone, beyond its variants", legsOf({x22, one13}), 2, {"AB", "D"}, TVariantCheck::BadLetter, 2,
         "Erlaubte Varianten: A - C"},
    };
    for (const Case &c : cases) {
        const TVariantCheck r = CheckTeamVariants(c.anzL, c.vars, c.legs, numbersOf(c.legs));
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.leg, c.leg) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(VariantCheckMessage(r), c.message) << c.name;
        }
    }
}

// The string of a course of one variant, and where the program puts it.
TEST(Varianten, ACourseOfOneVariantHasOneStringOfAs)
{
    EXPECT_EQ(SingleVariantString(3, 1), QStringLiteral("AAA"));
    EXPECT_EQ(SingleVariantString(1, 1), QStringLiteral("A"));
    // Anything other than exactly one variant and at least one part yields an empty string.
    for (auto [parts, variants] : {std::pair{2, 2}, std::pair{0, 1}, std::pair{-1, 1}, std::pair{1, -1}})
        EXPECT_EQ(SingleVariantString(parts, variants), QString()) << parts << " x " << variants;
    const struct
    {
        const char *current;
        bool takes;
    } cases[] = {{"", true}, {" ", true}, {"A", true}, {"a", true}, {"AA", false}, {"AB", false}, {"B", false}};
    // Blank entries and a lone A in either case give way to the full string. An entry that is
    // already complete, or holds another letter, is left alone.
    for (const auto &c : cases)
        EXPECT_EQ(TakesSingleVariant(QLatin1String(c.current), QStringLiteral("AA")), c.takes) << c.current;
    // Without a string to put in, even an empty entry is not taken over.
    EXPECT_FALSE(TakesSingleVariant(QString(), QString()));
}

TEST(Varianten, SixTeamsTakeTheStringsOfTwoTemplatesInTurn)
{
    std::vector<TTeamRunners> teams;
    for (int t = 1; t <= 6; ++t) {
        TTeamRunners team;
        team.IdNr = t;
        for (int leg = 1; leg <= 2; ++leg)
            team.legs[leg] = {t * 10 + leg, t <= 2 ? QStringLiteral("T%1L%2").arg(t).arg(leg) : QString()};
        teams.push_back(team);
    }
    teams[0].legs[2].second.clear();                    // an empty template string is copied too
    // Team 3 copies team 1, whose leg 2 was just cleared, so OLD has to be replaced by an empty
    // string.
    teams[2].legs[2].second = QStringLiteral("OLD");
    teams[5].legs[3] = {63, QStringLiteral("KEEP")};   // a leg the template lacks keeps its string

    const std::vector<TRunnerVar> updates = DistributeStrings(teams, 2);
    std::map<int, QString> got;
    // Keyed by runner, so the order of the updates does not matter to the comparison.
    for (const TRunnerVar &u : updates)
        got[u.runnerId] = u.var;
    // Runner 52 is absent because its string is already as empty as the one in its template, and
    // equal strings produce no update. Runner 63 is absent because no template has a leg 3.
    const std::map<int, QString> expected{{31, "T1L1"}, {32, ""}, {41, "T2L1"}, {42, "T2L2"},
                                          {51, "T1L1"}, {61, "T2L1"}, {62, "T2L2"}};
    EXPECT_EQ(got, expected);
    // Teams are counted from 0 here: index 4 is the fifth team and takes template 0, index 5 is
    // the sixth and takes template 1.
    EXPECT_EQ(TemplateOf(4, 2), 0);
    EXPECT_EQ(TemplateOf(5, 2), 1);
    // With six templates no team is left to receive a string, and with 0 templates there is
    // nothing to copy.
    EXPECT_TRUE(DistributeStrings(teams, 6).empty());
    EXPECT_TRUE(DistributeStrings(teams, 0).empty());
}
