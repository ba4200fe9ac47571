/*
 * Lets the user edit the Club table of the open event in a grid and turns the same records into a
 * list report, labels and interface lines. Editing runs on ChildDB: m_proposal and m_oldClubNr are
 * set before an insert or edit, and the new record and the checks before posting read them. Output
 * runs on RptDB, a second table object on Club, which is moved to each club by its number.
 * ReportAddresses decides which address rows and labels come out, so it has to be settled before
 * the report is built. TeilnDB answers whether a club is still in use, and AdressDB supplies the
 * addresses.
 */
#include "entries/master/NavMldClub.h"

#include "entries/master/AdressDlg.h"
#include "entries/master/MasterHelpers.h"

#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/SuchClub.h"

#include "data/Allgemein.h"
#include "data/LabelJob.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "frame/BerAusw.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include "ui_NavMldClub.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace rdesk {

namespace {

const QString ClubNr = QStringLiteral("ClubNr");
// Index 0 to 2 means the same address in AdressFields, AdressKeys and ReportAddresses, and the
// first three rows of OptionalColumns keep that order. The range dialog and FillClubAddressLabel
// count from 1 instead.
const QString AdressFields[3] = {QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"),
                                 QStringLiteral("AdressIdNr3")};
const QString AdressKeys[3] = {QStringLiteral("Club_Address1"), QStringLiteral("Club_Address2"),
                               QStringLiteral("Club_Address3")};

struct TOptionalColumnDef
{
    const char *item;
    const char *caption;
    const char *field;
};
// Indexed by TOptionalColumn, so the rows have to stand in the order of that enum: ocNum1 is 3 and
// finds the row of Num1. A new column needs an enumerator, a row here and a case in columnFlag.
const TOptionalColumnDef OptionalColumns[TNavMldClubForm::ocCount] = {
    {"miClubShowAdresse", "Club_&Address1", "AdressIdNr"},
    {"miClubShowAdresse2", "Club_A&ddress2", "AdressIdNr2"},
    {"miClubShowAdresse3", "Club_Add&ress3", "AdressIdNr3"},
    {"miClubShowNum1", "Club_Num&1", "Num1"},
    {"miClubShowNum2", "Club_Num&2", "Num2"},
    {"miClubShowText1", "Club_&Text1", "Text1"},
    {"miClubShowText2", "Club_Te&xt2", "Text2"},
};

// Report field ids of the club list: club line, then address lines.
enum : int {
    rfClubNr = 6, rfOrt = 57, rfAbk = 58, rfNat = 46, rfNum1 = 40, rfNum2 = 41, rfText1 = 43, rfText2 = 44,
    rfAdrName = 1, rfAdrStrasse = 7, rfAdrZus = 20, rfAdrPLZ = 19, rfAdrOrt = 8, rfAdrTel = 32, rfAdrFax = 33,
    rfAdrEMail = 34, rfAdrKind = 59,
};

// One list feeds the grid, in the constructor and again in InitView, and the field labels in
// OpenTables, so the two cannot drift apart. The three address fields hold address numbers, not
// text; their cells are the ones that lead to the address dialog.
QList<TColumnSpec> gridColumns()
{
    return {{ClubNr, QStringLiteral("Nr."), 6},
                    {QStringLiteral("Abk"), QStringLiteral("Abk"), 10},
                    {QStringLiteral("Ort"), QStringLiteral("Ort"), 30},
                    {QStringLiteral("Nat"), QStringLiteral("Nat"), 3},
                    {AdressFields[0], AdressKeys[0], 30, true, cbsEllipsis},
                    {AdressFields[1], AdressKeys[1], 30, true, cbsEllipsis},
                    {AdressFields[2], AdressKeys[2], 30, true, cbsEllipsis},
                    {QStringLiteral("Num1"), QStringLiteral("Club_Num1"), 8},
                    {QStringLiteral("Num2"), QStringLiteral("Club_Num2"), 8},
                    {QStringLiteral("Text1"), QStringLiteral("Club_Text1"), 30},
                    {QStringLiteral("Text2"), QStringLiteral("Club_Text2"), 30}};
}

} // namespace

