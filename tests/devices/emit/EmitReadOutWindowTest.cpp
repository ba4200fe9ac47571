// The Emit read-out window against a simulated MTR holding stored cards.

#include "EmitPeer.h"
#include "EmitTestData.h"

#include "devices/emit/EmitDriv.h"
#include "devices/emit/NavZielEmitStationenAuslesen.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// The simulated MTR, the settings file and the stored cards are all in place before the window is
// built. The destructor body deletes the window first, while the folder, message script and peer
// it works with still exist.
class ReadOutWindowTest : public ::testing::Test
{
protected:
    ReadOutWindowTest() : peer(EmitPeer::Kind::MTR)
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Has to be written before the window is created below. The V10PortName entry carries the
        // simulated peer's port name, which differs from a real COM port.
        folder.write(QFileInfo(paths::settingsFile()).fileName(),
                     "[ComPort]\r\nV10Port=0\r\nV10PortName=" + peer.portName().toUtf8() + "\r\n");
        // Battery 0, most recent package 12, oldest 10: packages 10, 11 and 12 stand for the three
        // stored cards, and firstPackage repeats the 10. Change these together with the list of
        // cards.
        peer.status = buildMTRStatus(14209, ClockBytes(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 12, 10);
        peer.firstPackage = 10;
        const QDateTime day1(QDate(2024, 5, 4), QTime(10, 20, 30));
        const QDateTime day2(QDate(2024, 5, 5), QTime(9, 0, 5));
        // Two cards fall on 4 May and one on 5 May, so a filter on the first day splits the list
        // into 2 and 1.
        peer.stored = {buildMTRCard(208560, {{0, 0}, {31, 168}}, day1),
                       buildMTRCard(206853, {{0, 0}, {32, 200}}, day1.addSecs(60)),
                       buildMTRCard(216123, {{0, 0}, {33, 300}}, day2)};
        window = new TNavZielEmitStationenAuslesenForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        // Half a second instead of DefaultSaveWaitMs, so the test in which the owner stays silent
        // ends quickly.
        window->SaveWaitMs = 500;
    }
    ~ReadOutWindowTest() override
    {
        delete window.data(); // nothing when it closed and went
        QLocale::setDefault(QLocale::system());
    }

    // The name must be the object name of a line edit in the window, because the result of
    // findChild is used without a null check.
    QString field(const char *name) { return window->findChild<QLineEdit *>(QString::fromLatin1(name))->text(); }
    QPushButton *button(const char *name) { return window->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Reads the MTR and waits until the transfer is over.
    void readAll()
    {
        // With unsaved cards in the list the click asks first, so a test that reads a second time
        // must queue an answer before calling this.
        window->btn_PostenLesenClick();
        // The transfer ends a while after the last card.
        EXPECT_TRUE(eventually([&] { return !window->EndTimerActive(); },
                               TNavZielEmitStationenAuslesenForm::EndIntervalMs + 10000));
    }

    TestFolder folder;
    ScriptedMessageService messages;
    EmitPeer peer;
    // A QPointer turns null when the window is destroyed elsewhere, for example after close(), so
    // the delete in the destructor cannot hit it twice.
    QPointer<TNavZielEmitStationenAuslesenForm> window;
};

} // namespace

