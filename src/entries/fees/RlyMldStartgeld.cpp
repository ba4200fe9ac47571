/*
 * Shows the clubs with their special fee counts and payments for editing, and produces the fee
 * overview, invoices, receipts and interface lines from the same tables. ReportNumber steers the
 * output: a command sets it, AskReportRange turns frRequest into team or club invoices, and the
 * build, label and interface methods branch on it. RebuildClubPayments sums the individually paid
 * team fees per club into ClubMemDB, which feeds a calculated grid column and the club interface
 * lines. The report paths share tables, filters and ranges, so they clear these before they start
 * and again when they leave.
 */
#include "entries/fees/RlyMldStartgeld.h"

#include "ui_RlyMldStartgeld.h"

#include <QHeaderView>

#include <QFontMetrics>

#include "data/TableChecks.h"
#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/AppCfgAllg.h"
#include "data/RptFormat.h"
#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "entries/dialogs/SuchClub.h"
#include "entries/fees/FeeReports.h"
#include "entries/fees/NavMldStgCfg.h"
#include "frame/AreaCommands.h"
#include "frame/BerAusw.h"
#include "frame/ModalDialog.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace rdesk {

namespace {

const QString kClub = QStringLiteral("Club");
const QString kBezahlt = QStringLiteral("Bezahlt");

QString countField(int i)
{
    return QStringLiteral("SGAnz") + QString::number(i);
}

bool clubAboveZero(db::DataSet &row)
{
    // A row without a club number is treated like club 0 and left out.
    const db::Field &nr = row.FieldByName(QStringLiteral("ClubNr"));
    return !nr.IsNull() && nr.AsInteger() > 0;
}

// A tool button for `action` on `bar`, before the bar's stretch; it follows
// the action's state.
QToolButton *commandButton(QWidget *bar, QAction *action, const char *name, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setProperty("noTranslation", true);
    b->setIcon(bar->style()->standardIcon(icon));
    b->setToolTip(action->toolTip());
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setToolTip(action->toolTip());
        // isVisibleTo gives the button's own state even while the window is not yet shown;
        // isVisible would be false then, and the comparison would say nothing about the button.
        if (b->isVisibleTo(b->parentWidget()) != action->isVisible())
            b->setVisible(action->isVisible());
    });
    if (auto *box = qobject_cast<QBoxLayout *>(bar->layout()))
        box->insertWidget(box->count() - 1, b);
    return b;
}

// Marks every row of a selection frame again.
void markAll(TBerAuswFrame *frame)
{
    frame->Grid()->ClearSelection();
    frame->Grid()->SelectAllRows();
    frame->Grid()->AllSelected = true;
    // Taken from the real count, so an empty table ends without a selection although AllSelected
    // is set.
    frame->HasSelection = frame->Grid()->SelectedCount() > 0;
    frame->UpdateCounter(false);
}

// The value of `field` in each marked row of the frame, in order.
QList<int> markedNumbers(TBerAuswFrame *frame, const QString &field)
{
    QList<int> numbers;
    db::DataSet *table = frame->Grid()->DataSet();
    if (!table || !table->Active())
        return numbers;
    // GotoMarked moves the frame's own table, so after the loop that table stands on the last
    // marked row. A missing or closed table has already returned an empty list.
    const int n = TBereichDialog::MarkedCount(frame);
    for (int i = 0; i < n; ++i) {
        TBereichDialog::GotoMarked(frame, i);
        numbers << FieldAsIntDef(table->FieldByName(field));
    }
    return numbers;
}

} // namespace

