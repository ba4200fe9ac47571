#pragma once
// A command of a start-list window: a menu item in the window's edit menu
// with its tool button on the edit tool bar.

#include <QString>
#include <QStyle>

#include <initializer_list>

class QAction;
class QWidget;

namespace rdesk {

class TChildFormAllg;

QAction *AddStlCommand(TChildFormAllg &window, const char *name, const QString &text, const QString &hint,
                       QStyle::StandardPixmap icon, const char *buttonName);
// Commands a window does not offer: hidden with their tool buttons and taken
// out of the menus, so their letters are free for the window's own.
void DropCommands(std::initializer_list<QAction *> commands);

} // namespace rdesk
