/*
 * Shows the categories of the event in a grid and lets the user give each leg of a category its
 * course, by name or by number. Edits go through ChildDB: a change of leg 1 may fill the other
 * legs, a check runs before the post, and after it runners on one-variant courses get their
 * variant. RptDB is a second cursor on the same category table, so reports and leg counting can
 * move through it while the grid keeps its row. BahnenDB is the shared lookup for names and
 * variant counts, and its position changes with nearly each helper call, so a row must be located
 * again before it is read. Reports follow one path: a range dialog sets ReportNumber, and
 * BuildReport picks the builder by it.
 */
#include "courses/model/RlyBahnKategorien.h"

#include "courses/forking/KombiDb.h"
#include "courses/model/BahnModel.h"
#include "courses/model/CourseCommands.h"
#include "courses/model/Iofsym.h"
#include "courses/model/KatBahnReports.h"
#include "courses/model/RlyBerBahnTz.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"

#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/SuchKat.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include "ui_RlyBahnKategorien.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace rdesk {

namespace {

// Legs count from 1, so leg 3 gives "BahnNr3". legOfColumn() does the reverse by cutting off the
// six letters of the prefix, so the two must change together.
QString legField(int leg)
{
    return QStringLiteral("BahnNr%1").arg(leg);
}

// Report field ids of the window's reports.
enum : int {
    // These ids tie a cell to a column of the report grid. A builder passes them to SetLineCell,
    // and the same id may serve in both line kinds, as rfTeams does in ReportBahnen.
    rfKatLang = 3,
    rfKatNr = 9,
    rfBahnNr = 10,
    rfBez = 27,
    rfLeg = 30,
    rfTeams = 60,
    rfCodeNr = 61,
    rfPBes = 71,
    rfRunners = 81,
};

// A keep-together count as the report row stores it (one byte).
std::uint8_t keepCount(int n)
{
    // Without the clamp a count of 300 would wrap to 44 in one byte; here it becomes 255.
    return std::uint8_t(std::clamp(n, 0, 255));
}

// The course of a leg. A typed course number picks the course with that
// number (a course named exactly like the typed text still wins); any other
// text picks by name as in every lookup column.
class TLegCourseField : public TPmFieldEXBahn
{
public:
    using TPmFieldEXBahn::TPmFieldEXBahn;

protected:
    // Three outcomes: text that exactly names a course goes to the lookup by name, a positive
    // number found in the course table is stored directly, and everything else falls back to the
    // base class. With a course 7 called "Long" and no course called "7", typing "7" stores 7. A
    // number that no course has is treated as a name.
    void SetText(db::Field &field, const QString &text) override
    {
        const QString typed = text.trimmed();
        bool isNumber = false;
        const int nr = typed.toInt(&isNumber);
        int index = -1;
        // The order of the two tests matters: index is set by MatchText and stays -1 unless
        // something was picked. The full comparison is needed on top, because a pick that differs
        // from the typed text must not beat a course number.
        const bool named = MatchText(typed, index) == TLookupMatch::Picked
                           && ListText(index).compare(typed, Qt::CaseInsensitive) == 0;
        if (isNumber && nr > 0 && !named && RefTable() && RefTable()->Locate(QStringLiteral("BahnNr"), nr)) {
            field.SetAsInteger(nr);
            return;
        }
        TPmFieldEXBahn::SetText(field, typed);
    }
};

} // namespace

