// Deleting, moving and swapping chips: what each writes, the reserve cases,
// and for each a forced failure at every step that leaves both runners, their
// cards and their teams as they were.

#include "EvalFixture.h"

#include "finish/evaluation/ChipMove.h"
#include "finish/readout/FinishRule.h"

#include "data/NavWKDatenArchiv.h"
#include "devices/cards/CardCheck.h"

namespace rdesk::test {
namespace {

constexpr WKZeit M = Minute;

class ChipMoveTest : public EvalFixture
{
protected:
    // Teams 1 and 2 with chips 1001.. and 2001..; cards read for runners 11
    // (leg 1 of team 1), 12 (leg 2 of team 1) and 21 (leg 1 of team 2).
    void setUpEvent()
    {
        addTeam(1, {1001, 1002, 1003});
        addTeam(2, {2001, 2002, 2003});
        begin();
        read(siCard(1001, {31, 32, 33}, 60));
        read(siCard(1002, {41, 42, 43}, 90));
        read(siCard(2001, {31, 32, 33}, 65));
    }
    // A card parked on a reserve place; its runner.
    int parkOnReserve(int chip)
    {
        arrival->Settings().SilentMode = true;
        const std::size_t before = stored.size();
        read(siCard(chip, {41, 42, 43}, 80));
        arrival->Settings().SilentMode = false;
        EXPECT_EQ(stored.size(), before + 1);
        EXPECT_TRUE(stored.back().reserve);
        return stored.back().runner;
    }
    TChipSource source(int runnerId)
    {
        TChipSource s;
        s.RunnerId = runnerId;
        s.TeamId = runner(runnerId, QStringLiteral("StIdNr")).toInt();
        s.Leg = runner(runnerId, QStringLiteral("LNr")).toInt();
        s.StartNr = team(s.TeamId, QStringLiteral("StartNr")).toInt();
        s.Chip = runnerChip(runnerId);
        return s;
    }
    // Everything a chip command may write, as text.
    QString snapshot()
    {
        QStringList out;
        for (const char *table : {"Teiln", "TeilnSt", "SITeiln"}) {
            db::Table t;
            RlyWKDaten->AttachTable(t);
            t.SetTableName(QLatin1String(table));
            t.Open();
            QStringList rows;
            for (t.First(); !t.Eof(); t.Next()) {
                QStringList cells;
                for (int i = 0; i < t.FieldCount(); ++i)
                    cells << t.Fields(i).Value().toString();
                rows << cells.join(QLatin1Char(','));
            }
            rows.sort();
            out << QLatin1String(table) << rows;
            t.Close();
        }
        return out.join(QLatin1Char('\n'));
    }
    // Runs `command` failing at its n-th step for every n until it runs
    // through; after each failure nothing may have changed.
    void failAtEveryStep(const std::function<void(const TStepHook &)> &command)
    {
        const QString before = snapshot();
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            int calls = 0;
            bool failed = false;
            try {
                command([&](const char *) {
                    if (++calls == n) {
                        failed = true;
                        throw std::runtime_error("disk full");
                    }
                });
            } catch (const std::runtime_error &) {
            }
            if (!failed)
                break;
            EXPECT_EQ(snapshot(), before);
        }
        EXPECT_GT(n, 2); // every command has several steps
        EXPECT_NE(snapshot(), before);
    }
    static constexpr double Now = 46001.25;
};

TEST_F(ChipMoveTest, DeleteClearsTheCardAndTheLegWhenTheFinishComesFromTheCard)
{
    setUpEvent();
    auto t = tables();
    setTeam(2, QStringLiteral("Start2"), MassStartMarker);
    DeleteChip(t, settings, 11, false);
    EXPECT_FALSE(hasCardRow(11));
    EXPECT_EQ(runnerChip(11), -1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), NoTime);
    // Chip number kept, mass-start marker of the next runner stays.
    DeleteChip(t, settings, 21, true);
    EXPECT_EQ(runnerChip(21), 2001);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(2, QStringLiteral("Start2")), MassStartMarker);
    // The finish type switched to 1 since: the finish the card gave when it
    // was stored still goes with it.
    settings.Options.FinishType = 1;
    DeleteChip(t, settings, 12, true);
    EXPECT_FALSE(hasCardRow(12));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
}

