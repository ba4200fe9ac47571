/*
 * Drives a window that lists station punches in a grid, stores what the read-out window delivers,
 * prints the punch and station reports and finds punches by the current sort order; a separate
 * small dialog asks which kind of station to check. ChildDB serves the grid, while RptDB and
 * RptStationDB are second cursors on the same two tables, opened for a single operation and closed
 * after it. Times, loaded when the tables are attached, feeds the recalculation, the storing and
 * the absolute time texts, so it has to be set before the view is initialised. ReportKind has to
 * be set before a report starts, because the range question and the report builder both branch on
 * it.
 */
#include "devices/stations/NavZielSIPostenAuswerten.h"

#include "ui_NavZielSIPostenAuswerten.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/SIStationTexts.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "devices/sportident/DeviceWindow.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/stations/BerTable.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "frame/AreaCommands.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/ShortDate.h"
#include "frame/ModalDialog.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"
#include "platform/db/LockWait.h"
#include "report/RptGrids.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// Entry i here is the text shown for index i of punchIndexNames, so both lists must keep the same
// order and length.
const QStringList &punchIndexCaptions()
{
    static const QStringList c{QStringLiteral("Code-Nr."), QStringLiteral("SI-Station"), QStringLiteral("Funktion"),
                               QStringLiteral("Chipnr"), QStringLiteral("Zeit")};
    return c;
}
// These are index names, not field names. The search dialog compares the table's index with them
// and maps "CodeNr" to the field SIP and "Zeit" to the field WKZeit, so a renamed index must be
// changed there too.
const QStringList &punchIndexNames()
{
    static const QStringList n{QStringLiteral("CodeNr"), QStringLiteral("Boardnumber"), QStringLiteral("ModeId"),
                               QStringLiteral("SIKartenNr"), QStringLiteral("Zeit")};
    return n;
}

// Turns a day count into a date text, with the time of day appended on request. A count of 0
// stands for "no date" and gives an empty text.
QString dateTimeText(double days, bool withTime)
{
    if (days == 0)
        return {};
    const QDateTime d = DaysToDateTime(days);
    // The time is set to midnight first, so the date text is made from a whole day and the time
    // can only come from the branch below.
    QString text = ShortDateText(DateTimeToDays(QDateTime(d.date(), QTime(0, 0))));
    if (withTime)
        text += QLatin1Char(' ') + d.time().toString(QStringLiteral("hh:mm:ss"));
    return text;
}

// The punch table's display texts: event times in the window's format, the
// mode as its text.
void hookPunchTexts(db::DataSet &punches, std::function<QString(WKZeit)> zeitText)
{
    // The handler stays on the field after this function returns, so it holds its own copy of
    // zeitText. What zeitText itself refers to, here the window, must live as long as the handler
    // can be called.
    punches.FieldByName(QStringLiteral("WKZeit")).OnGetText = [zeitText](db::Field &f, QString &text, bool) {
        text.clear();
        if (f.IsNull())
            return;
        const WKZeit t = f.AsInteger();
        // A value that cannot be formatted is shown as an empty cell instead of letting the
        // exception escape into the code that asked for the text.
        try {
            // Values from 36000100 upward are not formatted as times but go to TimeErrText:
            // 36000099 still takes the normal path, 36000100 does not.
            text = t >= 36000100 ? TimeErrText(t) : zeitText(t);
        } catch (const std::exception &) {
            text.clear();
        }
    };
    punches.FieldByName(QStringLiteral("ModeId")).OnGetText = [](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : SIModeText(std::uint8_t(f.AsInteger()));
    };
}

} // namespace

// Works on the row the dataset stands on, so the caller positions it first. With CfgValid set and
// a BoardVersion of 7 the text is "BSF7"; without CfgValid the stored version is ignored.
QString StationHardwareText(db::DataSet &station)
{
    if (station.FieldByName(QStringLiteral("CfgValid")).AsBoolean())
        return QStringLiteral("BSF") + QString::number(station.FieldByName(QStringLiteral("BoardVersion")).AsInteger());
    return QStringLiteral("BSF3");
}