TRlyMldStartgeldForm::TRlyMldStartgeldForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyMldStartgeldForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = FeeHelpContext;
    // The grid's table holds the clubs above 0 only; the team tables do so
    // except while the window is set up.
    ChildDB.SetOnFilterRecord(clubAboveZero);
    ChildDB.SetFiltered(true);
    // The lambda reads m_settingUp anew for each row it tests, so the same filter becomes stricter
    // once InitView has reset the flag; the tables must be refreshed for that to show.
    const auto teamFilter = [this](db::DataSet &row) { return m_settingUp || clubAboveZero(row); };
    RptDB.SetOnFilterRecord(teamFilter);
    RptDB.SetFiltered(true);
    TeilnDB.SetOnFilterRecord(teamFilter);
    TeilnDB.SetFiltered(true);
    // These two columns are not stored in the club table; calcFields fills them per row, the
    // second one from ClubMemDB.
    ChildDB.AddCalcField(kClub, db::FieldType::String, 40);
    ChildDB.AddCalcField(kBezahlt, db::FieldType::Currency);
    ChildDB.OnCalcFields.add([this](db::DataSet &club) { calcFields(club); });
    // AddSummaryRecord writes these fields while a report is built, and InterfaceDataLine reads
    // them back for the interface file.
    ReportMemDB.AddField(QStringLiteral("Summe"), db::FieldType::Float);
    ReportMemDB.AddField(QStringLiteral("AnzMietSIKarten"), db::FieldType::Integer);
    DefineRecipientsTable(EMailMemDB);

    // The club list is fixed: no new or deleted clubs here, no record steps.
    for (QAction *a : {miInsert, miDelete, miFirst, miPrior, miNext, miLAst, miLabelReport})
        a->setVisible(false);
    miStgOptions = miOptions->addAction(QStringLiteral("&Startgeldabrechnung"));
    miStgOptions->setObjectName(QStringLiteral("miStgOptions"));
    connect(miStgOptions, &QAction::triggered, this, [this] { runGuarded([this] { miOptionsClick(); }); });
    miSuchen->setToolTip(QStringLiteral("Verein suchen"));
    miReport->setToolTip(QStringLiteral("Bericht Startgeld-Uebersicht ausgeben"));

    // The report item gives the fee overview; invoices and receipts beside it.
    const auto command = [this](const char *name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    miAbrechnung = command("miAbrechnung", QStringLiteral("Abrechn&ung"),
                           QStringLiteral("Startgeldabrechnung vereinsweise oder individuell"));
    miQuittung = command("miQuittung", QStringLiteral("&Quittungen"), QStringLiteral("Quittungen drucken"));
    miQuittungLeer = command("miQuittungLeer", QStringLiteral("Leere &Quittungen"), QString());
    miSendEMails = command("miSendEMails", QStringLiteral("E&Mail"), QStringLiteral("EMails versenden"));
    const QList<QAction *> bar = mn_Bearbeiten->actions();
    // With fewer than two actions in the menu this is null, and insertActions then appends the new
    // commands at the end.
    QAction *afterReport = bar.size() > 1 ? bar.at(1) : nullptr;
    mn_Bearbeiten->insertActions(afterReport, {miAbrechnung, miQuittung});
    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miQuittungLeer);
    mn_Report->insertAction(miReportEnde, miSendEMails);
    tbAbrechnung = commandButton(mntb_bearbeiten, miAbrechnung, "tbAbrechnung", QStyle::SP_FileDialogListView);
    tbQuittung = commandButton(mntb_bearbeiten, miQuittung, "tbQuittung", QStyle::SP_FileDialogStart);
    tbSendEMails = commandButton(mntb_Report, miSendEMails, "tbSendEMails", QStyle::SP_ArrowForward);
    connectGuarded(miAbrechnung, &QAction::triggered, this, &TRlyMldStartgeldForm::miAbrechnungClick);
    connectGuarded(miQuittung, &QAction::triggered, this, &TRlyMldStartgeldForm::miQuittungClick);
    connectGuarded(miQuittungLeer, &QAction::triggered, this, &TRlyMldStartgeldForm::MiQuittungLeerClick);
    connectGuarded(miSendEMails, &QAction::triggered, this, &TRlyMldStartgeldForm::miSendEMailsClick);
    // The existing connections to this window are removed first. miStgReportClick calls
    // miReportClick itself after setting number and title, so a connection left in place would
    // start the report a second time.
    disconnect(miReport, &QAction::triggered, this, nullptr);
    connectGuarded(miReport, &QAction::triggered, this, &TRlyMldStartgeldForm::miStgReportClick);
    disconnect(miReportLayout, &QAction::triggered, this, nullptr);
    connectGuarded(miReportLayout, &QAction::triggered, this, &TRlyMldStartgeldForm::miStgReportLayoutClick);
}

