// The Emit driver against simulated 250 Readers, MTRs and ETRs on
// pseudo-terminals, through the program's own serial port.

#include "EmitPeer.h"
#include "EmitTestData.h"
#include "../StretchedDeviceWaits.h"

#include "devices/emit/EmitDriv.h"
#include "platform/CPDrv.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// An owner window with its driver on the peer's line.
struct Rig
{
    // Declared first and so destroyed last: the folder is still there when the messages, the peer
    // and the owner window go.
    TestFolder folder;
    ScriptedMessageService messages;
    EmitPeer peer;
    // A plain pointer, because a test may close the window and have it deleted; such a test must
    // set this to nullptr before the rig ends.
    QWidget *owner = new QWidget;
    // Belongs to the owner window and is deleted with it. The QPointer turns null then, which lets
    // a test see that the driver is gone.
    QPointer<TEmitTreiber> driver;

    // `settings`: text of the application settings file written first.
    Rig(EmitPeer::Kind kind, quint8 type, const QByteArray &settings = {}) : peer(kind)
    {
        // Must be written before the driver is constructed below, so that the driver finds these
        // settings from its start.
        if (!settings.isEmpty())
            folder.write(QFileInfo(paths::settingsFile()).fileName(), settings);
        owner->setAttribute(Qt::WA_DeleteOnClose);
        owner->setWindowTitle(QStringLiteral("Zieleinlauf"));
        driver = new TEmitTreiber(owner, type);
        // Set after construction, in place of the port the driver chose for itself: the custom
        // port is opened by name, here the peer's end of the pseudo-terminal.
        driver->ComPort()->Port = cp::PortCustom;
        driver->ComPort()->PortName = peer.portName();
    }
    // Runs before the members are destroyed, so the driver goes down with its owner while the
    // peer's line and the message service still exist. Deleting nullptr does nothing.
    ~Rig() { delete owner; }

    // Numbers of the cards not yet taken, in the order the driver holds them; tests compare the
    // list whole, so order and repeats count.
    QList<int> cardNumbers() const
    {
        QList<int> out;
        for (const TEmitControlCard &c : driver->Cards())
            out.append(c.CardNo);
        return out;
    }
};

// Ten entries that differ by seed: code 0 at time 0, eight controls, then the reader's punch 250.
// The control codes stay within 31 to 230 and so never collide with 0 or 250. Seed 1 begins with
// code 31 + 20 = 51 at 107, ends its controls with 142 at 786, and has 250 at 4001.
QList<QPair<int, int>> someControls(int seed)
{
    QList<QPair<int, int>> e{{0, 0}};
    for (int i = 1; i <= 8; ++i)
        e.append({31 + (seed * 7 + i * 13) % 200, seed * 10 + i * 97});
    e.append({250, 4000 + seed});
    return e;
}

} // namespace

// The first Emit opening takes the SportIdent station's port only from the
// settings file of an earlier version, which kept one port for both; in a new
// program folder it starts from its own defaults (the first port, the MTR's
// speed) instead of the station's port and speed.
TEST(EmitDriver, TheFirstOpeningTakesTheStationsPortOnlyFromAnEarlierVersionsFile)
{
    for (const bool earlierVersion : {false, true}) {
        SCOPED_TRACE(earlierVersion ? "a settings file of an earlier version" : "a new program folder");
        TestFolder folder;
        if (earlierVersion) {
            folder.write(QFileInfo(paths::settingsFile()).fileName(),
                         "[ComPort]\r\nV10Port=0\r\nV10PortName=/dev/ttyUSB0\r\nV10Baudrate=10\r\n");
        } else {
            // The counterpart case: the station's port is saved by the present program, at 38400.
            // Neither the port nor the speed may turn up in the Emit driver created below.
            TCommPortDriver station; // as the SportIdent reading driver leaves it
            station.Port = cp::PortCustom;
            station.PortName = QStringLiteral("/dev/ttyUSB0");
            station.BaudRate = cp::Baud38400;
            ASSERT_TRUE(station.SavePortSettings());
        }
        QWidget owner;
        auto *driver = new TEmitTreiber(&owner, EmitMTR);
        EXPECT_EQ(driver->ComPort()->DevicePath(),
                  earlierVersion ? QStringLiteral("/dev/ttyUSB0") : QStringLiteral("/dev/ttyS0"));
        // 9600 in both cases: even from the earlier version's file only the port is taken over,
        // not the speed.
        EXPECT_EQ(driver->ComPort()->BaudRateValue(), 9600);
    }
}

