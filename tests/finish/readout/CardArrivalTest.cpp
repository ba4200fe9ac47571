// The card arrival against a small event: owner lookups, questions, the
// reserve place, the mispunch swap, storing as one transaction, and cards
// that arrive while a question is open.

#include "ArrivalFixture.h"

#include "finish/readout/FinishRule.h"

#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/db/DbError.h"

namespace rdesk::test {
namespace {

const QString Ziel1 = QStringLiteral("Ziel1");
const QString Start2 = QStringLiteral("Start2");

class CardArrivalTest : public ArrivalFixture
{
};

TEST_F(CardArrivalTest, CardOfAKnownChipIsStoredWithTheTeamTimesAndLogged)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].runner, 11);
    EXPECT_EQ(stored[0].leg, 1);
    EXPECT_FALSE(stored[0].mispunched);
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(team(1, Ziel1).toInt(), 1 * Hour);
    EXPECT_EQ(team(1, Start2).toInt(), 1 * Hour);
    EXPECT_EQ(team(1, QStringLiteral("NcKen1")).toInt(), 0);
    EXPECT_EQ(logRecords(), 1);
    EXPECT_EQ(acks, std::vector<bool>{true});
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(CardArrivalTest, FinishSettingsDecideWhatTheTeamGets)
{
    addTeam(1, {1001, 1002, 1003});
    addRow(QStringLiteral("Teiln"), {{"IdNr", 2}, {"StartNr", 2}, {"KatNr", 1}, {"Start3", MassStartMarker}}, true);
    addRow(QStringLiteral("TeilnSt"), {{"IdNr", 22}, {"StIdNr", 2}, {"LNr", 2}, {"Var", "A"}, {"SIKartenNr", 2002}},
           true);
    start(true, 2);
    read(siCard(1003, {51, 52, 53}, 90)); // last leg in relay mode: nothing
    read(siCard(2002, {41, 42, 43}, 70)); // mass-start marker stays
    EXPECT_EQ(team(1, QStringLiteral("Ziel3")).toInt(), NoTime);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 0);
    EXPECT_EQ(team(2, QStringLiteral("Ziel2")).toInt(), 70 * Minute);
    EXPECT_EQ(team(2, QStringLiteral("Start3")).toInt(), MassStartMarker);
}

TEST_F(CardArrivalTest, UnknownChipGoesToTheStartNumberAndLegEntered)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    owners = {{1, 2}};
    read(siCard(5555, {41, 42, 43}, 80));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(-1, -1));
    EXPECT_EQ(card(12, QStringLiteral("SIKartenNr")).toInt(), 5555);
    EXPECT_EQ(runner(12, QStringLiteral("SIKartenNr")).toInt(), 5555);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 80 * Minute);
}

TEST_F(CardArrivalTest, StartNumberNotFoundAsksAgainWithWhatWasEntered)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    owners = {{77, 2}, {1, 3}};
    read(siCard(5555, {51, 52, 53}));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], std::make_pair(77, 2));
    EXPECT_EQ(card(13, QStringLiteral("SIKartenNr")).toInt(), 5555);
}

TEST_F(CardArrivalTest, TheLowestRunnerIdTakesASharedChip)
{
    addRow(QStringLiteral("Teiln"), {{"IdNr", 2}, {"StartNr", 2}, {"KatNr", 1}}, true);
    addRow(QStringLiteral("TeilnSt"), {{"IdNr", 27}, {"StIdNr", 2}, {"LNr", 1}, {"Var", "A"}, {"SIKartenNr", 3000}},
           true);
    addTeam(1, {3000, 1002, 1003}); // runner 11 carries the chip too, added later
    start();
    read(siCard(3000, {31, 32, 33}));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].runner, 11);
}

TEST_F(CardArrivalTest, SharedChipGoesToTheLaterLegWithoutACard)
{
    addTeam(1, {2000, 2000, 1003});
    start();
    read(siCard(2000, {31, 32, 33}, 60));
    read(siCard(1003, {51, 52, 53}, 70)); // another card in between
    read(siCard(2000, {41, 42, 43}, 80));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(card(12, QStringLiteral("SIKartenNr")).toInt(), 2000);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 80 * Minute);
}

