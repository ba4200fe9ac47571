/*
 * Sends message boxes through one replaceable service object and holds two process-wide settings,
 * an owner window and a rectangle to keep in sight, which scoped guards swap in and put back. The
 * Qt service builds a QMessageBox from the request, reads both settings at that moment, runs the
 * box modally and turns the clicked button into a modal result number. If a rectangle is set, an
 * event filter moves the box after its show event. The globals have no lock, so guards and boxes
 * belong on the GUI thread.
 */
#include "platform/MessageService.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace rdesk {
namespace {
QtMessageService g_qt;
// Null means that g_qt answers. The pointer is borrowed, so an installed service has to be
// replaced here before it is destroyed.
MessageService *g_service = nullptr;
// The QPointer turns null when the window is destroyed, so a guard that outlives its window leaves
// no dangling owner.
QPointer<QWidget> g_owner;
QRect g_keepClear;

struct ButtonMap
{
    MsgButton button;
    QMessageBox::StandardButton standard;
};
constexpr ButtonMap kButtons[] = {
    {MsgButton::Yes, QMessageBox::Yes},       {MsgButton::No, QMessageBox::No},
    {MsgButton::OK, QMessageBox::Ok},         {MsgButton::Cancel, QMessageBox::Cancel},
    {MsgButton::Abort, QMessageBox::Abort},   {MsgButton::Retry, QMessageBox::Retry},
    {MsgButton::Ignore, QMessageBox::Ignore}, {MsgButton::All, QMessageBox::YesToAll},
    {MsgButton::Help, QMessageBox::Help},
};
} // namespace

ModalResult modalResultOf(MsgButton b)
{
    switch (b) {
    case MsgButton::Yes: return mrYes;
    case MsgButton::No: return mrNo;
    case MsgButton::OK: return mrOk;
    case MsgButton::Cancel: return mrCancel;
    case MsgButton::Abort: return mrAbort;
    case MsgButton::Retry: return mrRetry;
    case MsgButton::Ignore: return mrIgnore;
    case MsgButton::All: return mrAll;
    // Help has no number of its own; the caller gets the same 0 as for a box closed without an
    // answer that offered no Cancel.
    case MsgButton::Help: return mrNone;
    }
    return mrNone;
}

MessageService &MessageService::instance()
{
    return g_service ? *g_service : g_qt;
}

void MessageService::setInstance(MessageService *service)
{
    g_service = service;
}

// The old owner is saved before the body overwrites it, so guards must end in the reverse order of
// their creation, or an outdated owner comes back.
ScopedMessageOwner::ScopedMessageOwner(QWidget *owner) : m_previous(g_owner)
{
    g_owner = owner;
}

ScopedMessageOwner::~ScopedMessageOwner()
{
    g_owner = m_previous;
}

QWidget *MessageOwner()
{
    // A hidden or destroyed owner falls through to the active window; window() climbs from a child
    // widget to its top-level window.
    if (g_owner && g_owner->isVisible())
        return g_owner->window();
    return QApplication::activeWindow();
}

ScopedMessageKeepClear::ScopedMessageKeepClear(const QRect &area) : m_previous(g_keepClear)
{
    g_keepClear = area;
}

ScopedMessageKeepClear::~ScopedMessageKeepClear()
{
    g_keepClear = m_previous;
}

QRect ScopedMessageKeepClear::Current()
{
    return g_keepClear;
}

// Example: a 300x100 box, an area at (100,100) of 200x50 and a 1000x800 screen at the origin. The
// middle is (199,124), so x is 199 - 150 = 49; below the area gives (49,150), which fits and is
// returned.
QPoint PlaceClearOf(const QSize &size, const QRect &area, const QRect &screen)
{
    const QPoint middle = area.center();
    // A box larger than the screen makes high less than low, where std::clamp is undefined; the
    // left or top edge wins then.
    const auto clamp = [](int v, int low, int high) { return high < low ? low : std::clamp(v, low, high); };
    const int x = clamp(middle.x() - size.width() / 2, screen.left(), screen.right() + 1 - size.width());
    const int y = clamp(middle.y() - size.height() / 2, screen.top(), screen.bottom() + 1 - size.height());
    const QPoint candidates[] = {
        {x, area.bottom() + 1},                       // below
        {x, area.top() - size.height()},              // above
        {area.right() + 1, y},                        // right
        {area.left() - size.width(), y},              // left
    };
    for (const QPoint &at : candidates) {
        const QRect box(at, size);
        if (screen.contains(box) && !box.intersects(area))
            return at;
    }
    const int farX = middle.x() < screen.center().x() ? screen.right() + 1 - size.width() : screen.left();
    const int farY = middle.y() < screen.center().y() ? screen.bottom() + 1 - size.height() : screen.top();
    return {farX, farY};
}

namespace {

// Moves a box clear of an area once it has its size (after its own show).
class KeepClearOnShow final : public QObject
{
public:
    KeepClearOnShow(QWidget *box, const QRect &area) : QObject(box), m_box(box), m_area(area)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The move is queued so that it runs after the show event has been handled. The filter
        // returns false, so the box still gets the event.
        if (watched == m_box && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void place()
    {
        const QScreen *screen = QGuiApplication::screenAt(m_area.center());
        if (!screen)
            screen = m_box->screen();
        m_box->move(PlaceClearOf(m_box->frameGeometry().size(), m_area, screen->availableGeometry()));
    }

    QWidget *m_box;
    QRect m_area;
};

} // namespace

int QtMessageService::show(const MessageRequest &r)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.type) {
    case MsgType::Warning: icon = QMessageBox::Warning; break;
    case MsgType::Error: icon = QMessageBox::Critical; break;
    case MsgType::Information: icon = QMessageBox::Information; break;
    case MsgType::Confirmation: icon = QMessageBox::Question; break;
    case MsgType::Custom: icon = QMessageBox::NoIcon; break;
    }
    QMessageBox box(icon, r.caption, r.text, QMessageBox::NoButton, MessageOwner());
    QHash<QAbstractButton *, MsgButton> byWidget;
    for (const ButtonMap &m : kButtons) {
        if (!r.buttons.testFlag(m.button))
            continue;
        QPushButton *b = box.addButton(m.standard);
        const auto text = r.buttonTexts.constFind(m.button);
        if (text != r.buttonTexts.cend())
            b->setText(*text);
        if (m.button == r.focused)
            box.setDefaultButton(b);
        byWidget.insert(b, m.button);
    }
    if (!g_keepClear.isEmpty())
        new KeepClearOnShow(&box, g_keepClear);
    // The arrow goes on top of the caller's override cursor, and one restore after the box brings
    // that cursor back.
    const bool overrideCursor = QGuiApplication::overrideCursor() != nullptr;
    if (overrideCursor)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (overrideCursor)
        QGuiApplication::restoreOverrideCursor();
    const auto it = byWidget.constFind(box.clickedButton());
    if (it == byWidget.cend())
        return r.buttons.testFlag(MsgButton::Cancel) ? mrCancel : mrNone;
    return modalResultOf(*it);
}

} // namespace rdesk
