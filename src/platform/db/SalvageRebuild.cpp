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
//     the outcome and what it was read from in "~rebuild/rebuild.json"):
//     finished by setting the damaged file aside and renaming the new one
//     into place, each step done only when it has not been done before, as
//     long as the file in place is still the one the rows were read from.
//     Another desk that has written it since (it had the event open) keeps
//     its file: the new file is discarded, and the damage is repaired again.
//   "~rebuild.done" present: the repair was finished, its work folder on the
//     way out: removed.
// The damaged file is never written to: its journal is played back on a
// copy, its write-ahead log read over its bytes; both go aside with it (and
// the log's index), never to be played over the new file.

#include "platform/db/Salvage.h"

#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileFormat.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtEndian>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace rdesk::db {

namespace {

const QString kSetAside = QStringLiteral(".damaged");
const QString kJournal = QStringLiteral("-journal");
const QString kLog = QStringLiteral("-wal");
// The files that belong to a database file: its rollback journal, its
// write-ahead log and the log's index. They go where the file goes.
const QString kCompanions[] = {kJournal, kLog, QStringLiteral("-shm")};
const QString kBuilding = QStringLiteral("~rebuild.part");
const QString kBuilt = QStringLiteral("~rebuild");
const QString kFinished = QStringLiteral("~rebuild.done");
const QString kRecord = QStringLiteral("rebuild.json");
const QString kCopy = QStringLiteral("damaged.db");
const QString kRowId = QStringLiteral("_rid");
const QString kVersion = QStringLiteral("_ver");
// How often the file is read while another program keeps writing it.
constexpr int kReadings = 3;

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

// The bytes of the file with the journal beside it played back: it holds
// the state before a write that never finished. Played back on a copy in the
// work folder, so that nothing ever writes to the damaged file.
QByteArray withJournalPlayedBack(const QString &file, const QString &work)
{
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

// The bytes of the damaged file as the engine would read them: a journal
// played back, and the transactions of a write-ahead log (another program
// that wrote the file in WAL mode) over them.
QByteArray damagedBytes(const QString &file, const QString &work)
{
    QByteArray bytes = QFileInfo::exists(file + kJournal) ? withJournalPlayedBack(file, work) : readAll(file);
    if (QFileInfo::exists(file + kLog))
        bytes = fileformat::WithLogApplied(bytes, readAll(file + kLog));
    return bytes;
}

// What a file was when the rebuild read it: the file itself (its device
// and inode: a copy put back in its place with its times is another file),
// its size, its modification time, the change counter of its header, and
// the size and time of its write-ahead log. A write by any program changes
// one of them.
struct SourceStamp
{
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modified = -1; // nanoseconds since the epoch
    qint64 counter = -1;
    qint64 logSize = -1;  // -1: no log
    qint64 logModified = -1;

    bool operator==(const SourceStamp &) const = default;
};

bool statOf(const QString &file, qint64 &size, qint64 &modified, qint64 *device = nullptr, qint64 *inode = nullptr)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    size = qint64(st.st_size);
    modified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    if (device)
        *device = qint64(st.st_dev);
    if (inode)
        *inode = qint64(st.st_ino);
    return true;
}

// True when the two names are links to one file.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// The stamp of `file` with the log `log` (which may lie under another name).
SourceStamp stampOf(const QString &file, const QString &log)
{
    SourceStamp stamp;
    if (statOf(file, stamp.size, stamp.modified, &stamp.device, &stamp.inode)) {
        QFile f(file);
        const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(28) : QByteArray();
        if (header.size() == 28)
            stamp.counter = qFromBigEndian<quint32>(header.constData() + 24);
    }
    statOf(log, stamp.logSize, stamp.logModified);
    return stamp;
}

QJsonObject toJson(const SourceStamp &stamp)
{
    // as texts: the times are beyond the integers a JSON number holds exactly
    return QJsonObject{{QStringLiteral("device"), QString::number(stamp.device)},
                       {QStringLiteral("inode"), QString::number(stamp.inode)},
                       {QStringLiteral("size"), QString::number(stamp.size)},
                       {QStringLiteral("modified"), QString::number(stamp.modified)},
                       {QStringLiteral("counter"), QString::number(stamp.counter)},
                       {QStringLiteral("logSize"), QString::number(stamp.logSize)},
                       {QStringLiteral("logModified"), QString::number(stamp.logModified)}};
}

std::optional<SourceStamp> stampFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    SourceStamp stamp;
    qint64 *fields[] = {&stamp.size, &stamp.modified, &stamp.counter, &stamp.logSize, &stamp.logModified};
    const char *names[] = {"size", "modified", "counter", "logSize", "logModified"};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        *fields[i] = o.value(QLatin1String(names[i])).toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // the file's identity; a record without it (of an earlier version) names
    // no file, and so never the one in place
    stamp.device = o.value(QLatin1String("device")).toString().toLongLong();
    stamp.inode = o.value(QLatin1String("inode")).toString().toLongLong();
    if (stamp.device == 0 && stamp.inode == 0)
        stamp.device = stamp.inode = -1;
    return stamp;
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

QJsonObject toJson(const RebuildResult &result, const SourceStamp &source)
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
                       {QStringLiteral("tables"), tables},
                       {QStringLiteral("source"), toJson(source)}};
}

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

