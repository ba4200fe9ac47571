// Cards entered in a batch: a chip log written by the card records' own
// writer is entered into a small event (owners, reserve places, the
// record's leg, the mispunch swap across legs, one transaction per card,
// cancelling), and the cards of station memories likewise; a team another
// desk changed meanwhile.

#include "../readout/ArrivalFixture.h"
#include "../../app/AnotherDesk.h"

#include "finish/cards/BatchCardEntry.h"

#include "platform/Errors.h"

#include <QTemporaryDir>

#include <optional>

namespace rdesk::test {
namespace {

const QString Ziel1 = QStringLiteral("Ziel1");
const QString Start2 = QStringLiteral("Start2");

class BatchCardEntryTest : public ArrivalFixture
{
protected:
    // A record of the chip log: the card as read, with the start number and
    // leg the arrival writes with it, read for the open event (the mark of
    // another event, or none as in a log written before records named
    // their event, where `eventId` says so).
    void logCard(const TWaitingCard &card, int startNr, int leg, std::optional<QString> eventId = {})
    {
        TTxtSITeilnSatz rec(-1, 1, 0, ZeroTime, false);
        ASSERT_TRUE(rec.FillFromControlCard(*card.SI));
        rec.CardStartNo = startNr;
        rec.LogByte = std::uint8_t(leg);
        if (!eventId)
            rec.EventMark = ChipLogEventMark(UrWKCfg->EventId);
        else if (!eventId->isEmpty())
            rec.EventMark = ChipLogEventMark(*eventId);
        ASSERT_TRUE(AppendChipLog(logFile(), rec));
    }
    QString logFile() const { return m_dir.filePath(QStringLiteral("golden.sid")); }

    // The entry over the fixture's tables, with the settings of start().
    std::unique_ptr<TBatchCardEntry> entry()
    {
        auto e = std::make_unique<TBatchCardEntry>(
            TArrivalTables{teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil}, arrival->Settings());
        e->Row = [this](const TBatchRow &r) {
            rows.push_back({r.Found, r.Text, r.Chip, r.RunnerId, r.Leg});
            if (r.Text == QLatin1String("Fehlerhafter Chip") && r.Chip != 5555) {
                EXPECT_TRUE(r.Cause.contains(QStringLiteral("Schreibfehler"))) << r.Cause.toStdString();
            }
        };
        return e;
    }
    int count(const QString &table, const QString &where = QStringLiteral("1=1"))
    {
        return teiln.GetDatabase()->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }

