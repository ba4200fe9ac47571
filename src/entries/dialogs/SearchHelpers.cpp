/*
 * Gives the search dialogs their common window look and their common way of moving a table to the
 * nearest key.
 */
#include "entries/dialogs/SearchHelpers.h"

#include "platform/db/Table.h"

#include <QDialog>

namespace rdesk {

void SetSearchDialogLook(QDialog *dialog)
{
    dialog->setWindowFlags((dialog->windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
                           & ~Qt::WindowContextHelpButtonHint);
}

void SearchNearest(db::Table &table, const QVariant &key)
{
    // The bound controls do not follow the search while it runs. Both ways out must enable them
    // again, so a failure is caught, the controls are released and the same exception goes on to
    // the caller.
    table.DisableControls();
    try {
        table.FindNearest(QVariantList{key});
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

} // namespace rdesk
