// Table: settings, opening, the row cache and writes.
// Order, ranges and searches are in TableSearch.cpp.

#include "platform/db/Table.h"

#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>

#include <optional>

namespace rdesk::db {

namespace {
// Rows fetched at once: a small block when a walk begins, large ones while it
// goes on (each statement costs a file lock and a check of the file).
constexpr int SmallBlock = 32;
constexpr int LargeBlock = 512;
// Reads trim the cache to this size before they fetch, so a large block brings it to at most 2048
// + 512 = 2560 rows. Writes let it grow to twice the limit before they trim.
constexpr std::size_t CacheLimit = 2048;

// The cursors of this process that are open, for Table::OpenOwners (a
// cursor may live on another thread than the windows).
QSet<const Table *> &openCursors()
{
    static QSet<const Table *> cursors;
    return cursors;
}
// Guards the set above. Hold it for each access, also while walking through the set.
QMutex &openCursorsMutex()
{
    static QMutex mutex;
    return mutex;
}

// One per thread, so an owner set on one thread does not reach cursors that another thread sets
// up.
thread_local QObject *currentCursorOwner = nullptr;

// The canonical path resolves links and relative parts, so that two spellings of a folder compare
// equal. It is empty for a folder that does not exist; the cleaned absolute path stands in then.
QString canonicalFolderOf(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

// Owners nest: each object remembers the one before it and puts it back at its end. They must
// therefore end in reverse order and on the thread that made them.
TCursorOwner::TCursorOwner(QObject *owner) : m_previous(currentCursorOwner)
{
    currentCursorOwner = owner;
}

TCursorOwner::~TCursorOwner()
{
    currentCursorOwner = m_previous;
}

QObject *TCursorOwner::Current()
{
    return currentCursorOwner;
}

// An empty table name matches each open table of the folder. An owner with two matching cursors is
// listed twice, and a cursor without an owner adds a null entry, so callers must expect both.
QList<QObject *> Table::OpenOwners(const QString &folder, const QString &table)
{
    const QString wanted = canonicalFolderOf(folder);
    QList<QObject *> owners;
    const QMutexLocker lock(&openCursorsMutex());
    for (const Table *t : openCursors()) {
        if (!t->m_db || canonicalFolderOf(t->m_db->folder()) != wanted)
            continue;
        if (table.isEmpty() || t->m_def.name.compare(table, Qt::CaseInsensitive) == 0)
            owners << t->m_owner.data();
    }
    return owners;
}

Table::Table(QObject *parent) : DataSet(parent) {}

Table::~Table()
{
    // Closing must happen while the Table part still exists: by the time the base destructor runs,
    // the statements, the cache and the locks of this class are gone.
    closeForDestruction();
}

void Table::SetDatabaseName(const QString &folder)
{
    checkInactive();
    m_dbName = folder;
    // The owner is picked up when the folder is set, not when the table is opened. Without a
    // current owner an earlier one stays.
    if (QObject *owner = TCursorOwner::Current())
        m_owner = owner;
}

void Table::SetTableName(const QString &name)
{
    checkInactive();
    m_tableName = name;
}

void Table::SetExclusive(bool exclusive)
{
    checkInactive();
    m_exclusive = exclusive;
}

TableDef Table::GetTableDef() const
{
    // An open cursor answers with the definition it was opened with; a closed one reads it from
    // the database.
    if (Active())
        return m_def;
    return Database::open(m_dbName)->tableDef(m_tableName);
}

bool Table::Exists() const
{
    try {
        return Database::open(m_dbName)->tableExists(m_tableName);
    } catch (const EDatabaseError &) {
        // A database error on the way counts as no table, so the caller cannot tell a missing
        // folder from a missing table here.
        return false;
    }
}

void Table::CreateTable(const TableDef &def)
{
    checkInactive();
    TableDef d = def;
    if (d.name.isEmpty())
        d.name = m_tableName;
    Database::open(m_dbName, true)->createTable(d);
}

void Table::EmptyTable()
{
    if (!Active()) {
        Database::open(m_dbName)->emptyTable(m_tableName);
        return;
    }
    CheckBrowseMode();
    m_db->emptyTable(m_def.name);
    // The count of writes goes up so that other cursors on the table find themselves stale. This
    // one drops its rows and reloads at once.
    m_db->noteTableWrite(m_def.name);
    dropCache();
    reloadKeepingRow(true);
}

void Table::DeleteTable()
{
    checkInactive();
    Database::open(m_dbName)->dropTable(m_tableName);
}

void Table::LockTable()
{
    checkActive();
    // A second call while the lock is held does nothing. The calls are not counted: one
    // UnlockTable releases it.
    if (!m_tableLock.held())
        m_tableLock = LockRegistry::acquire(m_db->folder(), m_def.name, LockMode::TableLock);
}

void Table::UnlockTable()
{
    m_tableLock.release();
}

// There is nothing to flush: doInsert, doUpdate and doDelete hand each row to the engine at once.
void Table::FlushBuffers() {}

bool Table::Stale() const
{
    // Compares the number of writes to the table with the number this cursor has taken in. It
    // reads no file.
    return Active() && m_db && m_writesSeen != m_db->tableWrites(m_def.name);
}

void Table::refreshIfStale()
{
    // Only while browsing, so that a row being edited is not pulled away. A rollback is caught up
    // row by row where possible; the full Refresh is the fallback.
    if (State() == dsBrowse && Stale() && !catchUpUndone())
        Refresh();
}

void Table::noteWrite()
{
    // The cursor that writes keeps its own rows in order: it stays current
    // when it was before.
    const bool current = !Stale();
    // The question above must come before this call, which raises the count and would make the
    // cursor look stale. With 7 seen of 7 writes both become 8; with 6 seen of 7 the cursor stays
    // at 6 and is still refreshed later.
    m_db->noteTableWrite(m_def.name);
    if (current)
        m_writesSeen = m_db->tableWrites(m_def.name);
}

void CloneTableSettings(const Table &source, Table &target)
{
    // The setters below refuse an active table, so the target is closed first and left closed. The
    // order is taken over by fields or by index name, whichever the source uses; its range and its
    // row are not.
    target.Close();
    target.SetDatabaseName(source.DatabaseName());
    target.SetTableName(source.TableName());
    if (source.IndexFieldNames().isEmpty())
        target.SetIndexName(source.IndexName());
    else
        target.SetIndexFieldNames(source.IndexFieldNames());
    target.SetExclusive(source.Exclusive());
}

// ---------------------------------------------------------------- open / close

QList<FieldDef> Table::doOpen()
{
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Kein Tabellenname angegeben"));
    try {
        m_db = Database::open(m_dbName);
        m_def = m_db->tableDef(m_tableName);
        m_lock = LockRegistry::acquire(m_db->folder(), m_def.name, m_exclusive ? LockMode::Exclusive : LockMode::Shared);
        {
            // Registered only after m_db and m_def are set, because OpenOwners reads both from
            // other threads.
            const QMutexLocker lock(&openCursorsMutex());
            openCursors().insert(this);
        }
        resolveOrder();
        prepareStatements();
    } catch (...) {
        // Also undoes an opening that got only part of the way, so doClose must cope with members
        // that were never set.
        doClose();
        throw;
    }
    // Stands in for a row that is no longer in the table: all fields null and version -1, which no
    // stored row has, since versions start at 0 and go up.
    m_gone.values = QVector<QVariant>(m_def.fields.size());
    m_gone.version = -1;
    return m_def.fields;
}

void Table::doClose()
{
    {
        // Taken out of the set before anything is torn down, so that OpenOwners never meets a
        // half-closed cursor.
        const QMutexLocker lock(&openCursorsMutex());
        openCursors().remove(this);
    }
    m_tableLock.release();
    m_lock.release();
    // The statements have to be finished before m_db is let go at the end: SQLite does not fully
    // close a connection that still has statements.
    for (RawStatement *q : {&m_qOne, &m_qBlock, &m_qLargeBlock, &m_qVersion})
        *q = RawStatement();
    m_qInsert = RawStatement();
    m_qDelete = RawStatement();
    m_qUpdate.clear();
    m_columns.clear();
    m_columnList.clear();
    m_quotedName.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_keys.clear();
    keysChanged();
    m_hasRange = false;
    m_rangeFrom.clear();
    m_rangeTo.clear();
    // With -2 neither neighbour is a valid position, so the first read counts as a jump. With -1,
    // position 0 would look like the next step of a walk.
    m_lastFetch = -2;
    m_db.reset();
}

void Table::prepareStatements()
{
    m_columns.clear();
    m_columns.reserve(std::size_t(m_def.fields.size()));
    for (const FieldDef &f : std::as_const(m_def.fields))
        m_columns.push_back(quoteIdent(f.name));
    m_quotedName = quoteIdent(m_def.name);
    m_columnList = QStringList(m_columns.begin(), m_columns.end()).join(QStringLiteral(", "));
    // Fixes the column order that readRows relies on: the fields from 0 to n - 1, the version at
    // n, the row id at n + 1.
    m_select = QStringLiteral("SELECT %1, \"_ver\", \"_rid\" FROM %2").arg(m_columnList, m_quotedName);
    // Only emptied here. statement() prepares each one at its first use, so a cursor that never
    // writes pays for no insert or delete.
    for (RawStatement *q : {&m_qOne, &m_qBlock, &m_qLargeBlock, &m_qVersion, &m_qInsert, &m_qDelete})
        *q = RawStatement();
}

// The text is chosen by which member q is. Whatever is not named in the chain gets the DELETE of
// the last branch, so a new statement member needs a branch of its own.
RawStatement &Table::statement(RawStatement &q)
{
    if (q.isValid())
        return q;
    const QString &table = m_quotedName;
    auto marks = [](int size) {
        QStringList m;
        for (int i = 0; i < size; ++i)
            m << QStringLiteral("?");
        return m.join(QLatin1Char(','));
    };
    QString sql;
    if (&q == &m_qOne)
        sql = m_select + QStringLiteral(" WHERE \"_rid\" = ?");
    else if (&q == &m_qBlock)
        sql = m_select + QStringLiteral(" WHERE \"_rid\" IN (%1)").arg(marks(SmallBlock));
    else if (&q == &m_qLargeBlock)
        sql = m_select + QStringLiteral(" WHERE \"_rid\" IN (%1)").arg(marks(LargeBlock));
    else if (&q == &m_qVersion)
        sql = QStringLiteral("SELECT \"_ver\" FROM %1 WHERE \"_rid\" = ?").arg(table);
    else if (&q == &m_qInsert)
        sql = QStringLiteral("INSERT INTO %1 (%2, \"_ver\") VALUES (%3, 0)")
                  .arg(table, m_columnList, marks(int(m_columns.size())).replace(QLatin1Char(','), QStringLiteral(", ")));
    else
        sql = QStringLiteral("DELETE FROM %1 WHERE \"_rid\" = ? AND \"_ver\" = ?").arg(table);
    q = RawStatement(m_db->handle(), sql, m_def.name);
    return q;
}

// ---------------------------------------------------------------- rows

void Table::cacheRow(qint64 id, RowData row)
{
    auto [it, inserted] = m_cache.try_emplace(id);
    it->second = std::move(row);
    // A row written over keeps its old place in the queue; only a new entry is put at the end.
    if (inserted) {
        m_cacheOrder.push_back(id);
        // Reads trim the cache before they fetch; a cursor that writes many
        // rows in a row trims it here, now and then, so that it keeps only
        // its latest rows without paying an eviction for every row it reads.
        if (m_cache.size() > 2 * CacheLimit)
            trimCache();
    }
}

// Forgets the rows cached first, one by one, so that memory is reused
// rather than given back and taken again in large pieces.
void Table::trimCache()
{
    // The queue can hold ids whose rows are already gone, since doDelete takes them out of m_cache
    // alone. Erasing such an id does nothing, and the loop goes on to the next.
    while (m_cache.size() > CacheLimit && !m_cacheOrder.empty()) {
        m_cache.erase(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
}

void Table::readRows(RawStatement &q)
{
    // Resets the statement when the function ends, also on an exception, so that no read stays
    // open on the file.
    StatementReset done(q);
    const int n = m_def.fields.size();
    while (q.step()) {
        RowData r;
        r.values.reserve(n);
        for (int i = 0; i < n; ++i)
            r.values.append(q.value(i));
        r.version = q.intValue(n);
        cacheRow(q.intValue(n + 1), std::move(r));
    }
}

void Table::fetchRows(const std::vector<qint64> &ids)
{
    if (ids.size() == 1) {
        RawStatement &q = statement(m_qOne);
        q.bindInt(0, ids.front());
        readRows(q);
    } else {
        // Up to 32 ids go to the small statement, 33 to 512 to the large one. More than LargeBlock
        // ids have no parameters to go to, so callers must keep to that size.
        RawStatement &q = statement(int(ids.size()) <= SmallBlock ? m_qBlock : m_qLargeBlock);
        for (int i = 0; i < int(ids.size()); ++i)
            q.bindInt(i, ids[std::size_t(i)]); // the rest stays null and matches nothing
        readRows(q);
    }
    // Ids the table no longer has are cached as m_gone. Afterwards each requested id is in the
    // cache, and a deleted row is not asked for again and again.
    for (qint64 id : ids) {
        if (m_cache.find(id) == m_cache.end())
            cacheRow(id, m_gone);
    }
}

// pos must lie within the current order. The reference points into m_cache, so it is good only
// until that row is trimmed or dropped; copy what has to last longer.
const RowData &Table::rowAt(int pos)
{
    const std::vector<qint64> &ids = orderIds();
    const qint64 id = ids[std::size_t(pos)];
    auto it = m_cache.find(id);
    if (it == m_cache.end()) {
        // Trimmed before the fetch and not after it, so that the rows about to be read are not the
        // ones thrown out.
        trimCache();
        std::vector<qint64> want;
        const int n = int(ids.size());
        // A miss right beside the last position is taken as a walk. The first such miss fetches 32
        // rows, the following ones 512; any other miss fetches its one row and ends the walk.
        if (pos == m_lastFetch + 1 || pos == m_lastFetch - 1) {
            const int size = m_walking ? LargeBlock : SmallBlock;
            m_walking = true;
            // Going backwards the block ends at pos: from 100 to 99 with size 32 it starts at 68.
            // Before pos there are at most 31 rows, so the wanted row always fits into the block.
            const int start = pos == m_lastFetch + 1 ? pos : qMax(0, pos - size + 1);
            for (int p = start; p < n && int(want.size()) < size; ++p) {
                if (m_cache.find(ids[std::size_t(p)]) == m_cache.end())
                    want.push_back(ids[std::size_t(p)]);
            }
        } else {
            m_walking = false;
            want.push_back(id);
        }
        fetchRows(want);
        // Found without a check, because fetchRows leaves an entry for each id it was given.
        it = m_cache.find(id);
    }
    // Set on cache hits as well. That way the first miss after a block read ahead still counts as
    // the next step of the walk.
    m_lastFetch = pos;
    return it->second;
}

void Table::dropCache()
{
    m_walking = false;
    m_cache.clear();
    m_cacheOrder.clear();
    m_lastFetch = -2;
}

// ---------------------------------------------------------------- writes

void Table::raiseRecordChanged() const
{
    throw EDBEngineError(ErrRecordChanged, m_def.name,
                         QStringLiteral("Datensatz wurde von einem anderen Benutzer geändert oder gelöscht"));
}

void Table::refuseUndoneRow(qint64 id) const
{
    // what this cursor shows of the row was undone, and its id may belong
    // to another program's row by now
    if (m_db->rowUndone(m_def.name, id, m_writesSeen))
        raiseRecordChanged();
}

void Table::doEditCheck(qint64 id, qint64 version)
{
    refuseUndoneRow(id);
    RawStatement &q = statement(m_qVersion);
    q.bindInt(0, id);
    StatementReset done(q);
    const bool found = q.step();
    const qint64 current = found ? q.intValue(0) : -1;
    if (!found || current != version || version < 0)
        raiseRecordChanged();
}

qint64 Table::doInsert(QVector<QVariant> &values)
{
    // Taken before the numbers are drawn, so that the difference noted below includes what
    // nextAutoInc writes.
    const qint64 changesBefore = m_db->totalChanges();
    std::optional<Transaction> tx;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        if (m_def.fields.at(i).type == FieldType::AutoInc && values.at(i).isNull()) {
            // A transaction is opened only when a number has to be drawn; it then holds the number
            // and the row together. Without one, the single INSERT is enough.
            if (!tx)
                tx.emplace(*m_db);
            // Written back into the caller's values, which is how the dataset learns the new
            // number.
            values[i] = m_db->nextAutoInc(m_def.name, m_def.fields.at(i).name);
        }
    }
    RawStatement &insert = statement(m_qInsert);
    for (int i = 0; i < values.size(); ++i)
        insert.bindStored(i, values.at(i));
    {
        const BusyWait::Turn turn = m_db->writeTurn();
        insert.write();
    }
    const qint64 id = insert.lastInsertRowId();
    m_db->noteRowWritten(m_def.name, id, 0, m_db->totalChanges() - changesBefore);
    if (tx)
        tx->commit();
    // After the commit, so that a commit that throws leaves neither a cached row nor a raised
    // count of writes.
    noteWrite();
    // Version 0 is what the INSERT text stores, so the row need not be read back.
    cacheRow(id, RowData{values, 0});
    return id;
}

qint64 Table::doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values, const std::vector<bool> &changed)
{
    refuseUndoneRow(id);
    const qint64 changesBefore = m_db->totalChanges();
    // One prepared UPDATE is kept per set of changed fields. With fields 1 and 2 of 4 changed the
    // key is 0110, and the next update of the same two fields finds its statement by it.
    std::string mask(changed.size(), '0');
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i])
            mask[i] = '1';
    }
    auto it = m_qUpdate.find(mask);
    if (it == m_qUpdate.end()) {
        QStringList sets;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (changed[i])
                sets << column(int(i)) + QStringLiteral(" = ?");
        }
        // The version goes up with each update, which is how other cursors notice it. It also
        // keeps the SET list from being empty when no field changed.
        sets << QStringLiteral("\"_ver\" = \"_ver\" + 1");
        it = m_qUpdate
                 .emplace(mask, RawStatement(m_db->handle(),
                                             QStringLiteral("UPDATE %1 SET %2 WHERE \"_rid\" = ? AND \"_ver\" = ?")
                                                 .arg(m_quotedName, sets.join(QStringLiteral(", "))),
                                             m_def.name))
                 .first;
    }
    RawStatement &q = it->second;
    // The parameters follow the text: changed fields first, then id and version. For the mask 0110
    // they are 0 and 1 for the values, 2 for the id, 3 for the version.
    int b = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i])
            q.bindStored(b++, values.at(int(i)));
    }
    q.bindInt(b++, id);
    q.bindInt(b, version);
    int affected = 0;
    {
        const BusyWait::Turn turn = m_db->writeTurn();
        affected = q.write();
    }
    // The WHERE clause asks for the version the cursor knows. No row affected means that another
    // writer changed or deleted it, and nothing was overwritten.
    if (affected == 0 || version < 0)
        raiseRecordChanged();
    m_db->noteRowWritten(m_def.name, id, version + 1, m_db->totalChanges() - changesBefore);
    noteWrite();
    cacheRow(id, RowData{values, version + 1});
    return version + 1;
}