TEST_F(CardArrivalTest, SharedChipProposesTheLaterLegWithoutChip)
{
    addTeam(1, {2000, 0, 1003});
    start();
    read(siCard(2000, {31, 32, 33}, 60));
    read(siCard(1003, {51, 52, 53}, 70));
    owners = {{1, 2}};
    read(siCard(2000, {41, 42, 43}, 80));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(1, 2));
    EXPECT_EQ(runner(12, QStringLiteral("SIKartenNr")).toInt(), 2000);
    EXPECT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 1);
}

TEST_F(CardArrivalTest, SilentModeParksAnUnknownChipOnAReservePlace)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    arrival->Settings().SilentMode = true;
    read(siCard(9999, {31}));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.shown().isEmpty());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].reserve);
    const int reserveRunner = stored[0].runner;
    const int reserveTeam = runner(reserveRunner, QStringLiteral("StIdNr")).toInt();
    EXPECT_EQ(team(reserveTeam, QStringLiteral("KatNr")).toInt(), ReserveKatNr);
    EXPECT_EQ(runner(reserveRunner, QStringLiteral("Name")).toString(), QStringLiteral("Reserve"));
    EXPECT_EQ(card(reserveRunner, QStringLiteral("SIKartenNr")).toInt(), 9999);
}

TEST_F(CardArrivalTest, UnknownChipRefusedForTheReservePlaceIsLeft)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    owners = {{-1, -1}};
    messages.answer(mrNo, QStringLiteral("Reserveplatz"));
    read(siCard(9999, {31}));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(acks.empty());
    EXPECT_EQ(logRecords(), 0);
}

TEST_F(CardArrivalTest, SecondReadAsksBeforeOverwriting)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    read(siCard(1002, {41, 42, 43}, 70));
    // Yes: overwritten.
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    read(siCard(1001, {31, 32, 33}, 61));
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 2);
    EXPECT_EQ(team(1, Ziel1).toInt(), 61 * Minute);
    // No: the owner dialog, cancelled, then the reserve question, No: left.
    messages.answer(mrNo, QStringLiteral("bereits ein Chip eingelesen"));
    owners = {{-1, -1}};
    messages.answer(mrNo, QStringLiteral("Reserveplatz"));
    read(siCard(1001, {31, 32, 33}, 62));
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 2);
    EXPECT_EQ(team(1, Ziel1).toInt(), 61 * Minute);
    EXPECT_EQ(asked.back(), std::make_pair(1, 1));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(CardArrivalTest, ChipStoredForAnotherRunnerAsks)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {4000, 4001, 4002});
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    // Runner 21 now carries the chip stored for runner 11.
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 11));
        t.Edit();
        t.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(1000);
        t.Post();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 21));
        t.Edit();
        t.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(1001);
        t.Post();
    }
    messages.answer(mrNo, QStringLiteral("anderen Laeufer"));
    read(siCard(1001, {31, 32, 33}, 65));
    EXPECT_FALSE(card(21, QStringLiteral("IdNr")).isValid());
    messages.answer(mrYes, QStringLiteral("anderen Laeufer"));
    read(siCard(1001, {31, 32, 33}, 65));
    EXPECT_EQ(card(21, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 1001); // the other card stays
}

TEST_F(CardArrivalTest, MispunchedCardMovesToTheEarlierLegItFitsAndTheChipsSwap)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    read(siCard(1002, {31, 32, 33}, 60)); // leg 2's chip, leg 1's course
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].runner, 11);
    EXPECT_FALSE(stored[0].mispunched);
    EXPECT_EQ(runner(11, QStringLiteral("SIKartenNr")).toInt(), 1002);
    EXPECT_EQ(runner(12, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(team(1, QStringLiteral("NcKen1")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
}

TEST_F(CardArrivalTest, MispunchedCardStaysWhenNoEarlierLegFits)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    read(siCard(1002, {31, 32}, 60)); // fits no leg
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].runner, 12);
    EXPECT_TRUE(stored[0].mispunched);
    EXPECT_EQ(runner(12, QStringLiteral("SIKartenNr")).toInt(), 1002);
    EXPECT_EQ(runner(11, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 3);
}

TEST_F(CardArrivalTest, EmitCardKeepsItsFirstReadOutTime)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const QDateTime first(QDate(2026, 12, 14), QTime(10, 0));
    const QDateTime second(QDate(2026, 12, 14), QTime(10, 5));
    read(emitCard(1001, first, {31, 32, 33}));
    read(emitCard(1001, second, {31, 32, 33})); // just stored: ignored
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    arrival->SetLastChip(-1);
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    read(emitCard(1001, second, {31, 32, 33}));
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 2);
    EXPECT_DOUBLE_EQ(card(11, QStringLiteral("SILesezeit")).toDouble(), DateTimeToDays(first));
    EXPECT_DOUBLE_EQ(card(11, QStringLiteral("SIManzeit")).toDouble(), DateTimeToDays(second));
    EXPECT_TRUE(acks.empty());
}

