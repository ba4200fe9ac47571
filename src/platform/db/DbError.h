#pragma once
// Errors of the dataset layer.
//
// EDatabaseError is any error of a dataset (unknown field, wrong state, bad
// filter text ...). EDBEngineError is an error of the storage engine and
// carries the numeric code that the program turns into its German messages;
// SQLite's result codes are mapped onto these codes by meaning.

#include <QString>

#include <stdexcept>

struct sqlite3;
class QSqlError;

namespace rdesk::db {

// The engine's error codes, named by meaning.
enum ErrorCode : int {
    ErrRecordChanged = 8708,     // row changed or deleted by another user since it was read
    ErrHeaderCorrupt = 8961,     // damaged file: table header
    ErrFileCorrupt = 8962,       // damaged file: data
    ErrIndexCorrupt = 8965,      // damaged file: index
    ErrDiskFull = 9218,          // no space left on the device
    ErrKeyViolation = 9729,      // duplicate key in a unique index
    ErrTableInUse = 10031,       // table open elsewhere
    ErrNeedExclusive = 10253,    // the operation needs exclusive access to the table
    ErrLocked = 10241,           // locked by another user (database busy)
    ErrAccessConflict = 10258,   // conflicting access within this program
    ErrFileNotFound = 11010,     // database file or table missing
    ErrAccessDenied = 11013,     // no access: locked by another user or read-only
    ErrOutOfMemory = 11016,
    ErrDriveNotReady = 11023,    // input/output error of the device
    ErrOldVersion = 12035,       // table of an older or foreign format
    ErrOtherBase = 13000,        // any other engine error: 13000 + SQLite's primary code
};

class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A filter text that does not parse or names unknown fields.
class EFilterError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// A field value that cannot be converted to the type asked for.
class EConvertError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

class EDBEngineError : public EDatabaseError
{
public:
    EDBEngineError(int code, const QString &tableName, const QString &detail);
    int ErrorCode() const { return m_code; }
    QString TableName() const { return m_table; }   // table or file the error concerns
    QString Detail() const { return m_detail; }     // the engine's own text

private:
    int m_code;
    QString m_table;
    QString m_detail;
};

// Maps an SQLite result code (primary or extended) to the engine code.
int engineCodeFor(int sqliteCode, const QString &message = {});

// Raises the engine error for the last failure on a connection. `handle` may
// be null (then the Qt error's native code is used).
[[noreturn]] void throwEngineError(const QSqlError &error, sqlite3 *handle, const QString &table);

} // namespace rdesk::db
