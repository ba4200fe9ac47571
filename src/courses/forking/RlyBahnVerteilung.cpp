/*
 * Window in which relay teams get their course combinations: one grid row per team, with a
 * calculated column per leg. calcFields fills those columns from TeilnStDB, and BeforePostCheck
 * tests the edited strings and stores them with WriteTeamVariants. Single variants and the
 * automatic distribution write through TeilnSt2DB, a second cursor on the same table, so the
 * grid's cursors must be refreshed afterwards. The tip grid shows the courses of the team
 * remembered in m_tipTeam. For reports, ReportNumber (1 to 5) selects the range dialog, the
 * builder and the actions offered.
 */
#include "courses/forking/RlyBahnVerteilung.h"

#include "courses/forking/KombiAutoDlg.h"
#include "courses/descriptions/IOFSheetBox.h"
#include "courses/forking/KombiDb.h"
#include "courses/reports/BahnReports.h"
#include "courses/reports/RlyBerBahn.h"
#include "courses/reports/RlyBerStrecken.h"
#include "courses/reports/TeamListOutput.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKZeit.h"

#include "entries/dialogs/RlyBerTeiln.h"
#include "entries/dialogs/SuchTeiln.h"
#include "frame/BerAusw.h"
#include "frame/GridReads.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/Wartedlg.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

#include "ui_RlyBahnVerteilung.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenuBar>
#include <QSpinBox>
#include <QSplitter>
#include <QMenu>
#include <QRadioButton>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>

#include <map>

