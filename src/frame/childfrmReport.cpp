// Report mode of the child windows: the report grid, its layout file and the
// switch between the modes.
#include "frame/childfrmAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "frame/GridReads.h"
#include "platform/Errors.h"
#include "platform/db/LockWait.h"
#include "report/RptGrids.h"
#include "report/HTMLWrtr.h"
#include "report/InterfaceReport.h"
#include "report/PmPrintDlg.h"
#include "report/PmReport.h"
#include "report/PmWebServerDef.h"
#include "report/PmWebUploadDlg.h"
#include "report/PublishReport.h"
#include "report/RptFileOut.h"
#include "report/RptPreview.h"
#include "report/RptPrinter.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QSpinBox>

namespace rdesk {

void TChildFormAllg::createReportGrid(QWidget *central)
{
    ChildDBReport = new TReportGrid(this);
    ChildDBReport->setObjectName(QStringLiteral("ChildDBReport"));
    ChildDBReportView = new TReportPreview(ChildDBReport, central);
    ChildDBReportView->setObjectName(QStringLiteral("ChildDBReportView"));
    QFont font = ChildDBReportView->font();
    font.setPixelSize(12);
    ChildDBReportView->setFont(font);
    QPalette pal = ChildDBReportView->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0)); // light yellow title rows
    ChildDBReportView->setPalette(pal);
    ChildDBReportView->hide();
    central->layout()->addWidget(ChildDBReportView);
    ActiveReportGrid = ChildDBReport;
    HTMLWriter = new THTMLWriter(this);
    HTMLWriter->setObjectName(QStringLiteral("HTMLWriter"));
}

void TChildFormAllg::showReportGrid(bool on)
{
    ChildDBReportView->setVisible(on);
}

void TChildFormAllg::closeReport()
{
    ChildDBReport->Title = ReportTitle;
    ChildDBReport->Name = SectionName();
    ChildDBReport->SaveLayout();
}

void TChildFormAllg::clearReport()
{
    ChildDBReport->ClearReport();
}

void TChildFormAllg::zoomChanged(int value)
{
    if (Creating || SwitchingMode || !ActiveReportGrid)
        return;
    ActiveReportGrid->Zoom = value;
    RefreshActiveGrid();
}

void TChildFormAllg::RefreshActiveGrid()
{
    if (!ActiveReportGrid)
        return;
    ActiveReportGrid->CalcLayout();
    ActiveReportGrid->RebuildRows();
    update();
}

