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

// The shipped quick-result label layout (the user's copy in the layout
// folder when there is one, else the factory layout).
QString ShippedQuickResultLayout();
// `file` when it names an existing layout, else the shipped quick-result
// layout: what the label dialogs of the quick results start with.
QString QuickResultLayoutOrShipped(const QString &file);

} // namespace rdesk
