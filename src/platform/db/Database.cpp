/*
 * Shares one SQLite connection per database file within the process, runs SQL through it and keeps
 * the books that tell cursors which rows a rollback undid. open returns the registered connection
 * or makes a new one; private copies of a file stay outside the registry. Transactions nest as
 * savepoints, with one Level per depth; code that writes rows reports them through noteRowWritten
 * and noteRowDeleted while the level is open. A rollback uses these notes to name the undone rows
 * to cursors, and to keep row ids and versions already handed out from being given again. The
 * remaining code reads table definitions from the schema and looks after the meta table with its
 * counters.
 */
#include "platform/db/Database.h"

#include "platform/db/Collation.h"
#include "platform/db/FileCopy.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/Journal.h"
#include "platform/db/Definitions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace rdesk::db {

namespace {

// Holds weak pointers, so the registry does not keep a database open: the connection closes when
// its last user lets go.
QHash<QString, std::weak_ptr<Database>> &registry()
{
    static QHash<QString, std::weak_ptr<Database>> map;
    return map;
}

// Key of the registry. Just the folder is resolved, because the file itself may not exist yet and
// Qt gives an empty canonical path for a missing file. Two paths that reach the same folder
// through a link thus share one connection.
QString canonicalFile(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? fi.absolutePath() : dir) + QLatin1Char('/') + fi.fileName();
}

// Reads a declared column type back into a field type, ignoring case: "varchar (30)" gives String
// with size 30. A type not listed leaves the field Unknown.
FieldDef parseColumn(const QString &name, const QString &declared, bool notNull)
{
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\s*\\(\\s*(\\d+)\\s*\\)$"));
    const QString t = declared.trimmed().toUpper();
    FieldDef f{name, FieldType::Unknown, 0, notNull};
    const auto m = varchar.match(t);
    if (m.hasMatch()) {
        f.type = FieldType::String;
        f.size = m.captured(1).toInt();
    } else if (t == QLatin1String("SMALLINT")) {
        f.type = FieldType::Smallint;
    } else if (t == QLatin1String("INTEGER")) {
        f.type = FieldType::Integer;
    } else if (t == QLatin1String("BOOLEAN")) {
        f.type = FieldType::Boolean;
    } else if (t == QLatin1String("FLOAT")) {
        f.type = FieldType::Float;
    } else if (t == QLatin1String("CURRENCY")) {
        f.type = FieldType::Currency;
    } else if (t == QLatin1String("DATE")) {
        f.type = FieldType::Date;
    } else if (t == QLatin1String("DATETIME")) {
        f.type = FieldType::DateTime;
    } else if (t == QLatin1String("AUTOINC")) {
        f.type = FieldType::AutoInc;
    }
    return f;
}

} // namespace

// Quotes inside the name are doubled as SQL demands, so a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// SQLite keeps index names in one space for the whole database, so the table name goes in front.
// tableDef cuts the name at the first '$' to get the index name back.
QString indexSqlName(const QString &table, const QString &indexName)
{
    return table + QLatin1Char('$') + indexName;
}

// Counterpart of parseColumn; both must change together. An Unknown field is declared BLOB, which
// parseColumn reads back as Unknown.
QString sqlTypeOf(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::String: return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Smallint: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::AutoInc: return QStringLiteral("AUTOINC");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("BLOB");
}

QString Database::filePathFor(const QString &folder)
{
    return QDir(folder).filePath(FileName);
}

// A folder that was never opened yields an empty weak pointer, which counts as expired, so the
// answer is false.
bool Database::isOpen(const QString &folder)
{
    const QString folderPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return !registry().value(canonicalFile(filePathFor(folderPath))).expired();
}

// Callers share one connection per file, and with it the transaction depth and caches. With
// create, a missing folder is made too; without it, a missing folder or file is an error.
std::shared_ptr<Database> Database::open(const QString &folder, bool create)
{
    const QString folderPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(folderPath).isDir()) {
        if (!create || !QDir().mkpath(folderPath))
            throw EDBEngineError(ErrFileNotFound, folderPath, QStringLiteral("Ordner nicht gefunden"));
    }
    const QString file = canonicalFile(filePathFor(folderPath));
    if (auto existing = registry().value(file).lock())
        return existing;
    // SQLite takes an empty file for a new database, so it is treated like a missing one.
    const bool fresh = !QFileInfo::exists(file) || QFileInfo(file).size() == 0;
    if (fresh && !create)
        throw EDBEngineError(ErrFileNotFound, file, QStringLiteral("Datenbank nicht gefunden"));
    std::shared_ptr<Database> db(new Database(QFileInfo(file).absolutePath(), file));
    db->connect(fresh);
    // Registered after connect has succeeded, so nobody is handed a connection that failed to
    // open.
    registry().insert(file, db);
    return db;
}

