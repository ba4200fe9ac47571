/*
 * Ties the PosBes table to a grid and puts the rules of a control between them: codes are checked
 * before a post or delete, and a new record gets a proposed code with a matching description.
 * Changes of cell focus or data end in ChildDBGridColEnter, which decides whether the symbol
 * palette shows, while clicks and keys on symbol cells are caught by the event filter and may open
 * the route dialog. A report command sets ReportNumber, the range dialog marks the codes, and
 * BuildReport branches on that number. ChildDB is the cursor being edited; RptDB is a second one
 * on the same table, so reports can search without moving the grid's row.
 */
#include "courses/network/RlyBahnPosBes.h"

#include "courses/descriptions/IOFPal.h"
#include "courses/descriptions/IOFSheetBox.h"
#include "courses/descriptions/IOFSymDelegate.h"
#include "courses/descriptions/IOFSymDlgs.h"
#include "courses/model/CourseCommands.h"
#include "courses/model/Iofsym.h"
#include "courses/network/BerPosten.h"
#include "courses/network/PostenNetz.h"
#include "courses/network/PostenReports.h"
#include "courses/network/SuchPosten.h"

#include "data/Allgemein.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"

#include "frame/GridReads.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include "ui_RlyBahnPosBes.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>

namespace rdesk {

namespace {

// The place in this list is the value stored in PTyp: 0, 1 or 2. Other methods compare PTyp with 2
// for a marked route, so a new order would change the meaning of stored records.
const QStringList KindTexts{QStringLiteral("Posten"), QStringLiteral("Start"), QStringLiteral("Pflichtstrecke")};
const QStringList SymbolFields{QStringLiteral("IOFSymC"), QStringLiteral("IOFSymD"), QStringLiteral("IOFSymE"),
                               QStringLiteral("IOFSymF"), QStringLiteral("IOFSymG"), QStringLiteral("IOFSymH")};
// Used for the default row height and again in ChildDBGridColEnter, which sets a row back to it;
// both must agree.
constexpr int kRowHeight = 24;

// Report field ids of the window's reports.
enum : int { rfKatLang = 3, rfBahnNr = 10, rfBez = 27, rfCodeNr = 61, rfPBes = 71 };

// The description proposed for a new control of `code`.
QString ProposedPostenBes(int code)
{
    // ChildDBCodeNrChange compares the description with this text character by character, so the
    // proposal must be built here and nowhere else.
    return Translate(QStringLiteral("Posten")) + QStringLiteral(" ") + QString::number(code);
}

} // namespace

TRlyBahnPostennetzForm::TRlyBahnPostennetzForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnPostennetzForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 3010;
    miSuchen->setToolTip(QStringLiteral("Posten suchen"));
    miInsert->setToolTip(QStringLiteral("Neuer Posten"));
    miDelete->setToolTip(QStringLiteral("Posten loeschen"));
    miOptions->menuAction()->setVisible(false);
    miLabelReport->setVisible(false);
    miInterfaceReport->setVisible(false);
    miRptBahnen = AddReportCommand(*this, "miRptBahnen", QStringLiteral("&Bahnen"),
                                   QStringLiteral("Uebersicht Bahnen/Kategorien pro Posten"),
                                   QStyle::SP_FileDialogListView, "tbRptBahnen");
    connectGuarded(miRptBahnen, &QAction::triggered, this, &TRlyBahnPostennetzForm::miRptBahnenClick);
    miReportIOFSym = AddReportCommand(*this, "miReportIOFSym", QStringLiteral("&IOF-Symbole"),
                                      QStringLiteral("Postenbeschreibung mit IOF-Symbolen"),
                                      QStyle::SP_FileDialogDetailedView, "tbReportIOFSym");
    connectGuarded(miReportIOFSym, &QAction::triggered, this, &TRlyBahnPostennetzForm::miReportIOFSymClick);
    // Cuts the action's connections to this window first, so that a click on print runs
    // miPrintClick alone; that method hands grid reports on to miDruckerReportClick itself.
    miDruckerReport->disconnect(this);
    connectGuarded(miDruckerReport, &QAction::triggered, this, &TRlyBahnPostennetzForm::miPrintClick);
    IOFBox = new TIOFSheetBox(centralWidget());
    EditRoute = [this](db::DataSet &posBes) { return EditIOFSymRoute(this, posBes); };
    // The grid's titles, widths and kind texts, before the grid meets its table.
    TPmDBGrid *grid = ui->ChildDBGrid;
    const std::pair<const char *, std::pair<const char *, int>> titles[] = {
        {"CodeNr", {"Nr", 42}}, {"PTyp", {"Typ", 103}}, {"PBes", {"Beschreibung (Text)", 206}}};
    for (const auto &[field, title] : titles) {
        // Columns are looked up by field name, so their order in the form does not matter here.
        TPmDBColumn &c = grid->Column(grid->ColumnOfField(QLatin1String(field)));
        c.Title = Translate(QLatin1String(title.first));
        c.Width = title.second;
    }
    for (const char *field : {"IOFSymC", "IOFSymD", "IOFSymE", "IOFSymF", "IOFSymG", "IOFSymH"}) {
        TPmDBColumn &c = grid->Column(grid->ColumnOfField(QLatin1String(field)));
        // The last letter is the title: IOFSymC becomes C.
        c.Title = QLatin1String(field).right(1);
        c.Width = 24;
    }
    TPmDBColumn &kind = grid->Column(grid->ColumnOfField(QStringLiteral("PTyp")));
    for (const QString &t : KindTexts)
        kind.PickList << Translate(t);
    // The changed columns go in as a copy, so the list handed over is not the model's own.
    grid->SetColumns(QList<TPmDBColumn>(grid->Model()->Columns()));
    // The symbols as pictures, one row as high as a symbol cell.
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The delegate holds no data. It asks for the text of a cell by row and column, and for
    // IOFSymWert of the same row, through these two callbacks; both end in cellText. A column
    // without a field gives an empty text.
    auto *symbols = new TIOFSymDelegate(
        grid, [this](int row, int column) {
            db::Field *f = ui->ChildDBGrid->Model()->FieldOf(column);
            return f ? cellText(row, f->FieldName()) : QString();
        },
        [this](int row) { return cellText(row, QStringLiteral("IOFSymWert")); });
    for (const QString &field : SymbolFields)
        grid->setItemDelegateForColumn(grid->ColumnOfField(field), symbols);
    // The thick rules of a printed sheet: around column C, after F and after H.
    symbols->ThickLeft = {grid->ColumnOfField(QStringLiteral("IOFSymC"))};
    symbols->ThickRight = {grid->ColumnOfField(QStringLiteral("IOFSymC")), grid->ColumnOfField(QStringLiteral("IOFSymF")),
                           grid->ColumnOfField(QStringLiteral("IOFSymH"))};
    // While the window is still being created, focus changes are ignored, as the tables and the
    // palette may not be there yet.
    connect(grid, &TPmDBGrid::cellChanged, this, [this] {
        if (!Creating)
            runGuarded([this] { ChildDBGridColEnter(); });
    });
    // The filter sits on both objects because Qt delivers mouse events to the viewport and key
    // events to the grid itself.
    grid->viewport()->installEventFilter(this);
    grid->installEventFilter(this);
    // Keeps the code as it was before the edit. BeforePostCheck needs it to see whether the code
    // was changed and to look up the uses of the old one.
    ChildDB.BeforeEdit.add([this](db::DataSet &) { m_oldCode = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("CodeNr"))); });
}

