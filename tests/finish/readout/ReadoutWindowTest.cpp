// The finish read-out window: end to end over a pseudo-terminal with the
// SportIdent station and the Emit reader simulators, the live protocol,
// the quick-result queue printed to PDF, the chip log report, the settings
// reminder and the owner dialog.

#include "finish/readout/RlyZielSIKartenLesen.h"
#include "finish/readout/StNrDlgRly.h"

#include "ui_RlyZielSIKartenLesen.h"

#include "ArrivalFixture.h"
#include "devices/emit/EmitPeer.h"
#include "devices/emit/EmitTestData.h"
#include "devices/sportident/SIRefData.h"
#include "devices/sportident/SIStationSim.h"

#include "data/WKCfg.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "frame/PmComp.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "report/RptPrinter.h"
#include "support/QtTestHelpers.h"
#include "support/QtWarnings.h"
#include "platform/Errors.h"

#include <QTest>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>

namespace rdesk::test {
namespace {

// Opens the finish read-out window on prepared settings and checks what a card leaves behind in
// the database, the report grid and the quick-result queue. The fixture writes layouts, event
// settings and serial port first, because the window takes them up while it is created; openWindow
// then puts hooks in place of the dialogs that would wait for a user. Cards come in over a
// simulated line or through feed, which hands them straight to the window's arrival. Runner ids
// are team times ten plus leg, so card(11, ...) asks for team 1, leg 1.
std::array<QByteArray, 8> si6Blocks()
{
    const auto frames = siRefFrames();
    std::array<QByteArray, 8> blocks;
    // The names run from sicard6_b0_data to sicard6_b7_data. A block the reference frames do not
    // hold is filled with 128 bytes of 0xEE, so that the card still has all eight blocks to hand
    // out.
    for (int b = 0; b < 8; ++b) {
        const QString name = QStringLiteral("sicard6_b") + QString::number(b) + QStringLiteral("_data");
        blocks[std::size_t(b)] = frames.contains(name) ? siRefImage(frames.value(name)) : QByteArray(128, char(0xEE));
    }
    return blocks;
}

QString rowsText(const TReportGrid &grid)
{
    // One line per row: a search in the text covers the whole report, and counting a phrase in it
    // counts over all rows.
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i)
        rows << grid.Rows.Text(i);
    return rows.join(QLatin1Char('\n'));
}

// Holds one simulated station and one window at a time. A test that wants a second window has to
// take the first out of `window` itself.
class ReadoutWindowTest : public ArrivalFixture
{
protected:
    // All of this has to be in place before openWindow. A test that needs other settings calls
    // setCfg or port once more before it opens the window, and the later call overwrites the
    // values written here.
    ReadoutWindowTest()
    {
        shippedLayouts();
        setCfg(true, 1);
        // Every window reads from a simulated station, so that its reader
        // starts without a device error.
        EXPECT_TRUE(pty.valid());
        station = std::make_unique<SIStationSim>(pty);
        port(pty.devicePath());
    }
    // A test may have closed its window already; the pointer is null then and nothing is closed
    // twice. Otherwise the window goes here, before the members are destroyed, so while the
    // station and the terminal it reads from still exist.
    ~ReadoutWindowTest() override
    {
        if (window)
            closeWindow();
    }