// Qt keeps connections under process-wide names, so a counter makes each one distinct.
Database::Database(QString folder, QString file) : m_folder(std::move(folder)), m_file(file), m_busyWait(file)
{
    static int counter = 0;
    m_connectionName = QStringLiteral("rdesk_db_%1").arg(++counter);
}

Database::~Database()
{
    // Transactions still open are undone level by level. rollback lowers the depth before it runs
    // any SQL; if it throws, the depth is set to 0 and closing goes on.
    while (m_depth > 0) {
        try {
            rollback();
        } catch (...) {
            logDiscardedError("rolling back at close");
            m_depth = 0;
        }
    }
    // A copy was not registered, and its path may be that of a database that is: removing the
    // entry would cut that one off from later callers.
    if (!m_copy)
        registry().remove(m_file);
    m_handle = nullptr;
    // Prepared statements go before the connection, as SQLite does not fully close a database
    // while statements on it remain.
    m_statements.clear();
    m_kept.clear();
    if (m_db.isValid()) {
        m_db.close();
        // removeDatabase expects that no QSqlDatabase object refers to the connection any more, so
        // the member is emptied first.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// The order matters: the busy wait and the collations are in place before the first statement
// runs, and the encoding is set before anything is stored.
void Database::connect(bool fresh)
{
    // the engine looks at a journal left beside the file before it plays it
    InstallJournalGuard();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_file);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyWaitMs()));
    if (!m_db.open())
        throwEngineError(m_db.lastError(), nullptr, m_file);
    // The driver returns its handle wrapped in a QVariant. The type name is checked before the
    // cast; with another type m_handle stays null.
    const QVariant h = m_db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(h.constData());
    m_busyWait.Install(m_handle);
    if (!registerCollations(m_handle))
        throw EDBEngineError(ErrOtherBase + SQLITE_ERROR, m_file, QStringLiteral("Sortierordnung nicht verfügbar"));
    if (fresh)
        run(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
    run(QStringLiteral("PRAGMA journal_mode = DELETE"));
    // The deletion of the rollback journal is the commit: EXTRA syncs the
    // folder after it, so a commit reported done outlasts a power cut (FULL
    // leaves the deletion to the file system's own time, and a journal that
    // comes back rolls the commit back)
    run(QStringLiteral("PRAGMA synchronous = EXTRA"));
    // A negative size counts KiB instead of pages: about 16 MB, whatever the page size.
    run(QStringLiteral("PRAGMA cache_size = -16000"));
    // touches the file: a damaged or foreign file fails here
    scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    try {
        ensureMeta();
    } catch (const EDBEngineError &) {
        // a read-only file: tables read their defaults
    }
}

std::shared_ptr<Database> Database::openCopy(const QString &file, char *bytes, qint64 size)
{
    std::shared_ptr<Database> db(new Database(QFileInfo(file).absolutePath(), file));
    // Set before connecting: if connectCopy throws, the destructor must already know to leave the
    // registry alone.
    db->m_copy = true;
    db->connectCopy(bytes, size);
    return db;
}

void Database::connectCopy(char *bytes, qint64 size)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    if (!m_db.open())
        throwEngineError(m_db.lastError(), nullptr, m_file);
    const QVariant h = m_db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(h.constData());
    // Unlike in connect, a missing handle is an error of its own here, because the bytes are
    // handed over through it.
    if (!m_handle || !registerCollations(m_handle))
        throw EDBEngineError(ErrOtherBase + SQLITE_ERROR, m_file, QStringLiteral("Sortierordnung nicht verfügbar"));
    const int rc = ServeCopyBytes(m_handle, bytes, size);
    if (rc != SQLITE_OK)
        throw EDBEngineError(ErrOtherBase + rc, m_file, QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

// Forward-only spares Qt from caching the rows already read, so callers step with next() and do
// not go back.
QSqlQuery Database::prepare(const QString &sql, const QString &table) const
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throwEngineError(q.lastError(), m_handle, table);
    return q;
}

