#pragma once
// Small helpers of the search dialogs.

#include <QVariant>

class QDialog;

namespace rdesk {

namespace db {
class Table;
} // namespace db

// Fixed border, stays on top, no context help button.
void SetSearchDialogLook(QDialog *dialog);
// The engine's nearest-key search on the table's current index (the first
// record whose key is not below `key`, texts in the table's own order), with
// the table's controls disabled meanwhile.
void SearchNearest(db::Table &table, const QVariant &key);

} // namespace rdesk