TRlyBahnKategorienForm::TRlyBahnKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnKategorienForm>())
{
    // Has to come first: the grid used further down is created here.
    ui->setupUi(WorkContent);
    HelpContext = 3070;
    // Categories are added and deleted in their own window.
    for (QAction *a : {miInsert, miDelete})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete})
        b->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    miLabelReport->setVisible(false);
    miSuchen->setToolTip(QStringLiteral("Kategorie suchen"));

    // "Zusammenfassung": the frequency reports.
    miBahnTeilnehmerzahlen = AddReportCommand(*this, "miBahnTeilnehmerzahlen", QStringLiteral("Zusa&mmenfassung"),
                                              QStringLiteral("Teilnehmerzahlen pro Bahn oder Posten"),
                                              QStyle::SP_FileDialogListView, "tbBahnTeilnehmerzahlen");
    connectGuarded(miBahnTeilnehmerzahlen, &QAction::triggered, this,
                   &TRlyBahnKategorienForm::miBahnTeilnehmerzahlenClick);
    // The grid's titles, before the grid meets its table.
    TPmDBGrid *grid = ui->ChildDBGrid;
    for (auto [field, title] : {std::pair{"KatNr", "Nr"}, std::pair{"KatKurz", "Kurz"}, std::pair{"KatLang", "Lang"}})
        grid->Column(grid->ColumnOfField(QLatin1String(field))).Title = Translate(QLatin1String(title));
    // The long name of a category, as "Herren Elite", whole.
    TPmDBColumn &lang = grid->Column(grid->ColumnOfField(QStringLiteral("KatLang")));
    // Widens the column if needed but leaves a wider one as it is. The sample text stands in for a
    // long category name, and 10 pixels are added as margin.
    lang.Width = std::max(lang.Width, grid->fontMetrics().horizontalAdvance(QStringLiteral("Herren Senioren 45")) + 10);
    grid->SetColumns(QList<TPmDBColumn>(grid->Model()->Columns()));
    for (int leg = 1; leg <= MaxLegs; ++leg)
        grid->Column(grid->ColumnOfField(legField(leg))).Title = QString::number(leg);
    // Lets eventFilter() see the grid's keys before the grid does, which is how Backspace and
    // Delete clear a leg.
    ui->ChildDBGrid->installEventFilter(this);
    // Each move of the cell cursor is checked, by mouse or by keyboard, so the cursor cannot rest
    // on a leg the category does not have.
    connect(ui->ChildDBGrid, &TPmDBGrid::cellChanged, this, [this] { KeepLegColumn(); });
}

// Defined here and not in the class because deleting the ui object needs its complete type, which
// comes with the generated ui header included above.
TRlyBahnKategorienForm::~TRlyBahnKategorienForm() = default;

void TRlyBahnKategorienForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // ChildDB and RptDB both open "Kat". ChildDB is the row the user sees and edits; loops and
    // Locate calls for reports belong on RptDB, or the grid would jump.
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "Kat"}, {&RptDB, "Kat"},
                               {&BahnenDB, "Bahnen"}, {&BahnteilDB, "BahnTeil"}, {&TeilnDB, "Teiln"},
                               {&TeilnStDB, "TeilnSt"}, {&PosbesDB, "PosBes"}, {&SITeilnDB, "SITeiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    BahnteilDB.SetIndexName(QStringLiteral("TbNrVar"));
}

void TRlyBahnKategorienForm::OpenTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB, &BahnteilDB, &TeilnDB, &TeilnStDB, &PosbesDB, &SITeilnDB})
        OpenTable(*t);
    // The card table is opened just to learn whether it has rows. The answer is kept in CardsRead
    // for the warning in BeforePostCheck, so cards read later do not show until the tables are
    // opened again.
    CardsRead = !SITeilnDB.IsEmpty();
    CloseTable(SITeilnDB);
    // The handler does nothing while Creating is set, so values set during the window's
    // construction do not fill other legs.
    ChildDB.FieldByName(QStringLiteral("BahnNr1")).OnChange.add([this](db::Field &) {
        if (!Creating)
            runGuarded([this] { ChildDBBahnNr1Change(); });
    });
}

void TRlyBahnKategorienForm::CloseTables()
{
    // SITeilnDB is absent because OpenTables has already closed it.
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB, &BahnteilDB, &TeilnDB, &TeilnStDB, &PosbesDB})
        CloseTable(*t);
}

void TRlyBahnKategorienForm::InitView()
{
    // One lookup field per leg, all on the same BahnenDB. The array counts from 0 and the legs
    // from 1, hence leg - 1. They must exist before ShowLegColumns, which measures the names
    // through the first of them.
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        m_courses[leg - 1] = new TLegCourseField(this);
        m_courses[leg - 1]->ValidLength = 30;
        m_courses[leg - 1]->SetRefTable(&BahnenDB);
        m_courses[leg - 1]->SetField(ChildDB, legField(leg));
        m_courses[leg - 1]->BindColumn(ui->ChildDBGrid, legField(leg));
    }
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                 {QString(), QStringLiteral("KatKurz")});
    ShowLegColumns();
    FocusFirstField();
    CheckIOFFontsWhenShown(this);
}

