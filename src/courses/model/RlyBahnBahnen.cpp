/*
 * Runs the window in which relay courses and their parts are edited, reported and exported. Moving
 * in the course table ChildDB leads through SetBahnTeilFilter to readParts, which filters
 * BahnTeilDB to the current course; m_filteredNr remembers whose parts are shown, and setting it
 * to -2 forces a new read. A part and its course are edited as one: opening a part row opens the
 * course, and saving or cancelling closes both. RptDB and BahnTeil2DB are second cursors on the
 * same tables, used for reports, exports, duplicating and deleting, and must be refreshed to see
 * what the grids have saved.
 */
#include "courses/model/RlyBahnBahnen.h"

#include "courses/descriptions/IOFSheetBox.h"
#include "courses/files/BahnDatei.h"
#include "courses/files/SIManagerExport.h"
#include "courses/forking/KombiDb.h"
#include "courses/forking/RlyBerKombi.h"
#include "courses/model/BahnDb.h"
#include "courses/model/Iofsym.h"
#include "courses/model/SuchBahn.h"
#include "courses/network/BahnPostenDlg.h"
#include "courses/reports/BahnReports.h"
#include "courses/reports/RlyBerBahn.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"

#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/BerAusw.h"
#include "frame/GridReads.h"
#include "frame/PmDBGrid.h"
#include "entries/dialogs/BerDialog.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/Database.h"

#include "ui_RlyBahnBahnen.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>
#include <QSpinBox>
#include <QSplitter>

#include <stdexcept>

namespace rdesk {

namespace {

// The position in this list is the number stored in ZielTyp: 1 is shown as "auffangend". Changing
// the order would change the meaning of rows already stored.
const QStringList ZielTypTexts{QStringLiteral("durchgehend"), QStringLiteral("auffangend"), QStringLiteral("keine")};
const QString WarnungText = QStringLiteral(
    "Es wurden bereits Chips eingelesen.\\\\nWiederholen Sie daher die Code-Kontrolle in der Chip-Auswertung!");

int intOf(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

// A new row that is not yet posted counts as being edited, just like a changed one.
bool editing(const db::DataSet &ds)
{
    return ds.State() == db::dsEdit || ds.State() == db::dsInsert;
}

} // namespace

TRlyBahnBahnenForm::TRlyBahnBahnenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnBahnenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 3020;
    BahnteilDBGrid = ui->BahnteilDBGrid;
    BahnTeilDB.setObjectName(QStringLiteral("BahnTeilDB"));
    // The part grid never shows one course's parts under another course,
    // also while another desk's lock keeps them from being read.
    m_parts = new TDetailRows(this, BahnTeilDB, [this] { readParts(); });
    m_parts->SetGrid(BahnteilDBGrid);
    m_parts->GuardEdits();

    miBahnDuplizieren = new QAction(QStringLiteral("&Duplizieren"), this);
    miBahnDuplizieren->setObjectName(QStringLiteral("miBahnDuplizieren"));
    miBahnDuplizieren->setToolTip(QStringLiteral("Bahn duplizieren"));
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miBahnDuplizieren);
    connect(miBahnDuplizieren, &QAction::triggered, this, [this] { runGuarded([this] { miBahnDuplizierenClick(); }); });

    miBahnteilCopy = new QAction(QStringLiteral("&Kopieren"), this);
    miBahnteilCopy->setObjectName(QStringLiteral("miBahnteilCopy"));
    miBAhnTeilPaste = new QAction(QStringLiteral("&Einfuegen_Paste"), this);
    miBAhnTeilPaste->setObjectName(QStringLiteral("miBAhnTeilPaste"));
    // Paste has no source until miBahnteilCopyClick has placed BahnTeil2DB on a part.
    miBAhnTeilPaste->setEnabled(false);
    BahnteilDBGrid->addActions({miBahnteilCopy, miBAhnTeilPaste});
    BahnteilDBGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(miBahnteilCopy, &QAction::triggered, this, [this] { runGuarded([this] { miBahnteilCopyClick(); }); });
    connect(miBAhnTeilPaste, &QAction::triggered, this, [this] { runGuarded([this] { miBAhnTeilPasteClick(); }); });
    // The Posten column is read-only, so a double click there opens the dialog for the controls
    // instead of a cell editor.
    connect(BahnteilDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (BahnteilDBGrid->Column(index.column()).FieldName == QLatin1String("Posten"))
            runGuarded([this] { BahnTeilDBGridEditButtonClick(); });
    });
    BahnteilDBGrid->installEventFilter(this);
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(f8, &QShortcut::activated, this, [this] { switchGrids(); });
    // The courses keep the order of their numbers; the menu has no moves and no settings.
    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    // The course list sets its report number first; printing knows the sheets.
    miReport->disconnect(this);
    connect(miReport, &QAction::triggered, this, [this] { runGuarded([this] { miReportCourseListClick(); }); });
    // Drops the connections this action already has to the window; otherwise an earlier handler
    // would run in addition to miPrintClick.
    miDruckerReport->disconnect(this);
    connect(miDruckerReport, &QAction::triggered, this, [this] { runGuarded([this] { miPrintClick(); }); });
    miReportIOFSym = new QAction(QStringLiteral("&Postenbeschreibungen"), this);
    miReportIOFSym->setObjectName(QStringLiteral("miReportIOFSym"));
    miReportIOFSym->setToolTip(QStringLiteral("Postenbeschreibungen ausgeben"));
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miReportIOFSym);
    connect(miReportIOFSym, &QAction::triggered, this, [this] { runGuarded([this] { miReportIOFSymClick(); }); });
    IOFBox = new TIOFSheetBox(centralWidget());
    // Report mode: the interface file is the course file or the export for
    // SportIdent's course software (a sub-menu and the drop-down of its button).
    miInterfaceStandard = new QAction(QStringLiteral("&Standard-Format"), this);
    miInterfaceStandard->setObjectName(QStringLiteral("miInterfaceStandard"));
    miInterfaceStandard->setToolTip(QStringLiteral("Bahnen in die Bahn-Datei schreiben"));
    miExportSIManager = new QAction(QStringLiteral("Export SI&Manager"), this);
    miExportSIManager->setObjectName(QStringLiteral("miExportSIManager"));
    miExportSIManager->setToolTip(QStringLiteral("Eine Bahn je Kombination fuer den SPORTident Manager schreiben"));
    auto *interfaceMenu = new QMenu(miInterfaceReport->text(), mn_Report);
    interfaceMenu->setObjectName(QStringLiteral("miInterfaceReportMenu"));
    interfaceMenu->addActions({miInterfaceStandard, miExportSIManager});
    // The sub-menu is inserted before the plain action is removed, because that action marks the
    // position in the menu.
    mn_Report->insertMenu(miInterfaceReport, interfaceMenu);
    mn_Report->removeAction(miInterfaceReport);
    tbInterfaceReport->setMenu(interfaceMenu);
    // In this mode the arrow beside the button opens the menu, while a click on the button itself
    // still runs its own action.
    tbInterfaceReport->setPopupMode(QToolButton::MenuButtonPopup);
    tbInterfaceReport->setFixedSize(36, 24);
    connect(miInterfaceStandard, &QAction::triggered, this,
            [this] { runGuarded([this] { miInterfaceStandardClick(); }); });
    connect(miExportSIManager, &QAction::triggered, this, [this] { runGuarded([this] { miExportSIManagerClick(); }); });
    hookPartTable();
}

