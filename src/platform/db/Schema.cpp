// Whole-table operations of a database: create, delete, empty, rename, copy,
// restructure, integrity check and the repair of indexes.

#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Definitions.h"
#include "platform/db/FileCopy.h"
#include "platform/db/Locks.h"
#include "platform/db/Values.h"

#include <QSqlError>

#include <utility>

namespace rdesk::db {

namespace {

// The schema goes into the text unquoted, so it must be a plain name that needs no quoting, such
// as the cpy of copyTable. An empty schema leaves the name unqualified.
QString prefixed(const QString &schema, const QString &name)
{
    return schema.isEmpty() ? quoteIdent(name) : schema + QLatin1Char('.') + quoteIdent(name);
}

// Takes the columns from def but the name from tableName, so that restructureTable can build a new
// structure under a temporary name and copyTable can give the copy another one. def.name is not
// looked at here.
QString createTableSql(const QString &schema, const TableDef &def, const QString &tableName)
{
    QStringList cols;
    for (const FieldDef &f : def.fields) {
        QString c = quoteIdent(f.name) + QLatin1Char(' ') + sqlTypeOf(f);
        if (f.required)
            c += QStringLiteral(" NOT NULL");
        cols << c;
    }
    // AUTOINCREMENT: a row id is never handed out again, so that a bookmark or
    // a stale edit of a deleted row can never hit a newer row that took its id
    cols << QStringLiteral("\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT")
         << QStringLiteral("\"_ver\" INTEGER NOT NULL DEFAULT 0");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(prefixed(schema, tableName), cols.join(QStringLiteral(", ")));
}

// SQLite wants the schema in front of the index name and not in front of the table: CREATE INDEX
// cpy.x ON t. The table is looked for in the schema of the index, which is why
// quoteIdent(tableName) stands alone below.
QString createIndexSql(const QString &schema, const TableDef &def, const IndexDef &ix, const QString &tableName)
{
    QStringList parts;
    for (const QString &name : ix.fields) {
        const FieldDef *f = def.field(name);
        // Takes the spelling of the definition when the field is found. An unknown name goes
        // through as it is, and the engine then decides about it.
        QString p = quoteIdent(f ? f->name : name);
        // The collation is part of the index. SQLite uses an index for a comparison or an order of
        // text only when both have the same collation, so a query must name the one chosen here.
        if (f && f->type == FieldType::String)
            p += QStringLiteral(" COLLATE ") + QLatin1String(ix.caseInsensitive ? CollationCI : CollationCS);
        if (ix.isDescending(name))
            p += QStringLiteral(" DESC");
        parts << p;
    }
    // Index names share one namespace per database file in SQLite, so the name is built from table
    // and index together. That ties it to the table's name: renameTable has to build the indexes
    // anew.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(ix.isUnique() ? QStringLiteral("UNIQUE ") : QString(),
             prefixed(schema, indexSqlName(tableName, ix.name)), quoteIdent(tableName),
             parts.join(QStringLiteral(", ")));
}

// An empty text from check() means that the definition holds. Callers run this before they open a
// transaction, so a bad definition changes nothing on file.
void checkDef(const TableDef &def)
{
    const QString problem = def.check();
    if (!problem.isEmpty())
        throw EDatabaseError(problem);
}

// The value of one new field during a restructure.
QVariant restructuredValue(const FieldDef &target, const QVariant &old, bool mapped, bool fill)
{
    bool ok = true;
    QVariant v = mapped ? convertValue(target.type, old, target.size, &ok) : QVariant();
    // Without fill a null stays null, also in a field that has no old one behind it. repairTable
    // depends on this to copy rows unchanged.
    if (!fill)
        return v;
    if (v.isNull()) {
        // Only nulls get here. A new Integer field with no old field becomes -1, a Boolean true, a
        // Currency 0.0.
        switch (target.type) {
        case FieldType::String:
            // An old null turns into an empty string, but a String field that is new in the
            // structure stays null.
            if (mapped)
                v = QStringLiteral("");
            break;
        case FieldType::Smallint:
        case FieldType::Integer:
        case FieldType::AutoInc:
            v = qlonglong(-1);
            break;
        case FieldType::Boolean:
            v = true;
            break;
        case FieldType::Float:
        case FieldType::Currency:
            v = 0.0;
            break;
        case FieldType::Date:
        case FieldType::DateTime:
            v = -10000.0;
            break;
        case FieldType::Unknown:
            break;
        }
    }
    return v;
}

// For each new field, the index of the old field whose value it takes (-1: none).
// Old fields are assigned in their order, so when two of them reach the same
// new field (Code and Code1 both to Code1) the later one wins.
QList<int> fieldMapping(const TableDef &oldDef, const TableDef &newDef)
{
    QList<int> map(newDef.fields.size(), -1);
    for (int o = 0; o < oldDef.fields.size(); ++o) {
        const QString name = oldDef.fields.at(o).name;
        int n = newDef.fieldIndex(name);
        // The name with a 1 behind it is tried only when the plain name is gone. With old fields
        // Code, Code1 and the single new field Code1, Code sets map[0] to 0 and Code1 then sets it
        // to 1. An old field that finds neither name is left out, and its values are lost with the
        // old table.
        if (n < 0)
            n = newDef.fieldIndex(name + QLatin1Char('1'));
        if (n >= 0)
            map[n] = o;
    }
    return map;
}

} // namespace

