// Cards read while another desk holds the event's write lock: each is kept
// safe in the chip log at once and acknowledged, so that its runner goes, and
// it is stored in the event once the lock is gone, with its owner written
// into its log record. A desk that ends meanwhile (closed, killed) leaves its
// kept cards to the next desk on the computer, which stores them; nothing is
// lost and nothing is stored or logged twice.

#include "ArrivalFixture.h"

#include "../../data/HeldWriteLock.h"

#include "platform/Paths.h"
#include "platform/db/LockWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <map>
#include <optional>

namespace rdesk::test {
namespace {

// A process id no desk of this test has: a desk that has ended.
constexpr qint64 EndedDeskPid = 999999999;

// What a chip log record says of its card.
struct KeptLogRecord
{
    int chip = -1;
    int startNr = -1;
    int leg = -1;
};

class KeptCardsTest : public ArrivalFixture
{
protected:
    QString eventFile() const { return eventFolder(1) + QStringLiteral("/rdesk.db"); }
    QString chipLog() const { return RlyWKDaten->ChipLogFileName(0, 0); }

    std::vector<KeptLogRecord> logRecordsRead() const
    {
        std::vector<KeptLogRecord> records;
        TCardFile file;
        file.File.setFileName(chipLog());
        if (!file.File.open(QIODevice::ReadOnly))
            return records;
        for (qint64 i = 0; i < file.RecordCount(); ++i) {
            TTxtSITeilnSatz r(std::int32_t(i), 1, 0, ZeroTime, false);
            r.ReadRecord(file);
            records.push_back({r.SIKartenNr, r.CardStartNo, int(r.LogByte)});
        }
        return records;
    }
    // The lists of kept cards beside the chip log.
    QStringList keptLists() const
    {
        const QFileInfo log(chipLog());
        return log.dir().entryList({log.fileName() + QStringLiteral(".*.wait")}, QDir::Files);
    }
    QString ownList() const
    {
        return chipLog() + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
               + QStringLiteral(".wait");
    }
    QString listOf(qint64 pid) const { return chipLog() + QLatin1Char('.') + QString::number(pid) + QStringLiteral(".wait"); }
    // The desk ends: its arrival goes, and with `killed` its list lies there
    // as a desk of another process left it.
    void endDesk(bool killed, qint64 pid = EndedDeskPid)
    {
        arrival.reset();
        if (killed && QFile::exists(ownList())) {
            ASSERT_TRUE(QFile::rename(ownList(), listOf(pid)));
        }
    }

    // The wait for the lock is waited briefly anyway; shorter here.
    ShortBusyWait shortWait{30};
};

TEST_F(KeptCardsTest, AWaitingCardIsKeptAcknowledgedAndStoredOnceTheLockIsGone)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        read(siCard(1001, {31, 32, 33}, 60));
        EXPECT_TRUE(arrival->LockWaiting());
        EXPECT_EQ(arrival->Waiting(), 1);
        EXPECT_EQ(arrival->WaitingNotKept(), 0);
        // safe on this computer and acknowledged: the runner goes
        EXPECT_EQ(acks, std::vector<bool>{true});
        ASSERT_EQ(logRecordsRead().size(), 1u);
        EXPECT_EQ(logRecordsRead()[0].chip, 1001);
        EXPECT_TRUE(stored.empty());
        // tried again under the lock: kept and acknowledged once
        arrival->Run();
        EXPECT_EQ(logRecordsRead().size(), 1u);
        EXPECT_EQ(acks.size(), 1u);
    }
    arrival->Run();
    EXPECT_FALSE(arrival->LockWaiting());
    EXPECT_EQ(arrival->Waiting(), 0);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(team(1, QStringLiteral("Ziel1")).toInt(), 60 * Minute);
    EXPECT_EQ(acks.size(), 1u);
    // its one log record names its owner now
    const std::vector<KeptLogRecord> log = logRecordsRead();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].chip, 1001);
    EXPECT_EQ(log[0].startNr, 1);
    EXPECT_EQ(log[0].leg, 1);
    arrival.reset();
    EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();
    EXPECT_TRUE(messages.shown().isEmpty());
}