TNavMldClubForm::TNavMldClubForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TNavMldClubForm>())
{
    ui->setupUi(WorkContent);
    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    HelpContext = 2090;
    TeilnDB.setObjectName(QStringLiteral("TeilnDB"));
    AdressDB.setObjectName(QStringLiteral("AdressDB"));
    for (int i = 0; i < ocCount; ++i) {
        QAction *a = miView->addAction(QString::fromLatin1(OptionalColumns[i].caption));
        a->setObjectName(QString::fromLatin1(OptionalColumns[i].item));
        a->setCheckable(true);
        miShowColumn[i] = a;
        // Captured by value, since the loop counter has moved on by the time the menu item is
        // triggered.
        const auto column = TOptionalColumn(i);
        connect(a, &QAction::triggered, this, [this, column] { runGuarded([&] { ShowGridColumnClick(column); }); });
    }
    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    miSuchen->setToolTip(QStringLiteral("Verein suchen"));
    miInsert->setToolTip(QStringLiteral("Neuer Verein"));
    miDelete->setToolTip(QStringLiteral("Verein loeschen"));
    ChildDB.BeforeEdit.add([this](db::DataSet &) { ChildDBBeforeEdit(); });
    // A double click on an address cell is its ellipsis button.
    connect(ui->ChildDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Cells of other columns may come in here too; the called method sorts them out by field
        // name.
        runGuarded([&] { ChildDBGridEditButtonClick(index.column()); });
    });
}

TNavMldClubForm::~TNavMldClubForm() = default;

// ---- Tables ---------------------------------------------------------------------------------
void TNavMldClubForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    UrWKDaten->AttachTable(ChildDB);
    ChildDB.SetTableName(QStringLiteral("Club"));
    UrWKDaten->AttachTable(TeilnDB);
    TeilnDB.SetTableName(QStringLiteral("Teiln"));
    UrWKDaten->AttachTable(AdressDB);
    AdressDB.SetTableName(QStringLiteral("Adress"));
    // The report has its own table object on Club, so locating clubs for a list or for labels
    // leaves the current record of ChildDB, and with it the grid and an open edit, alone.
    UrWKDaten->AttachTable(RptDB);
    RptDB.SetTableName(QStringLiteral("Club"));
}

// AdressDB is open before ChildDB because the address fields of ChildDB get their display text
// from it.
void TNavMldClubForm::OpenTables()
{
    OpenTable(TeilnDB);
    OpenTable(AdressDB);
    OpenTable(ChildDB);
    SetColumnLabels(ChildDB, gridColumns());
    OpenTable(RptDB);
}

// ChildDB closes first, for the same reason that it opens after AdressDB: its address cells depend
// on that table.
void TNavMldClubForm::CloseTables()
{
    CloseTable(ChildDB);
    CloseTable(TeilnDB);
    CloseTable(AdressDB);
    CloseTable(RptDB);
}

void TNavMldClubForm::InitView()
{
    const std::pair<const char *, int> numbers[] = {{"ClubNr", 8}, {"Num1", 10}, {"Num2", 10}};
    for (int i = 0; i < 3; ++i) {
        m_editors[i] = new TPmFieldEXInteger(this);
        m_editors[i]->ValidLength = numbers[i].second;
        // Negative input is not allowed, which keeps -1 free as the mark of a new record in
        // m_oldClubNr.
        m_editors[i]->SetNegativErlaubt(false);
        m_editors[i]->SetField(ChildDB, QString::fromLatin1(numbers[i].first));
    }
    for (const QString &field : AdressFields) {
        // The field keeps the address number while the grid shows the address found under it; a
        // null field shows as an empty cell. The lookup runs at display time, so a changed address
        // shows up once AdressDB is refreshed and the cell is drawn again.
        ChildDB.FieldByName(field).OnGetText = [this](db::Field &f, QString &text, bool) {
            text = f.IsNull() ? QString() : AdressById(f.AsInteger(), AdressDB, true);
        };
    }
    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    TChildForm::InitView();
    DeleteQuestion = QStringLiteral("Verein wirklich loeschen?");
    if (UrWKCfg)
        ReportTitle = UrWKCfg->Name;
    fld_indexname->FillIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                 {QString(), QStringLiteral("OrtAbk")});
    // Start values for a report made without the range dialog. An accepted dialog overwrites them
    // in AskReportRange.
    if (NavAppCfg) {
        ReportAddresses[0] = NavAppCfg->ClubShowAddress;
        ReportAddresses[1] = NavAppCfg->ClubShowAddress2;
        ReportAddresses[2] = NavAppCfg->ClubShowAddress3;
    }
    // Comes after SetGridColumns, so that hiding applies to the columns the grid now has.
    applyColumnChoices();
}

