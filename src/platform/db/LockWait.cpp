#include "platform/db/LockWait.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Journal.h"
#include "platform/db/WriteGate.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rdesk::db {

namespace {

constexpr int kDefaultBusyWaitMs = 5000;

int &busyWaitSetting()
{
    static int ms = kDefaultBusyWaitMs;
    return ms;
}

thread_local LockWaitBudget *innermost = nullptr;
thread_local CommandLockWait *runningCommand = nullptr;

QSet<QString> &lockedFiles()
{
    static QSet<QString> files;
    return files;
}

// read by other threads too (a test's stand-in for another program)
std::atomic<quint64> &giveUps()
{
    static std::atomic<quint64> count{0};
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

// ---- A command's wait ------------------------------------------------------------------

CommandLockWait::CommandLockWait() : m_outermost(runningCommand == nullptr), m_budgetBefore(innermost)
{
    if (m_outermost)
        runningCommand = this;
}

CommandLockWait::~CommandLockWait()
{
    if (m_outermost)
        runningCommand = nullptr;
}

// ---- The wait of a connection ----------------------------------------------------------

qint64 BusyWait::allowedMs(qint64 waitedMs) const
{
    qint64 allowed = BusyWaitMs() - waitedMs;
    // a budget made inside the command decides; the command's moment
    // counts where there is none
    if (runningCommand && innermost == runningCommand->m_budgetBefore) {
        if (runningCommand->m_gaveUp.contains(m_file) && lockedFiles().contains(m_file))
            return 0;
        allowed = std::min<qint64>(allowed, CommandLockWaitMs - waitedMs);
    }
    if (innermost)
        allowed = std::min(allowed, BusyWaitAccess::remaining(*innermost));
    return allowed;
}

BusyWait::BusyWait(QString file) : m_file(std::move(file)), m_turnFile(QFile::encodeName(m_file + QStringLiteral(".lck")))
{
}

BusyWait::~BusyWait()
{
    if (m_turnFd >= 0)
        ::close(m_turnFd); // drops a claim with it
}

void BusyWait::Install(sqlite3 *handle)
{
    if (handle)
        sqlite3_busy_handler(handle, &BusyWait::onBusy, this);
}

bool BusyWait::openTurnFile()
{
    if (m_turnFd < 0 && !m_noTurnFile) {
        m_turnFd = ::open(m_turnFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_turnFd < 0)
            m_turnFd = ::open(m_turnFile.constData(), O_RDONLY | O_CLOEXEC);
        m_noTurnFile = m_turnFd < 0;
    }
    return m_turnFd >= 0;
}

namespace {

std::function<void(const QString &)> &writeGate()
{
    static std::function<void(const QString &)> gate;
    return gate;
}

} // namespace

void SetWriteGate(std::function<void(const QString &file)> gate)
{
    writeGate() = std::move(gate);
}

void PassWriteGate(const QString &file)
{
    // a cut-off write set aside beside the file: nothing is written to it
    // until it is repaired
    RefuseWriteBesideCutOff(file);
    if (writeGate())
        writeGate()(file);
}

BusyWait::Turn::Turn(BusyWait *wait) : m_wait(nullptr)
{
    if (!wait)
        return;
    PassWriteGate(wait->m_file); // may raise: then no turn is taken
    m_wait = wait;
    m_wait->letClaimsPass();
}

BusyWait::Turn::~Turn()
{
    if (m_wait)
        m_wait->endTurn();
}

// Another program's claim shows as an exclusive lock on the turn file: this
// program waits until it is gone (the other program has the write lock), at
// most for the busy wait.
void BusyWait::letClaimsPass()
{
    m_writing = true;
    m_waitedForTurnMs = 0;
    if (!openTurnFile())
        return;
    QElapsedTimer waited;
    waited.start();
    for (int count = 0;; ++count) {
        int rc;
        do {
            rc = ::flock(m_turnFd, LOCK_SH | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            ::flock(m_turnFd, LOCK_UN);
            break;
        }
        if (errno != EWOULDBLOCK)
            break; // a file system without these locks: no turns
        const qint64 allowed = allowedMs(waited.elapsed());
        if (allowed <= 0)
            break; // the statement's own wait decides
        QElapsedTimer slept;
        slept.start();
        sqlite3_sleep(int(std::min<qint64>(allowed, pauseFor(count))));
        BusyWaitAccess::waited(slept.nsecsElapsed() / 1000);
    }
    m_waitedForTurnMs = waited.elapsed();
}

void BusyWait::claimTurn()
{
    if (m_claimed || !openTurnFile())
        return;
    m_claimed = ::flock(m_turnFd, LOCK_EX | LOCK_NB) == 0;
}

void BusyWait::endTurn()
{
    if (m_claimed)
        ::flock(m_turnFd, LOCK_UN);
    m_claimed = false;
    m_writing = false;
    m_waitedForTurnMs = 0;
}

int BusyWait::onBusy(void *context, int count)
{
    auto &self = *static_cast<BusyWait *>(context);
    if (count == 0)
        self.m_started.start();
    if (self.m_writing)
        self.claimTurn();
    const qint64 allowed = self.allowedMs(self.m_waitedForTurnMs + self.m_started.elapsed());
    if (allowed <= 0) {
        lockedFiles().insert(self.m_file);
        ++giveUps();
        BusyWaitAccess::ranOut();
        if (runningCommand && !runningCommand->m_gaveUp.contains(self.m_file))
            runningCommand->m_gaveUp.append(self.m_file);
        return 0;
    }
    // A program that holds the turn is next: it tries again soon, so that
    // the lock does not stand idle between the other program's commit and
    // its own try.
    const int pause = self.m_claimed ? 1 : pauseFor(count);
    QElapsedTimer slept;
    slept.start();
    sqlite3_sleep(int(std::min<qint64>(allowed, pause)));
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
