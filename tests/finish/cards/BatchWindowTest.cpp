// The finish read-out window's batch commands end to end: "Log-Datei" >
// "Eintragen" over a chip log, and "Lesegeraet auslesen" over the station
// read-out window talking to a simulated read-out station on a
// pseudo-terminal. Cards the finish reader delivers while a command runs are
// handled when it ends.

#include "finish/readout/RlyZielSIKartenLesen.h"

#include "../readout/ArrivalFixture.h"
#include "../../app/AnotherDesk.h"
#include "devices/emit/EmitPeer.h"
#include "devices/emit/EmitTestData.h"
#include "devices/sportident/SIRefData.h"
#include "devices/sportident/SIStationSim.h"

#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "devices/emit/NavZielEmitStationenAuslesen.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "support/QtTestHelpers.h"

#include <QTest>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace rdesk::test {
namespace {

// Each test prepares teams and a card source, opens the finish window and triggers one of its menu
// actions, then compares the stored team and card rows and the report text with what the cards
// hold. The action runs to its end inside trigger(), so answers to message boxes are queued and
// the window's callbacks (file choice, progress, read-out window) are set beforehand. Those
// callbacks are also where a test acts in the middle of a command, for example by feeding a card.
// Port and event settings go to the ini file and the event configuration before the window is
// opened. The report rows are joined by newlines, so one text search covers the whole protocol.
QString rowsText(const TReportGrid &grid)
{
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i)
        rows << grid.Rows.Text(i);
    return rows.join(QLatin1Char('\n'));
}