namespace rdesk {

namespace {

int intOf(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

// Name of a leg's calculated column, such as Var3 for leg 3; keepLegColumn takes the number back
// out of it by dropping the first three characters.
QString varField(int leg)
{
    return QStringLiteral("Var%1").arg(leg);
}

} // namespace

// Adapts the inherited window: its insert, delete and step actions are hidden, two report actions
// are rerouted, and the commands of this form are added to the menu.
TRlyBahnVerteilungForm::TRlyBahnVerteilungForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnVerteilungForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 3080;
    // The tips never show one team's courses under another team, also while
    // another desk's lock keeps them from being read.
    m_tips = new TDetailRows(this, KatDB, [this] { FillTipGrid(); });
    // Resetting m_tipTeam belongs to clearing: with -1 the next data change sees a different team
    // and asks for the tips again.
    m_tips->SetClear([this] {
        m_tipTeam = -1;
        Legs = {};
        ui->TipGrid->setRowCount(0);
    });
    miSuchen->setToolTip(QStringLiteral("Staffel suchen"));
    miKOmbiAuto = new QAction(QStringLiteral("Kombinationen verte&ilen"), this);
    miKOmbiAuto->setObjectName(QStringLiteral("miKOmbiAuto"));
    miKOmbiAuto->setToolTip(QStringLiteral("Kombinationen automatisch verteilen"));
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miKOmbiAuto);
    // An exception must not travel from a slot into Qt's event loop, so the handlers run inside
    // runGuarded.
    connect(miKOmbiAuto, &QAction::triggered, this, [this] { runGuarded([this] { miKOmbiAutoClick(); }); });
    // Teams are neither added nor deleted here.
    for (QAction *a : {miInsert, miDelete, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete})
        b->setVisible(false);
    // Drops the connections this object already has on the action; otherwise the inherited handler
    // would run beside the new one on each click.
    miReport->disconnect(this);
    connect(miReport, &QAction::triggered, this, [this] { runGuarded([this] { miReportTeamListClick(); }); });
    miDruckerReport->disconnect(this);
    connect(miDruckerReport, &QAction::triggered, this, [this] { runGuarded([this] { miPrintClick(); }); });
    // The reports share one menu, so that the menu bar shows every item
    // (also "Schliessen") on a 1024 x 768 screen.
    auto *reports = new QMenu(QStringLiteral("Beri&chte"), mn_Bearbeiten);
    reports->setObjectName(QStringLiteral("miBerichte"));
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), reports);
    // Creates one report entry: the new action is stored in the member passed by reference, put
    // into the shared menu and tied to a method given as member pointer. The lambda connected
    // inside copies that pointer, as it outlives this call.
    auto reportAction = [this, reports](QAction *&action, const char *name, const char *caption, const char *hint,
                                        void (TRlyBahnVerteilungForm::*handler)()) {
        action = new QAction(QLatin1String(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(QLatin1String(hint));
        reports->addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    reportAction(miBahnKombi, "miBahnKombi", "&Teilnehmerzahlen", "Teilnehmer je Bahnkombination und Strecke",
                 &TRlyBahnVerteilungForm::miBahnKombiClick);
    reportAction(miKombiPruefen, "miKombiPruefen", "Bahnverteilung &pruefen", "Kombinationen der Staffeln kontrollieren",
                 &TRlyBahnVerteilungForm::miKombiPruefenClick);
    reportAction(miReportIOFSym, "miReportIOFSym", "Postenbeschreibun&gen", "Postenbeschreibungen ausgeben",
                 &TRlyBahnVerteilungForm::miReportIOFSymClick);
    IOFBox = new TIOFSheetBox(centralWidget());
    miOptions->menuAction()->setVisible(false);
    ChildDB.OnCalcFields.add([this](db::DataSet &) { calcFields(); });
    // The -1 opens the dialog with an empty field. The number is read inside the callback, while
    // the dialog is sure to exist, and is handed over on cancel too; the caller must go by the
    // returned bool.
    AskTemplates = [this](int &templates) {
        bool ok = false;
        ExecModal(new TKombiAutoForm(this, -1), [&](TKombiAutoForm &dialog, int result) {
            ok = result == QDialog::Accepted;
            templates = dialog.Value();
        });
        return ok;
    };
}

TRlyBahnVerteilungForm::~TRlyBahnVerteilungForm() = default;

// ---- Tables -----------------------------------------------------------------------------------

void TRlyBahnVerteilungForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // Several cursors stand on the same table: Teiln has two, TeilnSt three and Kat two. Each has
    // its own position, index and filter, so reports and the distribution can walk a table without
    // moving the row the grid works on.
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "Teiln"}, {&RptDB, "Teiln"},
                               {&TeilnStDB, "TeilnSt"}, {&TeilnSt2DB, "TeilnSt"}, {&KatDB, "Kat"},
                               {&RptTeilnStDB, "TeilnSt"}, {&BahnTeilDB, "BahnTeil"}, {&PosBesDB, "PosBes"},
                               {&KatFilterDB, "Kat"}, {&ClubDB, "Club"}, {&BahnenDB, "Bahnen"},
                               {&SITeilnDB, "SITeiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    TeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    TeilnSt2DB.SetIndexName(QStringLiteral("StLNr"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    BahnTeilDB.SetIndexName(QStringLiteral("TbNrVar"));
    KatFilterDB.SetIndexName(QStringLiteral("KatKurz"));
    // AnzL and the Var columns are calculated fields, not part of the Teiln table. The test keeps
    // a second call from adding them again.
    if (!ChildDB.FindField(QStringLiteral("AnzL"))) {
        ChildDB.AddCalcField(QStringLiteral("AnzL"), db::FieldType::Smallint);
        for (int leg = 1; leg <= MaxLegs; ++leg)
            ChildDB.AddCalcField(varField(leg), db::FieldType::String, 10);
    }
}

void TRlyBahnVerteilungForm::OpenTables()
{
    for (db::Table *t : {&BahnenDB, &TeilnStDB, &ClubDB, &KatDB, &KatFilterDB, &TeilnSt2DB, &RptDB, &SITeilnDB,
                         &RptTeilnStDB, &BahnTeilDB, &PosBesDB})
        OpenTable(*t);
    // Card readings matter only as a yes or no, so the table is closed again at once.
    // BeforePostCheck shows its warning from this value.
    CardsRead = !SITeilnDB.IsEmpty();
    CloseTable(SITeilnDB);
    // Runs before ChildDB is opened, so that its calculated leg columns show the filled-in strings
    // from the start.
    FillSingleVariants(KatDB, BahnenDB, RptDB, TeilnSt2DB);
    OpenTable(ChildDB);
    if (ChildDB.IsEmpty())
        RefuseOpening(QStringLiteral("Keine Staffeln eingegeben"));
}

void TRlyBahnVerteilungForm::RefreshData()
{
    // Teams entered and courses changed since: their unforked legs get variant A.
    if (ChildDB.State() == db::dsBrowse)
        FillSingleVariants(KatDB, BahnenDB, RptDB, TeilnSt2DB);
    // Comes after the filling, so that the refreshed rows are calculated with the new strings.
    TChildForm::RefreshData();
}

void TRlyBahnVerteilungForm::CloseTables()
{
    // ChildDB goes first because its calculated fields read KatDB and TeilnStDB. SITeilnDB is not
    // listed, as OpenTables has closed it already.
    for (db::Table *t : {&ChildDB, &RptDB, &TeilnStDB, &TeilnSt2DB, &KatDB, &KatFilterDB, &ClubDB, &BahnenDB,
                         &RptTeilnStDB, &BahnTeilDB, &PosBesDB})
        CloseTable(*t);
}

// Moves KatDB and TeilnStDB to the row being calculated, so other code must not expect those two
// cursors to stay in place while ChildDB moves. A category that is not found gives AnzL 0 and
// empty leg columns.
void TRlyBahnVerteilungForm::calcFields()
{
    const int team = intOf(ChildDB, QStringLiteral("IdNr"));
    const int katNr = intOf(ChildDB, QStringLiteral("KatNr"));
    const int legs = KatDB.Locate(QStringLiteral("KatNr"), katNr) ? intOf(KatDB, QStringLiteral("AnzL")) : 0;
    ChildDB.FieldByName(QStringLiteral("AnzL")).SetAsInteger(legs < 0 ? 0 : legs);
    // All columns are set, also those past the category's last leg: with 3 legs, Var1 to Var3 are
    // looked up and the rest are emptied. A leg without a runner row is empty too.
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        QString var;
        if (leg <= legs && TeilnStDB.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
            var = TeilnStDB.FieldByName(QStringLiteral("Var")).AsString();
        ChildDB.FieldByName(varField(leg)).SetAsString(var);
    }
}

// Returns 0 also when there is no current team, which keepLegColumn takes as nothing to do.
int TRlyBahnVerteilungForm::anzL() const
{
    return ChildDB.Active() && !ChildDB.IsEmpty() ? intOf(ChildDB, QStringLiteral("AnzL")) : 0;
}

// ---- View -------------------------------------------------------------------------------------

void TRlyBahnVerteilungForm::setupGrid()
{
    auto column = [](const QString &field, const QString &title, int width, bool readOnly) {
        TPmDBColumn c;
        c.FieldName = field;
        c.Title = readOnly ? Translate(title) : title; // the leg numbers stay as they are
        c.Width = width;
        c.ReadOnly = readOnly;
        return c;
    };
    QList<TPmDBColumn> columns{column(QStringLiteral("StartNr"), QStringLiteral("Stnr"), 42, true),
                               column(QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 53, true),
                               column(QStringLiteral("ClubNr"), QStringLiteral("Staffel"), 141, true)};
    for (int leg = 1; leg <= MaxLegs; ++leg)
        columns << column(varField(leg), QString::number(leg), 45, false);
    // Wide enough for the German titles.
    const QFontMetrics titles(ui->ChildDBGrid->horizontalHeader()->font());
    // The widths given above are lower limits: a column grows to its title plus 12 pixels, so a
    // longer translation is not cut off.
    for (TPmDBColumn &c : columns)
        c.Width = std::max(c.Width, titles.horizontalAdvance(c.Title) + 12);
    // A five-digit start number whole.
    columns[0].Width = std::max(columns[0].Width, ui->ChildDBGrid->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 12);
    ui->ChildDBGrid->SetColumns(columns);
    // A team without a start number (before the draw, -1) shows an empty cell.
    ChildDB.FieldByName(QStringLiteral("StartNr")).OnGetText = [](db::Field &f, QString &text, bool) {
        text = f.IsNull() || f.AsInteger() < 0 ? QString() : QString::number(f.AsInteger());
    };
    // Only the displayed text changes; the field keeps the category number, which filters and
    // lookups go on using.
    ChildDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : KatKurzById(f.AsInteger(), KatDB);
    };
    // The field passed in is ignored, because the team name is put together from the current row
    // of ChildDB and the clubs.
    ChildDB.FieldByName(QStringLiteral("ClubNr")).OnGetText = [this](db::Field &, QString &text, bool) {
        text = TeamDisplayName(ChildDB, ClubDB);
    };
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        db::Field &f = ChildDB.FieldByName(varField(leg));
        // Input is brought into one form before it reaches the field, so " ab " is checked and
        // stored as "AB".
        f.OnSetText = [](db::Field &field, const QString &text) { field.SetAsString(text.trimmed().toUpper()); };
    }
    ui->TipGrid->setColumnCount(3);
    ui->TipGrid->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Nr")), Translate(QStringLiteral("Bahn")), Translate(QStringLiteral("Beispiel"))});
    ui->TipGrid->setColumnWidth(0, 40);
    ui->TipGrid->setColumnWidth(1, 228);
    ui->TipGrid->setColumnWidth(2, 86);
    ui->TipGrid->verticalHeader()->setVisible(false);
    ui->TipGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(ui->ChildDBGrid, &TPmDBGrid::cellChanged, this, [this] { keepLegColumn(); });
}

