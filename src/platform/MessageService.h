#pragma once
// The one door through which the program shows message boxes and asks
// questions. The program installs the QMessageBox service; tests install a
// scripted one that answers from a queue and records what was shown.

#include <QFlags>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace rdesk {

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

enum class MsgButton : unsigned {
    Yes = 0x1, No = 0x2, OK = 0x4, Cancel = 0x8, Abort = 0x10,
    Retry = 0x20, Ignore = 0x40, All = 0x80, Help = 0x100,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

// Modal results, numbered as the Windows class library numbers them.
enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
    mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8,
};

ModalResult modalResultOf(MsgButton b);

struct MessageRequest
{
    QString caption;
    QString text;
    MsgType type = MsgType::Information;
    MsgButtons buttons = MsgButton::OK;
    MsgButton focused = MsgButton::OK;       // the button that Enter presses
    QHash<MsgButton, QString> buttonTexts;   // captions by button; missing: the toolkit's
};

class MessageService
{
public:
    virtual ~MessageService() = default;
    // Shows the box modally and returns the modal result of the pressed button.
    virtual int show(const MessageRequest &request) = 0;

    static MessageService &instance();
    // Installs a service (not owned); nullptr restores the QMessageBox one.
    static void setInstance(MessageService *service);
};

// While a guard lives, the boxes shown belong to `owner` (a window that asks
// its questions while another window may be active); without one they
// belong to the active window. Guards nest; the innermost counts.
class ScopedMessageOwner
{
public:
    explicit ScopedMessageOwner(QWidget *owner);
    ~ScopedMessageOwner();
    ScopedMessageOwner(const ScopedMessageOwner &) = delete;
    ScopedMessageOwner &operator=(const ScopedMessageOwner &) = delete;

private:
    QPointer<QWidget> m_previous;
};

// The window a box shown now belongs to.
QWidget *MessageOwner();

// While a guard lives, a box is placed clear of `area` (screen coordinates):
// a question about rows the window shows leaves them in sight. Guards nest;
// the innermost counts. An empty area places the box as usual.
class ScopedMessageKeepClear
{
public:
    explicit ScopedMessageKeepClear(const QRect &area);
    ~ScopedMessageKeepClear();
    ScopedMessageKeepClear(const ScopedMessageKeepClear &) = delete;
    ScopedMessageKeepClear &operator=(const ScopedMessageKeepClear &) = delete;
    static QRect Current();

private:
    QRect m_previous;
};

// The top left corner of a box of `size` on `screen` that covers nothing of
// `area`: below it, above it, right of it or left of it, the first side with
// room, as close to the area's middle as the screen allows. Without room on
// any side, the screen's corner farthest from the area's middle.
QPoint PlaceClearOf(const QSize &size, const QRect &area, const QRect &screen);

// QMessageBox over the window of MessageOwner().
class QtMessageService final : public MessageService
{
public:
    int show(const MessageRequest &request) override;
};

} // namespace rdesk