TEST(EmitDriver, ReaderStreamOfTwentyCardsWithNoiseRepeatsAndFFCardGivesEachCardOnce)
{
    Rig rig(EmitPeer::Kind::Reader250, EmitReader250);
    ASSERT_TRUE(rig.peer.ok());
    QSignalSpy data(rig.driver.data(), &TEmitTreiber::DrvData);
    rig.driver->StartSession();
    ASSERT_TRUE(rig.driver->PortOpen());

    QList<int> expected;
    QByteArray stream;
    for (int i = 0; i < 20; ++i) {
        const quint32 no = i == 7 ? 208639u : 300000u + quint32(i) * 11; // 208639 ends in 0xFF
        expected.append(int(no));
        const QByteArray frame = build250Record(no, someControls(i));
        // One, two or three copies in turn, so the 20 cards come as 39 frames and the driver has
        // to drop 19 repeats.
        for (int rep = 0; rep <= i % 3; ++rep)
            stream += frame;
        // Noise between cards: plain bytes and a lone 0xFF.
        stream += QByteArray("\x13\x37\xff\x42", 4).left(1 + i % 4);
    }
    // The noise is encoded together with the frames, so it becomes the bytes written above only
    // once the encoding is undone.
    rig.peer.sendSlowly(xor250(stream), 97, 3);
    // Twenty cards alone would not do: the last card is sent twice, and its second copy may still
    // be on the way. Waiting for the end of sending and a little longer gives a wrong 21st card
    // time to appear.
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() >= 20 && rig.peer.allSent(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(rig.cardNumbers(), expected);
    EXPECT_GE(data.size(), 1);
    EXPECT_TRUE(rig.messages.shown().isEmpty());
    EXPECT_EQ(rig.driver->LastError(), 0);
    // Taking hands over the cards and empties the driver's list, unlike Cards(), which leaves them
    // there.
    const QList<TEmitControlCard> taken = rig.driver->TakeCards();
    EXPECT_EQ(taken.size(), 20);
    EXPECT_TRUE(rig.driver->Cards().isEmpty());
    // Card 7 is the one whose number ends in 0xFF. Its tenth entry is the 250 punch, so the record
    // was read to its end and not cut at that byte.
    EXPECT_EQ(taken[7].Entries[9].Code, EmitReaderCode);
}

TEST(EmitDriver, SameCardReadAgainAfterItWasTakenAwayGivesACardAgain)
{
    Rig rig(EmitPeer::Kind::Reader250, EmitReader250);
    rig.driver->StartSession();
    const QByteArray frame = xor250(build250Record(208639, someControls(3)));
    rig.peer.send(frame + frame);
    ASSERT_TRUE(eventually([&] { return rig.peer.allSent(); }));
    // Half the window, so the next frame still counts as the same reading.
    QTest::qWait(TEmitTreiber::RepeatWindowMs / 2);
    rig.peer.send(frame); // still lying on the reader
    // Longer than the repeat window since the last frame. The bytes sent afterwards are the same
    // as before; only the pause makes them a new card.
    QTest::qWait(TEmitTreiber::RepeatWindowMs + 300);
    EXPECT_EQ(rig.cardNumbers(), QList<int>{208639});
    rig.peer.send(frame); // read again
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() == 2; }));
}

