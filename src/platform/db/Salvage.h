#pragma once
// Rescue of the rows of a damaged database file: the rows that can still be
// read, table by table, and the rebuild of a whole file into a new one.

#include "platform/db/TableDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace rdesk::db {

class Database;

struct ReadableRowSet
{
    QStringList columns;            // the table's fields, then "_rid" and "_ver"
    QList<QVector<QVariant>> rows;  // in row id order
};

// Every row of `table` that can still be read: the rows are read in id
// order; where a damaged page stops the read, the ids behind it are tried
// one by one up to the highest id handed out. Raises when not even the
// table's structure can be read. Runs outside a transaction.
ReadableRowSet ReadableRows(Database &database, const QString &table);
// The same for a table whose structure the caller has.
ReadableRowSet ReadableRows(Database &database, const TableDef &def);

struct RebuildResult
{
    QString setAside;      // where the damaged file now lies
    bool sourceRead = false; // false: the set-aside file could not be opened at all
    int rowsRescued = 0;
    QStringList lost;      // tables of which nothing could be read
};

// The name under which the damaged database file of `folder` is set aside:
// "rdesk.db.damaged", or "rdesk.db.damaged2", "...3" when that exists; an
// earlier set-aside file is never replaced.
QString SetAsideName(const QString &folder);

// Rebuilds the database file of `folder` into a new file: the file (with
// its journal) is set aside under SetAsideName, a new file gets the tables
// of `defs` (empty), and every row still readable in the set-aside file is
// copied into them, field by field of the same name. No one may hold the
// folder's database while this runs; raises EDatabaseError when someone does
// or the new file cannot be made (the damaged file is then put back).
RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs);

} // namespace rdesk::db
