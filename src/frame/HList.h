#pragma once
// The window list: the captions of the open child windows, newest first, shown
// as numbered items at the end of a menu (the main window's "Fenster" menu).

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace rdesk {

class THistoryList : public QObject
{
    Q_OBJECT

public:
    // Called with the attached menu, the caption and the window of the entry
    // the user picked.
    using SelectHandler = std::function<void(QMenu *menu, const QString &caption, QWidget *window)>;

    explicit THistoryList(QObject *parent = nullptr);
    ~THistoryList() override;

    // Remembers the menu and the number of items it has now (they stay
    // untouched), then rebuilds.
    void AttachMenu(QMenu *menu);
    QMenu *Menu() const { return m_menu; }
    int FixedItems() const { return m_fixedItems; }

    // Inserts the entry at the top (newest first) and rebuilds.
    void Insert(const QString &caption, QWidget *window);
    // Deletes the entry of `window` and rebuilds; nothing when it is not listed.
    void Remove(QWidget *window);
    // Gives the entry of `window` the new caption and rebuilds; nothing when
    // the window is not listed.
    void Rename(const QString &caption, QWidget *window);

    int Count() const { return int(m_entries.size()); }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    // Entry i, 0-based, newest first.
    QString Caption(int i) const { return m_entries.at(i).caption; }
    QWidget *Window(int i) const { return m_entries.at(i).window; }
    int IndexOf(const QWidget *window) const;

    // Removes the items beyond the fixed ones; then, when there are entries,
    // adds a separator and one item "&<n> <caption>" per entry (n from 1).
    void Rebuild();
    // The number of a window item's caption: the digits between the leading
    // "&" and the first blank; 0 when there are none.
    static int ItemNumber(const QString &itemCaption);
    // A click on a window item: entry n (from 1) goes to the select handler.
    void ItemClicked(QAction *item);

    SelectHandler OnSelect;

private:
    struct Entry
    {
        QString caption;
        QPointer<QWidget> window;
    };

    QPointer<QMenu> m_menu;
    int m_fixedItems = 0;
    QList<Entry> m_entries;
    QList<QPointer<QAction>> m_items; // the items this list added to the menu
};

} // namespace rdesk