// Builds on the menus and tool buttons the base class has already created: it adds the two station
// commands, moves the report command into a submenu and hides the editing commands.
TNavZielSIPostenAuswertenForm::TNavZielSIPostenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TNavZielSIPostenAuswertenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    miSIStationenAuslesen = new QAction(QStringLiteral("SI-Stati&onen auslesen"), this);
    miSIStationenAuslesen->setObjectName(QStringLiteral("miSIStationenAuslesen"));
    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miSIStationenAuslesen);
    connect(ui->btn_SIStationenAuslesen, &QPushButton::clicked, miSIStationenAuslesen, &QAction::trigger);
    miRptSIStationen = new QAction(QStringLiteral("S&I-Stationen"), this);
    miRptSIStationen->setObjectName(QStringLiteral("miRptSIStationen"));
    miRptSIStationen->setToolTip(QStringLiteral("Bericht: Gelesene Stationen "));
    auto *reports = new QMenu(QStringLiteral("Ber&ichte"), mn_Bearbeiten);
    reports->setObjectName(QStringLiteral("miBerichte"));
    miReport->setText(QStringLiteral("&Stempels"));
    miReport->setToolTip(QStringLiteral("Bericht: Stempel"));
    reports->addActions({miReport, miRptSIStationen});
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), reports);
    // The action now sits in the "Berichte" submenu, so its old direct entry is removed. Removing
    // it from the menu does not delete the action, which keeps working in its new place.
    mn_Bearbeiten->removeAction(miReport);
    miSuchen->setToolTip(QStringLiteral("Stempel suchen"));
    AddWorkToolButton(miRptSIStationen, QStringLiteral("tbRptSIStationen"), 2);
    // The punches come from the stations: no new, deleted or edited rows here.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel})
        b->hide();
    // Posting loses its keys as well as its menu entry and button, since rows are not edited here.
    miPost->setShortcuts({});

    // Any connection from miReport to this window is dropped before the new one is made; otherwise
    // one click could run two handlers.
    disconnect(miReport, nullptr, this, nullptr);
    connect(miReport, &QAction::triggered, this, [this] { runGuarded([this] { miReportClick(); }); });
    connect(miRptSIStationen, &QAction::triggered, this, [this] { runGuarded([this] { miRptSIStationenClick(); }); });
    connect(miSIStationenAuslesen, &QAction::triggered, this,
            [this] { runGuarded([this] { miSIStationenAuslesenClick(); }); });
    // The activated signal comes only from a choice by the user, not from setting the box in code.
    // InitView therefore has to call the handler itself, and the handler can change the format box
    // without starting itself again.
    connect(ui->fld_RptzeitFormat, &QComboBox::activated, this,
            [this] { runGuarded([this] { fld_RptzeitFormatChange(); }); });
    connect(ui->fld_RptzeitAbs, &QComboBox::activated, this,
            [this] { runGuarded([this] { fld_RptzeitFormatChange(); }); });
    // The default runs the dialog modally. AskReportRange goes through this member and never calls
    // exec itself, which is what makes it replaceable.
    ExecRange = [](TBerTableForm &dialog) { return dialog.exec() == QDialog::Accepted; };
}

// Defined here, where the generated Ui class is complete, because unique_ptr needs the full type
// to delete it.
TNavZielSIPostenAuswertenForm::~TNavZielSIPostenAuswertenForm() = default;

// ---- Own operations ---------------------------------------------------------------------------
void TNavZielSIPostenAuswertenForm::LoadZeroTime()
{
    Times = TStationTimes::Current();
}

// Rewrites the event times through RptDB, so the grid's own cursor does not walk through the
// table, and then refreshes ChildDB to show the new values.
void TNavZielSIPostenAuswertenForm::RecalcPunchTimes()
{
    SetHourglass();
    // Restores the cursor on every way out, including an exception during the recalculation.
    struct Cursor
    {
        ~Cursor() { RestoreCursor(); }
    } cursor;
    OpenTable(RptDB);
    // The rdesk:: prefix is needed: inside the class the plain name would find this member
    // function, not the free function that does the work.
    rdesk::RecalcPunchTimes(Times, RptDB);
    CloseTable(RptDB);
    ChildDB.Refresh();
}