// ---- Optional columns ------------------------------------------------------------------------
bool &TNavMldClubForm::columnFlag(TOptionalColumn column)
{
    // Returns a reference into the settings, so a caller can flip the stored choice and not just
    // read it. NavAppCfg has to be set before the call. ocText2 leaves the switch and reaches the
    // last return; ocCount is listed to cover the enum but is a number of columns, not a column.
    switch (column) {
    case ocAddress1: return NavAppCfg->ClubShowAddress;
    case ocAddress2: return NavAppCfg->ClubShowAddress2;
    case ocAddress3: return NavAppCfg->ClubShowAddress3;
    case ocNum1: return NavAppCfg->ClubShowN1;
    case ocNum2: return NavAppCfg->ClubShowN2;
    case ocText1: return NavAppCfg->ClubShowT1;
    case ocText2:
    case ocCount: break;
    }
    return NavAppCfg->ClubShowT2;
}

// Brings menu ticks and grid columns in line with the settings. Without settings, both stay as
// they are.
void TNavMldClubForm::applyColumnChoices()
{
    if (!NavAppCfg)
        return;
    for (int i = 0; i < ocCount; ++i) {
        const bool shown = columnFlag(TOptionalColumn(i));
        miShowColumn[i]->setChecked(shown);
        ui->ChildDBGrid->ShowColumn(QString::fromLatin1(OptionalColumns[i].field), shown);
    }
}

void TNavMldClubForm::ShowGridColumnClick(TOptionalColumn column)
{
    bool &shown = columnFlag(column);
    // The setting is flipped first and then drives both the tick and the column, so the three
    // agree even if the menu item had already toggled its own tick on the click.
    shown = !shown;
    miShowColumn[column]->setChecked(shown);
    ui->ChildDBGrid->ShowColumn(QString::fromLatin1(OptionalColumns[column].field), shown);
}

// ---- New record and edit ---------------------------------------------------------------------
void TNavMldClubForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    // The number is worked out here and kept until ChildDBNewRecord writes it. With
    // ArchiveCopyClubno a low proposal is lifted: 57 becomes 90001, while 90005 stays as it is, so
    // the numbers of hand-entered clubs go on counting above the limit.
    m_proposal = NextAutoId(ChildDB, QString(), 1);
    if (NavAppCfg && NavAppCfg->ArchiveCopyClubno && m_proposal < FirstOwnClubNr)
        m_proposal = FirstOwnClubNr;
}

void TNavMldClubForm::ChildDBNewRecord()
{
    TChildForm::ChildDBNewRecord();
    // Marks the record as new. BeforePostCheck then skips the renumbering rules, as no team can
    // depend on an old number. The proposal is written after the defaults so that it has the last
    // word on the number.
    m_oldClubNr = -1;
    NavWKDaten->SetClubDefaults(ChildDB);
    ChildDB.FieldByName(ClubNr).SetAsInteger(m_proposal);
}

void TNavMldClubForm::ChildDBBeforeEdit()
{
    // Has to be read before the user types, because BeforePostCheck sees only the new number in
    // the field.
    m_oldClubNr = FieldAsIntDef(ChildDB.FieldByName(ClubNr));
}

