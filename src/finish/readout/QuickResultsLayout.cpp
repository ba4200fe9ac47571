/*
 * Lets the user pick a label layout and supplies a default: a copy in the configured layout folder
 * wins over the one in the factory folder, and an existing file handed in wins over both.
 */
#include "finish/readout/QuickResultsLayout.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "platform/Paths.h"
#include "report/PmLabelPrintDlg.h"

#include <QFileInfo>

namespace rdesk {

bool ChooseAutoLabelLayout(QWidget *owner, QString &file)
{
    bool ok = false;
    auto *dialog = new TPmLabelPrintDialog(owner, file);
    dialog->setWindowTitle(Translate(QStringLiteral("Einstellungen fuer Automatik")));
    dialog->SetChooseOnly();
    // `file` is written only on acceptance, so after a cancel the caller still holds its old path.
    ExecModal(dialog, [&](TPmLabelPrintDialog &d, int result) {
        if (result == QDialog::Accepted) {
            file = d.ChosenFile();
            ok = true;
        }
    });
    return ok;
}

QString ShippedQuickResultLayout()
{
    const QString name = QStringLiteral("Schnellwertung.lmf");
    if (UrAppCfg && !UrAppCfg->LayoutDir.isEmpty()) {
        const QString own = paths::findCaseInsensitive(UrAppCfg->LayoutDir, name);
        if (!own.isEmpty() && QFileInfo(own).isFile())
            return own;
    }
    const QString factory = TPmLabelPrintDialog::FactoryFolder();
    if (factory.isEmpty())
        return {};
    const QString shipped = paths::findCaseInsensitive(factory, name);
    return QFileInfo(shipped).isFile() ? shipped : QString();
}

QString QuickResultLayoutOrShipped(const QString &file)
{
    if (!file.isEmpty() && QFileInfo(file).isFile())
        return file;
    const QString shipped = ShippedQuickResultLayout();
    // With no shipped layout found either, the path comes back unchanged, even when it names no
    // existing file.
    return shipped.isEmpty() ? file : shipped;
}

} // namespace rdesk
