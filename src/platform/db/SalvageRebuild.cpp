// The rebuild of a damaged database file from the rows its rescue found
// (see Salvage.h).
//
// The new file is built in a work folder beside the damaged one and put in
// place only when complete; every step that changes a name is one rename
// (or link) within the folder's file system, synced to disk, so a process
// that dies anywhere leaves one of these states:
//   "~rebuild.part" present: the new file is not complete; the damaged file
//     is in place, untouched: undone by removing the work folder.
//   "~rebuild" present: the new file is complete ("~rebuild/rdesk.db", with
//     the outcome in "~rebuild/rebuild.json"): finished by setting the
//     damaged file aside and renaming the new one into place, each step done
//     only when it has not been done before.
// The damaged file is never written to: its journal is played back on a copy.

#include "platform/db/Salvage.h"

#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace rdesk::db {

namespace {

const QString kSetAside = QStringLiteral(".damaged");
const QString kJournal = QStringLiteral("-journal");
const QString kBuilding = QStringLiteral("~rebuild.part");
const QString kBuilt = QStringLiteral("~rebuild");
const QString kRecord = QStringLiteral("rebuild.json");
const QString kCopy = QStringLiteral("damaged.db");
const QString kRowId = QStringLiteral("_rid");
const QString kVersion = QStringLiteral("_ver");

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

// Writes what the file system holds of a file or a folder's entries to disk:
// a rename is kept across a power loss only once its folder is synced.
void syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Renames `from` to `to` in one step, replacing `to`.
void renameReplacing(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht in %2 umbenannt werden").arg(from, to));
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of the damaged file. A journal beside it holds the state before
// a write that never finished: it is played back first, on a copy in the
// work folder, so that nothing ever writes to the damaged file.
QByteArray damagedBytes(const QString &file, const QString &work)
{
    if (!QFileInfo::exists(file + kJournal))
        return readAll(file);
    const QString copy = QDir(work).filePath(kCopy);
    QByteArray bytes;
    if (QFile::copy(file, copy) && QFile::copy(file + kJournal, copy + kJournal)) {
        sqlite3 *handle = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle);
        bytes = readAll(copy);
    } else {
        bytes = readAll(file);
    }
    QFile::remove(copy);
    QFile::remove(copy + kJournal);
    return bytes;
}

// The rescued column of each field of the new table: of the same name, or
// of the name without a trailing "1" (a field that became the first of a
// numbered series), as a restructure matches them; -1 for none.
QList<int> sourceColumns(const TableDef &def, const QStringList &columns)
{
    QList<int> from(def.fields.size(), -1);
    for (int c = 0; c < columns.size(); ++c) {
        const QString &name = columns.at(c);
        if (name == kRowId || name == kVersion)
            continue;
        int f = def.fieldIndex(name);
        if (f < 0)
            f = def.fieldIndex(name + QLatin1Char('1'));
        if (f >= 0 && from.at(f) < 0)
            from[f] = c;
    }
    return from;
}

// The key of a row by the fields of the table's primary index, as the index
// holds it.
QString keyOfRow(const TableDef &def, const QList<int> &from, const QVector<QVariant> &row, const QStringList &keyFields)
{
    QStringList key;
    for (const QString &field : keyFields) {
        const int f = def.fieldIndex(field);
        const int at = f >= 0 ? from.at(f) : -1;
        key << (at >= 0 ? row.at(at).toString() : QString());
    }
    return key.join(u'/');
}

// The table list's row of a table: locale, user version and AutoInc counter.
void restoreProperties(Database &target, const QString &name, const QVector<QVariant> &meta)
{
    if (meta.size() < 6)
        return;
    TableProperties props = target.tableProperties(name);
    props.locale = meta.at(1).toInt();
    props.userMajor = meta.at(2).toInt();
    props.userMinor = meta.at(3).toInt();
    target.setTableProperties(name, props);
    target.run(QStringLiteral("UPDATE %1 SET autoinc = ? WHERE name = ?").arg(Database::MetaTable),
               {meta.at(5).toLongLong(), name}, name);
}

// Writes the rescued rows of one table into its new table; the outcome.
TableRescue writeTable(Database &target, const TableDef &def, const SalvagedTable &found, qint64 counter)
{
    TableRescue rescue;
    rescue.name = def.name;
    if (const IndexDef *primary = def.primaryIndex())
        rescue.keyFields = primary->fields;
    const QList<int> from = sourceColumns(def, found.columns);
    QStringList columns, marks;
    QList<int> bound;
    for (int f = 0; f < def.fields.size(); ++f) {
        if (from.at(f) < 0)
            continue;
        columns << quoteIdent(def.fields.at(f).name);
        bound << from.at(f);
    }
    for (const QString &own : {kRowId, kVersion}) {
        const int at = int(found.columns.indexOf(own));
        if (at < 0)
            continue;
        columns << quoteIdent(own);
        bound << at;
    }
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // a column no field takes: its values are lost, and said so
    for (int c = 0; c < found.columns.size(); ++c) {
        if (bound.contains(c))
            continue;
        LostColumn lost{found.columns.at(c), 0};
        for (const QVector<QVariant> &row : found.rows)
            lost.values += row.at(c).isNull() ? 0 : 1;
        if (lost.values > 0)
            rescue.lostColumns << lost;
    }
    QSqlQuery write = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(quoteIdent(def.name), columns.join(QStringLiteral(", ")),
                                              marks.join(QStringLiteral(", "))),
                                     def.name);
    const int rid = int(found.columns.indexOf(kRowId));
    QSet<qint64> written;
    QHash<QString, qint64> writtenKeys; // the row id written with each key
    QHash<qint64, QString> refused;
    qint64 highest = counter;
    for (const QVector<QVariant> &row : found.rows) {
        const qint64 id = row.at(rid).toLongLong();
        highest = qMax(highest, id);
        for (int i = 0; i < bound.size(); ++i)
            write.bindValue(i, row.at(bound.at(i)));
        const QString key = keyOfRow(def, from, row, rescue.keyFields);
        try {
            target.exec(write, def.name);
            written.insert(id);
            writtenKeys.insert(key, id);
        } catch (const EDBEngineError &) {
            // a row the new table refuses (a key twice) is lost, and said so
            refused.insert(id, key);
        }
    }
    write.finish();
    // Rows known to have existed and not written are lost. A row that was
    // not read, whose key a written row has, is there, read under another
    // row id (a damaged byte), when that row id is one no index of the table
    // names: a row the indexes name is another row, and a row that was read
    // and refused lost its place to another row whose key a damaged byte made
    // the same.
    const auto writtenUnderAnotherId = [&](const QString &key) {
        const auto at = writtenKeys.constFind(key);
        return !key.isEmpty() && at != writtenKeys.cend() && !found.indexedRowIds.contains(at.value());
    };
    QList<qint64> lost;
    for (qint64 id : found.knownRowIds) {
        highest = qMax(highest, id);
        if (!written.contains(id) && (refused.contains(id) || !writtenUnderAnotherId(found.keys.value(id))))
            lost << id;
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        if (!found.knownRowIds.contains(it.key()) && !writtenUnderAnotherId(it.value()))
            lost << it.key();
    }
    std::sort(lost.begin(), lost.end());
    for (qint64 id : lost) {
        const QString key = found.keys.value(id, refused.value(id));
        if (!key.isEmpty())
            rescue.lostKeys << key;
    }
    rescue.rescued = int(written.size());
    rescue.lost = int(lost.size());
    rescue.lostExact = found.allKnown;
    target.keepRowIdsAbove(def.name, highest);
    return rescue;
}