    void shippedLayouts()
    {
        // Each tuple is a target folder, the shipped source folder and the pattern of the files to
        // copy; the copies land in the target's "Default" subfolder.
        for (const auto &[dir, shipped, pattern] :
             {std::tuple{app->ReportDir, QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default"), QStringLiteral("005010*.rpf")},
              std::tuple{app->LayoutDir, QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default"),
                         QStringLiteral("Schnellwertung.lmf")}}) {
            const QString folder = dir + QStringLiteral("/Default");
            QDir().mkpath(folder);
            for (const QString &file : QDir(shipped).entryList({pattern})) {
                // QFile::copy does not overwrite, so a file already in the folder has to go first
                // or the copy fails.
                QFile::remove(folder + QLatin1Char('/') + file);
                EXPECT_TRUE(QFile::copy(QDir(shipped).filePath(file), folder + QLatin1Char('/') + file));
            }
        }
    }
    // Chip system 1 gives a window with a SportIdent driver, 0 one with an Emit driver. With
    // optionsOk false the window shows its settings reminder on opening.
    void setCfg(bool optionsOk, int chipSystem)
    {
        RlyWKCfg->SIOptionsOK = optionsOk;
        RlyWKCfg->ChipSystem = chipSystem;
        RlyWKCfg->ZT = ZeroTime;
        RlyWKCfg->UseFinish = true;
        RlyWKCfg->FinishType = 0;
        RlyWKCfg->EmitFinishCode = 100;
        RlyWKCfg->Save();
    }
    void port(const QString &device)
    {
        IniFile ini(paths::settingsFile());
        // A pseudo-terminal is known by its device path and not by a port number, so the port is
        // stored as PortCustom and the path goes into V10PortName.
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), cp::PortCustom);
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), device);
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate"), cp::Baud38400);
        ini.save();
    }
    TRlyZielSIKartenLesenForm &openWindow()
    {
        window = new TRlyZielSIKartenLesenForm(nullptr, nullptr);
        // Records the start number and leg proposed, then takes the next prepared answer from
        // `owners`. With none left it answers -1 and -1, the same values AskStNrLNr gives back on
        // cancel.
        window->OwnerDialog = [this](const TOwnerCard &, int &s, int &l) {
            asked.push_back({s, l});
            if (owners.empty()) {
                s = l = -1;
                return;
            }
            s = owners.front().first;
            l = owners.front().second;
            owners.erase(owners.begin());
        };
        window->ProcessingDialog = [this] { ++processingDialogs; };
        // Reads labelLayout at the time of the call, so a test of the automatic mode sets it
        // before openWindow.
        window->ChooseAutoLayout = [this](QString &file) {
            file = labelLayout;
            return true;
        };
        // Creation comes after the hooks are set, because the reminder and the processing dialog
        // already come up during it; with the order reversed the real dialogs would open.
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    void closeWindow()
    {
        // Closing leaves the window to a deferred delete. No event loop carries that out here, so
        // the posted event is sent by hand; afterwards `window` is null.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The shipped quick-result label layout, printing into `pdf`.
    QString labelLayoutTo(const QString &pdf)
    {
        // The copy has one fixed name, so a second call replaces the layout of the first, and with
        // it the printer it names.
        const QString file = folder.file(QStringLiteral("Schnellwertung.lmf"));
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Schnellwertung.lmf"), file));
        IniFile ini(file);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
        return file;
    }
    // Add puts the card among the waiting ones, DrvData has the window work them off. While the
    // window is busy the card stays waiting, so a caller must not count on it being stored on
    // return.
    void feed(const TWaitingCard &card)
    {
        window->Arrival()->Add(card);
        window->DrvData();
    }
    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }

    // Declared before the station, which is built on it, so that the station is destroyed first.
    PseudoTerminal pty;
    std::unique_ptr<SIStationSim> station;
    // Becomes null when the window is deleted, which the destructor and the closing test rely on.
    QPointer<TRlyZielSIKartenLesenForm> window;
    QString labelLayout;
    int processingDialogs = 0;
};

