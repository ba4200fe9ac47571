// Punch check and result list of the card record.

#include "devices/cards/SIKarten.h"

#include "support/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace rdesk {
namespace {

// Exercises the check of one card against a course, in memory and without an event or tables. The
// helper checked() fills a record with punches, course and start and finish times but runs no
// check, so a test can still change options, reserve or free codes first. CheckPunches() then
// gives the punches their course positions, and BuildResultList() turns them into rows by course
// position, with times counted from the start, extra punches and splits. With the default start of
// 10 minutes, a punch at 12 minutes therefore comes out as 2 * M.
constexpr WKZeit M = TenthsPerMinute;

// Code comes before time, so {31, 12 * M} is control 31 punched at 0:12.
struct P
{
    int code;
    WKZeit time;
};

// A 24-hour card started at 0:10 and finished at 0:40 (event times, zero
// time 0), with the given punches and the ordered course `course`.
std::unique_ptr<TSITeilnSatz> checked(std::vector<int> course, std::vector<P> punches, int scVersion = 6,
                                      WKZeit start = 10 * M, WKZeit finish = 40 * M)
{
    auto r = std::make_unique<TSITeilnSatz>(-1, MMMSS, 0.0, 0, false);
    r->Options = TCardOptions{};
    // Set after the line above, which replaces the whole option set and would undo it.
    r->Options.UseFinish = false;
    r->SCVersion = std::uint8_t(scVersion);
    for (const P &p : punches)
        r->Punches.AddStempel(0, p.code, p.time);
    for (int c : course)
        r->CourseCodes.AddCode(c);
    r->SetStartFinish(start, finish);
    return r;
}

// Between CheckPunches() and the calls that rebuild the lists, the punches are still in the order
// they were read, and 0 marks one that matched no control.
std::vector<int> positions(const TTeilnStempelList &l)
{
    std::vector<int> v;
    for (int i = 0; i < l.Count(); ++i)
        v.push_back(l[i]->Position);
    return v;
}
std::vector<int> codes(const TTeilnStempelList &l)
{
    std::vector<int> v;
    for (int i = 0; i < l.Count(); ++i)
        v.push_back(l[i]->Code);
    return v;
}
// Event times until BuildResultList() has run, times since the start afterwards.
std::vector<WKZeit> times(const TTeilnStempelList &l)
{
    std::vector<WKZeit> v;
    for (int i = 0; i < l.Count(); ++i)
        v.push_back(l[i]->Time);
    return v;
}

TEST(PunchCheck, WrongOrderMissesTheLaterControl)
{
    auto r = checked({31, 32, 33}, {{31, 12 * M}, {33, 15 * M}, {32, 18 * M}});
    EXPECT_FALSE(r->CheckPunches());
    EXPECT_TRUE(r->Mispunched);
    EXPECT_EQ(r->CheckResult(), TCheckResult::Mispunched);
    // The search for 32 passes over the 33 punched before it. No 33 follows the 32, so that punch
    // stays at 0 and control 33 is missing.
    EXPECT_EQ(positions(r->Punches), (std::vector<int>{1, 0, 2}));
    // Moves the punches left at position 0 into ExtraPunches, where the next line finds 33.
    r->ResetPositions();
    EXPECT_EQ(codes(r->ExtraPunches), (std::vector<int>{33}));
    EXPECT_EQ(r->MissingPunchesText(), QStringLiteral("*** Fehlende Stempel:  33"));
}

TEST(PunchCheck, ControlVisitedTwiceNeedsTwoPunches)
{
    auto r = checked({31, 32, 31}, {{31, 12 * M}, {32, 15 * M}});
    EXPECT_FALSE(r->CheckPunches());
    r->ResetPositions();
    EXPECT_TRUE(r->ExtraPunches.IsEmpty()); // a positioned punch carries 31
    // The text goes by code, not by course position: the second visit to 31 is missing, yet its
    // code was punched once, so no code is listed although the check failed.
    EXPECT_EQ(r->MissingPunchesText(), QStringLiteral("*** Fehlende Stempel: "));
}

TEST(PunchCheck, ReserveCodeCountsAsTheControl)
{
    auto r = checked({31, 32}, {{31, 12 * M}, {132, 15 * M}});
    // The index counts from 0: 132 becomes the reserve of control 32, the second of the course.
    r->CourseCodes.SetReserve(1, 132);
    EXPECT_TRUE(r->CheckPunches());
    EXPECT_EQ(r->CheckResult(), TCheckResult::OK);
    EXPECT_EQ(r->CheckResultText(), QString());
    r->BuildResultList();
    // The row shows the course's code 32, not the reserve code 132 that was punched.
    EXPECT_EQ(codes(r->Punches), (std::vector<int>{31, 32}));
    EXPECT_EQ(times(r->Punches), (std::vector<WKZeit>{2 * M, 5 * M}));
    EXPECT_TRUE(r->ExtraPunches.IsEmpty());
}

TEST(PunchCheck, RepeatedAndExtraPunches)
{
    auto r = checked({31, 32}, {{31, 12 * M}, {31, 13 * M}, {45, 14 * M}, {32, 16 * M}, {32, 17 * M}});
    EXPECT_TRUE(r->CheckPunches());
    r->BuildResultList();
    // The first punch at a control counts: 31 at 12 and 32 at 16 minutes, 2 and 6 after the start.
    // The second 31, made before any other control, appears in neither list.
    EXPECT_EQ(positions(r->Punches), (std::vector<int>{1, 2}));
    EXPECT_EQ(times(r->Punches), (std::vector<WKZeit>{2 * M, 6 * M}));
    // 45 after the first control; the last 32 after the last control.
    EXPECT_EQ(codes(r->ExtraPunches), (std::vector<int>{45, 32}));
    // An extra punch carries the position of the control it was made after: 45 follows control 1,
    // the last 32 follows control 2.
    EXPECT_EQ(positions(r->ExtraPunches), (std::vector<int>{1, 2}));
    EXPECT_EQ(times(r->ExtraPunches), (std::vector<WKZeit>{4 * M, 7 * M}));
    // One split more than there are controls: the last runs from the last control to the finish,
    // 30 - 6 = 24 minutes.
    EXPECT_EQ(times(r->SplitTimes), (std::vector<WKZeit>{2 * M, 4 * M, 24 * M}));
    EXPECT_EQ(r->FinishTime, 30 * M);
    EXPECT_EQ(r->StartTime, 0);
}

// A list reuses one card record for runner after runner: a record cleared
// and checked again gives what a new record gives, nothing of the card before.
TEST(PunchCheck, ARecordCheckedAgainKeepsNothingOfTheCardBefore)
{
    // This first card has more controls than the second and an extra punch, so a row, split or
    // extra punch left behind would show up in the comparison below.
    auto reused = checked({31, 32, 33, 34}, {{31, 12 * M}, {45, 13 * M}, {32, 14 * M}, {33, 15 * M}, {34, 16 * M}});
    reused->CheckPunches();
    reused->BuildResultList();
    reused->Init(MMMSS, 0, 0.0, false);
    reused->SCVersion = 6;
    for (const P &p : std::vector<P>{{31, 12 * M}, {33, 17 * M}})
        reused->Punches.AddStempel(0, p.code, p.time);
    for (int c : {31, 32, 33})
        reused->CourseCodes.AddCode(c);
    reused->SetStartFinish(10 * M, 40 * M);
    const auto fresh = checked({31, 32, 33}, {{31, 12 * M}, {33, 17 * M}});
    for (TSITeilnSatz *r : {reused.get(), fresh.get()}) {
        r->CheckPunches();
        r->BuildResultList();
    }
    // Pointers to members let the same three comparisons run over each of the lists in both
    // records.
    for (auto list : {&TSITeilnSatz::Punches, &TSITeilnSatz::ExtraPunches, &TSITeilnSatz::SplitTimes}) {
        EXPECT_EQ(positions((*reused).*list), positions((*fresh).*list));
        EXPECT_EQ(codes((*reused).*list), codes((*fresh).*list));
        EXPECT_EQ(times((*reused).*list), times((*fresh).*list));
    }
    // Equal records could still both be wrong, so the expected rows are spelled out too: 32 gets a
    // row with MissingPunchTime, and 33 at 17 minutes becomes 7.
    EXPECT_EQ(codes(reused->Punches), (std::vector<int>{31, 32, 33}));
    EXPECT_EQ(times(reused->Punches), (std::vector<WKZeit>{2 * M, MissingPunchTime, 7 * M}));
}

TEST(PunchCheck, ForeignPunchBeforeTheFirstControlIsRecordedBeforeIt)
{
    auto r = checked({31}, {{77, 11 * M}, {31, 12 * M}});
    EXPECT_TRUE(r->CheckPunches());
    r->BuildResultList();
    // No control precedes this punch, so it carries 255 instead of a control's position.
    EXPECT_EQ(positions(r->ExtraPunches), (std::vector<int>{255}));
}

TEST(PunchCheck, FreeOrderControls)
{
    auto r = checked({31}, {{31, 12 * M}, {41, 14 * M}, {40, 16 * M}, {99, 17 * M}});
    r->CodeCheckTyp = 1;
    r->FreeCodes.AddCode(40);
    r->FreeCodes.AddCode(41);
    EXPECT_TRUE(r->CheckPunches());
    // A free control's position is 100 plus its place in FreeCodes, whatever the order of
    // punching: 41 is second there and gets 102 although it was punched before 40. Code 99 is in
    // neither list and stays at 0.
    EXPECT_EQ(positions(r->Punches), (std::vector<int>{1, 102, 101, 0}));
    r->BuildResultList();
    EXPECT_EQ(positions(r->Punches), (std::vector<int>{1, 102, 101}));
    EXPECT_EQ(codes(r->ExtraPunches), (std::vector<int>{99}));
    // One free control missing: mispunched, and the result list gets its row.
    auto m = checked({31}, {{31, 12 * M}, {41, 14 * M}});
    m->CodeCheckTyp = 1;
    m->FreeCodes.AddCode(40);
    m->FreeCodes.AddCode(41);
    EXPECT_FALSE(m->CheckPunches());
    m->BuildResultList();
    // The row added for the missing 40 stands after the punched 41, so the free rows are not
    // sorted by position.
    EXPECT_EQ(positions(m->Punches), (std::vector<int>{1, 102, 101}));
    EXPECT_EQ(m->Punches[2]->Time, MissingPunchTime);
}

TEST(PunchCheck, FreeOrderRowsFillMissingOrderedPositions)
{
    auto r = checked({31, 32, 33}, {{33, 15 * M}, {40, 16 * M}});
    r->CodeCheckTyp = 1;
    r->FreeCodes.AddCode(40);
    EXPECT_FALSE(r->CheckPunches());
    r->BuildResultList();
    // The missing ordered controls 1 and 2 get their rows ahead of the punched 33, and the free
    // control stays behind the ordered ones.
    EXPECT_EQ(positions(r->Punches), (std::vector<int>{1, 2, 3, 101}));
    EXPECT_EQ(codes(r->Punches), (std::vector<int>{31, 32, 33, 40}));
}

TEST(PunchCheck, PunchesBeforeTheStart)
{
    // 24-hour card: the punch counts as missing although it was made.
    auto day = checked({31, 32}, {{31, 5 * M}, {32, 15 * M}}, 6, 10 * M, 40 * M);
    // The check goes by code and order, not by time, so a punch before the start still passes. Its
    // time is dropped when the result list is built.
    EXPECT_TRUE(day->CheckPunches());
    day->BuildResultList();
    EXPECT_EQ(times(day->Punches), (std::vector<WKZeit>{MissingPunchTime, 5 * M}));
    EXPECT_EQ(day->PunchTimeText(0), QStringLiteral("-----"));
    // 12-hour card (system 5): taken 12 hours later.
    auto twelve = checked({31}, {{31, 5 * M}}, 5, 10 * M, NoTime);
    EXPECT_TRUE(twelve->CheckPunches());
    twelve->BuildResultList();
    // 5 minutes punched less 10 minutes start gives -5 minutes, and half a day is added to that.
    EXPECT_EQ(twelve->Punches[0]->Time, HalfDay - 5 * M);
}

TEST(PunchCheck, MissingControlSplitsCountFromTheLastTimedControl)
{
    auto r = checked({31, 32, 33}, {{31, 12 * M}, {33, 20 * M}});
    EXPECT_FALSE(r->CheckPunches());
    r->BuildResultList();
    EXPECT_EQ(times(r->Punches), (std::vector<WKZeit>{2 * M, MissingPunchTime, 10 * M}));
    // The missing control has no split, and the next one counts from control 1: 10 - 2 = 8
    // minutes. The finish split is 30 - 10 = 20.
    EXPECT_EQ(times(r->SplitTimes), (std::vector<WKZeit>{2 * M, NoTime, 8 * M, 20 * M}));
    EXPECT_EQ(r->SplitTimeText(1), QString());
    EXPECT_EQ(r->SplitTimeText(2), FormatWKZeit(8 * M, MMMSS));
    // An index past the last split gives an empty text.
    EXPECT_EQ(r->SplitTimeText(9), QString());
}

TEST(PunchCheck, EmitReferencePunchesAreNoExtraPunches)
{
    auto r = std::make_unique<TSITeilnSatz>(-1, MMMSS, 0.0, 0, false);
    r->Options = TCardOptions{};
    r->SCVersion = SCEmit;
    // Code 250 turns up both between the two controls and after the last one. On an Emit card
    // neither punch may end up among the extra punches.
    for (P p : std::vector<P>{{31, 100}, {250, 200}, {32, 300}, {250, 400}})
        r->Punches.AddStempel(0, p.code, p.time);
    r->CourseCodes.AddCode(31);
    r->CourseCodes.AddCode(32);
    EXPECT_TRUE(r->CheckPunches());
    r->BuildResultList();
    EXPECT_TRUE(r->ExtraPunches.IsEmpty());
}

TEST(PunchCheck, EmptyCourseAndEmptyCard)
{
    auto none = checked({}, {{31, 12 * M}});
    // A course without controls asks for nothing, so any punches pass, whereas a card without
    // punches fails a course that has a control.
    EXPECT_TRUE(none->CheckPunches());
    auto empty = checked({31}, {});
    EXPECT_FALSE(empty->CheckPunches());
    EXPECT_TRUE(empty->Mispunched);
}

TEST(PunchCheck, RunnerWithoutCourseIsReportedNotPassed)
{
    auto r = checked({}, {{31, 12 * M}});
    // The flag alone sets this card apart from the empty course that passes: the check fails
    // without calling the runner mispunched, and ClearCourse() takes the flag back.
    r->NoCourse = true;
    EXPECT_FALSE(r->CheckPunches());
    EXPECT_FALSE(r->Mispunched);
    EXPECT_EQ(r->CheckResult(), TCheckResult::NoCourse);
    EXPECT_EQ(r->CheckResultText(), QStringLiteral("Keine Bahn zugeordnet"));
    r->ClearCourse();
    EXPECT_TRUE(r->CheckPunches());
}

TEST(PunchCheck, CourseTextThatIsNoNumberRaises)
{
    auto r = checked({}, {{31, 12 * M}});
    // Course codes are held as text, so a bad one is accepted here and raises when the check needs
    // its number.
    r->CourseCodes.Add(QStringLiteral("x1"));
    EXPECT_THROW(r->CheckPunches(), ECourseCodeError);
}

TEST(PunchCheck, EvaluateWithoutCourseGivesSixtyFourEmptyRows)
{
    auto r = checked({}, {{31, 12 * M}, {32, 15 * M}});
    r->EvaluateWithoutCourse();
    ASSERT_EQ(r->Punches.Count(), 64);
    EXPECT_EQ(r->Punches[0]->Position, 1);
    EXPECT_EQ(r->Punches[63]->Position, 64);
    EXPECT_EQ(r->Punches[5]->Code, 65535);
    EXPECT_EQ(r->Punches[5]->Time, NoTime);
    // 64 controls and the finish.
    EXPECT_EQ(r->SplitTimes.Count(), 65);
    EXPECT_EQ(codes(r->ExtraPunches), (std::vector<int>{31, 32}));
    EXPECT_EQ(times(r->ExtraPunches), (std::vector<WKZeit>{2 * M, 5 * M}));
}

TEST(PunchCheck, PunchLinesShowTheCheckedCard)
{
    auto r = checked({31, 32}, {{31, 12 * M}, {45, 14 * M}});
    // CheckPunches() is not called first: the missing 32 is listed all the same. Times here are
    // event times, not times since the start.
    const QStringList lines = r->PunchLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("1\t31\t") + r->TimeText(12 * M));
    EXPECT_EQ(lines[2], QStringLiteral("\t45\t") + r->TimeText(14 * M));
    // A missing control has neither a number nor a time, and an extra punch has no number.
    EXPECT_EQ(lines[3], QStringLiteral("\t32\t"));
}

