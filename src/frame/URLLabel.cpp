/*
 * Keeps a label's text colour in step with the mouse and opens its address on a full click. The Qt
 * event handlers pass their events on to MouseDown, MouseUp, MouseEnter and MouseLeave, which work
 * together through m_pressed: a press sets it and a release, inside or outside, clears it.
 */
#include "frame/URLLabel.h"

#include "data/Help.h"

#include <QMouseEvent>
#include <QUrl>

namespace rdesk {

// The program has no web site or support mailbox of its own yet: the
// addresses are empty and the about box offers no link that leads nowhere.
QString MakerWebAddress()
{
    return QString();
}

QString MakerSupportAddress()
{
    return QString();
}

QString MakerName()
{
    return QStringLiteral("Rdesk3 Team");
}

TURLLabel::TURLLabel(QWidget *parent) : QLabel(parent), m_url(MakerWebAddress())
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setText(QStringLiteral("Trelvan Online"));
    setCursor(Qt::PointingHandCursor);
    SetFontColor(Qt::blue);
}

void TURLLabel::SetColorNormal(const QColor &colour)
{
    m_colorNormal = colour;
    // Under the mouse or pressed, the label shows another colour; the new one then appears when
    // the mouse leaves.
    if (!m_pressed && !underMouse())
        SetFontColor(colour);
}

QColor TURLLabel::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TURLLabel::SetFontColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void TURLLabel::MouseDown()
{
    m_pressed = true;
    SetFontColor(m_colorClick);
}

void TURLLabel::MouseUp(bool inside)
{
    if (inside) {
        // A release without a press before it opens nothing. When no address is set, the caption
        // is taken as the address.
        if (m_pressed)
            OpenUrl(QUrl(m_url.isEmpty() ? text() : m_url));
        SetFontColor(m_colorMoveOver);
    } else {
        SetFontColor(m_colorNormal);
    }
    m_pressed = false;
}

void TURLLabel::MouseEnter()
{
    SetFontColor(m_pressed ? m_colorClick : m_colorMoveOver);
}

void TURLLabel::MouseLeave()
{
    // m_pressed stays as it is, so MouseEnter during a press brings the click colour back.
    SetFontColor(m_colorNormal);
}

void TURLLabel::mousePressEvent(QMouseEvent *event)
{
    MouseDown();
    event->accept();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even from outside it, so the
    // position has to decide.
    const QPointF p = event->position();
    MouseUp(p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height());
    event->accept();
}

void TURLLabel::enterEvent(QEnterEvent *event)
{
    MouseEnter();
    QLabel::enterEvent(event);
}

void TURLLabel::leaveEvent(QEvent *event)
{
    MouseLeave();
    QLabel::leaveEvent(event);
}

} // namespace rdesk