void Database::exec(QSqlQuery &query, const QString &table) const
{
    if (!query.exec()) {
        // The error is copied before finish() resets the statement.
        const QSqlError err = query.lastError();
        query.finish();
        throwEngineError(err, m_handle, table);
    }
}

// Prepares a new statement for each call, which the caller owns. Until it is finished or
// destroyed, a query not read to its end may hold a read lock.
QSqlQuery Database::run(const QString &sql, const QVariantList &params, const QString &table) const
{
    QSqlQuery q = prepare(sql, table);
    for (const QVariant &p : params)
        q.addBindValue(p);
    exec(q, table);
    return q;
}

namespace {
// A handful of texts are asked over and over; a routine that builds its
// texts from values would fill the cache, which then starts again.
constexpr int MaxKept = 64;
} // namespace

// Runs a statement kept under its exact text. The reference is good until the next runKept, which
// may run the same text again or empty the cache, so results are read and finished first.
QSqlQuery &Database::runKept(const QString &sql, const QVariantList &params, const QString &table) const
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        // At 64 texts the whole cache is dropped, which costs no more than preparing again the
        // ones still in use.
        if (m_statements.size() >= MaxKept)
            m_statements.clear();
        it = m_statements.insert(sql, prepare(sql, table));
    }
    QSqlQuery &q = it.value();
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    exec(q, table);
    return q;
}

// First column of the first row, or an invalid QVariant without a row. Callers build on that: it
// converts to 0 for a number and to an empty string for a name.
QVariant Database::scalar(const QString &sql, const QVariantList &params, const QString &table) const
{
    QSqlQuery &q = runKept(sql, params, table);
    QVariant v;
    if (q.next())
        v = q.value(0);
    // no read lock stays behind
    q.finish();
    return v;
}

void Database::eachRow(const QString &sql, const QVariantList &params, const QString &table,
                       const std::function<void(const QSqlQuery &)> &row) const
{
    QSqlQuery &q = runKept(sql, params, table);
    // The statement outlives this call in the cache, so it is finished also when row throws;
    // otherwise its read lock would stay.
    try {
        while (q.next())
            row(q);
    } catch (...) {
        q.finish();
        throw;
    }
    q.finish();
}

// For statements that return no rows: writes and transaction control. They go through m_kept on
// the SQLite handle and not through QSqlQuery.
void Database::execute(const QString &sql, const QVariantList &params, const QString &table) const
{
    StatementCache::Loan q = m_kept.take(m_handle, sql, table);
    for (int i = 0; i < params.size(); ++i)
        q->bindStored(i, params.at(i));
    q->write();
}

