// The finish desk in the real program: the real main window with every
// area's registration (German), "Chips lesen" opened from its menu item and
// reading from a simulated SportIdent station or Emit reader on a
// pseudo-terminal; the timing settings changed in their real dialog while
// the window is open, another desk holding the event as a process of its
// own, the owner dialog and the questions of the card arrival, the print
// dialog of the quick results and the chip log entry from the window's menu.

#include "../data/HeldWriteLock.h"
#include "../devices/emit/EmitPeer.h"
#include "../devices/emit/EmitTestData.h"
#include "../devices/sportident/SIStationSim.h"
#include "../frame/ModalDriver.h"
#include "../race/RaceDesk.h"
#include "frame/OpenFromMenu.h"
#include "support/GermanProgram.h"
#include "support/KeyboardUser.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "devices/cards/CardCheck.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/ComDrv32Cfg.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "finish/evaluation/RlyZielSIKartenAuswerten.h"
#include "ui_RlyZielSIKartenAuswerten.h"
#include "finish/manual/RlyZielEingabe.h"
#include "finish/readout/CardArrival.h"
#include "finish/readout/RlyZielSIKartenLesen.h"
#include "finish/readout/StNrDlgRly.h"
#include "finish/results/RlyBerErg.h"
#include "finish/results/RlyZielErg.h"
#include "frame/FrameEventUi.h"
#include "frame/Pictures.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "frame/RlyMain.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlySICfgDlg.h"
#include "frame/NavWKAuswLoe.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/mainAllg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"
#include "startlists/draw/RlyStlErstellen.h"
#include "startlists/restart/RlyRestartOrganisation.h"
#include "report/PmLabelPrintDlg.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSerialPort>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace rdesk::test {
namespace {

constexpr int Hour = 36000;
constexpr int Minute = 600;

int secs(int h, int m) { return h * 3600 + m * 60; }

QString RowsText(const TReportGrid &grid)
{
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i)
        rows << grid.Rows.Text(i);
    return rows.join(u'\n');
}

// The program over a program folder of its own (the shipped language table
// and factory layouts, German) with event 1: zero time 9:00, the finish
// from the cards, category "H21" of three legs on courses 31-32-33,
// 41-42-43 and 51-52-53, and teams 101 and 102 whose runners carry chips
// 1001-1003 and 2001-2003. The reader's port is the simulated device's.
struct DeskEvent
{
    int chipSystem = 1;    // 1 SportIdent, 0 Emit
    bool confirmed = true; // the timing settings were confirmed once
    WKZeit zeroTime = 9 * Hour; // NoTime: never set
    int finishType = 0;
    QList<int> chips2 = {2001, 2002, 2003};
    int katOfTeam2 = 1;
    bool withIdentity = true; // false: made before events had an identity
};

// The identity WK.CFG of event `n` holds (Event/EventId).
QString StoredEventId(int n)
{
    return IniFile(paths::findCaseInsensitive(UrWKDaten->DataFolderPath(std::uint16_t(n)), QStringLiteral("WK.CFG")))
        .readString(QStringLiteral("Event"), QStringLiteral("EventId"));
}

// Event `n` as an event made before events had an identity.
void RemoveEventId(int n)
{
    IniFile ini(paths::findCaseInsensitive(UrWKDaten->DataFolderPath(std::uint16_t(n)), QStringLiteral("WK.CFG")));
    ini.deleteKey(QStringLiteral("Event"), QStringLiteral("EventId"));
    EXPECT_TRUE(ini.save());
}

class FinishDesk
{
public:
    using Event = DeskEvent;

    explicit FinishDesk(const Event &e = {}, const QString &port = {})
    {
        // The services of the event database object, as the program block composes them.
        PrepareGermanProgram(folder, objects, TEventServices{&eventUi, &cardCheck, {}});
        // Database errors in German, as the program block shows them.
        InstallDbErrorPresenter();
        objects.appCfg->EmitReadDevice = 0;
        objects.appCfg->SheetMode = 1;

        TRlyWKCfg event;
        configure(event, e);
        EXPECT_EQ(objects.wkDaten->CreateEventFolder(event), 0);
        if (!e.withIdentity)
            RemoveEventId(1);
        objects.appCfg->SetWKI(1);
        if (e.chipSystem == 1) {
            EXPECT_TRUE(pty.valid());
            station = std::make_unique<SIStationSim>(pty);
        }
        IniFile ini(paths::settingsFile());
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), cp::PortCustom);
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"),
                        port.isEmpty() ? pty.devicePath() : port);
        ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate"),
                         e.chipSystem == 1 ? cp::Baud38400 : cp::Baud9600);
        ini.save();

        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1100, 700);
        EXPECT_TRUE(showActive(*main));
        fill(e);
    }
    ~FinishDesk()
    {
        if (main) {
            if (reader)
                reader->Schnellw.Clear();
            main->CloseAllChilds();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        main.reset();
        SetMainWindow(nullptr);
        setErrorPresenter({});
        objects.Release();
        paths::setProgramName({});
    }

    static void configure(TUrWKCfg &event, const Event &e)
    {
        event.WKNr = 1;
        event.Name = QStringLiteral("Stadtstaffel");
        event.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        event.ZT = e.zeroTime;
        event.ChipSystem = e.chipSystem;
        event.SIOptionsOK = e.confirmed;
        event.UseFinish = true;
        event.FinishType = e.finishType;
        event.EmitFinishCode = 100;
    }

    // "Wettkampf loeschen" from the main menu deletes event 1; a new event 1
    // is made as the first was, with the same teams and chips.
    void deleteAndMakeAgain(const Event &e = {})
    {
        messages.answer(mrYes, QStringLiteral("Der gewählte Wettkampf wird gelöscht."));
        whenModal<TNavWKAuswaehlenForm>(
            [](TNavWKAuswaehlenForm &form) { form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click(); });
        main->miWKLoeschenClick();
        EXPECT_EQ(messages.pendingAnswers(), 0);
        messages.clear();
        EXPECT_FALSE(QFileInfo::exists(UrWKDaten->DataFolderPath(1)));
        EXPECT_EQ(objects.wkDaten->CreateEvent(1, [&e](TUrWKCfg &cfg) { configure(cfg, e); }), 0);
        objects.appCfg->SetWKI(1);
        main->UpdateCaption();
        main->UpdateMenus();
        fill(e);
    }

    void fill(const Event &e)
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table kat, teiln, teilnSt, bahnTeil;
        OpenEventTables(daten,
                        {{&kat, "Kat"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}, {&bahnTeil, "BahnTeil"}});
        const auto set = SetFieldValue;
        db::Transaction transaction(*teiln.GetDatabase());
        kat.Append();
        daten.SetKatDefaults(kat);
        set(kat, "KatNr", 1);
        set(kat, "KatKurz", QStringLiteral("H21"));
        set(kat, "KatLang", QStringLiteral("Herren"));
        set(kat, "AnzL", 3);
        set(kat, "StartZ1", 10 * Minute);
        for (int leg = 1; leg <= 3; ++leg)
            set(kat, QStringLiteral("BahnNr%1").arg(leg).toLatin1().constData(), leg);
        kat.Post();
        for (int bahn = 1; bahn <= 3; ++bahn) {
            bahnTeil.Append();
            set(bahnTeil, "IdNr", bahn);
            set(bahnTeil, "BahnNr", bahn);
            set(bahnTeil, "TbNr", 1);
            set(bahnTeil, "Var", QStringLiteral("A"));
            for (int k = 0; k < 3; ++k)
                set(bahnTeil, QStringLiteral("CodeNr%1").arg(k + 1).toLatin1().constData(), 21 + 10 * bahn + k);
            set(bahnTeil, "CodeNr4", -1);
            bahnTeil.Post();
        }
        const QList<QList<int>> chips = {{1001, 1002, 1003}, e.chips2};
        for (int team = 1; team <= 2; ++team) {
            teiln.Append();
            daten.SetTeilnDefaults(teiln);
            set(teiln, "IdNr", team);
            set(teiln, "StartNr", 100 + team);
            set(teiln, "KatNr", team == 2 ? e.katOfTeam2 : 1);
            set(teiln, "ClubNr", 0);
            set(teiln, "StBez", QStringLiteral("Staffel %1").arg(team));
            teiln.Post();
            for (int leg = 1; leg <= 3; ++leg) {
                teilnSt.Append();
                daten.SetTeilnStDefaults(teilnSt);
                set(teilnSt, "IdNr", team * 10 + leg);
                set(teilnSt, "StIdNr", team);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QStringLiteral("Laeufer%1").arg(team * 10 + leg));
                set(teilnSt, "Var", QStringLiteral("A"));
                set(teilnSt, "SIKartenNr", chips[team - 1][leg - 1]);
                teilnSt.Post();
            }
        }
        transaction.commit();
    }

    // "Chips lesen" from its menu item, its reader connected.
    TRlyZielSIKartenLesenForm &openReader()
    {
        main->UpdateMenus();
        QAction *item = main->findChild<QAction *>(QStringLiteral("miZielSIKartenlesen"));
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(item && item->isEnabled());
        if (item)
            item->trigger();
        EXPECT_TRUE(eventually([&] {
            // the window just opened (one closed before may not be gone yet)
            for (TRlyZielSIKartenLesenForm *w : main->findChildren<TRlyZielSIKartenLesenForm *>())
                if (w->isVisible())
                    reader = w;
            return reader && reader->isVisible();
        }));
        EXPECT_TRUE(reader);
        EXPECT_TRUE(eventually([&] {
            return reader->SIDriver() ? reader->SIDriver()->ComPort().Connected()
                                      : reader->EmitDriver() && reader->EmitDriver()->ComPort()
                                            && reader->EmitDriver()->ComPort()->Connected();
        }));
        return *reader;
    }

    // A window of the finish menu opened from its menu item.
    template <typename Form>
    Form *openFromMenu(const char *item)
    {
        return test::openFromMenu<Form>(*main, item);
    }

    // A SportIdent card of `chip` put into the station: punches of `codes`
    // one minute apart from 11:00, the finish at `finishSecs` (punched at a
    // finish station of code `finishCode`).
    void insert(int chip, QList<int> codes, int finishSecs, int finishCode = 0)
    {
        race::TRaceCard card;
        card.Chip = chip;
        card.FinishSecs = finishSecs;
        int at = secs(11, 0);
        for (int code : codes)
            card.Punches.append({code, at += 60});
        std::array<QByteArray, 8> blocks = race::SI6Blocks(card);
        blocks[0][21] = char(finishCode); // the code byte of the finish record
        station->insertSI6(blocks, chip);
    }

    // `insert`, then waits until the card is stored and the station has
    // taken the acknowledgement (and the card out), ready for the next card.
    void read(int chip, QList<int> codes, int finishSecs, int finishCode = 0)
    {
        const int acked = station->acks();
        insert(chip, codes, finishSecs, finishCode);
        EXPECT_TRUE(eventually([&] { return station->acks() > acked; }, 10000)) << chip;
    }

    // What the event's tables hold now (the program's own connection).
    QVariant value(const char *table, int id, const char *field) const
    {
        return eventDatabase()->scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE IdNr = ?").arg(QLatin1String(field), QLatin1String(table)), {id});
    }
    int cards(int chip) const
    {
        return eventDatabase()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE SIKartenNr = ? AND SICnt > 0"), {chip})
            .toInt();
    }
    std::shared_ptr<db::Database> eventDatabase() const { return db::Database::open(UrWKDaten->DataFolderPath(1)); }
    // The records of the event's chip log as the file holds them.
    struct LogRow
    {
        int chip, startNr, leg;
    };
    QList<LogRow> chipLog() const
    {
        QList<LogRow> rows;
        TCardFile file;
        file.File.setFileName(UrWKDaten->ChipLogFileName(0, 0));
        if (!file.File.open(QIODevice::ReadOnly))
            return rows;
        for (qint64 i = 0; i < file.RecordCount(); ++i) {
            TTxtSITeilnSatz r(std::int32_t(i), 1, 0, 9 * Hour, false);
            r.ReadRecord(file);
            rows.append({r.SIKartenNr, r.CardStartNo, int(r.LogByte)});
        }
        return rows;
    }
    // The lists beside the chip log that still hold cards kept while they waited.
    QStringList keptLists() const
    {
        const QFileInfo log(UrWKDaten->ChipLogFileName(0, 0));
        QStringList lists;
        for (const QFileInfo &list : log.dir().entryInfoList({log.fileName() + QStringLiteral(".*.wait")}, QDir::Files))
            if (list.size() > 0)
                lists << list.fileName();
        return lists;
    }
    QString status() const { return reader ? reader->StatusPanelText(1) : QString(); }

    TestFolder folder;
    ScriptedMessageService messages;
    TFrameEventUi eventUi;
    TEventCardCheck cardCheck;
    TLongLivedObjects objects;
    PseudoTerminal pty;
    std::unique_ptr<SIStationSim> station;
    std::unique_ptr<TRlyMainForm> main;
    QPointer<TRlyZielSIKartenLesenForm> reader;
};