// While its cards wait, kept safe, the desk tries the lock again and again:
// each try after the first waits only a little, so the desk does not stand
// still for the moment of the first wait every time.
TEST_F(KeptCardsTest, TriesAgainUnderTheLockWaitOnlyALittle)
{
    constexpr int Tries = 10;
    addTeam(1, {1001, 1002, 1003});
    start();
    db::SetBusyWaitMs(0); // the program's own busy wait (set back at the end)
    HeldWriteLock desk(eventFile());
    ASSERT_TRUE(desk.held());
    read(siCard(1001, {31, 32, 33}, 60));
    ASSERT_TRUE(arrival->LockWaiting());
    const qint64 first = arrival->LockWaitedMs();
    EXPECT_GT(first, 0);
    for (int i = 0; i < Tries; ++i)
        arrival->Run();
    EXPECT_TRUE(arrival->LockWaiting());
    EXPECT_LT(arrival->LockWaitedMs() - first, Tries * TCardArrival::LockWaitMs / 2);
    EXPECT_EQ(acks.size(), 1u);
    EXPECT_EQ(logRecordsRead().size(), 1u);
}

// The desk is closed, or killed, while its card waits for the lock: the next
// desk on the computer stores it once the lock is gone.
TEST_F(KeptCardsTest, ACardKeptByADeskThatEndedIsStoredByTheNextDesk)
{
    addTeam(1, {1001, 1002, 1003});
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        const int leg = killed ? 3 : 2;
        start();
        {
            HeldWriteLock desk(eventFile());
            ASSERT_TRUE(desk.held());
            read(siCard(1000 + leg, {21 + 10 * leg, 22 + 10 * leg, 23 + 10 * leg}, 60 + leg));
            ASSERT_EQ(arrival->Waiting(), 1);
            endDesk(killed);
        }
        EXPECT_EQ(card(10 + leg, QStringLiteral("SICnt")).toInt(), 0);
        start();
        EXPECT_EQ(arrival->TakeOverKept(), 1);
        arrival->Run();
        EXPECT_EQ(arrival->Waiting(), 0);
        EXPECT_EQ(card(10 + leg, QStringLiteral("SICnt")).toInt(), 1);
        EXPECT_EQ(team(1, QStringLiteral("Ziel%1").arg(leg)).toInt(), (60 + leg) * Minute);
        const std::vector<KeptLogRecord> log = logRecordsRead();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().chip, 1000 + leg);
        EXPECT_EQ(log.back().startNr, 1);
        EXPECT_EQ(log.back().leg, leg);
        arrival.reset();
        EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();
    }
    EXPECT_EQ(logRecordsRead().size(), 2u);
    EXPECT_EQ(acks.size(), 2u); // each once, when it was kept
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A kept card is stored only into the event it was read for. A desk ended
// with a card kept; the next desk opens the event the card was read for, or
// another event of the same number (the first deleted or replaced since:
// another identity), or finds a list written before the notes named their
// event, or the card was kept for an event without identity (any such
// event, one deleted since, may have kept it). Only the first stores the
// card; the others refuse it and name it, and the log keeps it as it was
// read. Nothing is left to refuse again.
TEST_F(KeptCardsTest, AKeptCardIsStoredOnlyIntoTheEventItWasReadFor)
{
    struct Case
    {
        const char *name;
        bool sameEvent;
        bool unmarkedList;
        bool withoutIdentity = false;
    };
    const Case cases[] = {{"the same event", true, false},
                          {"another event of the number", false, false},
                          {"a list that names no event", true, true},
                          {"an event without identity", true, false, true}};
    addTeam(1, {1001, 1002, 1003});
    int chip = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++chip;
        start();
        if (c.withoutIdentity)
            arrival->Settings().EventId.clear();
        QByteArray list;
        {
            HeldWriteLock desk(eventFile());
            ASSERT_TRUE(desk.held());
            read(siCard(chip, {21 + 10 * (chip - 1000), 22 + 10 * (chip - 1000), 23 + 10 * (chip - 1000)}, 77));
            ASSERT_EQ(arrival->Waiting(), 1);
            QFile own(ownList());
            ASSERT_TRUE(own.open(QIODevice::ReadOnly));
            list = own.readAll();
            endDesk(true);
        }
        if (c.unmarkedList) {
            // record number and record, without the header and the event's mark
            const QByteArray note = list.right(8 + 32 + ChipLogRecordSize);
            QFile left(listOf(EndedDeskPid));
            ASSERT_TRUE(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
            left.write(note.left(8) + note.right(ChipLogRecordSize));
        }
        const qint64 logged = logRecordsRead().size();
        start();
        if (!c.sameEvent)
            arrival->Settings().EventId = QStringLiteral("another event");
        if (c.withoutIdentity)
            arrival->Settings().EventId.clear();
        const bool stores = c.sameEvent && !c.unmarkedList && !c.withoutIdentity;
        EXPECT_EQ(arrival->TakeOverKept(), stores ? 1 : 0);
        EXPECT_EQ(arrival->RefusedKeptChips(), stores ? QList<int>{} : QList<int>{chip});
        arrival->Run();
        EXPECT_EQ(card(10 + chip - 1000, QStringLiteral("SICnt")).toInt(), stores ? 1 : 0);
        EXPECT_EQ(team(1, QStringLiteral("Ziel%1").arg(chip - 1000)).toInt(), stores ? 77 * Minute : NoTime);
        // the log holds the card once: with its owner when stored, else as read
        const std::vector<KeptLogRecord> log = logRecordsRead();
        ASSERT_EQ(qint64(log.size()), logged);
        EXPECT_EQ(log.back().chip, chip);
        EXPECT_EQ(log.back().leg, stores ? chip - 1000 : 0);
        arrival.reset();
        EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();
        start();
        EXPECT_EQ(arrival->TakeOverKept(), 0);
        EXPECT_TRUE(arrival->RefusedKeptChips().isEmpty());
        arrival.reset();
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A card of another event is refused only once it stands in the chip log as
// it was read: where the log cannot be written (here it is no file at all)
// its note stays in the ended desk's list, none is named as kept in the log,
// and the next desk that reads cards refuses it then.
TEST_F(KeptCardsTest, ARefusedCardStaysNotedUntilTheLogHoldsIt)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        read(siCard(1001, {31, 32, 33}, 77));
        ASSERT_EQ(arrival->Waiting(), 1);
        endDesk(true);
    }
    // the log loses the card (set aside by hand) and cannot be written
    const QString aside = chipLog() + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(chipLog(), aside));
    ASSERT_TRUE(QDir().mkdir(chipLog()));
    start();
    arrival->Settings().EventId = QStringLiteral("another event");
    EXPECT_EQ(arrival->TakeOverKept(), 0);
    EXPECT_TRUE(arrival->RefusedKeptChips().isEmpty());
    arrival.reset();
    EXPECT_EQ(keptLists().size(), 1) << keptLists().join(u' ').toStdString();
    // with the log back, the next desk refuses it and the list goes
    ASSERT_TRUE(QDir().rmdir(chipLog()));
    ASSERT_TRUE(QFile::rename(aside, chipLog()));
    start();
    arrival->Settings().EventId = QStringLiteral("another event");
    EXPECT_EQ(arrival->TakeOverKept(), 0);
    EXPECT_EQ(arrival->RefusedKeptChips(), QList<int>{1001});
    arrival.reset();
    EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();
    EXPECT_EQ(logRecordsRead().back().chip, 1001);
}