// Fills one report line from the current row of RptStationDB. The caller positions that table,
// supplies the punch count and adds the finished line to the report.
void TNavZielSIPostenAuswertenForm::StationInfoText(int punchCount, QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    auto cell = [&](const QString &value, int id) { ChildDBReport->SetLineCell(1, row, value, id, 0); };
    db::Table &s = RptStationDB;
    cell(QString::number(punchCount), rfAnzahl);
    cell(s.FieldByName(QStringLiteral("BoardNumber")).AsString(), rfSerNr);
    cell(s.FieldByName(QStringLiteral("CodeNr")).AsString(), rfCodeNr);
    cell(SIModeText(std::uint8_t(s.FieldByName(QStringLiteral("ModeId")).AsInteger())), rfFunktion);
    cell(dateTimeText(s.FieldByName(QStringLiteral("SILesezeit")).AsFloat(), true), rfGelesen);
    cell(dateTimeText(s.FieldByName(QStringLiteral("ProdDate")).AsFloat(), false), rfProdDatum);
    cell(StationHardwareText(s), rfHardware);
    cell(s.FieldByName(QStringLiteral("SoftVersion")).AsString(), rfSoftware);
}

// Station row and punches are deleted inside one transaction, and the commit is reached only if
// the deletion did not throw.
void TNavZielSIPostenAuswertenForm::DeleteStationData(int boardNumber)
{
    db::Transaction tx(*RptDB.GetDatabase());
    DeleteStationRows(boardNumber, RptStationDB, RptDB);
    tx.commit();
}

// ---- Base hooks -------------------------------------------------------------------------------
void TNavZielSIPostenAuswertenForm::AttachTables()
{
    Grid = ui->grd_SIPunch;
    // Two cursors share each table: the grid's one keeps its row and sort order while the report
    // one is moved, filtered or re-sorted.
    for (db::Table *t : {&ChildDB, &RptDB}) {
        UrWKDaten->AttachTable(*t);
        t->SetTableName(QStringLiteral("SIPunch"));
    }
    for (db::Table *t : {&StationDB, &RptStationDB}) {
        UrWKDaten->AttachTable(*t);
        t->SetTableName(QStringLiteral("SIStation"));
    }
    LoadZeroTime();
}

void TNavZielSIPostenAuswertenForm::OpenTables()
{
    // Only the tables behind the window stay open. RptDB and RptStationDB are opened by the
    // operations that need them.
    OpenTable(StationDB);
    OpenTable(ChildDB);
    // The grid's titles, before the grid meets the table.
    const QStringList labels{QStringLiteral("SI-Karte"), QStringLiteral("Zeit"), QStringLiteral("SI-Station"),
                             QStringLiteral("Code-Nr."), QStringLiteral("Funktion")};
    const QStringList fields{QStringLiteral("SIKartenNr"), QStringLiteral("WKZeit"), QStringLiteral("BoardNumber"),
                             QStringLiteral("SIP"), QStringLiteral("ModeId")};
    // Labels and fields are paired by position, so an entry added to one list needs its partner in
    // the other.
    for (int i = 0; i < fields.size(); ++i)
        ChildDB.FieldByName(fields[i]).SetDisplayLabel(Translate(labels[i]));
}

void TNavZielSIPostenAuswertenForm::InitView()
{
    TChildForm::InitView();
    HelpContext = HelpTopic;
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    fld_indexname->FillIndexList(punchIndexCaptions(), punchIndexNames());
    hookPunchTexts(ChildDB, [this](WKZeit t) { return ZeitText(t); });
    // Without a configuration the member defaults stay: time format 1 and relative times.
    if (NavAppCfg) {
        TimeFormat = int(NavAppCfg->RptZFormat);
        Absolute = NavAppCfg->StZAbs;
    }
    ui->fld_RptzeitFormat->SetWKZeitTyp(TimeFormat);
    ui->fld_RptzeitAbs->SetZeitAbsolut(Absolute);
    // Reads the settings back from the controls. If the stored settings ask for absolute times,
    // this also forces the clock format, whatever format was stored with them.
    fld_RptzeitFormatChange();
    // Paints at once, so the window is visible before the recalculation, which runs through the
    // punches and blocks painting.
    repaint();
    RecalcPunchTimes();
    FocusFirstField();
}

