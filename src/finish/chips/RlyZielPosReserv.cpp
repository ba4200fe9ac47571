/*
 * Edits the table of spare-control pairs in a grid and prints it. Three cursors work on that
 * table: one for the grid, one for the report and one for the uniqueness check, so neither a
 * report nor a check moves the row being edited. Before a record is posted, the rules of
 * CheckPosReserv run on the field values, followed by a question if the spare code is itself a
 * defined control.
 */
#include "finish/chips/RlyZielPosReserv.h"

#include "finish/chips/PosReservRules.h"

#include "data/Allgemein.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include "ui_RlyZielPosReserv.h"

#include <QAction>

namespace rdesk {

namespace {

// Maps an empty field to -1, the value CheckPosReserv treats as missing; the report cells use it
// too.
int intOrNone(const db::Field &f)
{
    return f.IsNull() ? -1 : f.AsInteger();
}

} // namespace

TRlyZielPosReservForm::TRlyZielPosReservForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyZielPosReservForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    miInsert->setToolTip(QStringLiteral("Neuer Posten"));
    miDelete->setToolTip(QStringLiteral("Posten loeschen"));
}

TRlyZielPosReservForm::~TRlyZielPosReservForm() = default;

void TRlyZielPosReservForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // PosBes is only searched here, to see whether a code is a defined control.
    for (auto [table, name] : {std::pair{&ChildDB, "PosReserv"}, std::pair{&RptDB, "PosReserv"},
                               std::pair{&PairsDB, "PosReserv"}, std::pair{&PosBesDB, "PosBes"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyZielPosReservForm::OpenTables()
{
    for (db::Table *t : {&PosBesDB, &ChildDB, &RptDB, &PairsDB})
        OpenTable(*t);
}

void TRlyZielPosReservForm::InitView()
{
    HelpContext = HelpTopic;
    DeleteQuestion = Translate(QStringLiteral("Posten wirklich loeschen?"));
    EventName = UrWKCfg ? UrWKCfg->Name : QString();
    ChildDB.FieldByName(QStringLiteral("CodeNr")).SetDisplayLabel(QStringLiteral("Original-Codenr"));
    ChildDB.FieldByName(QStringLiteral("ReserveCodeNr")).SetDisplayLabel(QStringLiteral("Ersatz-Codenr"));
    TChildForm::InitView();
    // Room for the column titles where no saved layout says otherwise.
    for (int i = 0; i < 2; ++i)
        if (ui->ChildDBGrid->columnWidth(i) <= 64)
            ui->ChildDBGrid->setColumnWidth(i, 130);
    fld_indexname->FillIndexList({QStringLiteral("Original-Codenr"), QStringLiteral("Ersatz-Codenr")},
                                 {QString(), QStringLiteral("ReserveCodeNr")});
}

void TRlyZielPosReservForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &PairsDB, &PosBesDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

// The base class prepares the record first; the defaults of the event data are then set on top, if
// that module exists.
void TRlyZielPosReservForm::ChildDBNewRecord()
{
    TChildForm::ChildDBNewRecord();
    if (NavWKDaten)
        NavWKDaten->SetPosReservDefaults(ChildDB);
}

void TRlyZielPosReservForm::BeforePostCheck()
{
    db::Field &code = ChildDB.FieldByName(QStringLiteral("CodeNr"));
    db::Field &spare = ChildDB.FieldByName(QStringLiteral("ReserveCodeNr"));
    // Both lookup cursors are refreshed so that the check sees the rows as they are stored now.
    PairsDB.Refresh();
    PosBesDB.Refresh();
    // A new row has no stored version to pass over, so it is compared with all pairs.
    const qint64 self = ChildDB.State() == db::dsEdit ? ChildDB.RecordId() : 0;
    if (const auto refusal = CheckPosReserv(intOrNone(code), intOrNone(spare), self, PairsDB, PosBesDB)) {
        RefuseField(refusal->Field == TPosReservField::CodeNr ? code : spare, refusal->Message);
    }
    if (SpareIsDefinedControl(spare.AsInteger(), PosBesDB)
        && !AskYesNoDefaultNo(windowTitle(), QStringLiteral("Ersatzposten sollten nicht im normalen Postennetz definiert "
                                                            "sein.\\\\nTrotzdem speichern?"))) {
        // Answering no puts the focus on the spare code and leaves by exception, so the record
        // stays open for correction.
        FocusField(spare);
        silentAbort();
    }
}

void TRlyZielPosReservForm::BuildReport()
{
    TChildForm::BuildReport();
    RptDB.Refresh();
    // Gives the report the sort order chosen in the grid.
    RptDB.SetIndexName(ChildDB.IndexName());
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        QString row;
        ReportRowHook(row);
        ChildDBReport->AddLineRow(1, row);
    }
}

void TRlyZielPosReservForm::ReportRowHook(QString &text)
{
    ChildDBReport->NewLineRow(1, text);
    const auto cell = [this](const char *field) {
        const int v = intOrNone(RptDB.FieldByName(QLatin1String(field)));
        // An empty code prints as an empty cell instead of -1.
        return v < 0 ? QString() : QString::number(v);
    };
    ChildDBReport->SetLineCell(1, text, cell("CodeNr"), RfPosReservCodeNr, 0);
    ChildDBReport->SetLineCell(1, text, cell("ReserveCodeNr"), RfPosReservReserveCodeNr, 0);
}

} // namespace rdesk
