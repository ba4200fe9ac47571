// Card reading against a simulated station on a pseudo-terminal, through the
// same serial port code a real station uses.

#include "devices/sportident/SIV3ReadDriv.h"
#include "devices/cards/SIKarten.h"

#include "SIRefData.h"
#include "SIStationSim.h"
#include "../StretchedDeviceWaits.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// Returns eight card blocks, found by reference names built from the prefix: "sicard6_b" and 6
// give "sicard6_b6_data". A block without a reference frame becomes 128 bytes of 0xEE, so the
// simulator is handed a full set even when a card has only a few blocks on record.
std::array<QByteArray, 8> si6Blocks(const QString &prefix)
{
    const auto frames = siRefFrames();
    std::array<QByteArray, 8> blocks;
    for (int b = 0; b < 8; ++b) {
        const QString name = prefix + QString::number(b) + QStringLiteral("_data");
        blocks[b] = frames.contains(name) ? siRefImage(frames.value(name)) : QByteArray(128, char(0xEE));
    }
    return blocks;
}

// Returns the image by value, so a test can overwrite bytes of its own copy before giving it to
// the station, as the 36-punch test does.
QByteArray si5RealImage()
{
    return siRefImage(siRefFrames().value(QStringLiteral("sicard5_data")));
}

// Counts exact matches only: "1" does not count a longer command that merely begins with that
// byte.
int countCommands(const QList<QByteArray> &cmds, const QByteArray &cmd)
{
    return int(std::count(cmds.begin(), cmds.end(), cmd));
}

// Joins a real driver to the simulated station over the pseudo-terminal. DrvData moves the
// finished cards into cards and acknowledges them at once, so a test inserts a card and then waits
// for cards to grow. Members are destroyed in reverse order: the driver goes before its owner
// window, and the station before the terminal it writes to.
class SIReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a terminal.
        ASSERT_TRUE(pty.valid());
        owner.setWindowTitle(QStringLiteral("Zieleinlauf"));
        driver.reset(new TSIV3LeseTreiber(&owner));
        driver->ComPort().Port = cp::PortCustom;
        driver->ComPort().PortName = pty.devicePath();
        driver->ComPort().BaudRate = cp::Baud38400;
        QObject::connect(driver.get(), &TXstTreiber::DrvData, [this] {
            for (auto &c : static_cast<TSIV3LeseTreiber *>(driver.get())->TakeCards())
                cards.push_back(std::move(c));
            // The hold must begin before Acknowledge writes the ACK, or the station could take it
            // first. The exchange clears the flag in the same step, so one setting delays the ACK
            // of one card.
            if (std::exchange(holdNextAck, false))
                station.holdCommands(true);
            reader()->Acknowledge(true);
        });
    }
    // The cast is valid because SetUp puts a TSIV3LeseTreiber into driver. After a test has reset
    // or released driver this returns null.
    TSIV3LeseTreiber *reader() { return static_cast<TSIV3LeseTreiber *>(driver.get()); }
    // Connected is checked with no waiting, so StartSession must have finished its handshake when
    // it returns. The ASSERT leaves only this helper; the calling test goes on after a failed
    // start.
    void startSession()
    {
        reader()->StartSession();
        ASSERT_TRUE(reader()->ComPort().Connected());
    }

    TestFolder folder;
    ScriptedMessageService messages;
    PseudoTerminal pty;
    // Built from pty, so it has to be declared after it: members are constructed in the order of
    // their declaration.
    SIStationSim station{pty};
    QWidget owner;
    TXstTreiberPtr driver;
    // Owns the cards taken from the driver, in the order they were read. Tests that loop clear it
    // between passes.
    std::vector<std::unique_ptr<TControlCard>> cards;
    // The station leaves the ACK of the next card read, and what follows it,
    // on the line until the test releases it (holdCommands(false)).
    bool holdNextAck = false;
};

} // namespace