// Leg `leg`'s Emit card on a clock cleared a minute before the zero time of
// 14 June 2026: the controls of its leg's course 20, 25 and 30 minutes after
// the zero time, the finish unit (code 100) at 35. The reader writes
// its punch (code 250) at each read (`readsAt`, minutes after the zero time;
// a negative one writes none); the card delivered at the last read carries
// the reader's earlier punches too when `keepsEarlier`, else only its own.
TWaitingCard emitRead(int chip, int leg, std::vector<int> readsAt, bool keepsEarlier)
{
    const auto cardTime = [](WKZeit event) { return event + 1 * Minute; };
    TEmitControlCard c;
    c.CardNo = chip;
    c.DeviceType = EmitMTR;
    c.ReadTime = QDateTime(QDate(2026, 6, 14), QTime(0, 0))
                     .addMSecs(qint64(ZeroTime + std::abs(readsAt.back()) * Minute) * 100);
    std::size_t i = 0;
    c.Entries[i++] = {0, -1, 0};
    for (int k = 0; k < 3; ++k)
        c.Entries[i++] = {quint16(21 + 10 * leg + k), -1, cardTime((20 + 5 * k) * Minute)};
    c.Entries[i++] = {100, -1, cardTime(35 * Minute)};
    for (std::size_t r = keepsEarlier ? 0 : readsAt.size() - 1; r < readsAt.size(); ++r)
        if (readsAt[r] >= 0)
            c.Entries[i++] = {EmitReferenceCode, -1, cardTime(readsAt[r] * Minute)};
    c.Entries[i] = {0, -1, 0};
    TWaitingCard w;
    w.Emit = c;
    return w;
}

// The event times of a card's controls and finish.
std::vector<WKZeit> controlTimes(TSITeilnSatz &card)
{
    card.SetStartFinish(NoTime, NoTime);
    std::vector<WKZeit> times;
    for (int k = 0; k < card.Punches.Count(); ++k)
        if (card.Punches[k]->Code != EmitReferenceCode)
            times.push_back(card.Punches[k]->Time);
    times.push_back(card.FinishRec.Time);
    return times;
}

