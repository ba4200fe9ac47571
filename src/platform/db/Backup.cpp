#include "platform/db/Backup.h"

#include "platform/db/Collation.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>

namespace rdesk::db {

namespace {

// Closes a connection when it goes out of scope.
struct Connection
{
    sqlite3 *handle = nullptr;
    ~Connection()
    {
        if (handle)
            sqlite3_close_v2(handle);
    }
};

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool BackupDatabaseFile(const QString &fromFile, const QString &toFile, QString *error, const TBackupWait &wait,
                        bool *locked)
{
    if (locked)
        *locked = false;
    if (!QFile::exists(fromFile))
        return fail(error, QStringLiteral("missing: ") + fromFile);
    const QString part = toFile + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = false;
    {
        Connection source;
        Connection target;
        const QByteArray from = QFile::encodeName(fromFile);
        const QByteArray to = QFile::encodeName(part);
        if (sqlite3_open_v2(from.constData(), &source.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail(error, QString::fromUtf8(sqlite3_errmsg(source.handle)));
        // short engine waits: between them the caller may give up
        sqlite3_busy_timeout(source.handle, qMin(100, wait.timeoutMs));
        if (sqlite3_open_v2(to.constData(), &target.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            return fail(error, QString::fromUtf8(sqlite3_errmsg(target.handle)));
        sqlite3_backup *backup = sqlite3_backup_init(target.handle, "main", source.handle, "main");
        if (!backup)
            return fail(error, QString::fromUtf8(sqlite3_errmsg(target.handle)));
        QElapsedTimer clock;
        clock.start();
        int rc;
        // All pages in one step: the source's read lock is held for the whole
        // copy, so no write of another connection falls between two steps.
        while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (clock.elapsed() > wait.timeoutMs || (wait.keepWaiting && !wait.keepWaiting()))
                break;
            QThread::msleep(20);
        }
        const int finish = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finish != SQLITE_OK) {
            if (locked)
                *locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
            const QString reason = QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish));
            sqlite3_close_v2(target.handle);
            target.handle = nullptr;
            QFile::remove(part);
            return fail(error, reason);
        }
        registerCollations(target.handle); // the indexes sort by them
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(target.handle, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
            ok = text && qstrcmp(text, "ok") == 0;
        }
        sqlite3_finalize(check);
    }
    if (!ok) {
        QFile::remove(part);
        return fail(error, QStringLiteral("copy damaged: ") + fromFile);
    }
    // The copy is on the disk before it takes the name, which replaces the
    // old file in one step; the copy is done once its folder is synced.
    if (!paths::syncToDisk(part)) {
        QFile::remove(part);
        return fail(error, QStringLiteral("not written to the disk: ") + part);
    }
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(toFile).constData()) != 0) {
        QFile::remove(part);
        return fail(error, QStringLiteral("cannot replace ") + toFile);
    }
    // A journal left beside the replaced file belongs to it, not to the copy:
    // opened with the copy it would be played back into it.
    QFile::remove(toFile + QStringLiteral("-journal"));
    if (!paths::syncToDisk(paths::folderOf(toFile)))
        return fail(error, QStringLiteral("not written to the disk: ") + toFile);
    return true;
}

} // namespace rdesk::db
