/*
 * Turns a failure of SQLite or of Qt's SQL layer into an EDBEngineError with the program's own
 * code. throwEngineError collects the result code and the text, engineCodeFor maps them, and the
 * exception's constructor has composeMessage build the message while keeping code, table and
 * detail readable separately.
 */
#include "platform/db/DbError.h"

#include <QSqlError>

#include <sqlite3.h>

namespace rdesk::db {

namespace {

// Empty parts drop out with their punctuation: 10241, "Kunden" and "database is locked" give
// "Datenbankfehler 10241: database is locked (Kunden)".
QString composeMessage(int code, const QString &table, const QString &detail)
{
    QString text = QStringLiteral("Datenbankfehler %1").arg(code);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    if (!table.isEmpty())
        text += QStringLiteral(" (") + table + QLatin1Char(')');
    return text;
}

} // namespace

EDBEngineError::EDBEngineError(int code, const QString &tableName, const QString &detail)
    : EDatabaseError(composeMessage(code, tableName, detail)), m_code(code), m_table(tableName),
      m_detail(detail)
{
}

int engineCodeFor(int sqliteCode, const QString &message)
{
    // Extended codes come first, because the mask below would lose them: SQLITE_IOERR_NOMEM would
    // end as a device error instead of lack of memory.
    switch (sqliteCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return ErrKeyViolation;
    case SQLITE_CORRUPT_INDEX:
        return ErrIndexCorrupt;
    case SQLITE_IOERR_NOMEM:
        return ErrOutOfMemory;
    default:
        break;
    }
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_PROTOCOL:
        return ErrLocked;
    case SQLITE_LOCKED:
        return ErrAccessConflict;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ErrFileCorrupt;
    case SQLITE_FULL:
        return ErrDiskFull;
    case SQLITE_CANTOPEN:
        return ErrFileNotFound;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrAccessDenied;
    case SQLITE_NOMEM:
        return ErrOutOfMemory;
    case SQLITE_IOERR:
        return ErrDriveNotReady;
    case SQLITE_CONSTRAINT:
        // A bare primary code doesn't tell which constraint failed, so only the text can identify
        // a duplicate key.
        if (message.contains(QLatin1String("UNIQUE")))
            return ErrKeyViolation;
        break;
    case SQLITE_ERROR:
        if (message.contains(QLatin1String("no such table")))
            return ErrFileNotFound;
        // a damaged schema format number in the file's header: as damaged
        // as any other header field the engine refuses
        if (message.contains(QLatin1String("unsupported file format")))
            return ErrHeaderCorrupt;
        break;
    default:
        break;
    }
    // A NOT NULL failure, 1299, has the primary code 19 and becomes 13019.
    return ErrOtherBase + (sqliteCode & 0xff);
}

void throwEngineError(const QSqlError &error, sqlite3 *handle, const QString &table)
{
    int code = 0;
    QString detail = error.databaseText();
    // The handle describes only its latest failed call, so nothing else may run on the connection
    // before this.
    if (handle && sqlite3_errcode(handle) != SQLITE_OK) {
        code = sqlite3_extended_errcode(handle);
        if (detail.isEmpty())
            detail = QString::fromUtf8(sqlite3_errmsg(handle));
    } else {
        bool ok = false;
        code = error.nativeErrorCode().toInt(&ok);
        // Without a numeric code the general error is assumed, which still lets the text choose
        // the code.
        if (!ok)
            code = SQLITE_ERROR;
    }
    if (detail.isEmpty())
        detail = error.text();
    throw EDBEngineError(engineCodeFor(code, detail), table, detail);
}

} // namespace rdesk::db