// Follows one card through the whole exchange: read, decoded, acknowledged, and reported as
// removed. The first and last punch are compared, so a shift anywhere in the punch list shows up.
TEST_F(SIReadTest, SICard5IsReadDecodedAndAcknowledged)
{
    startSession();
    station.insertSI5(si5RealImage());
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    const TControlCard &card = *cards[0];
    EXPECT_EQ(card.CardKind, 5);
    EXPECT_EQ(card.CardNumber, 304243);
    EXPECT_EQ(card.PunchesHeld(), 10);
    EXPECT_EQ(card.Punches[0], (TSITimeRecord{36, 0, 400590}));
    EXPECT_EQ(card.Punches[9], (TSITimeRecord{59, 0, 401040}));
    EXPECT_EQ(card.FinishRecord.Time, 5040);
    // The ACK releases the card; the station reports it removed.
    EXPECT_TRUE(eventually([&] { return station.acks() == 1 && !reader()->CardInField; }));
    // CardKind falls back to 0 with the removal, while the card already taken keeps its own kind
    // of 5.
    EXPECT_EQ(reader()->CardKind, 0);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A reader started again after its program died: the station's report of
// the last card pulled (or of a card put in) still waits on the line. It is
// no answer to the handshake; the reader starts and reads the next card.
TEST_F(SIReadTest, CardReportsWaitingOnTheLineDoNotFailTheStart)
{
    for (const QByteArray &report : {QByteArray("FO"), QByteArray("FOFO")}) {
        SCOPED_TRACE(report.toStdString());
        // Reports are two bytes long, so "FOFO" goes out as two frames, "FO" at 0 and "FO" at 2.
        for (qsizetype i = 0; i < report.size(); i += 2)
            station.sendFrame(report.mid(i, 2));
        // The driver's port is still closed at this point. The wait lets the report reach the line
        // first, so that it is already there when the session opens the port.
        ASSERT_TRUE(eventually([&] { return station.lastFrameSentNs() != 0; }));
        QTest::qWait(50);
        // Created anew in each pass and before the start, so it also catches an error raised
        // during the handshake itself.
        QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
        startSession();
        QTest::qWait(50);
        EXPECT_EQ(errors.count(), 0);
        EXPECT_TRUE(messages.shown().isEmpty());
        station.insertSI5(si5RealImage());
        ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
        EXPECT_EQ(cards[0]->CardNumber, 304243);
        // The card must be out before the port is closed, or its removal would fall into the next
        // pass as one more waiting report.
        ASSERT_TRUE(eventually([&] { return !reader()->CardInField; }));
        cards.clear();
        reader()->ClosePort();
    }
}

// The next runner puts in a card before the station has taken the ACK of
// the card before: the late ACK belongs to the card pulled, and the new
// card is read with no error.
TEST_F(SIReadTest, ACardPutInBeforeTheStationTookTheLastAcknowledgementIsRead)
{
    // Runs the same overlap with both block selections, as the selection decides which blocks are
    // asked for.
    for (const QString &selection : {QStringLiteral("8"), QStringLiteral("6")}) {
        SCOPED_TRACE(selection.toStdString());
        reader()->SI6BlockSelection = selection;
        startSession();
        QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
        // Has to be set before the card goes in, because the DrvData handler reads it when that
        // card is delivered.
        holdNextAck = true;
        station.insertSI5(si5RealImage());
        ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
        // The order makes the overlap: the second card is inserted while the ACK of the first is
        // still held, and only then is the station allowed to take it.
        station.insertSI6(si6Blocks(QStringLiteral("sicard6_b")), 821003);
        station.holdCommands(false);
        ASSERT_TRUE(eventually([&] { return cards.size() == 2; }));
        EXPECT_EQ(cards[0]->CardNumber, 304243);
        EXPECT_EQ(cards[1]->CardNumber, 821003);
        EXPECT_EQ(cards[1]->PunchesHeld(), 5);
        EXPECT_TRUE(eventually([&] { return !reader()->CardInField; }));
        EXPECT_EQ(errors.count(), 0);
        EXPECT_TRUE(messages.shown().isEmpty());
        cards.clear();
        reader()->ClosePort();
    }
}

// Checks that the block number in a frame, and not its place in the answer, decides where its data
// goes. Taken by position, block 7 would be decoded as block 0 and the card number and names would
// be wrong.
TEST_F(SIReadTest, SICard6With64PunchesReadsBlocksByTheirNumbers)
{
    startSession();
    // Block frames in an unusual order: each is taken by its block number.
    station.setBlock8Order({7, 0, 6});
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_b")), 821003);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    const TControlCard &card = *cards[0];
    EXPECT_EQ(card.CardKind, 6);
    EXPECT_EQ(card.CardNumber, 821003);
    EXPECT_EQ(card.OwnerFamilyName(), QStringLiteral("Marique"));
    EXPECT_EQ(card.OwnerFirstName(), QStringLiteral("Robert"));
    ASSERT_EQ(card.PunchesHeld(), 5);
    EXPECT_EQ(card.Punches[0], (TSITimeRecord{31, 3, 355890}));
    EXPECT_EQ(card.Punches[4], (TSITimeRecord{35, 3, 356350}));
    EXPECT_EQ(card.FinishRecord, (TSITimeRecord{10, 3, 356520}));
    const auto cmds = station.commands();
    // One request is enough: the five punches lie in the blocks of that answer, so block 2 is not
    // asked for.
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x08", 2)), 1);
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x02", 2)), 0);
}

TEST_F(SIReadTest, SICard6With192PunchesKeepsEveryPunch)
{
    startSession();
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_192p_b")), 821003);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    const TControlCard &card = *cards[0];
    ASSERT_EQ(card.PunchesHeld(), 101);
    // Index 64 is punch 65, the first one that comes from block 2. The time is ten times the
    // card's value: 0x904f is 36943, which gives 369430.
    EXPECT_EQ(card.Punches[64], (TSITimeRecord{35, 3, 10 * 0x904f}));
    // The last of the 101 punches. Its code of 634 does not fit in one byte, so this also proves
    // that the higher bits of the code are kept.
    EXPECT_EQ(card.Punches[100].Code, 634);
    EXPECT_EQ(card.OwnerFamilyName(), QStringLiteral("Marique"));
    // Blocks 2 and 3 hold punches 65 to 101; blocks 4 and 5 are not needed.
    const auto cmds = station.commands();
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x02", 2)), 1);
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x03", 2)), 1);
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x04", 2)), 0);
}

// With autosend on, the station delivers the blocks unasked. The simulator gets 0 as the number,
// so the 821003 expected below can only come from the blocks themselves.
TEST_F(SIReadTest, SICard6SentByTheStationItself)
{
    startSession();
    station.setAutosend(true);
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_192p_b")), 0);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0]->CardNumber, 821003);
    EXPECT_EQ(cards[0]->PunchesHeld(), 101);
    EXPECT_EQ(cards[0]->Punches[100].Code, 634);
    // The reader must take the blocks as they arrive; a request of its own would show up here.
    EXPECT_EQ(countCommands(station.commands(), QByteArray("a\x08", 2)), 0);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIReadTest, BadChecksumIsRefusedAndTheCardReadAgain)
{
    startSession();
    station.corruptNextCardReplies(1);
    station.insertSI5(si5RealImage());
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0]->CardNumber, 304243);
    EXPECT_EQ(cards[0]->PunchesHeld(), 10);
    // One damaged reply costs one repeat: the first "1" brings the bad frame, the second the good
    // one.
    EXPECT_EQ(countCommands(station.commands(), "1"), 2);
    EXPECT_TRUE(messages.shown().isEmpty());

    // SI-card 6 blocks as well, once the first card is out.
    ASSERT_TRUE(eventually([&] { return station.acks() == 1 && !reader()->CardInField; }));
    // Two damaged replies fall into one answer of several block frames, so a single repeat is
    // enough and the count at the end is 2, not 3.
    station.corruptNextCardReplies(2);
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_b")), 821003);
    // The lambda lists the commands the station received, in hex. It runs only when the assertion
    // fails, since the message is built only then.
    ASSERT_TRUE(eventually([&] { return cards.size() == 2; })) << [&] {
        std::string s;
        for (const QByteArray &c : station.commands())
            s += c.toHex(' ').toStdString() + " | ";
        return s;
    }();
    EXPECT_EQ(cards[1]->PunchesHeld(), 5);
    EXPECT_EQ(countCommands(station.commands(), QByteArray("a\x08", 2)), 2);
}