TEST(EmitDriver, CapturesOverTheLineGiveTheExpectedCards)
{
    // One line per capture with the cards it must give, in order. A partial record gives neither a
    // card nor a message, whether it follows a whole one or comes alone.
    const struct {
        const char *file;
        EmitPeer::Kind kind;
        quint8 type;
        QList<int> cards;
    } cases[] = {
        {"emit250_208560_single.hex", EmitPeer::Kind::Reader250, EmitReader250, {208560}},
        {"emit250_208560_206853_double.hex", EmitPeer::Kind::Reader250, EmitReader250, {208560, 206853}},
        {"emit250_208560_plus_partial.hex", EmitPeer::Kind::Reader250, EmitReader250, {208560}},
        {"emit250_partial_only.hex", EmitPeer::Kind::Reader250, EmitReader250, {}},
        {"mtr4_208560_online.hex", EmitPeer::Kind::MTR, EmitMTR, {208560}},
        {"mtr4_208560_206853_online.hex", EmitPeer::Kind::MTR, EmitMTR, {208560, 206853}},
        {"mtr4_216123_history_spool.hex", EmitPeer::Kind::MTR, EmitMTR, {216123}},
    };
    // Collects card 208560 across the cases, in table order; the checks after the loop rely on
    // that order.
    QList<TEmitControlCard> card208560;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Rig rig(c.kind, c.type);
        // Set before the session starts, because an MTR session begins by asking for the status
        // and waits for the answer.
        rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
        rig.driver->StartSession();
        ASSERT_TRUE(rig.driver->PortOpen());
        const QByteArray bytes = emitCapture(QString::fromLatin1(c.file));
        // An unreadable capture would otherwise let the case that expects no cards pass without
        // testing anything.
        ASSERT_FALSE(bytes.isEmpty());
        rig.peer.send(bytes);
        EXPECT_TRUE(eventually([&] { return rig.peer.allSent(); }));
        // Needed above all where no card is expected: the list is empty from the start, so a card
        // that should not come must be given time to show up.
        QTest::qWait(150);
        EXPECT_EQ(rig.cardNumbers(), c.cards);
        EXPECT_TRUE(rig.messages.shown().isEmpty());
        if (!c.cards.isEmpty() && c.cards[0] == 208560)
            card208560.append(rig.driver->Cards().first());
    }
    // Card 208560 read by the 250 Reader and by the MTR: the same controls
    // up to the first reference punch.
    ASSERT_EQ(card208560.size(), 5); // three by the reader, two by the MTR
    for (const TEmitControlCard &c : card208560) {
        // Entries 0 to 18, nineteen in number. Later entries are left out of the comparison.
        for (int i = 0; i <= 18; ++i)
            EXPECT_EQ(c.Entries[i], card208560[0].Entries[i]) << "entry " << i + 1;
    }
    // Indices 0 to 2 come from the three reader captures, 3 and 4 from the two MTR captures.
    // Reordering the table would break these checks.
    EXPECT_EQ(card208560[0].DeviceType, EmitReader250);
    EXPECT_EQ(card208560[3].DeviceType, EmitMTR);
    EXPECT_EQ(card208560[3].DeviceId, 14209u);
}

TEST(EmitDriver, MtrStatusClockClearAndReadOut)
{
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    QDateTime mtrClock, pcTime;
    rig.driver->ReadMTRStatus(mtrClock, pcTime);
    EXPECT_EQ(rig.driver->MTRStatus().MTRId, 14209u);
    EXPECT_EQ(mtrClock, QDateTime(QDate(2019, 12, 8), QTime(19, 51, 53)));
    EXPECT_TRUE(pcTime.isValid());
    EXPECT_TRUE(rig.driver->AutoDispatch());
    EXPECT_FALSE(rig.driver->AsyncErrors());
    EXPECT_EQ(TEmitTreiber::WaitTime(), 2);
    // value(0) gives an empty array when nothing was sent, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(rig.peer.commands().value(0), QByteArray("/ST"));

    {
        // 95 ms into second 2 is too late to send that second, so the driver sets the clock to
        // 10:15:03. The braces limit the fixed clock to this one call.
        FixedClock clock(QDateTime(QDate(2024, 5, 4), QTime(10, 15, 2, 95)));
        ScopedClock scoped(&clock);
        EXPECT_TRUE(rig.driver->SetMTRClock());
    }
    // Year without century, month, day, hour, minute and second, one byte each: 0x18 is 24, and
    // the last byte is 3, the second after the fixed clock's.
    EXPECT_TRUE(eventually([&] { return rig.peer.clockBytes.size() == 6; }));
    EXPECT_EQ(rig.peer.clockBytes, QByteArray("\x18\x05\x04\x0a\x0f\x03", 6));

    rig.peer.stored = {buildMTRCard(208560, someControls(1)), buildMTRCard(206853, someControls(2)),
                       buildMTRCard(216123, someControls(3))};
    // The three stored cards become packages 67, 68 and 69. Asking from 68 on therefore leaves out
    // 208560 and gives the other two.
    rig.peer.firstPackage = 67;
    rig.driver->SendCommand(rig.driver->SendFromCommand(68));
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() == 2; }));
    EXPECT_EQ(rig.cardNumbers(), (QList<int>{206853, 216123}));

    // Put in place before the clearing, so that the status the driver holds afterwards reports
    // package 0 instead of the number from the capture.
    rig.peer.status = buildMTRStatus(14209, QByteArray("\x18\x05\x04\x0a\x0f\x03", 6), 0, 0, 0);
    EXPECT_TRUE(rig.driver->ClearMTRBackup());
    EXPECT_EQ(rig.driver->MTRStatus().RecentPackage, 0u);
    EXPECT_TRUE(rig.peer.stored.isEmpty());
    EXPECT_EQ(rig.driver->Cards().size(), 2); // cards not taken stay
    EXPECT_TRUE(rig.messages.shown().isEmpty());
}