TRlyBahnBahnenForm::~TRlyBahnBahnenForm()
{
    // The grid is a child widget and is deleted only by the base destructor, after the window's
    // members are gone. It must let go of BahnTeilDB here, or it would be left pointing at a
    // destroyed table.
    if (BahnteilDBGrid)
        BahnteilDBGrid->SetDataSet(nullptr);
    // The keeper unhooks itself from the course table, which the child-window
    // base destroys before the window's child objects go.
    delete PartsKeeper;
    PartsKeeper = nullptr;
}

// ---- Tables ---------------------------------------------------------------------------------

void TRlyBahnBahnenForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // Bahnen and BahnTeil are each attached twice. The second table object has its own position
    // and filter, so reports and exports can run through the rows without moving the grids.
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "Bahnen"}, {&RptDB, "Bahnen"},
                               {&BahnTeilDB, "BahnTeil"}, {&BahnTeil2DB, "BahnTeil"}, {&PosBesDB, "PosBes"},
                               {&KatDB, "Kat"}, {&SITeilnDB, "SITeiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    BahnTeilDB.SetIndexName(QStringLiteral("TbNrVar"));
    BahnTeil2DB.SetIndexName(QStringLiteral("TbNrVar"));
    attachCalcFields();
}

void TRlyBahnBahnenForm::attachCalcFields()
{
    // The FindField tests let this run again on the same table objects without adding a field
    // twice. TV and Posten are added together, so testing for TV covers both. Their values come
    // from the OnCalcFields handlers set in hookPartTable.
    if (!ChildDB.FindField(QStringLiteral("AnzKombi2")))
        ChildDB.AddCalcField(QStringLiteral("AnzKombi2"), db::FieldType::Integer);
    if (!BahnTeilDB.FindField(QStringLiteral("TV"))) {
        BahnTeilDB.AddCalcField(QStringLiteral("TV"), db::FieldType::String, 5);
        BahnTeilDB.AddCalcField(QStringLiteral("Posten"), db::FieldType::String, 180);
    }
}

void TRlyBahnBahnenForm::OpenTables()
{
    for (db::Table *t : {&BahnTeilDB, &BahnTeil2DB, &ChildDB, &RptDB, &PosBesDB, &KatDB, &SITeilnDB})
        OpenTable(*t);
    // All that is needed from SITeiln is whether it has a row, so it is closed again at once.
    // BeforePostCheck uses the answer for its warning.
    CardsRead = !SITeilnDB.IsEmpty();
    CloseTable(SITeilnDB);
    // The grid's titles, before the grid meets the table.
    const std::pair<const char *, const char *> labels[] = {
        {"BahnNr", "Nr"},          {"Bez", "Bezeichnung"},        {"StartCodeNr", "Start"},
        {"ZielStr", "Zieleinlauf (m)"}, {"ZielTyp", "Markierung"}, {"AnzVar", "Var."},
        {"AnzTb", "Teile"},        {"AnzKombi", "Kombinationen"}, {"AnzKombi2", "Komb."},
        {"StartNr1", "Startnummer"}};
    for (const auto &[field, label] : labels)
        if (db::Field *f = ChildDB.FindField(QLatin1String(field)))
            f->SetDisplayLabel(Translate(QLatin1String(label)));
    PartsKeeper = new TCoursePartsKeeper(*RlyWKDaten, ChildDB, BahnTeil2DB, this);
    PartsKeeper->AfterAdjust = [this] {
        // The current course number has not changed here, only its part rows. Without the reset
        // SetBahnTeilFilter would find the number equal to m_filteredNr and keep the old rows.
        m_filteredNr = -2;
        SetBahnTeilFilter();
        BahnTeilDB.First();
    };
}

void TRlyBahnBahnenForm::CloseTables()
{
    // SITeilnDB is left out because OpenTables has closed it already.
    for (db::Table *t : {&BahnTeilDB, &BahnTeil2DB, &ChildDB, &RptDB, &PosBesDB, &KatDB})
        CloseTable(*t);
}