// The note of a kept card is on the disk, and the list's name in its folder,
// before the station is told that the card was read: watched at every
// write-through to the disk and at each acknowledgement.
TEST_F(KeptCardsTest, TheNoteIsOnTheDiskBeforeTheCardIsAcknowledged)
{
    addTeam(1, {1001, 1002, 1003});
    QStringList calls;
    paths::setSyncTrace([&calls](const QString &name) { calls << name; });
    start();
    qint64 listSize = -1;
    arrival->Acknowledge = [&](bool) {
        calls << QStringLiteral("ack");
        listSize = QFileInfo(ownList()).size();
    };
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        read(siCard(1001, {31, 32, 33}, 60));
        read(siCard(1002, {41, 42, 43}, 70));
        ASSERT_EQ(arrival->Waiting(), 2);
    }
    paths::setSyncTrace({});
    const QString folderOfList = QFileInfo(ownList()).absolutePath();
    ASSERT_EQ(calls.count(QStringLiteral("ack")), 2) << calls.join(u' ').toStdString();
    const qsizetype firstAck = calls.indexOf(QStringLiteral("ack"));
    const qsizetype secondAck = calls.indexOf(QStringLiteral("ack"), firstAck + 1);
    const qsizetype named = calls.indexOf(folderOfList);
    const qsizetype firstNote = calls.indexOf(ownList());
    const qsizetype secondNote = calls.indexOf(ownList(), firstNote + 1);
    EXPECT_GE(named, 0) << calls.join(u' ').toStdString();
    EXPECT_LT(named, firstNote) << calls.join(u' ').toStdString();
    EXPECT_GE(firstNote, 0);
    EXPECT_LT(firstNote, firstAck) << calls.join(u' ').toStdString();
    EXPECT_GT(secondNote, firstAck) << calls.join(u' ').toStdString();
    EXPECT_LT(secondNote, secondAck) << calls.join(u' ').toStdString();
    EXPECT_GE(listSize, 2 * ChipLogRecordSize); // both notes were in the list at the second
    arrival->Run();
    EXPECT_EQ(stored.size(), 2u);
}