    struct Row
    {
        bool found;
        QString text;
        int chip, runner, leg;
    };
    std::vector<Row> rows;
    QTemporaryDir m_dir;
};

TEST_F(BatchCardEntryTest, EmptyFileEntersNothing)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const TBatchResult r = entry()->EnterLogFile(logFile());
    EXPECT_EQ(r.Entered, 0);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(count(QStringLiteral("SITeiln")), 0);
}

TEST_F(BatchCardEntryTest, MissingFileIsRefusedBeforeAnyCard)
{
    start();
    EXPECT_THROW(entry()->EnterLogFile(m_dir.filePath(QStringLiteral("none.sid"))), EUserError);
}

TEST_F(BatchCardEntryTest, CardsOfTheLogGoToTheirRunnersWithTimesAndChangeover)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    logCard(siCard(1001, {31, 32, 33}, 60), 1, 1);
    logCard(siCard(1002, {41, 42, 43}, 95), 1, 2);
    const TBatchResult r = entry()->EnterLogFile(logFile());
    EXPECT_EQ(r.Entered, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("neu eingetragen"));
    EXPECT_EQ(rows[0].runner, 11);
    EXPECT_EQ(rows[1].runner, 12);
    EXPECT_EQ(team(1, Ziel1).toInt(), 1 * Hour);
    EXPECT_EQ(team(1, Start2).toInt(), 1 * Hour);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 95 * Minute);
    EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), 95 * Minute);
    EXPECT_EQ(card(12, QStringLiteral("SIKartenNr")).toInt(), 1002);
    // The entry writes no chip log records of its own.
    EXPECT_EQ(QFileInfo(logFile()).size(), 2 * ChipLogRecordSize);
    EXPECT_EQ(logRecords(), 0);

    // Entered again: overwritten without a question.
    rows.clear();
    entry()->EnterLogFile(logFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("ueberschrieben"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(BatchCardEntryTest, UnknownChipCreatesOneReservePlaceAndReusesIt)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const int teamsBefore = count(QStringLiteral("Teiln"));
    logCard(siCard(777, {31, 32, 33}), 55, 2);
    logCard(siCard(777, {31, 32}), 55, 2);
    entry()->EnterLogFile(logFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("eingefuegt in Reserveplatz"));
    EXPECT_EQ(rows[1].text, QStringLiteral("eingefuegt in Reserveplatz"));
    EXPECT_EQ(rows[0].runner, rows[1].runner);
    EXPECT_EQ(count(QStringLiteral("Teiln")), teamsBefore + 1);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr = 11000")), 1);
    EXPECT_EQ(runner(rows[0].runner, QStringLiteral("SIKartenNr")).toInt(), 777);
    // A second entry of the same file finds the reserve runner again.
    rows.clear();
    entry()->EnterLogFile(logFile());
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr = 11000")), 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("eingefuegt in Reserveplatz"));
}

// A chip log holding the cards of the open event, of another event of the
// number (deleted or replaced since) and cards whose records name no event
// (written before records named their event): the entry never enters the
// other event's, enters those naming none only when told (the window
// asks), and names each card it does not enter in a row of its own.
TEST_F(BatchCardEntryTest, OnlyTheCardsOfTheOpenEventAreEntered)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    logCard(siCard(1001, {31, 32, 33}, 60), 1, 1);
    logCard(siCard(1002, {41, 42, 43}, 77), 1, 2, QStringLiteral("an event deleted since"));
    logCard(siCard(1003, {51, 52, 53}, 90), 1, 3, QString());
    logCard(siCard(4711, {31}, 61), 7, 1, QStringLiteral("an event deleted since")); // no owner here
    for (const bool withoutEvent : {false, true}) {
        SCOPED_TRACE(withoutEvent ? "cards naming no event entered" : "only this event's");
        rows.clear();
        auto e = entry();
        e->EnterCardsWithoutEvent = withoutEvent;
        const TBatchResult r = e->EnterLogFile(logFile());
        EXPECT_EQ(r.Entered, withoutEvent ? 2 : 1);
        EXPECT_EQ(r.OtherEvent, 2);
        EXPECT_EQ(r.NoEvent, withoutEvent ? 0 : 1);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].chip, 1001);
        EXPECT_TRUE(rows[0].found);
        EXPECT_EQ(rows[1].chip, 1002);
        EXPECT_EQ(rows[1].text, QLatin1String(OtherEventText));
        EXPECT_FALSE(rows[1].found);
        EXPECT_EQ(rows[2].chip, 1003);
        EXPECT_EQ(rows[2].found, withoutEvent);
        if (!withoutEvent) {
            EXPECT_EQ(rows[2].text, QLatin1String(NoEventText));
        }
        EXPECT_EQ(rows[3].chip, 4711);
        EXPECT_EQ(rows[3].text, QLatin1String(OtherEventText));
        EXPECT_FALSE(card(12, QStringLiteral("IdNr")).isValid());
        EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), NoTime);
        EXPECT_EQ(card(13, QStringLiteral("IdNr")).isValid(), withoutEvent);
        EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr = 11000")), 0);
    }
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(team(1, Ziel1).toInt(), 60 * Minute);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A chip shared by two runners of one team: the record's leg decides.
TEST_F(BatchCardEntryTest, RecordLegChoosesTheRunnerOfASharedChip)
{
    addTeam(1, {500, 500, 1003});
    start();
    logCard(siCard(500, {41, 42, 43}, 80), 1, 2);
    logCard(siCard(500, {31, 32, 33}, 40), 1, 3); // leg 3 does not carry the chip: first runner
    entry()->EnterLogFile(logFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].runner, 12);
    EXPECT_EQ(rows[0].leg, 2);
    EXPECT_EQ(rows[1].runner, 11);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 80 * Minute);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(1, Ziel1).toInt(), 40 * Minute);
}

