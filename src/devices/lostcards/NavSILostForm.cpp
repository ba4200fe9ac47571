// The lost-card window and its search dialog.

#include "devices/lostcards/NavSILost.h"

#include "ui_NavSILost.h"

#include "data/WKInterface.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "devices/lostcards/NavSILostImport.h"
#include "devices/sportident/DeviceWindow.h"
#include "devices/stations/BerTable.h"
#include "frame/GridReads.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/ShortDate.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/DbError.h"
#include "report/RptGrids.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

// Data rows are built in three steps on one string: start the line, set its cells, add it. The map
// yields its cells in ascending field id, and a field that is missing from the map is not set, so
// list rows and check rows share this code.
void AddLostCardRows(TReportGrid &report, const QList<TLostCardRow> &rows)
{
    for (const TLostCardRow &r : rows) {
        switch (r.RowKind) {
        case TLostCardRow::Blank:
            report.AddBlankRow();
            break;
        case TLostCardRow::Text:
            report.AddRow(r.RowText);
            break;
        case TLostCardRow::Data: {
            QString row;
            report.NewLineRow(1, row);
            for (auto it = r.Fields.cbegin(); it != r.Fields.cend(); ++it)
                report.SetLineCell(1, row, it.value(), it.key(), 0);
            report.AddLineRow(1, row);
            break;
        }
        }
    }
}

namespace {

double today()
{
    // Date fields hold days counted from 30 December 1899, so 1 January 2024 is 45292. The clock
    // is asked through Clock, and the time of day is dropped.
    return double(QDate(1899, 12, 30).daysTo(Clock::instance().now().date()));
}

// The date field shows and takes the short date format.
void hookDateField(db::Field &field)
{
    field.OnGetText = [](db::Field &f, QString &text, bool) {
        // A date of 0 is treated like a missing one and shown empty, not as a day in 1899.
        text = f.IsNull() || f.AsDateTime() == 0 ? QString() : ShortDateText(f.AsDateTime());
    };
    field.OnSetText = [](db::Field &f, const QString &text) {
        if (text.trimmed().isEmpty()) {
            f.Clear();
            return;
        }
        double days = 0;
        // Thrown before the field is written, so a mistyped date leaves the old value in place.
        // Blank input clears the field instead, and BeforePostCheck then checks it as a required
        // field.
        if (!ParseShortDate(text.trimmed(), days))
            throw db::EDatabaseError(Translate(QStringLiteral("Datum/Uhrzeit fehlerhaft")));
        f.SetAsDateTime(days);
    };
}

} // namespace

TNavSILostForm::TNavSILostForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    // The form description may go at the end of the constructor: the widgets belong to WorkContent
    // and live on. Only the grid is needed later, hence the separate pointer.
    auto ui = std::make_shared<Ui::TNavSILostForm>();
    ui->setupUi(WorkContent);
    m_grid = ui->grd_SILost;
    HelpContext = HelpTopic;
    miRptCheck = new QAction(QStringLiteral("Prue&fung"), this);
    miRptCheck->setObjectName(QStringLiteral("miRptCheck"));
    miRptCheck->setToolTip(QStringLiteral("Pruefung, ob verlorene Chips im Wettkampf verwendet werden"));
    miImport = new QAction(QStringLiteral("I&mport"), this);
    miImport->setObjectName(QStringLiteral("miImport"));
    miImport->setToolTip(QStringLiteral("Importieren"));
    // Both commands are inserted before the same menu entry, so they appear in the order of these
    // calls: check, then import.
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miRptCheck);
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miImport);
    AddWorkToolButton(miRptCheck, QStringLiteral("tbRptCheck"), 2);
    AddWorkToolButton(miImport, QStringLiteral("tbImport"), 3);
    // The base's connection must go first, otherwise one click would run its handler as well as
    // the one connected below.
    disconnect(miReport, nullptr, this, nullptr);
    connect(miReport, &QAction::triggered, this, [this] { runGuarded([this] { miReportClick(); }); });
    connect(miRptCheck, &QAction::triggered, this, [this] { runGuarded([this] { miRptCheckClick(); }); });
    connect(miImport, &QAction::triggered, this, [this] { runGuarded([this] { miImportClick(); }); });
    ExecChild = [](TChildFormAllg *w) { RunChildModal(w); };
    ExecDialog = [](QWidget &dialog) {
        auto *d = qobject_cast<QDialog *>(&dialog);
        // A widget that is not a QDialog counts as cancelled.
        return d && d->exec() == QDialog::Accepted;
    };
}