void Table::doDelete(qint64 id, qint64 version)
{
    // A table numbered by one integer key remembers the highest key it ever
    // held, so that a deleted row's number is never handed out again
    // (Database::nextAutoInc): rows of other tables keyed by it may outlive it.
    refuseUndoneRow(id);
    const qint64 changesBefore = m_db->totalChanges();
    // Held to the end of the function, so that raising the key and deleting the row share one
    // turn.
    const BusyWait::Turn turn = m_db->writeTurn();
    const IndexDef *primary = m_def.primaryIndex();
    // A key of several fields, or no primary index, has no single number to remember and skips
    // this step.
    const FieldDef *key = primary && primary->fields.size() == 1 ? m_def.field(primary->fields.first()) : nullptr;
    if (key && isIntegerType(key->type) && m_db->tableExists(Database::MetaTable)) {
        // Runs before the DELETE because it reads the key from the row itself. With 50 remembered,
        // deleting key 40 leaves 50 and deleting key 57 makes it 57. A null key selects nothing
        // and changes nothing.
        m_db->execute(QStringLiteral("INSERT INTO %1 (name, autoinc) SELECT ?, %2 FROM %3 WHERE \"_rid\" = ? AND %2 IS NOT NULL "
                                     "ON CONFLICT(name) DO UPDATE SET autoinc = MAX(autoinc, excluded.autoinc)")
                          .arg(Database::MetaTable, quoteIdent(key->name), quoteIdent(m_def.name)),
                      {m_def.name, id}, m_def.name);
    }
    RawStatement &remove = statement(m_qDelete);
    remove.bindInt(0, id);
    remove.bindInt(1, version);
    const int affected = remove.write();
    if (affected == 0)
        raiseRecordChanged();
    m_db->noteRowDeleted(m_def.name, id, m_db->totalChanges() - changesBefore);
    noteWrite();
    m_cache.erase(id);
}

