#pragma once
// The dataset layer: tables as the program's windows and routines use them.
//
// Model, for developers building on it:
//
// - Database: one SQLite file ("rdesk.db") per folder; the folder is the
//   "database name" of a table. One connection per file and process, rollback
//   journal, the busy wait for other programs' locks (LockWait.h), the text
//   collations registered. Tables carry two hidden columns: "_rid" (the row
//   id, stable; bookmarks are row ids) and "_ver" (the row version, raised by
//   every update).
// - TableDef: fields (String(size), Smallint, Integer, Boolean, Float,
//   Currency, Date, DateTime as day numbers from 30 December 1899, AutoInc)
//   and named indexes ("" = primary, unique). The file itself records them.
//   A longer text is cut to its size before the first character that does
//   not fit whole; an AutoInc counter ends at the highest 32-bit integer.
// - Table: a cursor over one table. On Open it reads, in the order of the
//   current index and under the current range and filter, the ids and index
//   keys of its rows; values are fetched in blocks into a row cache. RecNo is
//   the 1-based position in that list. Refresh reads the list again (other
//   cursors' and programs' posts become visible) and keeps the current row.
//   Any other reload of the list (range, filter, index) of a cursor that is
//   stale (Table::Stale) reads its rows again as well.
// - Index: SetIndexName / SetIndexFieldNames choose the order; text keys
//   compare without regard to letter case with umlauts next to their base
//   letter (Collation.h). FindKey/FindNearest and Locate on a prefix of the
//   index search the keys in memory; other Locates run as SQL.
// - Range: SetRange(from, to) on a prefix of the index fields, also compound
//   ((team, 1)..(team, 10)). Filter: a parsed text (Filter.h) whose values are
//   bound parameters, plus an optional record callback. A posted row that no
//   longer passes range or filter leaves the cursor, which moves to its
//   neighbour.
// - Writes: Edit/Insert/Append fill a record buffer; Post writes it at once
//   (committed, visible to other computers) or inside an open Transaction.
//   An update or delete of a row whose version changed since it was read
//   raises EDBEngineError ErrRecordChanged (8708) and overwrites nothing.
// - Locks: "<Table>.lck" files in the folder with flock (Locks.h): shared for
//   normal opens, exclusive for exclusive opens and table locks; refusals
//   raise the engine error for exclusive access.
// - Errors: EDBEngineError carries the engine code (DbError.h) that the
//   program turns into its messages; other dataset errors are EDatabaseError.
// - Transactions: Transaction guards group posts (one commit, or none). A
//   rollback marks every cursor stale (they read their rows again when they
//   reload) and keeps the row ids and versions it handed out: a cursor left
//   on an undone row is refused its next edit or delete, whatever it did not
//   refresh, and never hits a row written later. The numbers are kept
//   before the write lock goes; when they cannot be (a reader of the file
//   stays beyond the wait, a disk error), the cursors that read the undone
//   rows are refused their edits and deletes of them all the same.
// - Writers' turns: a program waiting for the file's write lock claims its
//   turn on "rdesk.db.lck" (LockWait.h), so that another program writing
//   without pause cannot keep it out beyond the busy wait.
// - Reads that a cursor repeats (ids, row blocks, searches) and its row
//   writes run as prepared statements straight on the connection's SQLite
//   handle (RawStatement.h); the connection keeps the statements of its
//   single-value questions (Database::scalar) and, in its statement cache
//   (StatementCache.h), of its writes (execute) and of the cursors' orders
//   and searches, by their text; schema changes use QSqlQuery. Everything
//   runs on the GUI thread.
// - MemTable: the same cursor over rows held in memory, with SortOnFields.

#include "platform/db/Collation.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Filter.h"
#include "platform/db/Locks.h"
#include "platform/db/MemTable.h"
#include "platform/db/RawStatement.h"
#include "platform/db/Table.h"
#include "platform/db/TableDef.h"