// ---- Record rules ------------------------------------------------------------------------------
void TNavMldClubForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    db::Field &nr = ChildDB.FieldByName(ClubNr);
    CheckRequiredField(nr);
    CheckRequiredField(ChildDB.FieldByName(QStringLiteral("Ort")));
    CheckUniqueField(nr, QString(), {}, QStringLiteral("Club-Nr. schon vorhanden"));
    // The pair of place and short name has to be unique, not the place alone: Ulm with A and Ulm
    // with B can stand side by side, a second Ulm with A is refused.
    CheckUniqueField(ChildDB.FieldByName(QStringLiteral("Ort")), QStringLiteral("Ort;Abk"),
                     {ChildDB.FieldByName(QStringLiteral("Ort")).AsString(),
                      ChildDB.FieldByName(QStringLiteral("Abk")).AsString()},
                     QStringLiteral("Verein schon vorhanden"));
    // A new record (-1) or an unchanged number is done here. The test is for less than 0 and not
    // for 0, because 0 is a real number, that of the vacant club, and has its own refusal below.
    if (m_oldClubNr < 0 || nr.AsInteger() == m_oldClubNr)
        return;
    if (m_oldClubNr == 0) {
        RefuseField(nr, QStringLiteral("Die Nummer des Vakant-Vereins darf nicht veraendert werden."));
    }
    // Teams still carry the old number, so that is the one looked for: when club 12 becomes 15, a
    // team with 12 stops the change. The refresh comes first so that teams written through other
    // table objects count as well.
    TeilnDB.Refresh();
    CheckNotReferenced(TeilnDB, nr, ClubNr, {m_oldClubNr}, QStringLiteral("Verein wird noch verwendet"));
}

void TNavMldClubForm::BeforeDeleteCheck()
{
    // All refusals come before the first address is deleted, so a refused deletion has changed
    // nothing.
    TChildForm::BeforeDeleteCheck();
    db::Field &nr = ChildDB.FieldByName(ClubNr);
    if (nr.AsInteger() == 0) {
        ShowError(QStringLiteral("Der Vakant-Verein darf nicht geloescht werden."));
        silentAbort();
    }
    // On deletion the number in the field is the one teams refer to, so it is compared directly,
    // without m_oldClubNr.
    TeilnDB.Refresh();
    CheckNotReferenced(TeilnDB, nr, ClubNr, {nr.AsInteger()}, QStringLiteral("Verein wird noch verwendet"));
    // The club's addresses go with it (inside DeleteRecord's transaction).
    AdressDB.Refresh();
    for (const QString &field : AdressFields) {
        const int id = FieldAsIntDef(ChildDB.FieldByName(field));
        // A club without this address can hold -1 here, the number the address dialog returns
        // after a deletion, so only positive ids are looked up. An id with no matching address is
        // passed over.
        if (id > 0 && AdressDB.Locate(QStringLiteral("IdNr"), id))
            AdressDB.Delete();
    }
}

void TNavMldClubForm::DeleteRecord()
{
    // The club and its addresses are deleted together or not at all.
    try {
        // The transaction lives inside the try block, so when an error leaves the block
        // uncommitted it is rolled back before the handler runs. The refreshes in the handler
        // therefore read the restored club and addresses.
        db::Transaction tx(*ChildDB.GetDatabase());
        TChildForm::DeleteRecord();
        tx.commit();
    } catch (...) {
        try {
            AdressDB.Refresh();
            ChildDB.Refresh();
        } catch (...) {
            // A failing refresh is logged and dropped, so that the error passed on below is the
            // one that stopped the deletion.
            logDiscardedError("TNavMldClubForm::DeleteRecord");
        }
        throw;
    }
}