// Sets the limit of the repeats: with three bad replies in a row the reader gives up after the
// third "1", reports one read error and delivers no card.
TEST_F(SIReadTest, CardThatNeverReadsCleanIsAReadError)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    station.corruptNextCardReplies(3);
    station.insertSI5(si5RealImage());
    // A first-try session leaves errors going to the owner.
    ASSERT_TRUE(eventually([&] { return errors.count() == 1; }));
    EXPECT_EQ(reader()->LastError, xst::ErrRead);
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(countCommands(station.commands(), "1"), 3);
}

// A block frame with a good checksum but the wrong number must end the read. Decoded as the
// requested block, its bytes would become punches that nobody made.
TEST_F(SIReadTest, UnexpectedBlockNumberIsAnErrorNotAPunch)
{
    reader()->SI6BlockSelection = QStringLiteral("6");
    startSession();
    // Set after the start, since a session that starts on the first try sends its errors to the
    // owner. With false the error appears as a message, which the test can then count.
    reader()->AsyncErrors = false;
    // The station answers the request for block 6 with block 5.
    station.answerBlockWith(6, 5);
    // The answer is queued before the card goes in, because the message opens while the read is
    // running and needs its reply at once.
    messages.answer(int(MsgButton::OK), QStringLiteral("SI-Station : Lesefehler"));
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_b")), 821003);
    ASSERT_TRUE(eventually([&] { return messages.shown().size() == 1; }));
    EXPECT_TRUE(cards.empty());
}

