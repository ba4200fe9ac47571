/*
 * Edits the start settings of the categories, prints them and checks them for gaps. The team
 * counts are taken once, before ChildDB opens, and feed a calculated column. A change of StartZ1
 * or NotStartZ1 runs through the table events: a transaction opens before the post, the SI-card 5
 * finishes are judged again after the write, and only then is everything committed. RptDB is a
 * second cursor on the same table, so reports do not move the grid.
 */
#include "startlists/settings/RlyStlOrganisation.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "devices/cards/LegRejudge.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/settings/StlCommands.h"
#include "startlists/settings/StlSettings.h"

#include <QAction>

#include "ui_RlyStlOrganisation.h"

#include <QStyle>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// TAnz is no stored column; AttachTables adds it as a calculated field, which has to happen before
// the labels and grid columns look it up by name.
const std::vector<TStlKatWindow::Column> Columns = {
    {"KatNr", "Nr", true, 64},          {"KatLang", "Kategorie", true, 150}, {"TAnz", "Anz", true, 64},
    {"BahnNr1", "Bahn 1. Laeufer", true, 150}, {"StartZ1", "Start", false, 64}, {"NotStartZ1", "Notstart", false, 64},
    {"Vakant", "Vak", false, 64}};

} // namespace

TRlyStlOrganisationForm::TRlyStlOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TStlKatWindow(owner, mainFormUtil, 4010), ui(std::make_unique<Ui::TRlyStlOrganisationForm>())
{
    ui->setupUi(WorkContent);
    miStlPruefen = AddStlCommand(*this, "miStlPruefen", QStringLiteral("Prue&fen"),
                                 QStringLiteral("Startlisten-Organisation pruefen"), QStyle::SP_DialogApplyButton,
                                 "tbStlPruefen");
    connectGuarded(miStlPruefen, &QAction::triggered, this, &TRlyStlOrganisationForm::miStlPruefenClick);
}

TRlyStlOrganisationForm::~TRlyStlOrganisationForm() = default;

void TRlyStlOrganisationForm::AttachTables()
{
    for (auto [table, name] : {std::pair{&ChildDB, "Kat"}, std::pair{&RptDB, "Kat"}, std::pair{&TeilnDB, "Teiln"},
                               std::pair{&BahnenDB, "Bahnen"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    Grid = ui->ChildDBGrid;
    // The number of teams of each category, counted when the window opened.
    if (m_countField)
        return;
    // A repeated attach stops above: the calculated field and the handlers below must be added a
    // single time, or each event would run its handler twice.
    m_countField = true;
    ChildDB.AddCalcField(QStringLiteral("TAnz"), db::FieldType::Integer);
    ChildDB.OnCalcFields.add([this](db::DataSet &d) {
        d.FieldByName(QStringLiteral("TAnz")).SetAsInteger(TeamCount(d.FieldByName(KatNrField).AsInteger()));
    });
    ChildDB.BeforePost.add([this](db::DataSet &) { startTimesBeforePost(); });
    ChildDB.AfterWrite.add([this](db::DataSet &) { startTimesWritten(); });
    // On a failed post, a cancel or a close the transaction is dropped without a commit, so it
    // does not outlive the edit it was opened for.
    ChildDB.OnPostFailed.add([this](db::DataSet &) { m_startTx.reset(); });
    ChildDB.BeforeCancel.add([this](db::DataSet &) { m_startTx.reset(); });
    ChildDB.AfterClose.add([this](db::DataSet &) { m_startTx.reset(); });
}

// Opens the transaction ahead of the write, and only for an edit of an existing record that
// changes a start time; other posts run without it.
void TRlyStlOrganisationForm::startTimesBeforePost()
{
    m_startTx.reset(); // a post that failed before its write left one open
    if (ChildDB.State() != db::dsEdit)
        return;
    // Null is compared before the value, since an old null also converts to 0: a change from empty
    // to 0 counts, while empty to empty or 36000 to 36000 does not.
    auto changed = [this](const char *name) {
        const db::Field &f = ChildDB.FieldByName(QLatin1String(name));
        const QVariant old = f.OldValue();
        return f.IsNull() != old.isNull() || (!f.IsNull() && f.AsInteger() != old.toInt());
    };
    if (changed("StartZ1") || changed("NotStartZ1"))
        m_startTx = std::make_unique<db::Transaction>(*ChildDB.GetDatabase());
}

void TRlyStlOrganisationForm::startTimesWritten()
{
    // No transaction means neither start time changed, so no finish needs judging again.
    if (!m_startTx)
        return;
    // An SI-card 5 finish was placed against the start of its leg: the legs
    // whose start the category gives are placed again with the new times,
    // in the same transaction as the category.
    RejudgeSi5FinishesOfCategory(ChildDB.DatabaseName(), ChildDB.FieldByName(KatNrField).AsInteger(),
                                 TEventTiming::Current());
    // Reached only when the judging has not thrown, so the new times are not committed without the
    // finishes placed against them.
    m_startTx->commit();
    m_startTx.reset();
}

// Counts by setting a range on the KatNr index with the same number at both ends: a category 12
// with 8 rows in Teiln gives m_counts[12] = 8. Both tables are closed again, and later entries do
// not change the counts until OpenTables runs again.
void TRlyStlOrganisationForm::countTeams()
{
    m_counts.clear();
    OpenTable(RptDB);
    OpenTable(TeilnDB);
    TeilnDB.SetIndexName(KatNrField);
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        const int katNr = RptDB.FieldByName(KatNrField).AsInteger();
        TeilnDB.SetRange({katNr}, {katNr});
        m_counts.insert(katNr, TeilnDB.RecordCount());
    }
    CloseTable(TeilnDB);
    CloseTable(RptDB);
}

void TRlyStlOrganisationForm::OpenTables()
{
    SetTimeControls(ui->fld_StartzeitFormat, ui->fld_StartZeitAbs);
    // Has to come before ChildDB opens, whose calculated field reads the counts, and before RptDB
    // is opened below, because countTeams closes it.
    countTeams();
    OpenTable(BahnenDB);
    OpenTable(ChildDB);
    OpenTable(RptDB);
    SetFieldLabels(Columns);
}

void TRlyStlOrganisationForm::InitView()
{
    DeleteQuestion = QStringLiteral("Kategorie wirklich loeschen?");
    EventName = UrWKCfg->Name;
    m_startZ1 = new TPmFieldEXWKZeit(this);
    m_startZ1->SetField(ChildDB, QStringLiteral("StartZ1"));
    m_notStartZ1 = new TPmFieldEXWKZeit(this);
    m_notStartZ1->SetField(ChildDB, QStringLiteral("NotStartZ1"));
    m_vakant = new TPmFieldEXInteger(this);
    m_vakant->ValidLength = 4;
    m_vakant->SetField(ChildDB, QStringLiteral("Vakant"));
    m_bahn = new TPmFieldEXBahn(this);
    m_bahn->SetRefTable(&BahnenDB);
    m_bahn->SetField(ChildDB, QStringLiteral("BahnNr1"));
    SetColumns(ui->ChildDBGrid, Columns);
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("KatKurz")});
    fld_StartzeitFormatChange();
}

