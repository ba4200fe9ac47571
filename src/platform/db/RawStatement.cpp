/*
 * Wraps one prepared SQLite statement, which the object owns and finalizes, and turns SQLite's
 * result codes into engine errors that name a table. For a read, the caller binds, calls step
 * until it returns false, fetches columns after each true, and then resets. For a write, it binds
 * and calls write, which resets by itself. Failures of preparing, stepping and writing all go
 * through fail, while the results of the bind calls are not looked at.
 */
#include "platform/db/RawStatement.h"

#include "platform/db/DbError.h"
#include "platform/db/Values.h"

#include <sqlite3.h>

namespace rdesk::db {

RawStatement::RawStatement(sqlite3 *db, const QString &sql, const QString &table) : m_db(db), m_table(table)
{
    if (!m_db)
        throw EDBEngineError(ErrOtherBase + SQLITE_MISUSE, table, QStringLiteral("Keine Verbindung"));
    // The length is given in bytes, two for each UTF-16 unit. On an error SQLite leaves m_stmt
    // null, so the throwing constructor, whose destructor will not run, leaks nothing.
    const int rc = sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                                        nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

RawStatement::RawStatement(RawStatement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_table(std::move(other.m_table))
{
    // Only one object may finalize the statement; finalizing null does nothing.
    other.m_stmt = nullptr;
}

RawStatement &RawStatement::operator=(RawStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_table = std::move(other.m_table);
        other.m_stmt = nullptr;
    }
    return *this;
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(m_stmt);
}

void RawStatement::fail(int rc)
{
    // Code and message are fetched before the reset, as later calls on the connection may replace
    // them; fromUtf8 copies the text out of SQLite's buffer.
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    if (m_stmt)
        sqlite3_reset(m_stmt);
    throw EDBEngineError(engineCodeFor(code ? code : rc, detail), m_table, detail);
}

void RawStatement::bindInt(int index, qint64 value)
{
    // SQLite counts parameters from 1, so index 0 binds the first one.
    sqlite3_bind_int64(m_stmt, index + 1, value);
}

void RawStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index + 1);
}

void RawStatement::bind(int index, const QVariant &value)
{
    if (value.isNull()) {
        bindNull(index);
    } else if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        // SQLITE_TRANSIENT makes SQLite copy the text at once, since s is gone when this branch
        // ends.
        sqlite3_bind_text16(m_stmt, index + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        sqlite3_bind_double(m_stmt, index + 1, value.toDouble());
    } else if (isNumberVariant(value)) {
        bindInt(index, value.toLongLong());
    } else {
        const QByteArray b = value.toByteArray();
        sqlite3_bind_blob(m_stmt, index + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

void RawStatement::bindStored(int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        // The text itself is asked, because in Qt 6 a QVariant holding a null QString is not null.
        // An empty text that is not null is stored as an empty text.
        if (s.isNull())
            bindNull(index);
        else
            sqlite3_bind_text16(m_stmt, index + 1, s.constData(), int(s.size() * 2), SQLITE_STATIC);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray &b = *static_cast<const QByteArray *>(value.constData());
        if (b.isNull())
            bindNull(index);
        else
            sqlite3_bind_blob(m_stmt, index + 1, b.constData(), int(b.size()), SQLITE_STATIC);
        return;
    }
    default:
        break;
    }
    if (value.isNull()) {
        bindNull(index);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        sqlite3_bind_double(m_stmt, index + 1, value.toDouble());
    } else if (isNumberVariant(value)) {
        bindInt(index, value.toLongLong());
    } else {
        // Here the text is a local conversion, so it has to be copied, unlike the two cases above
        // that point into the caller's value.
        const QString s = value.toString();
        sqlite3_bind_text16(m_stmt, index + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
}

int RawStatement::write()
{
    StatementReset done(*this);
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc);
    // The count is read before `done` resets the statement at the end of the scope.
    return sqlite3_changes(m_db);
}

qint64 RawStatement::lastInsertRowId() const
{
    // The id belongs to the connection, not to this statement: read it before another insert runs
    // there.
    return sqlite3_last_insert_rowid(m_db);
}

bool RawStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // The end of the rows does not reset the statement; that stays with the caller.
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void RawStatement::reset()
{
    // A default-constructed or moved-from object has no statement, and sqlite3_clear_bindings does
    // not accept null. Clearing also drops pointers that bindStored left in the statement.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

QVariant RawStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, column));
        // Asked after sqlite3_column_text16, so that the count is that of the UTF-16 form: 6 bytes
        // make 3 characters. QString copies them, as SQLite's buffer lasts only until the next
        // step or reset.
        const int bytes = sqlite3_column_bytes16(m_stmt, column);
        return QVariant(text ? QString(text, bytes / 2) : QStringLiteral(""));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return {};
    }
}

QString RawStatement::text(int column) const
{
    // Numbers take the way through QVariant, so 42 gives "42"; NULL gives a null QString.
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return value(column).toString();
    const auto *text = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, column));
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return text ? QString(text, bytes / 2) : QStringLiteral("");
}

qint64 RawStatement::intValue(int column) const
{
    // NULL reads as 0 here; isNull tells the two apart.
    return sqlite3_column_int64(m_stmt, column);
}

bool RawStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool RawStatement::isInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

} // namespace rdesk::db