TEST(EmitDriver, TimeoutReportsNotReadyAndClosesThePortKeepingUntakenCards)
{
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    rig.driver->StartSession();
    ASSERT_TRUE(rig.driver->PortOpen());
    // A card is left waiting on purpose: both kinds of time-out below must leave it in the list.
    rig.peer.send(emitCapture(QStringLiteral("mtr4_208560_online.hex")));
    ASSERT_TRUE(eventually([&] { return rig.driver->Cards().size() == 1; }));

    // The owner wants asynchronous errors: the device start reports by signal.
    rig.peer.answers = false;
    // Created before the session starts, so that an error reported during the start is counted
    // too.
    QSignalSpy errors(rig.driver.data(), &TEmitTreiber::DrvError);
    rig.driver->SetAsyncErrors(true);
    rig.driver->StartSession();
    EXPECT_TRUE(eventually([&] { return errors.size() == 1; }));
    EXPECT_EQ(rig.driver->LastError(), TEmitTreiber::ErrNotReady);
    EXPECT_FALSE(rig.driver->PortOpen());
    EXPECT_EQ(rig.cardNumbers(), QList<int>{208560});
    EXPECT_EQ(rig.driver->Led()->Color(), QColor(Qt::red));

    // Without asynchronous errors the message is shown and the port closed.
    rig.driver->SetAsyncErrors(false);
    // The answer has to be lined up before the call that shows the message. That none is pending
    // afterwards proves the message came.
    rig.messages.answer(mrOk, QStringLiteral("Emit nicht bereit"));
    // With the message already shown, the exception only unwinds the caller; the driver's state is
    // checked after it.
    EXPECT_THROW(rig.driver->SendAndWait(StatusCommand()), ESilentAbort);
    EXPECT_EQ(rig.messages.pendingAnswers(), 0);
    EXPECT_EQ(rig.driver->LastError(), TEmitTreiber::ErrNotReady);
    EXPECT_FALSE(rig.driver->PortOpen());
    EXPECT_EQ(rig.cardNumbers(), QList<int>{208560});
}

TEST(EmitDriver, ReadErrorReinitialisesTheDeviceAndKeepsCards)
{
    Rig rig(EmitPeer::Kind::Reader250, EmitReader250);
    rig.driver->StartSession();
    QByteArray bad = build250Record(1002, someControls(2));
    // One flipped bit damages the content but not the length, so the next frame begins where it
    // should and card 1003 must still be read.
    bad[50] = char(bad[50] ^ 0x10);
    rig.messages.answer(mrOk, QStringLiteral("Lesefehler"));
    rig.peer.send(xor250(build250Record(1001, someControls(1)) + bad + build250Record(1003, someControls(3))));
    EXPECT_TRUE(eventually([&] { return rig.messages.pendingAnswers() == 0; }));
    QTest::qWait(200);
    EXPECT_EQ(rig.cardNumbers(), (QList<int>{1001, 1003}));
    EXPECT_EQ(rig.driver->LastError(), TEmitTreiber::ErrRead);
    EXPECT_TRUE(rig.driver->PortOpen()); // re-initialised
    // LastError still holds the read error here, yet the port is open again and takes new cards.
    rig.peer.send(xor250(build250Record(1004, someControls(4))));
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() == 3; }));
}