TNavSILostForm::~TNavSILostForm() = default;

QWidget *TNavSILostForm::GridWidget() const
{
    return m_grid;
}

void TNavSILostForm::AttachTables()
{
    Grid = static_cast<TPmDBGrid *>(m_grid);
    // Two cursors on the same archive table: ChildDB is the one being edited and RptDB serves the
    // reports. Building a report can therefore move through the records without moving the user's
    // current one.
    for (db::Table *t : {&ChildDB, &RptDB}) {
        UrWKDaten->AttachArchiveTable(*t);
        t->SetTableName(QStringLiteral("SILost"));
    }
}

void TNavSILostForm::OpenTables()
{
    OpenTable(ChildDB);
    OpenTable(RptDB);
}

void TNavSILostForm::CloseTables()
{
    delete Range;
    // CreateRangeDialog makes a new dialog when needed; AskReportRange and BuildReport test this
    // pointer, so it must not keep the deleted address.
    Range = nullptr;
    CloseTable(ChildDB);
    CloseTable(RptDB);
    TChildForm::CloseTables();
}

void TNavSILostForm::InitView()
{
    // Designed widths; a stored column layout replaces them.
    if (Grid) {
        const std::pair<const char *, int> widths[] = {{"SIKartenNr", 80}, {"Datum", 90}, {"Text", 300}};
        for (const auto &[field, width] : widths) {
            const int col = Grid->ColumnOfField(QLatin1String(field));
            // A field without a column in the grid is passed over.
            if (col >= 0)
                Grid->setColumnWidth(col, width);
        }
    }
    TChildForm::InitView();
    HelpContext = HelpTopic;
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    // The two lists belong together by position. The empty index name is the primary order by card
    // number, and the name Datum is what the search dialog compares to choose its mode.
    fld_indexname->FillIndexList({QStringLiteral("Chipnr"), QStringLiteral("Datum")},
                                 {QString(), QStringLiteral("Datum")});
    ChildDB.FieldByName(QStringLiteral("SIKartenNr")).SetDisplayLabel(Translate(QStringLiteral("Chip")));
    ChildDB.FieldByName(QStringLiteral("Datum")).SetDisplayLabel(Translate(QStringLiteral("Datum")));
    ChildDB.FieldByName(QStringLiteral("Text")).SetDisplayLabel(Translate(QStringLiteral("Text")));
    // The hooks sit on the field object of one table. The range dialog has a table of its own and
    // needs them again, see CreateRangeDialog.
    hookDateField(ChildDB.FieldByName(QStringLiteral("Datum")));
}

void TNavSILostForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // During an insert the command keeps the state the base gave it. Otherwise interface output is
    // offered for the list report alone, since the event check has rows that are not list records.
    if (!Inserting)
        miInterfaceReport->setEnabled(ReportKind == 1);
    // The check and the import wait until no record is being edited or inserted.
    const bool browse = ChildDB.State() == db::dsBrowse;
    miRptCheck->setEnabled(browse);
    miImport->setEnabled(browse);
}

void TNavSILostForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    for (const char *name : {"Datum", "SIKartenNr", "Text"})
        CheckRequiredField(ChildDB.FieldByName(QLatin1String(name)));
    // A remark made of spaces is refused too, in addition to the required-field check above.
    if (ChildDB.FieldByName(QStringLiteral("Text")).AsString().trimmed().isEmpty())
        RefuseField(ChildDB.FieldByName(QStringLiteral("Text")), QStringLiteral("unvollstaendige Eingabe"));
    db::Field &card = ChildDB.FieldByName(QStringLiteral("SIKartenNr"));
    // The empty index name again means the primary order, whose key is the card number. A number
    // that is already in the list under another record is refused before the post.
    CheckUniqueField(card, QString(), {card.AsInteger()},
                     QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet."));
}

