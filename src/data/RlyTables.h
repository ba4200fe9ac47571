#pragma once
// Structures of the event tables and the archive tables.
//
// The twelve event tables live in every event folder, the five archive
// tables in the data folder's "Archive" folder. Both are created from the
// empty template tables of the data folder's "DB" folder, which are in turn
// made from these definitions; older data is restructured to them.
//
// Primary keys are the natural keys (IdNr, KatNr, ClubNr, BahnNr, CodeNr,
// BoardNumber, SIKartenNr); the named indexes are those the windows and
// routines select by name.

#include "platform/db/TableDef.h"

namespace rdesk::db {
class Database;
}

#include <QList>
#include <QString>

namespace rdesk {

enum class TableSet { Event, Archive };

// The event tables in list order: Teiln, TeilnSt, SITeiln, SIStation,
// SIPunch, Adress, Bahnen, BahnTeil, PosBes, PosReserv, Club, Kat.
const QList<db::TableDef> &EventTableDefs();
// The archive tables in list order: ArTeiln, ArAdress, ArClub, ArKat, SILost.
const QList<db::TableDef> &ArchiveTableDefs();
const QList<db::TableDef> &TableDefs(TableSet set);
// The definition of an event or archive table (name without regard to letter
// case); nullptr for an unknown name.
const db::TableDef *TableDefByName(const QString &name);

// Makes the template tables of `set` in the database of `folder` (folder and
// file are created when missing): every table of the set that the database
// does not hold yet is created empty from its definition; existing tables
// are left as they are. Returns the number of tables created. Engine errors
// pass on as db::EDBEngineError.
int CreateTemplateDatabase(const QString &folder, TableSet set);

// Adds to the tables of `set` in `database` the columns and the named
// indexes their layout got after it first shipped (an event of the current
// data version made before, or its template): the columns empty, the
// indexes made from the rows, all in one transaction; every row and every
// other column stays as it is. Returns the number of columns and indexes
// added. Engine errors pass on (a desk that holds the file: the next
// opening tries again).
int AddLaterColumns(db::Database &database, TableSet set);

} // namespace rdesk