TEST_F(SIReadTest, SilentStationGivesOneMessageAndAClosedPort)
{
    station.setSilent(true);
    messages.answer(int(MsgButton::OK), QStringLiteral("SI-Station nicht bereit"));
    // Called directly, not through startSession, which would fail the test on the closed port. The
    // message must have been shown by the time the call returns, so no waiting follows.
    reader()->StartSession();
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("SI-Station nicht bereit"));
    EXPECT_FALSE(reader()->ComPort().Connected());
    // The search for the station also tries 4800 baud. After a failure the setting must be back at
    // the configured speed.
    EXPECT_EQ(reader()->ComPort().BaudRate, cp::Baud38400);
    // One handshake for each of the two speeds.
    EXPECT_EQ(countCommands(station.commands(), "q"), 2);
}

TEST_F(SIReadTest, SlowStationAt4800BaudIsFoundAndRead)
{
    station.setBaud(4800, true);
    startSession();
    // SetUp configured 38400, so the lower value proves that the driver changed the speed during
    // the handshake and kept it.
    EXPECT_EQ(reader()->ComPort().BaudRate, cp::Baud4800);
    EXPECT_TRUE(messages.shown().isEmpty());
    station.insertSI5(si5RealImage());
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0]->CardNumber, 304243);
}

TEST_F(SIReadTest, OnlinePunchesWithGoodAndBadCrc)
{
    startSession();
    QSignalSpy data(driver.get(), &TXstTreiber::DrvData);
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    // fromHex skips the blank. The CRC is computed over these ten bytes and added high byte first,
    // which makes a frame of twelve.
    QByteArray s = QByteArray::fromHex("53051f050102000100 06");
    const std::uint16_t crc = TXstTreiber::CalcCrc(s);
    QByteArray good = s + QByteArray(1, char(crc >> 8)) + QByteArray(1, char(crc & 0xFF));
    QByteArray bad = good;
    // Index 11 is the low byte of the CRC. The punch data stays intact, so nothing but the CRC
    // check can refuse this frame.
    bad[11] = char(bad[11] ^ 0x5A);
    station.sendFrame(good);
    station.sendFrame(bad);
    station.sendFrame(QByteArray::fromHex("54051f0501020001000600 00"));
    // Three frames give two data signals and one error. The list below holds the first and the
    // third punch; the bad one leaves no entry.
    ASSERT_TRUE(eventually([&] { return data.count() == 2 && errors.count() == 1; }));
    ASSERT_EQ(reader()->OnlinePunches.Count(), 2);
    EXPECT_EQ(*reader()->OnlinePunches[0], (TOnlineStempel{false, 31, 0x050102, 2, 434563}));
    EXPECT_TRUE(reader()->OnlinePunches[1]->FromT);
}