// Opens a transaction, or a savepoint inside one. The outermost begin sets sp0, the second sp1 and
// so on, so a level at depth n is named sp(n-1). The depth goes up last: a begin that throws
// leaves no level behind.
void Database::begin()
{
    if (m_depth == 0) {
        {
            // IMMEDIATE takes the write lock at once, so waiting for other writers happens here
            // and not at the first write in the middle of the work. The turn is given back as soon
            // as the lock is held.
            const BusyWait::Turn turn = writeTurn();
            execute(QStringLiteral("BEGIN IMMEDIATE"));
        }
        // A rollback goes back to here and keeps the write lock while it
        // keeps the numbers the transaction handed out (rollback).
        try {
            execute(QStringLiteral("SAVEPOINT sp0"));
        } catch (...) {
            // A failure of this ROLLBACK is logged, so that the caller gets the first error.
            try {
                execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
                logDiscardedError("ending a transaction that could not begin");
            }
            throw;
        }
        // numbered across the connections of the process
        static quint64 transactions = 0;
        m_transactionSerial = ++transactions;
        m_levels.clear();
        m_undone.clear();
    } else {
        execute(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    }
    // The two counters are the state to compare with on rollback: they show whether anything
    // changed that was not noted.
    Level level;
    level.changesAtBegin = totalChanges();
    level.schemaGeneration = m_schemaGeneration;
    m_levels.push_back(std::move(level));
    ++m_depth;
}

void Database::commit()
{
    Q_ASSERT(m_depth > 0);
    // If this throws, depth and level are unchanged, so the transaction can still be rolled back.
    if (m_depth == 1)
        execute(QStringLiteral("COMMIT"));
    else
        execute(QStringLiteral("RELEASE sp%1").arg(m_depth - 1));
    --m_depth;
    Level inner = std::move(m_levels.back());
    m_levels.pop_back();
    if (m_depth == 0) {
        m_levels.clear();
        m_undone.clear();
    } else {
        // An inner commit is not final: the outer level takes over the notes, since its rollback
        // would undo these rows as well.
        endLevel(inner, 0);
    }
}

// Passes the notes of a finished level to the one around it. changesNoted adds changes the
// rollback made itself while keeping numbers; without them the outer level would find more changes
// than were noted and make all cursors read again.
void Database::endLevel(Level &inner, qint64 changesNoted)
{
    if (m_levels.empty())
        return;
    Level &outer = m_levels.back();
    outer.changesNoted += inner.changesNoted + changesNoted;
    for (const auto &[table, numbers] : inner.handedOut)
        outer.handedOut[table].merge(numbers);
}

// A lowestRowId of 0 means that no rows were added. Ranges 5 to 8 and 9 to 11 merge into 5 to 11;
// of two versions for one row the higher stays.
void Database::HandedOut::merge(const HandedOut &inner)
{
    if (inner.lowestRowId > 0) {
        lowestRowId = lowestRowId > 0 ? std::min(lowestRowId, inner.lowestRowId) : inner.lowestRowId;
        highestRowId = std::max(highestRowId, inner.highestRowId);
    }
    for (const auto &[rowId, version] : inner.versions) {
        qint64 &highest = versions[rowId];
        highest = std::max(highest, version);
    }
    deleted.insert(deleted.end(), inner.deleted.begin(), inner.deleted.end());
}

void Database::rollback()
{
    Q_ASSERT(m_depth > 0);
    // The level counts as ended before any SQL runs, even if that fails, so an unwinding caller
    // does not roll it back twice.
    --m_depth;
    Level inner = std::move(m_levels.back());
    m_levels.pop_back();
    // A rollback may undo DDL, and rows that cursors read meanwhile: they
    // read again, also when the rollback failed. A savepoint whose rows the
    // cursors wrote (each write noted, no table made or changed) names the
    // rows it undid instead, so that a cursor puts right those rows alone
    // (a file refused line by line does not read every table again for
    // each line).
    struct MarkStale
    {
        Database &db;
        bool named = false;
        ~MarkStale()
        {
            if (named)
                return;
            db.schemaChanged();
            ++db.m_rollbacks;
        }
    } markStale{*this};
    if (m_depth == 0) {
        m_undone.clear();
        rollbackOutermost(inner.handedOut);
        return;
    }
    // Worked out before the undo, as keeping the numbers adds changes of its own. With 100 changes
    // at begin, 103 now and 3 noted, the undone rows are fully known; at 104 something went
    // unnoted and the cursors must read again.
    const bool everyWriteNoted = inner.schemaGeneration == m_schemaGeneration
                                 && totalChanges() - inner.changesAtBegin == inner.changesNoted;
    qint64 keeping = 0;
    try {
        execute(QStringLiteral("ROLLBACK TO sp%1").arg(m_depth));
        execute(QStringLiteral("RELEASE sp%1").arg(m_depth));
        // Only the numbers this savepoint handed out went back: the rows
        // written before it began stay as they are.
        const qint64 before = totalChanges();
        keepHandedOut(inner.handedOut);
        keeping = totalChanges() - before;
    } catch (...) {
        endLevel(inner, 0); // the outer levels keep them on their rollback
        throw;
    }
    // The outer level also needs the inner numbers: its own rollback would undo the keeping done
    // here.
    endLevel(inner, keeping);
    if (everyWriteNoted) {
        noteUndone(inner.handedOut);
        markStale.named = true;
    }
}

// Records for each table which rows the savepoint undid, between two write counts. If the count
// was 7 before, it is now 8, and a cursor that read at 7 can repair just these rows and go on at
// 8.
void Database::noteUndone(const HandedOutByTable &handedOut)
{
    for (const auto &[table, numbers] : handedOut) {
        UndoneRows rows;
        rows.writesBefore = tableWrites(table);
        noteTableWrite(table);
        rows.writesAfter = tableWrites(table);
        rows.lowestAdded = numbers.lowestRowId;
        rows.highestAdded = numbers.highestRowId;
        rows.stored.reserve(numbers.versions.size() + numbers.deleted.size());
        // Rows in the added range are gone altogether, and the range already names them. The list
        // is for rows that were there before and have their old values again. Without added rows
        // both bounds are 0 and each positive id gets in.
        for (const auto &[rowId, version] : numbers.versions) {
            if (rowId < numbers.lowestRowId || rowId > numbers.highestRowId)
                rows.stored.push_back(rowId);
        }
        for (qint64 rowId : numbers.deleted) {
            if (rowId < numbers.lowestRowId || rowId > numbers.highestRowId)
                rows.stored.push_back(rowId);
        }
        // A row changed and then deleted appears in both sources, so duplicates are removed.
        std::sort(rows.stored.begin(), rows.stored.end());
        rows.stored.erase(std::unique(rows.stored.begin(), rows.stored.end()), rows.stored.end());
        m_undone[table].push_back(std::move(rows));
    }
}

// Finds the rollback that began exactly at the count a cursor has seen. With rollbacks 7 to 8 and
// 9 to 10, a cursor at 9 gets the second; at 8 it gets null, because a write that was not undone
// lies between, and it must read again. The pointer refers into m_undone, which the end of the
// transaction clears.
const Database::UndoneRows *Database::undoneAfter(const QString &table, quint64 writesSeen) const
{
    const auto it = m_undone.find(table);
    if (it == m_undone.end())
        return nullptr;
    // in the order of the rollbacks: the latest are looked for most
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
        if (r->writesBefore == writesSeen)
            return &*r;
        if (r->writesAfter <= writesSeen)
            break;
    }
    return nullptr;
}

