// The card arrival against a small event: owner lookups, questions, the
// reserve place, the mispunch swap, storing as one transaction, and cards
// that arrive while a question is open.

#include "ArrivalFixture.h"

#include "finish/readout/FinishRule.h"

#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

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

// A card never gives a leg a start after its finish: where the next leg
// has a finish of its own before the card's (a read-out of another leg's
// runner, read again after a file moved him), the next start stays; a next
// leg without a finish, or with a later one, takes the changeover.
TEST_F(CardArrivalTest, ACardGivesNoLegAStartAfterItsFinish)
{
    const struct
    {
        const char *what;
        WKZeit nextFinish;
        WKZeit start2; // expected
    } cases[] = {
        {"the next leg finished before", 48 * Minute, 20 * Minute},
        {"the next leg finished after", 90 * Minute, 60 * Minute},
        {"the next leg without a finish", NoTime, 60 * Minute},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        addTeam(id, {1000 * id + 1, 1000 * id + 2, 1000 * id + 3});
        {
            db::Table t;
            daten->AttachTable(t);
            t.SetTableName(QStringLiteral("Teiln"));
            t.Open();
            ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
            t.Edit();
            t.FieldByName(Start2).SetAsInteger(20 * Minute);
            t.FieldByName(QStringLiteral("Ziel2")).SetAsInteger(c.nextFinish);
            t.Post();
        }
        start();
        read(siCard(1000 * id + 1, {31, 32, 33}, 60));
        EXPECT_EQ(team(id, Ziel1).toInt(), 60 * Minute);
        EXPECT_EQ(team(id, Start2).toInt(), c.start2);
        EXPECT_EQ(team(id, QStringLiteral("Ziel2")).toInt(), c.nextFinish);
    }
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

// A read-out an entry file took off its runner (IdNr below 0, the runner's
// row now a newcomer's with another chip) is nobody's: its card read again
// is a card of nobody (the owner dialog asks; "bereits fuer einen anderen
// Laeufer eingelesen" does not), and once stored for the runner entered the
// card is stored once. Another read-out of the same chip (other punches)
// stays where it is.
TEST_F(CardArrivalTest, AReadOutWithoutRunnerIsNobodysAndGoesWhenItsCardIsReadAgain)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    read(siCard(1002, {41, 42, 43}, 90));
    const auto run = [&](const QString &sql) { teiln.GetDatabase()->run(sql); };
    run(QStringLiteral("UPDATE SITeiln SET IdNr = -1 WHERE IdNr = 11"));
    run(QStringLiteral("UPDATE SITeiln SET IdNr = -2 WHERE IdNr = 12"));
    run(QStringLiteral("UPDATE TeilnSt SET SIKartenNr = 1101 WHERE IdNr = 11"));
    run(QStringLiteral("UPDATE TeilnSt SET SIKartenNr = 1102 WHERE IdNr = 12"));
    const auto rowsOf = [&](int chip) {
        return teiln.GetDatabase()->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE SIKartenNr = ?"), {chip}).toInt();
    };

    owners = {{2, 1}};
    read(siCard(1001, {31, 32, 33}, 60));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back(), std::make_pair(-1, -1)); // a card of nobody
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(card(21, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(runner(21, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_FALSE(card(-1, QStringLiteral("IdNr")).isValid());
    EXPECT_EQ(rowsOf(1001), 1);

    // chip 1002 read with other punches: another read-out, the first stays
    owners = {{2, 2}};
    read(siCard(1002, {41, 42, 43}, 95));
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(card(22, QStringLiteral("SIKartenNr")).toInt(), 1002);
    EXPECT_EQ(card(-2, QStringLiteral("SIKartenNr")).toInt(), 1002);
    EXPECT_EQ(messages.pendingAnswers(), 0);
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

// One read of an Emit card: when (event time, negative before the zero
// time, a day or more on: the next morning) and whether the reader punches
// the card (code 250).
struct EmitReadAt
{
    WKZeit at;
    bool stamps = true;
};

// Leg 1's Emit card delivered at the last of `reads` (zero time `zero` of 14
// June 2026), on a clock cleared at `clearedAt`: the controls 31, 32, 33 at
// `punches` and the finish unit's punch (code 100) at `finish` as far as
// they were punched by then, the reader's punch of that read and, when the
// card `keepsEarlier`, those of the earlier reads, all in the order made.
TWaitingCard emitReadAt(int chip, WKZeit zero, WKZeit clearedAt, const std::vector<WKZeit> &punches, WKZeit finish,
                        const std::vector<EmitReadAt> &reads, bool keepsEarlier)
{
    const WKZeit readAt = reads.back().at;
    std::vector<std::pair<WKZeit, int>> made; // event time, code
    for (std::size_t k = 0; k < punches.size(); ++k)
        if (punches[k] < readAt)
            made.push_back({punches[k], 31 + int(k)});
    if (finish < readAt)
        made.push_back({finish, 100});
    for (std::size_t r = 0; r < reads.size(); ++r)
        if (reads[r].stamps && (keepsEarlier || r + 1 == reads.size()))
            made.push_back({reads[r].at, EmitReferenceCode});
    std::stable_sort(made.begin(), made.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    TEmitControlCard c;
    c.CardNo = chip;
    c.DeviceType = EmitMTR;
    c.ReadTime = QDateTime(QDate(2026, 6, 14), QTime(0, 0)).addMSecs(qint64(zero + readAt) * 100);
    std::size_t i = 0;
    c.Entries[i++] = {0, -1, 0};
    for (const auto &[t, code] : made)
        c.Entries[i++] = {quint16(code), -1, t - clearedAt};
    c.Entries[i] = {0, -1, 0};
    TWaitingCard w;
    w.Emit = c;
    return w;
}

// Reads `reads` of leg 1's Emit card of team `team` (its chip team*1000+1),
// each after the first answering the question about the card already read;
// the times of the stored card and of its last chip log record then.
class EmitReadsFixture : public CardArrivalTest
{
protected:
    void readAll(int team, WKZeit zero, WKZeit clearedAt, const std::vector<WKZeit> &punches, WKZeit finish,
                 const std::vector<EmitReadAt> &reads, bool keepsEarlier)
    {
        arrival->Settings().ZeroTime = zero;
        for (std::size_t r = 1; r <= reads.size(); ++r) {
            arrival->SetLastChip(-1);
            if (r > 1)
                messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
            read(emitReadAt(team * 1000 + 1, zero, clearedAt, punches, finish,
                            std::vector<EmitReadAt>(reads.begin(), reads.begin() + qsizetype(r)), keepsEarlier));
        }
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }
    // The controls' and the finish's event times of runner `runnerId`'s
    // stored card and of the last chip log record.
    std::vector<WKZeit> storedTimes(int runnerId, WKZeit zero)
    {
        db::Table cards;
        RlyWKDaten->AttachTable(cards);
        cards.SetTableName(QStringLiteral("SITeiln"));
        cards.Open();
        TDBSITeilnSatz record(runnerId, 1, zeroDate, zero, false);
        EXPECT_TRUE(record.LoadFromDataset(cards));
        return times(record);
    }
    std::vector<WKZeit> lastLogTimes(WKZeit zero)
    {
        TCardFile log;
        log.File.setFileName(RlyWKDaten->ChipLogFileName(0, 0));
        EXPECT_TRUE(log.File.open(QIODevice::ReadOnly));
        TTxtSITeilnSatz record(-1, 1, zeroDate, zero, false);
        record.RecNo = int(log.RecordCount() - 1);
        record.ReadRecord(log);
        return times(record);
    }
    static std::vector<WKZeit> times(TSITeilnSatz &card)
    {
        card.SetStartFinish(NoTime, NoTime);
        std::vector<WKZeit> t;
        for (int k = 0; k < card.Punches.Count(); ++k)
            if (card.Punches[k]->Code != EmitReferenceCode)
                t.push_back(card.Punches[k]->Time);
        t.push_back(card.FinishRec.Time);
        return t;
    }
};

// An Emit card read before the zero time (a runner trying the finish reader
// before his start, a check the evening before) and again after the race
// keeps its first read-out time, and that read lies before the zero time as
// far as it lay before the read after the race: the punches, the leg's
// finish and the next start are those punched, not a day late, in the stored
// card and in the chip log, also when the card is read a third time. A card
// first read after its finish and read again the next morning keeps the
// times of that first read.
TEST_F(EmitReadsFixture, AFirstReadBeforeTheZeroTimeStaysBeforeIt)
{
    struct Case
    {
        const char *name;
        WKZeit clearedAt;
        std::vector<EmitReadAt> reads;
        bool keepsEarlier;
    };
    const WKZeit H = Hour, M = Minute;
    const Case cases[] = {
        {"5 Minuten vor der Nullzeit ausprobiert", -30 * M, {{-5 * M}, {41 * M}}, false},
        {"ausprobiert, mit dem ersten Lesestempel", -30 * M, {{-5 * M}, {41 * M}}, true},
        {"ausprobiert, ohne Lesestempel", -30 * M, {{-5 * M, false}, {41 * M}}, false},
        {"am Vorabend kontrolliert", -17 * H, {{-16 * H}, {50 * M}}, true},
        {"ausprobiert und zweimal nachgelesen", -30 * M, {{-5 * M}, {41 * M}, {2 * H}}, false},
        {"nach dem Ziel gelesen, am naechsten Morgen wieder", 8 * H, {{9 * H}, {24 * H + 30 * M}}, false},
    };
    const std::vector<WKZeit> controls{20 * M, 25 * M, 30 * M};
    for (int id = 1; id <= int(std::size(cases)); ++id)
        addTeam(id, {id * 1000 + 1, id * 1000 + 2, id * 1000 + 3});
    emitFinishCode = 100;
    zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 7), QTime(0, 0))); // set up a week before
    start();
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // The card of the next morning's case is cleared at its leg's start.
        const WKZeit shift = c.clearedAt > 0 ? c.clearedAt + 10 * M : 0;
        std::vector<WKZeit> punched;
        for (WKZeit t : controls)
            punched.push_back(shift + t);
        const WKZeit finish = shift + 35 * M;
        readAll(id, ZeroTime, c.clearedAt, punched, finish, c.reads, c.keepsEarlier);
        std::vector<WKZeit> expected = punched;
        expected.push_back(finish);
        const int runnerId = id * 10 + 1;
        EXPECT_EQ(storedTimes(runnerId, ZeroTime), expected);
        EXPECT_EQ(lastLogTimes(ZeroTime), expected);
        EXPECT_EQ(card(runnerId, QStringLiteral("SICnt")).toInt(), int(c.reads.size()));
        EXPECT_DOUBLE_EQ(card(runnerId, QStringLiteral("SILesezeit")).toDouble(),
                         DateTimeToDays(QDateTime(QDate(2026, 6, 14), QTime(0, 0))
                                            .addMSecs(qint64(ZeroTime + c.reads.front().at) * 100)));
        EXPECT_EQ(team(id, Ziel1).toInt(), finish);
        EXPECT_EQ(team(id, Start2).toInt(), finish);
        EXPECT_EQ(team(id, QStringLiteral("NcKen1")).toInt(), 0);
    }
}

// Seeded scenarios of an Emit card read two or three times: the zero time,
// the clearing of the card's clock (up to 16 hours before the zero time or
// during the race), its three controls and the finish, a first read before
// the zero time or after the finish, reads again later (the last one within
// the 18 hours the card's clock counts, the next morning too), with and
// without the reader's punch of the first read and the earlier reader
// punches kept on the card. Every punch stored, in the card table and in the
// chip log, is at the time it was punched, and so is the leg's finish.
// RDESK_EMIT_READ_SCENARIOS and RDESK_EMIT_READ_SEED run more or others.
TEST_F(EmitReadsFixture, EveryPunchOfACardReadAgainIsAtTheTimeItWasPunched)
{
    const int scenarios = qEnvironmentVariableIsSet("RDESK_EMIT_READ_SCENARIOS")
                              ? qEnvironmentVariableIntValue("RDESK_EMIT_READ_SCENARIOS")
                              : 24;
    const unsigned seed = qEnvironmentVariableIsSet("RDESK_EMIT_READ_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("RDESK_EMIT_READ_SEED"))
                              : 79u;
    std::mt19937 rng(seed);
    // A whole second in [lo, hi] (tenths).
    const auto second = [&rng](WKZeit lo, WKZeit hi) {
        return WKZeit(std::uniform_int_distribution<int>((lo + 9) / 10, hi / 10)(rng)) * 10;
    };
    const auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(1, 100)(rng) <= percent; };
    const WKZeit H = Hour, M = Minute;
    const WKZeit clock = 18 * H; // what an Emit card's clock counts
    for (int k = 1; k <= scenarios; ++k)
        addTeam(k, {k * 1000 + 1, k * 1000 + 2, k * 1000 + 3});
    emitFinishCode = 100;
    zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 7), QTime(0, 0)));
    start();
    int beforeZero = 0, nextMorning = 0;
    for (int k = 1; k <= scenarios; ++k) {
        const WKZeit zero = second(0, OneDay - 10);
        const WKZeit cleared = second(-16 * H, 12 * H);
        const WKZeit from = std::max<WKZeit>(cleared, 0);
        const WKZeit finish = second(from + 20 * M, std::min(23 * H, cleared + 17 * H));
        std::vector<WKZeit> punches;
        punches.push_back(second(from + 10, finish - 30));
        punches.push_back(second(punches.back() + 10, finish - 20));
        punches.push_back(second(punches.back() + 10, finish - 10));
        // A read counts by its time of day: beyond a day after the zero
        // time only a card whose first read holds its clock keeps its times.
        const bool early = cleared < -M && chance(50);
        const bool stamps = chance(75);
        const WKZeit last = stamps ? cleared + clock : std::min(cleared + clock, OneDay - 10);
        std::vector<EmitReadAt> reads;
        reads.push_back({early ? second(cleared + 10, -10) : second(finish + 10, std::min(finish + 2 * H, last - 20)),
                         stamps});
        reads.push_back({second(std::max(reads[0].at, finish) + 10, last - 10)});
        if (chance(33))
            reads.push_back({second(reads.back().at + 10, last)});
        beforeZero += early ? 1 : 0;
        nextMorning += reads.back().at >= OneDay ? 1 : 0;
        SCOPED_TRACE(::testing::Message() << "Szenario " << k << ": Nullzeit " << zero << ", geloescht " << cleared
                                          << ", Ziel " << finish << ", erstes Lesen " << reads[0].at
                                          << (reads[0].stamps ? "" : " ohne Lesestempel") << ", zuletzt "
                                          << reads.back().at);
        readAll(k, zero, cleared, punches, finish, reads, chance(50));
        std::vector<WKZeit> expected = punches;
        expected.push_back(finish);
        EXPECT_EQ(storedTimes(k * 10 + 1, zero), expected);
        EXPECT_EQ(lastLogTimes(zero), expected);
        EXPECT_EQ(team(k, Ziel1).toInt(), finish);
    }
    // The seed reaches both kinds of the first read and the next morning.
    if (scenarios >= 24) {
        EXPECT_GT(beforeZero, 0);
        EXPECT_GT(nextMorning, 0);
    }
}

