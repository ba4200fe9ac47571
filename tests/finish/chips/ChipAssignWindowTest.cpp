// The chip assignment window: start number and leg typed (or scanned as a
// barcode) with real key presses, the card read over a pseudo-terminal from
// the simulated SportIdent station through the real driver or typed, the
// refusals, the duplicate question and the rolling log; and the barcode
// split itself.

#include "finish/chips/RlyZielSIKartenZuordnen.h"

#include "ui_RlyZielSIKartenZuordnen.h"

#include "finish/readout/ArrivalFixture.h"
#include "devices/emit/EmitPeer.h"
#include "devices/emit/EmitTestData.h"
#include "devices/sportident/SIStationSim.h"
#include "support/PseudoTerminal.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"

#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "frame/PmDBFields.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace rdesk::test {
namespace {

// Checks the barcode split on its own, then drives a real assignment window with key presses and
// simulated card readers. The fixture lays down texts, report layout, port settings and teams
// before a test opens the window on them. A test queues the expected message answers before the
// action that raises them, then compares the runner records through chipOf, the report rows
// through log, and the focused field. Runner numbers join team and leg, so 23 is team 2, leg 3.
TEST(SplitBarcode, LastTwoCharactersAreTheLeg)
{
    struct Case
    {
        const char *barcode, *startNr, *leg;
    };
    // The cut comes before the trimming: "1203 " splits into "120" and "3 ", giving leg 3, whereas
    // trimming first would give "12" and "03". A single character counts as the leg and leaves the
    // start number empty. Leading zeros survive, as in "02".
    const Case cases[] = {{"12302", "123", "02"}, {"0101", "01", "01"}, {" 7 3", "7", "3"},
                          {"5", "", "5"},         {"", "", ""},          {"1203 ", "120", "3"}};
    for (const Case &c : cases) {
        QString s, l;
        SplitBarcode(QString::fromLatin1(c.barcode), s, l);
        EXPECT_EQ(s, QLatin1String(c.startNr)) << c.barcode;
        EXPECT_EQ(l, QLatin1String(c.leg)) << c.barcode;
    }
}

// Starts out with an SI station on a pseudo-terminal; the Emit test swaps chip system and port.
// The constructor does not open the window, so a test can still change settings or add rows before
// calling openWindow.
class ChipAssignWindowTest : public ArrivalFixture
{
protected:
    ChipAssignWindowTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        translator = std::make_unique<TMLTranslator>();
        // The titles and messages compared in the tests are German, so the language is set before
        // a window is built.
        translator->SetLanguage(3);
        const QString layouts = app->ReportDir + QStringLiteral("/Default");
        QDir().mkpath(layouts);
        // QFile::copy does not overwrite, so a layout already in place has to go first.
        QFile::remove(layouts + QStringLiteral("/005015000.rpf"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005015000.rpf"),
                                layouts + QStringLiteral("/005015000.rpf")));
        RlyWKCfg->ChipSystem = 1;
        RlyWKCfg->Name = QStringLiteral("Nachtstaffel");
        RlyWKCfg->Save();
        EXPECT_TRUE(pty.valid());
        station = std::make_unique<SIStationSim>(pty);
        IniFile ini(paths::settingsFile());
        // PortCustom goes together with the device path in V10PortName: the driver is to open the
        // pseudo-terminal that the simulated station answers on.
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), cp::PortCustom);
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), pty.devicePath());
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate"), cp::Baud38400);
        ini.save();
        addRow(QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLG"}});
        // Chip 0 stands for no card yet. Teams 1 and 2 are free for assignments, while team 3
        // already holds 501 to 503 for the duplicate cases.
        addTeam(1, {0, 0, 0});
        addTeam(2, {0, 0, 0});
        addTeam(3, {501, 502, 503});
        addTeam(4, {0}, 7); // its category does not exist
        db::Table teams;
        RlyWKDaten->AttachTable(teams);
        teams.SetTableName(QStringLiteral("Teiln"));
        teams.Open();
        for (teams.First(); !teams.Eof(); teams.Next()) {
            teams.Edit();
            teams.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(1);
            // The name follows the position in the table, not the start number.
            teams.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("Team %1").arg(teams.RecNo()));
            teams.Post();
        }
    }
    ~ChipAssignWindowTest() override
    {
        if (window) {
            window->close();
            // Runs a deletion that close() has posted while the translator, message service and
            // port still exist. Left in the queue, it would run only after these members are gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TRlyZielSIKartenzuordnenForm &openWindow()
    {
        window = new TRlyZielSIKartenzuordnenForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        window->resize(900, 420);
        window->show();
        window->activateWindow();
        // Focus and key presses depend on an active window; without this wait focusWidget() could
        // still be null.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        if (window->SIDriver()) {
            // A card inserted before the port is open could be missed. With Emit there is no SI
            // driver to wait for, hence the check for null.
            EXPECT_TRUE(eventually([&] { return window->SIDriver()->ComPort().Connected(); }));
        }
        return *window;
    }
    Ui::TRlyZielSIKartenzuordnenForm &ui() { return *window->Form(); }
    // Key presses into the focused field, then Enter.
    static void typeEnter(const QString &text)
    {
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClicks(w, text);
        // The focus is looked up again because typing may have moved it. Enter must reach the
        // field that is focused now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    int chipOf(int runner) { return this->runner(runner, QStringLiteral("SIKartenNr")).toInt(); }
    QStringList log() const
    {
        QStringList rows;
        // Only rows of this one kind are counted, so the size of the result equals the number of
        // logged assignments whatever other rows the grid holds.
        for (int i = 0; i < window->ReportGrid->Rows.Count(); ++i)
            if (window->ReportGrid->Rows.Kind(i) == rkLine + 1)
                rows << window->ReportGrid->Rows.Text(i);
        return rows;
    }
    // Replaces only the device path and keeps the custom port setting from the constructor. Call
    // it before openWindow, as the Emit test does.
    void port(const QString &device)
    {
        IniFile ini(paths::settingsFile());
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), device);
        ini.save();
    }
    void insertCard(int number)
    {
        std::array<QByteArray, 8> blocks;
        // All eight blocks carry the same filler byte; the card number is handed to the simulator
        // separately, so the tests depend on nothing else from the card.
        blocks.fill(QByteArray(128, char(0xEE)));
        station->insertSI6(blocks, number);
    }

    std::unique_ptr<TMLTranslator> translator;
    ScriptedMessageService msgs;
    PseudoTerminal pty;
    // Declared after pty, which it is built on, so it is destroyed first.
    std::unique_ptr<SIStationSim> station;
    QPointer<TRlyZielSIKartenzuordnenForm> window;
};