TEST_F(ChipMoveTest, DeleteKeepsTheStartOfARestartLeg)
{
    setUpEvent();
    setKat(1, QStringLiteral("RestartStr"), 2);
    auto t = tables();
    DeleteChip(t, settings, 11, true);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 60 * M);
}

TEST_F(ChipMoveTest, DeletingAReserveChipRemovesTheReservePlace)
{
    setUpEvent();
    const int reserve = parkOnReserve(9999);
    const int reserveTeam = runner(reserve, QStringLiteral("StIdNr")).toInt();
    auto t = tables();
    EXPECT_TRUE(IsReserveTeam(t, reserveTeam));
    EXPECT_FALSE(IsReserveTeam(t, 1));
    DeleteChip(t, settings, reserve, false);
    EXPECT_FALSE(hasCardRow(reserve));
    EXPECT_FALSE(runner(reserve, QStringLiteral("IdNr")).isValid());
    EXPECT_FALSE(team(reserveTeam, QStringLiteral("IdNr")).isValid());
}

TEST_F(ChipMoveTest, MoveGivesTheCardToTheTargetAndSavesIt)
{
    setUpEvent();
    auto t = tables();
    // Runner 11's card (leg 1 course) moved to runner 13 (leg 3): mispunched there.
    const QList<TEvalSaved> saved = MoveChip(t, settings, source(11), 13, Now);
    EXPECT_FALSE(hasCardRow(11));
    EXPECT_EQ(cardChip(13), 1001);
    EXPECT_EQ(runnerChip(13), 1001);
    EXPECT_EQ(runnerChip(11), -1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), NoTime); // no changeover from the leg the card left
    // Its 24-hour clock without the day would place the finish punch 1:00
    // only the next day after leg 3's start (1:30), a leg of 23:30: in an
    // event of less than 12 hours that finish lies before the start, and
    // the leg takes none; the save says so.
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), NoTime);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].RefusedFinish, 60 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen3")), 3);
    EXPECT_DOUBLE_EQ(card(13, QStringLiteral("SIManzeit")).toDouble(), Now);
    // Onto a runner with a card: that card is replaced.
    MoveChip(t, settings, source(21), 12, Now);
    EXPECT_EQ(cardChip(12), 2001);
    EXPECT_EQ(runnerChip(12), 2001);
    EXPECT_FALSE(hasCardRow(21));
    // Onto itself: nothing.
    const QString before = snapshot();
    MoveChip(t, settings, source(12), 12, Now);
    EXPECT_EQ(snapshot(), before);
}

// The leg a chip was moved away from, beside the leg whose chip was deleted:
// no finish, status OK, and the next start follows unless it is the
// mass-start marker or the start of a restart leg.
struct LeftLeg
{
    const char *name;
    bool massStart;
    bool restartLeg2;
    WKZeit start2Team1, start2Team2; // Start2 of the moved and the deleted chip's teams after
};

class ChipMoveLeftLeg : public ChipMoveTest, public ::testing::WithParamInterface<LeftLeg>
{
};

TEST_P(ChipMoveLeftLeg, AMovedChipLeavesItsLegAsADeletedChipDoes)
{
    const LeftLeg &c = GetParam();
    setUpEvent();
    if (c.massStart) {
        setTeam(1, QStringLiteral("Start2"), MassStartMarker);
        setTeam(2, QStringLiteral("Start2"), MassStartMarker);
    }
    if (c.restartLeg2)
        setKat(1, QStringLiteral("RestartStr"), 2);
    auto t = tables();
    MoveChip(t, settings, source(11), 13, Now);
    DeleteChip(t, settings, 21, true);
    for (int teamId : {1, 2}) {
        SCOPED_TRACE(teamId);
        EXPECT_EQ(teamInt(teamId, QStringLiteral("Ziel1")), NoTime);
        EXPECT_EQ(teamInt(teamId, QStringLiteral("NcKen1")), 0);
    }
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), c.start2Team1);
    EXPECT_EQ(teamInt(2, QStringLiteral("Start2")), c.start2Team2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipMoveLeftLeg,
    ::testing::Values(LeftLeg{"changeover", false, false, NoTime, NoTime},
                      LeftLeg{"massStart", true, false, MassStartMarker, MassStartMarker},
                      LeftLeg{"restartLeg", false, true, 60 * M, 65 * M}),
    [](const ::testing::TestParamInfo<LeftLeg> &info) { return std::string(info.param.name); });