void TNavZielSIPostenAuswertenForm::CloseTables()
{
    // Saves the display settings that InitView reads the next time the window opens.
    if (NavAppCfg) {
        NavAppCfg->StZAbs = Absolute;
        NavAppCfg->RptZFormat = TWKZeitTyp(TimeFormat);
    }
    // The range dialogs go before the window's tables are closed. The pointers are cleared because
    // AskReportRange and BuildReport test them, and a stale pointer would pass that test.
    delete PunchRange;
    delete StationRange;
    PunchRange = StationRange = nullptr;
    CloseTable(ChildDB);
    CloseTable(StationDB);
    CloseTable(RptDB);
    CloseTable(RptStationDB);
    TChildForm::CloseTables();
}

// Each dialog holds its own copy of a table, so it needs its own captions and display handlers;
// those set on ChildDB do not reach it. Captions pair with index names and field names with column
// titles, by position in both cases.
void TNavZielSIPostenAuswertenForm::CreateRangeDialog()
{
    PunchRange = new TBerTableForm(this, QStringLiteral("Stempel auswaehlen"), QStringLiteral("SIPunch"), false,
                                   QStringLiteral("Keine Stempel ausgewaehlt"), punchIndexCaptions(),
                                   punchIndexNames(),
                                   {QStringLiteral("SIKartenNr"), QStringLiteral("WKZeit"),
                                    QStringLiteral("BoardNumber"), QStringLiteral("SIP"), QStringLiteral("ModeId")},
                                   {QStringLiteral("SI-Karte"), QStringLiteral("Zeit"), QStringLiteral("SI-Station"),
                                    QStringLiteral("Code-Nr."), QStringLiteral("Funktion")});
    PunchRange->setObjectName(QStringLiteral("TBereichSIPunchForm"));
    hookPunchTexts(PunchRange->Table, [this](WKZeit t) { return ZeitText(t); });
    // Six sort orders are offered but only five columns are shown: the production date can be
    // sorted by without being a column.
    StationRange = new TBerTableForm(
        this, QStringLiteral("SI-Stationen auswaehlen"), QStringLiteral("SIStation"), false,
        QStringLiteral("Keine SI-Station ausgewaehlt"),
        {QStringLiteral("Ser.-Nr."), QStringLiteral("Hardware"), QStringLiteral("Prod.-Datum"),
         QStringLiteral("Funktion"), QStringLiteral("Code-Nr."), QStringLiteral("Gelesen um")},
        {QString(), QStringLiteral("BoardVersion"), QStringLiteral("ProdDate"), QStringLiteral("ModeId"),
         QStringLiteral("CodeNr"), QStringLiteral("SILesezeit")},
        {QStringLiteral("BoardNumber"), QStringLiteral("BoardVersion"), QStringLiteral("ModeId"),
         QStringLiteral("CodeNr"), QStringLiteral("SILesezeit")},
        {QStringLiteral("Ser.-Nr."), QStringLiteral("Hardware"), QStringLiteral("Funktion"), QStringLiteral("Code-Nr."),
         QStringLiteral("Gelesen um")});
    StationRange->setObjectName(QStringLiteral("TBereichSIStationenForm"));
    StationRange->Table.FieldByName(QStringLiteral("ModeId")).OnGetText = [](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : SIModeText(std::uint8_t(f.AsInteger()));
    };
    db::Table *stations = &StationRange->Table;
    // The handler ignores the field's own value, because the hardware text also depends on
    // CfgValid in the same row. It keeps a pointer to the dialog's table, which lives exactly as
    // long as the dialog and its fields.
    stations->FieldByName(QStringLiteral("BoardVersion")).OnGetText = [stations](db::Field &, QString &text, bool) {
        text = StationHardwareText(*stations);
    };
}

// Shows the dialog that belongs to the current report kind and passes on whether it was confirmed.
// If that dialog does not exist the answer is true, and BuildReport then produces no lines.
bool TNavZielSIPostenAuswertenForm::AskReportRange()
{
    if (ReportKind == 1 && PunchRange)
        return ExecRange(*PunchRange);
    if (ReportKind == 2 && StationRange)
        return ExecRange(*StationRange);
    return true;
}