TEST(PunchCheck, TraceLinesStayBelowTheMemoWidth)
{
    std::vector<P> punches;
    for (int i = 0; i < 40; ++i)
        punches.push_back({31 + i, (11 + i) * M});
    auto r = checked({}, punches);
    const QStringList lines = r->TracePunchLines();
    // With a single line the lower bound in the loop would never be tested.
    ASSERT_GT(lines.size(), 1);
    int punchesShown = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_GE(l.size() + 14, 255); // a line ends once it comes near the memo's width
        }
        EXPECT_LT(l.size(), 255);
        // Each punch prints a code and a time. Halving the words line by line would lose a punch
        // that was split over two lines, so a total of 40 also shows that the pairs stay together.
        punchesShown += int(l.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()) / 2;
    }
    EXPECT_EQ(punchesShown, 40);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("31 ") + r->PunchTimeText(0) + QLatin1Char(' ')));
}

TEST(PunchCheck, MergeBestTimesKeepsTheBetterTimes)
{
    auto best = checked({31, 32}, {{31, 13 * M}, {32, 16 * M}});
    best->CheckPunches();
    best->BuildResultList();
    auto other = std::make_unique<TSITeilnSatz>(-1, MMMSS, 0.0, 0, false);
    other->Options = best->Options;
    other->SCVersion = 6;
    other->Punches.AddStempel(0, 31, 22 * M);
    other->Punches.AddStempel(0, 32, 28 * M);
    // The other card is passed unchecked, with its own start and finish: its punches at 22 and 28
    // minutes count from 20 as 2 and 8.
    best->MergeBestTimes(*other, 20 * M, 45 * M);
    EXPECT_EQ(times(best->Punches), (std::vector<WKZeit>{2 * M, 6 * M}));
    // Times and splits are merged separately, so the splits need not add up to the finish: the
    // first (2) and last (45 - 28 = 17) come from the other card, the middle one (16 - 13 = 3)
    // from this one, 22 in all against a finish of 25.
    EXPECT_EQ(times(best->SplitTimes), (std::vector<WKZeit>{2 * M, 3 * M, 17 * M}));
    EXPECT_EQ(best->FinishTime, 25 * M);
}

TEST(PunchCheck, TakeFinishControlMovesTheFinishPunch)
{
    auto r = checked({}, {{31, 100}, {90, 200}, {32, 300}, {90, 400}});
    r->Options.EmitFinishCode = 90;
    // A finish without a time is not put back into the punches: three remain below, none with code
    // 0.
    r->FinishRec = {0, -1, NoTime};
    EXPECT_TRUE(r->TakeFinishControl());
    EXPECT_EQ(r->FinishRec.Code, 90);
    // The last punch of the finish code is taken, at 400. The earlier one at 200 stays in the
    // list.
    EXPECT_EQ(r->FinishRec.Time, 400);
    EXPECT_EQ(codes(r->Punches), (std::vector<int>{31, 90, 32}));
    EXPECT_FALSE(r->TakeFinishControl()); // already the finish control
    // A finish punch of another code goes back into the punches.
    r->FinishRec = {77, -1, 500};
    EXPECT_TRUE(r->TakeFinishControl());
    // The 90 left at 200 becomes the finish, and the replaced 77 joins the end of the list.
    EXPECT_EQ(codes(r->Punches), (std::vector<int>{31, 32, 77}));
    EXPECT_EQ(r->FinishRec.Time, 200);
}

} // namespace
} // namespace rdesk