QJsonObject toJson(const RebuildResult &result)
{
    QJsonArray tables;
    for (const TableRescue &t : result.tables) {
        QJsonArray columns;
        for (const LostColumn &c : t.lostColumns)
            columns << QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("values"), c.values}};
        tables << QJsonObject{{QStringLiteral("name"), t.name},
                              {QStringLiteral("rescued"), t.rescued},
                              {QStringLiteral("lost"), t.lost},
                              {QStringLiteral("lostExact"), t.lostExact},
                              {QStringLiteral("keyFields"), QJsonArray::fromStringList(t.keyFields)},
                              {QStringLiteral("lostKeys"), QJsonArray::fromStringList(t.lostKeys)},
                              {QStringLiteral("lostColumns"), columns}};
    }
    return QJsonObject{{QStringLiteral("setAside"), QFileInfo(result.setAside).fileName()},
                       {QStringLiteral("sourceRead"), result.sourceRead},
                       {QStringLiteral("tables"), tables}};
}

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

// The outcome kept with the complete new file; without it (a file no longer
// readable) the next free set-aside name and no table lines.
RebuildResult fromJson(const QString &folder, const QByteArray &bytes)
{
    RebuildResult result;
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    const QString aside = o.value(QStringLiteral("setAside")).toString();
    // only a name of this folder's own set-aside files
    result.setAside = aside.startsWith(Database::FileName + kSetAside) && !aside.contains(u'/')
                          ? QDir(folder).filePath(aside)
                          : SetAsideName(folder);
    result.sourceRead = o.value(QStringLiteral("sourceRead")).toBool();
    for (const QJsonValue &v : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = v.toObject();
        TableRescue rescue;
        rescue.name = t.value(QStringLiteral("name")).toString();
        rescue.rescued = t.value(QStringLiteral("rescued")).toInt();
        rescue.lost = t.value(QStringLiteral("lost")).toInt();
        rescue.lostExact = t.value(QStringLiteral("lostExact")).toBool(true);
        rescue.keyFields = strings(t.value(QStringLiteral("keyFields")));
        rescue.lostKeys = strings(t.value(QStringLiteral("lostKeys")));
        for (const QJsonValue &c : t.value(QStringLiteral("lostColumns")).toArray())
            rescue.lostColumns << LostColumn{c.toObject().value(QStringLiteral("name")).toString(),
                                             c.toObject().value(QStringLiteral("values")).toInt()};
        result.tables << rescue;
    }
    return result;
}