// A mispunched card that leaves its leg where the leg's finish is not the
// card's (finish order; the last leg in relay mode) takes its "Fehlst" with
// it, as a card leaving a leg whose finish it gave does: the leg is as if no
// card had come. A status chosen at the jury table stays.
TEST_F(ChipMoveTest, AMispunchedCardTakesItsStatusAlongWhenItLeaves)
{
    struct Case
    {
        const char *name;
        int finishType;
        int leg;
        bool move;    // moved onto the runner of the same leg of team 9, else deleted
        int status;   // NcKen of the leg before (-1: as the card left it)
        int expected; // NcKen of the leg after
    };
    const Case cases[] = {
        {"finish order, deleted", 1, 1, false, -1, 0},
        {"finish order, moved", 1, 1, true, -1, 0},
        {"relay mode last leg, deleted", 2, 3, false, -1, 0},
        {"relay mode last leg, moved", 2, 3, true, -1, 0},
        {"status chosen by the jury stays", 1, 1, false, 4, 4},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        addTeam(i + 1, {1000 * (i + 1) + 1, 1000 * (i + 1) + 2, 1000 * (i + 1) + 3});
    addTeam(9, {9001, 9002, 9003});
    begin();
    auto t = tables();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const int team = i + 1, runnerId = team * 10 + c.leg, first = 21 + 10 * c.leg;
        settings.Options.FinishType = arrival->Settings().Options.FinishType = c.finishType;
        read(siCard(1000 * team + c.leg, {first, first + 2}, 60)); // the middle control missing
        const QString status = QStringLiteral("NcKen%1").arg(c.leg);
        ASSERT_EQ(teamInt(team, status), 3);
        if (c.status >= 0)
            setTeam(team, status, c.status);
        if (c.move)
            MoveChip(t, settings, source(runnerId), 90 + c.leg, Now);
        else
            DeleteChip(t, settings, runnerId, true);
        EXPECT_FALSE(hasCardRow(runnerId));
        EXPECT_EQ(teamInt(team, status), c.expected);
        if (c.move) {
            EXPECT_EQ(teamInt(9, status), 3); // mispunched where it went, too
            DeleteChip(t, settings, 90 + c.leg, true);
        }
    }
}

TEST_F(ChipMoveTest, MoveFromAReservePlaceRemovesIt)
{
    setUpEvent();
    const int reserve = parkOnReserve(9999);
    const int reserveTeam = runner(reserve, QStringLiteral("StIdNr")).toInt();
    auto t = tables();
    MoveChip(t, settings, source(reserve), 22, Now);
    EXPECT_EQ(cardChip(22), 9999);
    EXPECT_EQ(runnerChip(22), 9999);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel2")), 80 * M);
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen2")), 0);
    EXPECT_FALSE(runner(reserve, QStringLiteral("IdNr")).isValid());
    EXPECT_FALSE(team(reserveTeam, QStringLiteral("IdNr")).isValid());
}

