#include "platform/MessageService.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace rdesk {
namespace {
QtMessageService g_qt;
MessageService *g_service = nullptr;
QPointer<QWidget> g_owner;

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
    if (g_owner && g_owner->isVisible())
        return g_owner->window();
    return QApplication::activeWindow();
}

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
