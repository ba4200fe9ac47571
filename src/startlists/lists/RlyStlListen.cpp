/*
 * Runs the start-list window: the choice made in the range dialog is copied into the form, and
 * each report is built from it by a new TStlListRows, which fills the report grid and collects the
 * listed teams for ListTeams. InitView counts the teams per category once and keeps them in
 * m_counts, since a new builder starts with empty counts. For labels, the leg is asked first and
 * reaches the label filler through the setting SelLeg.
 */
#include "startlists/lists/RlyStlListen.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "report/RptGrids.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/SelectLNrDlg.h"
#include "startlists/lists/StlLabels.h"

namespace rdesk {

namespace {

// A team without a category passes; only an explicit reserve number is filtered out.
bool notReserve(db::DataSet &t)
{
    const db::Field &k = t.FieldByName(QStringLiteral("KatNr"));
    return k.IsNull() || k.AsInteger() != ReserveKatNr;
}

} // namespace

TRlyStlListenForm::TRlyStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TStlListWindow(owner, mainFormUtil, 4090)
{
}

TRlyStlListenForm::~TRlyStlListenForm() = default;

void TRlyStlListenForm::AttachTables()
{
    TStlListWindow::AttachTables();
    RptDB.SetOnFilterRecord(notReserve);
}

void TRlyStlListenForm::CreateRangeDialog()
{
    Range = new TBereichRlyStartlistenForm(this);
}

void TRlyStlListenForm::InitView()
{
    TStlListWindow::InitView();
    // The teams per category of the club list, counted once.
    OpenTable(KatDB);
    OpenTable(RptDB);
    // The builder takes a grid by reference even for counting. CountKatTeams adds no rows to it,
    // so a local one is enough.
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
    // Range stays null until CreateRangeDialog has run, so the setting is then left as it was.
    if (Range)
        RlyAppCfg->PrintNames = Range->MitNamen();
    TStlListWindow::CloseTables();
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

void TRlyStlListenForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (WithRunners)
        ChildDBReport->UseLine(2);
}

void TRlyStlListenForm::BuildReport()
{
    TStlListWindow::BuildReport();
    OpenReportTables();
    TStlListRows rows(*ChildDBReport, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB);
    rows.Format = Format();
    rows.WithRunners = WithRunners;
    rows.Mode = Mode;
    for (int i = 0; i < m_counts.Count(); ++i)
        rows.KatCounts.Add(m_counts[i]->KatNr, m_counts[i]->Anz);
    switch (Mode) {
    case smStaffeln: rows.ReportStaffeln(m_selection); break;
    case smVereine: rows.ReportVereine(m_selection, m_subIndex); break;
    // In this mode the selected keys are start times, not record numbers, hence the conversion to
    // WKZeit.
    case smStartzeiten: rows.ReportStartzeiten(std::vector<WKZeit>(m_selection.begin(), m_selection.end())); break;
    case smBahnen: rows.ReportBahnen(m_selection); break;
    default: rows.ReportKategorien(m_selection); break;
    }
    ListTeams(rows.Listed, rows.ListedRows);
    CloseReportTables();
}

void TRlyStlListenForm::PrintLabels()
{
    // OK has stored the leg in SelLeg, which FillTeamLabels reads later; after a cancel nothing is
    // printed.
    if (!SelectLNr(this))
        return;
    TStlListWindow::PrintLabels();
}

void TRlyStlListenForm::FillTeamLabels(TStlLabelFill &fill, int idNr)
{
    fill.FillTeam(idNr, RlyAppCfg ? RlyAppCfg->SelLeg : 0);
}

} // namespace rdesk