// A chip command aimed at runners as the window showed them does nothing
// when another window or desk changed one of their cards or legs since: the
// chip read again, a finish typed, the card deleted.
TEST_F(ChipMoveTest, ACommandOnARunnerChangedSinceItWasShownDoesNothing)
{
    setUpEvent();
    auto t = tables();
    struct Change
    {
        const char *name;
        std::function<void()> apply;
    } changes[] = {
        {"card read again", [&] {
             arrival->SetLastChip(-1);
             messages.answer(mrYes, QStringLiteral("bereits ein Chip"));
             read(siCard(1001, {31, 32, 33}, 62));
         }},
        {"finish typed", [&] { setTeam(1, QStringLiteral("Ziel1"), 58 * M); }},
        {"card deleted", [&] { DeleteChip(t, settings, 11, true); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        const TEvalStored shown = StoredStateOf(t, 11, 1, 1);
        ASSERT_EQ(StoredStateOf(t, 11, 1, 1), shown);
        c.apply();
        EXPECT_EQ(messages.pendingAnswers(), 0);
        const QString before = snapshot();
        const TEvalStored target = StoredStateOf(t, 13, 1, 3);
        EXPECT_THROW(DeleteChip(t, settings, 11, false, {}, {shown}), EChangedMeanwhile);
        EXPECT_THROW(MoveChip(t, settings, source(11), 13, Now, {}, {shown, target}), EChangedMeanwhile);
        EXPECT_THROW(SwapChips(t, settings, source(12), 11, Now, {}, {StoredStateOf(t, 12, 1, 2), shown}),
                     EChangedMeanwhile);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(teiln.State(), db::dsBrowse);
    }
}

// A runner a card leaves gets back the chip number he had before the card
// was moved to him: moved back or on, or deleted without keeping its
// number; not when another runner has that number now (a chip number names
// one runner). One who had none before gets none.
TEST_F(ChipMoveTest, ARunnerACardLeavesGetsBackTheChipNumberHeHadBefore)
{
    setUpEvent();
    auto t = tables();
    MoveChip(t, settings, source(11), 13, Now);
    ASSERT_EQ(runnerChip(13), 1001);
    MoveChip(t, settings, source(13), 11, Now); // back
    EXPECT_EQ(runnerChip(11), 1001);
    EXPECT_EQ(runnerChip(13), 1003);
    EXPECT_EQ(cardChip(11), 1001);

    MoveChip(t, settings, source(11), 13, Now);
    MoveChip(t, settings, source(13), 23, Now); // on
    EXPECT_EQ(runnerChip(13), 1003);
    EXPECT_EQ(runnerChip(23), 1001);
    EXPECT_EQ(runnerChip(11), -1);
    DeleteChip(t, settings, 23, false); // deleted, the number not kept
    EXPECT_EQ(runnerChip(23), 2003);

    MoveChip(t, settings, source(21), 13, Now);
    ASSERT_EQ(runnerChip(13), 2001);
    DeleteChip(t, settings, 13, true); // deleted, the number kept
    EXPECT_EQ(runnerChip(13), 2001);

    MoveChip(t, settings, source(12), 22, Now);
    ASSERT_EQ(runnerChip(22), 1002);
    setField(teilnSt, QStringLiteral("IdNr"), 11, QStringLiteral("SIKartenNr"), 2002); // given away meanwhile
    MoveChip(t, settings, source(22), 12, Now);
    EXPECT_EQ(runnerChip(22), -1);
    EXPECT_EQ(runnerChip(12), 1002);
}

TEST_F(ChipMoveTest, SwapExchangesCardsAndChipsAndSavesBoth)
{
    setUpEvent();
    auto t = tables();
    SwapChips(t, settings, source(11), 21, Now);
    EXPECT_EQ(cardChip(21), 1001);
    EXPECT_EQ(cardChip(11), 2001);
    EXPECT_EQ(runnerChip(21), 1001);
    EXPECT_EQ(runnerChip(11), 2001);
    // Each saved with its own finish and changeover.
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 65 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 65 * M);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 60 * M);
    // Legs 2 and 1 of one team: legs swapped, each mispunched on the other's course.
    SwapChips(t, settings, source(12), 11, Now);
    EXPECT_EQ(cardChip(11), 1002);
    EXPECT_EQ(cardChip(12), 2001);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 3);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 3);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 90 * M);
}