TEST_F(BatchCardEntryTest, MispunchedCardMovesToTheLegItFitsAndChipsAreSwapped)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    // Leg 1's chip with the course of leg 3.
    logCard(siCard(1001, {51, 52, 53}, 70), 1, 1);
    // A card that fits no leg stays with its runner, mispunched.
    logCard(siCard(1002, {99}, 75), 1, 2);
    entry()->EnterLogFile(logFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].runner, 13);
    EXPECT_EQ(rows[0].leg, 3);
    EXPECT_EQ(runner(13, QStringLiteral("SIKartenNr")).toInt(), 1001);
    EXPECT_EQ(runner(11, QStringLiteral("SIKartenNr")).toInt(), 1003);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 0);
    EXPECT_FALSE(card(11, QStringLiteral("IdNr")).isValid());
    EXPECT_EQ(rows[1].runner, 12);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 3);
}

// A card that fails in the middle of its writes leaves nothing behind
// (neither its card row nor its team or chip changes, nor a reserve place),
// gets its protocol row, and the entry goes on with the next card.
TEST_F(BatchCardEntryTest, FailingCardIsRolledBackAndTheOthersAreEntered)
{
    struct Case
    {
        const char *step;
        int chip;
    };
    for (const Case c : {Case{"card", 1002}, Case{"runner", 1002}, Case{"team", 1002}, Case{"swap", 2001},
                         Case{"team", 888}}) {
        SCOPED_TRACE(c.step);
        rows.clear();
        if (arrival) {
            for (const char *table : {"SITeiln", "TeilnSt", "Teiln"})
                teiln.GetDatabase()->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        addTeam(1, {1001, 1002, 1003});
        addTeam(2, {2001, 2002, 2003});
        if (!arrival)
            start();
        for (db::Table *t : {&teiln, &teilnSt, &siTeiln})
            t->Refresh();
        QFile::remove(logFile());
        logCard(siCard(1001, {31, 32, 33}, 60), 1, 1);
        logCard(siCard(1002, {41, 42, 43}, 90), 1, 2);
        logCard(siCard(2001, {41, 42, 43}, 65), 2, 1); // swaps to leg 2
        logCard(siCard(888, {31}, 66), 9, 1);           // reserve place
        logCard(siCard(1003, {51, 52, 53}, 120), 1, 3);
        const int teamsBefore = count(QStringLiteral("Teiln"));
        auto e = entry();
        e->WriteStep = [c](const char *step, int chip) {
            if (chip == c.chip && QLatin1String(step) == QLatin1String(c.step))
                throw EUserError(QStringLiteral("Schreibfehler"));
        };
        const TBatchResult r = e->EnterLogFile(logFile());
        EXPECT_EQ(r.Entered, 4);
        EXPECT_EQ(r.Failed, 1);
        ASSERT_EQ(rows.size(), 5u);
        int failedRow = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].chip == c.chip)
                failedRow = int(i);
        ASSERT_GE(failedRow, 0);
        EXPECT_EQ(rows[std::size_t(failedRow)].text, QStringLiteral("Fehlerhafter Chip"));
        EXPECT_FALSE(rows[std::size_t(failedRow)].found);
        EXPECT_EQ(count(QStringLiteral("SITeiln"), QStringLiteral("SIKartenNr = %1").arg(c.chip)), 0);
        if (c.chip == 1002) {
            EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), NoTime);
            EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), NoTime);
        }
        if (c.chip == 2001) {
            EXPECT_EQ(runner(21, QStringLiteral("SIKartenNr")).toInt(), 2001);
            EXPECT_EQ(runner(22, QStringLiteral("SIKartenNr")).toInt(), 2002);
        }
        EXPECT_EQ(count(QStringLiteral("Teiln")), teamsBefore + (c.chip == 888 ? 0 : 1));
        // The cards after the failing one are entered.
        EXPECT_EQ(card(13, QStringLiteral("SIKartenNr")).toInt(), 1003);
        EXPECT_EQ(team(1, QStringLiteral("Ziel3")).toInt(), 120 * Minute);
    }
}

