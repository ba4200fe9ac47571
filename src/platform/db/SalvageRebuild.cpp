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
//     long as the file in place still holds what the rows were read from
//     (compared under the engine's write lock on it, which is held until the
//     new file is in place). Another desk that has written it since (it had
//     the event open) keeps its file: the new file is discarded, and the
//     damage is repaired again.
//   "~rebuild.done" present: the repair was finished, its work folder on the
//     way out: removed.
// The damaged file is never written to: its journal is played back on a
// copy, its write-ahead log read over its bytes; both go aside with it (and
// the log's index), never to be played over the new file.

#include "platform/db/Salvage.h"

#include "platform/Paths.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineLock.h"
#include "platform/db/FileFormat.h"
#include "platform/db/Journal.h"
#include "platform/db/LockWait.h"
#include "platform/db/Locks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <tuple>

namespace rdesk::db {

namespace {

const QString kJournal = QStringLiteral("-journal");
const QString kLog = QStringLiteral("-wal");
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

// Renames `from` to `to` in one step, replacing `to`.
void renameReplacing(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht in %2 umbenannt werden").arg(from, to));
}

// The bytes of a file beside the damaged one (its journal, its log), and
// whether it was there at all.
std::optional<QByteArray> readCompanion(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// What the rebuild read of one file beside the damaged one (its journal, its
// log): its size (-1: there was none) and the hash of its bytes.
struct CompanionStamp
{
    qint64 size = -1;
    QByteArray hash;

    bool operator==(const CompanionStamp &) const = default;
};

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

CompanionStamp companionStamp(const std::optional<QByteArray> &bytes)
{
    return bytes ? CompanionStamp{bytes->size(), hashOf(*bytes)} : CompanionStamp{};
}

// What the damaged file held when the rebuild read it, decided by its
// contents alone: its size, the change counter of its header and the hash of
// its bytes, with the same of its journal and its write-ahead log. Where the
// file lies tells nothing: a good copy put back with its times may get the
// file's place, its inode number and its times (cp -p over it, or rm and cp
// -p, which hands the freed inode to the copy), and it is still another file.
// A write by any program changes the hash.
struct SourceStamp
{
    qint64 size = -1;
    qint64 counter = -1;
    QByteArray hash;
    CompanionStamp journal;
    CompanionStamp log;

    bool operator==(const SourceStamp &) const = default;
};

SourceStamp stampOf(const QByteArray &bytes, const std::optional<QByteArray> &journal,
                    const std::optional<QByteArray> &log)
{
    SourceStamp stamp;
    stamp.size = bytes.size();
    if (bytes.size() >= 28)
        stamp.counter = qFromBigEndian<quint32>(bytes.constData() + 24);
    stamp.hash = hashOf(bytes);
    stamp.journal = companionStamp(journal);
    stamp.log = companionStamp(log);
    return stamp;
}

// The bytes of the file with its journal played back: they hold the state
// before a write that never finished. Played back on a copy in the work
// folder, so that nothing ever writes to the damaged file; the copy is made
// of the bytes read, so the file is read once.
QByteArray withJournalPlayedBack(const QByteArray &file, const QByteArray &journal, const QString &work)
{
    const QString copy = QDir(work).filePath(kCopy);
    QByteArray bytes = file;
    const auto write = [](const QString &name, const QByteArray &content) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    if (write(copy, file) && write(copy + kJournal, journal)) {
        sqlite3 *handle = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle);
        bytes = ReadWholeFile(copy);
    }
    QFile::remove(copy);
    QFile::remove(copy + kJournal);
    return bytes;
}

// What the rebuild reads of the damaged file: its bytes as the engine would
// read them (a journal played back, and the transactions of a write-ahead log
// that another program wrote in WAL mode over them), and the stamp of what was
// read. `held`: the file's write lock, through which the file is read.
struct DamagedSource
{
    QByteArray bytes;
    SourceStamp stamp;
    std::optional<CutOffWrite> cutOff;
};

DamagedSource readDamaged(const QString &folder, const QString &work, const EngineWriteLock *held)
{
    DamagedSource source;
    const QString file = Database::filePathFor(folder);
    const QByteArray raw = held ? held->bytes() : ReadWholeFile(file);
    const std::optional<QByteArray> journal = readCompanion(file + kJournal);
    const std::optional<QByteArray> log = readCompanion(file + kLog);
    source.stamp = stampOf(raw, journal, log);
    source.bytes = journal ? withJournalPlayedBack(raw, *journal, work) : raw;
    if (log)
        source.bytes = fileformat::WithLogApplied(source.bytes, *log);
    // A journal or log set aside before the first connection, because the
    // engine would have dropped or played it wrongly, is played back here as
    // far as it can be read; never one not tied to the file (written for
    // another state of it), and never over a file written or put back since
    // it was set aside, nor beside another write's journal or log.
    std::optional<CutOffWrite> cutOff = CutOffFor(folder, raw);
    if (cutOff && (journal || log)) {
        cutOff->fileChanged = true;
        cutOff->whole = false;
    }
    if (cutOff && !cutOff->fileChanged) {
        const QByteArray aside = ReadWholeFile(cutOff->aside);
        if (cutOff->kind == CutOffWrite::Kind::Journal) {
            const journal::Reading reading = journal::Read(raw, aside);
            if (!reading.rolledBack.isEmpty())
                source.bytes = reading.rolledBack;
        } else if (cutOff->kind == CutOffWrite::Kind::Log) {
            source.bytes = fileformat::WithLogApplied(raw, aside);
        }
    }
    source.cutOff = cutOff;
    return source;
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

QJsonObject toJson(const SourceStamp &stamp)
{
    // as texts: a JSON number does not hold every 64-bit integer exactly
    return QJsonObject{{QStringLiteral("size"), QString::number(stamp.size)},
                       {QStringLiteral("counter"), QString::number(stamp.counter)},
                       {QStringLiteral("hash"), QString::fromLatin1(stamp.hash.toHex())},
                       {QStringLiteral("journalSize"), QString::number(stamp.journal.size)},
                       {QStringLiteral("journalHash"), QString::fromLatin1(stamp.journal.hash.toHex())},
                       {QStringLiteral("logSize"), QString::number(stamp.log.size)},
                       {QStringLiteral("logHash"), QString::fromLatin1(stamp.log.hash.toHex())}};
}

// The stamp a record names. A record of an earlier version named the file by
// where it lay, without the hash of its bytes: its stamp has no hash, and so
// matches no file, never the one in place.
std::optional<SourceStamp> stampFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    SourceStamp stamp;
    bool sized = false;
    bool counted = false;
    stamp.size = o.value(QLatin1String("size")).toString().toLongLong(&sized);
    stamp.counter = o.value(QLatin1String("counter")).toString().toLongLong(&counted);
    if (!sized || !counted)
        return std::nullopt;
    const auto number = [&](const char *name) {
        bool ok = false;
        const qint64 n = o.value(QLatin1String(name)).toString().toLongLong(&ok);
        return ok ? n : qint64(-1);
    };
    const auto hash = [&](const char *name) {
        return QByteArray::fromHex(o.value(QLatin1String(name)).toString().toLatin1());
    };
    stamp.hash = hash("hash");
    stamp.journal = CompanionStamp{number("journalSize"), hash("journalHash")};
    stamp.log = CompanionStamp{number("logSize"), hash("logHash")};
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

// The user versions of the tables of a file, as the rows of its table list
// give them: its tables are made and converted from the same templates, so
// they share them; a row that says otherwise (a damaged byte) gives way to
// what most rows say. The same for a locale where a row names none the
// program offers. Empty without rows.
struct SharedProperties
{
    int locale = 0;
    int userMajor = 0;
    int userMinor = 0;
};

std::optional<SharedProperties> sharedProperties(const SalvagedFile &found, const QList<TableDef> &defs)
{
    QMap<std::tuple<int, int, int>, int> votes;
    for (const TableDef &def : defs) {
        const QVector<QVariant> meta = found.meta.value(def.name.toLower());
        if (meta.size() < 6)
            continue;
        bool integers = true;
        for (int i = 1; i <= 3; ++i)
            integers = integers && meta.at(i).typeId() == QMetaType::LongLong;
        if (integers)
            ++votes[std::make_tuple(meta.at(1).toInt(), meta.at(2).toInt(), meta.at(3).toInt())];
    }
    std::optional<SharedProperties> shared;
    int most = 0;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            shared = SharedProperties{std::get<0>(it.key()), std::get<1>(it.key()), std::get<2>(it.key())};
        }
    }
    return shared;
}

// The table list's row of a table: its locale where the program offers it,
// the user versions the file's tables share, and the table's AutoInc
// counter.
void restoreProperties(Database &target, const QString &name, const QVector<QVariant> &meta,
                       const std::optional<SharedProperties> &shared)
{
    if (shared) {
        TableProperties props = target.tableProperties(name);
        const bool ownLocale = meta.size() >= 6 && meta.at(1).typeId() == QMetaType::LongLong
                               && localeAvailable(meta.at(1).toInt());
        props.locale = ownLocale ? meta.at(1).toInt() : shared->locale;
        props.userMajor = shared->userMajor;
        props.userMinor = shared->userMinor;
        target.setTableProperties(name, props);
    }
    if (meta.size() >= 6)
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
    QJsonObject o{{QStringLiteral("setAside"), QFileInfo(result.setAside).fileName()},
                  {QStringLiteral("sourceRead"), result.sourceRead},
                  {QStringLiteral("tables"), tables},
                  {QStringLiteral("source"), toJson(source)}};
    if (result.cutOff)
        o.insert(QStringLiteral("cutOff"),
                 QJsonObject{{QStringLiteral("kind"), int(result.cutOff->kind)},
                             {QStringLiteral("aside"), QFileInfo(result.cutOff->aside).fileName()},
                             {QStringLiteral("whole"), result.cutOff->whole},
                             {QStringLiteral("changed"), result.cutOff->fileChanged}});
    return o;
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
    const QJsonDocument document = QJsonDocument::fromJson(ReadWholeFile(file), &error);
    const QJsonObject o = document.object();
    const QString aside = o.value(QStringLiteral("setAside")).toString();
    const std::optional<SourceStamp> source = stampFromJson(o.value(QStringLiteral("source")));
    // only a name of this folder's own set-aside files
    if (error.error != QJsonParseError::NoError || !source || !o.value(QStringLiteral("tables")).isArray()
        || !aside.startsWith(Database::FileName + SetAsideEnding) || aside.contains(u'/'))
        return std::nullopt;
    Record record;
    record.source = *source;
    RebuildResult &result = record.result;
    result.setAside = QDir(folder).filePath(aside);
    result.sourceRead = o.value(QStringLiteral("sourceRead")).toBool();
    const QJsonObject cut = o.value(QStringLiteral("cutOff")).toObject();
    const QString journalAside = cut.value(QStringLiteral("aside")).toString();
    if (!journalAside.isEmpty() && !journalAside.contains(u'/'))
        result.cutOff = CutOffWrite{CutOffWrite::Kind(qBound(0, cut.value(QStringLiteral("kind")).toInt(), 2)),
                                    QDir(folder).filePath(journalAside), cut.value(QStringLiteral("whole")).toBool(),
                                    cut.value(QStringLiteral("changed")).toBool()};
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
    SyncToDisk(file);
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
    for (const QString &companion : FileCompanions) {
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
// they move first and the file is renamed. The caller holds the damaged
// file's write lock (EngineWriteLock) throughout.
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
    SyncToDisk(folder);
    step("aside");
    moveCompanions(file, aside);
    SyncToDisk(folder);
    step("journal");
    renameReplacing(fresh, file);
    SyncToDisk(folder);
    // the journal of a cut-off write set aside before belonged to the file
    // set aside now
    ForgetCutOff(folder);
    step("placed");
}

// The file whose rows the rebuild read: the file in place, or, renamed aside
// before, the set-aside file.
QString sourceFile(const QString &folder, const QString &aside)
{
    const QString file = Database::filePathFor(folder);
    return QFileInfo::exists(file) ? file : aside;
}

// The stamp of the file that `lock` holds, with its journal and its log
// found beside the first of `names` that has them (they move aside before
// the new file comes).
SourceStamp stampNow(const EngineWriteLock &lock, const QStringList &names)
{
    const auto companion = [&](const QString &suffix) {
        for (const QString &name : names) {
            if (std::optional<QByteArray> bytes = readCompanion(name + suffix))
                return bytes;
        }
        return std::optional<QByteArray>();
    };
    return stampOf(lock.bytes(), companion(kJournal), companion(kLog));
}

enum class Placement {
    Placed,
    Changed, // the file was written since it was read: nothing changed
    LogOpen, // a program in WAL mode has the file open: nothing changed
};

// Puts the complete new file in place (putInPlace) while `lock` holds the
// damaged file, when that is still what the rebuild read; then compares the
// set-aside file once more: a write that landed after the reading all the
// same (a program that takes no locks) is there alone, and the outcome names
// it. A program in WAL mode that has the file open writes past the engine's
// write lock into the log it opened, wherever the file and its log are moved:
// the file is never moved from under it (and no program begins to read while
// it is moved: the pending lock).
Placement placeIfUnchanged(const QString &folder, RebuildResult &result, const SourceStamp &source,
                           EngineWriteLock &lock)
{
    const QString file = Database::filePathFor(folder);
    if (stampNow(lock, {file, result.setAside}) != source)
        return Placement::Changed;
    if (!lock.holdPending() || LogInUse(sourceFile(folder, result.setAside)))
        return Placement::LogOpen;
    putInPlace(folder, result, source);
    lock.releasePending();
    result.setAsideChanged = stampNow(lock, {result.setAside}) != source;
    return Placement::Placed;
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
    SyncToDisk(work);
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
        SyncToDisk(folder);
        step("finished");
        removeFinished(dir.filePath(kFinished));
    }
    SyncToDisk(folder);
}

// Builds the new file of `folder` from the rows of its damaged file in the
// work folder, which is complete ("~rebuild") when it returns; what the
// damaged file held when read. The work folder is gone on a failure.
// `held`: the damaged file's write lock, held from before the reading.
SourceStamp buildNewFile(const QString &folder, const QList<TableDef> &defs, RebuildResult &result,
                         const EngineWriteLock *held, const RebuildComplete &complete)
{
    const QDir dir(folder);
    const QString building = dir.filePath(kBuilding);
    paths::removeTree(building);
    if (!QDir().mkpath(building))
        throw EDatabaseError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(building));
    SyncToDisk(folder);
    step("begun");