// ---- Addresses ---------------------------------------------------------------------------------
void TNavMldClubForm::ChildDBGridEditButtonClick(int column)
{
    if (column < 0 || column >= ui->ChildDBGrid->ColumnCount())
        return;
    const QString field = ui->ChildDBGrid->Column(column).FieldName;
    // Other columns are turned away by field name, so the order of the grid columns does not
    // matter. An empty table has no club to give an address to.
    if (!std::count(std::begin(AdressFields), std::end(AdressFields), field) || ChildDB.IsEmpty())
        return;
    const int id = FieldAsIntDef(ChildDB.FieldByName(field));
    const int result = EditAddress(id, ClubText(ChildDB), AdressDB);
    // The dialog may have changed, added or deleted an address, so the cell text is looked up in
    // fresh data.
    AdressDB.Refresh();
    // The record goes into edit state only after the dialog has closed. Edit also triggers
    // ChildDBBeforeEdit, so the later post has an old number to compare with. A record already
    // being edited or inserted keeps its state.
    if (ChildDB.State() != db::dsEdit && ChildDB.State() != db::dsInsert)
        ChildDB.Edit();
    ChildDB.FieldByName(field).SetAsInteger(result);
    ui->ChildDBGrid->viewport()->update();
}

// ---- Search, report and interface file -----------------------------------------------------------
void TNavMldClubForm::miSuchenClick()
{
    // The search dialog works on ChildDB itself, so the club found becomes the current record of
    // the grid.
    ExecModal(new TSuchClubForm(this, ChildDB));
    if (Grid)
        Grid->setFocus();
}

void TNavMldClubForm::CreateRangeDialog()
{
    // A second call keeps the dialog as it is, with the user's earlier choices. The address boxes
    // are preset from the settings just once, so switching a column later does not change them
    // here.
    if (RangeDialog)
        return;
    RangeDialog = new TBereichClubForm(this, false);
    if (!NavAppCfg)
        return;
    const bool shown[3] = {NavAppCfg->ClubShowAddress, NavAppCfg->ClubShowAddress2, NavAppCfg->ClubShowAddress3};
    for (int j = 0; j < 3; ++j) {
        if (auto *box = RangeDialog->findChild<QCheckBox *>(QStringLiteral("fld_ShowAdresse%1").arg(j + 1)))
            box->setChecked(shown[j]);
    }
}

bool TNavMldClubForm::AskReportRange()
{
    // After Cancel, ReportAddresses keeps its former values and false goes back to the caller.
    if (!RangeDialog || RangeDialog->exec() != QDialog::Accepted)
        return false;
    for (int j = 0; j < 3; ++j)
        ReportAddresses[j] = RangeDialog->ShowAddress(j + 1);
    return true;
}

void TNavMldClubForm::BuildReport()
{
    TChildForm::BuildReport();
    AdressDB.Refresh();
    TeilnDB.Refresh();
    // Number of address rows that will follow each club line: {true, false, true} gives 2.
    const int k = int(std::count(std::begin(ReportAddresses), std::end(ReportAddresses), true));
    QList<int> keys;
    if (RangeDialog) {
        // The marked clubs, in the dialog's sort order.
        TBerAuswFrame *frame = RangeDialog->Frame();
        for (int i = 0, n = TBereichDialog::MarkedCount(frame); i < n; ++i) {
            TBereichDialog::GotoMarked(frame, i);
            keys << RangeDialog->ClubDB.FieldByName(ClubNr).AsInteger();
        }
    } else {
        // The numbers are collected before any row is built, because the Locate in the next loop
        // moves RptDB and would upset this walk.
        for (RptDB.First(); !RptDB.Eof(); RptDB.Next())
            keys << RptDB.FieldByName(ClubNr).AsInteger();
    }
    for (int clubNr : keys) {
        // A club that can no longer be found is left out of the list.
        if (!RptDB.Locate(ClubNr, clubNr))
            continue;
        // Asked for ahead of the club line, and only when at least two address rows follow it.
        if (k > 1)
            ChildDBReport->AddKeepTogether(std::uint8_t(k));
        QString row;
        ReportRowHook(row);
        NewIdNr();
        ChildDBReport->AddLineRow(1, row);
        for (int j = 0; j < 3; ++j) {
            if (!ReportAddresses[j])
                continue;
            QString adr;
            ChildDBReport->NewLineRow(2, adr);
            const int id = FieldAsIntDef(RptDB.FieldByName(AdressFields[j]));
            // A missing address leaves these cells out, but its row is still added with the name
            // of the address kind. So each club has exactly k address rows: with three addresses
            // shown and one present, it still gets three.
            if (id > 0 && AdressDB.Locate(QStringLiteral("IdNr"), id)) {
                const std::pair<const char *, int> cells[] = {
                    {"Name", rfAdrName}, {"Strasse", rfAdrStrasse}, {"Zus", rfAdrZus}, {"PLZ", rfAdrPLZ},
                    {"Ort", rfAdrOrt},   {"Tel", rfAdrTel},         {"Fax", rfAdrFax}, {"EMail", rfAdrEMail}};
                for (const auto &[name, id2] : cells)
                    ChildDBReport->SetLineCell(2, adr, AdressDB.FieldByName(QString::fromLatin1(name)).AsString(),
                                               id2, 0);
            }
            ChildDBReport->SetLineCell(2, adr, Translate(AdressKeys[j]), rfAdrKind, 0);
            ChildDBReport->AddLineRow(2, adr);
        }
    }
}

