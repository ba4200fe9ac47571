#pragma once
// The definitions this program writes into a database file, as the engine
// keeps them in the file's table list (column "sql" of sqlite_master, which
// holds "CREATE TABLE" or "CREATE INDEX" and what follows the name): of a
// table, of one of its indexes, and of the program's own table list
// (Database::MetaTable). A stored definition that differs from them in any
// character was not written so by this program.

#include <QString>

namespace rdesk::db {

struct TableDef;
struct IndexDef;

QString createTableStatement(const TableDef &def);
QString createIndexStatement(const TableDef &def, const IndexDef &ix);
QString metaTableStatement();
// The columns of the program's table list, in brackets, as it is created.
QString metaTableColumns();

} // namespace rdesk::db
