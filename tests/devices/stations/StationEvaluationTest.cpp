// The control station evaluation window: event times of the stored punches,
// storing a read-out, the two reports and the punch search.

#include "devices/stations/BerTable.h"
#include "devices/stations/NavZielSIPostenAuswerten.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/WKDatenFixture.h"
#include "frame/PmComp.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"

#include "SIStationSim.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// One hour in WKZeit units, which are tenths of a second. In the same units 18000 is half an hour
// and 864000 a whole day.
constexpr WKZeit H = 36000;

// Keeps the rows whose kind is rkLine + 1 and drops the rest, so headings and other kinds of rows
// do not disturb the counts and comparisons.
QStringList lineRows(const TReportGrid &grid)
{
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i) {
        if (grid.Rows.Kind(i) == rkLine + 1)
            rows << grid.Rows.Text(i);
    }
    return rows;
}

// Adds two cursors of its own on SIPunch and SIStation to the base event. The windows write
// through other cursors, so a test calls Refresh before it reads their results here. Punches are
// put in before the window is opened, because opening it is what computes their event times.
class StationEvaluationTest : public WKDatenFixture
{
protected:
    void SetUp() override
    {
        makeDaten();
        // Zero time Sunday 7 June 2026, 10:00.
        cfg->ZTDate = double(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 7)));
        cfg->ZT = 10 * H;
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        // The cursors point into the event's folder, so they are opened only after the event has
        // been created and opened.
        punches.SetDatabaseName(eventFolder(1));
        punches.SetTableName(QStringLiteral("SIPunch"));
        punches.Open();
        stations.SetDatabaseName(eventFolder(1));
        stations.SetTableName(QStringLiteral("SIStation"));
        stations.Open();
    }
    // A window that deleted itself after close() has set the QPointer to null, and deleting null
    // does nothing.
    void TearDown() override { delete window.data(); }

    // `day` runs from 0 for Sunday to 6 for Saturday and `time` is the time of day. WKZeit goes in
    // as 0, so another value read back later was computed by the window.
    void addPunch(int id, int board, int mode, int day, WKZeit time, int card)
    {
        punches.Append();
        for (const auto &[name, value] : {std::pair<const char *, int>{"IdNr", id}, {"BoardNumber", board},
                                          {"SIP", 31}, {"SITag", day}, {"SIZeit", time}, {"WKZeit", 0},
                                          {"ModeId", mode}, {"SIKartenNr", card}})
            punches.FieldByName(QLatin1String(name)).SetAsInteger(value);
        punches.Post();
    }
    void addStation(int board)
    {
        stations.Append();
        stations.FieldByName(QStringLiteral("BoardNumber")).SetAsInteger(board);
        stations.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(31);
        stations.FieldByName(QStringLiteral("ModeId")).SetAsInteger(2);
        stations.FieldByName(QStringLiteral("CfgValid")).SetAsBoolean(false);
        stations.Post();
    }
    // ExecRange is replaced by a function that accepts at once, so no range dialog waits for
    // input. The check is an EXPECT because ASSERT_TRUE needs a function returning void. An
    // earlier window has to be gone before the next call, since `window` holds one pointer and
    // TearDown deletes only that one.
    TNavZielSIPostenAuswertenForm &openWindow()
    {
        window = new TNavZielSIPostenAuswertenForm(nullptr, nullptr);
        window->ExecRange = [](TBerTableForm &) { return true; };
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    // The window changed the rows through its own cursor, hence the Refresh before the lookup.
    int wkZeitOf(int id)
    {
        punches.Refresh();
        EXPECT_TRUE(punches.Locate(QStringLiteral("IdNr"), id));
        return punches.FieldByName(QStringLiteral("WKZeit")).AsInteger();
    }

    db::Table punches, stations;
    QPointer<TNavZielSIPostenAuswertenForm> window;
};

} // namespace