TEST_F(SIReadTest, ExtendedProtocolStationIsNamed)
{
    startSession();
    reader()->AsyncErrors = false;
    messages.answer(int(MsgButton::OK), QStringLiteral("erweiterte Protokoll"));
    const auto frames = siRefFrames();
    // Sent raw because the reference frame already has its STX and ETX. It is sent twice to show
    // that the second copy, arriving after the error, brings no second message.
    station.sendRaw(frames.value(QStringLiteral("startup_answer")));
    station.sendRaw(frames.value(QStringLiteral("startup_answer")));
    ASSERT_TRUE(eventually([&] { return messages.shown().size() == 1; }));
    EXPECT_TRUE(eventually([&] { return !reader()->ComPort().Connected(); }));
    // Gives the second frame time to do harm before the count is checked again.
    QTest::qWait(100);
    EXPECT_EQ(messages.shown().size(), 1);
}

TEST_F(SIReadTest, ClosingTheOwnerDuringAWaitEndsTheExchangeSafely)
{
    startSession();
    station.setSilent(true);
    // Deletes itself when closed, so it must be on the heap and cannot be the fixture's owner,
    // which is a plain member.
    auto *closable = new QWidget;
    closable->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> ownerAlive(closable);
    auto *d = new TSIV3LeseTreiber(closable);
    QPointer<TSIV3LeseTreiber> driverAlive(d);
    d->ComPort().Port = cp::PortCustom;
    d->ComPort().PortName = pty.devicePath();
    driver.reset(); // the fixture's driver frees the port
    // StartSession handles events while it waits, so this timer fires in the middle of the
    // exchange and closes the window under the running call.
    QTimer::singleShot(300, closable, [closable] { closable->close(); });
    // Lengthens the device waits, so that the time check below can tell a wait ended by the
    // closing from one that simply ran out.
    StretchedDeviceWaits stretched;
    QElapsedTimer t;
    t.start();
    d->StartSession(); // would wait for a silent station, at both speeds
    EXPECT_LT(t.elapsed(), StretchedDeviceWaits::ShortestWaitMs); // ended by the closing, not by the wait
    EXPECT_TRUE(messages.shown().isEmpty());
    // Both QPointers turn null once the objects are deleted. d must not be used after
    // StartSession, as it may already be gone.
    EXPECT_TRUE(eventually([&] { return ownerAlive.isNull() && driverAlive.isNull(); }));
}

TEST_F(SIReadTest, FreeingTheDriverDuringAWaitEndsTheExchangeSafely)
{
    startSession();
    station.setSilent(true);
    QPointer<TXstTreiber> alive(driver.get());
    // The smart pointer gives up ownership, so the timer's Free is the only one; otherwise the
    // fixture would free the driver again.
    TXstTreiber *d = driver.release();
    QTimer::singleShot(200, [d] { TXstTreiber::Free(d); });
    // Closes the session opened above, so StartSession has to open the port again and wait for a
    // station that is now silent.
    d->ComPort().Disconnect();
    static_cast<TSIV3LeseTreiber *>(d)->StartSession();
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_TRUE(eventually([&] { return alive.isNull(); }));
}

