#pragma once
// The one way the program runs a modal dialog.
//
// The dialog is created with `new` and its owner as parent, run with exec()
// and deleted afterwards. The nested event loop may see the owner go (a
// device event, a timer, the network check), and the dialog with it: the
// dialog is held in a QPointer, so its deletion is then a no-op and its
// values are not read.

#include <QDialog>
#include <QPointer>

#include <cstddef>
#include <type_traits>

namespace rdesk {

// Runs `created` modally and deletes it. `read(dialog, result)` runs after
// exec() while the dialog still exists (to read what the user chose). Returns
// exec()'s result; QDialog::Rejected when the dialog went away meanwhile.
template <class Dialog, class Read = std::nullptr_t>
int ExecModal(Dialog *created, Read read = nullptr)
{
    static_assert(std::is_base_of_v<QDialog, Dialog>, "ExecModal runs dialogs");
    QPointer<Dialog> dialog = created;
    const int result = dialog->exec();
    if (!dialog)
        return QDialog::Rejected;
    if constexpr (!std::is_same_v<Read, std::nullptr_t>)
        read(*dialog, result);
    delete dialog.data();
    return result;
}

} // namespace rdesk