// Replaces the report's lines with one line per row selected in the range dialog. The bookmarks
// come from the dialog's table and are applied to the report cursor on the same table.
void TNavZielSIPostenAuswertenForm::BuildReport()
{
    TChildForm::BuildReport();
    ChildDBReport->ClearRows();
    OpenTable(RptDB);
    OpenTable(RptStationDB);
    // Closes both report tables on every exit, including the early returns for a missing dialog.
    struct Close
    {
        TNavZielSIPostenAuswertenForm *w;
        ~Close()
        {
            CloseTable(w->RptDB);
            CloseTable(w->RptStationDB);
        }
    } close{this};
    if (ReportKind == 1) {
        if (!PunchRange)
            return;
        // The report cursor takes over the dialog's sort order before any bookmark is visited.
        RptDB.SetIndexName(PunchRange->IndexName());
        for (const db::Bookmark &bm : PunchRange->Selected()) {
            RptDB.GotoBookmark(bm);
            QString row;
            ReportRowHook(row);
            ChildDBReport->AddLineRow(1, row);
        }
    } else if (ReportKind == 2) {
        if (!StationRange)
            return;
        RptStationDB.SetIndexName(StationRange->IndexName());
        for (const db::Bookmark &bm : StationRange->Selected()) {
            RptStationDB.GotoBookmark(bm);
            // The punch table is narrowed to the current station so that its record count becomes
            // the station's punch count: with three punches stored for board 1234, the filter
            // "BoardNumber=1234" leaves 3 records.
            RptDB.SetFilter(QStringLiteral("BoardNumber=%1")
                                .arg(RptStationDB.FieldByName(QStringLiteral("BoardNumber")).AsInteger()));
            RptDB.SetFiltered(true);
            // Refreshes after the filter has changed and before the count is taken, so the count
            // belongs to this station and not to the previous one.
            RptDB.Refresh();
            QString row;
            StationInfoText(RptDB.RecordCount(), row);
            ChildDBReport->AddLineRow(1, row);
        }
        // RptDB is also used for recalculating and storing, so the filter must not stay behind;
        // those steps would then see only the last station's punches.
        RptDB.SetFiltered(false);
        RptDB.SetFilter(QString());
    }
}

// Fills one line from the current row of RptDB. The display handlers are set on the grid's and the
// dialog's tables but not on this one, so time and mode are converted here.
void TNavZielSIPostenAuswertenForm::ReportRowHook(QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    auto cell = [&](const QString &value, int id) { ChildDBReport->SetLineCell(1, row, value, id, 0); };
    cell(IntToRptStr(RptDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), false), rfSIKarte);
    cell(ZeitText(RptDB.FieldByName(QStringLiteral("WKZeit")).AsInteger()), rfZeit);
    cell(RptDB.FieldByName(QStringLiteral("BoardNumber")).AsString(), rfSerNr);
    cell(RptDB.FieldByName(QStringLiteral("SIP")).AsString(), rfCodeNr);
    cell(SIModeText(std::uint8_t(RptDB.FieldByName(QStringLiteral("ModeId")).AsInteger())), rfFunktion);
}

// ---- Handlers ---------------------------------------------------------------------------------
TNavZielSIStationenAuslesenForm *TNavZielSIPostenAuswertenForm::CreateReadOutWindow()
{
    auto *readOut = new TNavZielSIStationenAuslesenForm(this, TNavZielSIStationenAuslesenForm::ReadPunches, nullptr);
    // The lambda may keep the plain pointer: readOut is the sender, so it exists whenever the
    // signal arrives. With this window as context, the connection ends when the window is
    // destroyed.
    connect(readOut, &TNavZielSIStationenAuslesenForm::ReadOutSave, this,
            [this, readOut] { runGuarded([this, readOut] { WMReadoutSave(*readOut); }); });
    return readOut;
}

void TNavZielSIPostenAuswertenForm::miSIStationenAuslesenClick()
{
    RunChildModal(CreateReadOutWindow());
    ChildDB.Refresh();
}