TEST_F(ChipAssignWindowTest, TypedStartNumberAndLegWithACardReadOverTheLine)
{
    TRlyZielSIKartenzuordnenForm &w = openWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Chips zuordnen"));
    // The keys go to whatever has the focus, so a wrong starting field would make the rest of the
    // test meaningless.
    ASSERT_EQ(QApplication::focusWidget(), ui().fld_StartNr);
    typeEnter(QStringLiteral("2"));
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_LNr);
    typeEnter(QStringLiteral("3"));
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_SIKartenNr);
    EXPECT_TRUE(w.Modified());

    insertCard(8123456);
    ASSERT_TRUE(eventually([&] { return chipOf(23) == 8123456; }, 10000));
    // The stored chip can be visible before the station has counted the acknowledgement, so this
    // gets a wait of its own.
    EXPECT_TRUE(eventually([&] { return station->acks() >= 1; }));
    EXPECT_EQ(w.LastChip(), 8123456);
    EXPECT_TRUE(ui().fld_StartNr->text().isEmpty());
    EXPECT_TRUE(ui().fld_SIKartenNr->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_StartNr);
    EXPECT_FALSE(w.Modified());
    // Fatal, because the next check indexes the first row.
    ASSERT_EQ(log().size(), 1);
    EXPECT_TRUE(log()[0].contains(QStringLiteral("\t2\t3\t8123456\tLaeufer23\t")))
        << log()[0].toStdString();

    // The same card read again right away: no start number, refused, its
    // number stays in the card field; still acknowledged.
    station->removeCard();
    // Queued before the card goes in, since the message appears while the wait below processes
    // events. The first assignment emptied the start number, which makes this read incomplete.
    msgs.answer(mrOk, QStringLiteral("nvollst"));
    insertCard(8123456);
    // The count runs on from the first read, so 2 means that the refused card was acknowledged as
    // well.
    ASSERT_TRUE(eventually([&] { return station->acks() >= 2; }, 10000));
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(ui().fld_SIKartenNr->text(), QStringLiteral("8123456"));
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_StartNr);
    EXPECT_EQ(log().size(), 1);
}