// The cards taken over from a desk that ended are told once they are
// handled: how many, and whom each was stored for; while they wait for the
// lock nothing is told yet.
TEST_F(KeptCardsTest, TheCardsTakenOverAreToldWithTheirOwners)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        read(siCard(1002, {41, 42, 43}, 70));
        read(siCard(1003, {51, 52, 53}, 80));
        endDesk(true);
    }
    start();
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        EXPECT_EQ(arrival->TakeOverKept(), 2);
        arrival->Run();
        EXPECT_TRUE(arrival->LockWaiting());
        EXPECT_TRUE(tookOver.empty());
    }
    arrival->Run();
    ASSERT_EQ(tookOver.size(), 1u);
    ASSERT_EQ(tookOver[0].size(), 2);
    EXPECT_EQ(tookOver[0][0].Chip, 1002);
    EXPECT_EQ(tookOver[0][0].Owner, QStringLiteral("Stnr 1  Lnr 2  Laeufer12"));
    EXPECT_EQ(tookOver[0][1].Chip, 1003);
    EXPECT_EQ(tookOver[0][1].Owner, QStringLiteral("Stnr 1  Lnr 3  Laeufer13"));
    // a card read afterwards is no card taken over
    read(siCard(1001, {31, 32, 33}, 60));
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(tookOver.size(), 1u);
    const QStringList lines = TakenOverCardsLines(tookOver[0]);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 2"))) << lines[0].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Chip 1003: Stnr 1  Lnr 3  Laeufer13"));
}