// Another desk as a process of its own that holds the event: its write
// lock, an exclusive lock, or a read transaction, until `release`.
class OtherDesk
{
public:
    OtherDesk(const QString &programFolder, const char *mode)
    {
        m_process.start(QStringLiteral(RDESK_DESK_PEER),
                        {QStringLiteral("--hold"), programFolder, QLatin1String(mode)});
        EXPECT_TRUE(m_process.waitForStarted(kPeerHangMs));
        EXPECT_TRUE(WaitForPeerLine(m_process) && m_process.readLine().trimmed() == "held")
            << m_process.readAllStandardError().toStdString();
    }
    ~OtherDesk() { release(); }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(WaitForPeerEnd(m_process));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    }

private:
    QProcess m_process;
};

// A desk of this computer (a process of its own) reads the card of `chip`,
// finished `minutes` after 9:00, while another desk holds the event's write
// lock: it keeps the card in the chip log and is killed.
void KillDeskWithKeptCard(FinishDesk &desk, int chip, int minutes)
{
    OtherDesk other(desk.folder.path(), "write");
    QProcess killed;
    killed.start(QStringLiteral(RDESK_DESK_PEER), {desk.folder.path(), QString::number(minutes),
                                                   QStringLiteral("keep"), QString::number(chip)});
    ASSERT_TRUE(killed.waitForStarted(kPeerHangMs));
    ASSERT_TRUE(WaitForPeerLine(killed));
    EXPECT_EQ(killed.readLine().trimmed(), "kept " + QByteArray::number(chip))
        << killed.readAllStandardError().toStdString();
    killed.kill();
    EXPECT_TRUE(WaitForPeerEnd(killed));
}

// A desk of this computer (a process of its own) keeps the card of `chip`
// while another desk holds the event's write lock, stores it once the lock
// is gone and is killed right after the card's commit, before it noted that
// and logged the card with its owner.
void KillDeskAfterItsCommit(FinishDesk &desk, int chip, int minutes)
{
    QProcess killed;
    {
        OtherDesk other(desk.folder.path(), "write");
        killed.start(QStringLiteral(RDESK_DESK_PEER), {desk.folder.path(), QString::number(minutes),
                                                       QStringLiteral("commit"), QString::number(chip)});
        ASSERT_TRUE(killed.waitForStarted(kPeerHangMs));
        ASSERT_TRUE(WaitForPeerLine(killed));
        ASSERT_EQ(killed.readLine().trimmed(), "kept " + QByteArray::number(chip))
            << killed.readAllStandardError().toStdString();
    }
    killed.write("\n");
    ASSERT_TRUE(WaitForPeerLine(killed)) << killed.readAllStandardError().toStdString();
    EXPECT_EQ(killed.readLine().trimmed(), "committed");
    killed.kill();
    EXPECT_TRUE(WaitForPeerEnd(killed));
}

// The rows of the chip log file `file` as the file holds them.
QList<FinishDesk::LogRow> ChipLogRows(const QString &file)
{
    QList<FinishDesk::LogRow> rows;
    TCardFile log;
    log.File.setFileName(file);
    if (!log.File.open(QIODevice::ReadOnly))
        return rows;
    for (qint64 i = 0; i < log.RecordCount(); ++i) {
        TTxtSITeilnSatz r(std::int32_t(i), 1, 0, 9 * Hour, false);
        r.ReadRecord(log);
        rows.append({r.SIKartenNr, r.CardStartNo, int(r.LogByte)});
    }
    return rows;
}

QList<int> Chips(const QList<FinishDesk::LogRow> &rows)
{
    QList<int> chips;
    for (const FinishDesk::LogRow &r : rows)
        chips << r.chip;
    return chips;
}

// ---- The zero time --------------------------------------------------------------------------

// The zero time changed in "Chip-System" > "Verarbeitung" while "Chips
// lesen" is open, and in the dialog the window opens itself when the timing
// settings were never confirmed, counts from the next card: 12:40 is 4:40
// after the new zero time 8:00.
TEST(FinishDesk, ZeroTimeChangedInTheTimingSettingsCountsFromTheNextCard)
{
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "changed from the menu" : "changed when the window opened");
        FinishDesk::Event e;
        e.confirmed = confirmed;
        FinishDesk desk(e);
        const auto typeZeroTime = [&](TRlySICfgForm &dialog) {
            TPmWKZeitEdit *zero = dialog.findChild<TPmWKZeitEdit *>(QStringLiteral("fld_Nullzeit"));
            ASSERT_NE(zero, nullptr);
            zero->setFocus();
            QApplication::processEvents();
            QTest::keyClick(zero, Qt::Key_A, Qt::ControlModifier);
            typeText(QStringLiteral("8:00:00"));
            dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
            EXPECT_FALSE(dialog.isVisible()) << zero->text().toStdString();
            if (dialog.isVisible())
                dialog.reject();
        };
        if (!confirmed) {
            desk.messages.answer(mrOk, QStringLiteral("SPORTident-Einstellungen"));
            whenModal<TRlySICfgForm>(typeZeroTime);
        }
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        if (confirmed) {
            desk.insert(1001, {31, 32, 33}, secs(11, 45));
            ASSERT_TRUE(eventually([&] { return desk.cards(1001) == 1; }, 10000));
            EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), 2 * Hour + 45 * Minute);
            whenModal<TRlySICfgForm>(typeZeroTime);
            w.miSICfg->trigger();
        }
        EXPECT_EQ(RlyWKCfg->ZT, 8 * Hour);
        desk.insert(1002, {41, 42, 43}, secs(12, 40));
        ASSERT_TRUE(eventually([&] { return desk.cards(1002) == 1; }, 10000));
        EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), 4 * Hour + 40 * Minute);
        EXPECT_EQ(desk.value("Teiln", 1, "Start3").toInt(), 4 * Hour + 40 * Minute);
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    }
}

// ---- Another desk holds the event -------------------------------------------------------------

// While another desk holds the event (its write lock, an exclusive lock or a
// read transaction that keeps the commit out), the card read waits: not
// stored, no box, the status line says so and the window goes on (closing
// it asks first); the card is kept safe in the chip log and acknowledged at
// once, so its runner goes. Once the other desk is done, the card is stored
// on its own, its log record names its owner; nobody reads it again, it is
// neither acknowledged nor logged twice.
TEST(FinishDesk, CardsWaitWhileAnotherDeskHoldsTheEventAndAreStoredAfterwards)
{
    for (const char *mode : {"write", "exclusive", "read"}) {
        SCOPED_TRACE(mode);
        FinishDesk desk;
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        OtherDesk other(desk.folder.path(), mode);
        desk.insert(1001, {31, 32, 33}, secs(11, 45));
        ASSERT_TRUE(eventually([&] { return desk.status().contains(QStringLiteral("Chips warten")); }, 10000))
            << desk.status().toStdString();
        EXPECT_TRUE(desk.status().endsWith(QStringLiteral(" 1")));
        EXPECT_TRUE(eventually([&] { return desk.station->acks() == 1; }));
        ASSERT_EQ(desk.chipLog().size(), 1);
        EXPECT_EQ(desk.chipLog()[0].chip, 1001);
        if (QByteArray(mode) != "exclusive") { // (which keeps this reader out too)
            EXPECT_EQ(desk.cards(1001), 0);
        }
        EXPECT_TRUE(desk.messages.shown().isEmpty());
        EXPECT_FALSE(w.Arrival()->Busy());
        if (QByteArray(mode) == "write") {
            // Closing the desk now would lose the card: it asks first.
            desk.messages.answer(mrNo, QStringLiteral("Es warten noch Chips"));
            w.close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(desk.reader);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(desk.messages.pendingAnswers(), 0);
            desk.messages.clear();
        }
        other.release();
        ASSERT_TRUE(eventually([&] { return desk.cards(1001) == 1; }, 10000));
        EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), 2 * Hour + 45 * Minute);
        EXPECT_EQ(desk.value("SITeiln", 11, "SICnt").toInt(), 1);
        EXPECT_TRUE(desk.status().isEmpty()) << desk.status().toStdString();
        EXPECT_EQ(w.Arrival()->Waiting(), 0);
        EXPECT_EQ(desk.station->acks(), 1);
        ASSERT_EQ(desk.chipLog().size(), 1);
        EXPECT_EQ(desk.chipLog()[0].chip, 1001);
        EXPECT_EQ(desk.chipLog()[0].startNr, 101);
        EXPECT_EQ(desk.chipLog()[0].leg, 1);
        EXPECT_TRUE(desk.messages.shown().isEmpty());
    }
}

// The desk is closed while its card waits for another desk's lock: it says
// that the card is safe in the chip log and stored when "Chips lesen" opens
// again. So it is once the lock is gone, once, and the runner was not asked
// to read again.
TEST(FinishDesk, ACardKeptWhenTheDeskClosesIsStoredWhenItOpensAgain)
{
    FinishDesk desk;
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    {
        OtherDesk other(desk.folder.path(), "write");
        desk.insert(1002, {41, 42, 43}, secs(12, 5));
        ASSERT_TRUE(eventually([&] { return desk.status().contains(QStringLiteral("Chips warten")); }, 10000));
        EXPECT_TRUE(eventually([&] { return desk.station->acks() == 1; }));
        desk.messages.answer(mrYes, QStringLiteral("in der Chip-Protokolldatei gesichert"));
        w.close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        EXPECT_FALSE(desk.reader);
    }
    EXPECT_EQ(desk.cards(1002), 0);
    desk.messages.answer(mrOk, QStringLiteral("Chip 1002: Stnr 101  Lnr 2  Laeufer12"));
    desk.openReader();
    ASSERT_TRUE(eventually([&] { return desk.cards(1002) == 1; }, 10000));
    EXPECT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0; }));
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), 3 * Hour + 5 * Minute);
    EXPECT_EQ(desk.value("SITeiln", 12, "SICnt").toInt(), 1);
    EXPECT_EQ(desk.station->acks(), 1);
    ASSERT_EQ(desk.chipLog().size(), 1);
    EXPECT_EQ(desk.chipLog()[0].startNr, 101);
    EXPECT_EQ(desk.chipLog()[0].leg, 2);
    EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();
}

