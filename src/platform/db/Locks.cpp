/*
 * Shares one whole-file lock per table among all the holders in this process. Holders are counted
 * by mode in a process-wide map, and the strongest need among them decides which flock the table's
 * single descriptor carries. Acquiring checks for conflicts inside the process first, then asks
 * the file system, and raises a count after both agree; a refusal is thrown as an EDBEngineError.
 * Releasing a handle lowers its count and then weakens or drops the flock to match. The map has no
 * mutex, so calls must not overlap across threads.
 */
#include "platform/db/Locks.h"

#include "platform/Paths.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rdesk::db {

namespace {

// Ordered by strength: acquire picks the stronger of two states with qMax, so the numeric order
// must stay.
enum FlockState { Unlocked = 0, SharedLock = 1, ExclusiveLock = 2 };

struct Entry
{
    QString folder;
    QString table;
    // One descriptor serves every holder, because flock treats two separate opens of a file as
    // rivals even within one process.
    int fd = -1;
    bool noFile = false; // the folder allows no lock file (read-only medium)
    int shared = 0;
    int exclusive = 0;
    int tableLocks = 0; // TableLock and Sole holders
    FlockState state = Unlocked;

    int openers() const { return shared + exclusive; }
    // With shared = 2 and tableLocks = 1 this gives ExclusiveLock; once the table lock is
    // released, SharedLock.
    FlockState wanted() const
    {
        if (exclusive > 0 || tableLocks > 0)
            return ExclusiveLock;
        return shared > 0 ? SharedLock : Unlocked;
    }
};

// Inserting or removing an entry can invalidate references into the hash, so an Entry & must not
// be used after either.
QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> map;
    return map;
}

QString canonicalFolder(const QString &folder)
{
    const QFileInfo fi(folder);
    // Empty when the folder does not exist; the cleaned absolute path then stands in, with
    // symbolic links unresolved.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

QString keyOf(const QString &folder, const QString &table)
{
    return canonicalFolder(folder) + QLatin1Char('\n') + table.toLower();
}

bool openFile(Entry &e)
{
    if (e.fd >= 0 || e.noFile)
        return true;
    const QByteArray path = QFile::encodeName(LockRegistry::lockFilePath(e.folder, e.table));
    e.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // An existing lock file may be readable but not writable for this user; flock needs no write
    // access to the descriptor on a local file system.
    if (e.fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        e.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (e.fd < 0)
        e.noFile = true; // nobody can write there; go on without a lock file
    return true;
}

// Moves the flock to `target`; false when another program stands in the way.
bool setState(Entry &e, FlockState target)
{
    if (e.state == target)
        return true;
    openFile(e);
    // Without a lock file the state is merely recorded, so the counts still guard against
    // conflicts inside this process, but other programs notice nothing.
    if (e.fd < 0) {
        e.state = target;
        return true;
    }
    // The lock file stays on disk: deleting it could leave two programs holding locks on different
    // files of the same name.
    if (target == Unlocked) {
        ::flock(e.fd, LOCK_UN);
        ::close(e.fd);
        e.fd = -1;
        e.state = Unlocked;
        return true;
    }
    const int op = (target == ExclusiveLock ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(e.fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        e.state = target;
        return true;
    }
    // a failed conversion may have dropped the old lock: take it back
    if (e.state != Unlocked) {
        const int back = (e.state == ExclusiveLock ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (::flock(e.fd, back) != 0)
            e.state = Unlocked;
    } else {
        ::close(e.fd);
        e.fd = -1;
    }
    return false;
}

// Call after lowering a count. It may erase the entry, so the caller's iterator and reference are
// dead afterwards.
void settle(const QString &key)
{
    auto it = entries().find(key);
    if (it == entries().end())
        return;
    Entry &e = it.value();
    if (!setState(e, e.wanted()) && e.wanted() == SharedLock) {
        // the downgrade lost its lock to another program; nothing to do but note it
        e.state = Unlocked;
    }
    if (e.wanted() == Unlocked)
        entries().erase(it);
}

[[noreturn]] void refuse(LockMode mode, const QString &table)
{
    if (mode == LockMode::Shared)
        throw EDBEngineError(ErrAccessDenied, table, QStringLiteral("Tabelle ist von einem anderen Benutzer gesperrt"));
    throw EDBEngineError(ErrNeedExclusive, table, QStringLiteral("Tabelle wird von einem anderen Benutzer verwendet"));
}

} // namespace

TableLockHandle::TableLockHandle(TableLockHandle &&other) noexcept
    : m_key(std::move(other.m_key)), m_mode(other.m_mode)
{
    other.m_key.clear();
}

TableLockHandle &TableLockHandle::operator=(TableLockHandle &&other) noexcept
{
    if (this != &other) {
        release();
        m_key = std::move(other.m_key);
        m_mode = other.m_mode;
        other.m_key.clear();
    }
    return *this;
}

TableLockHandle::~TableLockHandle()
{
    release();
}

void TableLockHandle::release()
{
    // An empty key marks a handle that holds nothing, which makes a second release harmless and
    // keeps a moved-from handle from lowering the count again.
    if (m_key.isEmpty())
        return;
    auto it = entries().find(m_key);
    if (it != entries().end()) {
        Entry &e = it.value();
        switch (m_mode) {
        case LockMode::Shared: --e.shared; break;
        case LockMode::Exclusive: --e.exclusive; break;
        case LockMode::TableLock:
        case LockMode::Sole: --e.tableLocks; break;
        }
        settle(m_key);
    }
    m_key.clear();
}

TableLockHandle LockRegistry::acquire(const QString &folder, const QString &table, LockMode mode)
{
    const QString key = keyOf(folder, table);
    Entry &e = entries()[key];
    if (e.folder.isEmpty()) {
        e.folder = canonicalFolder(folder);
        e.table = table;
    }
    bool inProcessOk = true;
    switch (mode) {
    case LockMode::Shared: inProcessOk = e.exclusive == 0; break;
    case LockMode::Exclusive: inProcessOk = e.shared == 0; break;
    case LockMode::TableLock: break;
    case LockMode::Sole: inProcessOk = e.openers() == 0; break;
    }
    // A shared open beside this process's own table lock keeps the exclusive flock: tableLocks = 1
    // makes the target ExclusiveLock, setState finds nothing to change, and shared becomes 1.
    const FlockState target = (mode == LockMode::Shared && e.wanted() != ExclusiveLock) ? SharedLock : ExclusiveLock;
    if (!inProcessOk || !setState(e, qMax(target, e.state))) {
        // Drops an entry that has no holders, such as one just created for this attempt; `e` must
        // not be touched after that.
        if (e.wanted() == Unlocked)
            entries().remove(key);
        refuse(mode, table);
    }
    switch (mode) {
    case LockMode::Shared: ++e.shared; break;
    case LockMode::Exclusive: ++e.exclusive; break;
    case LockMode::TableLock:
    case LockMode::Sole: ++e.tableLocks; break;
    }
    TableLockHandle h;
    h.m_key = key;
    h.m_mode = mode;
    return h;
}

// Counts shared and exclusive openers of this process; table locks, sole holders and other
// programs are left out.
int LockRegistry::openCount(const QString &folder, const QString &table)
{
    const auto it = entries().constFind(keyOf(folder, table));
    return it == entries().constEnd() ? 0 : it->openers();
}

QString LockRegistry::lockFilePath(const QString &folder, const QString &table)
{
    return paths::findCaseInsensitive(folder, table + QStringLiteral(".lck"));
}

} // namespace rdesk::db