void TRlyBahnBahnenForm::hookPartTable()
{
    ChildDB.OnCalcFields.add([this](db::DataSet &) { bahnenCalcFields(); });
    // Keeps the number from before the edit, so that BeforePostCheck can tell a renumbered course
    // and look up whether the old number is in use.
    ChildDB.BeforeEdit.add([this](db::DataSet &) { m_oldNr = intOf(ChildDB, QStringLiteral("BahnNr")); });
    BahnTeilDB.OnCalcFields.add([this](db::DataSet &) { bahnTeilCalcFields(); });
    // Part rows come and go with their course only.
    BahnTeilDB.BeforeInsert.add([](db::DataSet &) { silentAbort(); });
    BahnTeilDB.BeforeEdit.add([this](db::DataSet &) {
        // Opening a part row also opens its course, so that one save or one cancel settles both.
        // The test keeps a course that is already being edited or inserted as it is.
        if (!editing(ChildDB))
            ChildDB.Edit();
    });
    BahnTeilDB.BeforePost.add([](db::DataSet &ds) { CheckRequiredField(ds.FieldByName(QStringLiteral("BahnKm"))); });
    BahnTeilDB.AfterPost.add([this](db::DataSet &) {
        // Handles a part row posted on its own, for example by a paste: the course edit that
        // BeforeEdit opened is closed again, with a post only if the course itself was changed.
        // While PostRecord is posting, m_postingParts holds this back, since PostRecord goes on to
        // post the course itself.
        if (m_postingParts || !editing(ChildDB))
            return;
        if (ChildDB.Modified())
            ChildDB.Post();
        else
            ChildDB.Cancel();
    });
    // The course's edit is dropped with its part row's: Escape in the course
    // grid, a refresh. No part row stays in edit under another course.
    ChildDB.BeforeCancel.add([this](db::DataSet &) {
        if (!editing(BahnTeilDB))
            return;
        BahnteilDBGrid->DropEditor();
        BahnTeilDB.Cancel();
    });
    HookEditErrors(BahnTeilDB);
}

void TRlyBahnBahnenForm::bahnenCalcFields()
{
    // Without the event data there is nothing to count from, so the column shows 0 rather than
    // using a null pointer.
    ChildDB.FieldByName(QStringLiteral("AnzKombi2")).SetAsInteger(RlyWKDaten ? RlyWKDaten->KombiCount(ChildDB) : 0);
}

void TRlyBahnBahnenForm::bahnTeilCalcFields()
{
    BahnTeilDB.FieldByName(QStringLiteral("TV"))
        .SetAsString(PartLabel(intOf(BahnTeilDB, QStringLiteral("TbNr")),
                               BahnTeilDB.FieldByName(QStringLiteral("Var")).AsString()));
    BahnTeilDB.FieldByName(QStringLiteral("Posten")).SetAsString(PostenText(PartCodes(BahnTeilDB)));
}

// ---- View -------------------------------------------------------------------------------------