// A desk of this computer (a process of its own) is killed while its card
// waits for another desk's lock: the card lies in the chip log, and the next
// "Chips lesen" opened on the computer stores it once the lock is gone.
TEST(FinishDesk, ACardKeptByADeskThatWasKilledIsStoredByTheNextDesk)
{
    FinishDesk desk;
    KillDeskWithKeptCard(desk, 1003, 180);
    ASSERT_EQ(desk.chipLog().size(), 1);
    EXPECT_EQ(desk.cards(1003), 0);
    // the desk says that it took another desk's card over, and for whom it stored it
    desk.messages.answer(mrOk, QStringLiteral("in der Chip-Protokolldatei gesichert hatte"));
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ASSERT_TRUE(eventually([&] { return desk.cards(1003) == 1; }, 10000));
    EXPECT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0; }));
    ASSERT_EQ(desk.messages.shown().size(), 1);
    const QStringList said = desk.messages.last().text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    ASSERT_EQ(said.size(), 2) << desk.messages.last().text.toStdString();
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(": 1"))) << said[0].toStdString();
    EXPECT_EQ(said[1], QStringLiteral("Chip 1003: Stnr 101  Lnr 3  Laeufer13"));
    EXPECT_TRUE(RowsText(*w.ReportGrid).contains(QStringLiteral("Chip 1003: Stnr 101  Lnr 3  Laeufer13")))
        << RowsText(*w.ReportGrid).toStdString();
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel3").toInt(), 3 * Hour);
    ASSERT_EQ(desk.chipLog().size(), 1);
    EXPECT_EQ(desk.chipLog()[0].startNr, 101);
    EXPECT_EQ(desk.chipLog()[0].leg, 3);
    EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();
}

// A desk (a process of its own) is killed while its card (finish 1:17:00)
// waits for another desk's lock; then "Wettkampf loeschen" deletes the event
// and a new event of the same number is made, with the same chips. Its first
// "Chips lesen" stores nothing of the old event's card: the list of the
// killed desk went with the deleted event; and where it lies on, as on a
// computer where the event was not deleted, the card is refused with a word
// that names it, and the chip log keeps it as it was read.
TEST(FinishDesk, AKilledDesksCardIsStoredOnlyIntoTheEventItWasReadFor)
{
    for (const bool listLiesOn : {false, true}) {
        SCOPED_TRACE(listLiesOn ? "the list lies on" : "deleted with the event");
        FinishDesk desk;
        KillDeskWithKeptCard(desk, 1003, 77);
        ASSERT_EQ(desk.keptLists().size(), 1);
        // what lies in the chip log's folder when the event is deleted elsewhere
        const QString logFolder = QFileInfo(UrWKDaten->ChipLogFileName(0, 0)).absolutePath();
        QTemporaryDir elsewhere;
        for (const QString &name : QDir(logFolder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(logFolder).filePath(name), elsewhere.filePath(name)));

        desk.deleteAndMakeAgain();
        EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();
        if (listLiesOn) {
            for (const QString &name : QDir(elsewhere.path()).entryList(QDir::Files)) {
                QFile::remove(QDir(logFolder).filePath(name));
                ASSERT_TRUE(QFile::copy(elsewhere.filePath(name), QDir(logFolder).filePath(name)));
            }
            desk.messages.answer(mrOk, QStringLiteral("anderen Wettkampf mit dieser Nummer"));
        }
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        EXPECT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0; }));
        QApplication::processEvents();
        EXPECT_FALSE(w.Arrival()->Busy());
        EXPECT_EQ(w.Arrival()->Waiting(), 0);
        EXPECT_EQ(desk.cards(1003), 0);
        EXPECT_EQ(desk.value("Teiln", 1, "Ziel3").toInt(), NoTime);
        EXPECT_EQ(desk.value("TeilnSt", 13, "SIKartenNr").toInt(), 1003);
        if (listLiesOn) {
            ASSERT_EQ(desk.messages.shown().size(), 1);
            EXPECT_TRUE(desk.messages.last().text.contains(QStringLiteral("Chip 1003")))
                << desk.messages.last().text.toStdString();
            // kept as it was read, in a file of its own: the new event's log holds none of it
            EXPECT_TRUE(desk.chipLog().isEmpty());
            const QList<FinishDesk::LogRow> aside =
                ChipLogRows(OtherEventsCopyName(UrWKDaten->ChipLogFileName(0, 0), 1));
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(aside[0].chip, 1003);
            EXPECT_EQ(aside[0].startNr, -1); // as it was read
        } else {
            EXPECT_TRUE(desk.messages.shown().isEmpty()) << desk.messages.last().text.toStdString();
            EXPECT_TRUE(desk.chipLog().isEmpty());
        }
        w.Schnellw.Clear(); // (a card stored wrongly would ask for its quick result)
        w.close();
        QApplication::processEvents();
        EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();
    }
}

// The computer of a finish desk keeps its chip log and lists when the event
// is deleted on the server ("Wettkampf loeschen" removes only its own
// computer's) and a new event of the same number is made: the desk read two
// cards for the old event and another desk of it was killed while its card
// waited. Opening "Chips lesen" for the new event refuses the waiting card
// and finds the old event's cards in the log: it sets them aside, as they
// were read, into a file of their own and says so, naming them. "Log-Datei"
// > "Eintragen" then enters none of them, neither from the file the dialog
// proposes nor from the file set aside, which it names without asking
// whether to overwrite.
TEST(FinishDesk, TheChipLogOfAnEventDeletedElsewhereIsSetAsideAndNeverEntered)
{
    FinishDesk desk;
    {
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        desk.read(1001, {31, 32, 33}, secs(10, 0));
        desk.read(1002, {41, 42, 43}, secs(11, 17));
        ASSERT_EQ(desk.cards(1002), 1);
        w.Schnellw.Clear();
        w.close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    KillDeskWithKeptCard(desk, 1003, 77);
    ASSERT_EQ(desk.chipLog().size(), 3);
    const QString log = UrWKDaten->ChipLogFileName(0, 0);
    const QString logFolder = QFileInfo(log).absolutePath();
    QTemporaryDir client; // the desk's computer keeps what lies in its SILog folder
    for (const QString &name : QDir(logFolder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(logFolder).filePath(name), client.filePath(name)));
    desk.deleteAndMakeAgain();
    for (const QString &name : QDir(client.path()).entryList(QDir::Files)) {
        QFile::remove(QDir(logFolder).filePath(name));
        ASSERT_TRUE(QFile::copy(client.filePath(name), QDir(logFolder).filePath(name)));
    }

    desk.messages.answer(mrOk, QStringLiteral("Chip 1001, 1002, 1003"));
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ASSERT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0; }));
    const QString copy = OtherEventsCopyName(log, 1);
    const QString said = desk.messages.last().text;
    EXPECT_TRUE(said.contains(QStringLiteral("anderen Wettkampf mit dieser Nummer"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(copy))) << said.toStdString();
    EXPECT_TRUE(RowsText(*w.ReportGrid).contains(QStringLiteral("Chip 1001, 1002, 1003")))
        << RowsText(*w.ReportGrid).toStdString();
    EXPECT_TRUE(desk.chipLog().isEmpty());
    EXPECT_EQ(Chips(ChipLogRows(copy)), (QList<int>{1001, 1002, 1003}));
    EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();

    QAction *enter = nullptr;
    for (QAction *a : w.miLogDatei->actions())
        if (a->objectName() == QLatin1String("miLogEintragen"))
            enter = a;
    ASSERT_NE(enter, nullptr);
    // the file the dialog proposes: the desk's log, of the new event only
    QString proposed;
    w.ChooseLogFile = [&](QString &chosen) {
        proposed = chosen;
        return true;
    };
    desk.messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    desk.messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    enter->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(proposed, log);
    EXPECT_EQ(w.BatchEntered, 0);
    w.miReportEndeClick();
    // the file set aside: named, nothing entered, nothing asked
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = copy;
        return true;
    };
    desk.messages.answer(mrOk, QStringLiteral("anderen Wettkampf gelesen wurden"));
    enter->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_TRUE(desk.messages.last().text.contains(QStringLiteral("Chip 1001, 1002, 1003")))
        << desk.messages.last().text.toStdString();
    for (int chip : {1001, 1002, 1003})
        EXPECT_EQ(desk.cards(chip), 0) << chip;
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), NoTime);
    EXPECT_EQ(desk.eventDatabase()->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE KatNr = 11000")).toInt(),
              0);
    if (w.IsReportMode())
        w.miReportEndeClick();
}

// "Log-Datei" > "Eintragen" over a log holding a card of this event, one of
// another event and one whose record names no event (a log written by an
// earlier version): the question says that the other event's card is not
// entered, and asks whether to enter the one that names no event (No
// proposed); the protocol names each card not entered.
TEST(FinishDesk, ChipLogEntryAsksAboutCardsThatNameNoEventAndNamesThoseOfAnother)
{
    for (const bool enterUnnamed : {false, true}) {
        SCOPED_TRACE(enterUnnamed ? "entered" : "not entered");
        FinishDesk desk;
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        const QString file = desk.folder.file(QStringLiteral("gerettet.sid"));
        const std::tuple<int, int, int, QByteArray> cards[] = {
            {1001, 1, 60, ChipLogEventMark(UrWKCfg->EventId)},
            {1002, 2, 95, ChipLogEventMark(QStringLiteral("an event deleted since"))},
            {1003, 3, 130, QByteArray()}};
        for (const auto &[chip, leg, finish, mark] : cards) {
            TTxtSITeilnSatz rec(-1, 1, 0, 9 * Hour, false);
            TControlCard control;
            control.Valid = true;
            control.CardKind = 6;
            control.CardNumber = chip;
            control.FinishRecord = {2, 1, 9 * Hour + finish * Minute};
            ASSERT_TRUE(rec.FillFromControlCard(control));
            rec.CardStartNo = 101;
            rec.LogByte = std::uint8_t(leg);
            rec.EventMark = mark;
            ASSERT_TRUE(AppendChipLog(file, rec));
        }
        w.ChooseLogFile = [&](QString &chosen) {
            chosen = file;
            return true;
        };
        desk.messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
        desk.messages.answer(enterUnnamed ? mrYes : mrNo, QStringLiteral("nennen ihren Wettkampf nicht"));
        desk.messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
        w.miLogEintragen->trigger();
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        ASSERT_GE(desk.messages.shown().size(), 2);
        const ShownMessage &overwrite = desk.messages.shown()[0];
        EXPECT_TRUE(overwrite.text.contains(QStringLiteral("Chip 1002"))) << overwrite.text.toStdString();
        const ShownMessage &unnamed = desk.messages.shown()[1];
        EXPECT_TRUE(unnamed.text.contains(QStringLiteral("Chip 1003"))) << unnamed.text.toStdString();
        EXPECT_EQ(unnamed.focused, MsgButton::No);
        ASSERT_TRUE(w.IsReportMode());
        const QString rows = RowsText(*w.ChildDBReport);
        EXPECT_EQ(rows.count(QString::fromUtf8("für einen anderen Wettkampf gelesen: nicht eingetragen")), 1)
            << rows.toStdString();
        EXPECT_EQ(rows.count(QString::fromUtf8("Wettkampf nicht bekannt (frühere Version): nicht eingetragen")),
                  enterUnnamed ? 0 : 1)
            << rows.toStdString();
        EXPECT_EQ(w.BatchEntered, enterUnnamed ? 2 : 1);
        EXPECT_EQ(desk.cards(1001), 1);
        EXPECT_EQ(desk.cards(1002), 0);
        EXPECT_EQ(desk.cards(1003), enterUnnamed ? 1 : 0);
        EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), NoTime);
        w.miReportEndeClick();
    }
}