void TChildFormAllg::LoadReportLayout()
{
    const QString file = ReportFileName(HelpContext, ReportNumber);
    if (ChildDBReport->LoadLayout(file) || ChildDBReport->LoadDefaultLayout(file))
        return;
    ShowError(Translate(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.")) + QLatin1Char('\n')
              + Translate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
    silentAbort();
}

void TChildFormAllg::ConfigureReportGrid()
{
    for (int n = 1; n <= kLayoutLines; ++n) {
        if (ChildDBReport->LineHasColumns(n))
            ChildDBReport->UseLine(n);
    }
}

void TChildFormAllg::SwitchToReportMode()
{
    SwitchingMode = true;
    const bool wasVisible = isVisible();
    const quint64 giveUps = db::LockGiveUps();
    try {
        if (!m_reportMode)
            WorkRect = Bounds();
        hide();
        StatusTexts.clear();
        for (QLabel *p : m_panels)
            StatusTexts << p->text();
        ClearStatusBar();
        WorkPanel->hide();
        mntb_bearbeiten->hide();
        mntb_Report->show();
        m_reportMode = true;
        SetSizeConstraints(false);
        SetBounds(ReportRect.Width > 0 ? ReportRect
                                       : TWinRect{ReportRect.Left, ReportRect.Top, WorkRect.Width, ReportRect.Height});
        mn_Bearbeiten->hide();
        mn_Report->show();
        ActiveReportGrid = ChildDBReport;
        LoadReportLayout();
        ConfigureReportGrid();
        fld_ZoomFaktor->setValue(ChildDBReport->Zoom);
        ChildDBReport->GridWidth = qMax(ChildDBReportView->viewport()->width(), 100);
        ChildDBReport->CalcLayout();
        if (ReportRect.Width < 0 && width() < ChildDBReport->ContentWidth) {
            resize(ChildDBReport->ContentWidth + 20, height());
            KeepOnScreen(this);
        }
        // Every item of the report's menu bar in sight, "Schliessen" too.
        if (width() < mn_Report->sizeHint().width()) {
            resize(mn_Report->sizeHint().width(), height());
            KeepOnScreen(this);
        }
        setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        ChildDBReport->Title = ReportTitle;
        ChildDBReport->Name = SectionName();
        showReportGrid(true);
        UpdateActions();
        if (MainFormUtil || wasVisible)
            show();
        RefreshReport();
        if (m_reportStoppedByLock) {
            // not run: back to work mode, where the status line says so
            SwitchingMode = false;
            SwitchToWorkMode();
            TLockWatch::ShowInStatusLine(this, TLockWatch::TryAgainText());
        }
    } catch (const std::exception &e) {
        if (!dynamic_cast<const ESilentAbort *>(&e))
            showReportStopped(std::current_exception(), giveUps);
        SwitchingMode = false;
        SwitchToWorkMode();
    }
    SwitchingMode = false;
}

void TChildFormAllg::RunReportCommand(const std::function<bool()> &ask)
{
    RunReportCommand(ask, [this] { ShowReportBriefly(); });
}

void TChildFormAllg::ShowReportBriefly()
{
    // like every read the user starts, a moment for another desk's lock,
    // each statement (a long list on a busy race day is not stopped by the
    // short writes of the other desks added up)
    const db::CommandLockWait briefly;
    SwitchToReportMode();
}

void TChildFormAllg::RunReportCommand(const std::function<bool()> &ask, const std::function<void()> &run)
{
    if (!DataReadable())
        return;
    bool go = false;
    try {
        // A range dialog reads before it shows (TRangeDialog) and raises the
        // lock then, instead of showing a box that names a table.
        go = ask();
    } catch (const std::exception &) {
        if (!IsLockError(std::current_exception()))
            throw;
        TLockWatch::Instance().Watch();
        TLockWatch::ShowInStatusLine(this, TLockWatch::TryAgainText());
        return;
    }
    if (go)
        run();
}

void TChildFormAllg::miReportRefreshClick()
{
    if (!DataReadable())
        return;
    const db::CommandLockWait briefly;
    RefreshReport();
    // Stopped by a lock that came after the check: the rows are not kept
    // beside what the report's records would be now; it is left.
    if (m_reportStoppedByLock) {
        SwitchToWorkMode();
        TLockWatch::ShowInStatusLine(this, TLockWatch::TryAgainText());
    }
}

// A report stopped by another desk's lock says so: nothing is wrong with
// it, it can be run again once the other desk is done.
void TChildFormAllg::showReportStopped(std::exception_ptr error, quint64 lockGiveUpsBefore)
{
    if (db::LockGiveUps() != lockGiveUpsBefore || IsLockError(error)) {
        TLockWatch::Instance().Watch();
        ShowError(TLockWatch::TryAgainText());
        return;
    }
    ShowError(QStringLiteral("Bericht konnte nicht vollstaendig erzeugt werden"));
}

void TChildFormAllg::RefreshReport()
{
    if (!m_reportMode)
        return;
    m_reportStoppedByLock = false;
    const TRptZeilenListe shown = ChildDBReport->Rows;
    ChildDBReport->ClearRows();
    PrepareReport();
    fld_ZoomFaktor->setValue(ChildDBReport->Zoom);
    ChildDBReport->CalcLayout();
    ChildDBReport->RebuildRows();
    ChildDBReportView->viewport()->update();
    SetHourglass();
    const quint64 giveUps = db::LockGiveUps();
    std::exception_ptr error;
    try {
        // a table the report opens raises another desk's lock to here
        // instead of showing a box of its own
        TLocksToCaller locksToCaller;
        BuildReport();
    } catch (const ESilentAbort &) {
        // the cause has been shown (another desk has the tables an import needs)
    } catch (const std::exception &) {
        error = std::current_exception();
    }
    RestoreCursor();
    // A report the lock stopped is built from rows it could not read: it is
    // not shown. The rows shown before come back; the caller leaves the
    // report. (A protocol that meets the lock and says so in its rows, the
    // entry of a chip log, is a report made whole.)
    m_reportStoppedByLock = error && (IsLockError(error) || db::LockGiveUps() != giveUps);
    if (m_reportStoppedByLock) {
        ChildDBReport->Rows = shown;
        TLockWatch::Instance().Watch();
    }
    if (error)
        showReportStopped(error, giveUps);
    ChildDBReport->RebuildRows();
    UpdateActions();
}

// ---- Report commands ---------------------------------------------------------------------
void TChildFormAllg::miDruckerReportClick()
{
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return;
    TPmPrintDialog dialog(MainWindow(), grid);
    if (AskPrintDialog) {
        if (dialog.exec() != QDialog::Accepted)
            return;
    } else {
        SelectPrinter(grid->PrinterName, grid->Orientation);
    }
    grid->SaveLayout(); // the printer settings of the dialog persist
    TRptPrintOut out(ReportTitle, EventName, grid);
    out.PageHead = PrintPageHead;
    out.Print();
}

void TChildFormAllg::miPublishReportClick()
{
    Published = false;
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return;
    TPublishReportForm dialog(this, grid);
    if (AskPublishDialog && dialog.exec() != QDialog::Accepted)
        return;
    Published = true;
    if (grid->AsHTM) {
        TRptHTMLFileout out(ReportTitle, HTMLWriter, EventName, grid);
        out.WriteFile();
    } else {
        TRptTXTFileout out(ReportTitle, grid->TXT, EventName, grid);
        out.WriteFile();
    }
    if (grid->PublishtoWeb)
        UploadReportFiles(grid, grid->PublishWebserver, AskPublishDialog);
}

void TChildFormAllg::UploadReportFiles(TReportGrid *grid, TWebServer &target, bool ask)
{
    const QStringList files = grid->WrittenFiles;
    {
        TPmWebServerDefForm dialog(this, files, &target);
        CenterOnActiveForm(&dialog);
        if (ask && dialog.exec() != QDialog::Accepted)
            return;
    }
    grid->SaveLayout(); // the target persists (its password in the credentials file)
    TPmWebUploadForm upload(this, files, target);
    upload.show();
    CenterOnActiveForm(&upload);
    upload.UploadFiles();
}

void TChildFormAllg::miInterfaceReportClick()
{
    InterfaceWritten = false;
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return;
    TInterfaceReportForm dialog(this, false, grid, InterfaceOption());
    if (AskInterfaceDialog && dialog.exec() != QDialog::Accepted)
        return;
    InterfaceWritten = true;
    WriteInterfaceFile();
    // A file that could not be written was reported; it is not uploaded.
    if (!InterfaceWritten)
        return;
    grid->WrittenFiles = QStringList{grid->InterfaceFileName()};
    if (grid->InterfacetoWeb)
        UploadReportFiles(grid, grid->InterfaceWebserver, AskInterfaceDialog);
}

} // namespace rdesk