// Holds what the tests share: a translated program, the report layouts, a SportIdent event and a
// pseudo-terminal as the finish reader's port. The constructor sets the SportIdent case; the Emit
// tests overwrite the chip system, finish code and port name before they call openWindow().
class BatchWindowTest : public ArrivalFixture
{
protected:
    BatchWindowTest()
    {
        // German, as the user sees it.
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile mlf(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(mlf.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        folder.write(QStringLiteral("rdesk3.MLF"), mlf.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);
        // From here to the end of the constructor this name hides the fixture's own folder, which
        // the line writing rdesk3.MLF still uses.
        const QString folder = app->ReportDir + QStringLiteral("/Default");
        QDir().mkpath(folder);
        const QDir shipped(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default"));
        for (const QString &file : shipped.entryList({QStringLiteral("005010*.rpf")})) {
            // QFile::copy does not overwrite an existing file, so a layout of the same name has to
            // go first or the copy fails.
            QFile::remove(folder + QLatin1Char('/') + file);
            EXPECT_TRUE(QFile::copy(shipped.filePath(file), folder + QLatin1Char('/') + file));
        }
        RlyWKCfg->SIOptionsOK = true;
        RlyWKCfg->ChipSystem = 1;
        // The same ZeroTime goes into the log records of logCard(), so times from a log and times
        // in the event count from one origin.
        RlyWKCfg->ZT = ZeroTime;
        RlyWKCfg->UseFinish = true;
        RlyWKCfg->FinishType = 0;
        RlyWKCfg->Save();
        EXPECT_TRUE(pty.valid());
        station = std::make_unique<SIStationSim>(pty);
        // The port is given as a custom port with a device path. The Emit tests replace just the
        // name V10PortName and keep the port kind and baud rate written here.
        IniFile ini(paths::settingsFile());
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), cp::PortCustom);
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), pty.devicePath());
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate"), cp::Baud38400);
        ini.save();
    }
    ~BatchWindowTest() override
    {
        // The QPointer is null when a test never opened a window or the window is already deleted,
        // so the clean-up is skipped then.
        if (window) {
            window->Schnellw.Clear();
            window->close();
            // No event loop runs here, so a deletion that close() leaves pending is carried out by
            // hand. The window is then gone before the translator is reset and before the
            // simulated station and its terminal are destroyed as members.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        translator.reset();
        // The program name outlives the fixture; it is emptied so that the next test in this
        // process does not inherit it.
        paths::setProgramName({});
    }
    // Opens the window with its dialogs replaced, so no test waits for a user. Settings a test
    // needs must be saved before this call. The window has no parent; the destructor closes it.
    TRlyZielSIKartenLesenForm &openWindow()
    {
        window = new TRlyZielSIKartenLesenForm(nullptr, nullptr);
        window->ProcessingDialog = [] {};
        window->OwnerDialog = [](const TOwnerCard &, int &s, int &l) { s = l = -1; };
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
    // Appends one card to a chip log under the start number and leg given, which need not fit the
    // card's chip or punches: the tests use this for a foreign chip and a mispunched leg. A failed
    // ASSERT leaves just this helper and the calling test runs on, so a later mismatch may have
    // its cause here.
    void logCard(const QString &file, const TWaitingCard &card, int startNr, int leg)
    {
        TTxtSITeilnSatz rec(-1, 1, 0, ZeroTime, false);
        ASSERT_TRUE(rec.FillFromControlCard(*card.SI));
        rec.SILesezeit = 46000.5;
        rec.CardStartNo = startNr;
        // The leg is stored in a single byte, so it has to lie within 0 to 255.
        rec.LogByte = std::uint8_t(leg);
        rec.EventMark = ChipLogEventMark(UrWKCfg->EventId); // as the event's desk logs it
        ASSERT_TRUE(AppendChipLog(file, rec));
    }
    // The menu item as the user finds it in the window's menu.
    static QAction *menuItem(QMenu *menu, const QString &name)
    {
        // Looks at the menu's direct entries, not into submenus. The result is null when no entry
        // has the name, so a caller should assert it before use.
        for (QAction *a : menu->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }

    // Finds the card by its chip number, because a card of no team gets a reserve place and the
    // test has no team and leg from which to form a row id.
    int count304243()
    {
        return value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("SIKartenNr"), 304243,
                     QStringLiteral("SICnt"))
            .toInt();
    }

    std::unique_ptr<TMLTranslator> translator;
    // Declared before the station that is built on it: members are destroyed in reverse order, so
    // the terminal outlives the station.
    PseudoTerminal pty;
    std::unique_ptr<SIStationSim> station;
    QPointer<TRlyZielSIKartenLesenForm> window;
};

TEST_F(BatchWindowTest, ChipLogIsEnteredFromTheMenuAndCardsReadMeanwhileFollow)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    const QString file = folder.file(QStringLiteral("golden.sid"));
    // The control codes tell the leg a card fits: 31 to 33 are leg 1, 41 to 43 leg 2, 51 to 53 leg
    // 3. The last argument is the finish in minutes, so this card gives leg 1 a finish of 60 *
    // Minute.
    logCard(file, siCard(1001, {31, 32, 33}, 60), 1, 1);
    logCard(file, siCard(1002, {41, 42, 43}, 95), 1, 2);
    // Chip 777 belongs to neither team and start number 9 does not exist, so this card ends up in
    // a reserve place.
    logCard(file, siCard(777, {31}, 70), 9, 1);
    logCard(file, siCard(2001, {51, 52, 53}, 80), 2, 1); // mispunched on leg 1, fits leg 3

    w.ChooseLogFile = [&](QString &chosen) {
        chosen = file;
        return true;
    };
    bool fed = false;
    // The first argument is the number of cards done so far; returning true lets the entry go on.
    // The flag makes sure the extra card is fed once, even if the count 1 is reported again.
    w.BatchProgress = [&](int done, int) {
        EXPECT_TRUE(w.Busy());
        if (done == 1 && !fed) {
            // A card read at the finish in the middle of the entry waits.
            fed = true;
            w.Arrival()->Add(siCard(2002, {41, 42, 43}, 99));
            w.DrvData();
            // Row ids are team * 10 + leg, so 22 is team 2's leg 2. It has no card row yet,
            // although the driver has already been told of the card.
            EXPECT_FALSE(card(22, QStringLiteral("IdNr")).isValid());
        }
        return true;
    };
    // Answers are queued with a piece of the text they belong to: first the question before the
    // entry, then the reminder about mispunches. No pending answer after the trigger proves that
    // both boxes appeared.
    messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    QAction *item = menuItem(w.miLogDatei, QStringLiteral("miLogEintragen"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_FALSE(w.Busy());
    // Counts the four cards of the log; card 2002, read meanwhile, is not part of the batch.
    EXPECT_EQ(w.BatchEntered, 4);
    const QString text = rowsText(*w.ChildDBReport);
    EXPECT_TRUE(text.contains(QStringLiteral("Datei: ") + file)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("neu eingetragen")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("eingefügt in Reserveplatz")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("***** Bitte überprüfen Sie alle Staffeln mit Fehlstempeln!")));
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 95 * Minute);
    // Chip 2001 was logged for leg 1 but its punches fit leg 3, so the entry has to move it to
    // runner 23.
    EXPECT_EQ(runner(23, QStringLiteral("SIKartenNr")).toInt(), 2001);
    EXPECT_EQ(card(23, QStringLiteral("SICnt")).toInt(), 1);
    // The card read meanwhile was handled when the command ended.
    EXPECT_EQ(card(22, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(team(2, QStringLiteral("Ziel2")).toInt(), 99 * Minute);

    // "Aktualisieren" shows the protocol again and enters nothing twice.
    const auto entered = [&] { return rowsText(*w.ChildDBReport).count(QStringLiteral("neu eingetragen")); };
    const qsizetype before = entered();
    w.miReportRefresh->trigger();
    EXPECT_EQ(entered(), before);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);

    w.resize(QSize(1000, 460));
    w.show();
    // The layout must be settled before the grid is scrolled, and the scrolled grid painted before
    // it is grabbed; hence events are processed twice.
    QApplication::processEvents();
    w.ChildDBReportView->SetTopRow(w.ChildDBReport->FixedRows);
    QApplication::processEvents();
    screenshot(w, QStringLiteral("RlyZielSIKartenLesen_LogEintragen.png"));
    w.miReportEndeClick();
}

// The chip log of an event that read SportIdent cards before it switched to
// Emit, entered at the Emit desk: a SportIdent card keeps its finish punch
// (code 2); the Emit finish unit's code is no rule of its.
TEST_F(BatchWindowTest, ChipLogEnteredAtAnEmitDeskKeepsTheFinishOfSportIdentCards)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    {
        IniFile ini(paths::settingsFile());
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), peer.portName());
        ini.save();
    }
    RlyWKCfg->ChipSystem = 0;
    // Deliberately different from the SportIdent finish code 2, so that a mix-up of the two rules
    // would show in SIZielP below.
    RlyWKCfg->EmitFinishCode = 100;
    RlyWKCfg->Save();
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    ASSERT_TRUE(w.IsEmit());
    const QString file = folder.file(QStringLiteral("both.sid"));
    logCard(file, siCard(1001, {31, 32, 33}, 60), 1, 1);
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = file;
        return true;
    };
    messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    messages.answer(mrOk, QStringLiteral("Fehlstempeln")); // the reminder after every entry
    menuItem(w.miLogDatei, QStringLiteral("miLogEintragen"))->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(w.BatchEntered, 1);
    // In a relay one runner's finish is the next one's start, so the 60 minutes must appear in
    // both Ziel1 and Start2.
    EXPECT_EQ(team(1, QStringLiteral("Ziel1")).toInt(), 60 * Minute);
    EXPECT_EQ(team(1, QStringLiteral("Start2")).toInt(), 60 * Minute);
    EXPECT_EQ(card(11, QStringLiteral("SIZielP")).toInt(), 2);
    EXPECT_EQ(card(11, QStringLiteral("SIP4")).toInt(), -1); // no finish among the punches
    w.miReportEndeClick();
}

