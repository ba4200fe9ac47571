#include "platform/db/Salvage.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/RawStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace rdesk::db {

namespace {

bool isDamage(const EDBEngineError &e)
{
    return e.ErrorCode() == ErrFileCorrupt || e.ErrorCode() == ErrIndexCorrupt || e.ErrorCode() == ErrHeaderCorrupt;
}

// The highest row id handed out: the sequence table, else the highest id
// that can be read, else none (either may lie on a damaged page).
qint64 highestRowId(Database &database, const QString &table)
{
    for (const char *sql : {"SELECT seq FROM sqlite_sequence WHERE name = ?", "SELECT MAX(\"_rid\") FROM %1"}) {
        try {
            const QString text = QString::fromLatin1(sql).contains(QLatin1String("%1"))
                                     ? QString::fromLatin1(sql).arg(quoteIdent(table))
                                     : QString::fromLatin1(sql);
            const QVariantList params = text.contains(u'?') ? QVariantList{table} : QVariantList{};
            const qint64 v = database.scalar(text, params, table).toLongLong();
            if (v > 0)
                return v;
        } catch (const EDatabaseError &) {
        }
    }
    return 0;
}

const QString SetAsideBase = QStringLiteral(".damaged");

} // namespace

ReadableRowSet ReadableRows(Database &database, const QString &table)
{
    return ReadableRows(database, database.tableDef(table));
}

ReadableRowSet ReadableRows(Database &database, const TableDef &def)
{
    ReadableRowSet set;
    for (const FieldDef &f : def.fields)
        set.columns << f.name;
    set.columns << QStringLiteral("_rid") << QStringLiteral("_ver");
    QStringList quoted;
    for (const QString &c : set.columns)
        quoted << quoteIdent(c);
    const int n = int(set.columns.size());
    const int ridColumn = n - 2;
    qint64 last = 0;
    auto keep = [&](RawStatement &read) {
        QVector<QVariant> row(n);
        for (int c = 0; c < n; ++c)
            row[c] = read.value(c);
        set.rows << row;
        last = read.intValue(ridColumn);
    };
    const qint64 highest = highestRowId(database, def.name);
    const QString from = QStringLiteral("SELECT %1 FROM %2 ").arg(quoted.join(QStringLiteral(", ")), quoteIdent(def.name));
    for (;;) {
        try {
            RawStatement scan(database.handle(), from + QStringLiteral("WHERE \"_rid\" > ? ORDER BY \"_rid\""), def.name);
            scan.bindInt(0, last);
            while (scan.step())
                keep(scan);
            break;
        } catch (const EDBEngineError &e) {
            if (!isDamage(e))
                throw;
        }
        bool found = false;
        RawStatement one(database.handle(), from + QStringLiteral("WHERE \"_rid\" = ?"), def.name);
        for (qint64 id = last + 1; id <= highest && !found; ++id) {
            try {
                StatementReset reset(one);
                one.bindInt(0, id);
                if (one.step()) {
                    keep(one);
                    found = true;
                }
            } catch (const EDBEngineError &e) {
                if (!isDamage(e))
                    throw;
            }
        }
        if (!found)
            break;
    }
    return set;
}

QString SetAsideName(const QString &folder)
{
    const QString file = Database::filePathFor(folder);
    QString aside = file + SetAsideBase;
    for (int i = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-journal")); ++i)
        aside = file + SetAsideBase + QString::number(i);
    return aside;
}

RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs)
{
    const QString file = Database::filePathFor(folder);
    const QString journal = file + QStringLiteral("-journal");
    RebuildResult result;
    result.setAside = SetAsideName(folder);
    if (!QFile::rename(file, result.setAside))
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht umbenannt werden").arg(file));
    // a journal left beside the damaged file belongs to it
    if (QFileInfo::exists(journal))
        QFile::rename(journal, result.setAside + QStringLiteral("-journal"));
    const auto putBack = [&] {
        QFile::remove(file);
        QFile::rename(result.setAside, file);
        if (QFileInfo::exists(result.setAside + QStringLiteral("-journal")))
            QFile::rename(result.setAside + QStringLiteral("-journal"), journal);
    };
    try {
        // someone still holding the old file would be handed it again here
        Database::open(folder);
        putBack();
        throw EDatabaseError(QStringLiteral("Die Datei %1 ist noch geoeffnet").arg(file));
    } catch (const EDBEngineError &) {
    }

    // the set-aside file is read from a copy of its own, so that nothing
    // ever writes to it
    const QString work = QDir(folder).filePath(QStringLiteral("~salvage"));
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    std::shared_ptr<Database> source;
    if (QFile::copy(result.setAside, Database::filePathFor(work))) {
        if (QFileInfo::exists(result.setAside + QStringLiteral("-journal")))
            QFile::copy(result.setAside + QStringLiteral("-journal"), Database::filePathFor(work) + QStringLiteral("-journal"));
        try {
            source = Database::open(work);
            result.sourceRead = true;
        } catch (const EDatabaseError &) {
        }
    }
    try {
        std::shared_ptr<Database> target = Database::open(folder, true);
        for (const TableDef &def : defs) {
            target->createTable(def);
            if (!source)
                continue;
            ReadableRowSet rows;
            try {
                rows = ReadableRows(*source, def.name);
            } catch (const EDatabaseError &) {
                result.lost << def.name;
                continue;
            }
            // the fields of the same name; the new table may have more
            QStringList columns, marks;
            QList<int> from;
            for (int c = 0; c < rows.columns.size(); ++c) {
                const QString &name = rows.columns.at(c);
                const bool own = name == QLatin1String("_rid") || name == QLatin1String("_ver");
                const FieldDef *f = def.field(name);
                if (!own && !f)
                    continue;
                columns << quoteIdent(own ? name : f->name);
                marks << QStringLiteral("?");
                from << c;
            }
            Transaction tx(*target);
            QSqlQuery write = target->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(quoteIdent(def.name), columns.join(QStringLiteral(", ")),
                                                       marks.join(QStringLiteral(", "))),
                                              def.name);
            for (const QVector<QVariant> &row : rows.rows) {
                for (int i = 0; i < from.size(); ++i)
                    write.bindValue(i, row.at(from.at(i)));
                target->exec(write, def.name);
                ++result.rowsRescued;
            }
            write.finish();
            tx.commit();
        }
    } catch (...) {
        source.reset();
        QDir(work).removeRecursively();
        putBack();
        throw;
    }
    source.reset();
    QDir(work).removeRecursively();
    return result;
}

} // namespace rdesk::db