// Two events made before events had an identity, with the same chips: each
// gets an identity of its own when it is first opened (event 1 by the main
// window at start, event 2 from "Wettkampf" > "Auswaehlen"), kept in its
// WK.CFG. The cards read for event 2 (finishes 1:00:00 and 1:17:00) are
// never entered into event 1: "Log-Datei" > "Eintragen" of event 2's log in
// event 1 names them as read for another event and stores none of them.
TEST(FinishDesk, EventsMadeWithoutIdentityNeverEnterEachOthersCards)
{
    DeskEvent old;
    old.withIdentity = false;
    FinishDesk desk(old);
    const QString first = UrWKCfg->EventId;
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(StoredEventId(1), first);

    TRlyWKCfg second;
    FinishDesk::configure(second, old);
    second.WKNr = 2;
    ASSERT_EQ(desk.objects.wkDaten->CreateEventFolder(second), 0);
    RemoveEventId(2);
    const auto select = [&desk](int n) {
        whenModal<TNavWKAuswaehlenForm>([n](TNavWKAuswaehlenForm &form) {
            EXPECT_TRUE(form.SelectEvent(n));
            form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
        desk.main->miWKAuswaehlenClick();
        ASSERT_EQ(UrWKCfg->WKNr, n);
    };
    select(2);
    EXPECT_FALSE(UrWKCfg->EventId.isEmpty());
    EXPECT_NE(UrWKCfg->EventId, first);
    EXPECT_EQ(StoredEventId(2), UrWKCfg->EventId);
    desk.fill(old);
    const QString secondLog = UrWKDaten->ChipLogFileName(0, 0);
    {
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        desk.read(1001, {31, 32, 33}, secs(10, 0));
        desk.read(1002, {41, 42, 43}, secs(10, 17));
        w.Schnellw.Clear();
        w.close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(Chips(ChipLogRows(secondLog)), (QList<int>{1001, 1002}));

    select(1);
    EXPECT_EQ(UrWKCfg->EventId, first);
    desk.messages.clear();
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = secondLog;
        return true;
    };
    desk.messages.answer(mrOk, QStringLiteral("anderen Wettkampf gelesen"));
    w.miLogEintragen->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    ASSERT_EQ(desk.messages.shown().size(), 1);
    const QString named = desk.messages.shown()[0].text;
    EXPECT_TRUE(named.contains(QStringLiteral("Chip 1001")) && named.contains(QStringLiteral("1002")))
        << named.toStdString();
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_EQ(desk.cards(1001), 0);
    EXPECT_EQ(desk.cards(1002), 0);
    for (const char *field : {"Ziel1", "Ziel2"})
        EXPECT_EQ(desk.value("Teiln", 1, field).toInt(), NoTime) << field;
}

// A new event made over an existing event number (the creation every
// dialog that makes an event runs, answered "Ueberschreiben?" with Yes: the
// dialogs propose the next free number, which another computer may have
// taken meanwhile): the event replaced takes its chip logs and the lists of
// its waiting cards with it, as "Wettkampf loeschen" does. The new event's
// "Chips lesen" finds none of the old cards, and its log entry enters none
// of them.
TEST(FinishDesk, ANewEventOverAnExistingNumberTakesTheOldEventsChipLogsWithIt)
{
    FinishDesk desk;
    {
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        desk.read(1001, {31, 32, 33}, secs(10, 0));
        w.Schnellw.Clear();
        w.close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    KillDeskWithKeptCard(desk, 1003, 77);
    const QString log = UrWKDaten->ChipLogFileName(0, 0);
    ASSERT_EQ(desk.chipLog().size(), 2);
    ASSERT_EQ(desk.keptLists().size(), 1);
    // a log set aside for a wrong size, and a numbered log begun beside it
    for (const QString &other : {SetAsideCopyName(log, 1), NumberedCardFileName(log, 1)}) {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(ChipLogRecordSize, '\0'));
    }
    const QString identity = UrWKCfg->EventId;

    desk.messages.answer(mrYes, QStringLiteral("Wettkampfordner existiert bereits"));
    ASSERT_EQ(desk.objects.wkDaten->CreateEvent(1, [](TUrWKCfg &cfg) { FinishDesk::configure(cfg, {}); }), 0);
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    desk.objects.appCfg->SetWKI(1);
    desk.main->UpdateCaption();
    desk.main->UpdateMenus();
    EXPECT_NE(UrWKCfg->EventId, identity);
    for (const QString &gone : {log, SetAsideCopyName(log, 1), NumberedCardFileName(log, 1)})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();

    desk.fill({});
    desk.messages.clear();
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    QApplication::processEvents();
    EXPECT_TRUE(desk.messages.shown().isEmpty()) << desk.messages.last().text.toStdString();
    QString proposed; // the file the dialog proposes, taken as it is
    w.ChooseLogFile = [&](QString &chosen) {
        proposed = chosen;
        return true;
    };
    desk.messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    desk.messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    w.miLogEintragen->trigger();
    EXPECT_EQ(proposed, log);
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(w.BatchEntered, 0);
    EXPECT_EQ(desk.cards(1001), 0);
    EXPECT_EQ(desk.cards(1003), 0);
    w.miReportEndeClick();
}

// A desk (a process of its own) kept a card while another desk held the
// event, stored it once the lock was gone, and was killed right after the
// card's commit, before it noted that. The next "Chips lesen" takes the
// card over, finds it in the event and says so: stored, and for whom; it
// is not stored again, and its record in the chip log gets its owner.
TEST(FinishDesk, ACardStoredByADeskKilledAfterItsCommitIsToldAsStored)
{
    FinishDesk desk;
    KillDeskAfterItsCommit(desk, 1003, 180);
    ASSERT_EQ(desk.cards(1003), 1); // the commit is in the event
    ASSERT_EQ(desk.chipLog().size(), 1);
    EXPECT_EQ(desk.chipLog()[0].startNr, -1); // as it was kept
    desk.messages.answer(mrOk, QStringLiteral("in der Chip-Protokolldatei gesichert hatte"));
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ASSERT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0; }));
    ASSERT_EQ(desk.messages.shown().size(), 1);
    const QStringList said = desk.messages.last().text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    ASSERT_EQ(said.size(), 2) << desk.messages.last().text.toStdString();
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(": 1"))) << said[0].toStdString();
    EXPECT_EQ(said[1], QStringLiteral("Chip 1003: Stnr 101  Lnr 3  Laeufer13 (war bereits gespeichert)"));
    EXPECT_TRUE(RowsText(*w.ReportGrid).contains(said[1])) << RowsText(*w.ReportGrid).toStdString();
    EXPECT_EQ(desk.cards(1003), 1);
    EXPECT_EQ(desk.value("SITeiln", 13, "SICnt").toInt(), 1);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel3").toInt(), 3 * Hour);
    ASSERT_EQ(desk.chipLog().size(), 1);
    EXPECT_EQ(desk.chipLog()[0].startNr, 101);
    EXPECT_EQ(desk.chipLog()[0].leg, 3);
    EXPECT_TRUE(desk.keptLists().isEmpty()) << desk.keptLists().join(u' ').toStdString();
}

// The longest time the event loop stood still while it lives: how long the
// desk was frozen for its user.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// A chip read again while another desk holds the event (its write lock, or
// an exclusive lock that keeps readers out too), with the program's own busy
// wait: the card waits without asking "bereits ein Chip eingelesen" under the
// lock and without freezing the desk for the busy wait; once the other desk
// is done the question comes and the card is stored.
TEST(FinishDesk, ACardThatMeetsAnotherDesksLockAsksNothingAndDoesNotFreezeTheDesk)
{
    for (const char *mode : {"write", "exclusive"}) {
        SCOPED_TRACE(mode);
        FinishDesk desk;
        desk.openReader();
        desk.read(1001, {31, 32, 33}, secs(11, 45));
        OtherDesk other(desk.folder.path(), mode);
        StallWatch watch;
        desk.insert(1001, {31, 32, 33}, secs(11, 50));
        ASSERT_TRUE(eventually([&] { return desk.status().contains(QStringLiteral("Chips warten")); }, 10000))
            << desk.status().toStdString();
        EXPECT_LT(watch.longestMs(), db::BusyWaitMs() / 2);
        EXPECT_TRUE(desk.messages.shown().isEmpty());
        desk.messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
        other.release();
        EXPECT_TRUE(eventually([&] { return desk.value("SITeiln", 11, "SICnt").toInt() == 2; }, 10000));
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), 2 * Hour + 50 * Minute);
    }
}

// ---- Questions --------------------------------------------------------------------------------

// A message service that notes the window each box belongs to (the window
// the program's boxes are shown over), and lets the scripted service answer.
class ActiveWindowNoter final : public MessageService
{
public:
    explicit ActiveWindowNoter(ScriptedMessageService &answers) : m_answers(answers)
    {
        MessageService::setInstance(this);
    }
    ~ActiveWindowNoter() override { MessageService::setInstance(&m_answers); }
    int show(const MessageRequest &request) override
    {
        owners << MessageOwner();
        return m_answers.show(request);
    }
    QList<QPointer<QWidget>> owners;

private:
    ScriptedMessageService &m_answers;
};

// The chip owner dialog and every question of the card arrival belong to
// "Chips lesen", also when the desk was working in the main window, and the
// read-out window is in front after each answer. The owner dialog shows the
// chip, the card's start and finish and its number of punches, and is wide
// enough for its whole caption.
TEST(FinishDesk, QuestionsBelongToTheReadOutWindowWhichStaysInFront)
{
    FinishDesk desk;
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ActiveWindowNoter noter(desk.messages);
    const auto mainActive = [&] {
        EXPECT_TRUE(showActive(*desk.main));
        EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == desk.main.get(); }));
    };

    // An unknown chip: the owner dialog (cancelled), then the reserve place.
    mainActive();
    QPointer<QWidget> dialogOwner;
    QString caption, chip, start, finish, punches;
    int width = 0;
    whenModal<TStnrLNrForm>([&](TStnrLNrForm &d) {
        dialogOwner = d.parentWidget();
        caption = d.windowTitle();
        width = d.width();
        chip = d.findChild<QLabel *>(QStringLiteral("fld_Chip"))->text();
        start = d.findChild<QLabel *>(QStringLiteral("fld_CardStart"))->text();
        finish = d.findChild<QLabel *>(QStringLiteral("fld_CardFinish"))->text();
        punches = d.findChild<QLabel *>(QStringLiteral("fld_Punches"))->text();
        d.reject();
    });
    desk.messages.answer(mrYes, QStringLiteral("Reserveplatz"));
    desk.insert(5555, {31, 32}, secs(11, 45));
    ASSERT_TRUE(eventually([&] { return desk.cards(5555) == 1; }, 10000));
    EXPECT_EQ(dialogOwner.data(), &w);
    EXPECT_EQ(caption, QString::fromUtf8("Definieren Sie den Eigentümer dieses Chips"));
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    EXPECT_GT(width, QFontMetrics(titleFont).horizontalAdvance(caption) + 60);
    EXPECT_EQ(chip, QStringLiteral("5555"));
    EXPECT_TRUE(start.isEmpty()) << start.toStdString();
    EXPECT_EQ(finish, w.ZeitText(2 * Hour + 45 * Minute));
    EXPECT_FALSE(finish.isEmpty());
    EXPECT_EQ(punches, QStringLiteral("2"));
    ASSERT_EQ(noter.owners.size(), 1);
    EXPECT_EQ(noter.owners[0].data(), &w);
    EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == &w; }));

    // A card read again for its runner: "already read".
    desk.insert(1001, {31, 32, 33}, secs(11, 50));
    ASSERT_TRUE(eventually([&] { return desk.cards(1001) == 1; }, 10000));
    mainActive();
    desk.messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    desk.insert(1001, {31, 32, 33}, secs(11, 51));
    ASSERT_TRUE(eventually([&] { return desk.value("SITeiln", 11, "SICnt").toInt() == 2; }, 10000));
    ASSERT_EQ(noter.owners.size(), 2);
    EXPECT_EQ(noter.owners[1].data(), &w);
    EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == &w; }));
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);

    // Read once more and not to be overwritten: the owner dialog asks for
    // the card's owner (the start number was not looked for, so it was not
    // missing); cancelled, and no reserve place either.
    desk.messages.answer(mrNo, QStringLiteral("bereits ein Chip eingelesen"));
    desk.messages.answer(mrNo, QStringLiteral("Reserveplatz"));
    QString declined;
    whenModal<TStnrLNrForm>([&](TStnrLNrForm &d) {
        declined = d.windowTitle();
        d.reject();
    });
    desk.insert(1001, {31, 32, 33}, secs(11, 52));
    ASSERT_TRUE(eventually([&] { return desk.messages.pendingAnswers() == 0 && !w.Arrival()->Busy(); }, 10000));
    EXPECT_EQ(declined, QString::fromUtf8("Definieren Sie den Eigentümer dieses Chips"));
    EXPECT_EQ(desk.value("SITeiln", 11, "SICnt").toInt(), 2);
}