// The finish window stands open while another desk reads leg 1's card of a
// team (its finish and leg 2's start 10:20). The chip log entered here then
// holds leg 2's SI-card 5 with a finish at 10:05 on its 12-hour clock: the
// card is placed against the start the other desk wrote, in the first half
// day after it, as a read places it; 10:05 never becomes leg 3's start.
TEST_F(BatchWindowTest, ChipLogEnteredAfterAnotherDeskReadACardTakesTheStartWrittenThere)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    AnotherDesk other(QDir(eventFolder(1)).filePath(db::Database::FileName));
    // QString::arg fills both places marked %1, so finish and start get the same 80 minutes. The
    // version column is raised in the same statement, as part of the other desk's change.
    ASSERT_TRUE(other.write(QStringLiteral("UPDATE Teiln SET Ziel1 = %1, Start2 = %1, NcKen1 = 0, "
                                           "\"_ver\" = \"_ver\" + 1 WHERE IdNr = 1")
                                .arg(80 * Minute)));
    const QString file = folder.file(QStringLiteral("leg2.sid"));
    // 65 minutes after the zero time is 10:05, which is 15 minutes before the start at 80 minutes
    // (10:20).
    logCard(file, legCard(CardClock::Si5, 1002, 2, 65 * Minute), 1, 2);
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = file;
        return true;
    };
    messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    w.miLogEintragen->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(w.BatchEntered, 1);
    EXPECT_EQ(card(12, QStringLiteral("SIKartenNr")).toInt(), 1002);
    // Leg 1's values must still be those of the other desk; entering leg 2's card may not write
    // back what this window loaded earlier.
    EXPECT_EQ(team(1, QStringLiteral("Ziel1")).toInt(), 80 * Minute);
    EXPECT_EQ(team(1, QStringLiteral("Start2")).toInt(), 80 * Minute);
    // 65 minutes lies before the start at 80, so half a day is added: 65 + 720 = 785 minutes, or
    // 22:05. That is 705 minutes after the start and so within the first half day.
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 65 * Minute + HalfDay);
    EXPECT_EQ(team(1, QStringLiteral("Start3")).toInt(), 65 * Minute + HalfDay);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    w.miReportEndeClick();
}