void writeRecord(const QString &file, const RebuildResult &result)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(toJson(result)).toJson()) < 0 || !f.commit())
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(file));
    syncToDisk(file);
}

// Nobody may work on the tables while their file is replaced.
std::vector<TableLockHandle> lockTables(const QString &folder, const QStringList &tables)
{
    std::vector<TableLockHandle> locks;
    for (const QString &name : tables)
        locks.push_back(LockRegistry::acquire(folder, name, LockMode::Sole));
    // someone of this program still holding the file would keep working on
    // the damaged one
    if (Database::isOpen(folder))
        throw EDatabaseError(QStringLiteral("Die Datei %1 ist noch geoeffnet").arg(Database::filePathFor(folder)));
    return locks;
}

// The damaged file set aside under `aside` (with its journal) and the
// complete new file renamed into its place; each step only when it has not
// been done yet. The damaged file's name never stands empty where the file
// system can link: the set-aside name is a second link to it.
void putInPlace(const QString &folder, const QString &aside)
{
    const QString file = Database::filePathFor(folder);
    const QString fresh = QDir(QDir(folder).filePath(kBuilt)).filePath(Database::FileName);
    if (!QFileInfo::exists(fresh))
        return; // in place before
    // a journal left beside the damaged file belongs to it, never to the new one
    if (QFileInfo::exists(file + kJournal))
        renameReplacing(file + kJournal, aside + kJournal);
    step("journal");
    if (!QFileInfo::exists(aside) && QFileInfo::exists(file)) {
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0)
            renameReplacing(file, aside);
    }
    syncToDisk(folder);
    step("aside");
    renameReplacing(fresh, file);
    syncToDisk(folder);
    step("placed");
}

