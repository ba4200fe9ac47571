#pragma once
// A statement straight on the connection's SQLite handle.
//
// The cursor's hot reads (its ordered ids and keys, rows fetched in blocks,
// searches) and its row writes run through this instead of QSqlQuery: every
// value becomes a QVariant once, without Qt Sql's row copies and
// per-statement bookkeeping. Schema changes and other statements keep going
// through QSqlQuery on the same connection. A statement is reset as soon as
// it has been read, so that no read lock stays behind.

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
    // The table its errors name.
    void setTable(const QString &table) { m_table = table; }
    void bind(int index, const QVariant &value); // 0-based
    void bindInt(int index, qint64 value);
    void bindNull(int index);
    // A value to be stored, bound as Qt Sql's SQLite driver binds it: a null
    // text or byte array is NULL, a value of a type without a column type of
    // its own its text. A text or byte array is not copied: `value` stays as
    // it is until the statement has run (write).
    void bindStored(int index, const QVariant &value);

    // Next row: true while there is one; raises the engine error on failure.
    bool step();
    void reset(); // ends the read and clears the bindings
    // Runs a write to its end and resets it; the number of rows it changed.
    // Raises the engine error on failure.
    int write();
    // The row id of the last row this connection inserted.
    qint64 lastInsertRowId() const;

    QVariant value(int column) const;
    qint64 intValue(int column) const;
    // The kind of the column's value in the current row: NULL, an integer.
    bool isNull(int column) const;
    bool isInteger(int column) const;
    // value(column).toString(), a text without the QVariant.
    QString text(int column) const;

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
