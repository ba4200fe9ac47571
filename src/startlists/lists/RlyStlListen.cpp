#include "startlists/lists/RlyStlListen.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/lists/RlyBerStl.h"

#include "ui_RlyStlListen.h"

#include <QAction>
#include <QToolButton>

namespace rdesk {

namespace {

bool notReserve(db::DataSet &t)
{
    const db::Field &k = t.FieldByName(QStringLiteral("KatNr"));
    return k.IsNull() || k.AsInteger() != ReserveKatNr;
}

} // namespace

TRlyStlListenForm::TRlyStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyStlListenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 4090;
    SizeableWork = false;
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miFirst, miPrior, miNext, miLAst, miSuchen, miRefresh,
                       miResetColumns, miLabelReport})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbSuchen, tbReset})
        b->setVisible(false);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TRlyStlListenForm::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TRlyStlListenForm::fld_StartzeitFormatChange);
}

TRlyStlListenForm::~TRlyStlListenForm() = default;

void TRlyStlListenForm::AttachTables()
{
    for (auto [table, name] : {std::pair{&ChildDB, "Teiln"}, std::pair{&RptDB, "Teiln"},
                               std::pair{&RptTeilnStDB, "TeilnSt"}, std::pair{&KatDB, "Kat"},
                               std::pair{&ClubDB, "Club"}, std::pair{&BahnenDB, "Bahnen"},
                               std::pair{&BahnteilDB, "BahnTeil"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    RptDB.SetOnFilterRecord(notReserve);
}

void TRlyStlListenForm::OpenTables()
{
    OpenTable(ChildDB);
}

void TRlyStlListenForm::CreateRangeDialog()
{
    Range = new TBereichRlyStartlistenForm(this);
}

void TRlyStlListenForm::InitView()
{
    TChildForm::InitView();
    if (fld_indexname)
        fld_indexname->setVisible(false);   // no sort order of its own
    EventName = UrWKCfg->Name;
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    fld_StartzeitFormatChange();
    // The teams per category of the club list, counted once.
    OpenTable(KatDB);
    OpenTable(RptDB);
    TReportGrid scratch;
    TStlListRows rows(scratch, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB);
    rows.CountKatTeams();
    m_counts.Clear();
    for (int i = 0; i < rows.KatCounts.Count(); ++i)
        m_counts.Add(rows.KatCounts[i]->KatNr, rows.KatCounts[i]->Anz);
    CloseTable(RptDB);
    CloseTable(KatDB);
}

void TRlyStlListenForm::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    if (Range)
        RlyAppCfg->PrintNames = Range->MitNamen();
    CloseTable(ChildDB);
}

void TRlyStlListenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    for (QAction *a : {miReport, miInterfaceReport})
        a->setEnabled(true);
}

void TRlyStlListenForm::fld_StartzeitFormatChange()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
}

TStlFormat TRlyStlListenForm::Format() const
{
    TStlFormat f;
    f.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    f.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    f.zeroTime = UrWKCfg->ZT;
    f.nameLayout = ui->fld_NameLayout->NameLayout();
    return f;
}

bool TRlyStlListenForm::AskReportRange()
{
    const TStlFormat f = Format();
    Range->SetStartZeitDisplay(f.timeFormat, f.absolute, f.zeroTime);
    if (Range->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TRlyStlListenForm::TakeRange()
{
    Mode = Range->ReportMode();
    WithRunners = Range->MitNamen();
    m_selection = Range->SelectedKeys();
    m_subIndex = Range->SubIndex();
    ReportNumber = Mode;
    ReportTitle = Translate(Mode == smVereine ? QStringLiteral("Vereins-Startliste")
                            : Mode == smStartzeiten ? QStringLiteral("Starter-Startliste")
                                                    : QStringLiteral("Startliste"));
}

bool TRlyStlListenForm::InterfaceOption()
{
    return Mode == smKategorien || Mode == smBahnen;
}

void TRlyStlListenForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (WithRunners)
        ChildDBReport->UseLine(2);
}

void TRlyStlListenForm::BuildReport()
{
    TChildForm::BuildReport();
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB})
        OpenTable(*t);
    TStlListRows rows(*ChildDBReport, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB);
    rows.Format = Format();
    rows.WithRunners = WithRunners;
    rows.Mode = Mode;
    for (int i = 0; i < m_counts.Count(); ++i)
        rows.KatCounts.Add(m_counts[i]->KatNr, m_counts[i]->Anz);
    switch (Mode) {
    case smStaffeln: rows.ReportStaffeln(m_selection); break;
    case smVereine: rows.ReportVereine(m_selection, m_subIndex); break;
    case smStartzeiten: rows.ReportStartzeiten(std::vector<WKZeit>(m_selection.begin(), m_selection.end())); break;
    case smBahnen: rows.ReportBahnen(m_selection); break;
    default: rows.ReportKategorien(m_selection); break;
    }
    for (int id : rows.Listed) {
        ReportMemDB.Append();
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        ReportMemDB.Post();
    }
    RptTeilnStDB.CancelRange();
    RptDB.SetFilter(QString());
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB})
        CloseTable(*t);
}

void TRlyStlListenForm::WriteInterfaceFile()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    const TOpenedTables opened{&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB};
    if (InterfaceOption() && ChildDBReport->CSVType == 2) {
        const std::vector<int> listed = ReportIds();
        WriteStartListXml(ChildDBReport->InterfaceFileName(), Mode, listed, *RlyWKDaten,
                          ui->fld_StartzeitFormat->WKZeitTyp(), RptDB, RptTeilnStDB, ClubDB, KatDB, BahnenDB,
                          BahnteilDB);
        return;
    }
    TChildForm::WriteInterfaceFile();
}

void TRlyStlListenForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = RlyWKDaten->WriteTeilnHeader(options);
}

void TRlyStlListenForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(QStringLiteral("IdNr"), id)) {
        text = QStringLiteral("???");
        return;
    }
    text = RlyWKDaten->WriteTeilnRecord(options, TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp()), RptDB, RptTeilnStDB,
                                        ClubDB, KatDB, &BahnteilDB);
}

} // namespace rdesk
