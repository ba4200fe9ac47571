/*
 * Builds the menu item and tool button of a start-list command as a pair, and takes unwanted
 * commands out of a window.
 */
#include "startlists/settings/StlCommands.h"

#include "frame/childfrmAllg.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

QAction *AddStlCommand(TChildFormAllg &window, const char *name, const QString &text, const QString &hint,
                       QStyle::StandardPixmap icon, const char *buttonName)
{
    auto *a = new QAction(text, &window);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    window.miBearbeiten->addAction(a);
    auto *b = new QToolButton(window.mntb_bearbeiten);
    b->setObjectName(QLatin1String(buttonName));
    b->setIcon(window.style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    QObject::connect(b, &QToolButton::clicked, a, &QAction::trigger);
    // The button only triggers the action and is not bound to it, so its enabled and visible state
    // has to be copied at each change.
    QObject::connect(a, &QAction::changed, b, [b, a] {
        b->setEnabled(a->isEnabled());
        b->setVisible(a->isVisible());
    });
    if (QLayout *layout = window.mntb_bearbeiten->layout())
        layout->addWidget(b);
    return a;
}

void DropCommands(std::initializer_list<QAction *> commands)
{
    for (QAction *a : commands) {
        a->setVisible(false);
        // associatedObjects returns its own list, so removing the action inside the loop does not
        // disturb the iteration.
        for (QObject *holder : a->associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(holder))
                w->removeAction(a);
    }
}

} // namespace rdesk