TEST_F(ChipAssignWindowTest, ScannedBarcodeAndTypedCardWithTheDuplicateQuestion)
{
    TRlyZielSIKartenzuordnenForm &w = openWindow();
    // A check box reacts only on its box and label, so the click aims near the left edge; the
    // middle of a wide widget could miss.
    QTest::mouseClick(ui().cb_Barcode, Qt::LeftButton, {}, QPoint(5, ui().cb_Barcode->height() / 2));
    ASSERT_TRUE(ui().cb_Barcode->isChecked());
    EXPECT_FALSE(ui().fld_StartNr->isVisible());
    EXPECT_FALSE(ui().fld_LNr->isVisible());
    EXPECT_TRUE(ui().fld_Barcode->isVisible());
    EXPECT_TRUE(ui().lbl_StartNr->isVisible());
    ui().fld_Barcode->setFocus();

    // The scanner types "0101" and Enter: team 1, leg 1; the card is typed.
    typeEnter(QStringLiteral("0101"));
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_SIKartenNr);
    typeEnter(QStringLiteral("4711"));
    EXPECT_EQ(chipOf(11), 4711);
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_Barcode);
    EXPECT_TRUE(ui().fld_Barcode->text().isEmpty());

    // Runner 3/1 holds 501: refused on No, both hold it after Yes.
    typeEnter(QStringLiteral("102"));
    // Two messages come in this order: a notice to confirm, then the question that decides.
    msgs.answer(mrOk, QStringLiteral("bereits einem anderen"));
    msgs.answer(mrNo, QStringLiteral("trotzdem"));
    typeEnter(QStringLiteral("501"));
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("Doppelte Chipnummer: 501"));
    EXPECT_EQ(chipOf(12), 0);
    EXPECT_EQ(ui().fld_Barcode->text(), QStringLiteral("102"));
    msgs.answer(mrOk, QStringLiteral("bereits einem anderen"));
    msgs.answer(mrYes, QStringLiteral("trotzdem"));
    // After No the barcode and the card number are still in their fields, so Enter alone repeats
    // the attempt and both messages come again.
    QTest::keyClick(ui().fld_SIKartenNr, Qt::Key_Return);
    EXPECT_EQ(chipOf(12), 501);
    EXPECT_EQ(chipOf(31), 501);

    // The runner's own number again needs no question.
    typeEnter(QStringLiteral("302"));
    typeEnter(QStringLiteral("502"));
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    // Three assignments were stored: 4711, 501 and 502. The attempt answered with No left no row.
    EXPECT_EQ(log().size(), 3);
    w.ReportGridView->viewport()->update();
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyZielSIKartenZuordnen.png")));
}

