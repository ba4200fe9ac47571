#pragma once
// A read statement straight on the connection's SQLite handle.
//
// The cursor's hot reads (its ordered ids and keys, rows fetched in blocks,
// searches) run through this instead of QSqlQuery: every value becomes a
// QVariant once, without Qt Sql's row copies and per-statement bookkeeping.
// Writes and schema changes keep going through QSqlQuery on the same
// connection. A statement is reset as soon as it has been read, so that no
// read lock stays behind.

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace rdesk::db {

class RawStatement
{
public:
    RawStatement() = default;
    // Prepares `sql`; raises the engine error naming `table`.
    RawStatement(sqlite3 *db, const QString &sql, const QString &table);
    RawStatement(RawStatement &&other) noexcept;
    RawStatement &operator=(RawStatement &&other) noexcept;
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;
    ~RawStatement();

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, const QVariant &value); // 0-based
    void bindInt(int index, qint64 value);
    void bindNull(int index);

    // Next row: true while there is one; raises the engine error on failure.
    bool step();
    void reset(); // ends the read and clears the bindings

    QVariant value(int column) const;
    qint64 intValue(int column) const;

private:
    [[noreturn]] void fail(int rc);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
};

// Resets a statement when the scope ends, also on an exception.
class StatementReset
{
public:
    explicit StatementReset(RawStatement &s) : m_s(s) {}
    ~StatementReset() { m_s.reset(); }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    RawStatement &m_s;
};

} // namespace rdesk::db
