/*
 * Binds a child window to the table "Kat" by filling in the hooks of TChildForm. Two datasets work
 * on that table: ChildDB serves the editing fields, while RptDB is moved by the report and the
 * export, so neither shifts the record being edited. Tables are attached and named before they are
 * opened, and the fields are bound to ChildDB in InitView. The report walks RptDB from start to
 * end; the export looks up one category for each data line.
 */
#include "TestKatForm.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include "ui_TestKatForm.h"

namespace rdesk {

TTestKatForm::TTestKatForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TTestKatForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 9100;
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui class to delete
// it, and only this file includes its definition.
TTestKatForm::~TTestKatForm() = default;

void TTestKatForm::AttachTables()
{
    UrWKDaten->AttachTable(ChildDB);
    ChildDB.SetTableName(QStringLiteral("Kat"));
    UrWKDaten->AttachTable(RptDB);
    RptDB.SetTableName(QStringLiteral("Kat"));
    Grid = ui->grd_Kat;
}

void TTestKatForm::OpenTables()
{
    OpenTable(ChildDB);
    OpenTable(RptDB);
    m_autoInc = new TPmDBAutoInc(this);
    // The dataset is assigned before Loaded() is called, so that the helper has its table by then.
    m_autoInc->SetDataSet(&ChildDB);
    m_autoInc->Loaded();
}

void TTestKatForm::InitView()
{
    DeleteQuestion = QStringLiteral("Kategorie wirklich loeschen?");
    m_anzL = new TPmFieldEXInteger(this);
    m_anzL->SetField(ChildDB, QStringLiteral("AnzL"));
    m_startZ = new TPmFieldEXWKZeit(this);
    // The time format is set before the field is bound, so the first value shown already uses it.
    m_startZ->SetWKZeitTyp(SSMMSS);
    m_startZ->SetField(ChildDB, QStringLiteral("StartZ1"));
    m_startgeld = new TPmFieldEXCurrency(this);
    m_startgeld->SetField(ChildDB, QStringLiteral("Startgeld"));
    TChildForm::InitView();
    // The two lists run in parallel: the caption "Nummer" selects the index field KatNr,
    // "Kurzbezeichnung" selects KatKurz. A new entry has to go into both at the same position.
    fld_indexname->FillIndexList({QStringLiteral("Nummer"), QStringLiteral("Kurzbezeichnung")},
                                 {QStringLiteral("KatNr"), QStringLiteral("KatKurz")});
    Binding.LoadControls();
}

void TTestKatForm::CloseTables()
{
    CloseTable(ChildDB);
    CloseTable(RptDB);
}

void TTestKatForm::BeforePostCheck()
{
    // Blanks do not count as input: "   " is trimmed to an empty text and refused. Message and
    // focus come before the abort, which ends the check.
    if (ChildDB.FieldByName(QStringLiteral("KatKurz")).AsString().trimmed().isEmpty()) {
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        ui->fld_KatKurz->setFocus();
        silentAbort();
    }
}

db::DataAction TTestKatForm::ChildDBPostError(db::DataSet &dataSet, const db::EDatabaseError &error)
{
    // The base class decides first. Only when it asks for a retry does the hook run, which lets a
    // test step in between the refresh and the second post; an unset hook is skipped.
    const db::DataAction action = TChildForm::ChildDBPostError(dataSet, error);
    if (action == db::DataAction::Retry && AfterConflictRefresh)
        AfterConflictRefresh();
    return action;
}

void TTestKatForm::BuildReport()
{
    TChildForm::BuildReport();
    ++ReportBuilds;
    QString title;
    ChildDBReport->NewHeaderRow(title);
    ChildDBReport->SetHeaderCell(title, QStringLiteral("\x01") + Translate(QStringLiteral("Kategorien")), RfTitle, 0);
    ChildDBReport->AddTitleRow(title);
    ChildDBReport->AddBlankRow();
    // Rewinds first, since an earlier report or a Locate in the export can have left RptDB on
    // another record.
    RptDB.First();
    while (!RptDB.Eof()) {
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatNr")).AsString(), RfKatNr, 0);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatKurz")).AsString(), RfKatKurz, 0);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), RfKatLang, 0);
        ChildDBReport->SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("AnzL")).AsString(), RfAnzL, 0);
        ChildDBReport->AddLineRow(1, row);
        NewIdNr();
        RptDB.Next();
    }
}

void TTestKatForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    const QChar s = options.Separator;
    text = QStringLiteral("KatNr") + s + QStringLiteral("KatKurz") + s + QStringLiteral("KatLang") + s;
}

// Clears the text first, so a number without a category gives an empty line. Otherwise each value
// is followed by the separator, the last one too, just as in the header: with ";" category 3
// becomes "3;short;long;".
void TTestKatForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    text.clear();
    const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(QStringLiteral("KatNr"), id))
        return;
    const QChar s = options.Separator;
    text = QString::number(id) + s + RptDB.FieldByName(QStringLiteral("KatKurz")).AsString() + s
        + RptDB.FieldByName(QStringLiteral("KatLang")).AsString() + s;
}

} // namespace rdesk