// Stores the read-out under the control of a guard object: whether the store succeeds, is declined
// or throws, the tables are closed, the grid is released and the read-out window is told the
// result.
void TNavZielSIPostenAuswertenForm::WMReadoutSave(TNavZielSIStationenAuslesenForm &readOut)
{
    // One busy wait for the store and the refresh after it: a store that
    // another desk's lock stopped is not followed by a second wait.
    db::LockWaitBudget lockWait;
    // Declared after the lock budget and therefore destroyed before it, which keeps the refresh in
    // the destructor within the same wait.
    struct Done
    {
        TNavZielSIPostenAuswertenForm *w;
        TNavZielSIStationenAuslesenForm &r;
        // Stays false until the store has returned, so a declined question or an exception is
        // reported as not stored.
        bool stored = false;
        ~Done()
        {
            // An exception leaving a destructor would end the program, so failures are logged
            // here. SaveDone stands outside the block and is still called after a failed refresh.
            try {
                CloseTable(w->RptDB);
                CloseTable(w->RptStationDB);
                w->ChildDB.EnableControls();
                w->ChildDB.Refresh();
                w->StationDB.Refresh();
            } catch (...) {
                // the grid shows what it has and refreshes once it can
                logDiscardedError("refreshing the punches after a store");
            }
            r.SaveDone(stored);
        }
    } done{this, readOut};
    // The grid is held still while the report cursors change the table; the guard enables it
    // again.
    ChildDB.DisableControls();
    OpenTable(RptDB);
    OpenTable(RptStationDB);
    // Brings both cursors up to date before the lookup that decides whether the station is already
    // stored.
    RptDB.Refresh();
    RptStationDB.Refresh();
    const int board = readOut.StationData.BoardNumber;
    // The question appears only if the station is found. A new station is stored without asking,
    // and a "no" leaves with nothing written.
    if (RptStationDB.Locate(QStringLiteral("BoardNumber"), board)
        && !AskYesNo(readOut.windowTitle(),
                     QStringLiteral("Diese SI-Station wurde bereits eingelesen.\\\\nSie wird jetzt ueberschrieben.")))
        return;
    StoreStationReadOut(readOut.StationData, readOut.AllPunches, Times, RptStationDB, RptDB);
    done.stored = true;
}

// The kind is set before the base class starts the report, because AskReportRange and BuildReport
// choose their dialog and table by it.
void TNavZielSIPostenAuswertenForm::miReportClick()
{
    ReportKind = 1;
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    TChildFormAllg::miReportClick();
}

void TNavZielSIPostenAuswertenForm::miRptSIStationenClick()
{
    ReportKind = 2;
    ReportNumber = 2;
    ReportTitle = Translate(QStringLiteral("SI-Stationen"));
    // This command starts the report itself, so it first asks whether the current record may be
    // left.
    if (CanLeaveRecord())
        StartReport();
}

// The dialog gets ChildDB by reference and moves its current row, so the grid stands on the match
// when the dialog closes.
void TNavZielSIPostenAuswertenForm::miSuchenClick()
{
    TSuchPunchForm dialog(this, ChildDB, Times.ZeroTime, Absolute, TimeFormat);
    dialog.exec();
    FocusWindow();
}

// Takes both display settings from the controls and renews every time text that depends on them.
void TNavZielSIPostenAuswertenForm::fld_RptzeitFormatChange()
{
    Absolute = ui->fld_RptzeitAbs->ZeitAbsolut();
    // Must come before the format is read: absolute times force the clock format, and TimeFormat
    // has to take the forced value.
    if (Absolute)
        ui->fld_RptzeitFormat->ForceClockFormat();
    TimeFormat = ui->fld_RptzeitFormat->WKZeitTyp();
    // The texts are made when a field is displayed, so the rows are refreshed to have them made
    // again in the new format.
    if (ChildDB.Active())
        ChildDB.Refresh();
    if (Grid)
        Grid->viewport()->update();
}

// Absolute texts are based on the zero time in Times; relative ones use the event time alone.
QString TNavZielSIPostenAuswertenForm::ZeitText(WKZeit t) const
{
    return Absolute ? FormatClockTime(Times.ZeroTime, t, TimeFormat) : FormatWKZeit(t, TimeFormat);
}