void TRlyBahnVerteilungForm::InitView()
{
    setupGrid();
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    ui->fld_PosBesTyp->addItems({Translate(QStringLiteral("IOF-Symbole")), Translate(QStringLiteral("Text"))});
    ui->fld_PosBesTyp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui->fld_PosBesTyp->setCurrentIndex(NavAppCfg && NavAppCfg->CDescType == 1 ? 1 : 0);
    // Connected only after the stored choice has been selected. addItems selects entry 0 by
    // itself, and an earlier connection would write that 0 over a stored 1 before it was read.
    connect(ui->fld_PosBesTyp, &QComboBox::currentIndexChanged, this, [](int index) {
        if (NavAppCfg)
            NavAppCfg->CDescType = std::uint8_t(index < 0 ? 0 : index);
    });
    // The item data holds the category number; 0 stands for all categories and makes SetKatFilter
    // switch the filter off.
    ui->fld_KatFilter->addItem(Translate(QStringLiteral("Alle")), 0);
    for (KatFilterDB.First(); !KatFilterDB.Eof(); KatFilterDB.Next())
        ui->fld_KatFilter->addItem(KatFilterDB.FieldByName(QStringLiteral("KatKurz")).AsString(),
                                   intOf(KatFilterDB, QStringLiteral("KatNr")));
    // Connected after the box is filled, since the first addItem moves the index from -1 to 0 and
    // would set off the handler.
    connect(ui->fld_KatFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        runGuarded([this, index] { SetKatFilter(ui->fld_KatFilter->itemData(index).toInt()); });
    });
    TChildForm::InitView();
    // Captions and index names belong together by position. "Eingabereihenfolge" has an empty
    // index name, under which UpdateActions and miSuchenClick do not allow the search.
    fld_indexname->FillIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                  QStringLiteral("Verein"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("StartNr"), QStringLiteral("ClubNrKat"),
                                  QStringLiteral("KatNr")});
    FocusFirstField();
    m_tips->Show();
}

void TRlyBahnVerteilungForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The null test covers a call that comes before the constructor has created the action; the
    // same goes for miBahnKombi below.
    if (miKOmbiAuto)
        miKOmbiAuto->setEnabled(ChildDB.State() == db::dsBrowse && miReport->isEnabled());
    const bool search = ChildDB.State() == db::dsBrowse && !ChildDB.IndexName().isEmpty();
    miSuchen->setEnabled(search);
    tbSuchen->setEnabled(search);
    if (miBahnKombi)
        for (QAction *a : {miBahnKombi, miKombiPruefen, miReportIOFSym})
            a->setEnabled(miReport->isEnabled());
    if (IsReportMode()) {
        // Labels and the interface file come from the team list; the sheets
        // have no report grid to publish, lay out or zoom.
        miLabelReport->setEnabled(ReportNumber == 1);
        miInterfaceReport->setEnabled(ReportNumber == 1);
        miPublishReport->setEnabled(ReportNumber != 4);
        miReportLayout->setEnabled(ReportNumber != 4);
        fld_ZoomFaktor->setEnabled(ReportNumber != 4);
    }
}

// ---- Reports ------------------------------------------------------------------------------

void TRlyBahnVerteilungForm::CreateRangeDialog()
{
    // The dialogs are created at first use and then kept, because BuildReport reads the marked
    // rows from them after they have been closed.
    if (!BahnRangeDialog)
        BahnRangeDialog = new TBereichRlyBahnForm(this);
    if (!TeamRangeDialog) {
        TeamRangeDialog = new TBereichRlyTeilnForm(this);
        // Single teams only.
        for (const char *name : {"rb_TypKat", "rb_TypClub", "gb_Layout", "gb_UTeiln"})
            if (auto *w = TeamRangeDialog->findChild<QWidget *>(QLatin1String(name)))
                w->hide();
        if (auto *single = TeamRangeDialog->findChild<QRadioButton *>(QStringLiteral("rb_TypTeiln")))
            single->setChecked(true);
        // Called by hand, as setChecked() does not emit clicked() and the dialog would not follow
        // the new choice.
        TeamRangeDialog->rb_TypTeilnClick();
    }
    if (!RunnerRangeDialog)
        RunnerRangeDialog = new TBereichRlyStreckenForm(this);
}

bool TRlyBahnVerteilungForm::AskReportRange()
{
    CreateRangeDialog();
    // Courses for report 2, runners for 4 and 5, teams for 1 and 3. BuildReport reads the marks
    // from the same dialogs, so both selections must be changed together.
    QDialog *dialog = ReportNumber == 2                        ? static_cast<QDialog *>(BahnRangeDialog)
                      : ReportNumber == 4 || ReportNumber == 5 ? static_cast<QDialog *>(RunnerRangeDialog)
                                                               : static_cast<QDialog *>(TeamRangeDialog);
    return dialog->exec() == QDialog::Accepted;
}

void TRlyBahnVerteilungForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    // The two team reports, list and check, use a second line per entry; the others get by with
    // the first.
    if (ReportNumber == 1 || ReportNumber == 3)
        ChildDBReport->UseLine(2);
}

void TRlyBahnVerteilungForm::PrepareReport()
{
    if (ReportNumber == 2)
        for (int k = 1; k <= 10; ++k)
            ChildDBReport->SetLineColumnTitle(1, QString::number(k), bfCount, k);
}

void TRlyBahnVerteilungForm::reportCommand(int number, const QString &caption)
{
    // Asked before anything is set: if the current record cannot be left, number and title of the
    // previous report stay valid.
    if (!CanLeaveRecord())
        return;
    // Has to be set before StartReport(), since range dialog, grid lines and builder are all
    // chosen by this number.
    ReportNumber = number;
    ReportTitle = caption;
    StartReport();
}

void TRlyBahnVerteilungForm::miReportTeamListClick()
{
    // The team list goes through the inherited miReportClick and takes the window title as its
    // own, so only number and title are set here.
    ReportNumber = 1;
    ReportTitle = windowTitle();
    miReportClick();
}

void TRlyBahnVerteilungForm::miBahnKombiClick()
{
    reportCommand(2, Translate(QStringLiteral("Bahnen/Posten Frequenz")));
}

void TRlyBahnVerteilungForm::miKombiPruefenClick()
{
    reportCommand(3, Translate(QStringLiteral("Pruefung der Bahnverteilung")));
}

void TRlyBahnVerteilungForm::miReportIOFSymClick()
{
    // One menu entry stands for two reports: 5 puts text descriptions into the report grid, 4
    // draws symbol sheets. Without a configuration it is 4, in line with the preselection in
    // InitView.
    reportCommand(NavAppCfg && NavAppCfg->CDescType == 1 ? 5 : 4, Translate(QStringLiteral("Postenbeschreibungen")));
}

// Steps the dialog's own table from mark to mark and reads the id at each stop, so the teams come
// in the order of the marks. TeamRangeDialog must exist, which AskReportRange sees to.
QList<int> TRlyBahnVerteilungForm::markedTeams()
{
    QList<int> teams;
    TBerAuswFrame *frame = TeamRangeDialog->VisibleFrame();
    for (int i = 0, n = TBereichDialog::MarkedCount(frame); i < n; ++i) {
        TBereichDialog::GotoMarked(frame, i);
        teams << TeamRangeDialog->TeilnDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    }
    return teams;
}