// A read-out an entry file took off its runner (IdNr below 0, the leg's
// runner a newcomer with another chip) is nobody's: its card read again at
// the desk opens the owner dialog as for a card of nobody, asks nothing of
// "bereits für einen anderen Läufer eingelesen", and is stored once, for the
// runner whose start number and leg are typed there.
TEST(FinishDesk, AReadOutWithoutRunnerReadAgainIsACardOfNobody)
{
    FinishDesk desk;
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 45));
    desk.read(1002, {41, 42, 43}, secs(12, 30));
    ASSERT_EQ(desk.cards(1001), 1);
    desk.eventDatabase()->run(QStringLiteral("UPDATE SITeiln SET IdNr = -1 WHERE IdNr = 11"));
    desk.eventDatabase()->run(QStringLiteral("UPDATE TeilnSt SET SIKartenNr = 1101 WHERE IdNr = 11"));
    QString caption;
    whenModal<TStnrLNrForm>([&](TStnrLNrForm &d) {
        caption = d.windowTitle();
        // the typist's window, once the desk's own raising is through
        QApplication::processEvents();
        EXPECT_TRUE(showActive(d));
        d.StartNr()->setFocus();
        QTest::keyClicks(d.StartNr(), QStringLiteral("102"));
        QTest::keyClick(d.StartNr(), Qt::Key_Return);
        QTest::keyClicks(d.Leg(), QStringLiteral("1"));
        QTest::keyClick(d.Leg(), Qt::Key_Return);
        if (d.isVisible()) {
            ADD_FAILURE() << "the owner dialog took no start number and leg: active " << d.isActiveWindow();
            d.reject();
        }
    }, 3000);
    desk.read(1001, {31, 32, 33}, secs(11, 45));
    ASSERT_TRUE(eventually([&] { return !w.Arrival()->Busy(); }, 10000));
    EXPECT_EQ(caption, QString::fromUtf8("Definieren Sie den Eigentümer dieses Chips"));
    for (const ShownMessage &m : desk.messages.shown())
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(desk.value("SITeiln", 21, "SIKartenNr").toInt(), 1001);
    EXPECT_EQ(desk.value("TeilnSt", 21, "SIKartenNr").toInt(), 1001);
    EXPECT_EQ(desk.cards(1001), 1);
}

// ---- The station on the port ------------------------------------------------------------------

// "Chips lesen" opened from its menu item with a station on the port, closed
// and opened again at once, as the desk does over a race day: the window
// closed a moment before may not be deleted yet (its deletion waits for the
// event loop), yet every opening asks the station, connects without "SI-Station
// nicht bereit" and reads a card.
TEST(FinishDesk, EveryOpeningConnectsToTheStationOnThePort)
{
    FinishDesk desk;
    const auto handshakes = [&] {
        int n = 0;
        for (const QByteArray &c : desk.station->commands())
            n += c.startsWith('q');
        return n;
    };
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        const int asked = handshakes();
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        EXPECT_GT(handshakes(), asked);
        const int chip = 1000 + opening;
        desk.read(chip, {21 + 10 * opening, 22 + 10 * opening, 23 + 10 * opening}, secs(11, 40 + opening));
        EXPECT_EQ(desk.cards(chip), 1);
        EXPECT_TRUE(desk.status().isEmpty()) << desk.status().toStdString();
        desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
        w.close();
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        desk.reader = nullptr;
    }
}

// ---- The jury table beside the finish desk -----------------------------------------------------

// "Chips auswerten" beside "Zielzeiten eingeben" and "Chips lesen" in one
// program: what the finish desk stores while the jury works on a runner.
class JuryTable
{
public:
    explicit JuryTable(FinishDesk &desk) : m_desk(desk) {}

    TRlyZielSIKartenAuswertenForm &open()
    {
        jury = m_desk.openFromMenu<TRlyZielSIKartenAuswertenForm>("miZielSIKartenAuswerten");
        EXPECT_TRUE(jury);
        return *jury;
    }
    // "Disqu" (4) or another status chosen in the status list with the keys.
    void chooseStatus(int status)
    {
        QComboBox *list = jury->ui->fld_NCKen;
        list->setFocus();
        while (jury->ShownStatus() < status)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_TRUE(jury->Modified());
    }
    // The text of the team result column in the row of team `teamId`.
    QString teamResult(int teamId) const
    {
        TPmDBGrid *grid = jury->ui->ChildDBGrid;
        const int column = grid->ColumnOfField(QStringLiteral("GesamtZeit"));
        for (int row = 0; row < grid->Model()->rowCount(); ++row) {
            if (jury->ChildDB.ValueAt(row, jury->ChildDB.FieldByName(QStringLiteral("IdNr")).Index()).toInt() == teamId)
                return grid->Model()->index(row, column).data().toString();
        }
        return QStringLiteral("?");
    }

    QPointer<TRlyZielSIKartenAuswertenForm> jury;

private:
    FinishDesk &m_desk;
};

// Finish order ("Einlauf-Reihenfolge"): the jury has chosen "Disqu" for a
// runner shown without finish when the finish desk types his finish 2:46:00.
// The save writes nothing: the window says the runner changed meanwhile and
// shows the typed finish; chosen again, "Disqu" is saved onto it and the
// finish and the next runner's start stay.
TEST(FinishDesk, JurySaveAfterAFinishTypedMeanwhileShowsItAndKeepsIt)
{
    FinishDesk::Event e;
    e.finishType = 1;
    FinishDesk desk(e);
    desk.objects.appCfg->StZAbs = false; // times typed after the zero time
    desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 45));
    const WKZeit typed = 2 * Hour + 46 * Minute;
    JuryTable table(desk);
    TRlyZielSIKartenAuswertenForm &jury = table.open();
    ASSERT_EQ(jury.RunnerId(), 11);
    EXPECT_EQ(jury.ui->fld_Ziel->Value(), NoTime);
    table.chooseStatus(4);

    auto *entry = desk.openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(entry);
    entry->fld_StartNr->setFocus();
    QTest::keyClicks(entry->fld_StartNr, QStringLiteral("101"));
    QTest::keyClick(entry->fld_StartNr, Qt::Key_Return);
    QTest::keyClicks(entry->fld_LNr, QStringLiteral("1"));
    QTest::keyClick(entry->fld_LNr, Qt::Key_Return);
    QTest::keyClicks(entry->fld_Ziel, QStringLiteral("2:46:00"));
    QTest::keyClick(entry->fld_Ziel, Qt::Key_Return);
    ASSERT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), typed);

    EXPECT_TRUE(showActive(jury));
    desk.messages.answer(mrYes, QStringLiteral("Code-Kontrolle")); // "Disqu" on a clean card
    desk.messages.answer(mrOk, QStringLiteral("inzwischen"));
    jury.miPost->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), typed);
    EXPECT_EQ(desk.value("Teiln", 1, "Start2").toInt(), typed);
    EXPECT_EQ(desk.value("Teiln", 1, "NcKen1").toInt(), 0);
    EXPECT_FALSE(jury.Modified());
    EXPECT_EQ(jury.ui->fld_Ziel->Value(), typed);
    EXPECT_EQ(jury.ShownStatus(), 0);

    table.chooseStatus(4);
    desk.messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    jury.miPost->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(desk.value("Teiln", 1, "NcKen1").toInt(), 4);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), typed);
    EXPECT_EQ(desk.value("Teiln", 1, "Start2").toInt(), typed);
    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    entry->close();
}

// Timing: the jury has chosen "Aufg" for a runner whose card shows the
// finish 2:45:00 when the same chip is read again at "Chips lesen" (2:47:00,
// the overwrite confirmed). The save writes nothing: neither the old finish
// nor the old card come back; the window says so and shows the new card.
TEST(FinishDesk, JurySaveAfterTheChipWasReadAgainShowsTheNewCard)
{
    FinishDesk desk;
    desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 45));
    JuryTable table(desk);
    TRlyZielSIKartenAuswertenForm &jury = table.open();
    ASSERT_EQ(jury.RunnerId(), 11);
    EXPECT_EQ(jury.ui->fld_ZielStempel->Value(), 2 * Hour + 45 * Minute);
    table.chooseStatus(2);

    desk.messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
    desk.read(1001, {31, 32, 33}, secs(11, 47));
    ASSERT_EQ(desk.value("SITeiln", 11, "SICnt").toInt(), 2);
    const WKZeit newFinish = 2 * Hour + 47 * Minute;
    ASSERT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), newFinish);
    const QVariant cardFinish = desk.value("SITeiln", 11, "SIZiel");

    EXPECT_TRUE(showActive(jury));
    desk.messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    desk.messages.answer(mrOk, QStringLiteral("inzwischen"));
    jury.miPost->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), newFinish);
    EXPECT_EQ(desk.value("Teiln", 1, "Start2").toInt(), newFinish);
    EXPECT_EQ(desk.value("Teiln", 1, "NcKen1").toInt(), 0);
    EXPECT_EQ(desk.value("SITeiln", 11, "SICnt").toInt(), 2);
    EXPECT_EQ(desk.value("SITeiln", 11, "SIZiel"), cardFinish);
    EXPECT_DOUBLE_EQ(desk.value("SITeiln", 11, "SIManzeit").toDouble(), 0);
    EXPECT_FALSE(jury.Modified());
    EXPECT_EQ(jury.ui->fld_ZielStempel->Value(), newFinish);
    EXPECT_EQ(jury.ShownStatus(), 0);
}

// The team list of "Chips auswerten" follows the cards the finish desk
// stores: the team is no longer "Unvollständig" once its last card is in,
// and the runner on display shows his card, without a save or a refresh.
TEST(FinishDesk, JuryTableFollowsTheCardsStoredAtTheFinishDesk)
{
    FinishDesk desk;
    desk.objects.appCfg->StZAbs = false; // running times
    desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 10));
    desk.read(1002, {41, 42, 43}, secs(11, 20));
    ASSERT_EQ(desk.cards(1002), 1);
    JuryTable table(desk);
    TRlyZielSIKartenAuswertenForm &jury = table.open();
    jury.ui->btn_TeilnStDown->click();
    jury.ui->btn_TeilnStDown->click();
    ASSERT_EQ(jury.RunnerId(), 13);
    EXPECT_EQ(table.teamResult(1), QString::fromUtf8("Unvollständig"));
    EXPECT_EQ(jury.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehlt"));

    desk.read(1003, {51, 52, 53}, secs(11, 50));
    ASSERT_EQ(desk.cards(1003), 1);
    EXPECT_TRUE(eventually([&] { return table.teamResult(1) != QString::fromUtf8("Unvollständig"); }))
        << table.teamResult(1).toStdString();
    EXPECT_EQ(table.teamResult(1), jury.ZeitText(2 * Hour + 50 * Minute - 10 * Minute)); // from the start at 0:10
    EXPECT_TRUE(eventually([&] { return jury.ui->fld_IsFehlstempel->text() == QStringLiteral("OK"); }));
    EXPECT_EQ(jury.ui->fld_ZielStempel->Value(), 2 * Hour + 50 * Minute);
    EXPECT_EQ(jury.RunnerId(), 13);
    EXPECT_TRUE(desk.messages.shown().isEmpty());
}