TEST(EmitDriver, MtrReadErrorAsksForTheStatusAgain)
{
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    rig.driver->StartSession();
    QByteArray bad = buildMTRCard(4711, someControls(1));
    bad[100] = char(bad[100] ^ 0x20);
    rig.messages.answer(mrOk, QStringLiteral("Emit : Lesefehler"));
    rig.peer.send(buildMTRCard(4710, someControls(0)) + bad);
    // The first "/ST" comes from starting the session, the second from the re-initialisation after
    // the damaged card.
    EXPECT_TRUE(eventually([&] { return rig.peer.commands().size() == 2; }));
    EXPECT_EQ(rig.peer.commands(), (QList<QByteArray>{"/ST", "/ST"})); // re-initialised
    EXPECT_EQ(rig.cardNumbers(), QList<int>{4710});
    EXPECT_TRUE(eventually([&] { return rig.driver->AutoDispatch(); }));
    EXPECT_TRUE(rig.driver->PortOpen());

    // The MTR no longer answers the re-initialisation: not ready, port closed.
    rig.peer.answers = false;
    rig.messages.answer(mrOk, QStringLiteral("Emit : Lesefehler"));
    // Two messages in this order: first the read error of the card, then the failed
    // re-initialisation, since the peer has stopped answering.
    rig.messages.answer(mrOk, QStringLiteral("Emit nicht bereit"));
    rig.peer.send(bad);
    EXPECT_TRUE(eventually([&] { return rig.messages.pendingAnswers() == 0; }));
    // Waited for separately, because a used-up answer only shows that the message appeared, not
    // that the port is closed yet.
    EXPECT_TRUE(eventually([&] { return !rig.driver->PortOpen(); }));
    EXPECT_EQ(rig.driver->LastError(), TEmitTreiber::ErrNotReady);
    EXPECT_EQ(rig.cardNumbers(), QList<int>{4710});
}

TEST(EmitDriver, EtrPollCycle)
{
    Rig rig(EmitPeer::Kind::ETR, EmitETR);
    // Two lines wait at the ETR: the 'A' line gives no card but is acknowledged like the other,
    // and the 'K' line brings card 206853.
    rig.peer.lines = {buildETRLine('A', QByteArray(10, ' '), build250Record(1, {})),
                      buildETRLine('K', "065:07    ", build250Record(206853, someControls(5)))};
    QSignalSpy data(rig.driver.data(), &TEmitTreiber::DrvData);
    rig.driver->StartSession();
    // Checked without waiting: the first poll cycle runs inside StartSession. The signal, in
    // contrast, may come later and is waited for below.
    EXPECT_EQ(rig.cardNumbers(), QList<int>{206853});
    // The line's "065:07" counts minutes past the hour: 65 minutes and 7 seconds are 1:05:07.
    EXPECT_EQ(rig.driver->Cards().first().ReadTime.time(), QTime(1, 5, 7));
    // Each "?" fetches a line and each "+" acknowledges it; the third "?" finds nothing more and
    // ends the cycle.
    EXPECT_EQ(rig.peer.commands(), (QList<QByteArray>{"?\r", "+\r", "?\r", "+\r", "?\r"}));
    EXPECT_TRUE(eventually([&] { return data.size() == 1; }));
    EXPECT_EQ(rig.driver->Led()->Color(), QColor(0, 255, 0));

    // A line of an unknown kind: acknowledged, read error, no more polling.
    rig.peer.lines = {buildETRLine('J', QByteArray(10, ' '), build250Record(2, {}))};
    QSignalSpy errors(rig.driver.data(), &TEmitTreiber::DrvError);
    rig.driver->SetAsyncErrors(true);
    // The new line is fetched only by the next poll, so the time limit has to include a whole poll
    // interval.
    EXPECT_TRUE(eventually([&] { return errors.size() == 1; }, TEmitTreiber::PollIntervalMs + 10000)); // next cycle
    EXPECT_EQ(rig.driver->LastError(), TEmitTreiber::ErrRead);
    EXPECT_EQ(rig.peer.commands().last(), QByteArray("+\r"));
    // Taken once polling has stopped. The same count after more than another interval shows that
    // no further "?" went out.
    const auto count = rig.peer.commands().size();
    // Unasked lines while polling stands still are dropped, not piled up.
    QByteArray flood;
    // 200 lines must be no fewer than MaxQueuedRecords, otherwise the queue would never reach its
    // limit; raise this number if that constant grows beyond it.
    for (int i = 0; i < 200; ++i)
        flood += "-\r";
    rig.peer.send(flood);
    EXPECT_TRUE(eventually([&] { return rig.driver->QueuedRecords() == TEmitTreiber::MaxQueuedRecords; }));
    QTest::qWait(TEmitTreiber::PollIntervalMs + 300);
    EXPECT_EQ(rig.peer.commands().size(), count);
    EXPECT_EQ(rig.driver->QueuedRecords(), TEmitTreiber::MaxQueuedRecords);
    EXPECT_EQ(rig.driver->Cards().size(), 1);
}