void TRlyBahnVerteilungForm::BuildReport()
{
    TChildForm::BuildReport();
    // The report cursors may still hold rows from before the last changes made through the grid,
    // so they are read again before a builder uses them.
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &BahnenDB, &BahnTeilDB, &KatDB, &PosBesDB, &ClubDB})
        t->Refresh();
    TBahnReportTables tables{&BahnenDB, &BahnTeilDB, &PosBesDB, &KatDB, &RptDB, &RptTeilnStDB, &ClubDB};
    const int nameLayout = NavAppCfg ? int(NavAppCfg->NameLayout) : 0;
    // Puts RptDB on the team before NewIdNr() is called; a team that cannot be found is left out.
    // Only the two team reports pass this callback on.
    auto listed = [this](int team) {
        if (RptDB.Locate(QStringLiteral("IdNr"), team))
            NewIdNr();
    };
    switch (ReportNumber) {
    case 1:
        BuildTeamList(*ChildDBReport, tables, markedTeams(), nameLayout, listed);
        break;
    case 2:
        BuildCountReport(*ChildDBReport, tables, BahnRangeDialog->MarkedBahnNrs());
        break;
    case 3:
        BuildCheckReport(*ChildDBReport, tables, markedTeams(), nameLayout, listed);
        break;
    case 5:
        BuildRunnerTextDescriptions(*ChildDBReport, tables, RunnerRangeDialog->MarkedRunners());
        break;
    // Symbol sheets are not rows of the report grid: they are collected in the list of IOFBox,
    // which takes the place of the hidden report view. Begin() comes before the filling and
    // Build() after it, and the box is shown only if Build() succeeds.
    case 4: {
        TIOFAusgabeliste &list = IOFBox->Begin(false);
        BuildRunnerSymbolSheets(list, IOFBox->Sheets(), ChildDBReport, tables, RunnerRangeDialog->MarkedRunners());
        ChildDBReportView->hide();
        if (IOFBox->Build())
            IOFBox->show();
        break;
    }
    default:
        break;
    }
}

void TRlyBahnVerteilungForm::miPrintClick()
{
    // Symbol sheets on display are printed from the box's list, everything else by the inherited
    // command. The number alone is not enough, as report 4 may be chosen while the box is hidden
    // or has no list.
    if (ReportNumber == 4 && !IOFBox->isHidden() && IOFBox->List()) {
        PrintIOFSheets(*IOFBox->List(), ReportTitle, AskPrintDialog);
        ChildDBReport->SaveLayout();
        return;
    }
    miDruckerReportClick();
}

// ---- Labels and interface file of the team list ----------------------------------------------

void TRlyBahnVerteilungForm::clearReportFilters()
{
    // Both cursors are shared by labels and interface lines, so a filter left by one of them would
    // hide rows from the next.
    for (db::Table *t : {&RptDB, &RptTeilnStDB}) {
        t->SetFilter(QString());
        t->SetFiltered(false);
    }
}

void TRlyBahnVerteilungForm::FillLabels()
{
    if (LabelPrintOut)
        FillLabelsInto(*LabelPrintOut);
}

// Fills one label for the row on which ReportMemDB stands. Unlike FillLabelsInto, it neither moves
// that cursor nor asks for a new label.
void TRlyBahnVerteilungForm::FillOneLabel()
{
    if (LabelPrintOut)
        fillLabel(*LabelPrintOut);
}

// Where NavAppCfg or UrWKCfg is null, the defaults of TTeamLabelSettings stay in force. The team
// comes from the current row of ReportMemDB, so the caller has to position it first.
void TRlyBahnVerteilungForm::fillLabel(ILabelJob &job)
{
    TBahnReportTables tables{&BahnenDB, &BahnTeilDB, &PosBesDB, &KatDB, &RptDB, &RptTeilnStDB, &ClubDB};
    TTeamLabelSettings settings;
    settings.EventName = EventName;
    if (NavAppCfg) {
        settings.NameLayout = int(NavAppCfg->NameLayout);
        settings.ResultFormat = int(NavAppCfg->RptZFormat);
        settings.StartFormat = int(NavAppCfg->StZFormat);
        settings.StartAbsolute = NavAppCfg->StZAbs;
    }
    if (UrWKCfg)
        settings.ZeroTime = UrWKCfg->ZT;
    FillTeamListLabel(job, *RlyWKDaten, tables, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), settings);
}

void TRlyBahnVerteilungForm::FillLabelsInto(ILabelJob &job)
{
    if (!ReportMemDB.Active())
        return;
    clearReportFilters();
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &KatDB, &ClubDB, &BahnenDB})
        t->Refresh();
    // Clears the filters on each way out of the method, also when a label throws. The destructor
    // catches the error itself, because an exception leaving a destructor would end the program.
    struct Cleanup
    {
        TRlyBahnVerteilungForm *w;
        ~Cleanup()
        {
            try {
                w->clearReportFilters();
            } catch (const std::exception &) {
                logDiscardedError("TRlyBahnVerteilungForm: clearing the report filters");
            }
        }
    } cleanup{this};
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
        // Asked for before each fill, the first included, so the job is never left with an empty
        // label at the end.
        job.NextLabel();
        fillLabel(job);
    }
}

void TRlyBahnVerteilungForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    // The header comes ahead of the data lines, so they start from unfiltered tables; after that
    // InterfaceDataLine tidies up behind each line.
    clearReportFilters();
    text = TeamListInterfaceHeader(options);
}

void TRlyBahnVerteilungForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    TBahnReportTables tables{&BahnenDB, &BahnTeilDB, &PosBesDB, &KatDB, &RptDB, &RptTeilnStDB, &ClubDB};
    text = TeamListInterfaceLine(options, tables, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger());
    // Takes off any runner filter once the line is built, so that the next team is looked up among
    // all runners.
    RptTeilnStDB.SetFilter(QString());
    RptTeilnStDB.SetFiltered(false);
}

void TRlyBahnVerteilungForm::SwitchToWorkMode()
{
    // The sheet box belongs to this form, so it is put away here before the base class brings the
    // grid back.
    if (IOFBox && !IOFBox->isHidden()) {
        IOFBox->Release();
        IOFBox->hide();
    }
    TChildForm::SwitchToWorkMode();
}

void TRlyBahnVerteilungForm::SetKatFilter(int katNr)
{
    // While the window is still being built, a change of the box must not touch the table.
    if (Creating)
        return;
    m_filterKat = katNr;
    const int shown = ui->fld_KatFilter->findData(katNr);
    if (shown >= 0 && shown != ui->fld_KatFilter->currentIndex()) {
        // When called with a number from code, the box has to follow. The blocker keeps that
        // change from calling this method a second time.
        const QSignalBlocker quiet(ui->fld_KatFilter);
        ui->fld_KatFilter->setCurrentIndex(shown);
    }
    // Category 5 gives the filter "KatNr=5", switched on; 0 gives an empty text and switches the
    // filter off.
    ChildDB.SetFilter(katNr > 0 ? QStringLiteral("KatNr=%1").arg(katNr) : QString());
    ChildDB.SetFiltered(katNr > 0);
    ChildDB.Refresh();
    UpdateActions();
    // No team counts as shown from here on. If the tips cannot be read right now, the next data
    // change will ask for them again.
    m_tipTeam = -1;
    m_tips->Show();
}

void TRlyBahnVerteilungForm::ChildSrcDataChange()
{
    TChildForm::ChildSrcDataChange();
    if (Creating || ChildDB.State() != db::dsBrowse || ChildDB.IsEmpty())
        return;
    // Data changes are also reported when the row stays the same, so the courses are read only
    // when the team differs from the one shown.
    if (intOf(ChildDB, QStringLiteral("IdNr")) != m_tipTeam)
        m_tips->Show();
}

// Keeps the cell cursor on a leg the team has. With 3 legs, a move to Var5 gives leg 5 and lands
// on Var3; a move to StartNr gives leg 0 and lands there as well. The cell change this causes
// finds leg 3 in range and ends the chain.
void TRlyBahnVerteilungForm::keepLegColumn()
{
    if (Creating || !Grid)
        return;
    const int legs = anzL();
    if (legs < 1 || legs > MaxLegs)
        return;
    const int col = Grid->CurrentColumn();
    const QString field = col >= 0 ? Grid->Column(col).FieldName : QString();
    const int leg = field.startsWith(QLatin1String("Var")) ? field.mid(3).toInt() : 0;
    if (leg < 1 || leg > legs)
        Grid->SelectField(varField(legs));
}

void TRlyBahnVerteilungForm::FillTipGrid()
{
    // Emptied first, so that without a current team or with an unknown category no courses of the
    // previous team stay behind. The result of LoadLegCourses can be ignored, as a miss leaves 0
    // legs and thus an empty grid.
    Legs = {};
    TLegCourseNumbers numbers{};
    int legs = 0;
    if (ChildDB.Active() && !ChildDB.IsEmpty()) {
        m_tipTeam = intOf(ChildDB, QStringLiteral("IdNr"));
        LoadLegCourses(KatDB, BahnenDB, intOf(ChildDB, QStringLiteral("KatNr")), Legs, numbers, legs);
    }
    // AnzL comes straight from the table; a value past MaxLegs would index beyond the end of Legs.
    legs = qBound(0, legs, MaxLegs);
    ui->TipGrid->setRowCount(legs);
    for (int n = 1; n <= legs; ++n) {
        // The table widget takes ownership of the items and deletes those they replace, so nothing
        // has to be freed here.
        ui->TipGrid->setItem(n - 1, 0, new QTableWidgetItem(QString::number(n)));
        ui->TipGrid->setItem(n - 1, 1, new QTableWidgetItem(Legs[std::size_t(n - 1)].Bez));
        ui->TipGrid->setItem(n - 1, 2, new QTableWidgetItem(ExampleKombi(Legs, n)));
    }
}

// ---- Check and save of a team ------------------------------------------------------------------

