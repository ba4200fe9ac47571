/*
 * Adds a command to a window twice, as an edit menu item and as a tool button, with the item in
 * charge. A click on the button triggers the item, and each change of the item is carried over to
 * the button's enabled state, hint and visibility. Dynamic properties on the menu and the buttons
 * record what earlier calls added, so repeated calls share one separator and keep their order.
 */
#include "courses/model/CourseCommands.h"

#include "frame/childfrmAllg.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

QAction *AddReportCommand(TChildFormAllg &window, const char *name, const QString &text, const QString &hint,
                          QStyle::StandardPixmap icon, const char *buttonName)
{
    auto *item = new QAction(text, &window);
    item->setObjectName(QLatin1String(name));
    item->setToolTip(hint);
    if (!window.miBearbeiten->property("reportCommands").toBool()) {
        window.miBearbeiten->addSeparator();
        window.miBearbeiten->setProperty("reportCommands", true);
    }
    window.miBearbeiten->addAction(item);
    auto *button = new QToolButton(window.mntb_bearbeiten);
    button->setObjectName(QLatin1String(buttonName));
    button->setProperty("noTranslation", true); // its hint is the item's, translated with the item
    button->setIcon(window.style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    if (auto *bar = qobject_cast<QBoxLayout *>(window.mntb_bearbeiten->layout())) {
        // After the report button and the commands added before this one.
        int at = bar->indexOf(window.tbReport) + 1;
        // Skips buttons marked by earlier calls: with two present, the third lands behind them, as
        // in the menu.
        while (at < bar->count() && bar->itemAt(at)->widget()
               && bar->itemAt(at)->widget()->property("reportCommand").toBool())
            ++at;
        bar->insertWidget(at, button);
    }
    button->setProperty("reportCommand", true);
    QObject::connect(button, &QToolButton::clicked, item, &QAction::trigger);
    // With button as context object, the connection ends when the button is destroyed.
    QObject::connect(item, &QAction::changed, button, [item, button] {
        button->setEnabled(item->isEnabled());
        button->setToolTip(item->toolTip());
        if (button->isVisibleTo(button->parentWidget()) != item->isVisible())
            button->setVisible(item->isVisible());
    });
    return item;
}

} // namespace rdesk
