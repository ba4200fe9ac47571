#pragma once
// One database file: a folder's "rdesk.db", shared by every cursor of this
// process that works on the folder.
//
// The connection is opened once per file and process (Database::open returns
// the shared object while anybody holds it) and runs with a rollback journal
// (never WAL: the folder may be a network share), the busy wait for another
// program's lock (LockWait.h), UTF-16 text
// and the text collations registered. There are no long-lived transactions:
// every post commits at once unless a Transaction guard is open.
//
// A small meta table "_rdesk_tables" holds per table its locale (collation
// choice), user version, the engine version that wrote it and the counter of
// its AutoInc field.

#include "platform/db/LockWait.h"
#include "platform/db/RawStatement.h"
#include "platform/db/StatementCache.h"
#include "platform/db/TableDef.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace rdesk::db {

struct TableProperties
{
    int locale = 0;           // collation choice (see Collation.h)
    int userMajor = 0;        // user version of the structure
    int userMinor = 0;
    QString engineVersion;    // version of the engine that wrote the table
    bool encrypted = false;   // always false: kept for structure comparisons
};

struct RestructureOptions
{
    // Target fields take the value of the old field of the same name, or of
    // the old field whose name + "1" they carry; values are converted to the
    // new type. With `fillDefaults`, fields that stay NULL get the usual
    // defaults: integers -1, Booleans true, float and money 0, dates -10000;
    // a mapped text that is NULL becomes empty, an unmapped text stays NULL.
    bool fillDefaults = true;
    int locale = -1;                            // new locale; -1 keeps the old one
    std::function<void(int rowsCopied)> progress; // called after each row
    std::function<void()> beforeCommit;         // tests: throw here to simulate an interruption
};

class Database
{
public:
    static inline const QString FileName = QStringLiteral("rdesk.db");
    static inline const QString EngineVersion = QStringLiteral("1.00");
    static inline const QString MetaTable = QStringLiteral("_rdesk_tables");

    // The database of `folder`. Without `create`, a missing folder or file
    // raises ErrFileNotFound; with it, both are made.
    static std::shared_ptr<Database> open(const QString &folder, bool create = false);
    static QString filePathFor(const QString &folder);
    // True while the database object of `folder` is open in this process.
    static bool isOpen(const QString &folder);
    // A database in memory on the `size` bytes at `bytes` as the file `file`
    // held them, read-only, with the collations registered: the copy of a
    // file read once for its checks (FileCopy.h). The bytes stay the
    // caller's and must outlive it. Shared with nobody; its errors name
    // `file`.
    static std::shared_ptr<Database> openCopy(const QString &file, char *bytes, qint64 size);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString folder() const { return m_folder; }
    QString filePath() const { return m_file; }
    QSqlDatabase connection() const { return m_db; }
    sqlite3 *handle() const { return m_handle; }

    // Statements: failures raise the engine error naming `table`.
    QSqlQuery prepare(const QString &sql, const QString &table = {}) const;
    void exec(QSqlQuery &query, const QString &table = {}) const;
    QSqlQuery run(const QString &sql, const QVariantList &params = {}, const QString &table = {}) const;
    // The first value of the first row (invalid without a row). The
    // statement is prepared once per text and connection and kept, finished
    // after each use: a routine that asks the same question for every row
    // does not parse it again each time.
    QVariant scalar(const QString &sql, const QVariantList &params = {}, const QString &table = {}) const;
    // Every row of a query kept like scalar's, handed to `row`; the statement
    // is finished afterwards, also when `row` raises.
    void eachRow(const QString &sql, const QVariantList &params, const QString &table,
                 const std::function<void(const QSqlQuery &)> &row) const;
    // A statement without result rows (a write, a transaction step),
    // prepared once per text like scalar's and run straight on the
    // connection's handle.
    void execute(const QString &sql, const QVariantList &params = {}, const QString &table = {}) const;
    // The kept statement of `sql` straight on the connection's handle, lent
    // for one use (StatementCache.h: reset when the loan ends, one of its
    // own when the kept one is in use, forgotten at a schema change of this
    // connection). The cursors' orders and searches run through it.
    StatementCache::Loan statement(const QString &sql, const QString &table = {}) const
    {
        return m_kept.take(m_handle, sql, table);
    }
    // Statements prepared for statement() and execute() so far.
    quint64 statementsPrepared() const { return m_kept.prepared(); }