// Only the bracketed column list, so that callers can put their own CREATE TABLE, IF NOT EXISTS
// and schema before it. The primary key on name is what INSERT OR REPLACE in copyTable and ON
// CONFLICT in Table::doDelete work with; NOCASE lets a name match in either case.
QString metaTableColumns()
{
    return QStringLiteral("(name TEXT PRIMARY KEY COLLATE NOCASE, locale INTEGER NOT NULL DEFAULT 0, "
                          "major INTEGER NOT NULL DEFAULT 0, minor INTEGER NOT NULL DEFAULT 0, version TEXT, "
                          "autoinc INTEGER NOT NULL DEFAULT 0)");
}

QString createTableStatement(const TableDef &def)
{
    return createTableSql(QString(), def, def.name);
}

QString createIndexStatement(const TableDef &def, const IndexDef &ix)
{
    return createIndexSql(QString(), def, ix, def.name);
}

QString metaTableStatement()
{
    // the engine keeps "CREATE TABLE" and what follows the name's schema
    return QStringLiteral("CREATE TABLE %1 %2").arg(Database::MetaTable, metaTableColumns());
}

// SQLite keeps one row per AUTOINCREMENT table in sqlite_sequence, and that table exists once the
// schema has had its first such table. A table that never held a row has no entry there; a null
// value reads as 0.
qint64 Database::rowIdCounter(const QString &schema, const QString &table) const
{
    const QString seq = schema.isEmpty() ? QStringLiteral("sqlite_sequence") : schema + QStringLiteral(".sqlite_sequence");
    return scalar(QStringLiteral("SELECT seq FROM %1 WHERE name = ?").arg(seq), {table}, table).toLongLong();
}

void Database::raiseRowIdCounter(const QString &schema, const QString &table, qint64 atLeast)
{
    // the counter of the row ids that AUTOINCREMENT hands out: never below a
    // number handed out before, so that a deleted row's id and bookmark never
    // come back
    const QString seq = schema.isEmpty() ? QStringLiteral("sqlite_sequence") : schema + QStringLiteral(".sqlite_sequence");
    // The counter is only ever raised. A source counter of 0 ends here too and writes no entry.
    if (atLeast <= rowIdCounter(schema, table))
        return;
    // sqlite_sequence has no unique key on name, so an INSERT OR REPLACE would add a second row.
    // The old entry is deleted first.
    run(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(seq), {table}, table);
    run(QStringLiteral("INSERT INTO %1 (name, seq) VALUES (?, ?)").arg(seq), {table, atLeast}, table);
}

// Opens no transaction of its own; its callers here hold one, so that a failing index does not
// leave a table behind. Pass withIndexes as false when rows are to be loaded first and the indexes
// built afterwards.
void Database::createTableIn(const QString &schema, const TableDef &def, const QString &tableName, bool withIndexes)
{
    run(createTableSql(schema, def, tableName), {}, tableName);
    if (withIndexes) {
        for (const IndexDef &ix : def.indexes)
            run(createIndexSql(schema, def, ix, tableName), {}, tableName);
    }
}

