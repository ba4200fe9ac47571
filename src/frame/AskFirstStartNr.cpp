#include "frame/AskFirstStartNr.h"

#include "data/Allgemein.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"

#include <QPointer>

namespace rdesk {

int AskFirstStartNr(int proposed)
{
    QPointer<TNummernForm> dialog =
        new TNummernForm(MainForm(), proposed, QStringLiteral("Geben Sie die 1. Startnummer ein:"),
                         QStringLiteral("1. Startnummer"));
    CenterOnActiveForm(dialog);
    dialog->Max = 99999;
    dialog->Nummer()->SetMaxInputLength(5);
    const int result = dialog->exec();
    int number = -1;
    if (dialog && result == QDialog::Accepted)
        number = dialog->Nummer()->text().trimmed().toInt();
    delete dialog;
    return number;
}

} // namespace rdesk