// Defined here because the unique_ptr needs the complete type of the form to delete it, and the
// header only declares that type.
TRlyBahnPostennetzForm::~TRlyBahnPostennetzForm() = default;

void TRlyBahnPostennetzForm::AttachTables()
{
    // The palette lives as long as the window; made after the window's texts
    // are translated, as it translates its own.
    if (!Palette)
        Palette = new TIOFSymPalette(this);
    Grid = ui->ChildDBGrid;
    // ChildDB and RptDB both stand on PosBes. With a cursor of its own, a report can Locate codes
    // while the record in the grid stays where it is.
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "PosBes"}, {&RptDB, "PosBes"},
                               {&BahnenDB, "Bahnen"}, {&BahnTeilDB, "BahnTeil"}, {&KatDB, "Kat"},
                               {&PosReservDB, "PosReserv"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyBahnPostennetzForm::OpenTables()
{
    for (db::Table *t : {&BahnenDB, &BahnTeilDB, &KatDB, &ChildDB, &RptDB, &PosReservDB})
        OpenTable(*t);
}

void TRlyBahnPostennetzForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB, &BahnTeilDB, &KatDB, &PosReservDB})
        CloseTable(*t);
}

void TRlyBahnPostennetzForm::InitView()
{
    DeleteQuestion = QStringLiteral("Posten wirklich loeschen?");
    m_code = new TPmFieldEXInteger(this);
    m_code->ValidLength = 3;
    m_code->ShowNull = false;
    m_code->SetField(ChildDB, QStringLiteral("CodeNr"));
    db::Field &typ = ChildDB.FieldByName(QStringLiteral("PTyp"));
    typ.OnGetText = [](db::Field &f, QString &text, bool) {
        const int v = f.IsNull() ? -1 : f.AsInteger();
        // Null and negative values show nothing; a number past the end of the list, such as 5,
        // shows the first text.
        text = v < 0 ? QString() : Translate(KindTexts.value(v, KindTexts.front()));
    };
    typ.OnSetText = [](db::Field &f, const QString &text) {
        // Text that fits no kind is stored as 0. The comparison uses the translated texts, as the
        // pick list does, and ignores case and outer blanks, so " start " is stored as 1 when the
        // text is shown untranslated.
        int v = 0;
        for (int k = 0; k < KindTexts.size(); ++k) {
            if (Translate(KindTexts.at(k)).compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                v = k;
        }
        f.SetAsInteger(v);
    };
    // Fires for changes made by code as well as by typing; ChildDBNewRecord has to allow for that
    // when it fills in the proposal.
    ChildDB.FieldByName(QStringLiteral("CodeNr")).OnChange.add([this](db::Field &) {
        if (!Creating)
            ChildDBCodeNrChange();
    });
    fld_indexname->setVisible(false); // the controls stay in the order of their codes
    TChildForm::InitView();
    FocusFirstField();
    CheckIOFFontsWhenShown(this);
}

void TRlyBahnPostennetzForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    // Worked out before the record is inserted and kept in m_newCode, from where ChildDBNewRecord
    // takes it.
    m_newCode = NextAutoId(ChildDB, QString(), 1);
}

