#include "platform/db/LockWait.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace rdesk::db {

namespace {

constexpr int kDefaultBusyWaitMs = 5000;

int &busyWaitSetting()
{
    static int ms = kDefaultBusyWaitMs;
    return ms;
}

thread_local LockWaitBudget *innermost = nullptr;

QSet<QString> &lockedFiles()
{
    static QSet<QString> files;
    return files;
}

quint64 &giveUps()
{
    static quint64 count = 0;
    return count;
}

// Pauses between two tries, as SQLite's own busy timeout makes them, but
// never longer than 25 ms: a desk that writes without pause leaves only
// short gaps between its transactions.
int pauseFor(int count)
{
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25};
    return pauses[std::min<std::size_t>(std::size_t(count), std::size(pauses) - 1)];
}

} // namespace

int BusyWaitMs()
{
    return busyWaitSetting();
}

void SetBusyWaitMs(int ms)
{
    busyWaitSetting() = ms > 0 ? ms : kDefaultBusyWaitMs;
}

// ---- Budget ----------------------------------------------------------------------------

LockWaitBudget::LockWaitBudget(int ms) : m_ms(ms < 0 ? BusyWaitMs() : ms), m_outer(innermost)
{
    innermost = this;
}

LockWaitBudget::~LockWaitBudget()
{
    innermost = m_outer;
}

void LockWaitBudget::Restart()
{
    m_waitedUs = 0;
    m_ranOut = false;
}

qint64 LockWaitBudget::remainingMs() const
{
    qint64 left = m_ms - m_waitedUs / 1000;
    if (m_outer)
        left = std::min(left, m_outer->remainingMs());
    return std::max<qint64>(left, 0);
}

struct BusyWaitAccess
{
    static qint64 remaining(const LockWaitBudget &budget) { return budget.remainingMs(); }
    static void waited(qint64 us)
    {
        for (LockWaitBudget *b = innermost; b; b = b->m_outer)
            b->m_waitedUs += us;
    }
    static void ranOut()
    {
        for (LockWaitBudget *b = innermost; b; b = b->m_outer)
            b->m_ranOut = true;
    }
};

// ---- The wait of a connection ----------------------------------------------------------

void BusyWait::Install(sqlite3 *handle)
{
    if (handle)
        sqlite3_busy_handler(handle, &BusyWait::onBusy, this);
}

int BusyWait::onBusy(void *context, int count)
{
    auto &self = *static_cast<BusyWait *>(context);
    if (count == 0)
        self.m_started.start();
    qint64 allowed = BusyWaitMs() - self.m_started.elapsed();
    if (innermost)
        allowed = std::min(allowed, BusyWaitAccess::remaining(*innermost));
    if (allowed <= 0) {
        lockedFiles().insert(self.m_file);
        ++giveUps();
        BusyWaitAccess::ranOut();
        return 0;
    }
    QElapsedTimer slept;
    slept.start();
    sqlite3_sleep(int(std::min<qint64>(allowed, pauseFor(count))));
    BusyWaitAccess::waited(slept.nsecsElapsed() / 1000);
    return 1;
}

// ---- Files seen locked -----------------------------------------------------------------

QStringList LockedFiles()
{
    QStringList files = lockedFiles().values();
    files.sort();
    return files;
}

bool AnyFileLocked()
{
    return !lockedFiles().isEmpty();
}

quint64 LockGiveUps()
{
    return giveUps();
}

bool ProbeLockedFiles()
{
    for (const QString &file : LockedFiles()) {
        bool locked = false;
        try {
            LockWaitBudget noWait(0);
            auto dbase = Database::open(QFileInfo(file).absolutePath());
            dbase->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (const EDBEngineError &e) {
            locked = e.ErrorCode() == ErrLocked;
        } catch (const EDatabaseError &) {
            // anything but the lock is no business of the wait
        }
        if (!locked)
            lockedFiles().remove(file);
    }
    return lockedFiles().isEmpty();
}

void ForgetLockedFiles()
{
    lockedFiles().clear();
}

} // namespace rdesk::db