    // Transactions (see Transaction below); nested levels are savepoints.
    bool inTransaction() const { return m_depth > 0; }
    // A number of the outermost transaction now open, never given to another
    // transaction of this process; 0 without a transaction. While it stays the
    // same, no other program has written the file (the transaction holds its
    // write lock): what this program read inside it stays true as long as it
    // does not write the rows itself (tableWrites).
    quint64 transactionSerial() const { return m_depth > 0 ? m_transactionSerial : 0; }
    void begin();
    void commit();
    // Undoes the writes of the innermost level. A cursor may still show what
    // it wrote there: the row ids and row versions handed out are never
    // handed out again, so that its next edit or delete of such a row is
    // refused (ErrRecordChanged) instead of hitting a row written later.
    // The numbers are kept before the write lock goes: the commit that keeps
    // them waits for the readers of the file (a copy, a backup) up to
    // KeepCommitTries busy waits. When it cannot be made (a reader stays
    // longer, a disk error), the rows the transaction wrote are known as
    // undone without their numbers (rowUndone), and a cursor that read them
    // before is refused their edits and deletes all the same.
    void rollback();
    static constexpr int KeepCommitTries = 2;
    // True when row `rowId` of `table` was undone by a rollback whose numbers
    // could not be kept, after a cursor read the table at the write count
    // `writesSeen` (tableWrites): what the cursor shows of the row is undone,
    // and the row id may since belong to a row of another program.
    bool rowUndone(const QString &table, qint64 rowId, quint64 writesSeen) const
    {
        return !m_unkept.empty() && rowUndoneUnkept(table, rowId, writesSeen);
    }
    // Held around a write that takes the file's write lock: outside a
    // transaction, it first lets another program that waits for that lock
    // have its turn (LockWait.h).
    BusyWait::Turn writeTurn() { return BusyWait::Turn(m_depth == 0 ? &m_busyWait : nullptr); }
    // Called by the cursors for every row they write: the row id of an
    // added row, the new version of a changed one (kept while a transaction
    // is open, for rollback), and the changes of the file their statements
    // made for it (totalChanges after less before).
    void noteRowWritten(const QString &table, qint64 rowId, qint64 version, qint64 changes);
    // The same for a row a cursor deleted.
    void noteRowDeleted(const QString &table, qint64 rowId, qint64 changes);
    // The rows changed by the statements of this connection so far.
    qint64 totalChanges() const;

    // The rows of a table that the rollback of a savepoint undid, where the
    // cursors wrote every row the savepoint changed (no other statement
    // wrote, no table was made or altered): the rollback counts as one write
    // of each table it undid rows of, from `writesBefore` to `writesAfter`
    // (tableWrites), and a cursor that had read the table at `writesBefore`
    // puts right just these rows instead of reading the table again
    // (Table::RefreshUndone). Another rollback counts as a write of every
    // table.
    struct UndoneRows
    {
        quint64 writesBefore = 0;
        quint64 writesAfter = 0;
        qint64 lowestAdded = 0; // the rows added (gone again) took the ids between
        qint64 highestAdded = 0;
        std::vector<qint64> stored; // changed or deleted: stored again as before
    };
    // The rows undone by the rollback that counted the write after
    // `writesSeen` of `table`; null when that write was none of them.
    const UndoneRows *undoneAfter(const QString &table, quint64 writesSeen) const;

    // Schema
    QStringList tableNames() const;                 // user tables, in creation order
    bool tableExists(const QString &name) const;    // case-insensitive
    QString storedTableName(const QString &name) const; // spelling in the file; empty when missing
    TableDef tableDef(const QString &name) const;   // raises ErrFileNotFound when missing
    int schemaGeneration() const { return m_schemaGeneration; }
    // True when table `table` has the field `field` (letter case ignored;
    // false when the table is missing). The file is asked once per table and
    // schema of this connection: a routine that runs at every card asks it
    // freely.
    bool hasField(const QString &table, const QString &field) const;

    void createTable(const TableDef &def);          // raises when it exists
    // Adds named index `ix` to table `name` (its fields are the table's);
    // raises when the table is missing or holds an index of that name.
    void createIndex(const QString &name, const IndexDef &ix);
    void dropTable(const QString &name);            // needs sole access
    void emptyTable(const QString &name);           // needs a table lock
    void renameTable(const QString &from, const QString &to);
    // Copies structure and rows to `newName` in `target` (may be this database),
    // replacing a table of that name there.
    void copyTable(const QString &name, Database &target, const QString &newName);
    // Brings the table to `def` (same name) keeping its rows, in one transaction.
    void restructureTable(const QString &name, const TableDef &def, const RestructureOptions &options = {});

    TableProperties tableProperties(const QString &name) const;
    void setTableProperties(const QString &name, const TableProperties &props);

    // Problems found by SQLite's integrity check (empty: none); `quick`
    // skips the comparison of indexes with their rows (the check when an
    // event opens).
    QStringList integrityCheck(const QString &table = {}, bool quick = false) const;
    // Rebuilds the indexes of a table (the table too when they do not agree
    // with its rows). A table with damaged pages raises ErrFileCorrupt: the
    // rebuild of the whole file (Salvage.h) rescues its rows.
    void repairTable(const QString &name);

    // Row ids up to `highest` are never handed out again in the table (a
    // rebuilt table keeps the counter of the table it replaces).
    void keepRowIdsAbove(const QString &table, qint64 highest) { raiseRowIdCounter(QString(), table, highest); }

    // Next number of an AutoInc field (inside the caller's transaction);
    // raises EDatabaseError when it would leave the 32-bit range.
    qint64 nextAutoInc(const QString &table, const QString &field);

    // Writes of this process to a table, counted (a rollback counts as a
    // write of every table): a cursor that read its rows before the latest
    // one no longer shows what the windows of this desk added (Table::Stale).
    quint64 tableWrites(const QString &table) const;
    void noteTableWrite(const QString &table);

