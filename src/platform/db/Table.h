#pragma once
// A cursor over one stored table in the order of one of its indexes.
//
// Settings (database folder, table name, exclusive flag) are given while the
// table is closed; index, range and filter may change while it is open. Open
// reads the ordered ids (and index keys) of the rows under the range and
// filter; values come in blocks from SQLite into a row cache. A second Table
// on the same table is an independent cursor: it sees the other's posts after
// Refresh. Locate and FindKey on a prefix of the current index search the
// keys in memory; other searches run as SQL in index order.
//
// Posting an edited row checks its row version: a row changed or deleted by
// another cursor or program since it was read raises ErrRecordChanged and is
// not overwritten. Edit checks the same at once.

#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Locks.h"
#include "platform/db/RawStatement.h"

#include <QPointer>
#include <QSqlQuery>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rdesk::db {

class Table : public DataSet
{
    Q_OBJECT

public:
    explicit Table(QObject *parent = nullptr);
    ~Table() override;

    // Settings; database, table and exclusive flag only while closed.
    void SetDatabaseName(const QString &folder);
    QString DatabaseName() const { return m_dbName; }
    void SetTableName(const QString &name);
    QString TableName() const { return m_tableName; }
    void SetExclusive(bool exclusive);
    bool Exclusive() const { return m_exclusive; }

    // Order: an index by name ("" = primary), or fields "A;B" (an index that
    // starts with them when there is one). Changing the order cancels a range
    // and keeps the current row.
    void SetIndexName(const QString &name);
    QString IndexName() const { return m_indexName; }
    void SetIndexFieldNames(const QString &fields);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    QStringList IndexFields() const { return m_orderFields; } // fields of the current order

    std::shared_ptr<Database> GetDatabase() const { return m_db; }
    TableDef GetTableDef() const;   // structure in the file; works open or closed

    // Range on the current index: keys from..to on a prefix of its fields
    // (each bound may be shorter than the index; an empty bound is open).
    void SetRange(const QVariantList &from, const QVariantList &to);
    void CancelRange();
    bool HasRange() const { return m_hasRange; }

    // Key search on the current index (prefix of its fields).
    bool FindKey(const QVariantList &key);    // exact; the cursor stays when not found
    void FindNearest(const QVariantList &key); // first row whose key is not below `key`

    using DataSet::Locate;
    bool Locate(const QString &keyFields, const QVariantList &values, LocateOptions options = {}) override;

    // Reads the rows whose fields `keyFields` ("A;B", the first fields of
    // the current order) hold one of `keys` into the row cache, in a few
    // statements in the table's order, so that going to them one by one
    // afterwards (Locate, FindKey, SetRecNo) reads nothing more. For a walk
    // that visits rows scattered over a large table; at most 512 rows a call.
    // Gives for each key the record number of its first row (0 when there is
    // none), valid while the order stays. Does nothing and gives nothing when
    // the fields are not the start of the current order.
    std::vector<int> Prefetch(const QString &keyFields, const QList<QVariantList> &keys);

    // Whole-table operations.
    bool Exists() const;
    void CreateTable(const TableDef &def);  // def.name empty: this table's name; while closed
    void EmptyTable();                      // open or closed; needs no other program on it
    void DeleteTable();                     // while closed; needs sole access
    void LockTable();                       // while open; fails while another program has it open
    void UnlockTable();
    bool TableLocked() const { return m_tableLock.held(); }
    void FlushBuffers();                    // every post is committed already: nothing to do

    // True while open when another cursor of this process wrote the table (or
    // a transaction was rolled back) since this cursor read its rows. A stale
    // cursor in browse state reads them again before Locate, FindKey and
    // FindNearest, so that a lookup finds the rows another window added, and
    // whenever its order is read again (SetRange, CancelRange, a filter, an
    // index); other programs' rows come with Refresh.
    bool Stale() const;
    // After a rollback (a cancelled edit first): a cursor that read the table
    // before the rollback puts right only the rows it undid, where the
    // database names them (Database::UndoneRows); otherwise, and when
    // another cursor wrote the table meanwhile, it reads its rows again
    // (Refresh). The cursor stays on its row while that is there.
    void RefreshUndone();

    // The object (a window) this cursor works for, so that a task that needs
    // the table to itself can name what holds it. A cursor given its database
    // while a TCursorOwner lives takes that owner.
    void SetOwner(QObject *owner) { m_owner = owner; }
    QObject *Owner() const { return m_owner; }
    // The owners of the cursors of this process that have a table of the
    // database in `folder` open: table `table`, or any when it is empty. A
    // cursor without an owner gives a null entry.
    static QList<QObject *> OpenOwners(const QString &folder, const QString &table = {});

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;
    void loadOrder() override;
    const RowData &rowAt(int pos) override;
    void dropCache() override;
    void doEditCheck(qint64 id, qint64 version) override;
    qint64 doInsert(QVector<QVariant> &values) override;
    qint64 doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values,
                    const std::vector<bool> &changed) override;
    void doDelete(qint64 id, qint64 version) override;
    bool inRange(const QVector<QVariant> &values) const override;
    int placeFor(qint64 id, const QVector<QVariant> &values, int atPos, bool inserted, bool appended) override;
    void orderInserted(int pos, const QVector<QVariant> &values) override;
    void orderErased(int pos) override;
    void orderReset() override
    {
        m_keys.clear();
        keysChanged();
    }
    std::any orderState() const override;
    void restoreOrderState(std::any state) override;
    bool keyUnchanged(int pos, const QVector<QVariant> &values) const override;