// Without SC6UseWeekday only the time of day counts: 10:30 less 10:00 gives 18000 on Sunday and on
// Saturday alike. 9:00 gives -36000, which one added day turns into 828000.
TEST_F(StationEvaluationTest, OpeningComputesTheEventTimesFromTheZeroTime)
{
    addPunch(1, 100, 2, 0, 10 * H + 18000, 501); // Sunday 10:30
    addPunch(2, 100, 2, 6, 10 * H + 18000, 502); // Saturday 10:30
    addPunch(3, 100, 2, 0, 9 * H, 503);          // before the zero time: the day before
    openWindow();
    EXPECT_EQ(wkZeitOf(1), 18000);
    EXPECT_EQ(wkZeitOf(2), 18000);
    EXPECT_EQ(wkZeitOf(3), 864000 - H);
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    window->show();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/si_station_evaluation_window.png")));
    window->close();
    // The window goes away some time after close(), so the test waits for the null pointer before
    // openWindow() reuses `window`.
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));

    // The zero time moves to 9:00 and the event lasts more than a day.
    cfg->ZT = 9 * H;
    cfg->SC6UseWeekday = true;
    cfg->Save();
    // The rows already hold the times of the first opening, and the second one has to overwrite
    // them. Sunday 10:30 less 9:00 is 54000; Saturday lies six days after the zero Sunday, so it
    // gets 5184000 + 54000 = 5238000.
    openWindow();
    EXPECT_EQ(wkZeitOf(1), 18000 + H);
    EXPECT_EQ(wkZeitOf(2), 6 * 864000 + 18000 + H);
}

TEST_F(StationEvaluationTest, AStationReadBeforeIsReplacedOnlyAfterYes)
{
    ScriptedMessageService messages;
    addStation(123456);
    addPunch(1, 123456, 2, 0, 10 * H + 600, 700);
    TNavZielSIPostenAuswertenForm &w = openWindow();
    QPointer<TNavZielSIStationenAuslesenForm> readOut = w.CreateReadOutWindow();
    ASSERT_TRUE(readOut->EnsureCreated());
    // The read-out is filled in by hand, without a driver. The CodeNr stored in SIStation comes
    // from Modes[1], which is why 45 is expected there after the store.
    readOut->StationData.BoardNumber = 123456;
    readOut->StationData.Modes[1].CodeNr = 45;
    readOut->StationData.Modes[1].ModeId = 2;
    readOut->AllPunches.AddStempel(false, 0, 801, 0, 10 * H + 1200); // read last, listed first
    readOut->AllPunches.AddStempel(false, 0, 802, 0, 10 * H + 2400);

    messages.answer(mrNo, QStringLiteral("Diese SI-Station wurde bereits eingelesen."));
    // Each answer is queued before the click that raises its question. After No the pending flag
    // must be off again, or the second attempt below would start from a save still under way.
    readOut->btn_SaveToDBClick();
    EXPECT_FALSE(readOut->SavePending);
    punches.Refresh();
    EXPECT_EQ(punches.RecordCount(), 1); // No: nothing written

    messages.answer(mrYes, QStringLiteral("Diese SI-Station wurde bereits eingelesen."));
    readOut->btn_SaveToDBClick();
    EXPECT_FALSE(readOut->SavePending);
    EXPECT_TRUE(readOut->Saved);
    punches.Refresh();
    stations.Refresh();
    EXPECT_EQ(stations.RecordCount(), 1);
    EXPECT_EQ(stations.FieldByName(QStringLiteral("CodeNr")).AsInteger(), 45);
    ASSERT_EQ(punches.RecordCount(), 2);
    EXPECT_FALSE(punches.Locate(QStringLiteral("SIKartenNr"), 700));
    ASSERT_TRUE(punches.Locate(QStringLiteral("SIKartenNr"), 802));
    const int idLast = punches.FieldByName(QStringLiteral("IdNr")).AsInteger();
    ASSERT_TRUE(punches.Locate(QStringLiteral("SIKartenNr"), 801));
    // Numbers are given out from the end of the list: 802, added last, gets the lower IdNr and 801
    // the higher one.
    EXPECT_GT(punches.FieldByName(QStringLiteral("IdNr")).AsInteger(), idLast);
    EXPECT_EQ(punches.FieldByName(QStringLiteral("WKZeit")).AsInteger(), 1200);
    EXPECT_EQ(w.ChildDB.RecordCount(), 2); // the grid shows the new punches
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // TearDown deletes only the evaluation window, so the read-out window is deleted here.
    delete readOut.data();
}

