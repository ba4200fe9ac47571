#pragma once
// A command of a start-list window: a menu item in the window's edit menu
// with its tool button on the edit tool bar.

#include <QString>
#include <QStyle>

class QAction;
class QWidget;

namespace rdesk {

class TChildFormAllg;

QAction *AddStlCommand(TChildFormAllg &window, const char *name, const QString &text, const QString &hint,
                       QStyle::StandardPixmap icon, const char *buttonName);

} // namespace rdesk