TEST(SIReadDebug, TraceIsSwitchedOnByTheSettings)
{
    TestFolder folder;
    {
        // Lives in its own block, so it is gone before the setting is written and the second
        // driver is built.
        TSIV3LeseTreiber plain(nullptr);
        EXPECT_FALSE(plain.Debug);
        EXPECT_FALSE(plain.isVisible());
    }
    IniFile ini(paths::settingsFile());
    ini.writeBool(QStringLiteral("ComPort"), QStringLiteral("Debug"), true);
    // The file must be saved before the next driver is constructed, because Debug is already
    // expected to be set right after construction.
    ASSERT_TRUE(ini.save());
    TSIV3LeseTreiber driver(nullptr);
    EXPECT_TRUE(driver.Debug);
    EXPECT_TRUE(XstGlobalDebug());
    EXPECT_TRUE(driver.isVisible());
    // The empty card image is dumped, block by block.
    EXPECT_TRUE(driver.DumpMemo()->toPlainText().startsWith(QStringLiteral("Block 0   00 00")));
    driver.TraceBytes(QByteArray::fromHex("ff0202480303"), false);
    EXPECT_TRUE(driver.TraceMemo()->toPlainText().contains(QStringLiteral("S  FF 02 02 48 03 03")));
    driver.close();
    // The switch is shared by the whole process; closing the window turns it off, so it does not
    // carry over into later tests.
    EXPECT_FALSE(XstGlobalDebug());
}

TEST_F(SIReadTest, SICard5PunchesBeyondThirtyShowTheEmptyTimeLikeTheOthers)
{
    // An SI-card 5 with 36 punches: 30 with their time, the last six (codes
    // in the first byte of blocks 2..7) without one.
    QByteArray image = si5RealImage();
    // Byte 23 holds the number of the next free punch, one more than the punches present: 37
    // stands for 36.
    image[23] = char(37);
    for (int i = 1; i <= 30; ++i) {
        // Five punches of three bytes fill bytes 1 to 15 of a 16-byte block, starting with block
        // 2. Punch 1 gives b = 2, p = 1 and bytes 33 to 35; punch 6 gives b = 3, p = 1 and bytes
        // 49 to 51; punch 30 ends at byte 127.
        const int b = (i - 1) / 5 + 2;
        const int p = i % 5 == 0 ? 5 : i % 5;
        image[16 * b + 3 * p - 2] = char(30 + i);
        image[16 * b + 3 * p - 1] = char(0x0F);
        image[16 * b + 3 * p] = char(i);
    }
    // Uses byte 0 of each block, which the loop above leaves free: punch 31 goes to byte 32, punch
    // 36 to byte 112. The codes are 131 to 136.
    for (int i = 31; i <= 36; ++i)
        image[16 * (i - 29)] = char(100 + i);
    startSession();
    station.insertSI5(image);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    ASSERT_EQ(cards[0]->PunchesHeld(), 36);

    TSITeilnSatz record(-1, 0, 0, 0, false);
    ASSERT_TRUE(record.FillFromControlCard(*cards[0]));
    ASSERT_EQ(record.Punches.Count(), 36);
    EXPECT_EQ(record.PunchCodeText(0), QStringLiteral("31"));
    // The first and last punch with a time mark the ends of the group that must not show the empty
    // time.
    for (int i : {0, 29}) {
        EXPECT_FALSE(record.PunchTimeText(i).isEmpty()) << i;
        EXPECT_NE(record.PunchTimeText(i), QStringLiteral("0.00")) << i;
    }
    // Indexes start at 0 and punches at 1, so index 30 is punch 31 with code 131, which is 101 +
    // 30.
    for (int i = 30; i < 36; ++i) {
        EXPECT_EQ(record.PunchCodeText(i), QString::number(101 + i)) << i;
        EXPECT_EQ(record.PunchTimeText(i), QStringLiteral("0.00")) << i;
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIReadTest, SICard6In192PunchModeAnswersBlock8WithAllEightBlocks)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    station.setMode192(true);
    const auto blocks = si6Blocks(QStringLiteral("sicard6_192p_b"));
    station.insertSI6(blocks, 821003);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    const TControlCard &card = *cards[0];
    EXPECT_EQ(card.CardNumber, 821003);
    ASSERT_EQ(card.PunchesHeld(), 101);
    EXPECT_EQ(card.Punches[64], (TSITimeRecord{35, 3, 10 * 0x904f}));
    EXPECT_EQ(card.Punches[100].Code, 634);
    EXPECT_EQ(card.OwnerFamilyName(), QStringLiteral("Marique"));
    // One exchange: the blocks of the answer are not asked for again.
    auto cmds = station.commands();
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x08", 2)), 1);
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x02", 2)), 0);
    EXPECT_EQ(countCommands(cmds, QByteArray("a\x03", 2)), 0);

    // No frame of the answer is left over as a card sent by the station.
    QTest::qWait(300);
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(errors.count(), 0);

    // The next card is read as well.
    ASSERT_TRUE(eventually([&] { return station.acks() == 1 && !reader()->CardInField; }));
    station.insertSI6(blocks, 821003);
    ASSERT_TRUE(eventually([&] { return cards.size() == 2; }));
    EXPECT_EQ(cards[1]->PunchesHeld(), 101);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIReadTest, SICard6In192PunchModeSentByTheStationItself)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    station.setAutosend(true);
    station.setMode192(true);
    // The number 0 again makes the blocks the only source of the card number.
    station.insertSI6(si6Blocks(QStringLiteral("sicard6_192p_b")), 0);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0]->CardNumber, 821003);
    EXPECT_EQ(cards[0]->PunchesHeld(), 101);
    EXPECT_EQ(cards[0]->Punches[100].Code, 634);
    QTest::qWait(300);
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(countCommands(station.commands(), QByteArray("a\x02", 2)), 0);
}

