/*
 * Runs a modal number dialog and hands its answer back as an int.
 */
#include "frame/AskFirstStartNr.h"

#include "data/Allgemein.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "frame/ModalDialog.h"

#include <QPointer>

namespace rdesk {

int AskFirstStartNr(int proposed)
{
    auto *dialog = new TNummernForm(MainForm(), proposed, QStringLiteral("Geben Sie die 1. Startnummer ein:"),
                                    QStringLiteral("1. Startnummer"));
    CenterOnActiveForm(dialog);
    dialog->Max = 99999;
    dialog->Nummer()->SetMaxInputLength(5);
    // Keeps -1 unless the dialog ends with Accepted; accepted text that is not a number becomes 0,
    // because toInt() returns 0 on failure.
    int number = -1;
    ExecModal(dialog, [&number](TNummernForm &form, int result) {
        if (result == QDialog::Accepted)
            number = form.Nummer()->text().trimmed().toInt();
    });
    return number;
}

} // namespace rdesk