void TNavSILostForm::CreateRangeDialog()
{
    Range = new TBerTableForm(this, QStringLiteral("Bericht auswaehlen"), QStringLiteral("SILost"), true,
                              QStringLiteral("Kein Satz ausgewaehlt"),
                              {QStringLiteral("Chipnr"), QStringLiteral("Datum")}, {QString(), QStringLiteral("Datum")},
                              {QStringLiteral("SIKartenNr"), QStringLiteral("Datum"), QStringLiteral("Text")},
                              {QStringLiteral("Chip"), QStringLiteral("Datum"), QStringLiteral("Text")});
    Range->setObjectName(QStringLiteral("TBereichSILostForm"));
    hookDateField(Range->Table.FieldByName(QStringLiteral("Datum")));
}

bool TNavSILostForm::AskReportRange()
{
    // Only the list report asks for a selection; the event check always goes on. Without a range
    // dialog the list report goes on as well, and BuildReport then adds no rows.
    return ReportKind != 1 || !Range || ExecDialog(*Range);
}

void TNavSILostForm::BuildReport()
{
    TChildForm::BuildReport();
    ChildDBReport->ClearRows();
    if (!RptDB.Active())
        OpenTable(RptDB);
    // The table may have stayed open since the last report, so it is read again to pick up records
    // changed meanwhile through ChildDB.
    RptDB.Refresh();
    if (ReportKind == 1) {
        if (!Range)
            return;
        for (const db::Bookmark &bm : Range->Selected()) {
            // The bookmarks come from the range dialog's own table and fit here because both
            // tables are opened on SILost. The cursor must be placed before ReportRowHook, which
            // reads the current record of RptDB.
            RptDB.GotoBookmark(bm);
            QString row;
            ReportRowHook(row);
            NewIdNr();
            ChildDBReport->AddLineRow(1, row);
        }
    } else if (ReportKind == 2) {
        // Does nothing in this class; a derived window that offers the check supplies the rows.
        BuildCheckReport();
    }
}

void TNavSILostForm::ReportRowHook(QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    const TLostCardRow r = LostCardListRow(RptDB);
    for (auto it = r.Fields.cbegin(); it != r.Fields.cend(); ++it)
        ChildDBReport->SetLineCell(1, row, it.value(), it.key(), 0);
}

void TNavSILostForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = NavWKDaten ? NavWKDaten->WriteSILostHeader(options) : QString();
}

void TNavSILostForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int card = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // Formats other than CSV and SSD pass 2, which reaches the default branch and joins the three
    // texts.
    const int kind = options.Format == ifCSV ? lkCsv : options.Format == ifSSD ? lkSsd : 2;
    text = LostCardInterfaceLine(RptDB, card, kind, options.Separator, options.TextDelimiter);
}

void TNavSILostForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    // The date has to be picked up now, while the cursor still stands on an existing record;
    // ChildDBNewRecord writes it into the new one. Cards entered one after another thus keep the
    // same date. An empty list, or a record without a date, gives today.
    InsertDate = ChildDB.IsEmpty() ? today() : ChildDB.FieldByName(QStringLiteral("Datum")).AsDateTime();
    if (InsertDate == 0)
        InsertDate = today();
}

void TNavSILostForm::ChildDBNewRecord()
{
    TChildForm::ChildDBNewRecord();
    if (NavWKDaten)
        NavWKDaten->SetSILostDefaults(ChildDB);
    // Comes after the defaults so that the remembered date wins over one they may have set.
    ChildDB.FieldByName(QStringLiteral("Datum")).SetAsDateTime(InsertDate);
}

void TNavSILostForm::miSuchenClick()
{
    TSuchSILostForm dialog(this, ChildDB);
    // The result is not needed: the dialog works on ChildDB itself and has already moved it to the
    // record found, while a cancelled search leaves it where it was.
    ExecDialog(dialog);
    FocusWindow();
}