void TRlyBahnPostennetzForm::ChildDBNewRecord()
{
    NavWKDaten->SetPosBesDefaults(ChildDB);
    // The old proposal must be emptied before CodeNr is set: setting it runs ChildDBCodeNrChange,
    // which returns at once on an empty proposal. Otherwise the text proposed for an earlier
    // record would take part in the comparison.
    m_proposedBes.clear();
    ChildDB.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(m_newCode);
    m_proposedBes = ProposedPostenBes(m_newCode);
    ChildDB.FieldByName(QStringLiteral("PBes")).SetAsString(m_proposedBes);
    m_oldCode = m_newCode;
    TChildForm::ChildDBNewRecord();
}

// The proposed code is only a proposal: the code typed over it gives the
// description ("Posten 61" for 61, not the "Posten 60" of the proposal),
// unless the user has written a description of his own.
void TRlyBahnPostennetzForm::ChildDBCodeNrChange()
{
    // Restricted to inserts, so changing the code of an existing control leaves its description as
    // it is.
    if (ChildDB.State() != db::dsInsert || m_proposedBes.isEmpty())
        return;
    const db::Field &code = ChildDB.FieldByName(QStringLiteral("CodeNr"));
    db::Field &bes = ChildDB.FieldByName(QStringLiteral("PBes"));
    // Any difference from the last proposal counts as the user's own text and ends the following
    // for this change.
    if (code.IsNull() || bes.AsString() != m_proposedBes)
        return;
    // The proposal is renewed together with the field, so the next change of the code is compared
    // with the new text. Typing 6 and then 61 moves both from "Posten 6" to "Posten 61".
    m_proposedBes = ProposedPostenBes(code.AsInteger());
    bes.SetAsString(m_proposedBes);
}

