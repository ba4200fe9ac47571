// Saving an evaluated card: the finish and changeover rule of the save, the
// status (also the event's own statuses 6 to 9), the questions before the
// save, and card row and team row stored in one transaction.

#include "EvalFixture.h"

#include "finish/readout/FinishRule.h"

namespace rdesk::test {
namespace {

// load() and save() share the fixture's `record`: ShowRunner gets it for the runner asked for, and
// the check and the save then take it from there. A test that wants a changed card therefore edits
// `record` after load() and before save(), and handles one runner at a time.
class CardSaveTest : public EvalFixture
{
protected:
    // Shows runner `runnerId` and fills the save input as the window does,
    // with what the user typed.
    TEvalSaveInput load(int runnerId, const TEvalEdits &edits = {})
    {
        auto t = tables();
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, runnerId);
        EXPECT_EQ(shown.RunnerId, runnerId);
        return SaveInputOf(shown, *record, edits, shown.Status, settings, false);
    }
    // `in` is taken by value because CheckBeforeSave may change it, for instance the status in
    // move mode; the caller's copy stays as it was filled.
    void save(TEvalSaveInput in, const std::function<void(const char *)> &step = {})
    {
        auto t = tables();
        // A failed ASSERT_TRUE leaves only this helper, so nothing is saved but the calling test
        // runs on. 46000.5 is the time of the save, which the tests look for again in SIManzeit.
        ASSERT_TRUE(CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), 46000.5));
        SaveEvaluation(t, *record, in, step);
    }
};

struct SaveCase
{
    const char *name;
    int finishType;      // SPORTident/FinishType (UseFinish on)
    int katLegs;         // 3: the fixture's category; 10: a ten-leg category
    int leg;
    bool withCard;
    WKZeit nextStart;    // Start n+1 before the save (-1: as the arrival left it)
    int restart;         // RestartStr of the category (-1: none)
    WKZeit storedZiel;   // Ziel n before the save (-1: as the arrival left it)
    WKZeit cardFinish;   // finish punch typed (-1: unchanged)
    WKZeit typedFinish;  // team finish typed (-1: unchanged)
    int status;          // status chosen (-1: nothing chosen)
    int storedStatus;    // NcKen n before the save
    WKZeit expZiel;
    WKZeit expNextStart; // -2: Start n+1 not checked (leg 10)
    int expStatus;
    bool expCardRow;
};

constexpr WKZeit H = Hour;
constexpr WKZeit M = Minute;

// The values follow the field order of SaveCase. Cards are read with a finish at minute 60, so a
// row that types nothing under finish type 0 expects H for both Ziel n and Start n+1; the first
// row types 50 * M and expects 50 * M in both.
const SaveCase saveCases[] = {
    {"finish punch taken, changeover", 0, 3, 1, true, -1, -1, -1, 50 * M, -1, 0, 0, 50 * M, 50 * M, 0, true},
    {"leg 10 writes no start", 0, 10, 10, true, -1, -1, -1, 50 * M, -1, 0, 0, 50 * M, -2, 0, true},
    {"mass-start mark stays", 0, 3, 1, true, MassStartMarker, -1, -1, 50 * M, -1, 0, 0, 50 * M, MassStartMarker, 0,
     true},
    {"restart leg next: no changeover", 0, 3, 1, true, 77 * M, 2, -1, 50 * M, -1, 0, 0, 50 * M, 77 * M, 0, true},
    {"finish type 1 keeps Ziel, copies it", 1, 3, 1, true, NoTime, -1, 58 * M, -1, -1, 0, 0, 58 * M, 58 * M, 0,
     true},
    {"finish type 1 typed finish", 1, 3, 1, true, NoTime, -1, 58 * M, -1, 62 * M, 0, 0, 62 * M, 62 * M, 0, true},
    {"empty card, typed finish", 1, 3, 2, false, NoTime, -1, NoTime, -1, 90 * M, 2, 0, 90 * M, 90 * M, 2, false},
    {"empty card, finish from card: typed ignored", 0, 3, 2, false, NoTime, -1, NoTime, -1, 90 * M, 1, 0, NoTime,
     NoTime, 1, false},
    {"own status 7 stored", 0, 3, 1, true, -1, -1, -1, -1, -1, 7, 0, H, H, 7, true},
    {"own status 8 kept when none chosen", 0, 3, 1, true, -1, -1, -1, -1, -1, -1, 8, H, H, 8, true},
    {"own status 6 kept on empty card", 1, 3, 2, false, NoTime, -1, NoTime, -1, -1, -1, 6, NoTime, NoTime, 6, false},
};