// Shows as many leg columns as the category with the most legs needs: with categories of 1, 3 and
// 4 legs, columns 1 to 4 are visible. The count is held between 1 and MaxLegs, so an empty table
// still shows one column. RptDB is left at its end, so callers must not rely on its position.
void TRlyBahnKategorienForm::ShowLegColumns()
{
    int legs = 1;
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next())
        legs = std::max(legs, std::clamp(FieldAsIntDef(RptDB.FieldByName(QStringLiteral("AnzL"))), 1, MaxLegs));
    // Wide enough for the longest course name, so that courses whose names
    // differ only at the end can be told apart, also in the open cell
    // editor beside its drop-down button.
    TPmDBGrid *grid = ui->ChildDBGrid;
    int width = 64;
    const QFontMetrics metrics(grid->font());
    QStyleOptionComboBox editor;
    editor.initFrom(grid);
    editor.editable = true;
    // The first lookup stands for all of them, since they share one course table. The style adds
    // the frame and the drop-down button to the bare text size, so the result fits the open editor
    // too.
    for (int i = 0; i < m_courses[0]->ListCount(); ++i) {
        const QSize text(metrics.horizontalAdvance(m_courses[0]->ListText(i)) + 6, metrics.height());
        width = std::max(width, grid->style()->sizeFromContents(QStyle::CT_ComboBox, &editor, text, grid).width());
    }
    // Keeps one very long name from pushing the other legs out of view. Together with the start
    // value, the width asked for lies between 64 and 220 pixels.
    width = std::min(width, 220);
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        const int column = ui->ChildDBGrid->ColumnOfField(legField(leg));
        ui->ChildDBGrid->Column(column).Visible = leg <= legs;
        ui->ChildDBGrid->setColumnHidden(column, leg > legs);
        // A column only grows here: with a wanted width of 150, one of 100 becomes 150 and one of
        // 180 stays, so a width the user has enlarged survives a refresh.
        if (leg <= legs)
            ui->ChildDBGrid->setColumnWidth(column, std::max(ui->ChildDBGrid->columnWidth(column), width));
    }
}

void TRlyBahnKategorienForm::RefreshData()
{
    TChildForm::RefreshData();
    BahnenDB.Refresh();
    RptDB.Refresh();
    for (TPmFieldEXBahn *course : m_courses)
        course->BindColumn(ui->ChildDBGrid, course->Field()->FieldName());
    // Comes last, since the number of columns is read from the refreshed RptDB and their width
    // from the course names.
    ShowLegColumns();
}

// Reads all legs from the edited record and lets CheckLegCourses judge them. An incomplete entry
// is refused at the leg concerned; a doubtful number of variants is put to the user, and answering
// No returns to that leg and calls off the save. The card warning comes after both, so it appears
// for a record that has passed them.
void TRlyBahnKategorienForm::BeforePostCheck()
{
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    TLegCourseNumbers numbers;
    for (int leg = 1; leg <= MaxLegs; ++leg)
        numbers[std::size_t(leg - 1)] = FieldAsIntDef(ChildDB.FieldByName(legField(leg)));
    // Gives the check the variant count of a course, or -1 if the leg has no course or the number
    // is unknown. The count is read straight after Locate, while BahnenDB still stands on that
    // course.
    const TLegCourseCheck check = CheckLegCourses(anzL, numbers, [this](int nr) {
        return nr > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), nr)
                   ? FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("AnzVar")))
                   : -1;
    });
    if (check.kind == TLegCourseCheck::Incomplete) {
        RefuseField(ChildDB.FieldByName(legField(check.leg)), QStringLiteral("unvollstaendige Eingabe"));
    }
    if (check.kind == TLegCourseCheck::AskVariants
        && !AskYesNo(WorkCaption, Translate(QStringLiteral("Anzahl Varianten dieser Bahn:")) + u' ' + QString::number(check.anzVar)
                                      + QStringLiteral("\r\n") + Translate(QStringLiteral("Trotzdem speichern?")))) {
        FocusField(ChildDB.FieldByName(legField(check.leg)));
        silentAbort();
    }
    if (CardsRead)
        ShowInfo(QStringLiteral("Warnung"), QStringLiteral("Es wurden bereits Chips eingelesen.\\\\nWiederholen Sie daher "
                                                           "die Code-Kontrolle in der Chip-Auswertung!"));
}