void Database::createTable(const TableDef &def)
{
    checkDef(def);
    if (tableExists(def.name))
        throw EDatabaseError(QStringLiteral("Tabelle '%1' existiert bereits").arg(def.name));
    Transaction t(*this);
    // The meta table must exist before writeMeta below. Both run in the transaction of the CREATE
    // TABLE, so the table and its properties appear together.
    ensureMeta();
    createTableIn(QString(), def, def.name, true);
    writeMeta(def.name, TableProperties{0, 0, 0, EngineVersion, false});
    t.commit();
    // Announced after the commit: when the commit throws, nobody is told of a change that did not
    // happen.
    schemaChanged();
}

void Database::createIndex(const QString &name, const IndexDef &ix)
{
    const TableDef def = tableDef(name);
    if (def.index(ix.name))
        throw EDatabaseError(QStringLiteral("Index '%1' existiert bereits").arg(ix.name));
    // A single statement is atomic by itself, so no transaction is opened. A unique index over
    // rows with duplicate keys fails here and leaves the table as it was.
    run(createIndexSql(QString(), def, ix, def.name), {}, def.name);
    schemaChanged();
}

void Database::dropTable(const QString &name)
{
    const QString stored = storedTableName(name);
    if (stored.isEmpty())
        throw EDBEngineError(ErrFileNotFound, name, QStringLiteral("Tabelle nicht gefunden"));
    // Declared before the transaction and therefore destroyed after it: the table stays locked
    // until the transaction has ended either way.
    TableLockHandle lock = LockRegistry::acquire(m_folder, stored, LockMode::Sole);
    Transaction t(*this);
    run(QStringLiteral("DROP TABLE %1").arg(quoteIdent(stored)), {}, stored);
    // The meta row goes in the same transaction, or a later table of this name would inherit the
    // old locale, version and autoinc.
    run(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(MetaTable), {stored}, stored);
    t.commit();
    schemaChanged();
}

void Database::emptyTable(const QString &name)
{
    const QString stored = storedTableName(name);
    if (stored.isEmpty())
        throw EDBEngineError(ErrFileNotFound, name, QStringLiteral("Tabelle nicht gefunden"));
    TableLockHandle lock = LockRegistry::acquire(m_folder, stored, LockMode::TableLock);
    // A DELETE leaves the entry in sqlite_sequence alone, so the row ids go on after the highest
    // one handed out and old bookmarks do not meet new rows.
    run(QStringLiteral("DELETE FROM %1").arg(quoteIdent(stored)), {}, stored);
}

void Database::renameTable(const QString &from, const QString &to)
{
    const TableDef def = tableDef(from);
    if (tableExists(to))
        throw EDatabaseError(QStringLiteral("Tabelle '%1' existiert bereits").arg(to));
    TableLockHandle a = LockRegistry::acquire(m_folder, def.name, LockMode::Sole);
    TableLockHandle b = LockRegistry::acquire(m_folder, to, LockMode::Sole);
    Transaction t(*this);
    // SQLite cannot rename an index, and the index names contain the table's name. They are
    // dropped under the old name and created again under the new one after the ALTER TABLE.
    for (const IndexDef &ix : def.indexes)
        run(QStringLiteral("DROP INDEX %1").arg(quoteIdent(indexSqlName(def.name, ix.name))), {}, def.name);
    run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdent(def.name), quoteIdent(to)), {}, def.name);
    for (const IndexDef &ix : def.indexes)
        run(createIndexSql(QString(), def, ix, to), {}, to);
    // Locale, version and the highest key in autoinc move along with the table. SQLite itself
    // renames the entry in sqlite_sequence.
    run(QStringLiteral("UPDATE %1 SET name = ? WHERE name = ?").arg(MetaTable), {to, def.name}, to);
    t.commit();
    schemaChanged();
}