void TRlyBahnPostennetzForm::BeforePostCheck()
{
    db::Field &code = ChildDB.FieldByName(QStringLiteral("CodeNr"));
    CheckRequiredField(code);
    if (ChildDB.FieldByName(QStringLiteral("PBes")).AsString().isEmpty())
        RefuseField(ChildDB.FieldByName(QStringLiteral("PBes")), QStringLiteral("unvollstaendige Eingabe"));
    int low = 0;
    int high = 0;
    // The permitted range depends on the kind, so a record whose kind alone was changed can fail
    // on a code that was in range before.
    CodeRangeOfKind(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("PTyp"))), low, high);
    CheckFieldRange(code, low, high);
    CheckUniqueField(code, QString(), {}, QStringLiteral("Code-Nr. schon vorhanden"));
    // The old code is looked up, not the new one, because courses refer to the number as it was.
    // When the code is unchanged the check is left out, so the description and symbols of a
    // control in use can still be edited.
    if (ChildDB.State() == db::dsEdit && code.AsInteger() != m_oldCode)
        CheckCodeInUse(m_oldCode);
}

void TRlyBahnPostennetzForm::BeforeDeleteCheck()
{
    CheckCodeInUse(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("CodeNr"))));
}

void TRlyBahnPostennetzForm::CheckCodeInUse(int code)
{
    // Searches courses, course parts and spare-control pairs; the answer also picks the message.
    const TCodeUse use = FindCodeUse(BahnenDB, BahnTeilDB, &PosReservDB, code);
    if (use == TCodeUse::None)
        return;
    ShowError(CodeUseMessage(use));
    FocusField(ChildDB.FieldByName(QStringLiteral("CodeNr")));
    // Must come last: it leaves the method by an exception, and that is what stops the post or
    // delete that asked.
    silentAbort();
}

void TRlyBahnPostennetzForm::miSuchenClick()
{
    // The dialog works on ChildDB itself. Its result is the new position of that cursor, so no
    // value is read back here.
    ExecModal(new TSuchPostenForm(this, ChildDB));
    FocusWindow();
}

// ---- Reports ------------------------------------------------------------------------------------
void TRlyBahnPostennetzForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The window's two report commands follow the standard one, so the base class has to set that
    // one first.
    miRptBahnen->setEnabled(miReport->isEnabled());
    miReportIOFSym->setEnabled(miReport->isEnabled());
    miInterfaceReport->setEnabled(false);
    if (IsReportMode()) {
        // The sheet has no report grid to publish, lay out or zoom.
        miPublishReport->setEnabled(ReportNumber != 2);
        miReportLayout->setEnabled(ReportNumber != 2);
        fld_ZoomFaktor->setEnabled(ReportNumber != 2);
    }
}

void TRlyBahnPostennetzForm::CreateRangeDialog()
{
    // Made at the first report and kept. BuildReport reads the marked codes from it after it has
    // closed, so it must outlive its exec().
    if (!RangeDialog)
        RangeDialog = new TBereichPostenForm(this);
}

bool TRlyBahnPostennetzForm::AskReportRange()
{
    // The standard report command is kind 1. Kinds 2 and 3 set their own number and hand their own
    // question to RunReportCommand. A window without a range dialog counts as cancelled.
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    return RangeDialog && RangeDialog->exec() == QDialog::Accepted;
}

void TRlyBahnPostennetzForm::miRptBahnenClick()
{
    // Number and title are set before the command runs, since BuildReport and UpdateActions branch
    // on the number.
    ReportNumber = 3;
    ReportTitle = Translate(QStringLiteral("Uebersicht Bahnen/Kategorien pro Posten"));
    RunReportCommand([this] { return RangeDialog && RangeDialog->exec() == QDialog::Accepted; });
}

void TRlyBahnPostennetzForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyBahnPostennetzForm::AddPostenZeile(int code)
{
    QString row;
    ChildDBReport->NewLineRow(1, row);
    // A marked code that RptDB no longer holds still gets a row, with empty cells, so the list
    // keeps one row per marked code.
    if (RptDB.Locate(QStringLiteral("CodeNr"), code)) {
        ChildDBReport->SetLineCell(1, row, FieldIntToRptStr(RptDB.FieldByName(QStringLiteral("CodeNr")), false),
                                   rfCodeNr, 0);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("PBes")).AsString(), rfPBes, 0);
    }
    ChildDBReport->AddLineRow(1, row);
}