TEST_F(BatchCardEntryTest, CancelKeepsTheCardsEnteredSoFarAndNothingHalf)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    logCard(siCard(1001, {31, 32, 33}, 60), 1, 1);
    logCard(siCard(1002, {41, 42, 43}, 90), 1, 2);
    logCard(siCard(1003, {51, 52, 53}, 120), 1, 3);
    auto e = entry();
    std::vector<std::pair<int, int>> progress;
    e->Progress = [&](int done, int total) {
        progress.push_back({done, total});
        return done < 2;
    };
    const TBatchResult r = e->EnterLogFile(logFile());
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Entered, 2);
    EXPECT_EQ((progress), (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(count(QStringLiteral("SITeiln")), 2);
    EXPECT_EQ(team(1, QStringLiteral("Ziel3")).toInt(), NoTime);
    EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), 90 * Minute);
}

TEST_F(BatchCardEntryTest, StationCardsAreEnteredAndAppendedToTheChipLog)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const TWaitingCard a = siCard(1001, {41, 42, 43}, 60); // fits leg 2: swapped
    const TWaitingCard b = siCard(4444, {31}, 61);         // reserve place
    auto bad = std::make_shared<TControlCard>();
    bad->CardNumber = 5555; // marked invalid by the driver
    const TWaitingCard c = siCard(1003, {51, 52, 53}, 70);
    auto e = entry();
    const TBatchResult r = e->EnterStationCardsSI({a.SI.get(), b.SI.get(), bad.get(), c.SI.get()});
    EXPECT_EQ(r.Entered, 3);
    EXPECT_EQ(r.Failed, 1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].runner, 12);
    EXPECT_EQ(rows[1].text, QStringLiteral("eingefuegt in Reserveplatz"));
    EXPECT_EQ(rows[2].text, QStringLiteral("Fehlerhafter Chip"));
    EXPECT_EQ(rows[2].chip, 5555);
    // Logged with the team's start number and the leg that took the card.
    ASSERT_EQ(logRecords(), 3);
    TCardFile file;
    file.File.setFileName(RlyWKDaten->ChipLogFileName(0, 0));
    ASSERT_TRUE(file.File.open(QIODevice::ReadOnly));
    TTxtSITeilnSatz first(-1, 1, 0, ZeroTime, false);
    first.RecNo = 0;
    first.ReadRecord(file);
    EXPECT_EQ(first.SIKartenNr, 1001);
    EXPECT_EQ(first.CardStartNo, 1);
    EXPECT_EQ(first.LogByte, 2);
    TTxtSITeilnSatz reserve(-1, 1, 0, ZeroTime, false);
    reserve.RecNo = 1;
    reserve.ReadRecord(file);
    EXPECT_EQ(reserve.CardStartNo, -1);

    // The log written here enters the same cards again from the file.
    rows.clear();
    entry()->EnterLogFile(RlyWKDaten->ChipLogFileName(0, 0));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].runner, 12);
    EXPECT_EQ(rows[0].text, QStringLiteral("ueberschrieben"));
}

// A station card that fails in the middle is rolled back alone: no card,
// no chip log record, no reserve place; the next card is entered.
TEST_F(BatchCardEntryTest, FailingStationCardIsRolledBackWithoutChipLogRecord)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const int teamsBefore = count(QStringLiteral("Teiln"));
    const TWaitingCard unknown = siCard(6666, {31}, 50);
    const TWaitingCard a = siCard(1001, {31, 32, 33}, 60);
    const TWaitingCard b = siCard(1002, {41, 42, 43}, 90);
    for (const char *failAt : {"card", "team"}) {
        SCOPED_TRACE(failAt);
        rows.clear();
        auto e = entry();
        e->WriteStep = [failAt](const char *step, int chip) {
            if ((chip == 1001 || chip == 6666) && QLatin1String(step) == QLatin1String(failAt))
                throw EUserError(QStringLiteral("Schreibfehler"));
        };
        const TBatchResult r = e->EnterStationCardsSI({unknown.SI.get(), a.SI.get(), b.SI.get()});
        EXPECT_EQ(r.Entered, 1);
        EXPECT_EQ(r.Failed, 2);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].text, QStringLiteral("Fehlerhafter Chip"));
        EXPECT_EQ(rows[1].text, QStringLiteral("Fehlerhafter Chip"));
        EXPECT_FALSE(card(11, QStringLiteral("IdNr")).isValid());
        EXPECT_EQ(team(1, Ziel1).toInt(), NoTime);
        EXPECT_EQ(card(12, QStringLiteral("SIKartenNr")).toInt(), 1002);
        EXPECT_EQ(count(QStringLiteral("Teiln")), teamsBefore);
        EXPECT_EQ(logRecords(), std::string(failAt) == "card" ? 1 : 2);
    }
}