void TRlyBahnVerteilungForm::BeforePostCheck()
{
    // Text still in an open cell editor has to reach its field before the strings are read, or the
    // leg typed last would be checked and stored with its old value.
    if (Grid)
        Grid->CommitEditor();
    const int team = intOf(ChildDB, QStringLiteral("IdNr"));
    TLegCourses legs{};
    TLegCourseNumbers numbers{};
    int count = 0;
    // The courses are read anew and not taken from Legs, which serves the tips and is emptied when
    // those are cleared.
    const bool found = LoadLegCourses(KatDB, BahnenDB, intOf(ChildDB, QStringLiteral("KatNr")), legs, numbers, count);
    count = qBound(0, count, MaxLegs);
    QStringList vars;
    for (int leg = 1; leg <= count; ++leg)
        vars << ChildDB.FieldByName(varField(leg)).AsString();
    const TVariantCheck check = CheckTeamVariants(count, vars, legs, numbers);
    switch (check.kind) {
    case TVariantCheck::Incomplete:
    case TVariantCheck::WrongLength:
    case TVariantCheck::BadLetter:
        // Leaves by an exception, which is why there is no break: control never runs on into the
        // next case.
        RefuseField(ChildDB.FieldByName(varField(check.leg)), VariantCheckMessage(check));
    case TVariantCheck::NotComplete:
        if (!found) {
            ShowDbError(QStringLiteral("Datenbank inkonsistent"), KatDB.TableName());
            FocusFirstField();
            silentAbort();
        }
        // This is the one finding the user may accept. Yes goes on to the writing below; No puts
        // the cursor on the leg concerned and abandons the save.
        if (!AskYesNo(WorkCaption, VariantCheckMessage(check))) {
            Grid->SelectField(varField(check.leg));
            silentAbort();
        }
        break;
    case TVariantCheck::Ok:
    case TVariantCheck::AllEmpty:
        break;
    }
    // The leg columns are calculated and are not stored with the team's row, so their strings go
    // into the runner rows here, once the checks are passed.
    WriteTeamVariants(TeilnStDB, team, count, vars);
    if (CardsRead)
        ShowInfo(QStringLiteral("Warnung"), QStringLiteral("Es wurden bereits Chips eingelesen.\\\\nWiederholen Sie daher "
                                                           "die Code-Kontrolle in der Chip-Auswertung!"));
}

void TRlyBahnVerteilungForm::miSuchenClick()
{
    if (ChildDB.IndexName().isEmpty())
        return;
    auto *dialog = new TSuchTeilnForm(this, ChildDB, ClubDB, KatDB, -1);
    dialog->setWindowTitle(Translate(QStringLiteral("Staffel suchen")));
    ExecModal(dialog);
    // The search may have moved to another team, so the remembered one is dropped and the tips are
    // read for the row now current.
    m_tipTeam = -1;
    m_tips->Show();
    ui->ChildDBGrid->setFocus();
}

// ---- Automatic distribution ---------------------------------------------------------------------