// ---------------------------------------------------------------- rollback

bool Table::catchUpUndone()
{
    if (!Active() || State() != dsBrowse || !m_db)
        return false;
    // Every write since the cursor read the table must be a rollback that
    // names its rows; otherwise the rows are read again.
    const quint64 now = m_db->tableWrites(m_def.name);
    std::vector<const Database::UndoneRows *> rollbacks;
    // Follows the chain of counts: from 5 to 8 a rollback may lead from 5 to 7 and the next from 7
    // to 8. A gap, meaning an ordinary write, returns false before anything of the cursor has been
    // touched.
    for (quint64 seen = m_writesSeen; seen != now;) {
        const Database::UndoneRows *undone = m_db->undoneAfter(m_def.name, seen);
        if (!undone)
            return false;
        rollbacks.push_back(undone);
        seen = undone->writesAfter;
    }
    if (rollbacks.empty())
        return true;
    // The same events surround the catching up as a refresh, so handlers need not know which of
    // the two took place.
    BeforeRefresh(*this);
    for (const Database::UndoneRows *undone : rollbacks) {
        takeBackUndone(*undone);
        m_writesSeen = undone->writesAfter;
    }
    standOnRecordAgain();
    AfterRefresh(*this);
    return true;
}

void Table::takeBackUndone(const Database::UndoneRows &undone)
{
    // The rows added are gone: they leave the order and the cache.
    if (undone.lowestAdded > 0) {
        for (qint64 id = undone.lowestAdded; id <= undone.highestAdded; ++id) {
            const int pos = findPos(id);
            if (pos >= 0)
                eraseOrder(pos);
            m_cache.erase(id);
            forgetCalculated(id);
        }
    }
    // Removing rows shifts the positions behind them, so the last position no longer says anything
    // about a walk.
    m_lastFetch = -2;
    m_walking = false;
    // The others are stored as before: each is read again and stays where
    // its key and the range and filter keep it (a field outside the key
    // changed), or leaves the order and comes back at its place.
    trimCache();
    for (qint64 id : undone.stored) {
        // Must come before the cached row is erased, because findPos searches by the key in its
        // values.
        const int pos = findPos(id); // by the key the row had
        m_cache.erase(id);
        forgetCalculated(id);
        fetchRows({id});
        const RowData &row = m_cache.at(id);
        // A row that is gone comes back from fetchRows as m_gone with version -1 and so is not
        // shown.
        const bool shown = row.version >= 0 && inRange(row.values) && passesFilter(row.values);
        if (pos >= 0 && shown && keyUnchanged(pos, row.values))
            continue;
        if (pos >= 0)
            eraseOrder(pos);
        if (shown) {
            // row refers into m_cache; the copy stays good whatever placing the row does to the
            // cache.
            const QVector<QVariant> values = row.values;
            placeFor(id, values, -1, false, false);
        }
    }
}

void Table::RefreshUndone()
{
    checkActive();
    CheckBrowseMode();
    if (!catchUpUndone())
        Refresh();
}

int Table::findPos(qint64 id) const
{
    // A row whose values are cached is searched by its key (a row added
    // last, a row written): the order holds the keys it was placed by.
    const auto it = m_cache.find(id);
    const std::size_t n = orderIds().size();
    // The search by key needs the keys of the whole order, stored flat: 1000 rows with 2 key
    // fields need 2000 entries. Anything else falls through to the linear search.
    if (it != m_cache.end() && it->second.version >= 0 && std::size_t(m_keys.size()) == n * m_key.size()) {
        const int pos = positionOf(id, it->second.values);
        // The cached values may not be those the row was placed by, so the hit counts only if the
        // id at that position is the one wanted.
        if (pos >= 0 && std::size_t(pos) < n && orderIds()[std::size_t(pos)] == id)
            return pos;
    }
    return findIdLinear(id);
}

} // namespace rdesk::db
