// The station read-out window against a simulated station, and storing a
// read-out in the event tables.

#include "devices/sportident/SIV3Driv.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "devices/stations/SIStationStore.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include "SIRefData.h"
#include "SIStationSim.h"
#include "data/WKDatenFixture.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// A 6-byte punch record: card series byte, TD, time low, time high, card
// number low, card number high.
QByteArray rec6(int card, std::uint8_t td, int seconds)
{
    // Card 500000 is 0x07A120, so byte 0 is 0x07, byte 4 is 0x20 and byte 5 is 0xA1. The time has
    // two bytes, low byte first, which limits `seconds` to 65535.
    QByteArray r(6, 0);
    r[0] = char(card / 65536);
    r[1] = char(td);
    r[2] = char(seconds & 0xFF);
    r[3] = char(seconds >> 8);
    r[4] = char(card & 0xFF);
    r[5] = char((card >> 8) & 0xFF);
    return r;
}

// 40 punches of 6 bytes from 256 on, the newest being record 9 (the memory
// has wrapped: records 10..39 are the older lap).
QByteArray wrappedMemory(int firstCard)
{
    // The 256 leading bytes push record i to address 256 + 6 * i. Card and time both grow with i,
    // so a row's card number tells which record it came from.
    QByteArray memory(256, 0);
    for (int i = 0; i < 40; ++i)
        memory += rec6(firstCard + i, 0x06, 1000 + i);
    return memory;
}

// Runs the read-out window against a simulated station on a pseudo terminal. A click on read fills
// the window through its driver; a click on save makes it emit ReadOutSave, and the handler set up
// in openWindow() stores the data and reports back with SaveDone(). The store uses this fixture's
// own cursors, so their record counts can be checked after a save without a Refresh.
class StationReadOutTest : public WKDatenFixture
{
protected:
    void SetUp() override
    {
        // Without a pseudo terminal there is no line to the simulator; a failed ASSERT in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(pty.valid());
        makeDaten();
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        siStation.SetDatabaseName(eventFolder(1));
        siStation.SetTableName(QStringLiteral("SIStation"));
        siStation.Open();
        siPunch.SetDatabaseName(eventFolder(1));
        siPunch.SetTableName(QStringLiteral("SIPunch"));
        siPunch.Open();
    }
    // The window goes first, while the simulator and the terminal that its driver talks to still
    // exist.
    void TearDown() override { delete window.data(); }

    // The window for `kind`, its driver on the simulator's line, and an
    // owner that stores what it reads.
    void openWindow(int kind)
    {
        window = new TNavZielSIStationenAuslesenForm(nullptr, kind, nullptr);
        // The form is created before its driver is set up, and the port is set before a test
        // clicks read.
        ASSERT_TRUE(window->EnsureCreated());
        window->Driver()->ComPort().Port = cp::PortCustom;
        window->Driver()->ComPort().PortName = pty.devicePath();
        window->Driver()->ComPort().BaudRate = cp::Baud38400;
        QObject::connect(window.data(), &TNavZielSIStationenAuslesenForm::ReadOutSave, window.data(), [this] {
            ++saves;
            // `stored` becomes true only after the store has returned. If it throws, runGuarded
            // catches the error, the flag stays false and SaveDone() is still called, so the
            // window learns of a failure too.
            bool stored = false;
            runGuarded([&] {
                StoreStationReadOut(window->StationData, window->AllPunches, TStationTimes::Current(), siStation,
                                    siPunch);
                stored = true;
            });
            window->SaveDone(stored);
        });
    }

    // The terminal is declared before the simulator that is built on it: members are constructed
    // in this order and destroyed in reverse.
    PseudoTerminal pty;
    SIStationSim sim{pty};
    db::Table siStation, siPunch;
    QPointer<TNavZielSIStationenAuslesenForm> window;
    int saves = 0;
};

} // namespace