// What the complete new file keeps beside it: the outcome of the rebuild
// and what it was read from.
struct Record
{
    RebuildResult result;
    SourceStamp source;
};

// The record of the rebuild in `folder`'s work folder; nothing when there is
// none or it cannot be read whole (written in part, damaged).
std::optional<Record> readRecord(const QString &folder, const QString &file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readAll(file), &error);
    const QJsonObject o = document.object();
    const QString aside = o.value(QStringLiteral("setAside")).toString();
    const std::optional<SourceStamp> source = stampFromJson(o.value(QStringLiteral("source")));
    // only a name of this folder's own set-aside files
    if (error.error != QJsonParseError::NoError || !source || !o.value(QStringLiteral("tables")).isArray()
        || !aside.startsWith(Database::FileName + kSetAside) || aside.contains(u'/'))
        return std::nullopt;
    Record record;
    record.source = *source;
    RebuildResult &result = record.result;
    result.setAside = QDir(folder).filePath(aside);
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
    return record;
}

void writeRecord(const QString &file, const RebuildResult &result, const SourceStamp &source)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(toJson(result, source)).toJson()) < 0 || !f.commit())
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

// The files that belong to the damaged file (journal, log) moved to the
// set-aside name with it.
void moveCompanions(const QString &file, const QString &aside)
{
    for (const QString &companion : kCompanions) {
        if (QFileInfo::exists(file + companion))
            renameReplacing(file + companion, aside + companion);
    }
}