TRlyMldStartgeldForm::~TRlyMldStartgeldForm() = default;

void TRlyMldStartgeldForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // The columns with their titles before the grid meets its table (the
    // calculated fields are no fields of the club table).
    QList<TPmDBColumn> columns;
    // Collects the column definitions in display order; the position in this list is used below to
    // find the special fee columns again.
    const auto column = [&columns](const QString &field, const QString &title, int width, bool readOnly) {
        TPmDBColumn c;
        c.FieldName = field;
        c.Title = Translate(title);
        c.Width = width;
        c.ReadOnly = readOnly;
        columns << c;
    };
    column(QStringLiteral("ClubNr"), QStringLiteral("Nr."), 51, true);
    column(kClub, QStringLiteral("Verein"), 170, true);
    column(QStringLiteral("SG1"), QStringLiteral("Bezahlt"), 80, false);
    column(kBezahlt, QStringLiteral("Bez.-Einzeln"), 80, true);
    for (int i = 1; i <= 5; ++i)
        column(countField(i), QString(), 84, false);
    const QFontMetrics titles(ui->ChildDBGrid->horizontalHeader()->font());
    for (int i = 1; i <= 5; ++i) {
        const QString name = NavWKCfg->EFName[i];
        // Four fixed columns come first at indexes 0 to 3, so special fee 1 is at index 4 and
        // special fee 5 at index 8. A new column placed before them must change this offset.
        TPmDBColumn &c = columns[3 + i];
        c.Title = name.isEmpty() ? QString::number(i) : name;
        // The names of the special fees are the event's own: the column shows them whole.
        c.Width = std::max(c.Width, titles.horizontalAdvance(c.Title) + 12);
    }
    ui->ChildDBGrid->SetColumns(columns);
    for (db::Table *t : {&ChildDB, &RptDB, &RptTeilnStDB, &KatDB, &TeilnDB, &AdressDB})
        UrWKDaten->AttachTable(*t);
    ChildDB.SetTableName(kClub);
    RptDB.SetTableName(kClub);
    RptTeilnStDB.SetTableName(QStringLiteral("TeilnSt"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    KatDB.SetTableName(QStringLiteral("Kat"));
    TeilnDB.SetTableName(QStringLiteral("Teiln"));
    AdressDB.SetTableName(QStringLiteral("Adress"));
}

void TRlyMldStartgeldForm::OpenTables()
{
    for (db::Table *t : {&TeilnDB, &AdressDB, &KatDB, &ChildDB, &RptDB, &RptTeilnStDB})
        OpenTable(*t);
    // The club table is filtered to numbers above 0, so an event that has no such club is refused
    // as well.
    if (ChildDB.IsEmpty())
        RefuseOpening(QStringLiteral("Kein Verein eingegeben"));
}

void TRlyMldStartgeldForm::InitView()
{
    // While the flag is set, calcFields and RefreshData return at once, because ClubMemDB has no
    // sums yet. It must be reset before the final Refresh of the club table, or the calculated
    // columns would stay empty.
    m_settingUp = true;
    for (int i = 1; i <= 5; ++i) {
        m_counts[i - 1] = new TPmFieldEXInteger(this);
        m_counts[i - 1]->ValidLength = 4;
        m_counts[i - 1]->SetNegativErlaubt(false);
        // An empty count stays visible as empty instead of looking like 0; BeforePostCheck refuses
        // it when the row is stored.
        m_counts[i - 1]->ShowNull = true;
        m_counts[i - 1]->SetField(ChildDB, countField(i));
    }
    m_paid = new TPmFieldEXCurrency(this);
    m_paid->ValidLength = 9;
    m_paid->ValidDec = 2;
    m_paid->SetNegativErlaubt(false);
    m_paid->SetField(ChildDB, QStringLiteral("SG1"));
    m_paidTeams = new TPmFieldEXCurrency(this);
    m_paidTeams->ValidLength = 9;
    m_paidTeams->ValidDec = 2;
    m_paidTeams->SetField(ChildDB, kBezahlt);


    LabelTitle = Translate(QStringLiteral("Quittungen"));
    DeleteQuestion = QStringLiteral("Verein wirklich loeschen?");
    EventName = UrWKCfg->Name;
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                 {QString(), QStringLiteral("OrtAbk")});
    // Needs the open tables and runs after the base class has set up the view; it fills ClubMemDB
    // for the Refresh that follows.
    RebuildClubPayments();
    m_settingUp = false;
    // Computes the club text and the paid sums for the rows, which calcFields skipped during the
    // set-up.
    ChildDB.Refresh();
    ui->ChildDBGrid->setFocus();
}