void TRlyBahnPostennetzForm::AddTotalRows(int listed)
{
    ChildDBReport->AddBlankRow();
    QString row;
    ChildDBReport->NewLineRow(1, row);
    ChildDBReport->SetLineCell(1, row,
                               Translate(QStringLiteral("Anzahl Posten gesamt:")) + QStringLiteral("  ")
                                   + QString::number(listed) + u'/' + QString::number(RptDB.RecordCount()),
                               rfPBes, 0);
    ChildDBReport->AddLineRow(1, row);
    ChildDBReport->AddBlankRow();
}

void TRlyBahnPostennetzForm::miReportIOFSymClick()
{
    // When the current record cannot be left, the command ends before number and title are
    // touched, so a report already open keeps its own.
    if (!CanLeaveRecord())
        return;
    ReportNumber = 2;
    ReportTitle = WorkCaption;
    RunReportCommand([this] { return RangeDialog && RangeDialog->exec() == QDialog::Accepted; });
}

void TRlyBahnPostennetzForm::miPrintClick()
{
    // The sheet is printed only while its box is showing and holds a list; in all other cases the
    // report grid is printed.
    if (ReportNumber == 2 && !IOFBox->isHidden() && IOFBox->List()) {
        PrintIOFSheets(*IOFBox->List(), ReportTitle, AskPrintDialog);
        return;
    }
    miDruckerReportClick();
}

void TRlyBahnPostennetzForm::SwitchToReportMode()
{
    if (Palette)
        Palette->hide();
    TChildForm::SwitchToReportMode();
}

void TRlyBahnPostennetzForm::SwitchToWorkMode()
{
    if (IOFBox && !IOFBox->isHidden()) {
        IOFBox->Release();
        IOFBox->hide();
    }
    TChildForm::SwitchToWorkMode();
}

void TRlyBahnPostennetzForm::BuildReport()
{
    // The branches below differ in where they write: kind 2 fills the sheet box and hides the
    // report grid, kind 3 writes a block per control into the grid, and other numbers give the
    // plain list. Without a range dialog the list of codes is empty.
    TChildForm::BuildReport();
    const QList<int> codes = RangeDialog ? RangeDialog->MarkedCodes() : QList<int>();
    if (ReportNumber == 2) {
        // These cursors are separate from ChildDB, so they are refreshed before the sheet reads
        // from them.
        RptDB.Refresh();
        BahnenDB.Refresh();
        TIOFAusgabeliste &list = IOFBox->Begin(false);
        TIOFAusgabe &sheet = list.Add(IOFBox->Sheets(), ChildDBReport);
        sheet.SetHeaderTexts(QString(), QString(), QString(), WorkCaption, QString());
        // Codes no longer in the table are left out here, unlike in the grid reports, where they
        // leave an empty row. The controls go in with position 0, while the course sheets number
        // theirs from 1.
        for (int code : codes)
            if (RptDB.Locate(QStringLiteral("CodeNr"), code))
                sheet.AddPosten(0, &RptDB);
        // The finish row of the first course, if there is one.
        BahnenDB.First();
        // An event without courses has no finish to describe, so both values are 0.
        if (BahnenDB.IsEmpty())
            sheet.SetHeaderValues(0, 0);
        else
            sheet.SetHeaderValues(FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("ZielTyp"))),
                                  FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("ZielStr"))));
        ChildDBReportView->hide();
        // The box stays hidden when Build reports that it made nothing to show.
        if (IOFBox->Build())
            IOFBox->show();
        return;
    }
    if (ReportNumber != 3) {
        for (int code : codes)
            AddPostenZeile(code);
        AddTotalRows(int(codes.size()));
        return;
    }
    for (db::Table *t : {&BahnenDB, &BahnTeilDB, &KatDB})
        t->Refresh();
    const int perRow = ChildDBReport->CountLineFields(3, rfKatLang);
    // Loaded once before the loop over the codes; after that each control is matched in memory,
    // and RptDB is the one cursor that still moves.
    const QList<TCourseOfControls> courses = LoadCoursesOfControls(BahnenDB, BahnTeilDB, KatDB);
    for (int code : codes) {
        // The 10 is a fixed figure, not the number of rows this control will take.
        ChildDBReport->AddKeepTogether(10);
        AddPostenZeile(code);
        for (const TCourseOfControls &course : courses) {
            // The set covers the codes of all parts and variants, so a course is listed even if
            // one variant alone visits the control.
            if (!course.Codes.contains(code))
                continue;
            QString row;
            ChildDBReport->NewLineRow(2, row);
            ChildDBReport->SetLineCell(2, row, IntToRptStr(course.BahnNr, false), rfBahnNr, 0);
            ChildDBReport->SetLineCell(2, row, course.Bez, rfBez, 0);
            ChildDBReport->AddLineRow(2, row);
            for (const QStringList &names : NamesInRows(course.KatLang, perRow)) {
                ChildDBReport->NewLineRow(3, row);
                // Repeated cells count from 1, single ones use 0. Five names at three to a row
                // fill columns 1 to 3, then columns 1 and 2 of a second row.
                for (int k = 0; k < names.size(); ++k)
                    ChildDBReport->SetLineCell(3, row, names.at(k), rfKatLang, k + 1);
                ChildDBReport->AddLineRow(3, row);
            }
        }
        ChildDBReport->AddBlankRow();
    }
    AddTotalRows(int(codes.size()));
}