// ---- A finish unit whose clock is slow -------------------------------------------------------

// Leg 1's finish typed an hour late at "Zielzeiten eingeben" (21:19:00
// instead of 20:19:00): leg 2's SI-card 6, whose finish unit's clock is
// slow (21:08:30), is read at "Chips lesen" against that start and refused
// with the protocol row; leg 3's card is read meanwhile (21:48:30). The desk
// puts leg 1 right with the keys: leg 2 gets its card's finish, leg 3
// starts at it and keeps its card's finish, and the desk's protocol names
// leg 2.
TEST(FinishDesk, ARefusedCardFinishComesBackWhenTheDeskPutsTheLegBeforeRight)
{
    FinishDesk desk;
    desk.objects.appCfg->StZAbs = true; // clock times
    TRlyZielSIKartenLesenForm &reader = desk.openReader();
    auto *entry = desk.openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(entry);
    const auto typeLeg1 = [&](const QString &time) {
        entry->fld_StartNr->setFocus();
        entry->fld_StartNr->selectAll();
        QTest::keyClicks(entry->fld_StartNr, QStringLiteral("101"));
        QTest::keyClick(entry->fld_StartNr, Qt::Key_Return);
        QTest::keyClicks(entry->fld_LNr, QStringLiteral("1"));
        QTest::keyClick(entry->fld_LNr, Qt::Key_Return);
        QTest::keyClicks(entry->fld_Ziel, time);
        QTest::keyClick(entry->fld_Ziel, Qt::Key_Return);
        QApplication::processEvents();
    };
    // A card of leg `leg` (its controls 28, 18 and 8 minutes before the
    // finish at `finishSecs`) put into the station and stored.
    const auto readLeg = [&](int chip, int leg, int finishSecs) {
        race::TRaceCard card;
        card.Chip = chip;
        card.FinishSecs = finishSecs;
        for (int k = 0; k < 3; ++k)
            card.Punches.append({21 + 10 * leg + k, finishSecs - (28 - 10 * k) * 60});
        const int acked = desk.station->acks();
        desk.station->insertSI6(race::SI6Blocks(card), chip);
        EXPECT_TRUE(eventually([&] { return desk.station->acks() > acked; }, 10000)) << chip;
    };
    const WKZeit zero = 9 * Hour;
    const WKZeit slow = 21 * Hour + 8 * Minute + 300 - zero;

    typeLeg1(QStringLiteral("21:19:00"));
    ASSERT_EQ(desk.value("Teiln", 1, "Start2").toInt(), 21 * Hour + 19 * Minute - zero);
    readLeg(1002, 2, secs(21, 8) + 30);
    EXPECT_TRUE(desk.value("Teiln", 1, "Ziel2").isNull() || desk.value("Teiln", 1, "Ziel2").toInt() == NoTime);
    EXPECT_TRUE(RowsText(*reader.ReportGrid)
                    .contains(QString::fromUtf8("+++ Der Zielstempel 21:08:30 liegt vor der Startzeit dieser Strecke "
                                                "und wurde nicht übernommen. Bitte diese Staffel sofort überprüfen!")))
        << RowsText(*reader.ReportGrid).toStdString();
    readLeg(1003, 3, secs(21, 48) + 30);
    ASSERT_EQ(desk.value("Teiln", 1, "Ziel3").toInt(), 21 * Hour + 48 * Minute + 300 - zero);

    const int rowsBefore = entry->ReportGrid->Rows.Count();
    typeLeg1(QStringLiteral("20:19:00"));
    EXPECT_EQ(desk.value("Teiln", 1, "Start2").toInt(), 20 * Hour + 19 * Minute - zero);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), slow);
    EXPECT_EQ(desk.value("Teiln", 1, "Start3").toInt(), slow);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel3").toInt(), 21 * Hour + 48 * Minute + 300 - zero);
    EXPECT_EQ(desk.value("SITeiln", 12, "ZielVomChip").toInt(), slow);
    QStringList added;
    for (int i = rowsBefore; i < entry->ReportGrid->Rows.Count(); ++i)
        added << entry->ReportGrid->Rows.Text(i);
    EXPECT_TRUE(added.join(u'\n').contains(QString::fromUtf8(
        "+++ Strecke 2: Zielzeit der SI-Karte (24-Stunden-Uhr ohne Wochentag) neu zur Startzeit gerechnet, vorher "
        "nicht übernommen")))
        << added.join(u'\n').toStdString();
    EXPECT_TRUE(desk.messages.shown().isEmpty());
    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    entry->close();
    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    reader.close();
    desk.reader = nullptr;
}

// ---- The chip system switched ----------------------------------------------------------------

// Every column of the stored card of runner `id` but its row version, as
// "name=value" lines.
std::string storedCard(const FinishDesk &desk, int id)
{
    QSqlQuery q = desk.eventDatabase()->run(QStringLiteral("SELECT * FROM SITeiln WHERE IdNr = ?"), {id});
    QStringList row;
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            if (r.fieldName(i) != QLatin1String("_ver"))
                row << r.fieldName(i) + QLatin1Char('=') + r.value(i).toString();
        }
    }
    return row.join(u'\n').toStdString();
}

// SportIdent cards 6 read with a finish station of code 10, the event
// switched to Emit in its settings (the Emit finish unit's code typed in its
// timing settings, which checks the stored cards), an Emit card read, and
// the event switched back: the SportIdent cards keep their finish, the
// split-time list shows no control "*10", the jury table shows and saves the
// card's finish, and the Emit card keeps the finish of its finish unit.
TEST(FinishDesk, SwitchingTheChipSystemKeepsEachStoredCardToItsOwnRules)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    FixedClock clock(QDateTime(QDate::currentDate(), QTime(12, 0)));
    ScopedClock useClock(&clock);
    FinishDesk desk;
    desk.objects.appCfg->StZAbs = false; // running times
    RlyWKCfg->EmitFinishCode = -1;         // not chosen yet
    RlyWKCfg->Save();
    // Teams without a club, as the result lists take them.
    desk.eventDatabase()->execute(QStringLiteral("UPDATE Teiln SET ClubNr = -1"));
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 45), 10);
    desk.read(2001, {31, 32, 33}, secs(11, 50), 10);
    ASSERT_EQ(desk.value("SITeiln", 11, "SIZielP").toInt(), 10);
    const std::string card11 = storedCard(desk, 11), card21 = storedCard(desk, 21);
    const QVariant finish11 = desk.value("SITeiln", 11, "SIZiel");
    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    w.close();
    desk.reader = nullptr;

    // The settings dialog of the event, its chip system chosen with the keys
    // (`up` towards Emit) and its timing settings confirmed by `timing`.
    const auto switchSystem = [&]<typename Timing>(bool up, std::function<void(Timing &)> timing) {
        bool done = false;
        whenModal<TRlyWKBearbeitenForm>([&](TRlyWKBearbeitenForm &form) {
            whenModal<Timing>([&](Timing &dialog) {
                timing(dialog);
                static_cast<QWidget &>(dialog).findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
                done = true;
            });
            QComboBox *system = form.ChipSystemCombo();
            system->setFocus();
            QTest::keyClick(system, up ? Qt::Key_Up : Qt::Key_Down);
            form.findChild<QPushButton *>(QStringLiteral("btn_SICfg"))->click();
            form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
        desk.main->UpdateMenus();
        desk.main->findChild<QAction *>(QStringLiteral("miWKBearbeiten"))->trigger();
        EXPECT_TRUE(done);
    };
    switchSystem(true, std::function<void(TRlyEmitCfgForm &)>([](TRlyEmitCfgForm &settings) {
        auto *code = settings.findChild<TPmIntegerEdit *>(QStringLiteral("fld_ZielCodeNr"));
        code->setFocus();
        code->selectAll();
        QTest::keyClicks(code, QStringLiteral("100"));
    }));
    ASSERT_EQ(RlyWKCfg->ChipSystem, 0);
    ASSERT_EQ(RlyWKCfg->EmitFinishCode, 100);

    // An Emit card for leg 2 of team 2 from the reader, read at 12:00.
    {
        IniFile ini(paths::settingsFile());
        ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), peer.portName());
        ini.save();
    }
    TRlyZielSIKartenLesenForm &emitDesk = desk.openReader();
    ASSERT_NE(emitDesk.EmitDriver(), nullptr);
    peer.send(xor250(build250Record(2002, {{0, 0}, {41, 600}, {42, 1200}, {43, 1800}, {100, 2400}, {250, 2500}})));
    ASSERT_TRUE(eventually([&] { return desk.cards(2002) == 1; }, 10000));
    EXPECT_EQ(desk.value("Teiln", 2, "Ziel2").toInt(), 3 * Hour - 100 * 10);
    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    emitDesk.close();
    desk.reader = nullptr;

    switchSystem(false, std::function<void(TRlySICfgForm &)>([](TRlySICfgForm &) {}));
    ASSERT_EQ(RlyWKCfg->ChipSystem, 1);

    EXPECT_EQ(storedCard(desk, 11), card11);
    EXPECT_EQ(storedCard(desk, 21), card21);
    EXPECT_EQ(desk.value("SITeiln", 22, "SIZielP").toInt(), 100);
    EXPECT_EQ(desk.value("SITeiln", 22, "SIZiel").toInt(), 24000);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), 2 * Hour + 45 * Minute);
    EXPECT_EQ(desk.value("Teiln", 2, "Ziel1").toInt(), 2 * Hour + 50 * Minute);

    // The split-time list of the results.
    auto *results = desk.openFromMenu<TRlyZielErgForm>("miZielErg");
    ASSERT_TRUE(results);
    bool chosen = false;
    whenModal<TBereichRlyErgebnisForm>([&chosen](TBereichRlyErgebnisForm &range) {
        range.findChild<QRadioButton *>(QStringLiteral("rb_TypKat"))->click(); // every category
        range.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        chosen = true;
    });
    results->miERgSIListen->trigger();
    EXPECT_TRUE(chosen);
    const QString splits = RowsText(*results->ChildDBReport);
    EXPECT_TRUE(splits.contains(QStringLiteral("Staffel 1"))) << splits.toStdString();
    // The finish station's code is no control, neither on the course nor beside it.
    EXPECT_FALSE(splits.contains(QRegularExpression(QStringLiteral("\\(10\\)|\\*10\\b")))) << splits.toStdString();
    results->close();

    // The jury table shows the card's finish and a save keeps it.
    JuryTable table(desk);
    TRlyZielSIKartenAuswertenForm &jury = table.open();
    ASSERT_EQ(jury.RunnerId(), 11);
    EXPECT_EQ(jury.ui->fld_ZielStempel->Value(), 2 * Hour + 45 * Minute);
    table.chooseStatus(4);
    desk.messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    jury.miPost->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_EQ(desk.value("Teiln", 1, "NcKen1").toInt(), 4);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt(), 2 * Hour + 45 * Minute);
    EXPECT_EQ(desk.value("SITeiln", 11, "SIZielP").toInt(), 10);
    EXPECT_EQ(desk.value("SITeiln", 11, "SIZiel"), finish11);
}