void TRlyMldStartgeldForm::SetFeeColumnTitles()
{
    for (int i = 1; i <= 5; ++i) {
        // The column is looked up by its field name, so this does not depend on the column's
        // position; a negative result means the grid has no such column.
        const int c = ui->ChildDBGrid->ColumnOfField(countField(i));
        if (c >= 0) {
            const QString name = NavWKCfg->EFName[i];
            ui->ChildDBGrid->Column(c).Title = name.isEmpty() ? QString::number(i) : name;
        }
    }
    ui->ChildDBGrid->viewport()->update();
    // The titles were changed behind the model's back, so the header has to be told to read them
    // again. The range runs from the first to the last column.
    if (ui->ChildDBGrid->model())
        emit ui->ChildDBGrid->model()->headerDataChanged(Qt::Horizontal, 0, ui->ChildDBGrid->ColumnCount() - 1);
}

void TRlyMldStartgeldForm::calcFields(db::DataSet &club)
{
    if (m_settingUp)
        return;
    club.FieldByName(kClub).SetAsString(ClubText(club));
    const int nr = club.FieldByName(QStringLiteral("ClubNr")).AsInteger();
    // A club that is not in ClubMemDB leaves the field unset, while a known club without
    // individual payments shows 0.
    const auto it = ClubMemDB.constFind(nr);
    if (it != ClubMemDB.constEnd())
        club.FieldByName(kBezahlt).SetAsCurrency(it.value());
}

void TRlyMldStartgeldForm::RebuildClubPayments()
{
    // Walks the clubs in RptDB and, for each, the teams in TeilnDB under a club filter. Both
    // tables lose their position, so callers must not rely on the current row afterwards.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // (run on the way out of an error too, where nothing may throw; the
    // way through has cleared the filter already)
    const auto restore = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        try {
            if (!TeilnDB.Filter().isEmpty())
                TeilnDB.SetFilter(QString());
        } catch (const std::exception &) {
            logDiscardedError("TRlyMldStartgeldForm: the team filter");
        }
    });
    ClubMemDB.clear();
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        const int nr = RptDB.FieldByName(QStringLiteral("ClubNr")).AsInteger();
        // The filter text is replaced for each club and the table refreshed before its teams are
        // read, so the sum holds the teams of this club alone.
        TeilnDB.SetFilter(QStringLiteral("ClubNr=") + QString::number(nr));
        TeilnDB.Refresh();
        double paid = 0;
        for (TeilnDB.First(); !TeilnDB.Eof(); TeilnDB.Next()) {
            const db::Field &flag = TeilnDB.FieldByName(kBezahlt);
            const db::Field &fee = TeilnDB.FieldByName(QStringLiteral("IstStartgeld"));
            // Only a team that is marked as paid and has a fee counts. Teams with 30 paid, 25
            // unpaid and 20 paid give 50; an empty flag is taken as unpaid and an empty fee adds
            // nothing.
            if (!flag.IsNull() && flag.AsBoolean() && !fee.IsNull())
                paid += fee.AsCurrency();
        }
        // Inserted even when the sum is 0, so clubs without payments have an entry too.
        ClubMemDB.insert(nr, paid);
    }
    // Cleared here and not left to the guard, so that an error reaches the caller instead of being
    // logged and dropped.
    TeilnDB.SetFilter(QString());
    if (ChildDB.Active())
        ChildDB.Refresh();
}