// A commit that fails (a full disk, another desk keeping it out): the
// cards of the group are listed "nicht gespeichert", none is in the event
// or in the chip log, and the failure reaches the caller. Entered again,
// each card is stored and logged once.
TEST_F(BatchCardEntryTest, StationCardsOfAFailedCommitAreNeitherStoredNorLogged)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const TWaitingCard a = siCard(1001, {31, 32, 33}, 60);
    const TWaitingCard b = siCard(1002, {41, 42, 43}, 90);
    auto e = entry();
    e->WriteStep = [](const char *step, int) {
        if (QLatin1String(step) == QLatin1String("commit"))
            throw EUserError(QStringLiteral("Platten-Speicher zu klein"));
    };
    EXPECT_THROW(e->EnterStationCardsSI({a.SI.get(), b.SI.get()}), EUserError);
    ASSERT_EQ(rows.size(), 2u);
    for (const Row &r : rows) {
        EXPECT_EQ(r.text, QStringLiteral("nicht gespeichert"));
        EXPECT_FALSE(r.found);
    }
    EXPECT_EQ(count(QStringLiteral("SITeiln")), 0);
    EXPECT_EQ(team(1, Ziel1).toInt(), NoTime);
    EXPECT_EQ(logRecords(), 0);

    rows.clear();
    const TBatchResult r = entry()->EnterStationCardsSI({a.SI.get(), b.SI.get()});
    EXPECT_EQ(r.Entered, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("neu eingetragen"));
    EXPECT_EQ(count(QStringLiteral("SITeiln")), 2);
    EXPECT_EQ(team(1, Ziel1).toInt(), 60 * Minute);
    EXPECT_EQ(logRecords(), 2);
}

// The chip log the card arrival writes at the finish, entered into the
// event again after its cards were lost: every card goes back to the runner
// and leg that took it; the entry's swap walks on past a mispunched leg,
// so the card the arrival left mispunched on leg 1 goes to leg 2.
TEST_F(BatchCardEntryTest, ChipLogOfTheFinishDeskRestoresItsCards)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    start();
    read(siCard(1001, {31, 32, 33}, 60));
    read(siCard(2001, {41, 42, 43}, 65)); // fits leg 2, but the arrival's walk stops at leg 1
    read(siCard(1002, {41, 42, 43}, 95));
    ASSERT_EQ(logRecords(), 3);
    ASSERT_EQ(runner(21, QStringLiteral("SIKartenNr")).toInt(), 2001);
    const QVariant ziel2 = team(1, QStringLiteral("Ziel2"));
    const QVariant start3 = team(1, QStringLiteral("Start3"));
    // The cards are lost; the chips stay as the arrival left them.
    teiln.GetDatabase()->run(QStringLiteral("DELETE FROM SITeiln"));
    teiln.GetDatabase()->run(QStringLiteral("UPDATE Teiln SET Ziel1 = 36000001, Ziel2 = 36000001, Start2 = 36000001, "
                                            "Start3 = 36000001, NcKen2 = 1"));
    for (db::Table *t : {&teiln, &siTeiln})
        t->Refresh();

    const TBatchResult r = entry()->EnterLogFile(RlyWKDaten->ChipLogFileName(0, 0));
    EXPECT_EQ(r.Entered, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].runner, 11);
    EXPECT_EQ(rows[1].runner, 22);
    EXPECT_EQ(rows[1].leg, 2);
    EXPECT_EQ(rows[2].runner, 12);
    for (const Row &row : rows)
        EXPECT_EQ(row.text, QStringLiteral("neu eingetragen"));
    EXPECT_EQ(card(22, QStringLiteral("SIKartenNr")).toInt(), 2001);
    EXPECT_EQ(team(2, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")), ziel2);
    EXPECT_EQ(team(1, QStringLiteral("Start3")), start3);
    EXPECT_EQ(logRecords(), 3); // nothing appended
}

TEST_F(BatchCardEntryTest, EmitCardsOfAnotherDayAreSkipped)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const QDateTime day1(QDate(2026, 5, 1), QTime(10, 0));
    const QDateTime day2(QDate(2026, 5, 2), QTime(10, 0));
    QList<TEmitControlCard> cards{*emitCard(1001, day1, {31, 32, 33}).Emit, *emitCard(1002, day2, {41, 42, 43}).Emit,
                                  *emitCard(1003, QDateTime(), {51, 52, 53}).Emit};
    const TBatchResult r = entry()->EnterStationCardsEmit(cards, QDate(2026, 5, 2));
    EXPECT_EQ(r.Entered, 1);
    EXPECT_EQ(r.Skipped, 2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].runner, 12);
    rows.clear();
    EXPECT_EQ(entry()->EnterStationCardsEmit(cards, std::nullopt).Entered, 3);
}