// A task that needs the event to itself names the window of this program
// that holds it ("Chips lesen"), and runs once that window is closed: the
// pursuit restart's computation and the draw, whose window opens only then.
TEST(FinishDesk, ATaskThatNeedsTheEventAloneNamesTheWindowThatHoldsIt)
{
    FinishDesk desk;
    const QString exclusive = QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.");
    const struct
    {
        const char *task;
        std::function<bool()> run; // true when the task ran
    } tasks[] = {
        {"Neustart berechnen",
         [&] {
             auto *restart = desk.openFromMenu<TRlyRestartOrganisationForm>("miRestartOrganisation");
             if (!restart)
                 return false;
             restart->miRestartBerechnen->trigger();
             const bool ran = restart->IsReportMode();
             for (int i = 0; i < 2 && restart; ++i) // a window in report mode goes back to work mode first
                 restart->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             return ran;
         }},
        {"Startnummern vergeben",
         [&] {
             desk.main->UpdateMenus();
             desk.main->findChild<QAction *>(QStringLiteral("miStlErstellen"))->trigger();
             QApplication::processEvents();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             auto *draw = desk.main->findChild<TRlyStlErstellenForm *>();
             const bool ran = draw && draw->isVisible();
             if (draw)
                 draw->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             return ran;
         }},
    };
    TRlyZielSIKartenLesenForm &reader = desk.openReader();
    const QString holder = reader.windowTitle();
    for (const auto &t : tasks) {
        SCOPED_TRACE(t.task);
        desk.messages.answer(mrOk, exclusive);
        EXPECT_FALSE(t.run());
        ASSERT_FALSE(desk.messages.shown().isEmpty());
        const QString said = desk.messages.last().text;
        EXPECT_TRUE(said.contains(u'"' + holder + u'"')) << said.toStdString();
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    }
    reader.close();
    desk.reader = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // (the draw window then says what the start settings lack)
    desk.messages.allowUnexpected(true);
    const qsizetype boxes = desk.messages.shown().size();
    for (const auto &t : tasks) {
        SCOPED_TRACE(t.task);
        EXPECT_TRUE(t.run());
    }
    for (qsizetype i = boxes; i < desk.messages.shown().size(); ++i)
        EXPECT_FALSE(desk.messages.shown().at(i).text.contains(exclusive)) << desk.messages.shown().at(i).text.toStdString();
}