void TRlyBahnVerteilungForm::miKOmbiAutoClick()
{
    // Runs in stages: ask for the number of templates, gather the teams by category, check the
    // templates, confirm, then write. Up to the transaction near the end nothing is changed, so
    // each early return leaves the strings as they were.
    if (ChildDB.State() != db::dsBrowse || ChildDB.IsEmpty())
        return;
    // The templates are read through this cursor, while strings typed in the grid were written
    // through TeilnStDB.
    TeilnSt2DB.Refresh();
    int n = 0;
    if (!AskTemplates || !AskTemplates(n))
        return;
    // 0: the first team is the template of every team, itself included,
    // which is the same as one template.
    n = std::max(n, 1);
    // The teams as listed, category by category (under "Alle" each category
    // has templates of its own: its first n teams in the list's order).
    std::vector<int> order;               // categories in the order they first appear
    std::map<int, std::vector<int>> byKat; // category -> teams in the list's order
    bool finished = false;
    {
        // The walk uses the grid's own cursor, so the display is switched off meanwhile and the
        // bookmark leads back to the user's row.
        const db::Bookmark here = ChildDB.GetBookmark();
        ChildDB.DisableControls();
        for (ChildDB.First(); !ChildDB.Eof(); ChildDB.Next()) {
            const int katNr = intOf(ChildDB, QStringLiteral("KatNr"));
            // Teams of this category are neither templates nor targets, and their finish times do
            // not count for the question below.
            if (katNr == ReserveKatNr)
                continue;
            auto [it, added] = byKat.try_emplace(katNr);
            if (added)
                order.push_back(katNr);
            it->second.push_back(intOf(ChildDB, QStringLiteral("IdNr")));
            // Once one finish time is found, the loop is not entered again for later teams. The
            // null test is needed because an empty field read as a number can lie below NoTime.
            for (int leg = 1; leg <= MaxLegs && !finished; ++leg)
                finished = intOf(ChildDB, QStringLiteral("Ziel%1").arg(leg)) < NoTime
                           && !ChildDB.FieldByName(QStringLiteral("Ziel%1").arg(leg)).IsNull();
        }
        if (here.isValid() && ChildDB.BookmarkValid(here))
            ChildDB.GotoBookmark(here);
        ChildDB.EnableControls();
    }
    std::vector<int> kats;
    // A category needs more teams than templates. With n = 2, one of two teams is dropped, since
    // both are templates; one of three stays, and its third team receives strings.
    for (int katNr : order)
        if (int(byKat[katNr].size()) > n)
            kats.push_back(katNr);
    if (kats.empty()) {
        ShowError(Translate(QStringLiteral("Keine Staffeln mehr zu bearbeiten")) + QStringLiteral("\\\\n")
                  + Translate(QStringLiteral("Alle Staffeln der Kategorie sind Vorlagen: geben Sie weniger Vorlagen an.")));
        return;
    }
    // Every template has the variant of each forked leg: a template without
    // would empty that leg of its copies.
    for (int katNr : kats) {
        TLegCourses legs{};
        TLegCourseNumbers numbers{};
        int anzL = 0;
        LoadLegCourses(KatDB, BahnenDB, katNr, legs, numbers, anzL);
        const std::vector<int> &teams = byKat[katNr];
        const std::vector<TTeamRunners> templates =
            LoadTeamRunners(TeilnSt2DB, std::vector<int>(teams.begin(), teams.begin() + n));
        for (const TTeamRunners &t : templates) {
            for (int leg = 1; leg <= std::min(anzL, MaxLegs); ++leg) {
                const TLegCourse &course = legs[std::size_t(leg - 1)];
                const auto runner = t.legs.find(leg);
                // Only a leg with at least two variants, at least one AnzTb and an existing runner
                // row needs a string. With AnzVar 2, AnzTb 3 and a string of blanks the template
                // is refused; with AnzVar 1 the leg is passed over.
                if (course.AnzVar < 2 || course.AnzTb < 1 || runner == t.legs.end()
                    || !runner->second.second.trimmed().isEmpty())
                    continue;
                // The message takes start number and name from the current row, so the template
                // must be current first. The user is also left on the very cell that has to be
                // filled in.
                ChildDB.Locate(QStringLiteral("IdNr"), t.IdNr);
                const int startNr = intOf(ChildDB, QStringLiteral("StartNr"));
                const QString team = KatKurzById(katNr, KatDB) + u' '
                                     + (startNr > 0 ? QString::number(startNr) : TeamDisplayName(ChildDB, ClubDB));
                Grid->SelectField(varField(leg));
                ShowError(Translate(QStringLiteral("Die Vorlage hat noch keine Variante:")) + u' '
                          + MessageArg(team + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' '
                                       + QString::number(leg))
                          + QStringLiteral("\\\\n")
                          + Translate(QStringLiteral("Geben Sie zuerst die Varianten der ersten Staffeln ein; sie dienen als Vorlage.")));
                return;
            }
        }
    }
    if (finished
        && !AskYesNoDefaultNo(QStringLiteral("Kombinationen verteilen"),
                              QStringLiteral("Einige Staffeln haben bereits Zielzeiten.\\\\nTrotzdem weitermachen?")))
        return;
    TWarteBox box(this, QStringLiteral("Kombinationen verteilen"), QStringLiteral("Staffeln"));
    int changes = 0;
    // Runs the same calculation as DistributeKombis without writing, just for the total of the
    // progress box, which then advances by one per row written.
    for (int katNr : kats)
        changes += int(DistributeStrings(LoadTeamRunners(TeilnSt2DB, byKat[katNr]), n).size());
    box.SetRange(1, changes);
    box.show();
    try {
        // every category or none
        db::Transaction tx(*TeilnSt2DB.GetDatabase());
        // Each call has a transaction of its own inside the outer one. Only the commit after the
        // loop keeps the result, so an error in the third category also undoes the first two.
        for (int katNr : kats)
            DistributeKombis(TeilnSt2DB, byKat[katNr], n, [&box] { box.StepIt(); });
        tx.commit();
    } catch (...) {
        // The transaction has gone out of scope by now, so the grid is refreshed with the strings
        // as they stand after the failure, and the error is then passed on.
        TeilnStDB.Refresh();
        ChildDB.Refresh();
        throw;
    }
    // The runner cursor comes first, because refreshing ChildDB recalculates the leg columns from
    // it.
    TeilnStDB.Refresh();
    ChildDB.Refresh();
    ChildDB.First();
    m_tipTeam = -1;
    m_tips->Show();
}

// ---- Layout ---------------------------------------------------------------------------------------

void TRlyBahnVerteilungForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    IniFile ini(SettingsFileName());
    ini.writeInteger(SectionName(), QStringLiteral("TipGrid.Height"), ui->TipGrid->height());
    ini.save();
}

void TRlyBahnVerteilungForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(SettingsFileName());
    const int height = ini.readInteger(SectionName(), QStringLiteral("TipGrid.Height"), 0);
    const QList<int> sizes = ui->Splitter->sizes();
    // The total height is kept and the upper part never gets less than 50: sizes 400 and 100 with
    // a stored 150 become 350 and 150, while a stored 480 asks for 50 and 480, which the splitter
    // scales to fit. A height of 0 means nothing is stored.
    if (height > 0 && sizes.size() == 2)
        ui->Splitter->setSizes({qMax(sizes[0] + sizes[1] - height, 50), height});
}

} // namespace rdesk