// Walks the whole good case: read three cards, check the fields and the commands sent, save one
// day through the signal, then close without a question.
TEST_F(ReadOutWindowTest, ReadsEveryStoredCardAndSavesThroughItsOwner)
{
    window->show();
    readAll();
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(field("fld_emTyp"), QStringLiteral("MTR"));
    EXPECT_EQ(field("fld_MTRId"), QStringLiteral("14209"));
    EXPECT_EQ(field("fld_StempelAnz"), QStringLiteral("3"));
    EXPECT_EQ(window->EntryText(0), QStringLiteral("1\t04.05.2024 10:20:30\t208560"));
    EXPECT_EQ(window->EntryText(2), QStringLiteral("3\t05.05.2024 09:00:05\t216123"));
    EXPECT_EQ(field("fld_SelectDatum"), QStringLiteral("05.05.2024"));
    // The four bytes after /SB are the first package wanted, low byte first: 0A 00 00 00 is 10,
    // the oldest package in the status. The explicit length 7 keeps the zero bytes in the array.
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"/ST", QByteArray("/SB\x0a\x00\x00\x00", 7)}));
    EXPECT_TRUE(button("btn_SaveToDB")->isEnabled());
    EXPECT_FALSE(window->Saved());

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/emit_readout_window.png")));

    // Only the first day's cards are stored; the list keeps all of them.
    window->findChild<QCheckBox *>(QStringLiteral("cb_SelectDatum"))->click();
    window->findChild<QLineEdit *>(QStringLiteral("fld_SelectDatum"))->setText(QStringLiteral("04.05.2024"));
    QList<int> stored;
    // Plays the owner: it collects CardsToSave() and reports success while the signal is still
    // being handled, so the window has its answer before the click goes on to wait.
    QObject::connect(window.data(), &TNavZielEmitStationenAuslesenForm::ReadOutSave, window.data(), [&] {
        for (const TEmitControlCard &c : window->CardsToSave())
            stored.append(c.CardNo);
        window->SaveFinished(true);
    });
    window->btn_SaveToDBClick();
    EXPECT_EQ(stored, (QList<int>{208560, 206853}));
    EXPECT_EQ(window->CardList().size(), 3);
    EXPECT_TRUE(window->Saved());
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_TRUE(window->close()); // saved: no question
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Takes one list through three owners in turn: one that reports failure, one that stays silent and
// one that answers late. The list counts as saved after the last one alone.
TEST_F(ReadOutWindowTest, ListIsSavedOnlyWhenTheOwnerReportsSuccess)
{
    readAll();
    // The owner fails to store.
    auto failing = QObject::connect(window.data(), &TNavZielEmitStationenAuslesenForm::ReadOutSave, window.data(),
                                    [&] { window->SaveFinished(false); });
    window->btn_SaveToDBClick();
    EXPECT_FALSE(window->Saved());
    EXPECT_EQ(window->StatusPanel(1), QStringLiteral("Fehler"));
    // Without this the failing slot would still answer the next click, and the timeout would not
    // be reached.
    QObject::disconnect(failing);

    // The owner never answers: the wait ends after the time the owner is
    // given (shortened here), not after the window's own wait.
    QElapsedTimer t;
    t.start();
    window->btn_SaveToDBClick();
    EXPECT_GE(t.elapsed(), window->SaveWaitMs);
    EXPECT_LT(t.elapsed(), TNavZielEmitStationenAuslesenForm::DefaultSaveWaitMs);
    EXPECT_FALSE(window->Saved());
    EXPECT_FALSE(window->Saving());

    // The owner answers later.
    QObject::connect(window.data(), &TNavZielEmitStationenAuslesenForm::ReadOutSave, window.data(),
                     [&] { QTimer::singleShot(100, window.data(), [&] { window->SaveFinished(true); }); });
    // The answer comes from a timer after 100 ms, well inside the 500 ms wait. The click therefore
    // has to keep processing events while it waits, and Saved() can be checked as soon as it
    // returns.
    window->btn_SaveToDBClick();
    EXPECT_TRUE(window->Saved());
}

