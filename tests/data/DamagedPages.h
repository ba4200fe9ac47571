#pragma once
// Damage to a database file, page by page, for the tests of its repair. The
// pages of a table are found by the engine's own page statistics (the dbstat
// table), not by the program's reading of the file.

#include "platform/db/Database.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace rdesk::test {

struct TablePage
{
    quint32 number = 0;
    QString kind; // "internal", "leaf" (dbstat's page types)
    QString path; // "/" the root, "/000/" its first child, ...
    int cells = 0;
};

// The b-tree pages of table or index `name` in the database of `folder`,
// root first.
inline QList<TablePage> PagesOf(const QString &folder, const QString &name)
{
    QList<TablePage> pages;
    auto dbase = db::Database::open(folder);
    QSqlQuery q = dbase->run(QStringLiteral("SELECT pageno, pagetype, path, ncell FROM dbstat WHERE name = ? "
                                            "AND pagetype <> 'overflow' ORDER BY path"),
                             {name});
    while (q.next())
        pages << TablePage{q.value(0).toUInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()};
    q.finish();
    return pages;
}

// The names of the indexes of table `name`.
inline QStringList IndexesOf(const QString &folder, const QString &name)
{
    QStringList names;
    auto dbase = db::Database::open(folder);
    QSqlQuery q = dbase->run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"),
                             {name});
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    return names;
}

inline int PageSizeOf(const QString &folder)
{
    return db::Database::open(folder)->scalar(QStringLiteral("PRAGMA page_size")).toInt();
}

// Overwrites page `number` of `file` with bytes of no meaning (the same for
// the same seed).
inline void OverwritePage(const QString &file, int pageSize, quint32 number, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray junk(pageSize, Qt::Uninitialized);
    for (char &c : junk)
        c = char(random.bounded(256));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(number - 1) * pageSize));
    ASSERT_EQ(f.write(junk), pageSize);
}

} // namespace rdesk::test
