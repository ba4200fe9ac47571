#include "frame/GridReads.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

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

// The status line of the window of `widget`; none for a window without one.
QStatusBar *statusLineOf(QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    return window ? window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// True when `file` is known to be locked and still is (tried without waiting).
bool fileStillLocked(const QString &file)
{
    if (!db::AnyFileLocked() || !db::LockedFiles().contains(file))
        return false;
    db::ProbeLockedFiles();
    return db::LockedFiles().contains(file);
}

} // namespace

bool ReadableNow(const QString &databaseName)
{
    if (databaseName.isEmpty())
        return true;
    const quint64 giveUps = db::LockGiveUps();
    bool locked = false;
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        const std::shared_ptr<db::Database> database = db::Database::open(databaseName);
        // inside a transaction of this desk nobody else writes
        if (database->inTransaction())
            return true;
        locked = fileStillLocked(database->filePath());
        if (!locked)
            database->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const db::EDBEngineError &e) {
        locked = e.ErrorCode() == db::ErrLocked;
    } catch (const std::exception &) {
        // not the lock: the read that follows reports it
    }
    if (!locked && db::LockGiveUps() == giveUps)
        return true;
    TLockWatch::Instance().Watch();
    return false;
}

TGridRead ReadForPaint(const std::function<void()> &read)
{
    if (stillLocked()) {
        TLockWatch::Instance().Watch();
        return TGridRead::Postponed;
    }
    const quint64 giveUps = db::LockGiveUps();
    try {
        // A paint waits a moment for another desk's lock, never the busy
        // wait (the lookups of a cell, a category's name, read too).
        db::LockWaitBudget briefly(BriefLockWaitMs);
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

void RunUserWork(const std::function<void()> &work)
{
    static int depth = 0;
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        work();
        return;
    }
    const bool outermost = depth == 0;
    ++depth;
    const std::shared_ptr<void> leave(nullptr, [](void *) { --depth; });
    std::optional<db::CommandLockWait> briefly;
    std::optional<TLocksToCaller> locksToCaller;
    if (outermost) {
        briefly.emplace();
        locksToCaller.emplace();
    }
    try {
        work();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrLocked)
            throw;
        TLockWatch::Instance().Watch();
        ShowError(TLockWatch::TryAgainText());
        silentAbort();
    }
}

bool MoveForUser(QWidget *widget, db::DataSet &dataSet, const std::function<void()> &move)
{
    const int from = dataSet.Active() ? dataSet.RecNo() : -1;
    db::LockWaitBudget briefly(BriefLockWaitMs);
    try {
        move();
        return true;
    } catch (const db::EDBEngineError &e) {
        // A move that cannot read the record it goes to leaves the cursor on
        // the record it shows. Once the cursor moved, the move went through
        // and only what it set off failed.
        const int at = dataSet.Active() ? dataSet.RecNo() : -1;
        if (e.ErrorCode() != db::ErrLocked || at != from)
            throw;
    }
    TLockWatch::ShowInStatusLine(widget, TLockWatch::TryAgainText());
    TLockWatch::Instance().Watch();
    return false;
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

QString TLockWatch::RowsWaitingText()
{
    return Translate(QStringLiteral("Ein anderer Rechner schreibt gerade in diesen Wettkampf. Die Zeilen werden "
                                    "gezeigt, sobald er fertig ist."));
}

QString TLockWatch::OpeningText()
{
    return Translate(QStringLiteral("Ein anderer Rechner schreibt gerade in diesen Wettkampf. Das Fenster oeffnet "
                                    "sich, sobald er fertig ist."));
}

QString TLockWatch::TryAgainText()
{
    return AnotherDeskWritesText();
}

void TLockWatch::ClearFromStatusLine(QWidget *widget, const QString &text)
{
    QStatusBar *bar = statusLineOf(widget);
    if (bar && bar->currentMessage() == text)
        bar->clearMessage();
}

void TLockWatch::ShowInStatusLine(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    QStatusBar *bar = statusLineOf(widget);
    if (!bar) {
        // a dialog without a status line: the grid's own hint says it
        if (!text.isEmpty() || widget->toolTip() == WaitingText())
            widget->setToolTip(text);
        return;
    }
    // The list's word never covers what a command or the window said about
    // the same lock (a command that did not run, rows withheld, a window
    // that waits to open): the list says it only where nothing else is.
    const QString shown = bar->currentMessage();
    if (text == WaitingText() && (shown == TryAgainText() || shown == RowsWaitingText() || shown == OpeningText()))
        return;
    if (!text.isEmpty())
        bar->showMessage(text);
    else if (shown == WaitingText())
        bar->clearMessage();
}

// ---- Rows of the current record ------------------------------------------------------------

TDetailRows::TDetailRows(QWidget *window, db::Table &rows, std::function<void()> read)
    : QObject(window), m_window(window), m_rows(rows), m_read(std::move(read))
{
    connect(&TLockWatch::Instance(), &TLockWatch::released, this, &TDetailRows::lockReleased);
}

void TDetailRows::SetGrid(TPmDBGrid *grid)
{
    m_grid = grid;
    if (m_grid)
        m_grid->Model()->SetWithheld(!m_shown && m_waiting);
}

void TDetailRows::GuardEdits()
{
    m_rows.BeforeEdit.add([this](db::DataSet &) { Check(); });
}

bool TDetailRows::Show()
{
    const std::shared_ptr<db::Database> database = m_rows.GetDatabase();
    if (database && !database->inTransaction() && fileStillLocked(database->filePath())) {
        withhold();
        return false;
    }
    const quint64 giveUps = db::LockGiveUps();
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        m_read();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() == db::ErrLocked) {
            withhold();
            return false;
        }
        m_shown = false;
        throw;
    } catch (...) {
        m_shown = false;
        throw;
    }
    // A statement that gave up waiting counts even when a handler caught its
    // error: what the read gave are not the rows.
    if (db::LockGiveUps() != giveUps) {
        withhold();
        return false;
    }
    m_shown = true;
    if (m_grid)
        m_grid->Model()->SetWithheld(false);
    if (m_waiting) {
        m_waiting = false;
        TLockWatch::ClearFromStatusLine(m_window, TLockWatch::RowsWaitingText());
    }
    return true;
}

void TDetailRows::Check() const
{
    if (!m_shown)
        throw EUserError(TLockWatch::TryAgainText());
}

void TDetailRows::withhold()
{
    m_shown = false;
    m_waiting = true;
    if (m_grid)
        m_grid->Model()->SetWithheld(true);
    if (m_clear)
        m_clear();
    TLockWatch::ShowInStatusLine(m_window, TLockWatch::RowsWaitingText());
    TLockWatch::Instance().Watch();
}

void TDetailRows::lockReleased()
{
    if (!m_waiting || m_shown)
        return;
    runGuarded([this] {
        if (Show())
            emit shownAfterWait();
    });
}

} // namespace rdesk
