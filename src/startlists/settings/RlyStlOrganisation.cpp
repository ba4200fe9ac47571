#include "startlists/settings/RlyStlOrganisation.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/SuchKat.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/settings/StlCommands.h"
#include "startlists/settings/StlSettings.h"

#include <QAction>
#include <QToolButton>

#include "ui_RlyStlOrganisation.h"

#include <QStyle>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

} // namespace

TRlyStlOrganisationForm::TRlyStlOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyStlOrganisationForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 4010;
    miStlPruefen = AddStlCommand(*this, "miStlPruefen", QStringLiteral("&Pruefen"),
                                 QStringLiteral("Startlisten-Organisation pruefen"), QStyle::SP_DialogApplyButton,
                                 "tbStlPruefen");
    connectGuarded(miStlPruefen, &QAction::triggered, this, &TRlyStlOrganisationForm::miStlPruefenClick);
    // Categories are created and deleted with the entries.
    for (QAction *a : {miInsert, miDelete, miFirst, miPrior, miNext, miLAst, miLabelReport, miInterfaceReport})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete})
        b->setVisible(false);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TRlyStlOrganisationForm::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TRlyStlOrganisationForm::fld_StartzeitFormatChange);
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
    m_countField = true;
    ChildDB.AddCalcField(QStringLiteral("TAnz"), db::FieldType::Integer);
    ChildDB.OnCalcFields.add([this](db::DataSet &d) {
        d.FieldByName(QStringLiteral("TAnz")).SetAsInteger(TeamCount(d.FieldByName(KatNrField).AsInteger()));
    });
}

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
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    countTeams();
    OpenTable(BahnenDB);
    OpenTable(ChildDB);
    OpenTable(RptDB);
    // Column titles, before the grid shows the table.
    const std::pair<const char *, const char *> labels[] = {
        {"KatNr", "Nr"}, {"KatLang", "Kategorie"}, {"TAnz", "Anz"}, {"BahnNr1", "Bahn 1. Laeufer"},
        {"StartZ1", "Start"}, {"NotStartZ1", "Notstart"}, {"Vakant", "Vak"}};
    for (auto [field, label] : labels)
        ChildDB.FieldByName(QLatin1String(field)).SetDisplayLabel(QLatin1String(label));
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
    QList<TPmDBColumn> columns;
    const std::pair<const char *, const char *> titles[] = {
        {"KatNr", "Nr"}, {"KatLang", "Kategorie"}, {"TAnz", "Anz"}, {"BahnNr1", "Bahn 1. Laeufer"},
        {"StartZ1", "Start"}, {"NotStartZ1", "Notstart"}, {"Vakant", "Vak"}};
    for (auto [field, title] : titles) {
        TPmDBColumn c;
        c.FieldName = QLatin1String(field);
        c.Title = Translate(QLatin1String(title));
        c.ReadOnly = c.FieldName == QLatin1String("KatNr") || c.FieldName == QLatin1String("KatLang")
                  || c.FieldName == QLatin1String("TAnz") || c.FieldName == QLatin1String("BahnNr1");
        c.Width = c.FieldName == QLatin1String("KatLang") || c.FieldName == QLatin1String("BahnNr1") ? 150 : 64;
        columns << c;
    }
    ui->ChildDBGrid->SetColumns(columns);
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("KatKurz")});
    fld_StartzeitFormatChange();
}

void TRlyStlOrganisationForm::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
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
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
    for (TPmFieldEXWKZeit *f : {m_startZ1, m_notStartZ1}) {
        if (!f)
            continue;
        f->SetWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
        f->Nullzeit = UrWKCfg->ZT;
        f->ZeitAbsolut = ui->fld_StartZeitAbs->ZeitAbsolut();
    }
    if (!Creating && ChildDB.Active())
        ChildDB.Refresh();
}

void TRlyStlOrganisationForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    const TStartSettingsCheck check =
        CheckStartSettings(intOr(ChildDB.FieldByName(QStringLiteral("StartZ1")), -1),
                           intOr(ChildDB.FieldByName(QStringLiteral("NotStartZ1")), NoTime),
                           intOr(ChildDB.FieldByName(QStringLiteral("Vakant")), -1));
    if (check.ok())
        return;
    ShowError(check.message);
    ui->ChildDBGrid->SelectField(check.field);
    silentAbort();
}

void TRlyStlOrganisationForm::miStlPruefenClick()
{
    if (!CanLeaveRecord())
        return;
    ReportNumber = 2;
    ReportTitle = Translate(QStringLiteral("Pruefung Startlisten-Organisation"));
    SwitchToReportMode();
}

void TRlyStlOrganisationForm::CreateRangeDialog()
{
    KatRange = new TBereichKatForm(this, false);
}

void TRlyStlOrganisationForm::miSuchenClick()
{
    ExecModal(new TSuchKatForm(this, ChildDB));
    FocusWindow();
}

bool TRlyStlOrganisationForm::AskReportRange()
{
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    if (KatRange->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TRlyStlOrganisationForm::TakeRange()
{
    const QList<int> marked = KatRange->MarkedKatNrs();
    m_selection.assign(marked.cbegin(), marked.cend());
}

void TRlyStlOrganisationForm::listReport()
{
    TReportGrid &g = *ChildDBReport;
    TStlFormat format;
    format.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    format.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    format.zeroTime = UrWKCfg->ZT;
    for (int katNr : m_selection) {
        if (!RptDB.Locate(KatNrField, katNr))
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, katNr > 0 ? QString::number(katNr) : QString(), sfKatNr, 0);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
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
    TReportGrid &g = *ChildDBReport;
    auto title = [&g](const QString &text) {
        QString row;
        g.NewHeaderRow(row);
        g.SetHeaderCell(row, Translate(text), 0, 0);
        g.AddTitleRow(row);
    };
    g.AddBlankRow();
    title(QStringLiteral("Kategorien mit unvollstaendigen Angaben"));
    g.AddBlankRow();
    bool any = false;
    RptDB.SetIndexName(QString());
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        if (KatOrganised(intOr(RptDB.FieldByName(QStringLiteral("StartZ1")), NoTime),
                         intOr(RptDB.FieldByName(QStringLiteral("Vakant")), -1)))
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        g.AddLineRow(1, row);
        any = true;
    }
    if (!any)
        title(QStringLiteral("+++ keine Fehler"));
    g.AddBlankRow();
    g.AddBlankRow();
}

} // namespace rdesk