// A desk killed right after it stored a kept card, before it noted that:
// the next desk finds the card in the event, does not store it again and
// says that it was stored, and for whom. The killed desk had logged the
// card with its owner, or not yet: then its record, still as read, gets its
// owner now; it is never logged twice.
TEST_F(KeptCardsTest, AKeptCardTheEventHoldsAlreadyIsNotStoredAgain)
{
    addTeam(1, {1001, 1002, 1003});
    for (const bool logged : {true, false}) {
        SCOPED_TRACE(logged ? "logged with its owner" : "still as read in the log");
        const int leg = logged ? 1 : 2;
        const int chip = 1000 + leg;
        start();
        QByteArray list, log;
        {
            HeldWriteLock desk(eventFile());
            ASSERT_TRUE(desk.held());
            read(siCard(chip, {21 + 10 * leg, 22 + 10 * leg, 23 + 10 * leg}, 60));
            ASSERT_EQ(arrival->Waiting(), 1);
            QFile own(ownList());
            ASSERT_TRUE(own.open(QIODevice::ReadOnly));
            list = own.readAll();
            ASSERT_FALSE(list.isEmpty());
            QFile logFile(chipLog());
            ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
            log = logFile.readAll();
        }
        const std::size_t storedBefore = stored.size();
        arrival->Run();
        ASSERT_EQ(stored.size(), storedBefore + 1);
        endDesk(false);
        QFile left(listOf(EndedDeskPid));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        ASSERT_EQ(left.write(list), list.size());
        left.close();
        if (!logged) { // killed between its commit and its log record
            QFile logFile(chipLog());
            ASSERT_TRUE(logFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(logFile.write(log), log.size());
        }
        const qint64 records = logRecordsRead().size();

        start();
        tookOver.clear();
        EXPECT_EQ(arrival->TakeOverKept(), 1);
        arrival->Run();
        EXPECT_EQ(arrival->Waiting(), 0);
        EXPECT_EQ(stored.size(), storedBefore + 1);
        EXPECT_EQ(card(10 + leg, QStringLiteral("SICnt")).toInt(), 1);
        ASSERT_EQ(tookOver.size(), 1u);
        ASSERT_EQ(tookOver[0].size(), 1);
        EXPECT_EQ(tookOver[0][0].Chip, chip);
        EXPECT_EQ(tookOver[0][0].Owner, QStringLiteral("Stnr 1  Lnr %1  Laeufer1%1").arg(leg));
        EXPECT_TRUE(tookOver[0][0].StoredBefore);
        EXPECT_EQ(TakenOverCardsLines(tookOver[0]).value(1),
                  QStringLiteral("Chip %1: Stnr 1  Lnr %2  Laeufer1%2 (war bereits gespeichert)").arg(chip).arg(leg));
        const std::vector<KeptLogRecord> after = logRecordsRead();
        ASSERT_EQ(qint64(after.size()), records);
        EXPECT_EQ(after.back().chip, chip);
        EXPECT_EQ(after.back().startNr, 1);
        EXPECT_EQ(after.back().leg, leg);
        arrival.reset();
        EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A desk keeps a card while another desk holds the lock; meanwhile the
// chip log drops the cards of another event before it (set aside, another
// "Chips lesen" opening): the card, once stored, gets its owner in its
// record where the log holds it now, and stands in the log once.
TEST_F(KeptCardsTest, AKeptCardsRecordMovedInTheLogGetsItsOwnerWhereItIsNow)
{
    addTeam(1, {1001, 1002, 1003});
    {
        TTxtSITeilnSatz old(-1, 1, 0, ZeroTime, false);
        ASSERT_TRUE(old.FillFromControlCard(*siCard(1003, {51, 52, 53}, 80).SI));
        old.EventMark = ChipLogEventMark(QStringLiteral("an event deleted since"));
        QDir().mkpath(QFileInfo(chipLog()).path());
        ASSERT_TRUE(AppendChipLog(chipLog(), old));
    }
    start();
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        read(siCard(1001, {31, 32, 33}, 60));
        ASSERT_EQ(arrival->Waiting(), 1);
        ASSERT_EQ(logRecordsRead().size(), 2u);
        const TOtherEventsSetAside aside =
            SetAsideOtherEventsCards(chipLog(), ChipLogEventMark(UrWKCfg->EventId));
        EXPECT_EQ(aside.Chips, QList<int>{1003});
        ASSERT_EQ(logRecordsRead().size(), 1u);
    }
    arrival->Run();
    ASSERT_EQ(stored.size(), 1u);
    const std::vector<KeptLogRecord> log = logRecordsRead();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].chip, 1001);
    EXPECT_EQ(log[0].startNr, 1);
    EXPECT_EQ(log[0].leg, 1);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Cards read at random (known chips and, in silent mode, unknown ones for a
// reserve place) while another desk now and then holds the lock, the desk
// is now and then closed or killed and opened again, and now and then a
// card of another event (deleted since) lands in the log and the log's
// cards of other events are set aside (a desk opening). At the end every
// card read is in the event once and in the chip log once with its owner,
// every card was acknowledged once, every card of another event lies in a
// file set aside and none in the log, and no list of kept cards is left.
TEST_F(KeptCardsTest, RandomReadsLocksAndEndedDesksLoseNothingAndDoubleNothing)
{
    constexpr int Teams = 6;
    constexpr int Steps = 40;
    const int seeds = qEnvironmentVariableIsSet("RDESK_KEPT_CARDS_SEEDS")
                          ? qEnvironmentVariableIntValue("RDESK_KEPT_CARDS_SEEDS")
                          : 3;
    // (far above the chips of the seeds' teams, t * 100 + leg, for any number of seeds)
    int unknownChip = 700000000;
    int otherEventChip = 800000000;
    QList<int> otherEventChips;
    qint64 endedPid = EndedDeskPid;
    const QByteArray otherEvent = ChipLogEventMark(QStringLiteral("an event deleted since"));
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random{quint32(seed)};
        // Teams of their own per seed; team t has start number t.
        std::vector<std::pair<int, int>> unread; // team, leg
        // (ids far above the reserve teams the reserve places add)
        for (int t = 1000 * seed + 1; t <= 1000 * seed + Teams; ++t) {
            addTeam(t, {t * 100 + 1, t * 100 + 2, t * 100 + 3});
            for (int leg = 1; leg <= 3; ++leg)
                unread.push_back({t, leg});
        }
        struct Expected
        {
            int startNr, leg; // -1, 1: a reserve place
            WKZeit finish;
        };
        std::map<int, Expected> expected; // by chip
        const auto begin = [&] {
            start();
            arrival->Settings().SilentMode = true;
            arrival->TakeOverKept();
            arrival->Run();
        };
        const std::size_t acksBefore = acks.size();
        std::optional<HeldWriteLock> lock;
        begin();
        for (int step = 0; step < Steps; ++step) {
            const quint32 pick = random.bounded(100u);
            if (pick < 66) {
                const bool known = pick < 56 && !unread.empty();
                int chip = ++unknownChip;
                Expected e{-1, 1, (60 + step) * Minute};
                if (known) {
                    const std::size_t i = random.bounded(quint32(unread.size()));
                    const auto [t, leg] = unread[i];
                    unread.erase(unread.begin() + std::ptrdiff_t(i));
                    chip = t * 100 + leg;
                    e.startNr = t;
                    e.leg = leg;
                    // A team's runners finish leg after leg, in whatever order
                    // their cards are read (a card of the 24-hour clock read
                    // after a later finish of the leg before would lie in the
                    // next day).
                    e.finish = (60 * leg + step) * Minute;
                }
                if (!arrival) { // no desk is open to read it
                    if (known)
                        unread.push_back({e.startNr, e.leg});
                    continue;
                }
                expected[chip] = e;
                read(siCard(chip, {21 + 10 * e.leg, 22 + 10 * e.leg, 23 + 10 * e.leg}, int(e.finish / Minute)));
            } else if (pick < 90 && pick >= 84) {
                TTxtSITeilnSatz other(-1, 1, 0, ZeroTime, false);
                ASSERT_TRUE(other.FillFromControlCard(*siCard(++otherEventChip, {31, 32, 33}, 60).SI));
                other.EventMark = otherEvent;
                ASSERT_TRUE(AppendChipLog(chipLog(), other));
                otherEventChips << otherEventChip;
                const TOtherEventsSetAside aside =
                    SetAsideOtherEventsCards(chipLog(), ChipLogEventMark(UrWKCfg->EventId));
                EXPECT_EQ(aside.Chips, QList<int>{otherEventChip});
                EXPECT_FALSE(aside.Copy.isEmpty());
            } else if (pick < 84) {
                if (lock) {
                    lock.reset();
                    if (arrival)
                        arrival->Run();
                    else
                        begin(); // the desk opens once the other desk is done
                } else {
                    lock.emplace(eventFile());
                    ASSERT_TRUE(lock->held());
                }
            } else if (arrival) {
                // closed, or killed: its list lies there as another process left it
                endDesk(pick >= 95, ++endedPid);
                if (!lock)
                    begin();
            }
        }
        lock.reset();
        if (!arrival)
            begin();
        arrival->Run();
        EXPECT_EQ(arrival->Waiting(), 0);
        EXPECT_EQ(acks.size() - acksBefore, expected.size()); // each card once
        arrival.reset();
        EXPECT_TRUE(keptLists().isEmpty()) << keptLists().join(u' ').toStdString();

        // Against the event's rows and the log file as they lie on the disk.
        const std::shared_ptr<db::Database> events = db::Database::open(eventFolder(1));
        std::map<int, int> logged;
        std::map<int, KeptLogRecord> logOf;
        for (const KeptLogRecord &r : logRecordsRead()) {
            ++logged[r.chip];
            logOf[r.chip] = r;
        }
        QList<int> setAside;
        for (int k = 1; QFileInfo::exists(OtherEventsCopyName(chipLog(), k)); ++k) {
            TCardFile copy;
            copy.File.setFileName(OtherEventsCopyName(chipLog(), k));
            ASSERT_TRUE(copy.File.open(QIODevice::ReadOnly));
            for (qint64 i = 0; i < copy.RecordCount(); ++i) {
                TTxtSITeilnSatz r(std::int32_t(i), 1, 0, ZeroTime, false);
                r.ReadRecord(copy);
                setAside << r.SIKartenNr;
            }
        }
        EXPECT_EQ(setAside, otherEventChips);
        for (int chip : otherEventChips)
            EXPECT_EQ(logged[chip], 0) << chip;
        for (const auto &[chip, e] : expected) {
            SCOPED_TRACE(chip);
            EXPECT_EQ(events->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE SIKartenNr = ?"), {chip}).toInt(), 1);
            EXPECT_EQ(events->scalar(QStringLiteral("SELECT SICnt FROM SITeiln WHERE SIKartenNr = ?"), {chip}).toInt(), 1);
            EXPECT_EQ(logged[chip], 1);
            EXPECT_EQ(logOf[chip].startNr, e.startNr);
            EXPECT_EQ(logOf[chip].leg, e.leg);
            if (e.startNr > 0) {
                EXPECT_EQ(team(e.startNr, QStringLiteral("Ziel%1").arg(e.leg)).toInt(), e.finish);
            }
        }
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
}

} // namespace
} // namespace rdesk::test