TEST_F(ReadOutWindowTest, UnsavedCardsAskBeforeTheyAreDropped)
{
    readAll();
    // Each answer is queued with the text the question must contain, ahead of the call that asks
    // it.
    messages.answer(mrCancel, QStringLiteral("Dieses Emit-Geraet wurde nicht gespeichert."));
    window->btn_PostenLesenClick();
    EXPECT_EQ(window->CardList().size(), 3); // Cancel keeps the list
    messages.answer(mrCancel, QStringLiteral("Dieses Emit-Geraet wurde nicht gespeichert."));
    // Calling the close query directly leaves the window open, so Cancel and OK can be tried one
    // after the other.
    EXPECT_FALSE(window->FormCloseQuery());
    messages.answer(mrOk, QStringLiteral("Dieses Emit-Geraet wurde nicht gespeichert."));
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(ReadOutWindowTest, BadDateAndEmptyMtr)
{
    readAll();
    window->findChild<QCheckBox *>(QStringLiteral("cb_SelectDatum"))->click();
    window->findChild<QLineEdit *>(QStringLiteral("fld_SelectDatum"))->setText(QStringLiteral("31.02.x"));
    messages.answer(mrOk, QStringLiteral("Datum/Uhrzeit fehlerhaft"));
    // The date text is checked before anything is stored: the message appears, the click ends in
    // ESilentAbort, and the list stays unsaved and complete.
    EXPECT_THROW(window->btn_SaveToDBClick(), ESilentAbort);
    EXPECT_FALSE(window->Saved());
    EXPECT_EQ(window->CardList().size(), 3);

    // An MTR with nothing stored: "Fertig!" with no card, nothing to save.
    peer.stored.clear();
    // The three cards from the first read are still unsaved, so the second read asks before it
    // drops them.
    messages.answer(mrOk, QStringLiteral("nicht gespeichert"));
    readAll();
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(field("fld_StempelAnz"), QStringLiteral("0"));
    EXPECT_FALSE(button("btn_SaveToDB")->isEnabled());
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_FALSE(window->findChild<QCheckBox *>(QStringLiteral("cb_SaveDebugFile"))->isVisible());
}

TEST_F(ReadOutWindowTest, DamagedStoredRecordIsReportedAndTheListMarkedIncomplete)
{
    // Five stored records arriving one by one, the second damaged.
    const QDateTime day1(QDate(2024, 5, 4), QTime(10, 20, 30));
    QByteArray damaged = buildMTRCard(206853, {{0, 0}, {32, 200}}, day1.addSecs(60));
    // Flips one bit in the entry area. Header and length stay intact, so the record is still cut
    // as a whole, but its sum no longer matches the check byte at offset 232.
    damaged[100] = char(damaged[100] ^ 0x20);
    peer.stored = {buildMTRCard(208560, {{0, 0}, {31, 168}}, day1), damaged,
                   buildMTRCard(216123, {{0, 0}, {33, 300}}, day1.addSecs(120)),
                   buildMTRCard(216124, {{0, 0}, {34, 310}}, day1.addSecs(180)),
                   buildMTRCard(216125, {{0, 0}, {35, 320}}, day1.addSecs(240))};
    peer.recordGapMs = 60;
    messages.answer(mrOk, QStringLiteral("Emit : Lesefehler"));
    readAll();
    // The read went on after the damaged record.
    EXPECT_EQ(field("fld_StempelAnz"), QStringLiteral("4"));
    QList<int> listed;
    for (const TEmitControlCard &c : window->CardList())
        listed.append(c.CardNo);
    EXPECT_EQ(listed, (QList<int>{208560, 216123, 216124, 216125}));
    // One message; never "Fertig!" with the partial list.
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(window->Incomplete());
    EXPECT_NE(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(window->StatusPanel(1), QStringLiteral("Liste unvollstaendig"));
    // No status request went out while the MTR was sending.
    ASSERT_GE(peer.commands().size(), 2);
    EXPECT_EQ(peer.commands()[0], QByteArray("/ST"));
    EXPECT_TRUE(peer.commands()[1].startsWith("/SB"));

    // Read again without damage: done.
    peer.stored.removeAt(1);
    messages.answer(mrOk, QStringLiteral("nicht gespeichert"));
    readAll();
    EXPECT_FALSE(window->Incomplete());
    EXPECT_EQ(window->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(window->CardList().size(), 4);
}
