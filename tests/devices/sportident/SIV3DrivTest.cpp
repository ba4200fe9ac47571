// Station driver: system data and backup memory read-out against a simulated
// station on a pseudo-terminal.

#include "devices/sportident/SIV3Driv.h"
#include "platform/Errors.h"

#include "SIRefData.h"
#include "SIStationSim.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// A 6-byte punch record: card series byte, TD, time low, time high, card
// number low, card number high.
QByteArray rec6(int card, std::uint8_t td, int seconds)
{
    QByteArray r(6, 0);
    // Card 500000 is 0x07A120, so the record gets 07 here, then 20 and A1 in its last two bytes.
    r[0] = char(card / 65536);
    r[1] = char(td);
    r[2] = char(seconds & 0xFF);
    r[3] = char(seconds >> 8);
    r[4] = char(card & 0xFF);
    r[5] = char((card >> 8) & 0xFF);
    return r;
}

class SIStationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // terminal.
        ASSERT_TRUE(pty.valid());
        driver.reset(new TSIV3Treiber(&owner));
        driver->ComPort().Port = cp::PortCustom;
        driver->ComPort().PortName = pty.devicePath();
        // Must equal the simulator's default speed of 38400, or it leaves every request
        // unanswered.
        driver->ComPort().BaudRate = cp::Baud38400;
        station()->AutomaticMode = false;
    }
    TSIV3Treiber *station() { return static_cast<TSIV3Treiber *>(driver.get()); }

    TestFolder folder;
    ScriptedMessageService messages;
    PseudoTerminal pty;
    // Member order matters, as destruction runs backwards: the driver goes first, and the
    // simulator joins its thread while the terminal still exists.
    SIStationSim sim{pty};
    QWidget owner;
    TXstTreiberPtr driver;
};

} // namespace

TEST_F(SIStationTest, SystemDataByVersion)
{
    QSignalSpy stationSignal(driver.get(), &TXstTreiber::DrvStation);
    TPostenDaten rec;
    station()->ReadSystemData(rec);
    EXPECT_EQ(station()->StationSoftVersion, 580);
    EXPECT_EQ(rec.SoftVersion, QStringLiteral("580"));
    // 123456, sent by the simulator as 00 01 E2 40. At version 580 the four bytes are one number,
    // used for both fields.
    EXPECT_EQ(rec.BoardNumber, 0x0001E240);
    EXPECT_EQ(rec.MCNumber, 0x0001E240);
    EXPECT_EQ(rec.HWFunction, 5);
    EXPECT_EQ(rec.ProdDate.date(), QDate(2005, 6, 17));
    EXPECT_TRUE(rec.CfgValid);
    EXPECT_TRUE(rec.ActiveOn);
    EXPECT_TRUE(rec.RTClock);
    EXPECT_EQ(rec.BMS, 128);
    EXPECT_EQ(stationSignal.count(), 1);
    EXPECT_TRUE(station()->SystemBlockText().startsWith(QStringLiteral("$00h: 00 01 E2 40 05")));

    sim.setSoftVersion("265");
    station()->ReadSystemData(rec);
    EXPECT_EQ(station()->StationSoftVersion, 265);
    // At version 265 the same four bytes are read as two words, 0x0001 for the board and 0xE240
    // for the controller.
    EXPECT_EQ(rec.BoardNumber, 1);
    EXPECT_EQ(rec.MCNumber, 0xE240);

    sim.setSoftVersion("x1y");
    station()->ReadSystemData(rec);
    // A version text that isn't a number falls back to 240.
    EXPECT_EQ(station()->StationSoftVersion, 240);

    station()->ReadModeData(1, rec);
    // The simulator serves this entry from system block 13, with its default mode and code.
    EXPECT_EQ(rec.Modes[1].ModeId, 2);
    EXPECT_EQ(rec.Modes[1].CodeNr, 31);
    EXPECT_TRUE(rec.Modes[1].SCTraining);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIStationTest, StationModeNamesAccessAndSwitchOff)
{
    EXPECT_EQ(StationModeName(0, 'M'), QStringLiteral("Master-Station"));
    EXPECT_EQ(StationModeName(0, 'S'), QStringLiteral("Normale Station"));
    // The second argument changes the meaning: mode 0 is the master station only under 'M'.
    EXPECT_EQ(StationModeName(4, 'M'), QStringLiteral("Normale Station"));
    EXPECT_EQ(StationModeName(2, 'M'), QStringLiteral("Thermo-Drucker"));
    station()->SetAccessMode('M');
    station()->SwitchOff();
    const auto cmds = sim.commands();
    // The simulator stores commands without STX, ETX and escapes, so this is 02 70 4D 03 on the
    // line.
    EXPECT_TRUE(cmds.contains(QByteArray("pM")));
    EXPECT_TRUE(cmds.contains(QByteArray("x\x60", 2)));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIStationTest, WrappedPunchMemoryIsReadOnceInFull)
{
    // 40 records of 6 bytes from 256 on; the newest is record 9 (address
    // 310): records 10..39 are the older lap.
    QByteArray memory(256, 0);
    for (int i = 0; i < 40; ++i)
        memory += rec6(500000 + i, 0x06, 1000 + i);
    // Record 9 lies at 256 + 9 * 6 = 310 and the last one at 490, which makes (490 - 256) / 6 + 1
    // = 40 places.
    sim.setBackupMemory(memory, 310, 256 + 39 * 6);
    TPostenDaten rec;
    station()->ReadSystemData(rec);
    EXPECT_EQ(station()->BackupPunchCount(), 40);
    TOnlineStempelList punches;
    EXPECT_EQ(station()->ReadAllBackup('t', punches), 3);
    ASSERT_EQ(punches.Count(), 40);
    // Newest first: records 9..0, then 39..10.
    for (int k = 0; k < 40; ++k) {
        // k = 9 gives record 0 and k = 10 jumps to record 39, the newest of the older lap; k = 39
        // ends at record 10.
        const int i = k < 10 ? 9 - k : 49 - k;
        EXPECT_EQ(punches[k]->CardNumber, 500000 + i) << k;
        EXPECT_EQ(punches[k]->Time, (1000 + i) * 10) << k;
        // The weekday stands above the lowest bit of TD, so 0x06 reads as 3.
        EXPECT_EQ(punches[k]->Weekday, 3) << k;
    }
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SIStationTest, EmptyAndFourBytePunchMemories)
{
    QByteArray memory(256, 0);
    memory += QByteArray(600, char(0xFF));
    sim.setBackupMemory(memory, 256, 256 + 99 * 6);
    TPostenDaten rec;
    station()->ReadSystemData(rec);
    TOnlineStempelList punches;
    std::uint16_t address = 0;
    // Erased memory is a good read without punches: the 0xFF record must not turn into one.
    EXPECT_TRUE(station()->ReadBackupPunches(address, punches));
    EXPECT_EQ(punches.Count(), 0);

    // Stations before version 270 keep 4-byte records: time word, card word.
    sim.setSoftVersion("265");
    // Read again so that the driver learns the new version; the simulator already serves 4-byte
    // records, and both sides must agree on the size.
    station()->ReadSystemData(rec);
    QByteArray old(256, 0);
    // E8 03 is 1000 seconds, or 10000 tenths. The card word is 256 + i, so the newest record, at
    // 256 + 8, holds card 258.
    for (int i = 0; i < 3; ++i)
        old += QByteArray::fromHex("e803") + QByteArray(1, char(i)) + QByteArray(1, 1);
    old += QByteArray(400, char(0xFF));
    sim.setBackupMemory(old, 256 + 8, 256 + 99 * 4);
    station()->BackupPunchCount();
    punches.Clear();
    EXPECT_EQ(station()->ReadAllBackup('t', punches), 2);
    ASSERT_EQ(punches.Count(), 3);
    EXPECT_EQ(punches[0]->CardNumber, 258);
    EXPECT_EQ(punches[0]->Time, 10000);
    EXPECT_EQ(punches[2]->CardNumber, 256);
}

