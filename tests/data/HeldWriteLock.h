#pragma once
// Another desk in the middle of a long write: a connection of its own that
// holds a database file's exclusive lock until released.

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
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

} // namespace rdesk::test
