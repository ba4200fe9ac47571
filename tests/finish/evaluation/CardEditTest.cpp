// The punch edits of the card evaluation on a card record in memory:
// insert positions and the 64-punch limit, counting a control as punched,
// replacing and deleting punches, and the Emit reference punch 250.

#include "finish/evaluation/CardEdit.h"
#include "finish/evaluation/CardSave.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rdesk::test {
namespace {

constexpr WKZeit M = 600;

// A 24-hour card checked against the course `course`, punched `codes` at
// minutes 11, 12, ...
std::unique_ptr<TSITeilnSatz> makeCard(std::vector<int> course, std::vector<int> codes)
{
    auto card = std::make_unique<TSITeilnSatz>(1, 1, 0, 0, false);
    card->SCVersion = SC24Hour;
    card->SIKartenNr = 4711;
    for (int c : course)
        card->CourseCodes.AddCode(c);
    int i = 0;
    for (int c : codes)
        card->Punches.AddStempel(0, c, (11 + i++) * M);
    card->CheckPunches();
    return card;
}

std::vector<int> codesOf(const TSITeilnSatz &card)
{
    std::vector<int> out;
    for (int i = 0; i < card.Punches.Count(); ++i)
        out.push_back(card.Punches[i]->Code);
    return out;
}

TEST(CardEditTest, InsertGoesAfterTheSelectedPunchOrFirst)
{
    struct Case
    {
        int selected; // punch index; -1 the empty first line, -2 nothing selected
        std::vector<int> expected;
    } cases[] = {
        {-1, {99, 31, 32, 33}},
        {-2, {99, 31, 32, 33}},
        {0, {31, 99, 32, 33}},
        {2, {31, 32, 33, 99}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        auto card = makeCard({31, 32, 33}, {31, 32, 33});
        const int at = InsertPunchAfter(*card, c.selected, 99, NullPunchTime);
        EXPECT_EQ(codesOf(*card), c.expected);
        EXPECT_EQ(card->Punches[at]->Code, 99);
        EXPECT_EQ(card->Punches[at]->Position, 0);
    }
}

TEST(CardEditTest, SixtyFourPunchesAreTheLimitOfInsertAndCount)
{
    std::vector<int> codes(63, 99);
    auto card = makeCard({31, 32}, codes);
    EXPECT_TRUE(CanInsertPunch(*card));
    EXPECT_EQ(InsertPunchAfter(*card, 62, 31, 5 * M), 63);
    ASSERT_EQ(card->Punches.Count(), MaxRecordPunches);
    EXPECT_FALSE(CanInsertPunch(*card));
    EXPECT_EQ(InsertPunchAfter(*card, 0, 55, 5 * M), -1);
    EXPECT_EQ(card->Punches.Count(), MaxRecordPunches);
    // Counting the missing control 32 would be the 65th punch: refused.
    card->CheckPunches();
    EXPECT_EQ(CountControl(*card, 32, false), TCountResult::CardFull);
    EXPECT_EQ(card->Punches.Count(), MaxRecordPunches);
    // A control already punched is no insertion: still answered as punched.
    EXPECT_EQ(CountControl(*card, 31, false), TCountResult::AlreadyPunched);
    // Editing and deleting stay possible on a full card.
    ReplacePunch(*card, 0, 42, 7 * M);
    EXPECT_EQ(card->Punches[0]->Code, 42);
    DeletePunch(*card, 0);
    EXPECT_EQ(card->Punches.Count(), MaxRecordPunches - 1);
    EXPECT_TRUE(CanInsertPunch(*card));
}

TEST(CardEditTest, CountingAControlPlacesItByCoursePosition)
{
    struct Case
    {
        const char *name;
        std::vector<int> course, punched;
        int code;
        TCountResult result;
        std::vector<int> expected;
    } cases[] = {
        {"missing middle control", {31, 32, 33}, {31, 33}, 32, TCountResult::Inserted, {31, 32, 33}},
        {"missing first control", {31, 32, 33}, {32, 33}, 31, TCountResult::Inserted, {31, 32, 33}},
        {"missing last control goes last", {31, 32, 33}, {31, 32, 77}, 33, TCountResult::Inserted, {31, 32, 77, 33}},
        {"already punched", {31, 32, 33}, {31, 32, 33}, 32, TCountResult::AlreadyPunched, {31, 32, 33}},
        {"not on the course", {31, 32, 33}, {31, 33}, 45, TCountResult::NotOnCourse, {31, 33}},
        {"twice on the course: first position", {31, 32, 31, 33}, {32, 33}, 31, TCountResult::Inserted,
         {31, 32, 33}},
        {"no course", {}, {31, 33}, 32, TCountResult::NoCourse, {31, 33}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto card = makeCard(c.course, c.punched);
        int at = -1;
        EXPECT_EQ(CountControl(*card, c.code, false, &at), c.result);
        EXPECT_EQ(codesOf(*card), c.expected);
        if (c.result == TCountResult::Inserted) {
            EXPECT_EQ(card->Punches[at]->Time, NullPunchTime);
            // The check ran again: clean unless the course holds the code twice.
            EXPECT_EQ(card->Mispunched, std::string(c.name).starts_with("twice"));
        }
    }
    auto empty = makeCard({31, 32}, {});
    EXPECT_EQ(CountControl(*empty, 31, true), TCountResult::NoCourse);
    EXPECT_TRUE(empty->Punches.IsEmpty());
}

TEST(CardEditTest, ReplaceAndDeleteKeepTheOtherPunches)
{
    auto card = makeCard({31, 32, 33}, {31, 39, 33});
    EXPECT_TRUE(card->Mispunched);
    ReplacePunch(*card, 1, 32, 20 * M);
    EXPECT_EQ(codesOf(*card), (std::vector<int>{31, 32, 33}));
    EXPECT_EQ(card->Punches[1]->Time, 20 * M);
    EXPECT_EQ(card->Punches[1]->Position, 0);
    card->CheckPunches();
    EXPECT_FALSE(card->Mispunched);
    DeletePunch(*card, 0);
    EXPECT_EQ(codesOf(*card), (std::vector<int>{32, 33}));
    DeletePunch(*card, 5); // outside: nothing
    EXPECT_EQ(card->Punches.Count(), 2);
}

TEST(CardEditTest, ReferencePunchSwitchShiftsEveryTime)
{
    // Emit card: 250 at index 0 (time 2:00), punch 31, 250 at index 2 (time
    // 20:00, the check time: the reference), punch 32.
    auto card = std::make_unique<TSITeilnSatz>(1, 1, 0, 0, false);
    card->SCVersion = SCEmit;
    card->Punches.AddStempel(0, EmitReferenceCode, 2 * M);
    card->Punches.AddStempel(0, 31, 5 * M);
    card->Punches.AddStempel(0, EmitReferenceCode, 20 * M);
    card->Punches.AddStempel(0, 32, 21 * M);
    card->CheckRec = {EmitReferenceCode, -1, 20 * M};
    card->StartRec = {0, -1, 1 * M};
    EXPECT_EQ(FindReferencePunch(*card), 2);
    // Down: no later 250 with another time.
    EXPECT_EQ(SwitchReference(*card, 2, true), -1);
    EXPECT_EQ(card->Punches[1]->Time, 5 * M);
    // Up: index 0; times move by 18 minutes; the start would be negative: no time.
    EXPECT_EQ(SwitchReference(*card, 2, false), 0);
    EXPECT_EQ(card->Punches[0]->Time, 20 * M);
    EXPECT_EQ(card->Punches[1]->Time, 23 * M);
    EXPECT_EQ(card->Punches[2]->Time, 38 * M);
    EXPECT_EQ(card->CheckRec.Time, 20 * M);
    EXPECT_EQ(card->LastRec.Time, 20 * M);
    EXPECT_EQ(card->StartRec.Time, 19 * M);
    EXPECT_EQ(FindReferencePunch(*card), 0);
    // Back down to the former reference: the shift goes back.
    EXPECT_EQ(SwitchReference(*card, 0, true), 2);
    EXPECT_EQ(card->Punches[1]->Time, 5 * M);
    // A shift below 0 becomes no time.
    EXPECT_EQ(SwitchReference(*card, 2, false), 0);
    card->Punches[2]->Time = 50 * M;
    EXPECT_EQ(SwitchReference(*card, 0, true), 2);
    EXPECT_EQ(card->Punches[0]->Time, NoTime);
    // No reference: down searches from the first punch, up finds nothing.
    auto fresh = std::make_unique<TSITeilnSatz>(1, 1, 0, 0, false);
    fresh->SCVersion = SCEmit;
    fresh->Punches.AddStempel(0, EmitReferenceCode, 4 * M);
    fresh->CheckRec = {EmitReferenceCode, -1, 9 * M};
    EXPECT_EQ(FindReferencePunch(*fresh), -1);
    EXPECT_EQ(SwitchReference(*fresh, -1, false), -1);
    EXPECT_EQ(SwitchReference(*fresh, -1, true), 0);
    EXPECT_EQ(fresh->Punches[0]->Time, 9 * M);
}

TEST(CardEditTest, WhichCommandsAreOpen)
{
    struct Case
    {
        bool changed, moving, emitCards, sorted, runner;
        // Commands, CheckPunches, TeamSearch, ChipSearch, PostCancel, TimeFormat, RunnerInput,
        // RunnerCommands, MoveTarget
        TEvalCommandState expected;
    } cases[] = {
        {false, false, false, true, true, {true, true, true, true, true, true, true, true, false}},
        {false, false, true, false, true, {true, false, false, true, true, true, true, true, false}},
        {true, false, false, true, true, {false, false, false, false, true, false, true, false, false}},
        {false, true, false, true, true, {false, false, true, true, false, true, true, false, true}},
        // No runner on display (another desk's lock keeps the team's runners unread).
        {false, false, false, true, false, {true, true, true, true, true, true, false, false, false}},
        {false, true, false, true, false, {false, false, true, true, false, true, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.changed << c.moving << c.emitCards << c.sorted << c.runner);
        const TEvalCommandState s = EvalCommandState(c.changed, c.moving, c.emitCards, c.sorted, c.runner);
        EXPECT_EQ(s.Commands, c.expected.Commands);
        EXPECT_EQ(s.CheckPunches, c.expected.CheckPunches);
        EXPECT_EQ(s.TeamSearch, c.expected.TeamSearch);
        EXPECT_EQ(s.ChipSearch, c.expected.ChipSearch);
        EXPECT_EQ(s.PostCancel, c.expected.PostCancel);
        EXPECT_EQ(s.TimeFormat, c.expected.TimeFormat);
        EXPECT_EQ(s.RunnerInput, c.expected.RunnerInput);
        EXPECT_EQ(s.RunnerCommands, c.expected.RunnerCommands);
        EXPECT_EQ(s.MoveTarget, c.expected.MoveTarget);
    }
}

TEST(CardEditTest, PunchMenuAndLineMarks)
{
    auto card = makeCard({31, 32, 33}, {31, 39});
    const QStringList lines = card->PunchLines();
    ASSERT_EQ(lines.size(), 5); // the empty line, 31, 39, then 32 and 33 missing
    // The empty first line: insert only; a punch: all three; a missing control: none.
    const TPunchMenuState first = PunchMenuState(*card, 0), punch = PunchMenuState(*card, 2),
                          missing = PunchMenuState(*card, 3);
    EXPECT_TRUE(first.Opens && first.Insert && !first.Edit && !first.Delete);
    EXPECT_TRUE(punch.Opens && punch.Insert && punch.Edit && punch.Delete);
    EXPECT_FALSE(missing.Opens || missing.Insert || missing.Edit || missing.Delete);
    EXPECT_EQ(PunchLineMark(lines[1], false), TPunchLineMark::Plain);
    EXPECT_EQ(PunchLineMark(lines[2], false), TPunchLineMark::NotOnCourse);
    EXPECT_EQ(PunchLineMark(lines[3], false), TPunchLineMark::NoTime);
    EXPECT_EQ(PunchLineMark(lines[1], true), TPunchLineMark::Reference);
    // "Aendern" shows the punch, "Einfuegen" an empty code and the null time.
    const TPunchDialogPreset edit = PunchDialogPreset(*card, 1, false), insert = PunchDialogPreset(*card, 1, true);
    EXPECT_EQ(edit.Caption, QStringLiteral("Stempel bearbeiten"));
    EXPECT_EQ(edit.Code, 39);
    EXPECT_EQ(edit.Time, 12 * M);
    EXPECT_EQ(insert.Caption, QStringLiteral("Stempel einfuegen"));
    EXPECT_EQ(insert.Code, 0);
    EXPECT_EQ(insert.Time, NullPunchTime);
    EXPECT_EQ(CountControlMessage(TCountResult::AlreadyPunched), QString());
    EXPECT_FALSE(CountControlMessage(TCountResult::NotOnCourse).isEmpty());
}

} // namespace
} // namespace rdesk::test