TEST_F(CardSaveTest, SaveRuleTable)
{
    // Category 2 exists for the row on leg 10; the other rows use the fixture's category 1 with
    // its three legs.
    addRow(QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D10"}, {"AnzL", 10}, {"StartZ1", 10 * Minute}}, true);
    const int n = int(std::size(saveCases));
    for (int i = 0; i < n; ++i) {
        const SaveCase &c = saveCases[i];
        // Runner ids are id * 10 + leg. The ten-leg team has id 11 and so takes 111 to 120, and
        // the next team starts at 121: no two runners collide. A second ten-leg row directly
        // before a three-leg one would fit as well, but an eleventh leg would not.
        const int id = 10 + i;
        const int katNr = c.katLegs == 10 ? 2 : 1;
        std::vector<int> chips;
        for (int leg = 1; leg <= c.katLegs; ++leg)
            chips.push_back(1000 * (i + 1) + leg);
        addRow(QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", id}, {"KatNr", katNr}, {"ClubNr", 0}}, true);
        for (int leg = 1; leg <= c.katLegs; ++leg)
            addRow(QStringLiteral("TeilnSt"), {{"IdNr", id * 10 + leg}, {"StIdNr", id}, {"LNr", leg}, {"Var", "A"},
                                               {"SIKartenNr", chips[std::size_t(leg - 1)]}},
                   true);
    }
    begin(true, 0);
    for (int i = 0; i < n; ++i) {
        const SaveCase &c = saveCases[i];
        SCOPED_TRACE(c.name);
        const int id = 10 + i;
        const int runnerId = id * 10 + c.leg;
        // The first control of the leg's course: 31, 41 and 51 for legs 1 to 3 of category 1, and
        // 31 again for the ten-leg category. With the right three codes the card is clean, so a
        // code check question can only come from the status chosen.
        const int first = c.katLegs == 10 ? 31 : 21 + 10 * c.leg;
        if (c.withCard)
            read(siCard(1000 * (i + 1) + c.leg, {first, first + 1, first + 2}, 60));
        const QString ziel = QStringLiteral("Ziel%1").arg(c.leg);
        const QString next = QStringLiteral("Start%1").arg(c.leg + 1);
        if (c.nextStart != -1)
            setTeam(id, next, c.nextStart);
        if (c.storedZiel != -1)
            setTeam(id, ziel, c.storedZiel);
        // Set after the card was read, because the arrival writes a status for the leg too and
        // would replace the one the row wants to find there.
        setTeam(id, QStringLiteral("NcKen%1").arg(c.leg), c.storedStatus);
        setKat(c.katLegs == 10 ? 2 : 1, QStringLiteral("RestartStr"), c.restart);
        // The row's card has been read by now; the finish type set here is the one load() passes
        // on to ShowRunner and SaveInputOf.
        settings.Options.FinishType = c.finishType;

        // An edit left unset means that the user typed nothing, which is not the same as typing an
        // empty time; so -1 is never passed on as a value.
        TEvalEdits edits;
        if (c.cardFinish != -1)
            edits.FinishPunch = c.cardFinish;
        if (c.typedFinish != -1)
            edits.Finish = c.typedFinish;
        TEvalSaveInput in = load(runnerId, edits);
        EXPECT_EQ(in.CardEmpty, !c.withCard);
        // Replaces the shown status that load() filled in. With -1 nothing is chosen and the
        // stored NcKen has to survive, as 8 and 6 do in the last two rows.
        in.Status = c.status;
        // A status other than OK on a clean card raises the code check question. Only the row with
        // status 7 gets here; the rows with an empty card are asked nothing. The count of pending
        // answers below proves that the question really came.
        if (c.withCard && c.status > 0)
            messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
        save(in);
        EXPECT_EQ(messages.pendingAnswers(), 0);

        EXPECT_EQ(teamInt(id, ziel), c.expZiel);
        if (c.expNextStart != -2) {
            EXPECT_EQ(teamInt(id, next), c.expNextStart);
        }
        EXPECT_EQ(teamInt(id, QStringLiteral("NcKen%1").arg(c.leg)), c.expStatus);
        EXPECT_EQ(hasCardRow(runnerId), c.expCardRow);
        if (c.expCardRow) {
            EXPECT_DOUBLE_EQ(card(runnerId, QStringLiteral("SIManzeit")).toDouble(), 46000.5);
        }
        // The category is shared by the rows and the next card is read before its own RestartStr
        // is set. Without this reset the arrival of the row after "restart leg next" would still
        // see leg 2 as a restart leg and could leave out the changeover.
        setKat(c.katLegs == 10 ? 2 : 1, QStringLiteral("RestartStr"), -1);
    }
}

TEST_F(CardSaveTest, ASaveKeepsWhatTheUserDidNotTypeToTheTenth)
{
    addTeam(1, {1001, 1002, 1003});
    begin(true, 0);
    // An SI-card 5: no code on its finish record; the finish at 60:35.4.
    auto si5 = std::make_shared<TControlCard>(*siCard(1001, {31, 32, 33}, 60).SI);
    si5->CardKind = 5;
    // A card of kind 5 counts one more than the punches it holds, so the count goes up while the
    // three punches stay.
    si5->PunchCount = std::uint8_t(si5->PunchCount + 1);
    // The card carries clock times and the team row times since the zero time, hence ZeroTime here
    // and not in `finish` below. In tenths of a second 60 * M + 354 is 36354; a save that rounded
    // to seconds would lose the last 4.
    si5->FinishRecord = {0, -1, ZeroTime + 60 * M + 354};
    TWaitingCard w;
    w.SI = si5;
    read(w);
    const WKZeit finish = 60 * M + 354;
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel1")), finish);
    // Kept as read from the table, so the comparison after the save holds whatever form the field
    // stores the time in.
    const QVariant stored = card(11, QStringLiteral("SIZiel"));

    TEvalSaveInput in = load(11);
    EXPECT_EQ(in.CardFinish, finish);
    EXPECT_EQ(in.TypedFinish, finish);
    save(in);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), finish);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), finish);
    EXPECT_EQ(card(11, QStringLiteral("SIZiel")), stored);
    // A finish punch the user typed is taken.
    TEvalEdits typed;
    typed.FinishPunch = 61 * M;
    save(load(11, typed));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 61 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 61 * M);
}