TEST(EmitDriver, ClosingTheOwnerDuringAWaitEndsTheWaitAndDeletesAfterwards)
{
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    rig.peer.answers = false;
    rig.owner->show();
    QPointer<QWidget> owner = rig.owner;
    // Fires inside the event loop that the driver runs while it waits, so the window closes in the
    // middle of the driver's own call.
    QTimer::singleShot(150, owner, [owner] { owner->close(); });
    // Lengthens the device waits while it lives, so that a wait ended by the closing can be told
    // from one that ran out.
    StretchedDeviceWaits stretched;
    QElapsedTimer t;
    t.start();
    QDateTime mtrClock, pcTime;
    rig.driver->ReadMTRStatus(mtrClock, pcTime); // waits for "/ST"
    // Closing only schedules the deletion. Were the driver deleted at once, the call would return
    // into a destroyed object.
    EXPECT_FALSE(rig.driver.isNull()); // still alive under its own call
    // A wait ended by closing is no device error, so no "not ready" is recorded.
    EXPECT_EQ(rig.driver->LastError(), 0);
    // The wait ended early, not by its time-out (the wait for the clock's
    // moment before it takes under a second).
    EXPECT_LT(t.elapsed(), StretchedDeviceWaits::ShortestWaitMs);
    EXPECT_TRUE(eventually([&] { return owner.isNull(); }));
    EXPECT_TRUE(rig.driver.isNull());
    // The window has deleted itself; without this the rig's destructor would delete it a second
    // time.
    rig.owner = nullptr;
}

TEST(EmitDriver, NextClockInstant)
{
    // The two numbers bound the part of a second, in milliseconds, in which a time may be used as
    // it is. At 45 with 0 to 80 it stays; at 95 it moves to the next second, 1 ms after the lower
    // bound. The year's last day lets that step carry through to the date.
    const QDate d(2024, 12, 31);
    EXPECT_EQ(TEmitTreiber::NextClockInstant(QDateTime(d, QTime(10, 15, 2, 95)), 0, 80),
              QDateTime(d, QTime(10, 15, 3, 1)));
    EXPECT_EQ(TEmitTreiber::NextClockInstant(QDateTime(d, QTime(10, 15, 2, 45)), 0, 80),
              QDateTime(d, QTime(10, 15, 2, 45)));
    EXPECT_EQ(TEmitTreiber::NextClockInstant(QDateTime(d, QTime(23, 59, 59, 950)), 0, 80),
              QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 1)));
    // The length is given because the text holds zero bytes: without it the array would end after
    // the day byte.
    EXPECT_EQ(ClockCommand(TEmitTreiber::NextClockInstant(QDateTime(d, QTime(23, 59, 59, 950)), 0, 80)),
              QByteArray("/SC\x19\x01\x01\x00\x00\x00", 9));
    // The lower bound itself lies outside: at exactly 100 the result is 101 of the next second,
    // not of the same one.
    EXPECT_EQ(TEmitTreiber::NextClockInstant(QDateTime(d, QTime(10, 0, 0, 100)), 100, 180),
              QDateTime(d, QTime(10, 0, 1, 101)));
}

