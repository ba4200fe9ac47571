#pragma once
// The label sheet of the automatic quick results, chosen by the user; shared
// by the finish windows that print quick results.

#include <QString>

class QWidget;

namespace rdesk {

// Shows the label print dialog as a chooser ("Einstellungen fuer
// Automatik") over `owner`, starting at `file`; true and the chosen layout
// in `file` on OK.
bool ChooseAutoLabelLayout(QWidget *owner, QString &file);

} // namespace rdesk