// An Emit card read again gives the times of its first read, in the stored
// card, the chip log and the leg: its punches lie on the card's own clock,
// whenever it is read, whether it carries the reader's earlier punch or only
// the new one, also after another card. A first read without the reader's
// punch placed nothing on the clock; the card read again counts from its own.
TEST_F(CardArrivalTest, EmitCardReadAgainKeepsTheTimesOfItsFirstRead)
{
    struct Case
    {
        const char *name;
        int firstRead, readAgain;
        bool keepsEarlier, otherBetween;
    };
    const Case cases[] = {
        {"5 Minuten spaeter", 36, 41, false, false},
        {"eine Stunde spaeter, mit dem ersten Lesestempel", 36, 96, true, false},
        {"nach einem anderen Chip", 36, 48, false, true},
        {"nach einem anderen Chip, mit dem ersten Lesestempel", 36, 48, true, true},
        {"erster Lesevorgang ohne Lesestempel", -36, 50, false, false},
    };
    for (int k = 1; k <= int(std::size(cases)); ++k)
        addTeam(k, {k * 1000 + 1, k * 1000 + 2, k * 1000 + 3});
    emitFinishCode = 100;
    start();
    db::Table cards;
    daten->AttachTable(cards);
    cards.SetTableName(QStringLiteral("SITeiln"));
    const auto storedTimes = [&](int runnerId) {
        cards.Close();
        cards.Open();
        TDBSITeilnSatz record(runnerId, 1, zeroDate, ZeroTime, false);
        EXPECT_TRUE(record.LoadFromDataset(cards));
        return controlTimes(record);
    };
    TCardFile log;
    log.File.setFileName(RlyWKDaten->ChipLogFileName(0, 0));
    const auto lastLogTimes = [&] {
        EXPECT_TRUE(log.File.open(QIODevice::ReadOnly));
        TTxtSITeilnSatz record(-1, 1, zeroDate, ZeroTime, false);
        record.RecNo = int(log.RecordCount() - 1);
        record.ReadRecord(log);
        log.File.close();
        return controlTimes(record);
    };
    const std::vector<WKZeit> onTheClock{20 * Minute, 25 * Minute, 30 * Minute, 35 * Minute};
    const std::vector<WKZeit> noClock(4, NoTime);
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const int chip = id * 1000 + 1;
        const int runnerId = id * 10 + 1;
        const std::vector<WKZeit> &first = c.firstRead < 0 ? noClock : onTheClock;
        read(emitRead(chip, 1, {c.firstRead}, c.keepsEarlier));
        EXPECT_EQ(storedTimes(runnerId), first);
        EXPECT_EQ(lastLogTimes(), first);
        EXPECT_EQ(team(id, Ziel1).toInt(), first.back());
        if (c.otherBetween)
            read(emitRead(chip + 1, 2, {c.readAgain - 2}, false));
        else
            arrival->SetLastChip(-1);
        messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
        read(emitRead(chip, 1, {c.firstRead, c.readAgain}, c.keepsEarlier));
        EXPECT_EQ(card(runnerId, QStringLiteral("SICnt")).toInt(), 2);
        EXPECT_EQ(storedTimes(runnerId), onTheClock);
        EXPECT_EQ(lastLogTimes(), onTheClock);
        EXPECT_EQ(team(id, Ziel1).toInt(), 35 * Minute);
        EXPECT_EQ(team(id, Start2).toInt(), 35 * Minute);
        EXPECT_EQ(team(id, QStringLiteral("NcKen1")).toInt(), 0);
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// An Emit card read `readAt` after the zero time of 14 June 2026, cleared at
// `clearedAt` (negative: before the zero time), with punches of the course of
// leg `leg` and the finish unit's punch (code 100) at the given times after
// the zero time.
TWaitingCard emitCleared(int chip, int leg, WKZeit clearedAt, std::vector<WKZeit> punches, WKZeit finish,
                         WKZeit readAt)
{
    TEmitControlCard c;
    c.CardNo = chip;
    c.DeviceType = EmitMTR;
    c.ReadTime = QDateTime(QDate(2026, 6, 14), QTime(0, 0)).addMSecs(qint64(ZeroTime + readAt) * 100);
    std::size_t i = 0;
    c.Entries[i++] = {0, -1, 0};
    int code = 21 + 10 * leg;
    for (WKZeit t : punches)
        c.Entries[i++] = {quint16(code++), -1, t - clearedAt};
    c.Entries[i++] = {100, -1, finish - clearedAt};
    c.Entries[i++] = {EmitReferenceCode, -1, readAt - clearedAt};
    c.Entries[i] = {0, -1, 0};
    TWaitingCard w;
    w.Emit = c;
    return w;
}

// Emit cards cleared in the start pen before a mass start at the zero time
// count from the zero time like every other card: legs of 35:50, 37:00 and
// 35:00, not a day more. So do a card cleared after the zero time and the
// last leg read after midnight; the stored cards keep the cards' own times.
TEST_F(CardArrivalTest, EmitCardsClearedBeforeTheZeroTimeGiveTheirLegTimes)
{
    addRow(QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3},
                                   {"StartZ1", 0}, {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 3}},
           true);
    addTeam(1, {1001, 1002, 1003}, 2);
    addTeam(2, {2001, 2002, 2003}, 2);
    addTeam(3, {3001, 3002, 3003}, 2);
    zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 14), QTime(0, 0)));
    emitFinishCode = 100;
    start();
    struct Read
    {
        int chip;
        WKZeit clearedAt, finish, readAt;
        int team;
        const char *field;
    };
    const Read reads[] = {
        {1001, -1 * Minute, 35 * Minute + 500, 36 * Minute + 300, 1, "Ziel1"},     // cleared 1 min before
        {2001, -30 * Minute, 37 * Minute, 37 * Minute + 400, 2, "Ziel1"},          // 30 min before
        {3001, -10 * Hour, 35 * Minute, 36 * Minute, 3, "Ziel1"},                  // 10 h before
        {1002, 30 * Minute, 1 * Hour + 15 * Minute, 1 * Hour + 16 * Minute, 1, "Ziel2"}, // after the zero time
        // Cleared at 23:50, the finish at 0:40 and the read at 0:41 of the next day.
        {1003, 14 * Hour + 50 * Minute, 15 * Hour + 40 * Minute, 15 * Hour + 41 * Minute, 1, "Ziel3"},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(r.chip);
        std::vector<WKZeit> punches;
        for (int k = 1; k <= 3; ++k)
            punches.push_back(r.finish - (4 - k) * 3 * Minute);
        read(emitCleared(r.chip, r.chip % 10, r.clearedAt, punches, r.finish, r.readAt));
        EXPECT_EQ(team(r.team, QLatin1String(r.field)).toInt(), r.finish);
    }
    EXPECT_EQ(team(1, Ziel1).toInt(), 35 * Minute + 500);
    EXPECT_EQ(team(2, Ziel1).toInt(), 37 * Minute);
    EXPECT_EQ(team(3, Ziel1).toInt(), 35 * Minute);
    EXPECT_EQ(team(1, Start2).toInt(), 35 * Minute + 500);
    EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), 1 * Hour + 15 * Minute);
    for (int id : {1, 2, 3})
        EXPECT_EQ(team(id, QStringLiteral("NcKen1")).toInt(), 0) << id;
    // The stored finish is the card's own time.
    EXPECT_EQ(card(11, QStringLiteral("SIZiel")).toInt(), 35 * Minute + 500 + 1 * Minute);
    EXPECT_EQ(card(31, QStringLiteral("SIZiel")).toInt(), 35 * Minute + 10 * Hour);
    EXPECT_EQ(card(13, QStringLiteral("SIZiel")).toInt(), 50 * Minute);
    EXPECT_EQ(stored.size(), std::size(reads));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(CardArrivalTest, SameSICardTwiceInOneBatchIsStoredOnceAndAcknowledgedTwice)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    arrival->Add(siCard(1001, {31, 32, 33}));
    arrival->Add(siCard(1001, {31, 32, 33}));
    arrival->Run();
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(acks, (std::vector<bool>{true, true}));
    EXPECT_EQ(logRecords(), 1);
    // Read again in a later batch: a second read of that runner's card.
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    read(siCard(1001, {31, 32, 33}));
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 2);
}