// The card goes the whole way from the station over the line and the driver to the database. Team
// 1's first chip carries the number of the reference card, 821003, so the card finds runner 11.
TEST_F(ReadoutWindowTest, SportIdentCardReadOverTheLineIsStoredShownAndAcknowledged)
{
    addTeam(1, {821003, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    ASSERT_FALSE(w.IsEmit());
    ASSERT_NE(w.SIDriver(), nullptr);
    EXPECT_TRUE(eventually([&] { return w.SIDriver()->ComPort().Connected(); }));
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Chips lesen - ")));
    station->insertSI6(si6Blocks(), 821003);
    // The line is read in the event loop, so the test polls for up to ten seconds. It stops here
    // on failure, since without a stored card the checks below have nothing to look at.
    ASSERT_TRUE(eventually([&] { return card(11, QStringLiteral("SICnt")).toInt() == 1; }, 10000));
    EXPECT_EQ(card(11, QStringLiteral("SIKartenNr")).toInt(), 821003);
    EXPECT_TRUE(eventually([&] { return station->acks() >= 1; }));
    EXPECT_EQ(w.Form()->fld_LesKartenNr->text(), QStringLiteral("821003"));
    EXPECT_EQ(w.Form()->fld_LesStartNr->text(), QStringLiteral("1"));
    EXPECT_TRUE(rowsText(*w.ReportGrid).contains(QStringLiteral("821003")));
    EXPECT_EQ(w.Schnellw.Count(), 1);

    // A few more cards for the picture: a clean one and an unknown chip
    // parked silently on a reserve place.
    w.Form()->fld_SISilentMode->setChecked(true);
    feed(siCard(2001, {31, 32, 33}, 55));
    feed(siCard(9876, {31, 32}, 70));
    EXPECT_TRUE(rowsText(*w.ReportGrid).contains(QStringLiteral("Reserve"))) << rowsText(*w.ReportGrid).toStdString();
    w.resize(QSize(980, 460));
    w.ReportGridView->SetTopRow(w.ReportGrid->FixedRows);
    screenshot(w, QStringLiteral("RlyZielSIKartenLesen.png"));
    // Closing a window with sections still queued asks a question, and no answer is prepared here.
    // The other tests that clear the queue do it for the same reason.
    w.Schnellw.Clear();
}

TEST_F(ReadoutWindowTest, EmitCardReadOverTheLineIsStored)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    // Port and chip system replace what the constructor wrote, and have to do so before the window
    // is opened, as the kind of driver is settled by then.
    port(peer.portName());
    setCfg(true, 0);
    app->EmitReadDevice = 0;
    addTeam(1, {208639, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    ASSERT_TRUE(w.IsEmit());
    ASSERT_NE(w.EmitDriver(), nullptr);
    EXPECT_EQ(w.SIDriver(), nullptr);
    // Code 100 in the record is the finish code that setCfg stores.
    peer.send(xor250(build250Record(208639, {{0, 0}, {31, 600}, {32, 1200}, {33, 1800}, {100, 2400}, {250, 2500}})));
    ASSERT_TRUE(eventually([&] { return card(11, QStringLiteral("SICnt")).toInt() == 1; }, 10000));
    EXPECT_EQ(card(11, QStringLiteral("SCVersion")).toInt(), SCEmit);
    EXPECT_EQ(w.Form()->fld_LesKartenNr->text(), QStringLiteral("208639"));
    w.Schnellw.Clear();
}

// The card is fed from inside the file choice, so in the middle of the command. It must not be
// stored there, but must be stored once the command has ended, even though that command was
// cancelled.
TEST_F(ReadoutWindowTest, CardsReadWhileALogCommandRunsAreHandledWhenItEnds)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    w.ChooseLogFile = [&](QString &) {
        EXPECT_TRUE(w.Busy());
        feed(siCard(1001, {31, 32, 33}));
        EXPECT_FALSE(card(11, QStringLiteral("IdNr")).isValid()); // not yet
        return false;                                              // the dialog is cancelled
    };
    w.miLogReportClick();
    EXPECT_FALSE(w.Busy());
    EXPECT_EQ(card(11, QStringLiteral("SICnt")).toInt(), 1);
    w.Schnellw.Clear();
}

// Two cards reach the chip log by being read, and are then listed twice: with the shipped layout,
// and with a changed copy that has lost its second line.
TEST_F(ReadoutWindowTest, ChipLogReportListsCardsWithAndWithoutPunchColumns)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    feed(siCard(1001, {31, 32, 33}));
    feed(siCard(1002, {41, 42, 43}));
    w.Schnellw.Clear();
    w.ChooseLogFile = [&](QString &file) {
        file = w.ChipLogFile;
        return true;
    };
    w.miLogReportClick();
    ASSERT_TRUE(w.IsReportMode());
    QString text = rowsText(*w.ChildDBReport);
    EXPECT_TRUE(text.contains(QStringLiteral("1001")));
    EXPECT_TRUE(text.contains(QStringLiteral("1002")));
    // A punch cell reads position(code): 1(31) is the first punch of card 1001, 3(43) the third of
    // card 1002.
    EXPECT_TRUE(text.contains(QStringLiteral("1(31)")));
    EXPECT_TRUE(text.contains(QStringLiteral("3(43)")));
    w.miReportEndeClick();

    // A layout whose second line has no punch column: the cards without
    // their punch rows, and the reason once.
    const QString own = ReportFileName(TRlyZielSIKartenLesenForm::HelpTopic, 7);
    QFile::remove(own);
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005010007.rpf"), own));
    {
        IniFile ini(own);
        // Only the second line goes; the first stays, so the report still has columns for the
        // cards themselves.
        ini.eraseSection(QStringLiteral("Line2"));
        ini.save();
    }
    w.miLogReportClick();
    ASSERT_TRUE(w.IsReportMode());
    text = rowsText(*w.ChildDBReport);
    EXPECT_TRUE(text.contains(QStringLiteral("1002")));
    EXPECT_FALSE(text.contains(QStringLiteral("1(31)")));
    // Two cards are listed without their punches, but the reason must not be repeated for each.
    EXPECT_EQ(text.count(QStringLiteral("keine Spalten")), 1);
    w.miReportEndeClick();
}

// The queue may lose its sections only after a print that worked: the failed print leaves both,
// the next one with a usable target empties it.
TEST_F(ReadoutWindowTest, QuickResultQueuePrintsToPdfAndIsKeptWhenThePrintFails)
{
    addTeam(1, {1001, 1002, 1003});
    app->SheetMode = smKeine;
    TRlyZielSIKartenLesenForm &w = openWindow();
    feed(siCard(1001, {31, 32, 33}));
    EXPECT_EQ(w.Schnellw.Count(), 0); // mode "Keine"
    // "Warteschlange" stays chosen without the automatic settings.
    w.Form()->fld_SchnellwModus->setCurrentIndex(smWarteschlange);
    // The handler is called directly after the index is set, and SchnellwModus has to take over
    // the choice.
    w.fld_SchnellwModusClick();
    EXPECT_EQ(w.SchnellwModus, smWarteschlange);
    messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    // Chip 1001 is to be read a second time and bring the question answered above, so the last
    // chip and the number shown are reset first.
    w.Arrival()->SetLastChip(-1);
    w.Form()->fld_LesKartenNr->clear();
    feed(siCard(1001, {31, 32, 33}, 61));
    feed(siCard(1002, {41, 42, 43}));
    // The second read of 1001 queued team 1, leg 1, and card 1002 queued leg 2. The first read of
    // 1001 fell into mode "Keine" and queued nothing.
    EXPECT_EQ(w.Schnellw.Count(), 2);

    // A printer that cannot be opened: nothing printed, everything kept.
    w.LayoutFile = labelLayoutTo(folder.file(QStringLiteral("missing/folder/out.pdf")));
    w.ShowLabelDialog = false;
    // The failed print may report itself by a message. The permission ends right after it, so that
    // the second print has to do without one.
    messages.allowUnexpected(true);
    {
        const test::ExpectQtWarning painter(QStringLiteral("QPainter::begin"));
        w.PrintSchnellw();
    }
    messages.allowUnexpected(false);
    EXPECT_EQ(w.Schnellw.Count(), 2);

    const QString pdf = folder.file(QStringLiteral("schnell.pdf"));
    w.LayoutFile = labelLayoutTo(pdf);
    w.PrintSchnellw();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(w.Schnellw.Count(), 0);
}

// The layout is cut down to one row of two columns, so 1 x 2 = 2 sections fill a sheet. The first
// card leaves one section waiting; the second fills the sheet, which is printed before feed
// returns.
TEST_F(ReadoutWindowTest, AutomaticModePrintsAFullSheet)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    addTeam(3, {3001, 3002, 3003});
    const QString pdf = folder.file(QStringLiteral("auto.pdf"));
    labelLayout = labelLayoutTo(pdf);
    {
        IniFile ini(labelLayout);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Rows"), 1);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Cols"), 2);
        ini.save();
    }
    app->SheetMode = smAutomatisch;
    TRlyZielSIKartenLesenForm &w = openWindow();
    EXPECT_EQ(w.SectionsPerSheet, 2);
    EXPECT_EQ(w.Form()->fld_SchnellwModus->itemText(smAutomatisch), QStringLiteral("Automatisch [2]"));
    feed(siCard(1001, {31, 32, 33}));
    EXPECT_EQ(w.Schnellw.Count(), 1);
    feed(siCard(2001, {31, 32, 33}));
    EXPECT_EQ(w.Schnellw.Count(), 0);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
}