// Another desk changes a team after this desk's cursors last read it (the
// finish window open since, a station read out meanwhile): every card is
// judged against its team as the file holds it when the card is stored.
// Leg 2's card whose finish lies before the start the other desk gave leg
// 2 (leg 1's card read there, or leg 2 sent into the mass start) is placed
// against that start as a read places it: an SI-card 5 on its 12-hour clock
// in the first half day after it, an Emit card (it knows its time) refused.
// It never becomes the start of leg 3.
TEST_F(BatchCardEntryTest, CardsAreJudgedAgainstTheStartAnotherDeskWroteSince)
{
    enum class Road { ChipLog, StationSI, StationEmit };
    struct Case
    {
        const char *name;
        Road road;
        bool massStart; // else leg 1's finish and leg 2's start written there
    };
    const Case cases[] = {
        {"chip log, leg 1 read at another desk", Road::ChipLog, false},
        {"chip log, mass start set at another desk", Road::ChipLog, true},
        {"SportIdent station, leg 1 read at another desk", Road::StationSI, false},
        {"SportIdent station, mass start set at another desk", Road::StationSI, true},
        {"Emit device, leg 1 read at another desk", Road::StationEmit, false},
        {"Emit device, mass start set at another desk", Road::StationEmit, true},
    };
    constexpr WKZeit LegOneFinish = 80 * Minute; // 10:20
    constexpr WKZeit MassStart = 90 * Minute;    // 10:30
    constexpr WKZeit CardFinish = 65 * Minute;   // 10:05
    int id = 0;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        addTeam(int(k) + 1, {int(k) * 100 + 101, int(k) * 100 + 102, int(k) * 100 + 103});
    zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 14), QTime(0, 0)));
    emitFinishCode = 100;
    start(); // the cursors read the teams now
    AnotherDesk other(QDir(eventFolder(1)).filePath(db::Database::FileName));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const int chip = id * 100 + 2;
        const QString teamId = QString::number(id);
        if (c.massStart) {
            ASSERT_TRUE(other.write(QStringLiteral("UPDATE Kat SET NotStartZ1 = %1, \"_ver\" = \"_ver\" + 1 "
                                                   "WHERE KatNr = 1; UPDATE Teiln SET Start2 = %2, "
                                                   "\"_ver\" = \"_ver\" + 1 WHERE IdNr = %3")
                                        .arg(MassStart)
                                        .arg(NotStartTime)
                                        .arg(teamId)));
        } else {
            ASSERT_TRUE(other.write(QStringLiteral("UPDATE Teiln SET Ziel1 = %1, Start2 = %1, NcKen1 = 0, "
                                                   "\"_ver\" = \"_ver\" + 1 WHERE IdNr = %2")
                                        .arg(LegOneFinish)
                                        .arg(teamId)));
        }
        rows.clear();
        std::vector<QString> causes;
        auto e = entry();
        e->Row = [&](const TBatchRow &r) {
            rows.push_back({r.Found, r.Text, r.Chip, r.RunnerId, r.Leg});
            causes.push_back(r.Cause);
        };
        const TWaitingCard si5 = legCard(CardClock::Si5, chip, 2, CardFinish);
        TBatchResult r;
        switch (c.road) {
        case Road::ChipLog:
            QFile::remove(logFile());
            logCard(si5, id, 2);
            r = e->EnterLogFile(logFile());
            break;
        case Road::StationSI:
            r = e->EnterStationCardsSI({si5.SI.get()});
            break;
        case Road::StationEmit:
            r = e->EnterStationCardsEmit({*emitLegCard(chip, 2, CardFinish).Emit}, std::nullopt);
            break;
        }
        EXPECT_EQ(r.Entered, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].runner, id * 10 + 2);
        EXPECT_EQ(card(id * 10 + 2, QStringLiteral("SIKartenNr")).toInt(), chip);
        EXPECT_EQ(team(id, QStringLiteral("NcKen2")).toInt(), 0);
        // What the other desk wrote stays.
        EXPECT_EQ(team(id, Start2).toInt(), c.massStart ? NotStartTime : LegOneFinish);
        EXPECT_EQ(team(id, Ziel1).toInt(), c.massStart ? NoTime : LegOneFinish);
        if (c.road == Road::StationEmit) {
            EXPECT_EQ(team(id, QStringLiteral("Ziel2")).toInt(), NoTime);
            EXPECT_EQ(team(id, QStringLiteral("Start3")).toInt(), NoTime);
            EXPECT_FALSE(causes[0].isEmpty()); // the finish not taken, named below the card's row
        } else {
            EXPECT_EQ(team(id, QStringLiteral("Ziel2")).toInt(), CardFinish + HalfDay);
            EXPECT_EQ(team(id, QStringLiteral("Start3")).toInt(), CardFinish + HalfDay);
        }
    }
}