TEST_F(CardArrivalTest, InvalidCardIsRefusedWithoutAcknowledgement)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    TWaitingCard bad = siCard(1001, {31});
    std::const_pointer_cast<TControlCard>(bad.SI)->Valid = false;
    messages.answer(mrOk, QStringLiteral("Fehlerhafter Chip"));
    read(bad);
    EXPECT_TRUE(acks.empty());
    EXPECT_FALSE(card(11, QStringLiteral("IdNr")).isValid());
}

TEST_F(CardArrivalTest, DatabaseErrorInTheMiddleOfACardStoresNothing)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    for (const char *failAt : {"card", "runner", "team"}) {
        SCOPED_TRACE(failAt);
        arrival->WriteStep = [failAt](const char *step) {
            if (QByteArray(step) == failAt)
                throw db::EDatabaseError(QStringLiteral("Disk I/O error"));
        };
        owners = {{1, 1}};
        messages.answer(mrOk, QStringLiteral("Fehlerhafter Chip"));
        read(siCard(5000, {31, 32, 33}, 60));
        EXPECT_NE(messages.last().text.indexOf(QStringLiteral("Disk I/O error")), -1);
        EXPECT_FALSE(card(11, QStringLiteral("IdNr")).isValid());
        EXPECT_EQ(runner(11, QStringLiteral("SIKartenNr")).toInt(), 1001);
        EXPECT_EQ(team(1, Ziel1).toInt(), NoTime);
        EXPECT_EQ(team(1, Start2).toInt(), NoTime);
        EXPECT_EQ(logRecords(), 0);
        EXPECT_TRUE(acks.empty());
        EXPECT_TRUE(stored.empty());
    }
    arrival->WriteStep = nullptr;
    // The next card goes through, and so does the failed one read again.
    read(siCard(1002, {41, 42, 43}, 70));
    owners = {{1, 1}};
    read(siCard(5000, {31, 32, 33}, 60));
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(runner(11, QStringLiteral("SIKartenNr")).toInt(), 5000);
    EXPECT_EQ(team(1, Ziel1).toInt(), 60 * Minute);
    EXPECT_EQ(logRecords(), 2);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Another desk takes the write lock after the owner of a card was settled:
