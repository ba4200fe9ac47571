// The rebuild of a damaged database file from the rows its rescue found
// (see Salvage.h).

#include "platform/db/Salvage.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace rdesk::db {

namespace {

const QString kSetAside = QStringLiteral(".damaged");
const QString kJournal = QStringLiteral("-journal");

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of the set-aside file. A journal beside it holds the state
// before a write that never finished: it is played back first, on a copy,
// so that nothing ever writes to the set-aside file.
QByteArray setAsideBytes(const QString &folder, const QString &setAside)
{
    if (!QFileInfo::exists(setAside + kJournal))
        return readAll(setAside);
    const QString work = QDir(folder).filePath(QStringLiteral("~salvage"));
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const QString copy = QDir(work).filePath(Database::FileName);
    QByteArray bytes;
    if (QFile::copy(setAside, copy) && QFile::copy(setAside + kJournal, copy + kJournal)) {
        sqlite3 *handle = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle);
        bytes = readAll(copy);
    } else {
        bytes = readAll(setAside);
    }
    QDir(work).removeRecursively();
    return bytes;
}

// The key of a row by the fields of the table's primary index.
QString keyOfRow(const SalvagedTable &table, const QVector<QVariant> &row, const QStringList &keyFields)
{
    QStringList key;
    for (const QString &field : keyFields) {
        const int at = int(table.columns.indexOf(field));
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
    QStringList columns, marks;
    QList<int> from;
    for (int c = 0; c < found.columns.size(); ++c) {
        const QString &name = found.columns.at(c);
        const bool own = name == QLatin1String("_rid") || name == QLatin1String("_ver");
        const FieldDef *f = def.field(name);
        if (!own && !f)
            continue;
        columns << quoteIdent(own ? name : f->name);
        marks << QStringLiteral("?");
        from << c;
    }
    QSqlQuery write = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(quoteIdent(def.name), columns.join(QStringLiteral(", ")),
                                              marks.join(QStringLiteral(", "))),
                                     def.name);
    const int rid = int(found.columns.indexOf(QStringLiteral("_rid")));
    QSet<qint64> written;
    QHash<qint64, QString> refused;
    qint64 highest = counter;
    for (const QVector<QVariant> &row : found.rows) {
        const qint64 id = row.at(rid).toLongLong();
        highest = qMax(highest, id);
        for (int i = 0; i < from.size(); ++i)
            write.bindValue(i, row.at(from.at(i)));
        try {
            target.exec(write, def.name);
            written.insert(id);
        } catch (const EDBEngineError &) {
            // a row the new table refuses (a key twice) is lost, and said so
            refused.insert(id, keyOfRow(found, row, rescue.keyFields));
        }
    }
    write.finish();
    QList<qint64> lost;
    for (qint64 id : found.knownRowIds) {
        highest = qMax(highest, id);
        if (!written.contains(id))
            lost << id;
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        if (!found.knownRowIds.contains(it.key()))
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

RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs)
{
    const QString file = Database::filePathFor(folder);
    const QString journal = file + kJournal;
    // nobody may work on the tables while their file is replaced
    std::vector<TableLockHandle> locks;
    for (const TableDef &def : defs)
        locks.push_back(LockRegistry::acquire(folder, def.name, LockMode::Sole));
    RebuildResult result;
    result.setAside = SetAsideName(folder);
    if (!QFile::rename(file, result.setAside))
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht umbenannt werden").arg(file));
    // a journal left beside the damaged file belongs to it
    if (QFileInfo::exists(journal))
        QFile::rename(journal, result.setAside + kJournal);
    std::shared_ptr<Database> target;
    const auto putBack = [&] {
        target.reset();
        QFile::remove(file);
        QFile::remove(journal);
        QFile::rename(result.setAside, file);
        if (QFileInfo::exists(result.setAside + kJournal))
            QFile::rename(result.setAside + kJournal, journal);
    };
    try {
        // someone of this program still holding the old file would be handed it again here
        Database::open(folder);
        putBack();
        throw EDatabaseError(QStringLiteral("Die Datei %1 ist noch geoeffnet").arg(file));
    } catch (const EDBEngineError &) {
    }
    try {
        const SalvagedFile found = SalvageFile(setAsideBytes(folder, result.setAside), defs);
        target = Database::open(folder, true);
        Transaction transaction(*target);
        for (int i = 0; i < defs.size(); ++i) {
            const TableDef &def = defs.at(i);
            const QString key = def.name.toLower();
            target->createTable(def);
            result.tables << writeTable(*target, def, found.tables.at(i), found.rowIdCounters.value(key));
            if (found.meta.contains(key))
                restoreProperties(*target, def.name, found.meta.value(key));
        }
        transaction.commit();
        result.sourceRead = found.schemaRead || result.rowsRescued() > 0;
    } catch (...) {
        putBack();
        throw;
    }
    return result;
}

} // namespace rdesk::db