    const QString file = Database::filePathFor(folder);
    try {
        const DamagedSource source = readDamaged(folder, building, held);
        const SalvagedFile found = SalvageFile(source.bytes, defs);
        step("read");
        {
            std::shared_ptr<Database> target = Database::open(building, true);
            Transaction transaction(*target);
            const std::optional<SharedProperties> shared = sharedProperties(found, defs);
            for (int i = 0; i < defs.size(); ++i) {
                const TableDef &def = defs.at(i);
                const QString key = def.name.toLower();
                target->createTable(def);
                result.tables << writeTable(*target, def, found.tables.at(i), found.rowIdCounters.value(key));
                // rows the cut-off write had changed on pages its journal
                // could not give back: no count is exact
                if (source.cutOff && !source.cutOff->whole)
                    result.tables.last().lostExact = false;
                restoreProperties(*target, def.name, found.meta.value(key), shared);
            }
            if (complete)
                complete(*target);
            step("writing");
            transaction.commit();
        }
        step("written");
        result.sourceRead = found.schemaRead || result.rowsRescued() > 0;
        result.cutOff = source.cutOff;
        result.setAside = SetAsideName(folder);
        writeRecord(QDir(building).filePath(kRecord), result, source.stamp);
        SyncToDisk(QDir(building).filePath(Database::FileName));
        SyncToDisk(building);
        if (!QDir().rename(building, dir.filePath(kBuilt)))
            throw EDatabaseError(QStringLiteral("Der Ordner %1 kann nicht umbenannt werden").arg(building));
        SyncToDisk(folder);
        return source.stamp;
    } catch (...) {
        // nothing but the work folder has changed
        paths::removeTree(building);
        throw;
    }
}