void TRlyBahnKategorienForm::ChildDBAfterPost()
{
    TChildForm::ChildDBAfterPost();
    // The runners of legs on a course of one variant get variant A: such a
    // course needs no distribution.
    FillSingleVariants(RptDB, BahnenDB, TeilnDB, TeilnStDB, {FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr")))});
}

void TRlyBahnKategorienForm::miSuchenClick()
{
    ExecModal(new TSuchKatForm(this, ChildDB));
    ui->ChildDBGrid->setFocus();
}

// Runs when leg 1 gets another course. FillAllLegs decides from the number of legs, the courses so
// far and the variant count whether the remaining legs are to be filled, and hands the new numbers
// back in the array. The variant count is -1 if leg 1 has no known course.
void TRlyBahnKategorienForm::ChildDBBahnNr1Change()
{
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    TLegCourseNumbers numbers;
    for (int leg = 1; leg <= MaxLegs; ++leg)
        numbers[std::size_t(leg - 1)] = FieldAsIntDef(ChildDB.FieldByName(legField(leg)));
    const int anzVar = numbers[0] > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), numbers[0])
                           ? FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("AnzVar")))
                           : -1;
    if (!FillAllLegs(anzL, numbers, anzVar))
        return;
    // Starts at leg 2 on purpose: writing leg 1 again would set off the change handler that called
    // this method.
    for (int leg = 2; leg <= anzL; ++leg)
        ChildDB.FieldByName(legField(leg)).SetAsInteger(numbers[std::size_t(leg - 1)]);
}

// Takes the course off a leg by storing -1, which the readers here treat as no course, since they
// look up positive numbers alone. The record stays in edit state; nothing is posted here.
void TRlyBahnKategorienForm::ClearLeg(int leg)
{
    if (leg < 1 || leg > MaxLegs || ChildDB.IsEmpty())
        return;
    // Only a record that is merely being viewed is switched to editing; an edit already under way
    // goes on with its other changes.
    if (ChildDB.State() == db::dsBrowse)
        ChildDB.Edit();
    ChildDB.FieldByName(legField(leg)).SetAsInteger(-1);
}

// Returns 0 for a column that is no leg, such as "KatKurz", and for no column at all. "BahnNr3"
// gives 3.
int TRlyBahnKategorienForm::legOfColumn(int column) const
{
    if (column < 0)
        return 0;
    const QString field = ui->ChildDBGrid->Column(column).FieldName;
    return field.startsWith(QLatin1String("BahnNr")) ? field.mid(6).toInt() : 0;
}

// Moves the cursor to the last leg of the category when it stands anywhere else than on one of its
// legs. In a category of 3 legs, a click on the short name or on leg 4 ends on leg 3. SelectField
// may report a cell change again, but then the leg is valid and the second call does nothing.
void TRlyBahnKategorienForm::KeepLegColumn()
{
    // The cell signal is connected in the constructor, before the tables are open, so there may be
    // no record to ask yet.
    if (Creating || !ChildDB.Active() || ChildDB.IsEmpty())
        return;
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    if (anzL < 1 || anzL > MaxLegs)
        return;
    const int leg = legOfColumn(ui->ChildDBGrid->CurrentColumn());
    if (leg < 1 || leg > anzL)
        ui->ChildDBGrid->SelectField(legField(anzL));
}

bool TRlyBahnKategorienForm::eventFilter(QObject *watched, QEvent *event)
{
    // With an open cell editor the two keys must go on deleting characters, so they are taken over
    // only while none is open.
    if (watched == ui->ChildDBGrid && event->type() == QEvent::KeyPress && !ui->ChildDBGrid->OpenEditor()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            const int leg = legOfColumn(ui->ChildDBGrid->CurrentColumn());
            if (leg > 0) {
                runGuarded([this, leg] { ClearLeg(leg); });
                // Reports the key as handled, so the grid does not act on it as well. On a column
                // that is no leg it goes on to the base class.
                return true;
            }
        }
    }
    return TChildForm::eventFilter(watched, event);
}

// ---- Reports ------------------------------------------------------------------------------------
void TRlyBahnKategorienForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miBahnTeilnehmerzahlen->setEnabled(miReport->isEnabled());
    if (IsReportMode()) {
        // InterfaceDataLine writes category rows, which only report 1 has; the two summaries can
        // be published but not written as an interface file.
        miInterfaceReport->setEnabled(ReportNumber == 1);
        miPublishReport->setEnabled(ReportNumber == 1 || ReportNumber == 41 || ReportNumber == 42);
    }
}

void TRlyBahnKategorienForm::CreateRangeDialog()
{
    // Each dialog is created once and used again for later reports.
    if (!KatRange)
        KatRange = new TBereichKatForm(this, false);
    if (!TzRange)
        TzRange = new TBereichRlyBahnTzForm(this);
}