TEST_F(SIReadTest, CardInsertedWhileTheSICard6ReadWaitsIsRead)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    // The runner pulls the first card before the station answers, and the
    // next runner puts in the next card while the read still waits (the
    // timer runs inside the read's wait).
    station.setHoldBlockReplies(true);
    const auto blocks = si6Blocks(QStringLiteral("sicard6_b"));
    auto next = blocks; // the same memory under another number
    // Bytes 10 to 13 of block 0 hold the card number, highest byte first: 00 0C 87 0C is 821004,
    // one more than the first card's 0C 87 0B.
    next[0][10] = 0;
    next[0][11] = char(0x0C);
    next[0][12] = char(0x87);
    next[0][13] = char(0x0C); // 821004
    StretchedDeviceWaits stretched;
    QElapsedTimer t;
    t.start();
    bool pulledDuringTheWait = false;
    // Records first that the read was still waiting, then lets the station answer again before the
    // second card goes in, so that card can be read.
    QTimer::singleShot(400, [&] {
        pulledDuringTheWait = reader()->SI6ReadRunning;
        station.setHoldBlockReplies(false);
        station.removeCard();
        station.insertSI6(next, 821004);
    });
    station.insertSI6(blocks, 821003);
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_TRUE(pulledDuringTheWait);
    // The wait for the pulled card ended when it was pulled, before the
    // block wait ran out, and the next card was read.
    EXPECT_LT(t.elapsed(), TSIV3LeseTreiber::BlockWaitMs * StretchedDeviceWaits::Factor);
    EXPECT_EQ(cards[0]->CardNumber, 821004);
    EXPECT_EQ(cards[0]->PunchesHeld(), 5);
    // One request for each card: the first was left unanswered, the second brought the blocks.
    EXPECT_EQ(countCommands(station.commands(), QByteArray("a\x08", 2)), 2);
    // The pulled card was reported as not read.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(reader()->LastError, xst::ErrRead);
}