TEST_F(StationReadOutTest, WrappedPunchMemoryIsListedNewestLastAndStoredInOneGo)
{
    // 310 is 256 + 9 * 6, the address of record 9, and 256 + 39 * 6 = 490 is the address of the
    // last slot. Slots 0 to 39 make the 40 expected in fld_Max, and after the wrap all of them are
    // filled.
    sim.setBackupMemory(wrappedMemory(500000), 310, 256 + 39 * 6);
    openWindow(TNavZielSIStationenAuslesenForm::ReadPunches);
    window->btn_PostenLesenClick();
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(window->FieldText("fld_BoardNumber"), QStringLiteral("123456"));
    EXPECT_EQ(window->FieldText("fld_CodeNr"), QStringLiteral("31"));
    EXPECT_EQ(window->FieldText("fld_Max"), QStringLiteral("40"));
    EXPECT_EQ(window->FieldText("fld_Anzahl"), QStringLiteral("40"));
    // The driver delivers the newest first (records 9..0, 39..10); the list
    // shows them the other way round, numbered anew.
    const QStringList rows = window->Rows();
    ASSERT_EQ(rows.size(), 40);
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("1\t500010\t")));
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("40\t500009\t")));
    // The newest punch is record 9 with 1000 + 9 = 1009 seconds, which is 16 minutes 49 seconds.
    EXPECT_TRUE(rows.last().endsWith(QStringLiteral("\t16:49"))) << rows.last().toStdString();
    EXPECT_FALSE(window->Saved);
    // The read closes the port when it is done, which frees the line for the next read.
    EXPECT_FALSE(window->Driver()->ComPort().Connected());
    EXPECT_EQ(window->Driver()->Led()->Color(), QColor(255, 0, 0)); // the lamp shows the closed port

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    window->show();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/si_station_readout_window.png")));

    window->btn_SaveToDBClick();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(window->Saved);
    EXPECT_EQ(siStation.RecordCount(), 1);
    EXPECT_EQ(siStation.FieldByName(QStringLiteral("CodeNr")).AsInteger(), 31);
    ASSERT_EQ(siPunch.RecordCount(), 40);
    // The first row of the list has the lowest number.
    ASSERT_TRUE(siPunch.Locate(QStringLiteral("IdNr"), 1));
    // Record 10 is the oldest punch after the wrap, so it heads the list and gets IdNr 1.
    EXPECT_EQ(siPunch.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 500010);
    EXPECT_EQ(siPunch.FieldByName(QStringLiteral("BoardNumber")).AsInteger(), 123456);

    // The same station again: replaced (one station row, the second read's
    // punches only).
    sim.setBackupMemory(wrappedMemory(600000), 310, 256 + 39 * 6);
    window->btn_PostenLesenClick();
    window->btn_SaveToDBClick();
    EXPECT_EQ(siStation.RecordCount(), 1);
    // 40 punches and not 80: the store removes the old punches of the same board number before or
    // while it writes the new ones. It asks nothing itself; the second read raises no question
    // either, as the first one has been saved.
    ASSERT_EQ(siPunch.RecordCount(), 40);
    EXPECT_FALSE(siPunch.Locate(QStringLiteral("SIKartenNr"), 500010));
    EXPECT_TRUE(siPunch.Locate(QStringLiteral("SIKartenNr"), 600010));
}

// A window opened for cards must turn down a station that holds punches. Saved stays true after
// the refusal, because nothing was read that could be lost.
TEST_F(StationReadOutTest, StationOfTheWrongModeIsRefused)
{
    ScriptedMessageService messages;
    sim.setMode(4, 100); // "Ziel": punches, never cards
    openWindow(TNavZielSIStationenAuslesenForm::ReadCards);
    messages.answer(mrOk, QStringLiteral("Diese Station kann hier nicht ausgewertet werden."));
    window->btn_PostenLesenClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(window->StatusPanel(1), QStringLiteral("Fehler"));
    EXPECT_TRUE(window->Rows().isEmpty());
    EXPECT_TRUE(window->Saved);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Chips")));
}

TEST_F(StationReadOutTest, StoredCardsOfAReadOutStationAreListed)
{
    const auto frames = siRefFrames();
    // Cards lie in blocks of 128 bytes from address 256 on. The three sicard6 blocks belong to one
    // card and the sicard5 block is a card by itself, so four blocks give two rows.
    QByteArray memory(256, 0);
    for (const char *name : {"sicard6_b0_data", "sicard6_b6_data", "sicard6_b7_data", "sicard5_data"})
        memory += siRefImage(frames.value(QLatin1String(name)));
    memory += QByteArray(128 * 4, char(0xFF));
    // Block 3 is the newest and block 7 the last slot; blocks 4 to 7 are filled with 0xFF and
    // yield no rows.
    sim.setBackupMemory(memory, 256 + 3 * 128, 256 + 7 * 128);
    sim.setMode(5, 10);
    openWindow(TNavZielSIStationenAuslesenForm::ReadCards);
    window->btn_PostenLesenClick();
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(window->Rows(), (QStringList{QStringLiteral("1\t\t821003"), QStringLiteral("2\t4243\t304243")}));
    EXPECT_EQ(window->StatusPanel(1), QStringLiteral("Fehlerhafte Chips: 0"));
    EXPECT_EQ(window->FieldText("fld_Inhalt"), QStringLiteral("Chips"));
}