// The damaged file set aside under `aside` (with its journal and log) and the
// complete new file renamed into its place; each step only when it has not
// been done yet. The damaged file's name never stands empty where the file
// system can link: the set-aside name is a second link to it, made before
// its journal and log move, so that another program that opens the file in
// between still finds them beside it. Where the file system cannot link,
// they move first and the file is renamed.
void putInPlace(const QString &folder, RebuildResult &result, const SourceStamp &source)
{
    const QString file = Database::filePathFor(folder);
    const QString built = QDir(folder).filePath(kBuilt);
    const QString fresh = QDir(built).filePath(Database::FileName);
    if (!QFileInfo::exists(fresh))
        return; // in place before
    // A file under the set-aside name is the damaged file linked there
    // before only when it is the file in place (or, renamed aside, when
    // there is none): another file put there since is neither replaced nor
    // taken for it; the damaged file goes under the next free name, which
    // the record names first.
    if (QFileInfo::exists(file) && QFileInfo::exists(result.setAside) && !sameFile(file, result.setAside)) {
        result.setAside = SetAsideName(folder);
        writeRecord(QDir(built).filePath(kRecord), result, source);
    }
    const QString &aside = result.setAside;
    if (!QFileInfo::exists(aside) && QFileInfo::exists(file)
        && ::link(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0) {
        moveCompanions(file, aside);
        renameReplacing(file, aside);
    }
    syncToDisk(folder);
    step("aside");
    moveCompanions(file, aside);
    syncToDisk(folder);
    step("journal");
    renameReplacing(fresh, file);
    syncToDisk(folder);
    step("placed");
}

// True when the file in place (or, renamed aside, the set-aside file) is
// still what the rebuild read.
bool sourceUnchanged(const QString &folder, const SourceStamp &source, const QString &aside)
{
    const QString file = Database::filePathFor(folder);
    const QString read = QFileInfo::exists(file) ? file : aside;
    // the log moves aside before the new file comes
    const QString log = QFileInfo::exists(read + kLog) ? read + kLog : aside + kLog;
    return stampOf(read, log) == source;
}

// The second link of the file in place that the set-aside step made, gone:
// the file in place is no damaged file to keep aside.
void removeSecondLink(const QString &folder, const QString &aside)
{
    if (sameFile(Database::filePathFor(folder), aside))
        QFile::remove(aside);
}

// Removes a work folder whose repair is finished: its record first, so
// that a process that dies on the way leaves a folder without one.
void removeFinished(const QString &work)
{
    QFile::remove(QDir(work).filePath(kRecord));
    syncToDisk(work);
    step("emptied");
    paths::removeTree(work);
}

// Tells `done`, then clears the work folder away: the rebuild is finished.
// The folder first goes under another name in one step, so that a process
// that dies while it is removed leaves no repair to finish.
void finish(const QString &folder, const RebuildResult &result, const RebuildDone &done)
{
    if (done)
        done(result);
    const QDir dir(folder);
    paths::removeTree(dir.filePath(kFinished));
    if (QDir().rename(dir.filePath(kBuilt), dir.filePath(kFinished))) {
        syncToDisk(folder);
        step("finished");
        removeFinished(dir.filePath(kFinished));
    }
    syncToDisk(folder);
}

// Builds the new file of `folder` from the rows of its damaged file in the
// work folder, which is complete ("~rebuild") when it returns; what the
// damaged file was when read. The work folder is gone on a failure.
SourceStamp buildNewFile(const QString &folder, const QList<TableDef> &defs, RebuildResult &result)
{
    const QDir dir(folder);
    const QString building = dir.filePath(kBuilding);
    paths::removeTree(building);
    if (!QDir().mkpath(building))
        throw EDatabaseError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(building));
    syncToDisk(folder);
    step("begun");

    const QString file = Database::filePathFor(folder);
    const SourceStamp source = stampOf(file, file + kLog);
    try {
        const SalvagedFile found = SalvageFile(damagedBytes(file, building), defs);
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
        writeRecord(QDir(building).filePath(kRecord), result, source);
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
    return source;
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
    const auto taken = [](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const QString &companion : kCompanions) {
            if (QFileInfo::exists(name + companion))
                return true;
        }
        return false;
    };
    for (int i = 2; taken(aside); ++i)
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
    const QString file = Database::filePathFor(folder);
    for (int reading = 1;; ++reading) {
        RebuildResult result;
        const SourceStamp source = buildNewFile(folder, defs, result);
        step("complete");
        // Compared once more, under the locks, before the new file goes in
        // place: another program that writes the file outside this
        // program's locks may have written it since it was read. Then it is
        // read again; the new file of the old rows is never put in place.
        if (stampOf(file, file + kLog) == source) {
            putInPlace(folder, result, source);
            finish(folder, result, done);
            return result;
        }
        paths::removeTree(dir.filePath(kBuilt));
        syncToDisk(folder);
        if (reading == kReadings)
            throw EDatabaseError(QStringLiteral("Die Datei %1 wurde waehrend der Reparatur von einem anderen Programm "
                                                "geaendert; die Reparatur kann nicht abgeschlossen werden")
                                     .arg(file));
    }
}

InterruptedRebuild FinishInterruptedRebuild(const QString &folder, const QStringList &tables, const RebuildDone &done)
{
    const QDir dir(folder);
    const QString building = dir.filePath(kBuilding);
    const QString built = dir.filePath(kBuilt);
    // a finished repair whose work folder did not go: nothing to settle
    if (paths::entryExists(dir.filePath(kFinished))) {
        paths::removeTree(dir.filePath(kFinished));
        syncToDisk(folder);
    }
    if (!paths::entryExists(building) && !paths::entryExists(built))
        return InterruptedRebuild::None;
    step("settling");
    const std::vector<TableLockHandle> locks = lockTables(folder, tables);
    // looked at again now that nobody else works on the file: another desk
    // may have settled the repair, or finished its own, meanwhile
    if (!paths::entryExists(building) && !paths::entryExists(built))
        return InterruptedRebuild::None;
    paths::removeTree(building);
    if (!paths::entryExists(built)) {
        syncToDisk(folder);
        return InterruptedRebuild::Undone;
    }
    const QString file = Database::filePathFor(folder);
    const QString fresh = QDir(built).filePath(Database::FileName);
    const std::optional<Record> record = readRecord(folder, QDir(built).filePath(kRecord));
    if (!record) {
        // no outcome and no source to compare the file in place with: the
        // new file is put nowhere, unless the event has no file at all
        if (!QFileInfo::exists(file) && QFileInfo(fresh).isFile())
            renameReplacing(fresh, file);
        paths::removeTree(built);
        syncToDisk(folder);
        return InterruptedRebuild::Cleared;
    }
    if (QFileInfo::exists(fresh) && !sourceUnchanged(folder, record->source, record->result.setAside)) {
        removeSecondLink(folder, record->result.setAside);
        paths::removeTree(built);
        syncToDisk(folder);
        return InterruptedRebuild::Discarded;
    }
    RebuildResult result = record->result;
    putInPlace(folder, result, record->source);
    finish(folder, result, done);
    return InterruptedRebuild::Finished;
}

} // namespace rdesk::db