TEST_F(SIReadTest, AfterLineNoiseTheFirstCardIsRead)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    // The seeds also serve as the expected count, as cards and acks are not reset: after seed 2
    // there are two of each. New seeds must keep counting up from 1.
    for (unsigned seed : {1u, 2u, 3u}) {
        station.sendNoise(40, seed);
        QTest::qWait(50);
        station.insertSI5(si5RealImage());
        ASSERT_TRUE(eventually([&] { return cards.size() == seed; })) << "seed " << seed;
        EXPECT_EQ(cards.back()->CardNumber, 304243);
        ASSERT_TRUE(eventually([&] { return station.acks() == int(seed) && !reader()->CardInField; }));
    }
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIReadTest, StationSilentMidReadTurnsTheLampRedAndTheReaderReopensThePort)
{
    startSession();
    QSignalSpy errors(driver.get(), &TXstTreiber::DrvError);
    reader()->ReopenIntervalMs = 200;
    // Shortens the driver's shared wait to one second to keep the test quick; the last line puts
    // back 5 for the tests that follow.
    XstWaitTime() = 1;
    // The station announces a card and then stops answering.
    station.setSilent(true);
    station.insertSI5(si5RealImage());
    ASSERT_TRUE(eventually([&] { return errors.count() >= 1; }));
    EXPECT_EQ(reader()->LastError, xst::ErrNotReady);
    // The read has ended with the lamp red, the port closed, and no second
    // error for the same read.
    ASSERT_TRUE(eventually([&] { return !reader()->SI6ReadRunning && reader()->Reopening(); }));
    EXPECT_EQ(reader()->Led()->Color(), QColor(255, 0, 0));
    EXPECT_EQ(errors.count(), 1);
    // The station answers again: the port is reopened and cards are read.
    station.setSilent(false);
    ASSERT_TRUE(eventually([&] { return reader()->ComPort().Connected() && !reader()->Reopening(); }));
    EXPECT_EQ(reader()->Led()->Color(), QColor(0, 255, 0));
    EXPECT_TRUE(reader()->AutomaticMode);
    station.insertSI5(si5RealImage());
    ASSERT_TRUE(eventually([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards[0]->CardNumber, 304243);
    // Still the one error of the broken read: losing and reopening the port adds none.
    EXPECT_EQ(errors.count(), 1);
    XstWaitTime() = 5;
}

TEST_F(SIReadTest, ReopeningThePortIsBoundedAndEndsWithAMessage)
{
    startSession();
    reader()->AsyncErrors = false;
    reader()->ReopenIntervalMs = 100;
    reader()->ReopenTries = 3;
    XstWaitTime() = 1;
    station.setSilent(true);
    // Two answers for two messages: the first for the broken read, the second for giving up after
    // the last try.
    messages.answer(mrOk, QStringLiteral("SI-Station nicht bereit"));
    messages.answer(mrOk, QStringLiteral("SI-Station nicht bereit"));
    // The handshake of startSession has already sent a "q", so only the difference counts the
    // tries.
    const int qBefore = countCommands(station.commands(), "q");
    station.insertSI5(si5RealImage());
    // The read's "nicht bereit", then three tries, then the message that
    // the station still does not answer (four waits of a second run out
    // before it).
    ASSERT_TRUE(eventually([&] { return messages.shown().size() == 2; }, 4 * 1000 + 10000));
    EXPECT_EQ(countCommands(station.commands(), "q") - qBefore, 3);
    EXPECT_FALSE(reader()->Reopening());
    EXPECT_FALSE(reader()->ComPort().Connected());
    EXPECT_EQ(reader()->Led()->Color(), QColor(255, 0, 0));
    // Four times the reopen interval of 100 ms, long enough for a fourth try to show if the limit
    // did not hold.
    QTest::qWait(400);
    EXPECT_EQ(countCommands(station.commands(), "q") - qBefore, 3);
    XstWaitTime() = 5;
}