void Database::copyTable(const QString &name, Database &target, const QString &newName)
{
    TableDef def = tableDef(name);
    TableLockHandle lock = LockRegistry::acquire(target.folder(), newName, LockMode::Sole);
    const bool same = &target == this;
    const QString schema = same ? QString() : QStringLiteral("cpy");
    // Copying a table onto itself ends here. Further down the target is dropped before the rows
    // are read, which would destroy the source.
    if (same && def.name.compare(newName, Qt::CaseInsensitive) == 0)
        return;
    if (!same) {
        if (inTransaction())
            throw EDatabaseError(QStringLiteral("Kopieren einer Tabelle während einer Transaktion"));
        // With the other file attached to this connection, one INSERT ... SELECT can move the rows
        // and one transaction covers the target. The attachment is made before that transaction
        // begins and undone after it has ended.
        run(QStringLiteral("ATTACH DATABASE ? AS cpy"), {target.filePath()}, newName);
    }
    // Errors of the DETACH are swallowed, so that in the catch block below the error that broke
    // the copy is the one that reaches the caller.
    auto detach = [&] {
        if (!same) {
            try {
                run(QStringLiteral("DETACH DATABASE cpy"));
            } catch (const EDBEngineError &) {
            }
        }
    };
    try {
        Transaction t(*this);
        const QString meta = prefixed(schema, MetaTable);
        run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 %2").arg(meta, metaTableColumns()));
        // An existing target table is replaced, and its indexes go with it.
        run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(prefixed(schema, newName)), {}, newName);
        createTableIn(schema, def, newName, false);
        QStringList cols;
        for (const FieldDef &f : def.fields)
            cols << quoteIdent(f.name);
        // Row ids and versions are copied as well, so a row of the copy has the same id as its
        // source row.
        cols << QStringLiteral("\"_rid\"") << QStringLiteral("\"_ver\"");
        const QString list = cols.join(QStringLiteral(", "));
        // main is the file of this connection in both cases, so the source stays clear even when
        // the attached file has a table of the same name.
        run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM main.%3")
                .arg(prefixed(schema, newName), list, quoteIdent(def.name)),
            {}, newName);
        // The insert raises the counter only to the highest id copied. If the source stands at 57
        // but its highest remaining row is 40, the copy would go on with 41; raised to 57 it goes
        // on with 58.
        raiseRowIdCounter(schema, newName, rowIdCounter(QString(), def.name));
        for (const IndexDef &ix : def.indexes)
            run(createIndexSql(schema, def, ix, newName), {}, newName);
        run(QStringLiteral("INSERT OR REPLACE INTO %1 (name, locale, major, minor, version, autoinc) "
                           "SELECT ?, locale, major, minor, version, autoinc FROM main.%2 WHERE name = ?")
                .arg(meta, MetaTable),
            {newName, def.name}, newName);
        t.commit();
    } catch (...) {
        // The Transaction belongs to the try block and is already destroyed when this handler
        // runs, so the file is detached outside of it.
        detach();
        throw;
    }
    detach();
    target.schemaChanged();
    schemaChanged();
}

void Database::restructureTable(const QString &name, const TableDef &newDef, const RestructureOptions &options)
{
    checkDef(newDef);
    const TableDef oldDef = tableDef(name);
    // The name may differ in case only; a real change of name is the work of renameTable.
    if (newDef.name.compare(oldDef.name, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Umbau von '%1' mit der Struktur von '%2'").arg(oldDef.name, newDef.name));
    TableLockHandle lock = LockRegistry::acquire(m_folder, oldDef.name, LockMode::Sole);
    const QList<int> map = fieldMapping(oldDef, newDef);
    const QString temp = oldDef.name + QStringLiteral("$new");

    Transaction t(*this);
    // Clears away a table that already has the temporary name, or the CREATE TABLE below would
    // fail.
    run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdent(temp)), {}, oldDef.name);
    createTableIn(QString(), newDef, temp, false);

    QStringList oldCols, newCols, marks;
    for (const FieldDef &f : oldDef.fields)
        oldCols << quoteIdent(f.name);
    for (const FieldDef &f : newDef.fields) {
        newCols << quoteIdent(f.name);
        marks << QStringLiteral("?");
    }
    newCols << QStringLiteral("\"_rid\"") << QStringLiteral("\"_ver\"");
    marks << QStringLiteral("?") << QStringLiteral("?");
    // The old fields are selected in the order of oldDef, so the numbers in map serve directly as
    // result columns. The row id and the version follow at nOld and nOld + 1.
    QSqlQuery read = run(QStringLiteral("SELECT %1, \"_rid\", \"_ver\" FROM %2")
                             .arg(oldCols.join(QStringLiteral(", ")), quoteIdent(oldDef.name)),
                         {}, oldDef.name);
    QSqlQuery write = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdent(temp), newCols.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", "))),
                              oldDef.name);
    const int nOld = oldDef.fields.size();
    int count = 0;
    while (read.next()) {
        for (int n = 0; n < newDef.fields.size(); ++n) {
            const int o = map.at(n);
            write.bindValue(n, restructuredValue(newDef.fields.at(n), o >= 0 ? read.value(o) : QVariant(), o >= 0,
                                                 options.fillDefaults));
        }
        // The id and version are carried over unchanged. From 3 old to 4 new fields, columns 3 and
        // 4 of the read become parameters 4 and 5 of the write.
        write.bindValue(newDef.fields.size(), read.value(nOld));
        write.bindValue(newDef.fields.size() + 1, read.value(nOld + 1));
        exec(write, oldDef.name);
        if (options.progress)
            options.progress(++count);
    }
    // SQLite refuses to drop a table while a statement is still reading from it, so both
    // statements are finished before the DROP.
    read.finish();
    write.finish();

    // Must be read before the DROP TABLE, which also removes the table's entry from
    // sqlite_sequence.
    const qint64 counter = rowIdCounter(QString(), oldDef.name);
    run(QStringLiteral("DROP TABLE %1").arg(quoteIdent(oldDef.name)), {}, oldDef.name);
    run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdent(temp), quoteIdent(newDef.name)), {}, oldDef.name);
    raiseRowIdCounter(QString(), newDef.name, counter);
    // Built after the rename, because their names come from the final table name. Rows that break
    // a unique index of the new structure stop the restructure here, before the commit.
    for (const IndexDef &ix : newDef.indexes)
        run(createIndexSql(QString(), newDef, ix, newDef.name), {}, newDef.name);
    ensureMeta();
    TableProperties props = tableProperties(newDef.name);
    // A negative locale in the options means: keep the one the table has.
    if (options.locale >= 0)
        props.locale = options.locale;
    props.engineVersion = EngineVersion;
    run(QStringLiteral("DELETE FROM %1 WHERE name = ? AND name <> ?").arg(MetaTable), {oldDef.name, newDef.name});
    writeMeta(newDef.name, props);
    // Runs inside the transaction with the new table in place. An exception from it skips the
    // commit.
    if (options.beforeCommit)
        options.beforeCommit();
    t.commit();
    schemaChanged();
}