void TNavSILostForm::miReportClick()
{
    // Set before the base starts the report, because AskReportRange, BuildReport and UpdateActions
    // all branch on the kind.
    ReportKind = 1;
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    TChildFormAllg::miReportClick();
}

void TNavSILostForm::miRptCheckClick()
{
    // A record that cannot be left keeps the window as it is, and kind and title still describe
    // the previous report.
    if (!CanLeaveRecord())
        return;
    ReportKind = 2;
    ReportNumber = 2;
    ReportTitle = Translate(QStringLiteral("Pruefung des Wettkampfes auf verlorene Chips"));
    // like the window's other commands, a moment for another desk's lock
    db::LockWaitBudget briefly(BriefLockWaitMs);
    SwitchToReportMode();
}

void TNavSILostForm::miImportClick()
{
    auto *import = new TNavSILostImportForm(this, nullptr);
    CenterOnActiveForm(import);
    ExecChild(import);
    // The import window is freed when it closes, so its pointer must not be used from here on. The
    // tables are read again to show the imported cards.
    RefreshData();
    ChildDB.Refresh();
}

// ---- Search -----------------------------------------------------------------------------------
TSuchSILostForm::TSuchSILostForm(QWidget *owner, db::Table &table) : QDialog(owner), m_table(table)
{
    setObjectName(QStringLiteral("TSuchSILostForm"));
    setWindowTitle(QStringLiteral("Suche Eintrag"));
    auto *layout = new QVBoxLayout(this);
    // The search mode is fixed when the dialog opens, from the order the table has at that moment.
    // Both input fields are created, but one stays hidden.
    m_byDate = table.IndexName().compare(QStringLiteral("Datum"), Qt::CaseInsensitive) == 0;
    auto *label = new QLabel(m_byDate ? QStringLiteral("Datum") : QStringLiteral("Chipnr"), this);
    layout->addWidget(label);
    fld_Chip = new TPmIntegerEdit(this);
    fld_Chip->setObjectName(QStringLiteral("fld_Chip"));
    fld_Chip->SetMaxInputLength(8);
    fld_Datum = new TPmEdit(this);
    fld_Datum->setObjectName(QStringLiteral("fld_Datum"));
    fld_Datum->SetMaxInputLength(20);
    layout->addWidget(fld_Chip);
    layout->addWidget(fld_Datum);
    fld_Chip->setVisible(!m_byDate);
    fld_Datum->setVisible(m_byDate);
    // The current record supplies the proposed values; a card number of 0 or below leaves its
    // field empty.
    if (!table.IsEmpty()) {
        const int card = table.FieldByName(QStringLiteral("SIKartenNr")).AsInteger();
        if (card > 0)
            fld_Chip->SetValue(card);
        fld_Datum->setText(ShortDateText(table.FieldByName(QStringLiteral("Datum")).AsDateTime()));
    }
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { runGuarded([this] { btn_OKClick(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TranslateComponent(this);
    CenterOnActiveForm(this);
}

void TSuchSILostForm::btn_OKClick()
{
    double date = 0;
    if (m_byDate) {
        fld_Datum->CheckNotEmpty();
        if (!ParseShortDate(fld_Datum->text().trimmed(), date)) {
            fld_Datum->setFocus();
            ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
            silentAbort();
        }
    } else {
        fld_Chip->CheckNotEmpty();
        if (!fld_Chip->CheckValue())
            silentAbort();
    }
    // Switched off after the input checks, so wrong input has not touched the table yet.
    m_table.DisableControls();
    struct Enable
    {
        db::Table &t;
        // Runs on leaving the method by any path, so the grid is connected again even if the
        // search throws.
        ~Enable() { t.EnableControls(); }
    } enable{m_table};
    if (m_byDate) {
        // Works along the active index, which is the date order in this mode, so a day without an
        // entry still leads to a neighbouring record.
        m_table.FindNearest({date});
    } else if (!m_table.Locate(QStringLiteral("SIKartenNr"), fld_Chip->Value())) {
        ShowError(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
        // After the message the cursor goes to the nearest number in card order, and the dialog
        // closes as accepted even though there was no exact match.
        m_table.FindNearest({fld_Chip->Value()});
    }
    accept();
}

} // namespace rdesk