void TNavMldClubForm::ReportRowHook(QString &text)
{
    // Reads the current record of RptDB, so the caller has to locate the club first. The row is
    // only filled here; BuildReport adds it.
    ChildDBReport->NewLineRow(1, text);
    const std::pair<const char *, int> cells[] = {{"ClubNr", rfClubNr}, {"Ort", rfOrt},     {"Abk", rfAbk},
                                                  {"Nat", rfNat},       {"Num1", rfNum1},   {"Num2", rfNum2},
                                                  {"Text1", rfText1},   {"Text2", rfText2}};
    for (const auto &[name, id] : cells)
        ChildDBReport->SetLineCell(1, text, RptDB.FieldByName(QString::fromLatin1(name)).AsString(), id, 0);
}

void TNavMldClubForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (std::count(std::begin(ReportAddresses), std::end(ReportAddresses), true) > 0)
        ChildDBReport->UseLine(2);
}

void TNavMldClubForm::FillLabels()
{
    if (LabelPrintOut)
        FillLabelsInto(*LabelPrintOut);
}

void TNavMldClubForm::FillLabelsInto(ILabelJob &job)
{
    // Labels follow the rows of the finished report, so without an active ReportMemDB there is
    // nothing to print.
    if (!ReportMemDB.Active())
        return;
    AdressDB.Refresh();
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
        if (!RptDB.Locate(ClubNr, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger()))
            continue;
        for (int j = 0; j < 3; ++j) {
            if (!ReportAddresses[j])
                continue;
            // A label is started for each shown address, whether the club has it or not: 10 clubs
            // with two shown addresses make 20 labels. One without an address carries the club's
            // fields alone.
            job.NextLabel();
            FillClubAddressLabel(job, j + 1);
        }
    }
}

void TNavMldClubForm::FillClubAddressLabel(ILabelJob &job, int kind)
{
    NavWKDaten->FillClubLabel(job, RptDB, true);
    // A kind outside 1 to 3 would index past AdressFields; such a label keeps just the club's
    // fields.
    if (kind < 1 || kind > 3)
        return;
    const int id = FieldAsIntDef(RptDB.FieldByName(AdressFields[kind - 1]));
    if (id > 0 && AdressDB.Locate(QStringLiteral("IdNr"), id))
        NavWKDaten->FillAdressLabel(job, AdressDB, true);
}

void TNavMldClubForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = NavWKDaten->WriteClubHeader(options);
}

void TNavMldClubForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int clubNr = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // The placeholder keeps one output line for a report row whose club is gone from the table.
    text = RptDB.Locate(ClubNr, clubNr) ? NavWKDaten->WriteClubRecord(options, RptDB, AdressDB) : QStringLiteral("???");
}

} // namespace rdesk