// The cards of one entry are committed in groups; another desk writes
// between two of them. The first card of the next group reads what it
// wrote: after leg 3's card of a team, leg 2's SI-card 5 of the same team,
// whose leg 1 the other desk read meanwhile, is placed against the start
// written there.
TEST_F(BatchCardEntryTest, ALaterGroupOfCardsReadsWhatAnotherDeskWroteBetweenTheGroups)
{
    constexpr WKZeit LegOneFinish = 80 * Minute;
    constexpr WKZeit CardFinish = 65 * Minute;
    addTeam(1, {101, 102, 103});
    start();
    AnotherDesk other(QDir(eventFolder(1)).filePath(db::Database::FileName));
    const TWaitingCard legThree = legCard(CardClock::Si5, 103, 3, 150 * Minute);
    const TWaitingCard legTwo = legCard(CardClock::Si5, 102, 2, CardFinish);
    auto e = entry();
    e->GroupMs = 0; // every card a group of its own
    e->Progress = [&](int done, int) {
        if (done == 1) {
            // The first card's group is committed: the other desk gets in.
            EXPECT_EQ(card(13, QStringLiteral("SICnt")).toInt(), 1);
            EXPECT_TRUE(other.write(QStringLiteral("UPDATE Teiln SET Ziel1 = %1, Start2 = %1, NcKen1 = 0, "
                                                   "\"_ver\" = \"_ver\" + 1 WHERE IdNr = 1")
                                        .arg(LegOneFinish)));
        }
        return true;
    };
    const TBatchResult r = e->EnterStationCardsSI({legThree.SI.get(), legTwo.SI.get()});
    EXPECT_EQ(r.Entered, 2);
    EXPECT_EQ(team(1, Start2).toInt(), LegOneFinish);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), CardFinish + HalfDay);
}

} // namespace
} // namespace rdesk::test