// ---- Symbol columns ------------------------------------------------------------------------------

bool TRlyBahnPostennetzForm::IsSymbolField(const QString &fieldName)
{
    return SymbolFields.contains(fieldName, Qt::CaseInsensitive);
}

QString TRlyBahnPostennetzForm::cellText(int row, const QString &field)
{
    // Painting can ask for a cell while the table is closed; such a cell is empty.
    if (!ChildDB.Active())
        return QString();
    db::Field *f = ChildDB.FindField(field);
    if (!f)
        return QString();
    // The current row shows what is being entered.
    if (row == ui->ChildDBGrid->Model()->CurrentRow())
        return f->IsNull() ? QString() : f->AsString();
    if (row < 0 || row >= ChildDB.RecordCount())
        return QString();
    // Painted: a row that cannot be read now (another desk's lock) shows
    // what it showed last, as the grid's other cells do.
    static constexpr int kRememberedCells = 16384;
    // The record's bookmark id is the key, not the row number, so a remembered text stays with its
    // record when rows are inserted, deleted or moved.
    const std::pair<qint64, int> key{ChildDB.BookmarkAt(row).id, f->Index()};
    QString text;
    // A cell that was never read before has no remembered text and is painted empty.
    if (ReadForPaint([&] { text = ChildDB.DisplayTextAt(row, f->Index()); }) != TGridRead::Done)
        return m_painted.value(key);
    // Bounds the memory: at 16384 entries the whole store is dropped before a new key goes in,
    // while known keys are overwritten in place. With the six symbol fields and IOFSymWert that is
    // room for about 2340 rows.
    if (m_painted.size() >= kRememberedCells && !m_painted.contains(key))
        m_painted.clear();
    m_painted.insert(key, text);
    return text;
}

void TRlyBahnPostennetzForm::ChildDBGridColEnter()
{
    TPmDBGrid *grid = ui->ChildDBGrid;
    if (!Palette)
        return;
    if (IsReportMode() || !ChildDB.Active()) {
        Palette->hide();
        return;
    }
    // max() keeps the row of an invalid index, -1, away from rowHeight; the height itself is set
    // for a valid index only.
    if (grid->rowHeight(std::max(grid->currentIndex().row(), 0)) != kRowHeight && grid->currentIndex().isValid())
        grid->setRowHeight(grid->currentIndex().row(), kRowHeight);
    const int column = grid->CurrentColumn();
    db::Field *field = column >= 0 ? grid->Model()->FieldOf(column) : nullptr;
    // Kind 2 is the marked route. Its symbols come from the route dialog, so the palette stays
    // away from such rows.
    const bool route = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("PTyp"))) == 2;
    if (!field || !IsSymbolField(field->FieldName()) || route || ChildDB.IsEmpty()) {
        Palette->hide();
        return;
    }
    // The palette opens beside the row it edits, never over it.
    QRect row;
    if (const QModelIndex cell = grid->currentIndex(); cell.isValid()) {
        const QRect r = grid->visualRect(cell);
        // The rectangle spans the full width of the viewport in screen coordinates, so the palette
        // can keep clear of the whole row and not just the cell. Without a valid cell it stays a
        // null rectangle.
        row = QRect(grid->viewport()->mapToGlobal(QPoint(0, r.top())), QSize(grid->viewport()->width(), r.height()));
    }
    // The column is passed as its letter, E for IOFSymE, together with the IOFSymWert field of the
    // same record.
    Palette->ShowForColumn(field, field->FieldName().right(1), &ChildDB.FieldByName(QStringLiteral("IOFSymWert")), row);
}