void TRlyMldStartgeldForm::RefreshData()
{
    if (m_settingUp)
        return;
    // Both tables are read anew before the sums are rebuilt from them; the base class then
    // refreshes the window with the new sums in place.
    RptDB.Refresh();
    TeilnDB.Refresh();
    RebuildClubPayments();
    TChildForm::RefreshData();
}

void TRlyMldStartgeldForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    for (int i = 1; i <= 5; ++i) {
        // An empty count is refused like a negative one, so the user has to enter 0 for a fee the
        // club does not take.
        db::Field &count = ChildDB.FieldByName(countField(i));
        if (count.IsNull() || count.AsInteger() < 0)
            RefuseField(count, QStringLiteral("unvollstaendige Eingabe"));
    }
}

void TRlyMldStartgeldForm::miSuchenClick()
{
    ExecModal(new TSuchClubForm(this, ChildDB));
    ui->ChildDBGrid->setFocus();
}

void TRlyMldStartgeldForm::miOptionsClick()
{
    // Changed names show in the grid at once; after a cancel the titles are left alone.
    if (ExecModal(new TNavMldStgCfgForm(this)) == QDialog::Accepted)
        SetFeeColumnTitles();
}

void TRlyMldStartgeldForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &TeilnDB, &AdressDB, &KatDB, &RptDB, &RptTeilnStDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

// ---- Commands --------------------------------------------------------------------------------
void TRlyMldStartgeldForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // miAbrechnung is created late in the constructor. A call before that ends here, since the
    // other actions used below may not exist either.
    if (Posting || !miAbrechnung)
        return;
    miInterfaceReport->setEnabled(true);
    const bool reports = miReport->isEnabled();
    // Invoices and receipts follow the base class's decision on the report command, so whatever
    // blocks the overview blocks them too.
    miAbrechnung->setEnabled(reports);
    miQuittung->setEnabled(reports);
    // E-mails need the club invoices as the current report; after the overview or team invoices
    // the command is disabled.
    miSendEMails->setEnabled(ReportNumber == frClubInvoices);
}

void TRlyMldStartgeldForm::miStgReportClick()
{
    ChildDBReport->RepeatLineRows = false;
    // Number and title must be set before miReportClick, because the range dialog, the head lines
    // and BuildReport depend on the number.
    ReportNumber = frOverview;
    ReportTitle = Translate(QStringLiteral("Uebersicht Startgelder"));
    miReportClick();
}

void TRlyMldStartgeldForm::miAbrechnungClick()
{
    ChildDBReport->RepeatLineRows = false;
    // A provisional number: AskReportRange replaces it with frTeamInvoices or frClubInvoices once
    // the user has chosen.
    ReportNumber = frRequest;
    ReportTitle = Translate(QStringLiteral("Startgelder"));
    if (CanLeaveRecord())
        StartReport();
}

void TRlyMldStartgeldForm::miQuittungClick()
{
    ChildDBReport->RepeatLineRows = false;
    ReportTitle = Translate(QStringLiteral("Quittungen"));
    ReportNumber = frRequest;
    // Uses the same range dialog as the invoices, but the accepted selection goes to the label
    // output, where FillReceipts reads the number decided there.
    RunReportCommand([this] { return AskReportRange(); }, [this] { PrintLabels(); });
}