TEST(EmitDriver, DebugModeTraceAndDebugFile)
{
    // Must be set before the rig creates its driver. It is withdrawn right after, yet debug mode
    // stays on: the request counts at construction, and later drivers shall not inherit it.
    TEmitTreiber::SetDebugRequested(true);
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    TEmitTreiber::SetDebugRequested(false);
    EXPECT_TRUE(TEmitTreiber::DebugMode());
    EXPECT_TRUE(rig.driver->isVisible());

    QPlainTextEdit *trace = rig.driver->Trace();
    trace->clear();
    rig.driver->TraceBytes(QByteArray(100, '\x5a'), true);
    const QStringList lines = trace->toPlainText().split(QLatin1Char('\n'));
    // The 100 bytes wrap after 84, leaving 16 for the second line, which carries no direction
    // mark. The assertion guards the access to lines[1].
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" R  5A")));
    EXPECT_EQ(lines[0].count(QStringLiteral(" 5A")), 84);
    EXPECT_EQ(lines[1], QStringLiteral(" 5A").repeated(16));
    trace->clear();
    rig.driver->TraceBytes(StatusCommand(), false);
    EXPECT_EQ(trace->toPlainText(), QStringLiteral("S  2F 53 54"));

    // The debug file goes to the log folder.
    FixedClock clock(QDateTime(QDate(2024, 5, 4), QTime(9, 8, 7)));
    ScopedClock scoped(&clock);
    // Only marks the debug file as wanted; OpenDebugFile then creates it and takes its name from
    // the fixed clock, which is why the clock is set first.
    rig.driver->SetDebugFileOpen(true);
    rig.driver->OpenDebugFile();
    const QString name = rig.folder.path() + QStringLiteral("/Log/EmitDebug_20240504_090807.txt");
    EXPECT_EQ(rig.driver->DebugFileName(), name);
    rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    rig.driver->StartSession();
    rig.peer.send(emitCapture(QStringLiteral("mtr4_208560_online.hex")));
    ASSERT_TRUE(eventually([&] { return rig.driver->Cards().size() == 1; }));
    // Closed before reading, so that what was logged is in the file.
    rig.driver->CloseDebugFile();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("S  2F 53 54")));
    EXPECT_TRUE(text.contains(QStringLiteral("***** Status Device MTR Id 14209")));
    EXPECT_TRUE(text.contains(QStringLiteral("Batt 0 RecPac 4158629825 OldPac 67 CurrSess 4158629819")));
    EXPECT_TRUE(text.contains(QStringLiteral("---------- ECard no. 208560  27/2014")));
    EXPECT_TRUE(text.contains(QStringLiteral("Device MTR Id 14209  Timestamp ")));
    EXPECT_TRUE(text.contains(QStringLiteral("  0 0:00  31 2:48  33 7:48")));

    // A double click prints the trace; here on a PDF printer.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(rig.folder.file(QStringLiteral("trace.pdf")));
    rig.driver->PrintTrace(printer);
    // A missing file has size 0, so this also fails when nothing was printed.
    EXPECT_GT(QFileInfo(rig.folder.file(QStringLiteral("trace.pdf"))).size(), 500);

    // Closing the trace window ends debug mode for every driver.
    rig.driver->close();
    EXPECT_FALSE(TEmitTreiber::DebugMode());
    EXPECT_FALSE(rig.driver->isVisible());
}

TEST(EmitDriver, DebugModeBySettingAndDebugFileThatCannotBeCreated)
{
    {
        // In a block of its own, so this rig with its settings folder is gone before the next one
        // brings other settings.
        Rig off(EmitPeer::Kind::MTR, EmitMTR, "[ComPort]\r\nDebug=0\r\n");
        EXPECT_FALSE(TEmitTreiber::DebugMode());
    }
    Rig rig(EmitPeer::Kind::MTR, EmitMTR, "[ComPort]\r\nDebug=1\r\n");
    EXPECT_TRUE(TEmitTreiber::DebugMode());
    // A file stands where the folder should be, so creating the debug file fails whatever rights
    // the user has.
    rig.folder.write(QStringLiteral("NoFolder"), "a file, not a folder");
    TEmitTreiber::SetDebugFolder(rig.folder.file(QStringLiteral("NoFolder")));
    rig.driver->SetDebugFileOpen(true);
    rig.messages.answer(mrOk, QStringLiteral("Could not open Emit Debug file"));
    EXPECT_THROW(rig.driver->OpenDebugFile(), ESilentAbort);
    // The failed opening takes back the wish for a debug file, so the driver does not go on as if
    // one were open.
    EXPECT_FALSE(rig.driver->DebugFileOpen());
    // The folder is a static setting shared by the drivers; left as it is, it would reach into
    // later tests.
    TEmitTreiber::SetDebugFolder({});
    // Debug mode, too, outlives the rig; closing the trace window switches it off for the tests
    // that follow.
    rig.driver->close();
}

