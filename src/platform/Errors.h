#pragma once
// The program's error types and the guard that every slot runs in.
//
// Errors are shown to the user, not returned. A routine that has already shown
// its message throws ESilentAbort to stop the action quietly (an open edit
// stays open). Every other exception that reaches a guard is shown through the
// message service. No exception crosses the Qt event loop.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace rdesk {

class ESilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }
};

[[noreturn]] inline void silentAbort()
{
    throw ESilentAbort();
}

// An error with a message meant for the user (already in the user's language).
class EUserError : public std::runtime_error
{
public:
    explicit EUserError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Shows an exception that reached a guard. Areas that know more about their
// errors (the database layer with its codes) install a presenter; the default
// one shows the message in an error box captioned "Fehler".
using ErrorPresenter = std::function<void(std::exception_ptr)>;
void setErrorPresenter(ErrorPresenter presenter); // empty restores the default
void presentError(std::exception_ptr error);

// Runs `action`; returns true when it ended normally. ESilentAbort ends it
// quietly, any other exception is shown; both return false.
bool runGuarded(const std::function<void()> &action);

// What runGuarded runs (a command, a key, a timer's or a device's message)
// goes through this wrapper when one is set; the main window sets the one
// that lets such work wait only a moment for another program's lock.
// Returns the wrapper set before; an empty one runs the work as it is.
using GuardedWork = std::function<void(const std::function<void()> &)>;
GuardedWork setGuardedWork(GuardedWork work);

// The text of an exception (the user's message of EUserError, what() of
// others, "Unbekannter Fehler" for anything else).
QString errorText(std::exception_ptr error);
// Logs the exception being handled: for the few places that must go on
// without showing it (destructors, clean-up after another error). Call it only
// inside a catch block.
void logDiscardedError(const char *where);

// Connects `signal` of `sender` to `handler`, which runs inside runGuarded
// while `receiver` lives. `handler` is a member function of the receiver
// taking no arguments (`&TNumForm::OkClicked`) or a callable taking none; the
// signal's arguments are not passed on. This is how every slot that may stop
// with a message is connected:
//     connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNumForm::OkClicked);
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver, Handler handler)
{
    static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver must be a QObject");
    // The receiver is captured only where it is called: a lambda that does
    // not use a capture draws a warning.
    if constexpr (std::is_member_function_pointer_v<Handler>)
        return QObject::connect(sender, signal, receiver,
                                [receiver, handler] { runGuarded([&] { (receiver->*handler)(); }); });
    else
        return QObject::connect(sender, signal, receiver, [handler] { runGuarded([&] { handler(); }); });
}

} // namespace rdesk