TEST_F(BatchWindowTest, CancelledEntryKeepsTheCardsEnteredSoFar)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    const QString file = folder.file(QStringLiteral("small.sid"));
    logCard(file, siCard(1001, {31, 32, 33}, 60), 1, 1);
    logCard(file, siCard(1002, {41, 42, 43}, 95), 1, 2);
    logCard(file, siCard(1003, {51, 52, 53}, 130), 1, 3);
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = file;
        return true;
    };
    // With one card done this returns true, with two it returns false, so the entry stops after
    // the second card and the third stays in the log unentered.
    w.BatchProgress = [](int done, int) { return done < 2; };
    // Without a text these answers are not tied to the wording of the boxes.
    messages.answer(mrYes);
    messages.answer(mrOk);
    w.miLogEintragen->trigger();
    EXPECT_TRUE(w.BatchCancelled);
    EXPECT_EQ(w.BatchEntered, 2);
    EXPECT_TRUE(rowsText(*w.ChildDBReport).contains(QStringLiteral("+++ Eintragen abgebrochen: 2")));
    EXPECT_EQ(card(12, QStringLiteral("SICnt")).toInt(), 1);
    // The third leg must look untouched: no card row, status 0 and no finish time.
    EXPECT_FALSE(card(13, QStringLiteral("IdNr")).isValid());
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("Ziel3")).toInt(), NoTime);
    w.miReportEndeClick();
}