namespace {

// Message boxes that stay open for a while, as a user reads them: the event
// loop runs meanwhile. Counts the boxes and how deep they were nested.
class ModalMessages final : public MessageService
{
public:
    // Remembers the service in place and takes over; the destructor puts it back. An object of
    // this class must therefore end before the service it replaced, so declare it after the rig.
    ModalMessages() : m_previous(&MessageService::instance()) { MessageService::setInstance(this); }
    ~ModalMessages() override { MessageService::setInstance(m_previous); }
    int show(const MessageRequest &request) override
    {
        texts.append(request.text);
        ++m_depth;
        // Recorded before the loop runs: a second message arriving during the loop enters show()
        // again and raises the depth to 2.
        maxDepth = std::max(maxDepth, m_depth);
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        --m_depth;
        return mrOk;
    }
    QStringList texts;
    int maxDepth = 0;

private:
    MessageService *m_previous;
    int m_depth = 0;
};

} // namespace

TEST(EmitDriver, DamagedCardOnTheReaderGivesOneMessageAfterItsRecordsAreDispatched)
{
    Rig rig(EmitPeer::Kind::Reader250, EmitReader250);
    rig.driver->StartSession();
    ASSERT_TRUE(rig.driver->PortOpen());
    ModalMessages boxes;
    QByteArray bad = build250Record(1002, someControls(2));
    bad[50] = char(bad[50] ^ 0x10);
    // A good card, then the damaged card lying on the reader: its frame
    // comes again and again.
    rig.peer.send(xor250(build250Record(1001, someControls(1)) + bad));
    // The damaged frame comes 13 times in all, the last after 1200 ms, and some copies arrive
    // while the 300 ms message is open. The timers use local variables by reference, so the wait
    // below must outlast them.
    for (int i = 1; i <= 12; ++i)
        QTimer::singleShot(i * 100, &rig.peer, [&] { rig.peer.send(xor250(bad)); });
    QTest::qWait(1600);
    EXPECT_TRUE(eventually([&] { return boxes.texts.size() >= 1; }));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Emit : Lesefehler")});
    EXPECT_EQ(boxes.maxDepth, 1);
    EXPECT_EQ(rig.cardNumbers(), QList<int>{1001});
    // The repeated frames count as one damaged record, just as they give one message.
    EXPECT_EQ(rig.driver->DamagedRecords(), 1);
    // The next card is read.
    rig.peer.send(xor250(build250Record(1003, someControls(3))));
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() == 2; }));
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(EmitDriver, MtrRecordCutShortDoesNotLoseTheNextCard)
{
    Rig rig(EmitPeer::Kind::MTR, EmitMTR);
    rig.peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    rig.driver->StartSession();
    ASSERT_TRUE(rig.driver->PortOpen());
    rig.messages.answer(mrOk, QStringLiteral("Emit : Lesefehler"));
    // The next card's bytes follow directly after the first 120 bytes of card 4711, without a
    // pause. The driver has to find the start of 4712 inside what it took for the rest of 4711.
    rig.peer.send(buildMTRCard(4710, someControls(0)) + buildMTRCard(4711, someControls(1)).left(120)
                  + buildMTRCard(4712, someControls(2)) + buildMTRCard(4713, someControls(3)));
    EXPECT_TRUE(eventually([&] { return rig.driver->Cards().size() == 3; }));
    EXPECT_EQ(rig.cardNumbers(), (QList<int>{4710, 4712, 4713}));
    EXPECT_TRUE(eventually([&] { return rig.messages.pendingAnswers() == 0; }));
    // Re-initialised once the MTR was quiet; the cards stay.
    EXPECT_TRUE(eventually([&] { return rig.peer.commands().size() == 2; }));
    // Both are needed: the port may be open while the answer to the second "/ST" is still awaited.
    EXPECT_TRUE(eventually([&] { return rig.driver->AutoDispatch() && rig.driver->PortOpen(); }));
    EXPECT_EQ(rig.cardNumbers(), (QList<int>{4710, 4712, 4713}));
    EXPECT_EQ(rig.messages.shown().size(), 1);
}