TEST_F(ChipAssignWindowTest, RefusalsNameTheFieldToCorrectAndKeepTheInput)
{
    openWindow();
    struct Case
    {
        const char *startNr, *leg, *chip;
        const char *message;
        // A pointer to member, so the table can name a field of the form and the loop applies it
        // to the open window.
        QLineEdit *Ui::TRlyZielSIKartenzuordnenForm::*focus;
    };
    using U = Ui::TRlyZielSIKartenzuordnenForm;
    // Legs 0 and 4 lie just outside the valid range 1 to 3. Team 4 points to a missing category,
    // which counts as 0 runners, so even leg 1 is refused. A start number that is not numeric
    // counts as unknown, while a card of 0 or letters counts as missing.
    const Case cases[] = {
        {"", "1", "77", "nvollst", &U::fld_StartNr},
        {"1", "", "77", "nvollst", &U::fld_LNr},
        {"1", "1", "", "nvollst", &U::fld_SIKartenNr},
        {"99", "1", "77", "Startnummer unbekannt", &U::fld_StartNr},
        {"x", "1", "77", "Startnummer unbekannt", &U::fld_StartNr},
        {"1", "0", "77", "Anzahl L\xc3\xa4ufer dieser Kategorie: 3", &U::fld_LNr},
        {"1", "4", "77", "Anzahl L\xc3\xa4ufer dieser Kategorie: 3", &U::fld_LNr},
        {"4", "1", "77", "Anzahl L\xc3\xa4ufer dieser Kategorie: 0", &U::fld_LNr},
        {"1", "1", "0", "nvollst", &U::fld_SIKartenNr},
        {"1", "1", "abc", "nvollst", &U::fld_SIKartenNr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.startNr) + "/" + c.leg + "/" + c.chip);
        ui().fld_StartNr->setText(QString::fromLatin1(c.startNr));
        ui().fld_LNr->setText(QString::fromLatin1(c.leg));
        ui().fld_SIKartenNr->setText(QString::fromLatin1(c.chip));
        // Starting in the card field means that a focus found on start number or leg afterwards
        // was moved there by the refusal.
        ui().fld_SIKartenNr->setFocus();
        // The umlaut is written as UTF-8 bytes, so this column needs fromUtf8 while the plain
        // ASCII columns can use fromLatin1.
        msgs.answer(mrOk, QString::fromUtf8(c.message));
        QTest::keyClick(ui().fld_SIKartenNr, Qt::Key_Return);
        EXPECT_EQ(msgs.pendingAnswers(), 0);
        EXPECT_EQ(QApplication::focusWidget(), ui().*(c.focus));
        EXPECT_EQ(ui().fld_StartNr->text(), QString::fromLatin1(c.startNr));
        EXPECT_EQ(ui().fld_SIKartenNr->text(), QString::fromLatin1(c.chip));
    }
    EXPECT_EQ(chipOf(11), 0);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ChipAssignWindowTest, TheSameEmitCardReadTwiceInARowIsAssignedOnce)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    port(peer.portName());
    // Chip system and port have to be set before the window opens, because the test expects an
    // Emit driver in it from the start.
    RlyWKCfg->ChipSystem = 0;
    RlyWKCfg->Save();
    app->EmitReadDevice = 0;
    TRlyZielSIKartenzuordnenForm &w = openWindow();
    ASSERT_TRUE(w.IsEmit());
    ASSERT_NE(w.EmitDriver(), nullptr);
    // Kept in a variable so that the second read sends exactly the same bytes.
    const QByteArray card = xor250(build250Record(208639, {{0, 0}, {31, 600}, {250, 2500}}));

    ui().fld_StartNr->setFocus();
    typeEnter(QStringLiteral("1"));
    typeEnter(QStringLiteral("2"));
    peer.send(card);
    ASSERT_TRUE(eventually([&] { return chipOf(12) == 208639; }, 10000));

    // Read again right away for the next runner: ignored, the input stays.
    typeEnter(QStringLiteral("2"));
    typeEnter(QStringLiteral("2"));
    peer.send(card);
    // A read that is ignored leaves nothing to wait for, so a fixed time passes with events
    // running before the runner is checked. No answer is queued, as no message is expected.
    QTest::qWait(1500);
    EXPECT_EQ(chipOf(22), 0);
    EXPECT_EQ(ui().fld_StartNr->text(), QStringLiteral("2"));
    EXPECT_EQ(log().size(), 1);

    // Another card goes through.
    peer.send(xor250(build250Record(208640, {{0, 0}, {31, 600}, {250, 2500}})));
    // Start number 2 and leg 2 still stand from before the ignored read, so the new card goes to
    // runner 22 without retyping.
    ASSERT_TRUE(eventually([&] { return chipOf(22) == 208640; }, 10000));
    EXPECT_EQ(log().size(), 2);
}

TEST_F(ChipAssignWindowTest, AMissingRunnerRecordIsAnInconsistentDatabase)
{
    // Written straight into the team table instead of through addTeam, so start number 5 is found
    // but has no runner records behind it.
    addRow(QStringLiteral("Teiln"), {{"IdNr", 5}, {"StartNr", 5}, {"KatNr", 1}, {"ClubNr", 0}}, true);
    openWindow();
    ui().fld_StartNr->setText(QStringLiteral("5"));
    ui().fld_LNr->setText(QStringLiteral("2"));
    ui().fld_SIKartenNr->setText(QStringLiteral("66"));
    msgs.answer(mrOk, QStringLiteral("inkonsistent"));
    QTest::keyClick(ui().fld_SIKartenNr, Qt::Key_Return);
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("Datenbank-Fehler"));
    // Start number and leg pass their own checks; the lookup of the runner fails, and the focus
    // goes back to the leg.
    EXPECT_EQ(QApplication::focusWidget(), ui().fld_LNr);
}

} // namespace
} // namespace rdesk::test