// Every statement the arrival runs for a card finds its rows through an
// index; none reads a whole table row by row (the card table grows by a row
// a card, to twenty thousand at the largest relay). Cards of every kind: a
// known chip, one read again, a shared chip, a mispunch that moves to an
// earlier leg, an unknown chip given to the start number entered, one
// parked on a reserve place, an Emit card read again.
TEST_F(CardArrivalTest, EveryLookupForACardGoesThroughAnIndex)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2000, 2000, 2003});
    addTeam(3, {3001, 3002, 3003});
    addTeam(4, {4001, 4002, 4003});
    emitFinishCode = 100;
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    sqlite3 *handle = teiln.GetDatabase()->handle();
    std::set<std::string> statements;
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void *seen, void *statement, void *) {
            if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
                static_cast<std::set<std::string> *>(seen)->insert(sql);
            return 0;
        },
        &statements);
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    arrival->SetLastChip(-1);
    read(siCard(1001, {31, 32, 33}, 61));
    read(siCard(2000, {31, 32, 33}, 62));
    read(siCard(2000, {41, 42, 43}, 80));
    read(siCard(3002, {31, 32, 33}, 63));
    owners = {{4, 1}};
    read(siCard(5555, {31, 32, 33}, 64));
    arrival->Settings().SilentMode = true;
    read(siCard(9999, {31}));
    arrival->Settings().SilentMode = false;
    const QDateTime readAt(QDate(2026, 12, 14), QTime(9, 40));
    read(emitCard(4002, readAt, {41, 42, 43}));
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    arrival->SetLastChip(-1);
    read(emitCard(4002, readAt.addSecs(300), {41, 42, 43}));
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(stored.size(), 9u);

    const QRegularExpression wholeTable(QStringLiteral("^SCAN (\\S+)$"));
    int planned = 0;
    for (const std::string &sql : statements) {
        sqlite3_stmt *explain = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr),
                  SQLITE_OK)
            << sql;
        while (sqlite3_step(explain) == SQLITE_ROW) {
            const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
            const QRegularExpressionMatch m = wholeTable.match(detail);
            EXPECT_FALSE(m.hasMatch() && m.captured(1) != QLatin1String("CONSTANT")) << detail.toStdString() << ": "
                                                                                      << sql;
            ++planned;
        }
        sqlite3_finalize(explain);
    }
    EXPECT_GT(planned, 10);
}

