#pragma once
// A user at the keyboard: keys go to whatever widget has the keyboard focus,
// one after the other, as typed (an open cell editor, a drop-down, a grid),
// so that shortcuts, editors and grids see the keys a user's typing gives.

#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace rdesk::test {

// Shows `window` and makes it the active window (there is no window manager
// offscreen or under Xvfb to do so).
inline bool showActive(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The widget that takes the next key (the focus widget, else the active window).
inline QWidget *keyTarget()
{
    if (QWidget *w = QApplication::focusWidget())
        return w;
    return QApplication::activeWindow();
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = keyTarget();
    if (!target)
        return;
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Types `text` character by character into the focus widget of the moment.
inline void typeText(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = keyTarget();
        if (!target)
            return;
        if (c.unicode() < 128)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        QCoreApplication::processEvents();
    }
}

// Keys typed ahead of the program: each key goes into the queue of
// `window` as the window system hands keys over, and is taken when the
// program comes back to its event loop, by the widget that has the focus
// then. A key taken while a modal box is up is lost, as on the screen. For
// keys typed while the program waits (for another desk's lock, say).
inline void typeAhead(QWidget &window, Qt::Key key, const QString &text = {},
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *queue = window.window()->windowHandle();
    if (!queue)
        return;
    QCoreApplication::postEvent(queue, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(queue, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

inline void typeAhead(QWidget &window, const QString &text)
{
    for (const QChar c : text)
        typeAhead(window, Qt::Key(c.toUpper().unicode()), QString(c));
}

// The locale of a test run: "C" or a locale name such as "de_DE"; the
// previous default comes back when it goes.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char *name)
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale m_previous;
};

} // namespace rdesk::test