// A full sheet that falls due while the program's printer prints another
// list (a list serves the program's events between its pages, so a card is
// stored meanwhile) is printed once the printer is free: no error, no
// change of the printer under the other list, no section lost.
TEST_F(ReadoutWindowTest, AutomaticModeWaitsForThePrinterWhileAnotherListPrints)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    const QString pdf = folder.file(QStringLiteral("auto.pdf"));
    labelLayout = labelLayoutTo(pdf);
    {
        IniFile ini(labelLayout);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Rows"), 1);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Cols"), 2);
        ini.save();
    }
    app->SheetMode = smAutomatisch;
    TRlyZielSIKartenLesenForm &w = openWindow();
    ASSERT_EQ(w.SectionsPerSheet, 2);
    feed(siCard(1001, {31, 32, 33}));
    const QString other = folder.file(QStringLiteral("andere_liste.pdf"));
    // The other list gets an output file of its own, so that a change of the printer by the
    // waiting sheet would show in outputFileName.
    SelectPrinter(other, 0);
    {
        QPainter list;
        // As long as this painter is active the program's printer is taken. The card fed next
        // makes the sheet full, with two sections, at a time when it cannot be printed.
        ASSERT_TRUE(list.begin(&ReportPrinter()));
        feed(siCard(2001, {31, 32, 33}));
        EXPECT_EQ(w.Schnellw.Count(), 2);
        // qWait keeps the event loop running, so that a new attempt at printing has its chance to
        // come up and must still hold back.
        QTest::qWait(450);   // still printing: the sheet keeps waiting
        EXPECT_EQ(w.Schnellw.Count(), 2);
        EXPECT_FALSE(QFileInfo::exists(pdf));
        EXPECT_EQ(ReportPrinter().outputFileName(), other);
        list.end();
    }
    // Once list.end() has freed the printer, the sheet is printed without another card having to
    // arrive.
    EXPECT_TRUE(eventually([&] { return w.Schnellw.Count() == 0; }));
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_TRUE(QFileInfo(other).size() > 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(ReadoutWindowTest, MissingSettingsShowTheReminderAndTheDialog)
{
    // Overwrites the settings saved by the constructor. Reminder and dialog both belong to the
    // creation of the window, so they can be checked as soon as openWindow returns.
    setCfg(false, 1);
    messages.answer(mrOk, QStringLiteral("Bitte ueberpruefen Sie die SPORTident Einstellungen."));
    openWindow();
    EXPECT_EQ(processingDialogs, 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(ReadoutWindowTest, ClosingWithQueuedSectionsAsksOnce)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &w = openWindow();
    feed(siCard(1001, {31, 32, 33}));
    ASSERT_EQ(w.Schnellw.Count(), 1);
    // One answer is prepared and must be used up by one question. With "no" the window still
    // closes and is deleted.
    messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    closeWindow();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(ReadoutWindowTest, TwoFinishWindowsOpenSideBySide)
{
    addTeam(1, {1001, 1002, 1003});
    TRlyZielSIKartenLesenForm &first = openWindow();
    // `window` can hold only one of the two. The first moves to `keep`, so that openWindow can
    // store the second, which the destructor closes in the end.
    QPointer<TRlyZielSIKartenLesenForm> keep = &first;
    window = nullptr;
    // Both windows want the one station: the second reports its reader not
    // ready, and opens all the same.
    messages.allowUnexpected(true);
    TRlyZielSIKartenLesenForm &second = openWindow();
    EXPECT_TRUE(second.SILostDB.Active());
    EXPECT_TRUE(keep->SILostDB.Active());
    // The first window goes while the second is still open, so neither may depend on the other.
    keep->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- The chip owner dialog ----------------------------------------------------------------------

TEST_F(ReadoutWindowTest, OwnerDialogChecksItsFieldsAndNamesTheCase)
{
    // Start number -1 and leg 0 mean that nothing is proposed, and both fields stay empty.
    TStnrLNrForm d(nullptr, QStringLiteral("Definieren Sie den Eigentuemer dieses Chips"), -1, 0);
    EXPECT_TRUE(d.StartNr()->text().isEmpty());
    EXPECT_TRUE(d.Leg()->text().isEmpty());
    d.show();
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    runGuarded([&] { d.OkClicked(); });
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.StartNr()->SetValue(12);
    // Leg 11 is one above the limit of ten. The start number 12 stays entered, so that only the
    // leg has to be corrected to 3 before the dialog accepts.
    d.Leg()->SetValue(11);
    messages.answer(mrOk, QStringLiteral("Maximal 10 Laeufer pro Staffel erlaubt"));
    runGuarded([&] { d.OkClicked(); });
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.Leg()->SetValue(3);
    runGuarded([&] { d.OkClicked(); });
    EXPECT_EQ(d.result(), QDialog::Accepted);
    d.adjustSize();
    screenshot(d, QStringLiteral("StNrDlgRly.png"));

    // The function: caption by the case (a start number entered and not
    // found, or the owner asked for, also with a number proposed), values
    // back, -1 on cancel.
    for (const auto &[start, notFound, caption, accept] :
         {std::tuple{-1, false, QStringLiteral("Definieren Sie den Eigentuemer dieses Chips"), true},
          std::tuple{77, true, QStringLiteral("Startnummer nicht gefunden"), false},
          std::tuple{77, false, QStringLiteral("Definieren Sie den Eigentuemer dieses Chips"), false}}) {
        QString seen;
        // AskStNrLNr blocks until its dialog is closed, so the reaction is scheduled before the
        // call and runs inside the dialog's own event loop. `accept` is copied by name because a
        // structured binding could not be captured by [&] before C++20.
        QTimer::singleShot(0, [&, accept = accept] {
            auto *dialog = qobject_cast<TStnrLNrForm *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = dialog->windowTitle();
            if (accept) {
                dialog->StartNr()->SetValue(5);
                dialog->Leg()->SetValue(2);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        // Both values go in as proposals and come back as the answer: the first case returns 5 and
        // 2, the two cancelled ones turn 77 and 2 into -1 and -1.
        int s = start, l = 2;
        TOwnerDialogCard card;
        card.StartNrNotFound = notFound;
        AskStNrLNr(nullptr, card, s, l);
        EXPECT_EQ(seen, caption);
        EXPECT_EQ(s, accept ? 5 : -1);
        EXPECT_EQ(l, accept ? 2 : -1);
    }
}

// Runners of a forked leg without a variant are named when the window opens,
// before the first card: their cards would be read without a punch check.
TEST_F(ReadoutWindowTest, RunnersOfForkedLegsWithoutAVariantAreNamedWhenTheWindowOpens)
{
    addRow(QStringLiteral("Bahnen"), {{"BahnNr", 2}, {"Bez", "Gabel"}, {"AnzTb", 1}, {"AnzVar", 2}});
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    const auto setVariant = [&](int runner, const char *var) {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), runner));
        t.Edit();
        t.FieldByName(QStringLiteral("Var")).SetAsString(QLatin1String(var));
        t.Post();
    };
    // Id 22 is team 2, leg 2, which the message names as "H21 2/2". The count of 1 in the text
    // shows that no other runner is reported.
    setVariant(22, "");
    messages.answer(mrOk, QStringLiteral("ohne Variante: 1"));
    openWindow();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_TRUE(messages.shown().last().text.contains(QStringLiteral("H21 2/2"))) << messages.shown().last().text.toStdString();
    // Without this the next openWindow would overwrite `window` and leave the first one open.
    closeWindow();

    setVariant(22, "B");
    // Messages shown so far are kept in the list, so the second opening is judged by whether their
    // number grows.
    const int shown = int(messages.shown().size());
    openWindow();
    EXPECT_EQ(int(messages.shown().size()), shown);
}

} // namespace
} // namespace rdesk::test