// The same question guards two ways of losing the data, a new read and closing the window. Cancel
// keeps the 40 rows and the window; OK lets it close and be deleted.
TEST_F(StationReadOutTest, UnsavedReadOutAsksBeforeItIsDropped)
{
    ScriptedMessageService messages;
    sim.setBackupMemory(wrappedMemory(500000), 310, 256 + 39 * 6);
    openWindow(TNavZielSIStationenAuslesenForm::ReadPunches);
    window->btn_PostenLesenClick();
    messages.answer(mrCancel, QStringLiteral("Diese SI-Station wurde nicht gespeichert."));
    window->btn_PostenLesenClick();
    EXPECT_EQ(window->Rows().size(), 40);
    messages.answer(mrCancel, QStringLiteral("Diese SI-Station wurde nicht gespeichert."));
    EXPECT_FALSE(window->close());
    messages.answer(mrOk, QStringLiteral("Diese SI-Station wurde nicht gespeichert."));
    EXPECT_TRUE(window->close());
    // Deletion follows close() with a delay, so the test waits for it.
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST(StationStore, PunchTimesFromTheZeroWeekday)
{
    // Zero time Sunday 10:00.
    const TStationTimes sunday{0, 10 * 36000, false};
    // The members are the zero weekday, the zero time and the flag that makes weekdays count. With
    // the flag Saturday lies six days after Sunday, so 10:30 becomes 5184000 + 18000 = 5202000;
    // without it the result is 18000.
    const TStationTimes longEvent{0, 10 * 36000, true};
    const struct {
        TStationTimes times;
        int day;
        WKZeit time;
        WKZeit expected;
    } cases[] = {
        {sunday, 0, 10 * 36000 + 18000, 18000},
        {sunday, 6, 10 * 36000 + 18000, 18000},
        {longEvent, 6, 10 * 36000 + 18000, 6 * 864000 + 18000},
        {sunday, 0, 36000101, NoTime}, // a station time error
    };
    // Day and time are added to the message to show which row of the table failed.
    for (const auto &c : cases)
        EXPECT_EQ(StationPunchTime(c.times, c.day, c.time), c.expected) << c.day << " " << c.time;
}

TEST_F(StationReadOutTest, AFailedStoreLeavesTheEarlierReadOut)
{
    TPostenDaten station;
    station.BoardNumber = 4711;
    station.Modes[1].CodeNr = 45;
    station.Modes[1].ModeId = 2;
    TOnlineStempelList punches;
    punches.AddStempel(false, 0, 1001, 0, 400000);
    punches.AddStempel(false, 0, 1002, 0, 410000);
    // The store returns the number of punches written. The first punch at 400000 less the zero
    // time 360000 gives the 40000 checked below.
    EXPECT_EQ(StoreStationReadOut(station, punches, TStationTimes{0, 360000, false}, siStation, siPunch), 2);
    ASSERT_TRUE(siPunch.Locate(QStringLiteral("SIKartenNr"), 1001));
    EXPECT_EQ(siPunch.FieldByName(QStringLiteral("WKZeit")).AsInteger(), 40000);

    // Another station, and the punch table refuses writes: its station row,
    // posted first, is not kept either.
    station.BoardNumber = 4712;
    siPunch.SetReadOnly(true);
    // The store must pass the error on after undoing its work: a caller can tell a failure only by
    // the exception.
    EXPECT_ANY_THROW(StoreStationReadOut(station, punches, TStationTimes{}, siStation, siPunch));
    siPunch.SetReadOnly(false);
    // Both cursors are read anew, so the checks see what is in the tables and not rows left over
    // from the failed attempt.
    siStation.Refresh();
    siPunch.Refresh();
    ASSERT_EQ(siStation.RecordCount(), 1);
    EXPECT_EQ(siStation.FieldByName(QStringLiteral("BoardNumber")).AsInteger(), 4711);
    EXPECT_EQ(siPunch.RecordCount(), 2);
}