private:
    struct KeyPart
    {
        int field;
        bool desc;
        bool caseSensitive;
    };

    void resolveOrder();
    void switchOrder(const QString &indexName, const QString &indexFieldNames);
    void prepareStatements();
    void fetchRows(const std::vector<qint64> &ids);
    void readRows(RawStatement &q);
    void cacheRow(qint64 id, RowData row);
    void trimCache();
    [[noreturn]] void raiseRecordChanged() const;
    // Raises ErrRecordChanged when the row this cursor shows under `id` was
    // undone by a rollback that could not keep its numbers.
    void refuseUndoneRow(qint64 id) const;
    const QString &column(int field) const { return m_columns[std::size_t(field)]; }
    QString orderBySql() const;
    QString partSql(const KeyPart &p) const;
    QString whereSql(QVariantList &params) const;
    QString boundSql(const QVariantList &bound, bool lower, QVariantList &params, bool firstNullsOut) const;
    QVariantList keyValues(const QVariantList &given) const;
    int compareKeyAt(int pos, const QVariantList &key, bool forceCi) const;
    int lowerBound(const QVariantList &key, bool forceCi) const;
    // The keys as integers, made on the first search after the order changed
    // when every key value is an integer (as in most indexes): a search then
    // compares integers instead of variants. Null when they are not.
    const std::vector<qint64> *integerKeys() const;
    void keysChanged() { m_intKeysState = IntKeysUnknown; }
    int positionOf(qint64 id, const QVector<QVariant> &values) const;
    int compareBound(const QVector<QVariant> &values, const QVariantList &bound) const;
    bool locateByKeys(const QList<int> &fields, const QVariantList &values, LocateOptions options, bool &found);
    void refreshIfStale();
    // Takes back the rollbacks since this cursor read the table where the
    // database names their rows (browse state); true when the cursor is
    // current then.
    bool catchUpUndone();
    void takeBackUndone(const Database::UndoneRows &undone);
    int findPos(qint64 id) const override;
    void noteWrite();

    QString m_dbName;
    QPointer<QObject> m_owner;
    QString m_tableName;
    QString m_indexName;
    QString m_indexFieldNames;
    bool m_exclusive = false;
    quint64 m_writesSeen = 0;          // the table's write count when the rows were read

    std::shared_ptr<Database> m_db;
    TableDef m_def;
    TableLockHandle m_lock;
    TableLockHandle m_tableLock;

    std::vector<KeyPart> m_key;       // parts of the current order
    QStringList m_orderFields;
    QList<QVariant> m_keys;           // key values per order entry (stride m_key.size())
    enum { IntKeysUnknown, IntKeysMade, IntKeysNone };
    mutable std::vector<qint64> m_intKeys;   // m_keys as integers (IntKeysMade)
    mutable int m_intKeysState = IntKeysUnknown;
    bool m_hasRange = false;
    QVariantList m_rangeFrom;
    QVariantList m_rangeTo;

    std::unordered_map<qint64, RowData> m_cache;
    std::deque<qint64> m_cacheOrder;  // ids in the order they were cached, for eviction
    int m_lastFetch = -2;
    bool m_walking = false;           // sequential fetches: use large blocks
    RowData m_gone;                   // stands in for a row deleted elsewhere

    std::vector<QString> m_columns;   // the fields' names quoted for SQL, in field order
    QString m_columnList;             // m_columns joined by ", "
    QString m_quotedName;             // the table's name quoted for SQL
    QString m_select;                 // "SELECT cols, _ver, _rid FROM t"
    // Prepared at their first use: a cursor opened for one row (a card of a
    // team read at every card) prepares only what it uses of the statements
    // of a table of hundreds of columns.
    RawStatement m_qOne, m_qBlock, m_qLargeBlock, m_qVersion; // reads
    RawStatement m_qInsert, m_qDelete;                        // writes
    RawStatement &statement(RawStatement &q);
    std::unordered_map<std::string, RawStatement> m_qUpdate;  // by the changed fields ("0110...")
};

// Gives `target` the database, table name, index name and exclusive flag of
// `source`, closing it first.
void CloneTableSettings(const Table &source, Table &target);

// While one lives (on this thread), the cursors given their database take
// `owner` as their owner (Table::SetOwner). Scopes nest; the innermost counts.
class TCursorOwner
{
public:
    explicit TCursorOwner(QObject *owner);
    ~TCursorOwner();
    TCursorOwner(const TCursorOwner &) = delete;
    TCursorOwner &operator=(const TCursorOwner &) = delete;
    static QObject *Current();

private:
    QObject *m_previous;
};

} // namespace rdesk::db
