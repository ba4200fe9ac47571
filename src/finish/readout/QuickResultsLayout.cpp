#include "finish/readout/QuickResultsLayout.h"

#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "report/PmLabelPrintDlg.h"

namespace rdesk {

bool ChooseAutoLabelLayout(QWidget *owner, QString &file)
{
    bool ok = false;
    auto *dialog = new TPmLabelPrintDialog(owner, file);
    dialog->setWindowTitle(Translate(QStringLiteral("Einstellungen fuer Automatik")));
    dialog->SetChooseOnly();
    ExecModal(dialog, [&](TPmLabelPrintDialog &d, int result) {
        if (result == QDialog::Accepted) {
            file = d.ChosenFile();
            ok = true;
        }
    });
    return ok;
}

} // namespace rdesk