TEST_F(SIStationTest, MemoryWithoutEndIsCappedAndReported)
{
    QByteArray memory(256, 0);
    for (int i = 0; i < 20; ++i)
        memory += rec6(1000 + i, 0x06, 100 + i);
    // A memory top below the newest record: the reads would never end.
    sim.setBackupMemory(memory, 310, 300);
    TPostenDaten rec;
    station()->ReadSystemData(rec);
    station()->BackupPunchCount();
    // The answer has to be ready before the read that brings up the message.
    messages.answer(int(MsgButton::OK), QStringLiteral("Lesefehler"));
    TOnlineStempelList punches;
    bool ended = false;
    try {
        station()->ReadAllBackup('t', punches);
    } catch (const ESilentAbort &) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(messages.shown().size(), 1);
    // Counts every command since the fixture was set up, system data included, so it limits the
    // backup reads with some room.
    EXPECT_LT(sim.commands().size(), 20);
}

TEST_F(SIStationTest, BackupCardImagesAreDecodedAtTheirOffset)
{
    const auto frames = siRefFrames();
    QByteArray memory(256, 0);
    // Blocks 0, 6 and 7 must follow one another, as together they make up one card. An unknown
    // frame name gives an empty array, which siRefImage() rejects with an exception.
    for (const char *name : {"sicard6_b0_data", "sicard6_b6_data", "sicard6_b7_data", "sicard5_data"})
        memory += siRefImage(frames.value(QLatin1String(name)));
    memory += QByteArray(128 * 4, char(0xFF));
    // The newest image is the fourth, at 256 + 3 * 128. The top marks the eighth place, hence a
    // count of 8 although the last four are erased and yield no image.
    sim.setBackupMemory(memory, 256 + 3 * 128, 256 + 7 * 128);
    TPostenDaten rec;
    station()->ReadSystemData(rec);
    EXPECT_EQ(station()->BackupCardCount(), 8);
    TOnlineStempelList unused;
    QList<QByteArray> images;
    station()->ReadAllBackup('t', unused, &images);
    ASSERT_EQ(images.size(), 4);
    station()->DecodeBackupCards(images);
    auto cards = station()->TakeCards();
    // Four images give two cards: three SI-card 6 blocks joined into one, and the SI-card 5 image.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->CardKind, 6);
    EXPECT_EQ(cards[0]->CardNumber, 821003);
    EXPECT_EQ(cards[0]->OwnerFamilyName(), QStringLiteral("Marique"));
    EXPECT_EQ(cards[0]->PunchesHeld(), 5);
    // Times are in tenths of a second: 355890 is 9:53:09.
    EXPECT_EQ(cards[0]->Punches[0], (TSITimeRecord{31, 3, 355890}));
    EXPECT_EQ(cards[1]->CardKind, 5);
    EXPECT_EQ(cards[1]->CardNumber, 304243);
    EXPECT_EQ(cards[1]->PunchesHeld(), 10);
}