TEST_F(StationEvaluationTest, ReportsOfPunchesAndOfStations)
{
    // Both layouts of report 5090 have to lie in the report folder before a report is started.
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, 5090, 1));
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, 5090, 2));
    addStation(100);
    addStation(200);
    addPunch(1, 100, 4, 0, 10 * H + 18000, 501);
    addPunch(2, 100, 2, 0, 10 * H + 6000, 502);
    TNavZielSIPostenAuswertenForm &w = openWindow();
    w.findChild<TPmWKZeitTypCombo *>(QStringLiteral("fld_RptzeitFormat"))->SetWKZeitTyp(1);
    w.findChild<TPmWKZeitAbsCombo *>(QStringLiteral("fld_RptzeitAbs"))->SetZeitAbsolut(false);
    // Setting the combos from code is followed by a direct call of the change handler, which takes
    // over both values together.
    w.fld_RptzeitFormatChange();

    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(lineRows(*w.ChildDBReport).size(), 2);
    // 10:30 less the zero time 10:00 prints as 30:00, and mode 4 prints as "Ziel".
    EXPECT_TRUE(lineRows(*w.ChildDBReport).contains(QStringLiteral("501\t30:00\t100\t31\tZiel\t")))
        << lineRows(*w.ChildDBReport).join(QLatin1Char('|')).toStdString();
    w.miReportEndeClick();

    w.miRptSIStationenClick();
    ASSERT_TRUE(w.IsReportMode());
    // A station without stored punches prints 0.
    // serial number, code, mode, punches, read, produced, hardware, software
    QStringList stations;
    for (const QString &row : lineRows(*w.ChildDBReport)) {
        const QStringList cells = row.split(u'\t');
        // Cells 0, 3 and 6 are serial number, punch count and hardware. A row with fewer than
        // eight cells is taken whole, so that a failed comparison shows it instead of indexing
        // past its end.
        stations << (cells.size() > 7 ? cells[0] + u' ' + cells[3] + u' ' + cells[6] : row);
    }
    EXPECT_EQ(stations, (QStringList{QStringLiteral("100 2 BSF3"), QStringLiteral("200 0 BSF3")}));
    w.miReportEndeClick();

    // The absolute flag switches a running-time format to its clock variant.
    w.findChild<TPmWKZeitTypCombo *>(QStringLiteral("fld_RptzeitFormat"))->SetWKZeitTyp(0);
    w.findChild<TPmWKZeitAbsCombo *>(QStringLiteral("fld_RptzeitAbs"))->SetZeitAbsolut(true);
    w.fld_RptzeitFormatChange();
    EXPECT_EQ(w.TimeFormat, 1);
    // The zero time 10:00 plus 18000 gives the clock time 10:30:00.
    EXPECT_EQ(w.ZeitText(18000), QStringLiteral("10:30:00"));
}

TEST_F(StationEvaluationTest, SearchByFunctionFindsTheFirstFinishPunch)
{
    ScriptedMessageService messages;
    addPunch(1, 100, 2, 0, 10 * H + 100, 501);
    addPunch(2, 100, 4, 0, 10 * H + 200, 502);
    addPunch(3, 100, 4, 0, 10 * H + 300, 503);
    TNavZielSIPostenAuswertenForm &w = openWindow();
    // The index is chosen before the search dialog is built: under ModeId the function is
    // searched, under SIKartenNr the card number. Two punches have mode 4, and the one that comes
    // first, card 502, must be hit.
    w.ChildDB.SetIndexName(QStringLiteral("ModeId"));
    w.ChildDB.First();
    {
        TSuchPunchForm search(&w, w.ChildDB, w.Times.ZeroTime, false, 1);
        search.fld_Funktion->setCurrentIndex(4); // "Ziel"
        search.btn_OKClick();
    }
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 502);

    w.ChildDB.SetIndexName(QStringLiteral("SIKartenNr"));
    TSuchPunchForm search(&w, w.ChildDB, w.Times.ZeroTime, false, 1);
    // No punch has card 999, so the search must end with the message; pendingAnswers() of 0 proves
    // that it came.
    search.fld_Number->setText(QStringLiteral("999"));
    messages.answer(mrOk, QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
    search.btn_OKClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // Combo positions and mode numbers are different scales, so the two conversions must undo each
    // other.
    EXPECT_EQ(TSuchPunchForm::ModeOfItem(TSuchPunchForm::ItemOfMode(10)), 10);
}

