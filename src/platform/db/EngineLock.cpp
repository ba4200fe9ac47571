#include "platform/db/EngineLock.h"

#include "platform/db/LockWait.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rdesk::db {

namespace {

// The engine's lock bytes (its os_unix.c, fixed by its file format).
constexpr off_t kPending = 0x40000000;
constexpr off_t kReserved = kPending + 1;
constexpr off_t kSharedFirst = kPending + 2;
constexpr off_t kSharedSize = 510;
// The byte of the log's index that every connection in WAL mode holds
// read-locked while it has the index open (the engine's "dead man switch",
// after the eight lock bytes from offset 120).
constexpr off_t kIndexInUse = 128;

// Tries `attempt` until it succeeds or `waitMs` have passed.
template<typename Attempt>
bool retried(int waitMs, Attempt attempt)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (attempt())
            return true;
        if (waited.elapsed() >= waitMs)
            return false;
        ::usleep(2000);
    }
}

} // namespace

EngineWriteLock::EngineWriteLock(const QString &file) : m_command(F_OFD_SETLK)
{
    const QByteArray name = QFile::encodeName(file);
    m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        m_readOnly = true;
    }
}

EngineWriteLock::~EngineWriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool EngineWriteLock::take(int waitMs)
{
    if (m_fd < 0)
        return false;
    return retried(waitMs < 0 ? BusyWaitMs() : waitMs, [this] { return tryTake(); });
}

bool EngineWriteLock::holdPending()
{
    if (m_fd < 0 || m_readOnly)
        return false;
    m_pending = m_pending || retried(BusyWaitMs(), [this] { return setLock(F_WRLCK, kPending, 1); });
    return m_pending;
}

void EngineWriteLock::releasePending()
{
    if (m_pending)
        setLock(F_UNLCK, kPending, 1);
    m_pending = false;
}

QByteArray EngineWriteLock::bytes() const
{
    QByteArray bytes;
    struct stat st = {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + at, size_t(bytes.size() - at), off_t(at));
        if (n <= 0)
            break;
        at += n;
    }
    bytes.truncate(at);
    return bytes;
}

bool EngineWriteLock::tryTake()
{
    // a shared lock only while nobody claims the exclusive one
    if (!setLock(F_RDLCK, kPending, 1))
        return false;
    const bool shared = setLock(F_RDLCK, kSharedFirst, kSharedSize);
    setLock(F_UNLCK, kPending, 1);
    if (!shared)
        return false;
    if (m_readOnly || setLock(F_WRLCK, kReserved, 1))
        return true;
    setLock(F_UNLCK, kSharedFirst, kSharedSize);
    return false;
}

bool EngineWriteLock::setLock(short type, off_t start, off_t length)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(m_fd, m_command, &lock) == 0)
        return true;
    if (errno == EINVAL && m_command == F_OFD_SETLK) {
        m_command = F_SETLK;
        return setLock(type, start, length);
    }
    return false;
}

bool LogInUse(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file + QStringLiteral("-shm")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kIndexInUse;
    lock.l_len = 1;
    // the open file description's query sees the locks of this process too
    int rc = ::fcntl(fd, F_OFD_GETLK, &lock);
    if (rc != 0 && errno == EINVAL) {
        lock.l_type = F_WRLCK;
        rc = ::fcntl(fd, F_GETLK, &lock);
    }
    ::close(fd);
    return rc == 0 && lock.l_type != F_UNLCK;
}

QByteArray ReadWholeFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SyncToDisk(const QString &path)
{
    paths::syncToDisk(path);
}

} // namespace rdesk::db