// The arrival keeps the courses it checked cards against while the event
// stays as it is: a course or a spare control changed between two cards,
// here or at another desk, is the one the next card is checked against (and
// the card's report says so too).
TEST_F(CardArrivalTest, ACourseChangedBetweenTwoCardsChecksTheNextCard)
{
    const QString file = QDir(eventFolder(1)).filePath(db::Database::FileName);
    for (const bool otherDesk : {false, true}) {
        SCOPED_TRACE(otherDesk ? "changed at another desk" : "changed here");
        const auto change = [&](const QString &sql) {
            if (!otherDesk) {
                teiln.GetDatabase()->run(sql);
                return;
            }
            sqlite3 *other = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            sqlite3_busy_timeout(other, 60000);
            EXPECT_EQ(sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(other);
            sqlite3_close(other);
        };
        const int base = otherDesk ? 10 : 1; // teams base .. base + 2
        for (int team = base; team < base + 3; ++team)
            addTeam(team, {team * 100 + 1});
        if (!arrival)
            start();
        stored.clear();
        change(QStringLiteral("UPDATE BahnTeil SET CodeNr2 = 32 WHERE BahnNr = 1"));
        change(QStringLiteral("DELETE FROM PosReserv"));
        read(siCard(base * 100 + 1, {31, 32, 33}, 60));
        change(QStringLiteral("UPDATE BahnTeil SET CodeNr2 = 34 WHERE BahnNr = 1"));
        read(siCard((base + 1) * 100 + 1, {31, 32, 33}, 61));
        change(QStringLiteral("INSERT INTO PosReserv (CodeNr, ReserveCodeNr) VALUES (34, 32)"));
        read(siCard((base + 2) * 100 + 1, {31, 32, 33}, 62));
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_FALSE(stored[0].mispunched);
        EXPECT_TRUE(stored[1].mispunched);  // 34 is not punched
        EXPECT_FALSE(stored[2].mispunched); // 32 stands for 34
        EXPECT_EQ(team(base, QStringLiteral("NcKen1")).toInt(), 0);
        EXPECT_NE(team(base + 1, QStringLiteral("NcKen1")).toInt(), 0);
        EXPECT_EQ(team(base + 2, QStringLiteral("NcKen1")).toInt(), 0);
    }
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