// the card waits, first in the queue, without a box, kept in the chip log
// and acknowledged (its runner goes), and is stored for the owner entered
// once the lock is free; nobody is asked again, nothing is acknowledged or
// logged twice.
TEST_F(CardArrivalTest, CardWhoseStoringMeetsAnotherDesksLockWaitsWithItsOwner)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    int locked = 1;
    arrival->WriteStep = [&locked](const char *step) {
        if (QByteArray(step) == "card" && locked-- > 0)
            throw db::EDBEngineError(db::ErrLocked, QStringLiteral("Teiln"), QStringLiteral("database is locked"));
    };
    owners = {{1, 2}};
    read(siCard(5000, {41, 42, 43}, 80));
    EXPECT_TRUE(arrival->LockWaiting());
    EXPECT_EQ(arrival->Waiting(), 1);
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(acks, std::vector<bool>{true});
    EXPECT_EQ(logRecords(), 1);
    EXPECT_FALSE(card(12, QStringLiteral("IdNr")).isValid());
    arrival->Add(siCard(1003, {51, 52, 53}, 90)); // read meanwhile: after it
    arrival->Run();
    EXPECT_FALSE(arrival->LockWaiting());
    EXPECT_EQ(arrival->Waiting(), 0);
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].runner, 12);
    EXPECT_EQ(stored[1].runner, 13);
    EXPECT_EQ(runner(12, QStringLiteral("SIKartenNr")).toInt(), 5000);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 80 * Minute);
    EXPECT_EQ(acks, (std::vector<bool>{true, true}));
    EXPECT_EQ(logRecords(), 2);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(CardArrivalTest, ChipLogThatCannotBeWrittenKeepsTheStoredCardAndSaysSo)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    // The log's folder is a file: nothing can be appended there.
    const QString blocker = folder.write(QStringLiteral("blocker"), "x");
    arrival->Settings().ChipLogFile = blocker + QStringLiteral("/silog0001.sid");
    messages.answer(mrOk, QStringLiteral("silog0001.sid"));
    read(siCard(1001, {31, 32, 33}, 60));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].logWritten);
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(team(1, Ziel1).toInt(), 60 * Minute);
    EXPECT_EQ(acks, std::vector<bool>{true});
    // Reading goes on, each card telling that the log misses it.
    messages.answer(mrOk, QStringLiteral("silog0001.sid"));
    read(siCard(1002, {41, 42, 43}, 70));
    EXPECT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[1].logWritten);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(CardArrivalTest, CardsReadWhileAQuestionIsOpenAreHandledAfterTheAnswer)
{
    addTeam(1, {1001, 1002, 1003});
    for (int t = 2; t <= 51; ++t)
        addTeam(t, {t * 100 + 1, t * 100 + 2, t * 100 + 3});
    start();
    // The owner dialog of an unknown chip is open while 50 cards arrive.
    arrival->AskOwner = [this](const TOwnerCard &, int &startNr, int &leg) {
        for (int t = 2; t <= 51; ++t)
            arrival->Add(siCard(t * 100 + 1, {31, 32, 33}, 60 + t));
        arrival->Run(); // the reader's message meanwhile starts nothing
        startNr = 1;
        leg = 1;
    };
    read(siCard(7777, {31, 32, 33}, 60));
    EXPECT_EQ(arrival->Waiting(), 0);
    EXPECT_EQ(stored.size(), 51u);
    for (int t = 2; t <= 51; ++t)
        EXPECT_EQ(team(t, Ziel1).toInt(), (60 + t) * Minute) << t;
    EXPECT_EQ(logRecords(), 51);
}

} // namespace
} // namespace rdesk::test
