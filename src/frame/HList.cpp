/*
 * Keeps a list of windows and mirrors it as numbered items at the end of a menu. The entry list is
 * the master: a change edits it first, then Rebuild replaces the menu's tail. A click travels back
 * through the number in the item's text to the entry and on to OnSelect. Entries added before a
 * menu is attached appear once AttachMenu runs.
 */
#include "frame/HList.h"

#include <QAction>
#include <QMenu>

namespace rdesk {

THistoryList::THistoryList(QObject *parent) : QObject(parent) {}

THistoryList::~THistoryList() = default;

void THistoryList::AttachMenu(QMenu *menu)
{
    m_menu = menu;
    m_items.clear();
    // Must be counted before Rebuild appends items: with 3 actions present, indexes 0 to 2 stay
    // untouched.
    m_fixedItems = menu ? int(menu->actions().size()) : 0;
    Rebuild();
}

int THistoryList::IndexOf(const QWidget *window) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].window == window)
            return i;
    }
    return -1;
}

void THistoryList::Insert(const QString &caption, QWidget *window)
{
    m_entries.prepend({caption, window});
    Rebuild();
}

void THistoryList::Remove(QWidget *window)
{
    // The lookup needs a living window: after its destruction the entry's QPointer is null and no
    // longer matches the old address.
    const int i = IndexOf(window);
    if (i < 0)
        return;
    m_entries.removeAt(i);
    Rebuild();
}

void THistoryList::Rename(const QString &caption, QWidget *window)
{
    const int i = IndexOf(window);
    if (i < 0)
        return;
    m_entries[i].caption = caption;
    Rebuild();
}

void THistoryList::Rebuild()
{
    if (!m_menu)
        return;
    const QList<QAction *> present = m_menu->actions();
    for (qsizetype i = m_fixedItems; i < present.size(); ++i) {
        m_menu->removeAction(present[i]);
        // Deletion is deferred because a select handler that changes the list gets here while the
        // clicked action is still emitting its signal.
        if (m_items.contains(present[i]))
            present[i]->deleteLater();
    }
    m_items.clear();
    if (m_entries.isEmpty())
        return;
    m_items.append(m_menu->addSeparator());
    for (int i = 0; i < m_entries.size(); ++i) {
        // The caption is filled in last, so a "%1" inside it stays as text.
        QAction *item = m_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(m_entries[i].caption));
        connect(item, &QAction::triggered, this, [this, item] { ItemClicked(item); });
        m_items.append(item);
    }
}

int THistoryList::ItemNumber(const QString &itemCaption)
{
    if (!itemCaption.startsWith(u'&'))
        return 0;
    const qsizetype blank = itemCaption.indexOf(u' ');
    // For "&12 Start" the blank is at 3, so two characters from index 1 give "12"; without a blank
    // the whole rest is taken.
    const QString digits = itemCaption.mid(1, blank < 0 ? -1 : blank - 1);
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

void THistoryList::ItemClicked(QAction *item)
{
    const int n = ItemNumber(item->text());
    if (n <= 0 || n > m_entries.size())
        return;
    // A copy, because the handler may change the list while it still uses the caption.
    const Entry entry = m_entries[n - 1];
    if (OnSelect)
        OnSelect(m_menu, entry.caption, entry.window);
}

} // namespace rdesk