void TRlyMldStartgeldForm::MiQuittungLeerClick()
{
    ChildDBReport->RepeatLineRows = false;
    // Stays -1 when the dialog is cancelled; then neither the remembered count nor the report
    // number is changed.
    int count = -1;
    auto *dialog = new TNummernForm(this, BlankReceiptCount, QStringLiteral("Geben Sie die gewuenschte Anzahl an:"),
                                    QStringLiteral("Drucke leere Quittungen"));
    dialog->Max = 99;
    dialog->Nummer()->SetMaxInputLength(2);
    CenterOnActiveForm(dialog);
    ExecModal(dialog, [&count](TNummernForm &d, int result) {
        if (result == QDialog::Accepted)
            count = d.Value();
    });
    if (count < 0)
        return;
    // Kept in the window, so the next call of the dialog offers this number again, and
    // FillReceipts takes the count from here.
    BlankReceiptCount = count;
    ReportNumber = frBlankReceipts;
    ReportTitle = Translate(QStringLiteral("Quittungen"));
    PrintLabels();
}

// ---- Range dialogs ---------------------------------------------------------------------------
void TRlyMldStartgeldForm::CreateRangeDialog()
{
    ClubRange = new TBereichClubForm(this, false);
    ClubRange->ClubDB.SetFiltered(true);
    ClubRange->ClubDB.Refresh();
    ClubRange->HideAddressOptions();
    // Marked after the filter is on and the table refreshed, so that the selection covers the rows
    // really listed. The team dialog below keeps the same order.
    markAll(ClubRange->Frame());

    TeamRange = new TBereichRlyTeilnForm(this);
    // Teams by club or one by one; no runner lists.
    for (const char *name : {"rb_TypKat", "gb_Layout"})
        if (QWidget *w = TeamRange->findChild<QWidget *>(QLatin1String(name)))
            w->hide();
    // The same condition as in the window's own team table, so no team can be chosen that the
    // report would then filter out.
    TeamRange->TeilnDB.SetOnFilterRecord(clubAboveZero);
    TeamRange->TeilnDB.SetFiltered(true);
    TeamRange->ClubDB.SetFiltered(true);
    TeamRange->TeilnDB.Refresh();
    TeamRange->ClubDB.Refresh();
    markAll(teamRangeFrame("fr_Club"));
    markAll(teamRangeFrame("fr_Teiln"));
    // Called once by hand to bring the dialog into the state for a choice by clubs.
    TeamRange->rb_TypClubClick();
}

bool TRlyMldStartgeldForm::AskReportRange()
{
    if (ReportNumber == frRequest) {
        // A cancel leaves ReportNumber at frRequest. After an accepted dialog the number is final,
        // and BuildReport and FillReceipts choose their branch by it.
        if (TeamRange->exec() != QDialog::Accepted)
            return false;
        ReportNumber = TeamRange->ByClub() ? frClubInvoices : frTeamInvoices;
        return true;
    }
    return ClubRange->exec() == QDialog::Accepted;
}

TBerAuswFrame *TRlyMldStartgeldForm::teamRangeFrame(const char *name) const
{
    auto *frame = TeamRange->findChild<TBerAuswFrame *>(QLatin1String(name));
    // The frame is found by its object name in the form, so renaming it there compiles but ends in
    // this exception.
    if (!frame)
        throw std::logic_error("team range dialog without its selection frame");
    return frame;
}

QList<int> TRlyMldStartgeldForm::MarkedOverviewClubs() const
{
    // The overview has its own club dialog; the clubs for invoices and receipts come from the club
    // frame of the team dialog.
    return markedNumbers(ClubRange->Frame(), QStringLiteral("ClubNr"));
}

QList<int> TRlyMldStartgeldForm::MarkedInvoiceClubs() const
{
    return markedNumbers(teamRangeFrame("fr_Club"), QStringLiteral("ClubNr"));
}

QList<int> TRlyMldStartgeldForm::MarkedTeams() const
{
    return markedNumbers(teamRangeFrame("fr_Teiln"), QStringLiteral("IdNr"));
}

// ---- Report ----------------------------------------------------------------------------------
TFeeTables TRlyMldStartgeldForm::feeTables()
{
    // The order follows the members of TFeeTables. RptDB takes the place of the club table and not
    // ChildDB, so a report can move through the clubs without moving the grid's current row.
    return TFeeTables{RptDB, TeilnDB, RptTeilnStDB, KatDB, AdressDB};
}