bool TRlyBahnKategorienForm::AskReportRange()
{
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    return KatRange && KatRange->exec() == QDialog::Accepted;
}

void TRlyBahnKategorienForm::miBahnTeilnehmerzahlenClick()
{
    // An open edit has to be settled first, since the report reads the stored tables through other
    // cursors.
    if (!CanLeaveRecord() || !TzRange)
        return;
    // A provisional number until the dialog is answered; it then becomes 41 for controls or 42 for
    // courses. BuildReport has no case for 4.
    ReportNumber = 4;
    RunReportCommand([this] {
        if (TzRange->exec() != QDialog::Accepted)
            return false;
        ReportNumber = TzRange->ByControls() ? 41 : 42;
        ReportTitle = Translate(QStringLiteral("Bahnen/Posten Frequenz"));
        return true;
    });
}

void TRlyBahnKategorienForm::ConfigureReportGrid()
{
    // The page head shows the titles of the category and leg lines of
    // report 1, of the first line only in the summaries.
    ChildDBReport->UseLine(1);
    if (ReportNumber == 1)
        ChildDBReport->UseLine(2);
}

void TRlyBahnKategorienForm::BuildReport()
{
    TChildForm::BuildReport();
    // A filter left on these tables would hide rows from the counts, so both are lifted before the
    // builders run.
    for (db::Table *t : {&BahnteilDB, &TeilnDB}) {
        t->SetFiltered(false);
        t->SetFilter(QString());
    }
    for (db::Table *t : {&BahnenDB, &BahnteilDB, &TeilnDB, &TeilnStDB, &PosbesDB})
        t->Refresh();
    switch (ReportNumber) {
    case 41: ReportPosten(); break;
    case 42: ReportBahnen(); break;
    default: ReportKategorien(); break;
    }
}

// Empty for a leg without a course and for a number no longer in the table, so the report shows a
// blank cell. Moves BahnenDB.
QString TRlyBahnKategorienForm::courseName(int bahnNr)
{
    return bahnNr > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), bahnNr)
               ? BahnenDB.FieldByName(QStringLiteral("Bez")).AsString()
               : QString();
}

void TRlyBahnKategorienForm::ReportKategorien()
{
    const QList<int> marked = KatRange ? KatRange->MarkedKatNrs() : QList<int>();
    for (int katNr : marked) {
        // A category that was marked but can no longer be found is left out without a message.
        if (!RptDB.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        const int anzL = std::clamp(FieldAsIntDef(RptDB.FieldByName(QStringLiteral("AnzL"))), 0, MaxLegs);
        // The block is the category line, the blank row after it and one row per leg: 4 legs give
        // 6. The two blank rows that close the block are not counted, so they may fall to the next
        // page.
        ChildDBReport->AddKeepTogether(keepCount(2 + anzL));
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, FieldIntToRptStr(RptDB.FieldByName(QStringLiteral("KatNr")), false), rfKatNr, 0);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), rfKatLang, 0);
        ChildDBReport->AddLineRow(1, row);
        ChildDBReport->AddBlankRow();
        for (int leg = 1; leg <= anzL; ++leg)
            AddStreckenZeile(leg, FieldAsIntDef(RptDB.FieldByName(legField(leg))));
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddBlankRow();
        NewIdNr();
    }
}

// Prints the leg even if it has no course, so the leg numbers run on without gaps.
void TRlyBahnKategorienForm::AddStreckenZeile(int leg, int bahnNr)
{
    QString row;
    ChildDBReport->NewLineRow(2, row);
    ChildDBReport->SetLineCell(2, row, IntToRptStr(leg, false), rfLeg, 0);
    ChildDBReport->SetLineCell(2, row, courseName(bahnNr), rfBez, 0);
    ChildDBReport->AddLineRow(2, row);
}

