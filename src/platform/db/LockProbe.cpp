#include "platform/db/LockProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rdesk::db {

namespace {

class Connection
{
public:
    explicit Connection(const QByteArray &path)
    {
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        } else {
            sqlite3_busy_timeout(m_db, 0);
        }
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    bool valid() const { return m_db != nullptr; }
    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
};

// While connection A holds the write lock, connection B must be refused.
QString probeConnections(const QByteArray &path)
{
    Connection a(path), b(path);
    if (!a.valid() || !b.valid())
        return QStringLiteral("Probe-Datenbank kann nicht angelegt werden");
    if (a.exec("CREATE TABLE IF NOT EXISTS probe (x INTEGER); BEGIN IMMEDIATE; INSERT INTO probe VALUES (1)") != SQLITE_OK)
        return QStringLiteral("Probe-Datenbank kann nicht geschrieben werden");
    const int second = b.exec("BEGIN IMMEDIATE");
    a.exec("ROLLBACK");
    if (second == SQLITE_OK) {
        b.exec("ROLLBACK");
        return QStringLiteral("zwei Verbindungen schreiben gleichzeitig");
    }
    return {};
}

// Runs `take` in a short-lived second process (fork) and, while that process
// holds the lock it took, `check` in this one: the failure `check` finds, or
// `notTaken` when the second process did not get its lock. No failure when
// no second process can be made: the probe of the connections stands alone.
// `take` runs in the child: only async-signal-safe calls there.
template <typename Take, typename Check>
QString whileSecondProcessHolds(Take take, Check check, const QString &notTaken)
{
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0)
        return {};
    if (::pipe(toChild) != 0) {
        ::close(toParent[0]);
        ::close(toParent[1]);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const char taken = take() ? 'y' : 'n';
        (void)!::write(toParent[1], &taken, 1);
        char done = 0;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    QString failure;
    if (child >= 0) {
        char taken = 0;
        if (::read(toParent[0], &taken, 1) != 1 || taken != 'y')
            failure = notTaken;
        else
            failure = check();
        const char done = 1;
        (void)!::write(toChild[1], &done, 1);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(toParent[0]);
    ::close(toChild[1]);
    return failure;
}

// A write lock on the first byte of a file.
struct flock firstByteWriteLock()
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

// A second process holds a write lock on the first byte of the probe file:
// this process must see it and be refused the same lock.
QString probeSecondProcess(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR);
    if (fd < 0)
        return QStringLiteral("Probe-Datei kann nicht geoeffnet werden");
    const QString failure = whileSecondProcessHolds(
        [fd] {
            struct flock lock = firstByteWriteLock();
            return ::fcntl(fd, F_SETLK, &lock) == 0;
        },
        [fd] {
            struct flock query = firstByteWriteLock();
            const bool seen = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
            struct flock mine = firstByteWriteLock();
            const bool refused = ::fcntl(fd, F_SETLK, &mine) != 0 && (errno == EAGAIN || errno == EACCES);
            return seen && refused ? QString() : QStringLiteral("die Sperre eines zweiten Prozesses haelt nicht");
        },
        QStringLiteral("ein zweiter Prozess erhaelt keine Sperre"));
    ::close(fd);
    return failure;
}

// A second process holds the whole-file lock of a table lock file (flock,
// Locks.h) on a file it opened itself: this process must be refused it.
QString probeTableLocks(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return QStringLiteral("Probe-Datei kann nicht geoeffnet werden");
    const QString failure = whileSecondProcessHolds(
        [&path] {
            // a lock file of its own, as another program opens it (an
            // inherited descriptor would share this process's lock)
            const int own = ::open(path.constData(), O_RDWR);
            return own >= 0 && ::flock(own, LOCK_EX | LOCK_NB) == 0;
        },
        [fd] {
            const bool refused = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            return refused ? QString() : QStringLiteral("die Tabellensperre eines zweiten Prozesses haelt nicht");
        },
        QStringLiteral("ein zweiter Prozess erhaelt keine Tabellensperre"));
    ::close(fd);
    return failure;
}

} // namespace

namespace {

// A mount point as mountinfo writes it: blanks and the like as \ooo.
QString unescapeMountField(const QString &field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool underMountPoint(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

} // namespace

QString MountWithoutLocks(const QString &mountInfo, const QString &path)
{
    QString bestPoint;
    QString found;
    const QStringList lines = mountInfo.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        const qsizetype dash = f.indexOf(QStringLiteral("-"));
        if (dash < 6 || dash + 1 >= f.size())
            continue;
        const QString point = unescapeMountField(f[4]);
        if (!underMountPoint(path, point) || point.size() < bestPoint.size())
            continue;
        bestPoint = point;
        const QString type = f[dash + 1];
        const QStringList options = f[5].split(u',') + f.value(dash + 3).split(u',');
        found.clear();
        if (type.startsWith(QLatin1String("nfs"))) {
            for (const QString &o : options) {
                if (o == QLatin1String("nolock"))
                    found = QStringLiteral("NFS mit nolock verbunden");
                else if (o.startsWith(QLatin1String("local_lock=")) && o != QLatin1String("local_lock=none"))
                    found = QStringLiteral("NFS mit %1 verbunden").arg(o); // all, flock or posix
            }
        } else if (type == QLatin1String("cifs") || type == QLatin1String("smb3")) {
            if (options.contains(QStringLiteral("nobrl")))
                found = QStringLiteral("SMB mit nobrl verbunden");
        }
    }
    return found;
}

LockProbeResult ProbeFolderLocks(const QString &folder)
{
    LockProbeResult result;
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (mounts.open(QIODevice::ReadOnly)) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        result.detail = MountWithoutLocks(QString::fromLocal8Bit(mounts.readAll()),
                                          canonical.isEmpty() ? folder : canonical);
        if (!result.detail.isEmpty())
            return result;
    }
    const QString file = QDir(folder).filePath(
        QStringLiteral("~rdesk-lockprobe-%1.db").arg(QCoreApplication::applicationPid()));
    const QByteArray path = QFile::encodeName(file);
    QFile::remove(file);
    result.detail = probeConnections(path);
    if (result.detail.isEmpty())
        result.detail = probeSecondProcess(path);
    const QString lockFile = file + QStringLiteral(".lck");
    if (result.detail.isEmpty())
        result.detail = probeTableLocks(QFile::encodeName(lockFile));
    result.locksHold = result.detail.isEmpty();
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(lockFile);
    return result;
}

} // namespace rdesk::db