namespace {

// A static inside a function is built at its first use, so the hook can be set or asked for during
// start-up in whatever order. The reference lets the setter and the callers share one object.
std::function<void(const QString &, const QString &)> &integrityCheckHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

} // namespace

void SetIntegrityCheckHook(std::function<void(const QString &file, const QString &table)> hook)
{
    integrityCheckHook() = std::move(hook);
}

// An empty table name tells the hook that the whole file was checked.
void NoteWholeCheck(const QString &file)
{
    if (integrityCheckHook())
        integrityCheckHook()(file, QString());
}

// Returns the engine's messages; an empty list means that no problem was found. An empty table
// name checks the whole file. The quick form does not compare the indexes with the rows, which is
// why repairTable uses both forms.
QStringList Database::integrityCheck(const QString &table, bool quick) const
{
    const QString pragma = quick ? QStringLiteral("quick_check") : QStringLiteral("integrity_check");
    const QString sql = table.isEmpty() ? QStringLiteral("PRAGMA %1").arg(pragma)
                                        : QStringLiteral("PRAGMA %1(%2)").arg(pragma, quoteIdent(storedTableName(table)));
    QSqlQuery q = run(sql, {}, table);
    QStringList problems;
    bool first = true;
    while (q.next()) {
        // The hook is called once per check, when the first result row arrives, and not when the
        // statement fails before that.
        if (std::exchange(first, false) && integrityCheckHook())
            integrityCheckHook()(m_file, table);
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    q.finish();
    return problems;
}

void Database::repairTable(const QString &name)
{
    const TableDef def = tableDef(name);
    // Damaged pages are no work for a table's repair: reading the table
    // would lose every row behind them. The file's rebuild (Salvage.h)
    // rescues them.
    if (!integrityCheck(def.name, true).isEmpty())
        throw EDBEngineError(ErrFileCorrupt, def.name, QStringLiteral("Seiten der Tabelle sind beschaedigt"));
    // Rebuilds the indexes from the rows, which is enough when only the indexes disagree with the
    // table.
    run(QStringLiteral("REINDEX %1").arg(quoteIdent(def.name)), {}, def.name);
    if (!integrityCheck(def.name).isEmpty()) {
        // Problems that outlast the REINDEX are met by copying the rows into a fresh table of the
        // same definition. fillDefaults is off so that nulls stay null instead of becoming -1 or
        // true.
        RestructureOptions keep;
        keep.fillDefaults = false;
        restructureTable(def.name, def, keep);
    }
}

} // namespace rdesk::db