void TRlyStlOrganisationForm::CloseTables()
{
    StoreTimeSettings();
    CloseTable(ChildDB);
    CloseTable(RptDB);
    CloseTable(BahnenDB);
}

void TRlyStlOrganisationForm::UpdateActions()
{
    TChildForm::UpdateActions();
    if (miStlPruefen)
        miStlPruefen->setEnabled(ChildDB.Active());
}

void TRlyStlOrganisationForm::fld_StartzeitFormatChange()
{
    TStlKatWindow::fld_StartzeitFormatChange();
    const TStlFormat format = TimeFormat();
    for (TPmFieldEXWKZeit *f : {m_startZ1, m_notStartZ1}) {
        if (!f)
            continue;
        f->SetWKZeitTyp(format.timeFormat);
        f->Nullzeit = format.zeroTime;
        f->ZeitAbsolut = format.absolute;
    }
    if (!Creating && ChildDB.Active())
        ChildDB.Refresh();
}

// Empty fields reach CheckStartSettings as -1 for StartZ1 and Vakant but as NoTime for NotStartZ1.
// A refusal is tied to the field the check names.
void TRlyStlOrganisationForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    const TStartSettingsCheck check =
        CheckStartSettings(intOr(ChildDB.FieldByName(QStringLiteral("StartZ1")), -1),
                           intOr(ChildDB.FieldByName(QStringLiteral("NotStartZ1")), NoTime),
                           intOr(ChildDB.FieldByName(QStringLiteral("Vakant")), -1));
    if (check.ok())
        return;
    RefuseField(ChildDB.FieldByName(check.field), check.message);
}

void TRlyStlOrganisationForm::miStlPruefenClick()
{
    ShowCheckReport();
}

void TRlyStlOrganisationForm::listReport()
{
    TReportGrid &g = *ChildDBReport;
    const TStlFormat format = TimeFormat();
    for (int katNr : KatSelection) {
        if (!RptDB.Locate(KatNrField, katNr))
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, katNr > 0 ? QString::number(katNr) : QString(), sfKatNr, 0);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        // An empty course reads as -1, and the lookup is tried only for positive numbers; without
        // a hit the cell stays blank.
        const int bahnNr = intOr(RptDB.FieldByName(QStringLiteral("BahnNr1")), -1);
        g.SetLineCell(1, row,
                      bahnNr > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), bahnNr)
                          ? BahnenDB.FieldByName(QStringLiteral("Bez")).AsString()
                          : QString(),
                      sfBahnBez, 0);
        g.SetLineCell(1, row, StlTimeText(intOr(RptDB.FieldByName(QStringLiteral("StartZ1")), NoTime), format),
                      sfStartZeit, 0);
        g.SetLineCell(1, row, StlTimeText(intOr(RptDB.FieldByName(QStringLiteral("NotStartZ1")), NoTime), format),
                      sfNotStartZeit, 0);
        // 0 vacant places is an answer and prints as 0; only a null or negative value leaves the
        // cell blank.
        const int vakant = intOr(RptDB.FieldByName(QStringLiteral("Vakant")), -1);
        g.SetLineCell(1, row, vakant >= 0 ? QString::number(vakant) : QString(), sfVakant, 0);
        g.SetLineCell(1, row, QString::number(TeamCount(katNr)), sfAnz, 0);
        g.AddLineRow(1, row);
    }
}

void TRlyStlOrganisationForm::BuildReport()
{
    TChildForm::BuildReport();
    if (ReportNumber == 1) {
        listReport();
        return;
    }
    // Any report other than the range list is the check. KatOrganised sees only StartZ1 and
    // Vakant, so a missing mass-start time does not list a category.
    AddCheckSection([](db::DataSet &kat) {
        return !KatOrganised(intOr(kat.FieldByName(QStringLiteral("StartZ1")), NoTime),
                             intOr(kat.FieldByName(QStringLiteral("Vakant")), -1));
    });
}

} // namespace rdesk
