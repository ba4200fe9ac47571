#pragma once
// Counts the statements a database's connection runs on some tables while it
// lives (SQLite's statement trace): a test sees whether a routine read or
// wrote them at all, and how often.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QList>

#include <sqlite3.h>

#include <initializer_list>

namespace rdesk::test {

class TableStatements
{
public:
    TableStatements(db::Database &db, std::initializer_list<const char *> tables) : m_db(db)
    {
        for (const char *t : tables)
            m_tables << QByteArray("\"") + t + '"';
        sqlite3_trace_v2(m_db.handle(), SQLITE_TRACE_STMT, &TableStatements::seen, this);
    }
    ~TableStatements() { sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr); }
    TableStatements(const TableStatements &) = delete;
    TableStatements &operator=(const TableStatements &) = delete;

    int count() const { return m_count; }

private:
    static int seen(unsigned, void *self, void *, void *sql)
    {
        auto *t = static_cast<TableStatements *>(self);
        const QByteArray text(static_cast<const char *>(sql));
        for (const QByteArray &table : t->m_tables)
            if (text.contains(table)) {
                ++t->m_count;
                break;
            }
        return 0;
    }

    db::Database &m_db;
    QList<QByteArray> m_tables;
    int m_count = 0;
};

} // namespace rdesk::test
