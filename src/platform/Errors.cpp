/*
 * Runs actions so that their exceptions end here, and turns those exceptions into messages.
 * runGuarded passes the action through the installed wrapper, if there is one, and hands a caught
 * error to presentError, which uses the installed presenter or else the message box. The presenter
 * and the wrapper are shared by the whole process, while the nesting depth is kept for each
 * thread.
 */
#include "platform/Errors.h"
#include "platform/GuardedDepth.h"

#include "platform/MessageService.h"

#include <QLoggingCategory>

#include <utility>

namespace rdesk {
namespace {

// The program's own log of errors it let go after reporting them (or on
// purpose): kept apart from Qt's warnings.
Q_LOGGING_CATEGORY(lcDiscarded, "rdesk.discarded")

ErrorPresenter g_presenter;
GuardedWork g_guardedWork;

void defaultPresenter(std::exception_ptr error)
{
    MessageRequest r;
    r.caption = QStringLiteral("Fehler");
    r.text = errorText(error);
    r.type = MsgType::Warning;
    MessageService::instance().show(r);
}

} // namespace

QString errorText(std::exception_ptr error)
{
    // Rethrowing is how the type behind the pointer is found, so it must not be null. EUserError
    // has to be caught before its base std::exception, or its QString message would be replaced by
    // the decoded what().
    try {
        std::rethrow_exception(error);
    } catch (const EUserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

void logDiscardedError(const char *where)
{
    qCWarning(lcDiscarded, "%s: %s", where, qUtf8Printable(errorText(std::current_exception())));
}

void setErrorPresenter(ErrorPresenter presenter)
{
    g_presenter = std::move(presenter);
}

void presentError(std::exception_ptr error)
{
    try {
        if (g_presenter)
            g_presenter(error);
        else
            defaultPresenter(error);
    } catch (...) {
        // A presenter that fails must not take the program down with it.
        defaultPresenter(std::current_exception());
    }
}

GuardedWork setGuardedWork(GuardedWork work)
{
    // Handing back the old wrapper lets a caller put it back later.
    return std::exchange(g_guardedWork, std::move(work));
}

namespace {
thread_local int g_guardedDepth = 0; // of each thread
} // namespace

int GuardedDepth()
{
    return g_guardedDepth;
}

bool runGuarded(const std::function<void()> &action)
{
    // Declared outside the try block, so the depth is still counted while presentError shows the
    // message, and it drops on every way out. A guarded action started inside another makes it 2.
    struct Depth
    {
        Depth() { ++g_guardedDepth; }
        ~Depth() { --g_guardedDepth; }
    } depth;
    try {
        if (g_guardedWork)
            g_guardedWork(action);
        else
            action();
        return true;
    } catch (const ESilentAbort &) {
        return false;
    } catch (...) {
        presentError(std::current_exception());
        return false;
    }
}

} // namespace rdesk
