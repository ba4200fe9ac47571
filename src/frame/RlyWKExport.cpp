/*
 * Exports the open event to a team interface file. OkClicked opens the event's tables, lets the
 * user adjust the file settings held in m_report, and after OK has WriteExportFile write the file
 * with a progress box. The settings are loaded in the constructor and saved in the destructor, so
 * they survive a cancelled export too.
 */
#include "frame/RlyWKExport.h"

#include "ui_RlyWKExport.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKTeilnDatei.h"
#include "data/Help.h"
#include "frame/ModalDialog.h"
#include "platform/Errors.h"
#include "report/InterfaceReport.h"
#include "report/RptGrids.h"

namespace rdesk {

TRlyWKExportForm::TRlyWKExportForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TRlyWKExportForm>()), m_report(std::make_unique<TReportGrid>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);
    m_report->LoadLayout(ReportFileName(HelpContext, 1)); // a missing file keeps the defaults
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TRlyWKExportForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

TRlyWKExportForm::~TRlyWKExportForm()
{
    // Guarded because an exception leaving a destructor would end the program.
    runGuarded([this] { m_report->SaveLayout(ReportFileName(HelpContext, 1)); });
}

void TRlyWKExportForm::OkClicked()
{
    // never XML here
    if (m_report->CSVType > 1)
        m_report->CSVType = 0;
    // The tables are opened before the settings dialog, so a failure shows up before the user
    // enters anything. The run is local and lives until this handler returns.
    TEventExport run(*RlyWKDaten, UrWKDaten->EventFolder);
    if (!run.Open())
        return; // the dialog stays open for another try
    auto *dialog = new TInterfaceReportForm(this, false, m_report.get(), false);
    CenterOnMainForm(dialog);
    dialog->setWindowTitle(windowTitle());
    if (ExecModal(dialog) == QDialog::Accepted)
        WriteExportFile(run);
}

bool TRlyWKExportForm::WriteExportFile(TEventExport &run)
{
    auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QStringLiteral("Teilnehmers"));
    box->Show();
    // The type is limited again because the settings dialog worked on the same m_report in
    // between.
    const TInterfaceOptions options = InterfaceOptions(*UrAppCfg, m_report->CSVType > 1 ? 0 : m_report->CSVType);
    return run.Write(m_report->InterfaceFileName(), options, NavAppCfg->RptZFormat, box.get());
}

} // namespace rdesk