// SQLite's running count of changed rows on this connection. A rollback does not lower it, so
// differences can be compared across one.
qint64 Database::totalChanges() const
{
    return m_handle ? sqlite3_total_changes64(m_handle) : 0;
}

void Database::rollbackOutermost(const HandedOutByTable &handedOut)
{
    // After some errors (a full disk, a failed read) the engine has ended
    // the transaction itself already.
    const bool open = m_handle && sqlite3_get_autocommit(m_handle) == 0;
    // No numbers were handed out, so there is nothing to keep and a plain rollback does.
    if (handedOut.empty()) {
        if (open)
            execute(QStringLiteral("ROLLBACK"));
        return;
    }
    if (open) {
        // Undo everything but keep the write lock: no other program writes
        // between the undo and the numbers kept.
        try {
            execute(QStringLiteral("ROLLBACK TO sp0"));
            keepHandedOut(handedOut);
            // Everything else is undone by now, so this commits the kept numbers and nothing of
            // the caller's work.
            commitKeeping();
            return;
        } catch (...) {
            logDiscardedError("keeping the numbers of a rolled-back transaction");
        }
    }
    // From here on another program may take the numbers handed out: the
    // cursors of this program that still show an undone row are refused
    // their edits and deletes of it.
    rememberUnkept(handedOut);
    // Asked again, since a failed step above may have ended the transaction already, and a
    // ROLLBACK without one is an error.
    if (m_handle && sqlite3_get_autocommit(m_handle) == 0)
        execute(QStringLiteral("ROLLBACK"));
    // Kept in a transaction of their own where no other program took them
    // meanwhile.
    try {
        {
            const BusyWait::Turn turn = writeTurn();
            execute(QStringLiteral("BEGIN IMMEDIATE"));
        }
        try {
            keepHandedOut(handedOut);
            execute(QStringLiteral("COMMIT"));
        } catch (...) {
            execute(QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (...) {
        // the rollback itself is done; what it could not keep is logged
        logDiscardedError("keeping the numbers of a rolled-back transaction");
    }
}

// Repeats the COMMIT while a reader blocks it, up to KeepCommitTries times. Any other error, or a
// transaction the engine has ended, goes to the caller, which then takes the slower way.
void Database::commitKeeping()
{
    for (int tries = 1;; ++tries) {
        try {
            execute(QStringLiteral("COMMIT"));
            return;
        } catch (const EDBEngineError &e) {
            // A COMMIT that met a reader leaves the transaction open, with
            // the lock that keeps new readers out.
            const bool waitAgain = e.ErrorCode() == ErrLocked && tries < KeepCommitTries && m_handle
                                   && sqlite3_get_autocommit(m_handle) == 0;
            if (!waitAgain)
                throw;
        }
    }
}

void Database::rememberUnkept(const HandedOutByTable &handedOut)
{
    // the write count a cursor has once it read the table after this
    // rollback (which counts as a write of every table)
    for (const auto &[table, numbers] : handedOut) {
        UnkeptRows rows;
        // The rollback count goes up after this, when rollback returns. With a count of 12 now, a
        // cursor that reads the table afterwards has at least 13, while one still showing undone
        // rows has 12 or less.
        rows.writes = tableWrites(table) + 1;
        rows.lowestAdded = numbers.lowestRowId;
        rows.highestAdded = numbers.highestRowId;
        rows.changed = numbers.versions;
        m_unkept[table].push_back(std::move(rows));
    }
}

// Tells whether a cursor still shows a row whose id or version another program may have been given
// since. Cursors that read the table after the rollback are skipped by their write count.
bool Database::rowUndoneUnkept(const QString &table, qint64 rowId, quint64 writesSeen) const
{
    const auto it = m_unkept.find(table);
    if (it == m_unkept.end())
        return false;
    for (const UnkeptRows &rows : it->second) {
        if (writesSeen >= rows.writes)
            continue;
        if ((rows.lowestAdded > 0 && rowId >= rows.lowestAdded && rowId <= rows.highestAdded)
            || rows.changed.count(rowId) > 0)
            return true;
    }
    return false;
}

// Runs after the undo, inside a transaction that holds the write lock. It changes just the
// bookkeeping: the row id counter and the version column, not the field values.
void Database::keepHandedOut(const HandedOutByTable &handedOut)
{
    for (const auto &[table, numbers] : handedOut) {
        const QString stored = storedTableName(table);
        if (stored.isEmpty())
            continue; // the rollback took the table away
        // Lifts the counter to the highest id handed out, so that the next insert gets a number
        // above the undone ones.
        if (numbers.highestRowId > 0)
            raiseRowIdCounter(QString(), stored, numbers.highestRowId);
        // A row that went back behind a version handed out moves past it: a
        // cursor that shows the undone values holds that version, and a
        // later change must never give it again.
        const QString move = QStringLiteral("UPDATE %1 SET \"_ver\" = ? WHERE \"_rid\" = ? AND \"_ver\" < ?")
                                 .arg(quoteIdent(stored));
        // If version 5 was handed out and the row went back to 3, it moves to 6. A row at 5 or
        // above stays, and a row that is gone matches nothing.
        for (const auto &[rowId, version] : numbers.versions)
            execute(move, {version + 1, rowId, version}, stored);
    }
}

Database::HandedOut &Database::handedOutOf(const QString &table)
{
    return m_levels.back().handedOut[table];
}

// changes is what this delete added to SQLite's change count. It must be exact, or rollback takes
// the level for one with unnoted writes.
void Database::noteRowDeleted(const QString &table, qint64 rowId, qint64 changes)
{
    if (m_depth == 0)
        return;
    m_levels.back().changesNoted += changes;
    handedOutOf(table).deleted.push_back(rowId);
}

void Database::noteRowWritten(const QString &table, qint64 rowId, qint64 version, qint64 changes)
{
    if (m_depth == 0)
        return; // committed already: nothing can undo it
    m_levels.back().changesNoted += changes;
    HandedOut &numbers = handedOutOf(table);
    // Version 0 marks an inserted row, which widens the added range; any other value is the new
    // version of an existing row, of which the highest is kept.
    if (version == 0) {
        numbers.lowestRowId = numbers.lowestRowId > 0 ? std::min(numbers.lowestRowId, rowId) : rowId;
        numbers.highestRowId = std::max(numbers.highestRowId, rowId);
    } else {
        qint64 &highest = numbers.versions[rowId];
        highest = std::max(highest, version);
    }
}

// The rollbacks that could not name their rows are added for every table, so all cursors see a
// changed count, even on tables without an entry: 4 writes and 2 such rollbacks give 6.
quint64 Database::tableWrites(const QString &table) const
{
    const auto it = m_tableWrites.find(table);
    return (it == m_tableWrites.end() ? 0 : it->second) + m_rollbacks;
}

void Database::noteTableWrite(const QString &table)
{
    ++m_tableWrites[table];
}

// If begin throws, the object does not come into being and its destructor does not run, so there
// is no rollback without a transaction.
Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.begin();
}

// Rolls back unless commit went through. The destructor may run while another exception is on its
// way, so it lets none out.
Transaction::~Transaction()
{
    if (m_open) {
        try {
            m_db.rollback();
        } catch (...) {
            // the connection reports the failure on its next statement
            logDiscardedError("rolling back a transaction");
        }
    }
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // m_open is cleared after the commit has succeeded; when it throws, the destructor still rolls
    // back.
    m_db.commit();
    m_open = false;
}

void Database::ensureMeta()
{
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 %2").arg(MetaTable, metaTableColumns()));
}

// Leaves out names that start with an underscore, SQLite's own tables and names containing '$',
// the character that separates table and index name.
QStringList Database::tableNames() const
{
    QSqlQuery q = run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    QStringList names;
    while (q.next()) {
        const QString n = q.value(0).toString();
        if (!n.startsWith(QLatin1Char('_')) && !n.startsWith(QLatin1String("sqlite_")) && !n.contains(QLatin1Char('$')))
            names << n;
    }
    q.finish();
    return names;
}

// Gives the name as spelled in the schema for any spelling of its ASCII letters, or an empty
// string without such a table.
QString Database::storedTableName(const QString &name) const
{
    return scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {name})
        .toString();
}

bool Database::tableExists(const QString &name) const
{
    return !storedTableName(name).isEmpty();
}

// Remembers "no" answers as well as "yes", under a lower-case key such as "orders.name".
bool Database::hasField(const QString &table, const QString &field) const
{
    const QString key = table.toLower() + QLatin1Char('.') + field.toLower();
    const auto cached = m_fieldCache.constFind(key);
    if (cached != m_fieldCache.constEnd())
        return cached.value();
    const bool has = tableExists(table) && tableDef(table).fieldIndex(field) >= 0;
    m_fieldCache.insert(key, has);
    return has;
}

// Builds the definition from the schema and caches it under the lower-case name. Errors are thrown
// before the insert into the cache, so a missing table is looked up again next time.
TableDef Database::tableDef(const QString &name) const
{
    const QString key = name.toLower();
    const auto cached = m_defCache.constFind(key);
    if (cached != m_defCache.constEnd())
        return cached.value();
    const QString stored = storedTableName(name);
    if (stored.isEmpty())
        throw EDBEngineError(ErrFileNotFound, name, QStringLiteral("Tabelle nicht gefunden"));
    TableDef def;
    def.name = stored;
    bool hasRid = false, hasVer = false;
    QSqlQuery q = run(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(stored)), {}, stored);
    while (q.next()) {
        const QString col = q.value(1).toString();
        // The row id and version columns belong to the bookkeeping: they are required but not
        // listed as fields.
        if (col == QLatin1String("_rid")) {
            hasRid = true;
            continue;
        }
        if (col == QLatin1String("_ver")) {
            hasVer = true;
            continue;
        }
        def.fields << parseColumn(col, q.value(2).toString(), q.value(3).toInt() != 0);
    }
    q.finish();
    if (!hasRid || !hasVer)
        throw EDBEngineError(ErrOldVersion, stored, QStringLiteral("Tabelle in fremdem oder altem Format"));
    QSqlQuery ql = run(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(stored)), {}, stored);
    // The list is read to its end and closed before the columns of each index are asked for.
    QList<QPair<QString, bool>> indexList;
    while (ql.next())
        indexList.append({ql.value(1).toString(), ql.value(2).toInt() != 0});
    ql.finish();
    QList<IndexDef> named;
    for (const auto &entry : indexList) {
        // Indexes without '$' in their name, such as those SQLite makes for constraints, are not
        // part of the definition.
        const int dollar = entry.first.indexOf(QLatin1Char('$'));
        if (dollar < 0)
            continue;
        IndexDef ix;
        ix.name = entry.first.mid(dollar + 1);
        ix.unique = entry.second;
        QSqlQuery qx = run(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteIdent(entry.first)), {}, stored);
        while (qx.next()) {
            if (qx.value(5).toInt() == 0)
                continue; // the row id at the end
            const QString field = qx.value(2).toString();
            ix.fields << field;
            if (qx.value(3).toInt() != 0)
                ix.descFields << field;
            // One case-sensitive column makes the whole index count as case-sensitive.
            if (qx.value(4).toString().compare(QLatin1String(CollationCS), Qt::CaseInsensitive) == 0)
                ix.caseInsensitive = false;
        }
        qx.finish();
        if (ix.isPrimary())
            def.indexes.prepend(ix);
        else
            named.append(ix);
    }
    // Sorted by name behind the primary index, so the order does not depend on when the indexes
    // were made.
    std::sort(named.begin(), named.end(), [](const IndexDef &a, const IndexDef &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    def.indexes << named;
    m_defCache.insert(key, def);
    return def;
}

TableProperties Database::tableProperties(const QString &name) const
{
    TableProperties p;
    if (!tableExists(name))
        throw EDBEngineError(ErrFileNotFound, name, QStringLiteral("Tabelle nicht gefunden"));
    QSqlQuery q = run(QStringLiteral("SELECT locale, major, minor, version FROM %1 WHERE name = ?").arg(MetaTable),
                      {name}, name);
    // A table without a row in the meta table keeps the default properties and is no error.
    if (q.next()) {
        p.locale = q.value(0).toInt();
        p.userMajor = q.value(1).toInt();
        p.userMinor = q.value(2).toInt();
        p.engineVersion = q.value(3).toString();
    }
    q.finish();
    return p;
}

// Inserts or updates the row of the table. The update does not name autoinc, so the counter
// survives a change of properties.
void Database::writeMeta(const QString &table, const TableProperties &props)
{
    run(QStringLiteral("INSERT INTO %1 (name, locale, major, minor, version) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT(name) DO UPDATE SET locale = excluded.locale, major = excluded.major, "
                       "minor = excluded.minor, version = excluded.version")
            .arg(MetaTable),
        {table, props.locale, props.userMajor, props.userMinor, props.engineVersion}, table);
}

void Database::setTableProperties(const QString &name, const TableProperties &props)
{
    if (!tableExists(name))
        throw EDBEngineError(ErrFileNotFound, name, QStringLiteral("Tabelle nicht gefunden"));
    ensureMeta();
    // Written under the spelling in the schema, so differently spelled calls do not make several
    // rows for one table.
    writeMeta(storedTableName(name), props);
}

// Takes the higher of the stored counter and the highest value in the table, plus one: with
// counter 7 and highest 9 the result is 10. If that row is deleted, the counter still says 10 and
// the next is 11. Reading and storing are separate statements, so the caller should hold the write
// lock around them.
qint64 Database::nextAutoInc(const QString &table, const QString &field)
{
    const qint64 counter =
        scalar(QStringLiteral("SELECT autoinc FROM %1 WHERE name = ?").arg(MetaTable), {table}, table).toLongLong();
    const qint64 highest =
        scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(quoteIdent(field), quoteIdent(table)), {}, table).toLongLong();
    const qint64 next = qMax(counter, highest) + 1;
    // The numbers are 32-bit integers, and a number once handed out (or a
    // deleted primary key the counter follows) is never handed out again:
    // beyond the highest integer there is none left.
    if (next > std::numeric_limits<qint32>::max() || next < 1)
        throw EDatabaseError(QStringLiteral("Keine Nummer mehr frei für Feld '%1' der Tabelle '%2'").arg(field, table));
    execute(QStringLiteral("INSERT INTO %1 (name, autoinc) VALUES (?, ?) "
                           "ON CONFLICT(name) DO UPDATE SET autoinc = excluded.autoinc")
                .arg(MetaTable),
            {table, next}, table);
    return next;
}

// Tries each file noted as locked and forgets those that no longer are. Returns true when none is
// left.
bool ProbeLockedFiles()
{
    for (const QString &file : LockedFiles()) {
        bool locked = false;
        try {
            // With no time to wait, a file still locked fails at once instead of holding up the
            // probe.
            LockWaitBudget noWait(0);
            auto dbase = Database::open(QFileInfo(file).absolutePath());
            dbase->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (const EDBEngineError &e) {
            locked = e.ErrorCode() == ErrLocked;
        } catch (const EDatabaseError &) {
            // anything but the lock is no business of the wait
        }
        // A file that fails for some other reason is forgotten too, since waiting would not help
        // it.
        if (!locked)
            ForgetLockedFile(file);
    }
    return !AnyFileLocked();
}

} // namespace rdesk::db