// The SportIdent station and the Emit reader each keep their own port: an
// organiser who set both up once switches the chip system back and forth
// without typing a port again, and the station finds its own line speed.
TEST(FinishDesk, EachChipSystemFindsItsOwnPortAfterASwitch)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    FinishDesk desk; // SportIdent, the station's port and 38400 baud set up
    desk.objects.appCfg->StZAbs = false;
    const auto close = [&](TRlyZielSIKartenLesenForm &w) {
        w.Schnellw.Clear(); // no quick results to print
        w.close();
        desk.reader = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The event's chip system chosen in its settings dialog (`toEmit`: towards
    // Emit), the timing settings confirmed with OK.
    const auto switchTo = [&](bool toEmit) {
        bool done = false;
        whenModal<TRlyWKBearbeitenForm>([&](TRlyWKBearbeitenForm &form) {
            const auto confirm = [&done](QDialog &dialog) {
                dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
                done = true;
            };
            if (toEmit)
                whenModal<TRlyEmitCfgForm>([&](TRlyEmitCfgForm &timing) {
                    auto *code = timing.findChild<TPmIntegerEdit *>(QStringLiteral("fld_ZielCodeNr"));
                    code->setFocus();
                    code->selectAll();
                    QTest::keyClicks(code, QStringLiteral("100"));
                    confirm(timing);
                });
            else
                whenModal<TRlySICfgForm>([&](TRlySICfgForm &timing) { confirm(timing); });
            QComboBox *system = form.ChipSystemCombo();
            system->setFocus();
            QTest::keyClick(system, toEmit ? Qt::Key_Up : Qt::Key_Down);
            form.findChild<QPushButton *>(QStringLiteral("btn_SICfg"))->click();
            form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
        desk.main->UpdateMenus();
        desk.main->findChild<QAction *>(QStringLiteral("miWKBearbeiten"))->trigger();
        EXPECT_TRUE(done);
        ASSERT_EQ(RlyWKCfg->ChipSystem, toEmit ? 0 : 1);
    };
    // The card of team 2's runner of `leg` (chip 2000 + leg) from the Emit reader.
    const auto readEmit = [&](int leg) {
        const int code = 21 + 10 * leg;
        peer.send(xor250(build250Record(2000 + leg, {{0, 0}, {code, 600}, {code + 1, 1200}, {code + 2, 1800},
                                                     {100, 2400}, {250, 2500}})));
        EXPECT_TRUE(eventually([&] { return desk.cards(2000 + leg) == 1; }, 10000)) << leg;
    };

    close(desk.openReader());
    switchTo(true);
    // The first time on Emit the reader's port is chosen in "Einstellen".
    TRlyZielSIKartenLesenForm &firstEmit = desk.openReader();
    ASSERT_NE(firstEmit.EmitDriver(), nullptr);
    bool chosen = false;
    whenModal<TComDrv32CfgForm>([&](TComDrv32CfgForm &dialog) {
        auto *port = dialog.findChild<QComboBox *>(QStringLiteral("cboPort"));
        port->setEditText(peer.portName());
        dialog.findChild<QComboBox *>(QStringLiteral("cboBaud"))->setCurrentText(QStringLiteral("9600"));
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        chosen = true;
    });
    firstEmit.miCommCfg->trigger();
    ASSERT_TRUE(chosen);
    readEmit(1);
    close(firstEmit);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        switchTo(false);
        TRlyZielSIKartenLesenForm &si = desk.openReader();
        ASSERT_NE(si.SIDriver(), nullptr);
        // team 1's runner of leg 1 + round
        const int code = 31 + 10 * round;
        desk.read(1001 + round, {code, code + 1, code + 2}, secs(11, 40 + round));
        EXPECT_EQ(desk.cards(1001 + round), 1);
        EXPECT_TRUE(desk.status().isEmpty()) << desk.status().toStdString();
        close(si);

        switchTo(true);
        TRlyZielSIKartenLesenForm &emitDesk = desk.openReader();
        ASSERT_NE(emitDesk.EmitDriver(), nullptr);
        readEmit(1 + round);
        EXPECT_TRUE(desk.status().isEmpty()) << desk.status().toStdString();
        close(emitDesk);
    }
}

// ---- The Emit timing settings -----------------------------------------------------------------

// "Chip-System" > "Verarbeitung" of an Emit desk closes the reader's port
// while the Emit settings are open (the MTR window they may open talks over
// the same port) and opens it again afterwards, OK or "Abbrechen": the cards
// the reader sends right after the dialog are stored, and the quick-result
// button counts them. The desk of a new Emit event, whose timing settings
// were never confirmed, takes the same road when it opens (its dialog has no
// "Abbrechen" yet; Esc leaves it). A port that
// cannot be opened again (another program took it meanwhile) is said to be
// closed.
TEST(FinishDesk, TheEmitDeskReadsOnAfterItsTimingSettings)
{
    const struct
    {
        const char *what;
        bool whenOpened; // the reminder of a new event, else the menu item
        const char *button; // none: closed with Esc
        bool portTaken; // another program takes the port while the dialog is open
    } cases[] = {
        {"a new event, OK", true, "btn_OK", false},
        {"a new event, Esc", true, nullptr, false},
        {"from the menu, OK", false, "btn_OK", false},
        {"from the menu, Abbrechen", false, "btn_Abbruch", false},
        {"from the menu, the port taken meanwhile", false, "btn_OK", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EmitPeer peer(EmitPeer::Kind::Reader250);
        ASSERT_TRUE(peer.ok());
        FinishDesk::Event e;
        e.chipSystem = 0;
        e.confirmed = !c.whenOpened;
        FinishDesk desk(e, peer.portName());
        bool portClosed = false;
        QSerialPort other(peer.portName());
        const auto closeDialog = [&](TRlyEmitCfgForm &dialog) {
            portClosed = desk.reader && !desk.reader->EmitDriver()->PortOpen();
            if (c.portTaken) {
                EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
            }
            if (c.button)
                dialog.findChild<QPushButton *>(QLatin1String(c.button))->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
            if (dialog.isVisible())
                dialog.reject();
        };
        TRlyZielSIKartenLesenForm *w = nullptr;
        if (c.whenOpened) {
            desk.messages.answer(mrOk, QStringLiteral("Emit-Einstellungen"));
            whenModal<TRlyEmitCfgForm>(closeDialog);
            w = &desk.openReader();
        } else {
            w = &desk.openReader();
            if (c.portTaken)
                desk.messages.answer(mrOk, QStringLiteral("Schnittstelle nicht bereit"));
            whenModal<TRlyEmitCfgForm>(closeDialog);
            w->miSICfg->trigger();
            EXPECT_TRUE(portClosed);
        }
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        ASSERT_NE(w->EmitDriver(), nullptr);
        if (c.portTaken) {
            EXPECT_FALSE(w->EmitDriver()->PortOpen());
            EXPECT_TRUE(desk.status().contains(QStringLiteral("nicht bereit"))) << desk.status().toStdString();
            continue;
        }
        EXPECT_TRUE(w->EmitDriver()->PortOpen());
        int leg = 0;
        for (const int chip : {1001, 2001}) {
            peer.send(xor250(build250Record(chip, {{0, 0}, {31, 600}, {32, 1200}, {33, 1800}, {100, 2400 + leg},
                                                    {250, 2500 + leg}})));
            ASSERT_TRUE(eventually([&] { return desk.cards(chip) == 1; }, 10000)) << chip;
            leg += 600;
        }
        EXPECT_EQ(w->tbZielSchnellwertung->text(), QStringLiteral("2"));
    }
}

// ---- Emit repeats -----------------------------------------------------------------------------

// The same Emit chip read again within the few seconds of one read-out is
// left; read later it is a card of its own: the runner of the next leg
// sharing the chip takes it.
TEST(FinishDesk, EmitChipReadAgainLaterIsACardOfItsOwn)
{
    EmitPeer peer(EmitPeer::Kind::Reader250);
    ASSERT_TRUE(peer.ok());
    FixedClock clock(QDateTime(QDate::currentDate(), QTime(12, 0)));
    ScopedClock useClock(&clock);
    FinishDesk::Event e;
    e.chipSystem = 0;
    e.chips2 = {2000, 2000, 2003};
    FinishDesk desk(e, peer.portName());
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ASSERT_NE(w.EmitDriver(), nullptr);
    int handled = 0;
    QObject::connect(w.EmitDriver(), &TEmitTreiber::DrvData, &w, [&] { ++handled; });
    const auto read = [&](int finishTenths) {
        const int before = handled;
        peer.send(xor250(build250Record(2000, {{0, 0}, {31, 600}, {32, 1200}, {33, 1800}, {100, finishTenths},
                                               {250, finishTenths + 100}})));
        EXPECT_TRUE(eventually([&] { return handled > before; }, 10000));
    };
    read(2400);
    ASSERT_EQ(desk.value("SITeiln", 21, "SICnt").toInt(), 1);
    clock.advanceMs(2000);
    read(2410); // the same read-out once more
    EXPECT_FALSE(desk.value("SITeiln", 22, "SICnt").isValid());
    clock.advanceMs(60000);
    read(3000); // the runner of leg 2 with the shared chip
    EXPECT_EQ(desk.value("SITeiln", 22, "SICnt").toInt(), 1);
    EXPECT_EQ(desk.value("SITeiln", 21, "SICnt").toInt(), 1);
    EXPECT_TRUE(desk.messages.shown().isEmpty());
}

// Emit cards cleared in the start pen before the zero time, read from an
// MTR at "Chips lesen": the legs count from the start as every other card's
// (35:50, 37:00 and 35:00 after the start at 0:10), not a day more.
TEST(FinishDesk, EmitCardsClearedBeforeTheZeroTimeGiveTheirLegTimes)
{
    EmitPeer peer(EmitPeer::Kind::MTR);
    ASSERT_TRUE(peer.ok());
    FinishDesk::Event e;
    e.chipSystem = 0;
    FinishDesk desk(e, peer.portName());
    desk.objects.appCfg->EmitReadDevice = EmitMTR;
    const QDateTime zero = DaysToDateTime(RlyWKCfg->ZTDate).addMSecs(qint64(RlyWKCfg->ZT) * 100);
    peer.status = buildMTRStatus(14209, ClockBytes(zero), 0, 0, 0);
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    ASSERT_NE(w.EmitDriver(), nullptr);
    ASSERT_EQ(w.EmitDriver()->DeviceType(), EmitMTR);
    const WKZeit start1 = 10 * Minute;
    struct Read
    {
        int chip, firstCode;
        int clearedSecs;          // before the zero time
        WKZeit finish;            // after the zero time
        int team;
        const char *field;
    };
    const Read reads[] = {
        {1001, 31, 60, start1 + 35 * Minute + 500, 1, "Ziel1"},
        {2001, 31, 30 * 60, start1 + 37 * Minute, 2, "Ziel1"},
        {1002, 41, 10 * 3600, start1 + 35 * Minute + 500 + 35 * Minute, 1, "Ziel2"},
    };
    int handled = 0;
    QObject::connect(w.EmitDriver(), &TEmitTreiber::DrvData, &w, [&] { ++handled; });
    for (const Read &r : reads) {
        SCOPED_TRACE(r.chip);
        const int finishSecs = r.finish / 10;
        const auto onCard = [&](int secsAfterZero) { return r.clearedSecs + secsAfterZero; };
        QList<QPair<int, int>> entries{{0, 0}};
        for (int k = 0; k < 3; ++k)
            entries.append({r.firstCode + k, onCard(finishSecs - (3 - k) * 180)});
        entries.append({100, onCard(finishSecs)});
        entries.append({250, onCard(finishSecs + 40)});
        const int before = handled;
        peer.send(buildMTRCard(quint32(r.chip), entries, zero.addSecs(finishSecs + 40)));
        ASSERT_TRUE(eventually([&] { return handled > before && desk.cards(r.chip) == 1; }, 10000));
        EXPECT_EQ(desk.value("Teiln", r.team, r.field).toInt(), r.finish);
    }
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel1").toInt() - start1, 35 * Minute + 500);
    EXPECT_EQ(desk.value("Teiln", 2, "Ziel1").toInt() - start1, 37 * Minute);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt() - desk.value("Teiln", 1, "Start2").toInt(), 35 * Minute);
    EXPECT_TRUE(desk.messages.shown().isEmpty());
}

// ---- Finish rule, quick results ----------------------------------------------------------------

// A team whose category is missing counts 11 legs: in "Staffel-Modus" its
// card gives the finish and the next runner's start.
TEST(FinishDesk, TeamWithoutCategoryTakesTheFinishInRelayMode)
{
    FinishDesk::Event e;
    e.finishType = 2;
    e.katOfTeam2 = 77;
    FinishDesk desk(e);
    desk.openReader();
    desk.insert(2001, {31, 32, 33}, secs(11, 45));
    ASSERT_TRUE(eventually([&] { return desk.cards(2001) == 1; }, 10000));
    EXPECT_EQ(desk.value("Teiln", 2, "Ziel1").toInt(), 2 * Hour + 45 * Minute);
    EXPECT_EQ(desk.value("Teiln", 2, "Start2").toInt(), 2 * Hour + 45 * Minute);
}

// The print button of the quick-result queue opens "Etiketten drucken" with
// the shipped quick-result layout chosen.
TEST(FinishDesk, QuickResultPrintOffersTheShippedLayout)
{
    FinishDesk desk;
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    desk.insert(1001, {31, 32, 33}, secs(11, 45));
    ASSERT_TRUE(eventually([&] { return w.Schnellw.Count() == 1; }, 10000));
    QString chosen;
    whenModal<TPmLabelPrintDialog>([&](TPmLabelPrintDialog &d) {
        chosen = QFileInfo(d.fld_EtikettenLAyout->currentData().toString()).fileName();
        d.reject();
    });
    QToolButton *button = w.findChild<QToolButton *>(QStringLiteral("tbZielSchnellwertung"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(chosen, QStringLiteral("Schnellwertung.lmf"));
    EXPECT_EQ(w.Schnellw.Count(), 1);
}

// Closing "Chips lesen" with a section queued asks to print it ("Ja"
// preset). "Abbrechen" in the print dialog that follows prints nothing and
// keeps the window open with its section: closing again asks again, and
// "Nein" then closes it.
TEST(FinishDesk, AQuickResultPrintCancelledOnClosingKeepsTheWindowAndItsSection)
{
    FinishDesk desk;
    QPointer<TRlyZielSIKartenLesenForm> w = &desk.openReader();
    desk.read(1001, {31, 32, 33}, secs(11, 45));
    ASSERT_TRUE(eventually([&] { return w->Schnellw.Count() == 1; }, 10000));
    QToolButton *close = w->findChild<QToolButton *>(QStringLiteral("tbClose"));
    ASSERT_NE(close, nullptr);

    desk.messages.answer(mrYes, QStringLiteral("Schnellwertungs-Abschnitte"));
    int printDialogs = 0;
    whenModal<TPmLabelPrintDialog>([&](TPmLabelPrintDialog &d) {
        ++printDialogs;
        QTest::mouseClick(d.btn_Abbruch, Qt::LeftButton);
    });
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Schnellw.Count(), 1);

    desk.messages.answer(mrNo, QStringLiteral("Schnellwertungs-Abschnitte"));
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_EQ(desk.messages.shown().size(), 2);
    desk.reader = nullptr;
}

// Only the desk that holds the data folder may change the event's timing
// settings. "Chips lesen" opened on a network desk while they were never
// confirmed (or an Emit event has no finish unit) neither asks to check them
// nor opens their dialog, whose OK could only refuse; the server's desk is
// asked and gets the dialog. A network desk whose server never set the zero
// time stores its cards without finish and changeover: it is told so once,
// when the window opens.
TEST(FinishDesk, OnlyADeskThatMayChangeTheTimingSettingsIsAskedToCheckThem)
{
    const QString noZeroTime = QStringLiteral("Die Nullzeit dieses Wettkampfs ist nicht eingestellt");
    const struct
    {
        const char *what;
        int chipSystem;
        bool network;
        WKZeit zeroTime;
    } cases[] = {
        {"SportIdent, the server's desk", 1, false, 9 * Hour},
        {"SportIdent, a network desk", 1, true, 9 * Hour},
        {"Emit, a network desk", 0, true, 9 * Hour},
        {"SportIdent, a network desk without zero time", 1, true, NoTime},
        {"Emit, a network desk without zero time", 0, true, NoTime},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FinishDesk::Event e;
        e.chipSystem = c.chipSystem;
        e.confirmed = false;
        e.zeroTime = c.zeroTime;
        FinishDesk desk(e);
        if (c.network) {
            // The same data folder, reached as the network's.
            const QString data = UrWKDaten->DataFolderPath(0);
            desk.objects.appCfg->IsRemote = true;
            desk.objects.appCfg->Dir = data;
            ASSERT_EQ(UrWKDaten->DataFolderPath(0), data);
        }
        int dialogs = 0;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<TTimingCfgFormBase *>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        watch.start();
        const bool told = c.network && c.zeroTime == NoTime;
        if (!c.network)
            desk.messages.answer(mrOk, QStringLiteral("SPORTident-Einstellungen"));
        if (told)
            desk.messages.answer(mrOk, noZeroTime);
        TRlyZielSIKartenLesenForm &w = desk.openReader();
        QApplication::processEvents();
        watch.stop();
        EXPECT_EQ(dialogs, c.network ? 0 : 1);
        EXPECT_EQ(desk.messages.shown().size(), c.network && !told ? 0 : 1);
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        EXPECT_TRUE(w.isVisible());
        if (told) {
            // Said once: a card read afterwards is stored without a word more.
            if (c.chipSystem == 1) {
                desk.read(1001, {31, 32, 33}, secs(11, 30));
                QApplication::processEvents();
                EXPECT_EQ(desk.cards(1001), 1);
            }
            EXPECT_EQ(desk.messages.shown().size(), 1);
        }
    }
}

// ---- Chip log entry ---------------------------------------------------------------------------

// "Log-Datei" > "Eintragen" while another desk holds a read transaction:
// the commit fails after the busy wait. The failure is shown (the one word
// of another desk's lock, no table named), the protocol
// lists the cards as not stored and nothing is in the event; once the other
// desk is done, the same command enters them.
TEST(FinishDesk, ChipLogEntryWhoseCommitFailsSaysSoAndCanBeRunAgain)
{
    FinishDesk desk;
    TRlyZielSIKartenLesenForm &w = desk.openReader();
    const QString file = desk.folder.file(QStringLiteral("gerettet.sid"));
    for (const auto &[chip, leg, finish] : {std::tuple{1001, 1, 60}, std::tuple{1002, 2, 95}}) {
        TTxtSITeilnSatz rec(-1, 1, 0, 9 * Hour, false);
        TControlCard control;
        control.Valid = true;
        control.CardKind = 6;
        control.CardNumber = chip;
        control.FinishRecord = {2, 1, 9 * Hour + finish * Minute};
        ASSERT_TRUE(rec.FillFromControlCard(control));
        rec.CardStartNo = 101;
        rec.LogByte = std::uint8_t(leg);
        rec.EventMark = ChipLogEventMark(UrWKCfg->EventId); // as the event's desk logs it
        ASSERT_TRUE(AppendChipLog(file, rec));
    }
    w.ChooseLogFile = [&](QString &chosen) {
        chosen = file;
        return true;
    };
    QAction *enter = nullptr;
    for (QAction *a : w.miLogDatei->actions())
        if (a->objectName() == QLatin1String("miLogEintragen"))
            enter = a;
    ASSERT_NE(enter, nullptr);
    {
        // Every write under the other desk's read waits the busy wait out: a
        // short one, nothing here depends on its length.
        ShortBusyWait busyWait{1000};
        OtherDesk other(desk.folder.path(), "read");
        desk.messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
        desk.messages.answer(mrOk, AnotherDeskWritesText());
        enter->trigger();
        EXPECT_EQ(desk.messages.pendingAnswers(), 0);
        ASSERT_TRUE(w.IsReportMode());
        const QString text = RowsText(*w.ChildDBReport);
        EXPECT_EQ(text.count(QStringLiteral("nicht gespeichert")), 2) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("neu eingetragen"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Speichern fehlgeschlagen"))) << text.toStdString();
        EXPECT_EQ(desk.cards(1001) + desk.cards(1002), 0);
        EXPECT_FALSE(desk.value("Teiln", 1, "Ziel1").toInt() == 60 * Minute);
    }
    w.miReportEndeClick();
    desk.messages.answer(mrYes, QStringLiteral("Log-Datei werden evtl."));
    desk.messages.answer(mrOk, QStringLiteral("Fehlstempeln"));
    enter->trigger();
    EXPECT_EQ(desk.messages.pendingAnswers(), 0);
    const QString text = RowsText(*w.ChildDBReport);
    EXPECT_EQ(text.count(QStringLiteral("neu eingetragen")), 2) << text.toStdString();
    EXPECT_EQ(desk.cards(1001) + desk.cards(1002), 2);
    EXPECT_EQ(desk.value("Teiln", 1, "Ziel2").toInt(), 95 * Minute);
    w.miReportEndeClick();
}

} // namespace
} // namespace rdesk::test