[[noreturn]] void throwLockedByAnother(const QString &file)
{
    throw EDBEngineError(ErrLocked, file,
                         QStringLiteral("Die Datei wird von einem anderen Programm geschrieben; die Reparatur kann nicht "
                                        "abgeschlossen werden"));
}

[[noreturn]] void throwLogOpen(const QString &file)
{
    throw EDBEngineError(ErrLocked, file,
                         QStringLiteral("Ein anderes Programm hat die Datei im WAL-Modus geoeffnet; die Reparatur kann "
                                        "erst abgeschlossen werden, wenn es sie geschlossen hat"));
}

} // namespace

int RebuildResult::rowsRescued() const
{
    int rows = 0;
    for (const TableRescue &t : tables)
        rows += t.rescued;
    return rows;
}

void SetRebuildStepHook(std::function<void(const char *)> hook)
{
    stepHook() = std::move(hook);
}

RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs, const RebuildDone &done,
                              const RebuildComplete &complete)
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
        // The file's write lock is taken after the reading, for the last
        // comparison, and held until the new file is in place: another
        // program that writes the file outside this program's locks (a
        // script, an entry system) cannot commit in between, and a write it
        // committed since the reading gets the file read again. The last
        // reading holds the lock from before it reads, so that a program
        // that keeps writing waits for the repair instead of making it fail
        // at every start.
        const bool last = reading == kReadings;
        std::unique_ptr<EngineWriteLock> lock;
        if (last) {
            lock = std::make_unique<EngineWriteLock>(file);
            if (!lock->take())
                throwLockedByAnother(file);
        }
        RebuildResult result;
        const SourceStamp source = buildNewFile(folder, defs, result, lock.get(), complete);
        step("complete");
        if (!lock)
            lock = std::make_unique<EngineWriteLock>(file);
        const Placement placed =
            last || lock->take() ? placeIfUnchanged(folder, result, source, *lock) : Placement::Changed;
        if (placed == Placement::Placed) {
            lock.reset();
            finish(folder, result, done);
            return result;
        }
        lock.reset();
        paths::removeTree(dir.filePath(kBuilt));
        SyncToDisk(folder);
        if (placed == Placement::LogOpen)
            throwLogOpen(file);
        if (last)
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
        SyncToDisk(folder);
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
        SyncToDisk(folder);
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
        SyncToDisk(folder);
        return InterruptedRebuild::Cleared;
    }
    RebuildResult result = record->result;
    if (QFileInfo::exists(fresh)) {
        // compared and put in place under the write lock of the file read
        const QString read = sourceFile(folder, result.setAside);
        EngineWriteLock lock(read);
        if (!lock.take())
            throwLockedByAnother(read);
        const Placement placed = placeIfUnchanged(folder, result, record->source, lock);
        if (placed == Placement::LogOpen)
            throwLogOpen(read);
        if (placed == Placement::Changed) {
            removeSecondLink(folder, result.setAside);
            paths::removeTree(built);
            SyncToDisk(folder);
            return InterruptedRebuild::Discarded;
        }
    } else if (QFileInfo::exists(result.setAside)) {
        // in place before: the set-aside file is compared all the same
        EngineWriteLock aside(result.setAside);
        result.setAsideChanged = stampNow(aside, {result.setAside}) != record->source;
    }
    finish(folder, result, done);
    return InterruptedRebuild::Finished;
}

bool RebuildRunsElsewhere(const QString &folder, const QStringList &tables)
{
    const QDir dir(folder);
    if (!paths::entryExists(dir.filePath(kBuilding)) && !paths::entryExists(dir.filePath(kBuilt)))
        return false;
    // a table another program holds for itself alone: the repair's (or the
    // settling's) sole access, which a desk that merely has the file open
    // never takes
    for (const QString &name : tables) {
        try {
            LockRegistry::acquire(folder, name, LockMode::Shared);
        } catch (const EDBEngineError &) {
            return true;
        }
    }
    return false;
}

} // namespace rdesk::db