void TRlyBahnPostennetzForm::ChildDBGridCellClick(int column)
{
    db::Field *field = ui->ChildDBGrid->Model()->FieldOf(column);
    if (!field || !IsSymbolField(field->FieldName()) || ChildDB.IsEmpty())
        return;
    // Symbol cells of other kinds end here; for them the palette does the work. That lets the
    // event filter ask for the dialog without looking at the kind.
    if (FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("PTyp"))) != 2 || !EditRoute)
        return;
    // The symbols are painted by the delegate, so the viewport is redrawn when the dialog reports
    // a change.
    if (EditRoute(ChildDB))
        ui->ChildDBGrid->viewport()->update();
}

QModelIndex TRlyBahnPostennetzForm::symbolCellAt(const QPoint &pos) const
{
    const QModelIndex index = ui->ChildDBGrid->indexAt(pos);
    const db::Field *field = index.isValid() ? ui->ChildDBGrid->Model()->FieldOf(index.column()) : nullptr;
    return field && IsSymbolField(field->FieldName()) ? index : QModelIndex();
}

void TRlyBahnPostennetzForm::openRouteLater(int column)
{
    // Queued, so the modal dialog does not start inside the event filter while the mouse or key
    // event is still being handled. With the window as context, Qt drops the call if the window is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this, column] { runGuarded([this, column] { ChildDBGridCellClick(column); }); }, Qt::QueuedConnection);
}

bool TRlyBahnPostennetzForm::eventFilter(QObject *watched, QEvent *event)
{
    TPmDBGrid *grid = ui ? ui->ChildDBGrid : nullptr;
    if (!grid || Creating || IsReportMode())
        return TChildForm::eventFilter(watched, event);
    // Double clicks are taken as well, or the grid would handle them. The dialog is asked for on
    // the press alone, so a double click, which begins with a press, opens it once.
    if (watched == grid->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex cell = mouse->button() == Qt::LeftButton ? symbolCellAt(mouse->position().toPoint())
                                                                   : QModelIndex();
        // Other buttons and cells without symbols go on to the grid untouched.
        if (!cell.isValid())
            return false;
        grid->setFocus(Qt::MouseFocusReason);
        // Moving to another cell reaches ChildDBGridColEnter through cellChanged. A click on the
        // current cell changes nothing, so that path has to be called directly.
        if (grid->currentIndex() != cell)
            grid->setCurrentIndex(cell);
        else
            runGuarded([this] { ChildDBGridColEnter(); }); // the palette again, when it was closed
        // The grid stays on the row when a changed record may not be left.
        if (grid->currentIndex() == cell && event->type() == QEvent::MouseButtonPress)
            openRouteLater(cell.column());
        // The click has been dealt with completely; the grid must not see it again.
        return true;
    }
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int column = grid->CurrentColumn();
        const db::Field *field = column >= 0 ? grid->Model()->FieldOf(column) : nullptr;
        // Space and F2 are taken on symbol cells alone; elsewhere they keep their usual effect.
        if ((key == Qt::Key_Space || key == Qt::Key_F2) && field && IsSymbolField(field->FieldName())) {
            openRouteLater(column);
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TRlyBahnPostennetzForm::ChildSrcDataChange()
{
    TChildForm::ChildSrcDataChange();
    // Limited to browse state, so that data changes during an edit or insert do not move or reopen
    // the palette.
    if (!Creating && ChildDB.State() == db::dsBrowse && Palette)
        ChildDBGridColEnter();
}

void TRlyBahnPostennetzForm::hideEvent(QHideEvent *event)
{
    if (Palette)
        Palette->hide();
    TChildForm::hideEvent(event);
}

} // namespace rdesk