    // Called by the schema code after DDL.
    void schemaChanged()
    {
        ++m_schemaGeneration;
        m_defCache.clear();
        m_fieldCache.clear();
        m_statements.clear();
        m_kept.clear();
    }

private:
    Database(QString folder, QString file);
    void connect(bool fresh);
    void connectCopy(char *bytes, qint64 size);
    void ensureMeta();
    void writeMeta(const QString &table, const TableProperties &props);
    void createTableIn(const QString &schema, const TableDef &def, const QString &tableName, bool withIndexes);
    // The highest row id handed out in a table (of an attached `schema`).
    qint64 rowIdCounter(const QString &schema, const QString &table) const;
    void raiseRowIdCounter(const QString &schema, const QString &table, qint64 atLeast);
    // The kept query of `sql`, bound with `params` and run.
    QSqlQuery &runKept(const QString &sql, const QVariantList &params, const QString &table) const;

    // Row ids and versions handed out inside the open transaction, by table.
    struct HandedOut
    {
        qint64 lowestRowId = 0;  // of the rows added (they take the ids between)
        qint64 highestRowId = 0;
        std::unordered_map<qint64, qint64> versions; // row id -> highest version
        std::vector<qint64> deleted;                 // rows deleted by a cursor
        void merge(const HandedOut &inner);
    };
    using HandedOutByTable = std::unordered_map<QString, HandedOut, NameHash, NameEqual>;
    // One level of the open transaction (the outermost, then each savepoint):
    // what its cursors wrote, and whether they wrote everything it changed.
    struct Level
    {
        HandedOutByTable handedOut; // also of the inner levels ended inside it
        qint64 changesAtBegin = 0;  // totalChanges when it began
        qint64 changesNoted = 0;    // of them, made by the cursors' writes noted
        int schemaGeneration = 0;   // when it began
    };
    HandedOut &handedOutOf(const QString &table);
    // The innermost level ends (committed or rolled back): what it handed
    // out belongs to the level around it.
    void endLevel(Level &inner, qint64 changesNoted);
    // After the rollback of a savepoint whose rows the cursors wrote: the
    // rows undone, by table.
    void noteUndone(const HandedOutByTable &handedOut);
    // After a rollback: raises the row id counters above the ids handed out
    // and moves a row whose version went back past the versions handed out.
    void keepHandedOut(const HandedOutByTable &handedOut);
    void rollbackOutermost(const HandedOutByTable &handedOut);
    // The COMMIT of the kept numbers, tried again while a reader of the file
    // holds it up (the write lock stays meanwhile).
    void commitKeeping();
    // The rows of a rollback whose numbers were not kept, by table: the ids
    // of the rows added and of the rows changed, and the table's write count
    // after the rollback (a cursor that read the table since shows no undone
    // row).
    struct UnkeptRows
    {
        quint64 writes = 0;
        qint64 lowestAdded = 0;
        qint64 highestAdded = 0;
        std::unordered_map<qint64, qint64> changed;
    };
    void rememberUnkept(const HandedOutByTable &handedOut);
    bool rowUndoneUnkept(const QString &table, qint64 rowId, quint64 writesSeen) const;

    QString m_folder;
    QString m_file;
    QString m_connectionName;
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    bool m_copy = false; // openCopy: in memory, in no registry
    BusyWait m_busyWait;
    int m_depth = 0;
    quint64 m_transactionSerial = 0;
    int m_schemaGeneration = 0;
    std::unordered_map<QString, quint64, NameHash, NameEqual> m_tableWrites; // by table name, any letter case
    quint64 m_rollbacks = 0;
    std::vector<Level> m_levels; // of the open transaction, the outermost first
    std::unordered_map<QString, std::vector<UndoneRows>, NameHash, NameEqual> m_undone; // of the open transaction
    std::unordered_map<QString, std::vector<UnkeptRows>, NameHash, NameEqual> m_unkept;
    mutable QHash<QString, TableDef> m_defCache;
    mutable QHash<QString, bool> m_fieldCache; // hasField, by "table.field" in lower case
    mutable QHash<QString, QSqlQuery> m_statements;                // of scalar, by their text
    mutable StatementCache m_kept; // of execute, the orders and searches of the cursors, by their text
    friend class SchemaOps;
};

// A transaction on one database: begun on construction, rolled back on
// destruction unless committed. Nested guards become savepoints.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_open = true;
};

// Tests: called while an integrity check runs (Database::integrityCheck,
// its statement still open after its first row), with the database's file
// and the table checked (empty: the whole file). Empty: none.
void SetIntegrityCheckHook(std::function<void(const QString &file, const QString &table)> hook);

// Tries one read on each file of LockedFiles (LockWait.h) without waiting and
// forgets the files that are readable; true when none is left.
bool ProbeLockedFiles();

// SQL helpers shared by the dataset code.
QString quoteIdent(const QString &name);
QString indexSqlName(const QString &table, const QString &indexName);
QString sqlTypeOf(const FieldDef &f);

} // namespace rdesk::db