TEST_F(ChipMoveTest, AFailureInTheMiddleLeavesBothRunnersAsTheyWere)
{
    setUpEvent();
    const int reserve = parkOnReserve(9999);
    auto t = tables();
    {
        SCOPED_TRACE("delete");
        failAtEveryStep([&](const TStepHook &step) { DeleteChip(t, settings, 11, false, step); });
    }
    {
        SCOPED_TRACE("delete reserve");
        failAtEveryStep([&](const TStepHook &step) { DeleteChip(t, settings, reserve, false, step); });
    }
    const int reserve2 = parkOnReserve(9998);
    {
        SCOPED_TRACE("move from reserve");
        const TChipSource s = source(reserve2);
        failAtEveryStep([&](const TStepHook &step) { MoveChip(t, settings, s, 13, Now, step); });
    }
    {
        SCOPED_TRACE("move onto a card");
        const TChipSource s = source(21);
        failAtEveryStep([&](const TStepHook &step) { MoveChip(t, settings, s, 12, Now, step); });
    }
    {
        SCOPED_TRACE("swap");
        const TChipSource s = source(12);
        failAtEveryStep([&](const TStepHook &step) { SwapChips(t, settings, s, 13, Now, step); });
        EXPECT_EQ(cardChip(13), 2001);
        EXPECT_EQ(cardChip(12), 9998);
    }
}

// An SI-card 5 (12-hour clock): punches at minutes 11, 12, ... after the
// zero time, the finish punch at `finishMinutes` (-1: none).
TWaitingCard si5Card(int chip, std::initializer_list<int> codes, int finishMinutes)
{
    auto c = std::make_shared<TControlCard>();
    c->Valid = true;
    c->CardKind = 5;
    c->CardNumber = chip;
    int i = 0;
    for (int code : codes) {
        c->Punches[std::size_t(i)] = {quint16(code), -1, ZeroTime + (11 + i) * M};
        ++i;
    }
    c->PunchCount = std::uint8_t(i + 1); // an SI-card 5 counts one more than it holds
    c->StartRecord = {0, -1, NoTime};
    c->CheckRecord = {0, -1, ZeroTime + 5 * M};
    if (finishMinutes >= 0)
        c->FinishRecord = {0, -1, ZeroTime + finishMinutes * M};
    TWaitingCard w;
    w.SI = c;
    return w;
}

// The card `w` without its finish punch.
TWaitingCard withoutFinish(TWaitingCard w)
{
    auto c = std::make_shared<TControlCard>(*w.SI);
    c->FinishRecord = TSITimeRecord{};
    w.SI = c;
    return w;
}

// A foreign card read on leg 3 before leg 2 finished gives leg 3 its finish;
// leg 2's finish then comes later: leg 3 holds a finish before it, so its
// start stays and its card is not placed again (12 hours or a day later).
// The jury deletes or moves the card away: the finish it gave goes with it,
// and leg 3 starts at leg 2's finish.
struct GivenFinishCase
{
    const char *name;
    bool si5;
    bool move;
};

class ChipMoveGivenFinish : public ChipMoveTest, public ::testing::WithParamInterface<GivenFinishCase>
{
};