void TRlyMldStartgeldForm::clearReportFilters()
{
    // Removes the filter texts and the runner range that the report code sets for one club or
    // team. The record filters installed in the constructor are separate and stay in force.
    TeilnDB.SetFilter(QString());
    RptDB.SetFilter(QString());
    RptTeilnStDB.CancelRange();
    RptTeilnStDB.SetFilter(QString());
}

void TRlyMldStartgeldForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyMldStartgeldForm::PrepareReport()
{
    // The overview alone has a second head line with unit prices; the invoices keep the heads of
    // their layout.
    if (ReportNumber == frOverview)
        TFeeReportRows::PrepareOverviewHeads(*ChildDBReport, *NavWKCfg);
}

void TRlyMldStartgeldForm::AddSummaryRecord(int idNr, int count, double sum)
{
    try {
        ReportMemDB.Append();
        // Holds a club number for the overview and the club invoices but a team's IdNr for team
        // invoices; InterfaceDataLine uses ReportNumber to tell which table to search.
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(idNr);
        ReportMemDB.FieldByName(QStringLiteral("AnzMietSIKarten")).SetAsInteger(count);
        ReportMemDB.FieldByName(QStringLiteral("Summe")).SetAsFloat(sum);
        ReportMemDB.Post();
    } catch (const std::exception &) {
        // A list entry that cannot be kept leaves the interface file and
        // the e-mail without this row; the report itself is complete.
        logDiscardedError("fee report entry");
        try {
            // Drops the half-filled row, so that the next Append starts from a clean state. A
            // failure here is logged as well and does not stop the report.
            ReportMemDB.Cancel();
        } catch (const std::exception &) {
            logDiscardedError("fee report entry cancel");
        }
    }
}

void TRlyMldStartgeldForm::BuildReport()
{
    TChildForm::BuildReport();
    const auto restore = qScopeGuard([this] { clearReportFilters(); });
    // The individually paid fees as they are now (the interface file of
    // the clubs reads them).
    clearReportFilters();
    // Must follow the clearing of the filters: it walks RptDB, and a filter left there would drop
    // clubs from the sums.
    RebuildClubPayments();
    // Refreshed after the sums, so the rows are built from the data as stored now and not from
    // records read earlier.
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &TeilnDB})
        t->Refresh();
    TFeeReportRows rows(*ChildDBReport, feeTables(), *NavWKCfg);
    rows.Times = {RlyAppCfg->StZFormat, RlyAppCfg->StZAbs, UrWKCfg->ZT};
    // Set before a Build method runs, since the callback fires while the rows are made and fills
    // the list for the interface file.
    rows.OnSummary = [this](int id, int count, double sum) { AddSummaryRecord(id, count, sum); };
    switch (ReportNumber) {
    case frTeamInvoices:
        rows.BuildTeamInvoices(MarkedTeams());
        break;
    case frClubInvoices:
        // The index chosen in the dialog decides the order of the teams within a club's section.
        // Team invoices need none, as they follow the order of the marked teams.
        TeilnDB.SetIndexName(TeamRange->SubIndexName());
        rows.BuildClubInvoices(MarkedInvoiceClubs());
        break;
    default:
        // Back to the default index, because earlier club invoices or receipts may have left
        // another one on the team table.
        TeilnDB.SetIndexName(QString());
        rows.BuildOverview(MarkedOverviewClubs());
        break;
    }
}

void TRlyMldStartgeldForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = FeeInterfaceHeader(options, *NavWKCfg, ReportNumber);
}

void TRlyMldStartgeldForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    // Works on the current row of ReportMemDB and finds the club or team again by its number, as
    // the report tables have moved on since the report was built.
    const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (ReportNumber == frOverview || ReportNumber == frClubInvoices) {
        // A filter still set could hide the club from Locate, and the line would wrongly count as
        // not found.
        RptDB.SetFilter(QString());
        const bool found = RptDB.Locate(QStringLiteral("ClubNr"), id);
        text = FeeClubInterfaceLine(options, *NavWKCfg, RptDB, found,
                                    ReportMemDB.FieldByName(QStringLiteral("Summe")).AsFloat(),
                                    ReportMemDB.FieldByName(QStringLiteral("AnzMietSIKarten")).AsInteger(),
                                    ClubMemDB.value(id, 0.0));
    } else if (ReportNumber == frTeamInvoices) {
        TeilnDB.SetFilter(QString());
        const bool found = TeilnDB.Locate(QStringLiteral("IdNr"), id);
        TFeeTables tables = feeTables();
        text = FeeTeamInterfaceLine(options, *NavWKCfg, tables, found);
        // Counting the team's rented chips leaves the runner table restricted to that team, so the
        // range is lifted before the next line.
        RptTeilnStDB.CancelRange();
    } else {
        text = MissingText;
    }
}

void TRlyMldStartgeldForm::FillLabels()
{
    if (LabelPrintOut)
        FillReceipts(*LabelPrintOut);
}

void TRlyMldStartgeldForm::FillReceipts(ILabelJob &job)
{
    // The guard clears filters and range on an error too, so a failed print does not leave the
    // tables restricted for the next report.
    const auto restore = qScopeGuard([this] { clearReportFilters(); });
    // Club receipts show what the clubs' teams have paid until now.
    clearReportFilters();
    // Team and blank receipts do not use the sums per club, so the walk through the teams is
    // spared for them.
    if (ReportNumber == frClubInvoices)
        RebuildClubPayments();
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &TeilnDB})
        t->Refresh();
    TFeeReceipts receipts(job, feeTables(), *NavWKCfg, *RlyWKDaten);
    receipts.EventName = UrWKCfg->Name;
    // The same settings as in BuildReport, so start times read alike on receipts and invoices.
    receipts.Times = {RlyAppCfg->StZFormat, RlyAppCfg->StZAbs, UrWKCfg->ZT};
    receipts.ResultFormat = RlyAppCfg->RptZFormat;
    receipts.NameLayout = RlyAppCfg->NameLayout;
    switch (ReportNumber) {
    case frBlankReceipts:
        receipts.BlankReceipts(BlankReceiptCount);
        break;
    case frTeamInvoices:
        receipts.TeamReceipts(MarkedTeams());
        break;
    case frClubInvoices:
        // Sets the chosen team order for the bills of the clubs, as BuildReport does for the club
        // invoices.
        TeilnDB.SetIndexName(TeamRange->SubIndexName());
        receipts.ClubReceipts(MarkedInvoiceClubs());
        break;
    default:
        // An undecided request or the overview prints no receipt.
        break;
    }
}

void TRlyMldStartgeldForm::miReportEndeClick()
{
    // The second head line of the overview is made for each report.
    if (ReportNumber == frOverview)
        ChildDBReport->Line(2).Clear();
    TChildForm::miReportEndeClick();
}

void TRlyMldStartgeldForm::miStgReportLayoutClick()
{
    if (ReportNumber == frOverview && ActiveReportGrid == ChildDBReport) {
        ChildDBReport->Line(2).Clear();
        ChildDBReport->Line(2).Used = false;
    }
    miReportLayoutClick();
    if (ReportNumber == frOverview) {
        ConfigureReportGrid();
        RefreshActiveGrid();
    }
}

void TRlyMldStartgeldForm::miSendEMailsClick()
{
    // SendEMails is handed the team table itself, so its filter text is cleared on the way out as
    // well, even after an error.
    const auto restore = qScopeGuard([this] { TeilnDB.SetFilter(QString()); });
    TeilnDB.SetFilter(QString());
    TeilnDB.Refresh();
    SendEMails(FeeHelpContext, RptDB, TeilnDB, AdressDB, EMailMemDB);
}

void RegisterFeeWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miMldStartgeld"), [&areas] {
        // An open fee window is brought forward instead of opening a second one. The lambda holds
        // `areas` by reference, so that object must outlive the bound command.
        if (ActivateOpenForm<TRlyMldStartgeldForm>())
            return;
        auto *child = new TRlyMldStartgeldForm(areas.Owner(), areas.WindowServices());
        child->show();
    });
}

} // namespace rdesk
