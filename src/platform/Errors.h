#pragma once
// The program's error types and the guard that every slot runs in.
//
// Errors are shown to the user, not returned. A routine that has already shown
// its message throws ESilentAbort to stop the action quietly (an open edit
// stays open). Every other exception that reaches a guard is shown through the
// message service. No exception crosses the Qt event loop.

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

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

} // namespace rdesk
