// Report commands of the child windows that lead into the label print and
// the report layout editor.
#include "frame/childfrmAllg.h"

#include "data/Allgemein.h"
#include "platform/Errors.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/PmReportEditor.h"
#include "report/RptGrids.h"

#include <QSpinBox>

namespace rdesk {

void TChildFormAllg::PrintLabels()
{
    if (!CanLeaveRecord())
        return;
    TPmLabelPrintDialog dialog(MainWindow(), LayoutFile);
    QString chosen;
    if (AskLabelDialog) {
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.ChosenFile();
    } else {
        chosen = dialog.SelectedFile();
    }
    PrintLabelsWith(chosen);
}

void TChildFormAllg::PrintLabelsWith(const QString &chosen)
{
    SetHourglass();
    struct Restore
    {
        TChildFormAllg *w;
        ~Restore()
        {
            w->LabelPrintOut = nullptr;
            RestoreCursor();
        }
    } restore{this};
    if (!chosen.isEmpty())
        LayoutFile = chosen;
    TLabelLayout layout(LayoutFile);
    TLabelPrintOut job(LabelTitle, &layout);
    if (layout.FileName.isEmpty() || layout.Fields.isEmpty()) {
        ShowError(QStringLiteral("Das Layout konnte nicht geladen werden."));
        return;
    }
    LabelPrintOut = &job;
    job.ShowProgress = AskLabelDialog;
    FillLabels();
    job.Print();
}

void TChildFormAllg::miReportLayoutClick()
{
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return;
    hide();
    grid->Title = ReportTitle;
    grid->Name = SectionName();
    grid->SaveLayout();
    bool closed = false;
    {
        TReportEditorForm editor(this, grid->LayoutFile, grid->ColumnsEditable);
        connect(&editor, &TReportEditorForm::LayoutClosed, this, [&closed] { closed = true; });
        editor.exec();
    }
    SetHourglass();
    show();
    if (closed)
        ReloadReportLayout();
    RestoreCursor();
}

void TChildFormAllg::ReloadReportLayout()
{
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return;
    SwitchingMode = true;
    int result = 0;
    try {
        result = grid->ReloadLayout();
        fld_ZoomFaktor->setValue(grid->Zoom);
    } catch (...) {
        SwitchingMode = false;
        throw;
    }
    SwitchingMode = false;
    if (result < 0 && grid == ChildDBReport) {
        RefreshReport(); // the rows do not fit the new columns: build the report again
        return;
    }
    if (grid == ChildDBReport)
        PrepareReport();
    RefreshActiveGrid();
}

} // namespace rdesk