// One line per marked course with its teams and runners, followed on request by a line for each
// category using it. Categories and team counts are loaded once before the loop, and CountBahnUse
// works from these lists for each course.
void TRlyBahnKategorienForm::ReportBahnen()
{
    const bool perKat = TzRange->KatEinzeln();
    const QList<TKatLegs> kats = LoadKatLegs(RptDB);
    const QHash<int, int> teams = CountTeamsPerKat(TeilnDB);
    TKatAnzList lines;
    for (int bahnNr : TzRange->MarkedNumbers()) {
        const TBahnUse use = CountBahnUse(kats, teams, bahnNr, perKat, lines);
        // The course line plus its category lines: 3 categories give 4 rows to keep on one page.
        if (perKat)
            ChildDBReport->AddKeepTogether(keepCount(lines.Count() + 1));
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, IntToRptStr(bahnNr, false), rfBahnNr, 0);
        ChildDBReport->SetLineCell(1, row, courseName(bahnNr), rfBez, 0);
        ChildDBReport->SetLineCell(1, row, IntToRptStr(use.Teams, true), rfTeams, 0);
        ChildDBReport->SetLineCell(1, row, IntToRptStr(use.Runners, true), rfRunners, 0);
        ChildDBReport->AddLineRow(1, row);
        if (!perKat)
            continue;
        for (int i = 0; i < lines.Count(); ++i) {
            const TKatAnz &k = lines.Item(i);
            ChildDBReport->NewLineRow(2, row);
            ChildDBReport->SetLineCell(2, row, k.Text, rfKatLang, 0);
            ChildDBReport->SetLineCell(2, row, IntToRptStr(k.AnzTeiln, true), rfTeams, 0);
            ChildDBReport->SetLineCell(2, row, IntToRptStr(k.AnzLaeufer, true), rfRunners, 0);
            ChildDBReport->AddLineRow(2, row);
        }
        ChildDBReport->AddBlankRow();
    }
}

// Counts the passings of all marked controls in one call and then prints them in the order of the
// marking. Controls without a row in PosbesDB are skipped.
void TRlyBahnKategorienForm::ReportPosten()
{
    ChildDBReport->AddBlankRow();
    const QList<int> codes = TzRange->MarkedNumbers();
    const QList<TKatLegs> kats = LoadKatLegs(RptDB);
    const QHash<int, int> counts =
        CountControlPassings(codes, TeilnStDB, TeilnDB, BahnenDB, BahnteilDB, kats, UrWKCfg ? UrWKCfg->ZTDate : 0,
                             UrWKCfg ? UrWKCfg->ZT : 0);
    for (int code : codes) {
        if (!PosbesDB.Locate(QStringLiteral("CodeNr"), code))
            continue;
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, IntToRptStr(code, false), rfCodeNr, 0);
        ChildDBReport->SetLineCell(1, row, PosbesDB.FieldByName(QStringLiteral("PBes")).AsString(), rfPBes, 0);
        // A control missing from the hash yields 0, so it is still printed. The count uses the
        // field id of the team column.
        ChildDBReport->SetLineCell(1, row, IntToRptStr(counts.value(code), true), rfTeams, 0);
        ChildDBReport->AddLineRow(1, row);
    }
}

// ---- Interface file of report 1 ----------------------------------------------------------------
void TRlyBahnKategorienForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    // Three titles for the category and then two per leg up to MaxLegs, regardless of how many
    // legs the categories really have.
    QStringList titles{Translate(QStringLiteral("Katnr")), Translate(QStringLiteral("Kurz")),
                       Translate(QStringLiteral("Lang"))};
    for (int leg = 1; leg <= MaxLegs; ++leg)
        titles << Translate(QStringLiteral("Bahnnummer")) + QString::number(leg)
               << Translate(QStringLiteral("Bahn")) + QString::number(leg);
    text = JoinTitles(options, titles);
}

void TRlyBahnKategorienForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    // IdNr of the report row is used as the category number to find the record again, because the
    // file needs fields the report does not print. If the category is gone, a placeholder line is
    // written and the export goes on.
    const int katNr = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(QStringLiteral("KatNr"), katNr)) {
        text = QStringLiteral("???");
        return;
    }
    TInterfaceLine line(options);
    line.Int(RptDB.FieldByName(QStringLiteral("KatNr")), 5);
    line.Text(RptDB.FieldByName(QStringLiteral("KatKurz")), 6);
    line.Text(RptDB.FieldByName(QStringLiteral("KatLang")), 20);
    const int anzL = std::clamp(FieldAsIntDef(RptDB.FieldByName(QStringLiteral("AnzL"))), 0, MaxLegs);
    for (int leg = 1; leg <= anzL; ++leg) {
        const int bahnNr = FieldAsIntDef(RptDB.FieldByName(legField(leg)));
        if (bahnNr <= 0 || !BahnenDB.Locate(QStringLiteral("BahnNr"), bahnNr))
            continue;
        line.Int(BahnenDB.FieldByName(QStringLiteral("BahnNr")), 5);
        line.Text(BahnenDB.FieldByName(QStringLiteral("Bez")), 30);
    }
    text = line.Line();
}

} // namespace rdesk