TEST_F(BatchWindowTest, StationMemoryIsReadOutAndEnteredWithTheChipLog)
{
    addTeam(1, {821003, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    const auto frames = siRefFrames();
    QByteArray memory(256, 0);
    // The order matters: the three sicard6 blocks together form one card and sicard5_data is
    // another, so four images give the two rows expected below.
    for (const char *name : {"sicard6_b0_data", "sicard6_b6_data", "sicard6_b7_data", "sicard5_data"})
        memory += siRefImage(frames.value(QLatin1String(name)));
    // Filler behind the card data. The read-out must not turn these blocks into cards.
    memory += QByteArray(128 * 4, char(0xFF));
    TRlyZielSIKartenLesenForm &w = openWindow();
    // The reader has to hold the port before the command starts, or the check that it lets the
    // port go would prove nothing.
    EXPECT_TRUE(eventually([&] { return w.SIDriver()->ComPort().Connected(); }));
    const qint64 logBefore = logRecords();
    w.UpdateActions();
    // The window has not been shown yet, so isVisible() would be false for both buttons;
    // isVisibleTo() tells whether the button would show along with the window.
    EXPECT_TRUE(w.tbSIStationenAusLesen->isVisibleTo(&w));
    EXPECT_FALSE(w.tbEmitStationenAusLesen->isVisibleTo(&w));

    int saves = 0;
    // Stands in for showing the read-out window and plays the user's part in it. The callback also
    // deletes the window at its end. An ASSERT in here leaves just the callback, in which case the
    // counter stays 0 and the check after the trigger fails.
    w.ShowReadOut = [&](TChildFormAllg *readOutWindow) {
        auto *r = qobject_cast<TNavZielSIStationenAuslesenForm *>(readOutWindow);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(w.SIDriver()->ComPort().Connected()); // the finish reader let the port go
        ASSERT_TRUE(r->EnsureCreated());
        // The read-out driver gets the very port the finish reader has just closed; two drivers on
        // one terminal would take each other's bytes.
        r->Driver()->ComPort().Port = cp::PortCustom;
        r->Driver()->ComPort().PortName = pty.devicePath();
        r->Driver()->ComPort().BaudRate = cp::Baud38400;
        // The card data begins at 256. Counted in blocks of 128 bytes, 256 + 3 * 128 = 640 is the
        // start of the fourth image, sicard5_data, and 256 + 7 * 128 = 1152 the start of the last
        // filler block.
        station->setBackupMemory(memory, 256 + 3 * 128, 256 + 7 * 128);
        station->setMode(5, 10);
        r->btn_PostenLesenClick();
        EXPECT_EQ(r->Rows().size(), 2);
        // A card of the finish desk read while the read-out window is open
        // waits for the end of the command.
        w.Arrival()->Add(siCard(2001, {31, 32, 33}, 66));
        w.DrvData();
        r->SaveWaitMs = 5000;
        r->btn_SaveToDBClick();
        ++saves;
        EXPECT_TRUE(r->Saved);
        r->Saved = true;
        delete r;
    };
    messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    QAction *item = w.miSIStationenAuslesen;
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_FALSE(w.Busy());
    // Two cards came from the station; the finish desk's card 2001 is handled afterwards and not
    // counted, though it does add to the chip log below.
    EXPECT_EQ(w.BatchEntered, 2);
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 821003);
    EXPECT_EQ(count304243(), 1);
    const QString text = rowsText(*w.ChildDBReport);
    EXPECT_TRUE(text.contains(QStringLiteral("SI-Station 123456"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("eingefügt in Reserveplatz")));
    // Both station cards and the finish desk's card went to the chip log.
    EXPECT_EQ(logRecords(), logBefore + 3);
    EXPECT_EQ(card(21, QStringLiteral("SICnt")).toInt(), 1);
    // The finish reader reads again.
    EXPECT_TRUE(eventually([&] { return w.SIDriver()->ComPort().Connected(); }));

    w.resize(QSize(1000, 460));
    w.show();
    QApplication::processEvents();
    w.ChildDBReportView->SetTopRow(w.ChildDBReport->FixedRows);
    QApplication::processEvents();
    screenshot(w, QStringLiteral("RlyZielSIKartenLesen_Lesegeraet.png"));
    w.miReportEndeClick();
}

// The Emit event's command opens the Emit read-out window, the only way to
// it from the finish desk.
TEST_F(BatchWindowTest, EmitDeviceIsReadOutAndEntered)
{
    EmitPeer peer(EmitPeer::Kind::MTR);
    ASSERT_TRUE(peer.ok());
    {
        IniFile ini(paths::settingsFile());
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), peer.portName());
        ini.save();
    }
    RlyWKCfg->ChipSystem = 0;
    // Equals the last code of the first card below, which therefore has a finish punch; the second
    // card has none.
    RlyWKCfg->EmitFinishCode = 250;
    RlyWKCfg->Save();
    peer.status = buildMTRStatus(14209, ClockBytes(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 12, 10);
    peer.firstPackage = 10;
    const QDateTime day(QDate(2024, 5, 4), QTime(10, 20, 30));
    peer.stored = {buildMTRCard(208560, {{0, 0}, {31, 168}, {32, 300}, {33, 400}, {250, 500}}, day),
                   buildMTRCard(206853, {{0, 0}, {41, 200}}, day.addSecs(60))};
    addTeam(1, {208560, 1002, 1003});
    addTeam(2, {206853, 2002, 2003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    ASSERT_TRUE(w.IsEmit());
    w.UpdateActions();
    EXPECT_FALSE(w.tbSIStationenAusLesen->isVisibleTo(&w));
    EXPECT_TRUE(w.tbEmitStationenAusLesen->isVisibleTo(&w));
    bool shown = false;
    // The same menu action as in the SportIdent test must hand over the Emit window here, as the
    // chip system decides; the cast is the proof.
    w.ShowReadOut = [&](TChildFormAllg *readOutWindow) {
        auto *r = qobject_cast<TNavZielEmitStationenAuslesenForm *>(readOutWindow);
        ASSERT_NE(r, nullptr);
        shown = true;
        ASSERT_TRUE(r->EnsureCreated());
        r->SaveWaitMs = 5000;
        r->btn_PostenLesenClick();
        // The transfer ends a while after the last card.
        EXPECT_TRUE(eventually([&] { return !r->EndTimerActive(); },
                               TNavZielEmitStationenAuslesenForm::EndIntervalMs + 10000));
        EXPECT_EQ(r->CardList().size(), 2);
        r->btn_SaveToDBClick();
        EXPECT_TRUE(r->Saved());
        delete r;
    };
    // Boxes without a queued answer do not fail this test, so unlike the others it says nothing
    // about which messages appear.
    messages.allowUnexpected(true);
    w.miSIStationenAuslesen->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w.BatchEntered, 2);
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 208560);
    EXPECT_EQ(card(21, QStringLiteral("SIKartenNr")).toInt(), 206853);
    EXPECT_EQ(team(2, QStringLiteral("NcKen1")).toInt(), 3); // 41 is not on leg 1's course
    const QString text = rowsText(*w.ChildDBReport);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Emit-Gerät"))) << text.toStdString();
    EXPECT_FALSE(w.Busy());
    w.miReportEndeClick();
}

} // namespace
} // namespace rdesk::test