// ---- Punch search -------------------------------------------------------------------------------
TSuchPunchForm::TSuchPunchForm(QWidget *owner, db::Table &table, WKZeit zeroTime, bool absolute, int timeFormat)
    : QDialog(owner), m_caller(table), m_index(table.IndexName())
{
    setObjectName(QStringLiteral("TSuchPunchForm"));
    setWindowTitle(QStringLiteral("Stempel suchen"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    layout->addWidget(label);
    fld_Number = new TPmIntegerEdit(this);
    fld_Number->setObjectName(QStringLiteral("fld_Number"));
    // Code numbers may have up to 4 characters, station and card numbers up to 8.
    fld_Number->SetMaxInputLength(m_index.compare(QStringLiteral("CodeNr"), Qt::CaseInsensitive) == 0 ? 4 : 8);
    fld_Zeit = new TPmWKZeitEdit(this);
    fld_Zeit->setObjectName(QStringLiteral("fld_Zeit"));
    fld_Zeit->SetZeroTime(zeroTime);
    fld_Zeit->SetWKZeitTyp(timeFormat);
    fld_Zeit->SetAbsoluteTime(absolute);
    fld_Funktion = new QComboBox(this);
    fld_Funktion->setObjectName(QStringLiteral("fld_Funktion"));
    // The order must match the modes array in ModeOfItem, which translates by position.
    for (const char *item : {"Posten", "Loeschen (vollstaendig)", "Pruefen", "Start", "Ziel", "Loeschen (ohne Startnr.)"})
        fld_Funktion->addItem(QString::fromLatin1(item));
    fld_Funktion->setCurrentIndex(0);
    layout->addWidget(fld_Number);
    layout->addWidget(fld_Zeit);
    layout->addWidget(fld_Funktion);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { runGuarded([this] { btn_OKClick(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A private cursor with the same table and index supplies the starting value, so the caller's
    // row moves only after OK.
    m_table.SetDatabaseName(table.DatabaseName());
    m_table.SetTableName(table.TableName());
    m_table.SetIndexName(m_index);
    m_table.Open();
    // A record id of 0 is taken as "no current row"; the cursor then stays where opening left it.
    if (table.RecordId() != 0)
        m_table.GotoBookmark(table.GetBookmark());

    const auto is = [this](const char *name) { return m_index.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // All three inputs start hidden and exactly one branch below shows its own. An empty table
    // leaves that input without a starting value from a row.
    fld_Number->setVisible(false);
    fld_Zeit->setVisible(false);
    fld_Funktion->setVisible(false);
    const bool empty = m_table.IsEmpty();
    if (is("Zeit")) {
        label->setText(QStringLiteral("Zeit"));
        fld_Zeit->setVisible(true);
        if (!empty)
            fld_Zeit->SetValue(m_table.FieldByName(QStringLiteral("WKZeit")).AsInteger());
    } else if (is("ModeId")) {
        label->setText(QStringLiteral("Funktion"));
        fld_Funktion->setVisible(true);
        if (!empty)
            fld_Funktion->setCurrentIndex(ItemOfMode(m_table.FieldByName(QStringLiteral("ModeId")).AsInteger()));
    } else {
        // Any index other than the four tested by name ends at the station number, so a newly
        // added sort order would search for stations unless it gets its own case.
        const char *field = is("CodeNr") ? "SIP" : is("SIKartenNr") ? "SIKartenNr" : "BoardNumber";
        label->setText(is("CodeNr") ? QStringLiteral("Code-Nr.") : is("SIKartenNr") ? QStringLiteral("Chipnr")
                                                                                   : QStringLiteral("SI-Station"));
        fld_Number->setVisible(true);
        if (!empty)
            fld_Number->SetValue(m_table.FieldByName(QLatin1String(field)).AsInteger());
    }
    TranslateComponent(this);
    CenterOnActiveForm(this);
}

TSuchPunchForm::~TSuchPunchForm()
{
    m_table.Close();
}

// Translates a combo position into the stored mode: item 1 gives 7 and item 2 gives 10. A position
// outside 0 to 5, such as -1 for no selection, gives 2, the mode of the first item.
int TSuchPunchForm::ModeOfItem(int item)
{
    static constexpr int modes[] = {2, 7, 10, 3, 4, 6};
    return item >= 0 && item < 6 ? modes[item] : 2;
}

// Reverses ModeOfItem by trying each item, so there is just one table to maintain. Mode 10 gives
// item 2; a mode not in the table, such as 5, gives item 0.
int TSuchPunchForm::ItemOfMode(int mode)
{
    for (int i = 0; i < 6; ++i) {
        if (ModeOfItem(i) == mode)
            return i;
    }
    return 0;
}

void TSuchPunchForm::btn_OKClick()
{
    const auto is = [this](const char *name) { return m_index.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // The input is checked before the caller's table is touched. The function list needs no check,
    // since it offers fixed items only.
    if (is("Zeit")) {
        if (!fld_Zeit->CheckNotEmpty() || !fld_Zeit->CheckValue())
            silentAbort();
    } else if (!is("ModeId")) {
        if (!fld_Number->CheckNotEmpty() || !fld_Number->CheckValue())
            silentAbort();
    }
    m_caller.DisableControls();
    // Lets the caller's controls follow the table again on every way out, also when the search
    // throws.
    struct Enable
    {
        db::Table &t;
        ~Enable() { t.EnableControls(); }
    } enable{m_caller};
    if (is("Zeit")) {
        // A time search wants the nearest punch, not an exact one, so it has no "not found"
        // message. The key fits because the table is sorted by time in this branch.
        m_caller.FindNearest({fld_Zeit->Value()});
    } else if (is("ModeId")) {
        if (!m_caller.Locate(QStringLiteral("ModeId"), ModeOfItem(fld_Funktion->currentIndex())))
            ShowError(QStringLiteral("Keine SI-Station mit dieser Funktion gefunden"));
    } else {
        const int n = fld_Number->Value();
        const bool card = is("SIKartenNr");
        const QString field = card ? QStringLiteral("SIKartenNr") : is("CodeNr") ? QStringLiteral("SIP")
                                                                                  : QStringLiteral("BoardNumber");
        // Numbers are first looked up exactly. On a miss the user is told, and the table still
        // moves to the nearest number in the sort order.
        if (!m_caller.Locate(field, n)) {
            ShowError(card ? QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden")
                           : QStringLiteral("Diese SI-Station wurde nicht eingelesen"));
            m_caller.FindNearest({n});
        }
    }
    // Reached after a miss as well: once the input is valid, the dialog closes whether or not a
    // row matched.
    accept();
}

void RegisterStationWindows(IAreaCommands &areas)
{
    // The main window is looked up when the command runs, not when it is bound, and without one
    // the command does nothing.
    areas.BindCommand(QStringLiteral("miZielSIStationenAuswerten"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TNavZielSIPostenAuswertenForm>(true);
    });
}

// ---- Station-kind question ------------------------------------------------------------------
std::unique_ptr<QDialog> CheckStationDialog(QWidget *owner, const QString &caption, bool checkStations)
{
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setObjectName(QStringLiteral("TNavZielSISelectCheckForm"));
    dialog->setWindowTitle(caption.isEmpty() ? QStringLiteral("Nicht gestartete Laeufer ermitteln") : caption);
    auto *layout = new QVBoxLayout(dialog.get());
    // Named, as every text the translator is to reach.
    auto *group = new QGroupBox(QStringLiteral("Welche Stationen sollen ueberprueft werden?"), dialog.get());
    group->setObjectName(QStringLiteral("gb_Stationen"));
    auto *g = new QVBoxLayout(group);
    auto *check = new QRadioButton(QStringLiteral("&Pruef-Stationen"), group);
    check->setObjectName(QStringLiteral("rb_Check"));
    auto *start = new QRadioButton(QStringLiteral("&Start-Stationen"), group);
    start->setObjectName(QStringLiteral("rb_Start"));
    // Radio buttons with the same parent exclude each other, so reading one of them is enough to
    // know the choice.
    g->addWidget(check);
    g->addWidget(start);
    layout->addWidget(group);
    (checkStations ? check : start)->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Abbrechen"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btn_Cancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    TranslateComponent(dialog.get());
    // Set again after translation so that a caption passed by the caller appears exactly as given;
    // only the default title is left to the translator.
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    return dialog;
}

bool AskCheckStation(const QString &caption, bool &checkStations)
{
    bool accepted = false;
    std::unique_ptr<QDialog> dialog = CheckStationDialog(MainWindow(), caption, checkStations);
    CenterOnActiveForm(dialog.get());
    // Ownership passes to ExecModal, so the answer is read inside the callback, while the dialog
    // is at hand. The callback refers to local variables and must have run before this function
    // returns.
    ExecModal(dialog.release(), [&](QDialog &shown, int result) {
        accepted = result == QDialog::Accepted;
        // Written only on OK, so cancelling leaves the caller's value unchanged. The button is
        // found by its object name, which must stay the one given in CheckStationDialog.
        if (accepted)
            checkStations = shown.findChild<QRadioButton *>(QStringLiteral("rb_Check"))->isChecked();
    });
    return accepted;
}

} // namespace rdesk
