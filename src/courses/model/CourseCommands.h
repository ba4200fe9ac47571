#pragma once
// A further report command of a course window: an item at the end of the
// window's edit menu (after a separator), with its tool button after the
// report button; the button follows the item's state and hint.

#include <QString>
#include <QStyle>

class QAction;

namespace rdesk {

class TChildFormAllg;

QAction *AddReportCommand(TChildFormAllg &window, const char *name, const QString &text, const QString &hint,
                          QStyle::StandardPixmap icon, const char *buttonName);

} // namespace rdesk