TEST_P(ChipMoveGivenFinish, TheFinishACardGaveGoesWithItWhateverTheLegsStartIsNow)
{
    const GivenFinishCase &c = GetParam();
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    begin();
    const auto cardOf = [&c](int chip, std::initializer_list<int> codes, int finish) {
        return c.si5 ? si5Card(chip, codes, finish) : siCard(chip, codes, finish);
    };
    read(cardOf(1003, {51, 52, 53}, 50));
    read(cardOf(1002, {41, 42, 43}, 70));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel3")), 50 * M);
    ASSERT_EQ(teamInt(1, QStringLiteral("Start3")), NoTime);
    auto t = tables();
    if (c.move)
        MoveChip(t, settings, source(13), 23, Now);
    else
        DeleteChip(t, settings, 13, true);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen3")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 70 * M);
    if (c.move) {
        EXPECT_EQ(teamInt(2, QStringLiteral("Ziel3")), 50 * M);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChipMoveGivenFinish,
                         ::testing::Values(GivenFinishCase{"SI5Delete", true, false},
                                           GivenFinishCase{"SI5Move", true, true},
                                           GivenFinishCase{"SI6Delete", false, false},
                                           GivenFinishCase{"SI6Move", false, true}),
                         [](const ::testing::TestParamInfo<GivenFinishCase> &info) {
                             return std::string(info.param.name);
                         });

// Finishes typed for the last legs under "Staffel-Modus" (one the same as
// the card's finish punch), the mode then switched to "Zeitnahme", the two
// last-leg cards (one with, one without finish punch) swapped and swapped
// back, and saved: each team keeps its typed finish throughout.
TEST_F(ChipMoveTest, AFinishTypedInRelayModeIsTheLegsOwnAfterTheModeIsSwitched)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    begin(true, 2);
    read(siCard(1003, {51, 52, 53}, 100));
    read(withoutFinish(siCard(2003, {51, 52, 53}, 105)));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel3")), NoTime);
    setTeam(1, QStringLiteral("Ziel3"), 100 * M);
    setTeam(2, QStringLiteral("Ziel3"), 107 * M);
    settings.Options.FinishType = 0;
    auto t = tables();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        SwapChips(t, settings, source(13), 23, Now);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 100 * M);
        EXPECT_EQ(teamInt(2, QStringLiteral("Ziel3")), 107 * M);
    }
    // So does the card check after the timing settings changed.
    TUrWKCfg cfg;
    cfg.ZT = ZeroTime;
    cfg.UseFinish = true;
    cfg.FinishType = 0;
    EXPECT_EQ(CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi()), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 100 * M);
}

// Finishes the jury types for the last legs under "Zeitnahme" (there only as
// the card's finish punch; one the same as the card's own punch), the mode
// then switched to "Staffel-Modus", the two last-leg cards swapped and
// swapped back: each team keeps its typed finish throughout, and so does the
// card check.
TEST_F(ChipMoveTest, AFinishPunchTypedInTimingModeIsTheLegsOwnAfterTheModeIsSwitched)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    begin(true, 0);
    read(siCard(1003, {51, 52, 53}, 100));
    read(siCard(2003, {51, 52, 53}, 105));
    auto t = tables();
    for (const auto &[runnerId, typed] : {std::pair{13, 102 * M}, std::pair{23, 105 * M}}) {
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, runnerId);
        TEvalEdits edits;
        edits.FinishPunch = typed;
        TEvalSaveInput in = SaveInputOf(shown, *record, edits, shown.Status, settings, false);
        ASSERT_TRUE(CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), Now));
        SaveEvaluation(t, *record, in);
    }
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel3")), 102 * M);
    ASSERT_EQ(teamInt(2, QStringLiteral("Ziel3")), 105 * M);
    settings.Options.FinishType = 2;
    for (int swap = 1; swap <= 2; ++swap) {
        SCOPED_TRACE(swap);
        SwapChips(t, settings, source(13), 23, Now);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 102 * M);
        EXPECT_EQ(teamInt(2, QStringLiteral("Ziel3")), 105 * M);
    }
    EXPECT_EQ(cardChip(13), 1003);
    EXPECT_EQ(cardChip(23), 2003);
    TUrWKCfg cfg;
    cfg.ZT = ZeroTime;
    cfg.UseFinish = true;
    cfg.FinishType = 2;
    CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 102 * M);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel3")), 105 * M);
}

// An SI-card 5 (12-hour clock) with its controls at 1:00, 1:05 and 1:10
// after the zero time and the finish punch at `finishMinutes`.
TWaitingCard lateSi5Card(int chip, std::initializer_list<int> codes, int finishMinutes)
{
    TWaitingCard w = si5Card(chip, codes, finishMinutes);
    auto c = std::make_shared<TControlCard>(*w.SI);
    for (std::size_t i = 0; i < codes.size(); ++i)
        c->Punches[i].Time = ZeroTime + WKZeit(60 + 5 * int(i)) * M;
    w.SI = c;
    return w;
}

