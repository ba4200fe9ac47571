#pragma once
// Another desk in the middle of a long write: a connection of its own that
// holds a database file's exclusive lock until released (rolled back) or
// committed, and may write rows meanwhile. ShortBusyWait shortens the wait
// for such a lock while a test runs.

#include "platform/db/Collation.h"
#include "platform/db/LockWait.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace rdesk::test {

class HeldWriteLock
{
public:
    explicit HeldWriteLock(const QString &file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        db::registerCollations(m_db); // the indexes of the tables sort by them
        m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldWriteLock()
    {
        release();
        sqlite3_close_v2(m_db);
    }
    HeldWriteLock(const HeldWriteLock &) = delete;
    HeldWriteLock &operator=(const HeldWriteLock &) = delete;

    bool held() const { return m_held; }
    // A statement inside the held transaction; true when it ran.
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }
    void commit()
    {
        if (m_held)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// The busy wait for another desk's lock is `ms` while it exists; afterwards
// the default again, and no file counts as locked any more.
class ShortBusyWait
{
public:
    explicit ShortBusyWait(int ms) { db::SetBusyWaitMs(ms); }
    ~ShortBusyWait()
    {
        db::SetBusyWaitMs(0);
        db::ForgetLockedFiles();
    }
    ShortBusyWait(const ShortBusyWait &) = delete;
    ShortBusyWait &operator=(const ShortBusyWait &) = delete;
};

} // namespace rdesk::test