void TRlyBahnBahnenForm::setupColumns()
{
    // Each column at least as wide as its German title.
    const QFontMetrics titles(ui->ChildDBGrid->horizontalHeader()->font());
    // Width is in pixels and acts as a minimum. A title 30 pixels wide with a given width of 34
    // makes the column 42 wide, because 30 plus the margin of 12 is more than 34.
    auto column = [&titles](const char *field, const char *title, int width, bool readOnly = false) {
        TPmDBColumn c;
        c.FieldName = QLatin1String(field);
        c.Title = Translate(QLatin1String(title));
        c.Width = std::max(width, titles.horizontalAdvance(c.Title) + 12);
        c.ReadOnly = readOnly;
        return c;
    };
    TPmDBColumn zielTyp = column("ZielTyp", "Markierung", 90);
    // The pick list holds the translated texts, which OnSetText below compares with to find the
    // number again; both must go through Translate.
    for (const QString &t : ZielTypTexts)
        zielTyp.PickList << Translate(t);
    ui->ChildDBGrid->SetColumns({column("BahnNr", "Nr", 34), column("Bez", "Bezeichnung", 146),
                                 column("StartCodeNr", "Start", 40), column("ZielStr", "Zieleinlauf (m)", 74), zielTyp,
                                 column("AnzVar", "Var.", 40), column("AnzTb", "Teile", 40),
                                 column("AnzKombi2", "Komb.", 40, true)});
    TPmDBColumn posten = column("Posten", "Postens", 371, true);
    posten.ButtonStyle = cbsEllipsis;
    BahnteilDBGrid->SetColumns({column("TV", "Nr", 40, true), column("BahnKm", "Laenge", 50),
                                column("BahnHm", "Steigung", 50), posten});
    BahnteilDBGrid->SetDataSet(&BahnTeilDB);

    // Number editors: digits only, an emptied cell stores -1.
    const std::pair<const char *, int> numbers[] = {{"BahnNr", 4}, {"StartCodeNr", 1}, {"ZielStr", 4},
                                                    {"AnzVar", 2}, {"AnzTb", 2}};
    int i = 0;
    for (const auto &[field, digits] : numbers) {
        m_editors[i] = new TPmFieldEXInteger(this);
        m_editors[i]->ValidLength = digits;
        m_editors[i]->ShowNull = false;
        m_editors[i]->SetField(ChildDB, QLatin1String(field));
        ++i;
    }
    // The loop has left i at 5, so m_editors needs room for at least six entries. This last editor
    // belongs to the part table, the others to the course table.
    m_editors[i] = new TPmFieldEXInteger(this);
    m_editors[i]->ValidLength = 4;
    m_editors[i]->ShowNull = false;
    m_editors[i]->SetField(BahnTeilDB, QStringLiteral("BahnHm"));

    db::Field &ziel = ChildDB.FieldByName(QStringLiteral("ZielTyp"));
    ziel.OnGetText = [](db::Field &f, QString &text, bool) {
        // A null field becomes -1 and, like any number outside the list, is shown as empty text
        // instead of reading past the end of ZielTypTexts.
        const int v = f.IsNull() ? -1 : f.AsInteger();
        text = v >= 0 && v < ZielTypTexts.size() ? Translate(ZielTypTexts.at(v)) : QString();
    };
    ziel.OnSetText = [](db::Field &f, const QString &text) {
        // Text that matches none of the entries, an emptied cell included, is stored as 0, which
        // is "durchgehend". Case and surrounding blanks do not matter.
        int v = 0;
        for (int k = 0; k < ZielTypTexts.size(); ++k) {
            if (Translate(ZielTypTexts.at(k)).compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                v = k;
        }
        f.SetAsInteger(v);
    };
}

void TRlyBahnBahnenForm::InitView()
{
    setupColumns();
    DeleteQuestion = QStringLiteral("Bahn wirklich loeschen?");
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    ui->fld_PosBesTyp->addItems({Translate(QStringLiteral("IOF-Symbole")), Translate(QStringLiteral("Text"))});
    ui->fld_PosBesTyp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui->fld_PosBesTyp->setCurrentIndex(NavAppCfg && NavAppCfg->CDescType == 1 ? 1 : 0);
    // Connected only after the box is filled and set. Adding the first item already makes the box
    // select index 0, and with the connection in place that would overwrite a stored choice of 1.
    connect(ui->fld_PosBesTyp, &QComboBox::currentIndexChanged, this, [](int index) {
        if (NavAppCfg)
            NavAppCfg->CDescType = std::uint8_t(index < 0 ? 0 : index);
    });
    fld_indexname->setVisible(false);
    BahnPostenForm = new TBahnPostenForm(this, BahnTeilDB);
    TChildForm::InitView();
    // The change handlers skip the part filter while the window is being created, so the parts of
    // the first course are asked for here.
    SetBahnTeilFilter();
    FocusFirstField();
    SetStatusPanel1(QStringLiteral("<F8>: Bahnen<->Teilbahnen"));
    CheckIOFFontsWhenShown(this);
}

void TRlyBahnBahnenForm::FocusFirstField()
{
    // An edited part row is left where it is, because moving the cursor would take the edit off
    // its row.
    if (BahnTeilDB.Active() && !editing(BahnTeilDB))
        BahnTeilDB.First();
    TChildForm::FocusFirstField();
}

void TRlyBahnBahnenForm::switchGrids()
{
    // The part grid is hidden while a new course is entered; the focus then stays in the course
    // grid. From any other control F8 also leads to the course grid.
    if (ui->ChildDBGrid->hasFocus() && BahnteilDBGrid->isVisible())
        BahnteilDBGrid->setFocus();
    else
        ui->ChildDBGrid->setFocus();
}

void TRlyBahnBahnenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // Until the window's own actions exist there is nothing further to set.
    if (!miBahnDuplizieren)
        return;
    miBahnDuplizieren->setEnabled(ChildDB.Active() && !ChildDB.IsEmpty() && ChildDB.State() == db::dsBrowse);
    // The flag lasts for one pass: the first call after a copy leaves paste enabled and clears it,
    // and the next call disables paste unless another part was copied in between.
    miBAhnTeilPaste->setEnabled(m_canPaste);
    m_canPaste = false;
    miReportIOFSym->setEnabled(miReport->isEnabled());
    // Comes last so that its settings for report mode override those made by the base class and
    // above.
    UpdateActions2();
}

// ---- Reports -----------------------------------------------------------------------------

void TRlyBahnBahnenForm::CreateRangeDialog()
{
    // Each dialog is created on first use and then kept, so BuildReport can still read the marked
    // rows from it after it has been closed.
    if (!BahnRangeDialog)
        BahnRangeDialog = new TBereichRlyBahnForm(this);
    if (!KombiRangeDialog)
        KombiRangeDialog = new TBereichRlyKombiForm(this);
}

bool TRlyBahnBahnenForm::AskReportRange()
{
    CreateRangeDialog();
    // Report 1, the course list, picks courses; 2 (symbols) and 3 (text) pick combinations of
    // course and variant. The cast gives both branches of the choice a common type.
    QDialog *dialog = ReportNumber == 1 ? static_cast<QDialog *>(BahnRangeDialog) : KombiRangeDialog;
    return dialog->exec() == QDialog::Accepted;
}

void TRlyBahnBahnenForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (ReportNumber == 1)
        ChildDBReport->UseLine(2);
}

void TRlyBahnBahnenForm::miReportCourseListClick()
{
    ReportTitle = windowTitle();
    // Must be set before the click handler runs, since the choice of dialog, the lines of the
    // report grid and BuildReport all depend on ReportNumber.
    ReportNumber = 1;
    miReportClick();
}

void TRlyBahnBahnenForm::miReportIOFSymClick()
{
    if (!CanLeaveRecord())
        return;
    // Follows the description type kept in the settings: 1 gives the text report 3, and other
    // values or missing settings give the symbol sheets, report 2.
    ReportNumber = NavAppCfg && NavAppCfg->CDescType == 1 ? 3 : 2;
    ReportTitle = Translate(QStringLiteral("Postenbeschreibungen"));
    StartReport();
}

