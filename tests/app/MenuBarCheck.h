#pragma once
// The menu items of a window's menu bars that the organiser cannot see: a
// bar narrower than its items puts the last ones behind an overflow button
// (">>"), where "Schliessen" and "Hilfe" are not found.

#include <QAction>
#include <QMenuBar>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace rdesk::test {

// "window: item" for every visible item of a shown menu bar of `window` that
// does not lie whole within its bar.
inline QStringList MenuItemsOutOfSight(const QString &name, QWidget &window)
{
    QStringList hidden;
    for (QMenuBar *bar : window.findChildren<QMenuBar *>()) {
        if (!bar->isVisibleTo(&window))
            continue;
        for (QAction *action : bar->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const QRect at = bar->actionGeometry(action);
            if (at.isEmpty() || !bar->rect().contains(at))
                hidden << name + QStringLiteral(": ") + QString(action->text()).remove(u'&');
        }
    }
    return hidden;
}

} // namespace rdesk::test