// Tells `done`, then removes the work folder: the rebuild is finished.
void finish(const QString &folder, const RebuildResult &result, const RebuildDone &done)
{
    if (done)
        done(result);
    paths::removeTree(QDir(folder).filePath(kBuilt));
    syncToDisk(folder);
    step("finished");
}

} // namespace

int RebuildResult::rowsRescued() const
{
    int rows = 0;
    for (const TableRescue &t : tables)
        rows += t.rescued;
    return rows;
}

QString SetAsideName(const QString &folder)
{
    const QString file = Database::filePathFor(folder);
    QString aside = file + kSetAside;
    for (int i = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + kJournal); ++i)
        aside = file + kSetAside + QString::number(i);
    return aside;
}

void SetRebuildStepHook(std::function<void(const char *)> hook)
{
    stepHook() = std::move(hook);
}

RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs, const RebuildDone &done)
{
    QStringList names;
    for (const TableDef &def : defs)
        names << def.name;
    const std::vector<TableLockHandle> locks = lockTables(folder, names);
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(kBuilt)))
        throw EDatabaseError(QStringLiteral("Eine fruehere Reparatur von %1 ist nicht abgeschlossen").arg(folder));
    const QString building = dir.filePath(kBuilding);
    paths::removeTree(building);
    if (!QDir().mkpath(building))
        throw EDatabaseError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(building));
    syncToDisk(folder);
    step("begun");

    RebuildResult result;
    try {
        const SalvagedFile found = SalvageFile(damagedBytes(Database::filePathFor(folder), building), defs);
        step("read");
        {
            std::shared_ptr<Database> target = Database::open(building, true);
            Transaction transaction(*target);
            for (int i = 0; i < defs.size(); ++i) {
                const TableDef &def = defs.at(i);
                const QString key = def.name.toLower();
                target->createTable(def);
                result.tables << writeTable(*target, def, found.tables.at(i), found.rowIdCounters.value(key));
                if (found.meta.contains(key))
                    restoreProperties(*target, def.name, found.meta.value(key));
            }
            step("writing");
            transaction.commit();
        }
        step("written");
        result.sourceRead = found.schemaRead || result.rowsRescued() > 0;
        result.setAside = SetAsideName(folder);
        writeRecord(QDir(building).filePath(kRecord), result);
        syncToDisk(QDir(building).filePath(Database::FileName));
        syncToDisk(building);
        if (!QDir().rename(building, dir.filePath(kBuilt)))
            throw EDatabaseError(QStringLiteral("Der Ordner %1 kann nicht umbenannt werden").arg(building));
        syncToDisk(folder);
    } catch (...) {
        // nothing but the work folder has changed
        paths::removeTree(building);
        throw;
    }
    step("complete");
    putInPlace(folder, result.setAside);
    finish(folder, result, done);
    return result;
}

InterruptedRebuild FinishInterruptedRebuild(const QString &folder, const QStringList &tables, const RebuildDone &done)
{
    const QDir dir(folder);
    const QString building = dir.filePath(kBuilding);
    const QString built = dir.filePath(kBuilt);
    if (!paths::entryExists(building) && !paths::entryExists(built))
        return InterruptedRebuild::None;
    const std::vector<TableLockHandle> locks = lockTables(folder, tables);
    if (!QFileInfo::exists(built)) {
        paths::removeTree(building);
        syncToDisk(folder);
        return InterruptedRebuild::Undone;
    }
    paths::removeTree(building);
    const RebuildResult result = fromJson(folder, readAll(QDir(built).filePath(kRecord)));
    putInPlace(folder, result.setAside);
    finish(folder, result, done);
    return InterruptedRebuild::Finished;
}

} // namespace rdesk::db