void TRlyBahnBahnenForm::BuildReport()
{
    TChildForm::BuildReport();
    // These cursors do not follow the grids, so courses and parts saved since the last refresh
    // have to be fetched before the report reads them.
    for (db::Table *t : {&RptDB, &BahnTeil2DB, &PosBesDB, &KatDB})
        t->Refresh();
    TBahnReportTables tables;
    tables.bahnen = &RptDB;
    tables.bahnTeil = &BahnTeil2DB;
    tables.posBes = &PosBesDB;
    tables.kat = &KatDB;
    if (ReportNumber == 1) {
        BuildCourseList(*ChildDBReport, tables, BahnRangeDialog->MarkedBahnNrs(), BahnRangeDialog->CourseCount(),
                        [this](int bahnNr) {
                            if (RptDB.Locate(QStringLiteral("BahnNr"), bahnNr))
                                NewIdNr();
                        });
        return;
    }
    QList<TKombiChoice> kombis;
    TBerAuswFrame *frame = KombiRangeDialog->Frame();
    for (int i = 0, n = TBereichDialog::MarkedCount(frame); i < n; ++i) {
        // Places KombiMemDB on the marked row with index i, and the two fields are then read from
        // that row. The loop therefore moves the dialog's table, which is put back on its first
        // row afterwards.
        TBereichDialog::GotoMarked(frame, i);
        kombis.append({KombiRangeDialog->KombiMemDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(),
                       KombiRangeDialog->KombiMemDB.FieldByName(QStringLiteral("Var")).AsString()});
    }
    KombiRangeDialog->KombiMemDB.First();
    const bool fullPages = ui->fld_VolleSeiten->isChecked();
    if (ReportNumber == 3) {
        BuildCourseTextDescriptions(*ChildDBReport, tables, kombis, fullPages);
        return;
    }
    // Begin has to come first, as it supplies the list that BuildCourseSymbolSheets fills and
    // Build then works from. The sheets take the place of the report grid's view; if Build returns
    // false the box is not shown.
    TIOFAusgabeliste &list = IOFBox->Begin(fullPages);
    BuildCourseSymbolSheets(list, IOFBox->Sheets(), ChildDBReport, tables, kombis);
    ChildDBReportView->hide();
    if (IOFBox->Build())
        IOFBox->show();
}

void TRlyBahnBahnenForm::miPrintClick()
{
    // The sheets are printed directly only while their box is showing and has a list. In other
    // cases the normal printing of the report grid is used.
    if (ReportNumber == 2 && !IOFBox->isHidden() && IOFBox->List()) {
        PrintIOFSheets(*IOFBox->List(), ReportTitle, AskPrintDialog);
        ChildDBReport->SaveLayout();
        return;
    }
    miDruckerReportClick();
}

void TRlyBahnBahnenForm::SwitchToWorkMode()
{
    if (IOFBox && !IOFBox->isHidden()) {
        // The sheets are released before the base class switches back, so that they do not stay
        // over the work grids or get printed with a later report.
        IOFBox->Release();
        IOFBox->hide();
    }
    TChildForm::SwitchToWorkMode();
}

void TRlyBahnBahnenForm::UpdateActions2()
{
    if (!IsReportMode())
        return;
    // Publishing and the interface files list courses; layout and zoom
    // belong to the report grid.
    miPublishReport->setEnabled(ReportNumber == 1);
    for (QAction *a : {miInterfaceReport, miInterfaceStandard, miExportSIManager})
        a->setEnabled(ReportNumber == 1);
    tbInterfaceReport->setEnabled(ReportNumber == 1);
    miReportLayout->setEnabled(ReportNumber != 2);
    fld_ZoomFaktor->setEnabled(ReportNumber != 2);
    miLabelReport->setEnabled(false);
}

// ---- Interface files ----------------------------------------------------------------------------

void TRlyBahnBahnenForm::miInterfaceStandardClick()
{
    // Cleared explicitly because WriteInterfaceFile decides by this flag which of the two formats
    // it writes.
    ExportSI = false;
    miInterfaceReportClick();
}

void TRlyBahnBahnenForm::miExportSIManagerClick()
{
    // The destructor of this local object puts flag and caption back on each way out, also when
    // the command ends before a file is written or an exception is thrown. Otherwise the next
    // standard file would be written in the other format.
    struct Reset
    {
        TRlyBahnBahnenForm *w;
        ~Reset()
        {
            w->ExportSI = false;
            w->TransferCaption = w->WorkCaption;
        }
    } reset{this};
    ExportSI = true;
    TransferCaption = Translate(QStringLiteral("Export zum SPORTident Manager"));
    miInterfaceReportClick();
}

void TRlyBahnBahnenForm::WriteInterfaceFile()
{
    // The flag is copied and cleared at once, so that an exception further down cannot leave it
    // set for the next file.
    const bool si = ExportSI;
    ExportSI = false;
    // A filter left on these cursors would hide courses or parts from the export, so it is removed
    // before the refresh.
    for (db::Table *t : {&RptDB, &BahnTeil2DB}) {
        t->SetFilter(QString());
        t->SetFiltered(false);
    }
    for (db::Table *t : {&RptDB, &BahnTeil2DB, &PosBesDB})
        t->Refresh();
    if (!si) {
        // The standard format is written by the base class, with InterfaceHeaderLine and
        // InterfaceDataLine supplying the text.
        TChildForm::WriteInterfaceFile();
        return;
    }
    if (!UrAppCfg || !RlyWKDaten)
        throw std::logic_error("course export without the settings or the event data");
    const TInterfaceOptions options = InterfaceOptions(*UrAppCfg, ChildDBReport->CSVType);
    // The export takes the courses of the current report, in the order ReportIds returns them, and
    // not the whole table.
    QList<int> courses;
    for (int nr : ReportIds())
        courses << nr;
    const TSIExportResult result = ExportSIManager(*RlyWKDaten, ChildDBReport->InterfaceFileName(), options, courses,
                                                   RptDB, BahnTeil2DB);
    // The message is shown; nothing may follow as if the file were there.
    if (!result.Written)
        InterfaceWritten = false;
}

void TRlyBahnBahnenForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = CourseFileFormatLines(options);
}

void TRlyBahnBahnenForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    // IdNr of the report row is used as the course number here; RptDB and BahnTeil2DB supply the
    // course and its parts.
    text = CourseFileBlock(options, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), RptDB, BahnTeil2DB);
}

void TRlyBahnBahnenForm::RefreshData()
{
    TChildForm::RefreshData();
    for (db::Table *t : {&RptDB, &BahnTeil2DB, &PosBesDB, &KatDB})
        t->Refresh();
    // After a refresh the course number may be the same while its parts have changed, so the
    // comparison in SetBahnTeilFilter must not end the update early.
    m_filteredNr = -2;
    SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::ChildSrcDataChange()
{
    TChildForm::ChildSrcDataChange();
    // During creation the part table and its grid may not be ready yet; InitView makes this call
    // itself at the end.
    if (!Creating)
        SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::ChildDBAfterCancel()
{
    TChildForm::ChildDBAfterCancel();
    // A cancelled insert leaves the part grid hidden and its filter off. The reset makes sure the
    // parts are read again for the course the cursor returns to.
    m_filteredNr = -2;
    SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::ChildSrcStateChange()
{
    TChildForm::ChildSrcStateChange();
    // Starting or ending an insert changes whether the part grid is visible, even if no field
    // value has changed yet.
    if (!Creating)
        SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::SetBahnTeilFilter()
{
    // While a part row is being edited the filter stays as it is, because reading the rows again
    // would lose the edit.
    if (!ChildDB.Active() || !BahnTeilDB.Active() || editing(BahnTeilDB))
        return;
    const bool inserting = ChildDB.State() == db::dsInsert;
    // -1 stands for no course: the table is empty, or the new course has no stored parts yet.
    const int nr = inserting || ChildDB.IsEmpty() ? -1 : intOf(ChildDB, QStringLiteral("BahnNr"));
    BahnteilDBGrid->setVisible(!inserting);
    // This method is called on each change of data or state, so it stops here if the right parts
    // are already on screen. Shown must hold as well, since the number alone does not tell whether
    // the rows are visible.
    if (nr == m_filteredNr && m_parts->Shown())
        return;
    // Show leads to readParts through the callback given to m_parts in the constructor.
    m_parts->Show();
}

void TRlyBahnBahnenForm::readParts()
{
    if (!ChildDB.Active() || !BahnTeilDB.Active())
        return;
    const bool inserting = ChildDB.State() == db::dsInsert;
    const int nr = inserting || ChildDB.IsEmpty() ? -1 : intOf(ChildDB, QStringLiteral("BahnNr"));
    // the course whose parts are shown only once they were read
    m_filteredNr = -2;
    if (inserting) {
        BahnTeilDB.SetFilter(QString());
        BahnTeilDB.SetFiltered(false);
    } else {
        // With an empty course table the filter becomes BahnNr=-1, which leaves the part grid
        // without rows instead of showing the parts of all courses.
        BahnTeilDB.SetFilter(QStringLiteral("BahnNr=%1").arg(nr));
        BahnTeilDB.SetFiltered(true);
    }
    BahnTeilDB.Refresh();
    // Reached only if Refresh succeeded. After an exception the value stays -2, so the next call
    // of SetBahnTeilFilter tries to read again.
    m_filteredNr = nr;
}

// ---- New, edit, save, delete --------------------------------------------------------------------

void TRlyBahnBahnenForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    // The number and the values to carry over are taken before the insert, while ChildDB still
    // stands on an existing course. In ChildDBNewRecord the same fields already belong to the new,
    // empty row.
    m_newNr = NextAutoId(ChildDB, QString(), 1);
    if (!ChildDB.IsEmpty()) {
        m_zielStr = intOf(ChildDB, QStringLiteral("ZielStr"));
        m_zielTyp = intOf(ChildDB, QStringLiteral("ZielTyp"));
        m_startCode = intOf(ChildDB, QStringLiteral("StartCodeNr"));
        m_anzTb = intOf(ChildDB, QStringLiteral("AnzTb"));
        m_anzVar = intOf(ChildDB, QStringLiteral("AnzVar"));
    } else {
        m_zielTyp = 0;
    }
}

void TRlyBahnBahnenForm::ChildDBNewRecord()
{
    RlyWKDaten->SetBahnenDefaults(ChildDB);
    ChildDB.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(m_newNr);
    // A new course has no earlier number, so old and new are set equal.
    m_oldNr = m_newNr;
    ChildDB.FieldByName(QStringLiteral("Bez")).SetAsString(Translate(QStringLiteral("Bahn")) + QStringLiteral(" ")
                                                          + QString::number(m_newNr));
    // An empty finish type may arrive as a negative number, which the list of texts has no entry
    // for; it is replaced by 0.
    ChildDB.FieldByName(QStringLiteral("ZielTyp")).SetAsInteger(m_zielTyp < 0 ? 0 : m_zielTyp);
    // A new course takes over finish, start code, parts and variants from the course that was
    // current. If 3 was current with AnzTb 4 and 7 is the next number, course 7 starts with 4
    // parts. Course number 1 keeps the defaults set above.
    if (m_newNr > 1) {
        ChildDB.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(m_zielStr);
        ChildDB.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(m_startCode);
        ChildDB.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(m_anzTb);
        ChildDB.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(m_anzVar);
    }
    // The row is in insert state now, so this call hides the part grid.
    SetBahnTeilFilter();
    TChildForm::ChildDBNewRecord();
}

void TRlyBahnBahnenForm::ChildDBAfterPost()
{
    // A course of one variant needs no distribution: the runners of its legs
    // get variant A before the next course is entered.
    if (FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzVar"))) == 1)
        fillSingleVariants(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("BahnNr"))));
    TChildForm::ChildDBAfterPost();
}

void TRlyBahnBahnenForm::fillSingleVariants(int bahnNr)
{
    QList<int> kats;
    KatDB.Refresh();
    for (KatDB.First(); !KatDB.Eof(); KatDB.Next())
        for (int leg = 1; leg <= MaxLegs; ++leg)
            if (FieldAsIntDef(KatDB.FieldByName(QStringLiteral("BahnNr%1").arg(leg))) == bahnNr) {
                kats << FieldAsIntDef(KatDB.FieldByName(QStringLiteral("KatNr")));
                // One matching leg is enough. Leaving the inner loop keeps a category with the
                // course on several legs from entering the list more than once.
                break;
            }
    if (kats.isEmpty())
        return;
    // Local tables, opened only when a category uses the course and gone when the method ends.
    db::Table teiln;
    db::Table teilnSt;
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
        OpenTable(*table);
    }
    FillSingleVariants(KatDB, RptDB, teiln, teilnSt, kats);
}

void TRlyBahnBahnenForm::BeforePostCheck()
{
    for (const char *name : {"BahnNr", "Bez", "AnzVar", "AnzTb"})
        CheckRequiredField(ChildDB.FieldByName(QLatin1String(name)));
    db::Field &nr = ChildDB.FieldByName(QStringLiteral("BahnNr"));
    CheckUniqueField(nr, QString(), {}, QStringLiteral("Bahn-Nr. schon vorhanden"));
    // Categories refer to a course by its number. If course 3 is used and gets the number 5, their
    // legs would still point to 3, so the change is refused. A new course cannot be in use under
    // an old number and skips the test.
    if (ChildDB.State() == db::dsEdit && nr.AsInteger() != m_oldNr && CourseInUse(KatDB, m_oldNr))
        RefuseField(nr, QStringLiteral("Bahn wird noch verwendet"));
    db::Field &start = ChildDB.FieldByName(QStringLiteral("StartCodeNr"));
    const int startCode = FieldAsIntDef(start);
    // A start code of 0 or below means that the course has none, and neither check applies. A
    // given code must lie in 1 to 9 and also exist in PosBes: 12 fails the first test, and 7
    // passes only if PosBes has a row for it.
    if (startCode > 0) {
        if (startCode > 9)
            RefuseField(start, QStringLiteral("Fuer den Start sind die Codenummern 1 - 9 reserviert."));
        if (!PosBesDB.Locate(QStringLiteral("CodeNr"), startCode))
            RefuseField(start, QStringLiteral("Code-Nr. unbekannt"));
    }
    CheckFieldRange(ChildDB.FieldByName(QStringLiteral("AnzVar")), 1, MaxVariants);
    CheckFieldRange(ChildDB.FieldByName(QStringLiteral("AnzTb")), 1, MaxCourseParts);
    // Shown only after the checks above have passed. It informs the user and does not stop the
    // post.
    if (CardsRead)
        ShowInfo(QStringLiteral("Warnung"), WarnungText);
}

void TRlyBahnBahnenForm::BeforeDeleteCheck()
{
    const int nr = intOf(ChildDB, QStringLiteral("BahnNr"));
    if (CourseInUse(KatDB, nr))
        RefuseField(ChildDB.FieldByName(QStringLiteral("BahnNr")), QStringLiteral("Bahn wird noch verwendet"));
    // The parts go before the course, and through the second cursor, so that the rows shown in the
    // part grid are not moved. The use check must stay ahead of this, or a refused deletion would
    // already have removed the parts.
    DeleteCourseParts(BahnTeil2DB, nr);
}

void TRlyBahnBahnenForm::DeleteRecord()
{
    {
        // The course and its part rows go together, or neither.
        db::Transaction tx(*ChildDB.GetDatabase());
        try {
            // BeforeDeleteCheck, which deletes the part rows, has to run within this call, since
            // only then do both deletions belong to the transaction.
            TChildForm::DeleteRecord();
            tx.commit();
        } catch (...) {
            BahnTeil2DB.Refresh();
            throw;
        }
    }
    BahnTeil2DB.Refresh();
    // The cursor now stands on another course or on none, and the part grid has to follow even if
    // the number compares equal.
    m_filteredNr = -2;
    SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::PostRecord()
{
    // The text of an open part cell belongs to its part, also when the start
    // of the part's edit was refused (the course is in edit then): it is
    // tried again, and a refusal keeps it on screen and posts nothing.
    BahnteilDBGrid->CommitEditor();
    if (editing(BahnTeilDB)) {
        // Tells the AfterPost handler of the part table to leave the course alone. It would
        // otherwise post or cancel the course before the checks and steps of the base class's
        // PostRecord.
        m_postingParts = true;
        try {
            BahnTeilDB.Post();
        } catch (...) {
            // Without this reset a refused part would leave the flag set, and later posts of
            // single parts would no longer close the course's edit.
            m_postingParts = false;
            throw;
        }
        m_postingParts = false;
    }
    // The course may have nothing to save, for example after a post of the part alone. Text still
    // open in a cell of the course grid counts as something to save.
    if (editing(ChildDB) || (Grid && Grid->EditorChanged()))
        TChildForm::PostRecord();
}

void TRlyBahnBahnenForm::CancelRecord()
{
    if (editing(BahnTeilDB)) {
        // The part's edit is dropped before the course's, so the BeforeCancel handler of the
        // course table finds no open part row. Removing the editor first keeps its text from
        // reaching the row.
        BahnteilDBGrid->DropEditor();
        m_postingParts = true;
        BahnTeilDB.Cancel();
        m_postingParts = false;
    }
    TChildForm::CancelRecord();
}

// ---- Commands ------------------------------------------------------------------------------------

void TRlyBahnBahnenForm::miSuchenClick()
{
    ExecModal(new TSuchBahnForm(this, ChildDB));
    // The search dialog works on ChildDB itself and may have moved it, so the parts are read again
    // when it closes.
    m_filteredNr = -2;
    SetBahnTeilFilter();
    FocusWindow();
}

void TRlyBahnBahnenForm::miBahnDuplizierenClick()
{
    if (ChildDB.IsEmpty())
        return;
    const int nr = intOf(ChildDB, QStringLiteral("BahnNr"));
    BahnteilDBGrid->setUpdatesEnabled(false);
    int newNr = -1;
    try {
        // The copy is made through the second cursors, so the grids do not run through the rows
        // while it is written. ChildDB learns of the new course only by the Refresh below, which
        // must come before Locate.
        newNr = DuplicateCourse(*RlyWKDaten, RptDB, BahnTeil2DB, nr);
    } catch (...) {
        // Drawing has to be switched on again on the failure path too, or the part grid would stay
        // frozen. The refresh brings both cursors back in line with what is stored.
        BahnteilDBGrid->setUpdatesEnabled(true);
        RptDB.Refresh();
        BahnTeil2DB.Refresh();
        throw;
    }
    BahnteilDBGrid->setUpdatesEnabled(true);
    ChildDB.Refresh();
    ChildDB.Locate(QStringLiteral("BahnNr"), newNr);
    m_filteredNr = -2;
    SetBahnTeilFilter();
}

void TRlyBahnBahnenForm::miBahnteilCopyClick()
{
    if (BahnTeilDB.IsEmpty())
        return;
    BahnTeil2DB.Refresh();
    // Copying stores no values. It only places BahnTeil2DB on the chosen part, and the paste reads
    // from there, so that cursor must stay on this row until then.
    if (!BahnTeil2DB.Locate(QStringLiteral("IdNr"), intOf(BahnTeilDB, QStringLiteral("IdNr"))))
        return;
    m_canPaste = true;
    miBAhnTeilPaste->setEnabled(true);
}

void TRlyBahnBahnenForm::miBAhnTeilPasteClick()
{
    if (BahnTeilDB.IsEmpty() || BahnTeil2DB.IsEmpty())
        return;
    // These fields say which part a row is and must survive the paste. Pasting course 1, part 1,
    // variant A onto course 2, part 3, variant B changes the length, climb and controls, but the
    // row remains 2, 3, B.
    const QStringList kept{QStringLiteral("IdNr"), QStringLiteral("BahnNr"), QStringLiteral("TbNr"),
                           QStringLiteral("Var")};
    QVariantList values;
    for (const QString &k : kept)
        values << BahnTeilDB.FieldByName(k).Value();
    // Starts the course's edit as well, through BeforeEdit. The Post below ends it again through
    // AfterPost, unless the course was new.
    BahnTeilDB.Edit();
    CopyFieldValues(BahnTeil2DB, BahnTeilDB);
    for (int i = 0; i < kept.size(); ++i)
        BahnTeilDB.FieldByName(kept.at(i)).SetValue(values.at(i));
    BahnTeilDB.Post();
    BahnTeilDB.Refresh();
    UpdateActions();
}

void TRlyBahnBahnenForm::BahnTeilDBGridEditButtonClick()
{
    if (!BahnPostenForm || BahnTeilDB.IsEmpty())
        return;
    // The dialog runs its own event loop, during which the window can be destroyed. The pointer
    // turns null if the dialog goes, and the grid is tested after exec before it is used again.
    QPointer<TBahnPostenForm> dialog = BahnPostenForm;
    if (dialog->exec() != QDialog::Accepted || !BahnteilDBGrid)
        return;
    // The row shows the codes chosen at once, as it shows a typed value;
    // they are stored with the row.
    if (editing(BahnTeilDB))
        bahnTeilCalcFields();
    BahnteilDBGrid->viewport()->update();
}

bool TRlyBahnBahnenForm::RecordModified() const
{
    // A change to a part alone leaves the course unmodified, though in edit, so the part table has
    // to be asked too, or the change would not count as unsaved.
    return TChildForm::RecordModified() || (editing(BahnTeilDB) && BahnTeilDB.Modified());
}

// ---- Grid layouts -------------------------------------------------------------------------------

void TRlyBahnBahnenForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    IniFile ini(SettingsFileName());
    // The suffix gives the part grid a section of its own, apart from the one named by SectionName
    // alone. Saving, loading and resetting must use the same name.
    const QString section = SectionName() + QStringLiteral("2");
    BahnteilDBGrid->SaveLayout(ini, section);
    ini.writeInteger(section, QStringLiteral("BahnteilDBGrid.Height"), BahnteilDBGrid->height());
    ini.save();
}

void TRlyBahnBahnenForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(SettingsFileName());
    const QString section = SectionName() + QStringLiteral("2");
    BahnteilDBGrid->LoadLayout(ini, section);
    // 0 means that no height was stored, and the splitter then keeps its present division.
    const int height = ini.readInteger(section, QStringLiteral("BahnteilDBGrid.Height"), 0);
    if (height > 0) {
        QList<int> sizes = ui->Splitter->sizes();
        if (sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            // The part grid gets its stored height and the course grid the rest, but at least 50.
            // With 600 in total, a stored 200 gives 400 and 200; a stored 580 asks for 50 and 580,
            // which the splitter fits to the space it has.
            ui->Splitter->setSizes({qMax(total - height, 50), height});
        }
    }
}

void TRlyBahnBahnenForm::ResetGridLayout()
{
    {
        IniFile ini(SettingsFileName());
        // This also removes the stored height of the part grid, which is kept in the same section.
        ini.eraseSection(SectionName() + QStringLiteral("2"));
        ini.save();
    }
    TChildForm::ResetGridLayout();
    BahnteilDBGrid->RestoreDesignLayout();
}

} // namespace rdesk