TEST_F(StationEvaluationTest, AFailedStoreIsShownAndTheReadOutStaysUnsaved)
{
    ScriptedMessageService messages;
    PseudoTerminal pty;
    ASSERT_TRUE(pty.valid());
    SIStationSim sim(pty);
    // Three 6-byte punch records from 256 on, the newest the last.
    QByteArray memory(256, 0);
    // Bytes 4 and 5 are the low and high card bytes, which makes the cards 0x2710 to 0x2712, that
    // is 10000 to 10002.
    for (int i = 0; i < 3; ++i) {
        QByteArray r(6, 0);
        r[1] = 0x06;
        r[2] = char(100 + i);
        r[4] = char(0x10 + i);
        r[5] = 0x27;
        memory += r;
    }
    memory += QByteArray(6 * 4, char(0xFF));
    // The two addresses are those of the newest record, 268, and of the last slot, 292. The four
    // slots after the newest are filled with 0xFF, so three of seven are read.
    sim.setBackupMemory(memory, 256 + 2 * 6, 256 + 6 * 6);

    TNavZielSIPostenAuswertenForm &w = openWindow();
    QPointer<TNavZielSIStationenAuslesenForm> readOut = w.CreateReadOutWindow();
    ASSERT_TRUE(readOut->EnsureCreated());
    // The port settings must be in place before the read starts, since the simulator answers only
    // on the pseudo terminal's device.
    readOut->Driver()->ComPort().Port = cp::PortCustom;
    readOut->Driver()->ComPort().PortName = pty.devicePath();
    readOut->Driver()->ComPort().BaudRate = cp::Baud38400;
    readOut->btn_PostenLesenClick();
    ASSERT_EQ(readOut->Rows().size(), 3);
    EXPECT_EQ(readOut->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_FALSE(readOut->Saved);

    // The punch table refuses the store: the failure is shown, nothing is
    // stored and the read-out is not counted as saved.
    w.RptDB.SetReadOnly(true);
    messages.answer(mrOk);
    readOut->btn_SaveToDBClick();
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_FALSE(readOut->SavePending);
    EXPECT_FALSE(readOut->Saved);
    EXPECT_NE(readOut->StatusPanel(0), QStringLiteral("Fertig!"));
    EXPECT_EQ(readOut->StatusPanel(1), QStringLiteral("Fehler"));
    punches.Refresh();
    stations.Refresh();
    // The station row must be missing as well: a station without its punches would look like one
    // that had been read before.
    EXPECT_EQ(punches.RecordCount(), 0);
    EXPECT_EQ(stations.RecordCount(), 0);

    // Closing asks before the unsaved read-out is dropped; stored again it
    // counts as saved.
    messages.answer(mrCancel, QStringLiteral("Diese SI-Station wurde nicht gespeichert."));
    EXPECT_FALSE(readOut->close());
    w.RptDB.SetReadOnly(false);
    // The read-out is still held in the window, so it is stored without another read. The failed
    // attempt left no station row, so no answer to a replace question is queued.
    readOut->btn_SaveToDBClick();
    EXPECT_TRUE(readOut->Saved);
    EXPECT_EQ(readOut->StatusPanel(0), QStringLiteral("Fertig!"));
    punches.Refresh();
    EXPECT_EQ(punches.RecordCount(), 3);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    delete readOut.data();
}
