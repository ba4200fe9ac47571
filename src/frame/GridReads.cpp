#include "frame/GridReads.h"

#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

namespace rdesk {

namespace {

constexpr int kProbeIntervalMs = 1000;

// An error of a read inside a paint is shown once the paint is over, and one
// at a time: a grid that fails on every row shows one box.
void presentAfterPaint(std::exception_ptr error)
{
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [error] {
        presentError(error);
        pending = false;
    });
}

// True when a file known to be locked is still locked. The files are tried
// at most every few hundred milliseconds: a paint asks for every cell.
bool stillLocked()
{
    static constexpr int kProbeGapMs = 250;
    static QElapsedTimer lastProbe;
    if (!db::AnyFileLocked())
        return false;
    if (lastProbe.isValid() && lastProbe.elapsed() < kProbeGapMs)
        return true;
    lastProbe.start();
    return !db::ProbeLockedFiles();
}

} // namespace

TGridRead ReadForPaint(const std::function<void()> &read)
{
    if (stillLocked()) {
        TLockWatch::Instance().Watch();
        return TGridRead::Postponed;
    }
    const quint64 giveUps = db::LockGiveUps();
    try {
        read();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrLocked) {
            presentAfterPaint(std::current_exception());
            return TGridRead::Failed;
        }
    } catch (const ESilentAbort &) {
        return TGridRead::Failed;
    } catch (...) {
        presentAfterPaint(std::current_exception());
        return TGridRead::Failed;
    }
    // A statement that gave up waiting counts even when a handler of the
    // dataset caught its error: what the read gave is not the data.
    if (db::LockGiveUps() == giveUps)
        return TGridRead::Done;
    TLockWatch::Instance().Watch();
    return TGridRead::Postponed;
}

// ---- Lock watch ---------------------------------------------------------------------------

TLockWatch::TLockWatch() : m_timer(new QTimer(this))
{
    m_timer->setInterval(kProbeIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TLockWatch::Probe);
}

TLockWatch &TLockWatch::Instance()
{
    static TLockWatch *watch = new TLockWatch; // lives as long as the program
    return *watch;
}

void TLockWatch::Watch()
{
    if (!m_timer->isActive())
        m_timer->start();
}

bool TLockWatch::Watching() const
{
    return m_timer->isActive();
}

void TLockWatch::Probe()
{
    if (!db::ProbeLockedFiles())
        return;
    m_timer->stop();
    emit released();
}

QString TLockWatch::WaitingText()
{
    return Translate(QStringLiteral("Ein anderer Rechner schreibt gerade in diesen Wettkampf. Die Liste zeigt den "
                                    "letzten Stand und wird danach aktualisiert."));
}

void TLockWatch::ShowInStatusLine(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    auto *bar = window ? window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar) {
        // a dialog without a status line: the grid's own hint says it
        if (!text.isEmpty() || widget->toolTip() == WaitingText())
            widget->setToolTip(text);
        return;
    }
    if (!text.isEmpty())
        bar->showMessage(text);
    else if (bar->currentMessage() == WaitingText())
        bar->clearMessage();
}

} // namespace rdesk