// Leg 1's finish stood at 1:50 by mistake when leg 2's SI-card 5 was read:
// its finish punch 1:30 counted 12 hours on, 13:30. Leg 1 is put right to
// 0:50 by swapping two leg-1 cards, which places leg 2's card against its
// new start at once (1:30), or in the team row alone, past every writer of
// the program: the finish as stored (13:30) lies more than 12 hours after
// the start now, so a save that leaves the punch untouched places it
// against the start as it is now, as a read would, 1:30. The finish punch
// 1:30 the jury types counts against that start too: 1:30 for leg 2's
// finish and leg 3's start.
class TypedSi5Punch : public ChipMoveTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TypedSi5Punch, CountsAgainstTheLegsStartAsItIsNow)
{
    const bool bySwap = GetParam();
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    begin(true, 0);
    if (bySwap) {
        // The leg-1 cards were read for each other's runner.
        read(siCard(1001, {31, 32, 33}, 110));
        read(siCard(2001, {31, 32, 33}, 50));
    } else {
        setTeam(1, QStringLiteral("Ziel1"), 110 * M);
        setTeam(1, QStringLiteral("Start2"), 110 * M);
    }
    read(lateSi5Card(1002, {41, 42, 43}, 90));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), 12 * Hour + 90 * M);
    auto t = tables();
    if (bySwap) {
        SwapChips(t, settings, source(11), 21, Now);
    } else {
        setTeam(1, QStringLiteral("Ziel1"), 50 * M);
        setTeam(1, QStringLiteral("Start2"), 50 * M);
    }
    ASSERT_EQ(teamInt(1, QStringLiteral("Start2")), 50 * M);
    const auto save = [&](std::optional<WKZeit> typedPunch) {
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, 12);
        TEvalEdits edits;
        edits.FinishPunch = typedPunch;
        TEvalSaveInput in = SaveInputOf(shown, *record, edits, shown.Status, settings, false);
        ASSERT_TRUE(CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), Now));
        SaveEvaluation(t, *record, in);
        EXPECT_EQ(messages.pendingAnswers(), 0);
    };
    const WKZeit placed = bySwap ? 90 * M : 12 * Hour + 90 * M;
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), placed);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), placed);
    save(std::nullopt);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 90 * M);
    save(90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 0);
    if (bySwap) {
        // The typed punch is the leg's own: swapping the leg-1 cards back
        // leaves it where the jury put it, and leg 2's start with it (leg 1's
        // finish 1:50 lies after it: no leg gets a start after its finish).
        SwapChips(t, settings, source(11), 21, Now);
        ASSERT_EQ(teamInt(1, QStringLiteral("Ziel1")), 110 * M);
        EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 50 * M);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 90 * M);
        EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 90 * M);
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(StartPutRight, TypedSi5Punch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ByASwapOfLeg1Cards" : "InTheTeamRowAlone");
                         });

// A chip read again without finish punch leaves the finish of its earlier
// read: that finish is the card's, not a typed one. A move onto the leg
// gives it the moved card's finish; a deleted chip takes it along.
TEST_F(ChipMoveTest, AFinishLeftByAnEarlierReadOfTheChipIsNotTyped)
{
    setUpEvent();
    messages.answer(mrYes, QStringLiteral("bereits ein Chip"));
    read(withoutFinish(siCard(1002, {41, 42, 43}, 90)));
    ASSERT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), 90 * M);
    EXPECT_EQ(card(12, LegFinishField).toInt(), 90 * M);
    read(siCard(2002, {41, 42, 43}, 95));
    auto t = tables();
    MoveChip(t, settings, source(22), 12, Now);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 95 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 95 * M);
    // Read again without finish punch once more, then deleted.
    messages.answer(mrYes, QStringLiteral("bereits ein Chip"));
    arrival->SetLastChip(-1);
    read(withoutFinish(siCard(2002, {41, 42, 43}, 95)));
    ASSERT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), 95 * M);
    DeleteChip(t, settings, 12, true);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), NoTime);
}

} // namespace
} // namespace rdesk::test