TEST_F(CardSaveTest, PunchOrderCheck)
{
    // Each row breaks at most one rule: first punch against start, punch against predecessor, last
    // punch against finish. Equal times are in order, and a missing start, finish or punch time
    // drops its comparison.
    struct Case
    {
        const char *name;
        std::vector<WKZeit> times;
        WKZeit start, finish;
        bool faulty;
        std::vector<int> codes = {}; // 31 for each punch when empty
        int leftOut = -1;
    } cases[] = {
        {"in order", {11 * M, 12 * M, 13 * M}, 10 * M, 60 * M, false},
        {"first before the start", {9 * M, 12 * M, 13 * M}, 10 * M, 60 * M, true},
        {"no start: not compared", {9 * M, 12 * M}, NoTime, 60 * M, false},
        {"earlier than its predecessor", {11 * M, 14 * M, 13 * M}, 10 * M, 60 * M, true},
        {"last after the finish", {11 * M, 12 * M, 61 * M}, 10 * M, 60 * M, true},
        {"no finish: not compared", {11 * M, 12 * M, 61 * M}, 10 * M, NoTime, false},
        {"null time not compared with its successor", {11 * M, NullPunchTime, 13 * M}, 10 * M, 60 * M, false},
        {"null time last", {11 * M, NullPunchTime}, 10 * M, 60 * M, false},
        {"no punches", {}, 10 * M, 60 * M, false},
        {"equal times", {11 * M, 11 * M}, 11 * M, 11 * M, false},
        {"reader's punch after the finish left out", {11 * M, 12 * M, 70 * M}, 10 * M, 60 * M, false, {31, 32, 250},
         250},
        {"reader's punch between others left out", {11 * M, 70 * M, 12 * M}, 10 * M, 60 * M, false, {31, 250, 32},
         250},
        {"a control after the finish still counts", {11 * M, 61 * M, 70 * M}, 10 * M, 60 * M, true, {31, 32, 250},
         250},
        {"code 250 of a SportIdent card counts", {11 * M, 12 * M, 70 * M}, 10 * M, 60 * M, true, {31, 32, 250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTeilnStempelList list;
        for (std::size_t i = 0; i < c.times.size(); ++i)
            list.AddStempel(0, c.codes.empty() ? 31 : c.codes[i], c.times[i]);
        // The left-out code is skipped before comparing: 11, 70, 12 with 250 on the 70 becomes 11,
        // 12 and is in order before the finish at 60. With leftOut at -1 no code matches, and the
        // same 250 at 70 counts as a punch after the finish.
        EXPECT_EQ(PunchOrderFaulty(list, c.start, c.finish, c.leftOut), c.faulty);
    }
}

TEST_F(CardSaveTest, StatusAgainstTheCodeCheck)
{
    // The first argument is the mispunched flag, the second the status. A clean card agrees with
    // 0, a mispunched one with both 3 and 4. An own status such as 7 does not agree with a clean
    // card, which is why saving it asks.
    EXPECT_TRUE(StatusMatchesCodeCheck(false, 0));
    EXPECT_FALSE(StatusMatchesCodeCheck(false, 4));
    EXPECT_FALSE(StatusMatchesCodeCheck(true, 0));
    EXPECT_TRUE(StatusMatchesCodeCheck(true, 3));
    EXPECT_TRUE(StatusMatchesCodeCheck(true, 4));
    EXPECT_FALSE(StatusMatchesCodeCheck(false, 7));
}

TEST_F(CardSaveTest, OrderQuestionRefusesOrLetsTheSaveGoOn)
{
    addTeam(1, {1001, 1002, 1003});
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TEvalSaveInput in = load(11);
    record->Punches[2]->Time = 5 * M; // earlier than its predecessor
    in.Status = 0;
    // Each attempt gets its own copy, so that the refused check cannot leave traces in the input
    // of the second one.
    TEvalSaveInput refused = in;
    messages.answer(mrNo, QStringLiteral("zeitliche Reihenfolge"));
    EXPECT_FALSE(CheckBeforeSave(*record, refused, QStringLiteral("Chips auswerten"), 46000.5));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Chips auswerten"));
    EXPECT_DOUBLE_EQ(record->SIManzeit, 0); // nothing prepared

    // Yes: saved; the reordered card is mispunched now, so "OK" asks again.
    messages.answer(mrYes, QStringLiteral("zeitliche Reihenfolge"));
    TEvalSaveInput ok = in;
    // The answer is queued only if the question will come; an unused one would make the pending
    // count below fail.
    const bool mispunched = record->Mispunched;
    if (mispunched)
        messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    save(ok);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(hasCardRow(11));

    // In move mode no order question; the status follows the punch check.
    TEvalSaveInput moved = load(11);
    // Has to follow load(), which shows the runner anew in `record`. No answer is queued, as move
    // mode must not ask about the order.
    record->Punches[2]->Time = 5 * M;
    moved.MoveMode = true;
    moved.Status = 4;
    // Set by hand so that the result hangs on this flag alone: the chosen 4 gives way to 3.
    record->Mispunched = true;
    EXPECT_TRUE(CheckBeforeSave(*record, moved, QString(), 46000.5));
    EXPECT_EQ(moved.Status, 3);
}

TEST_F(CardSaveTest, DisqualifiedOnACleanCardAsksAndSavesOnYes)
{
    addTeam(1, {1001, 1002, 1003});
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TEvalSaveInput in = load(11);
    EXPECT_FALSE(record->Mispunched);
    in.Status = 4;
    // The refusal works on a copy; save() below runs the check again and therefore needs an answer
    // of its own.
    TEvalSaveInput no = in;
    messages.answer(mrNo, QStringLiteral("Die Wertung entspricht nicht dem Ergebnis der Code-Kontrolle."));
    EXPECT_FALSE(CheckBeforeSave(*record, no, QStringLiteral("Chips auswerten"), 46000.5));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Fehlstempel"));
    messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    save(in);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 4);
}

TEST_F(CardSaveTest, CardRowAndTeamRowAreOneTransaction)
{
    addTeam(1, {1001, 1002, 1003});
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    const double manBefore = card(11, QStringLiteral("SIManzeit")).toDouble();
    for (const char *failAt : {"card", "team"}) {
        SCOPED_TRACE(failAt);
        TEvalSaveInput in = load(11);
        // Differs from the 60 minutes the arrival stored, so a write that outlived the rollback
        // would show in Ziel1 or Start2.
        in.CardFinish = 50 * M;
        in.Status = 0;
        auto t = tables();
        ASSERT_TRUE(CheckBeforeSave(*record, in, QString(), 46000.5));
        EXPECT_THROW(SaveEvaluation(t, *record, in,
                                    [failAt](const char *step) {
                                        // Compared as std::string, since comparing the two char
                                        // pointers would compare addresses.
                                        if (std::string(step) == failAt)
                                            throw std::runtime_error("disk full");
                                    }),
                     std::runtime_error);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 60 * M);
        EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 60 * M);
        EXPECT_DOUBLE_EQ(card(11, QStringLiteral("SIManzeit")).toDouble(), manBefore);
        // The cursor must not be left in an edit state by the exception; the next round and the
        // save after the loop use it again.
        EXPECT_EQ(teiln.State(), db::dsBrowse);
    }
    // The cursors go on working after the rollback.
    TEvalSaveInput in = load(11);
    in.CardFinish = 50 * M;
    save(in);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 50 * M);
}

} // namespace
} // namespace rdesk::test
