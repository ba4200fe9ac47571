#pragma once
// A window command made in code: its text, its object name (what tests and
// the menu state find it by) and an optional tool tip.

#include <QAction>
#include <QString>

namespace rdesk {

inline QAction *NewNamedAction(QObject *owner, const QString &text, const char *name, const QString &hint = {})
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

} // namespace rdesk
