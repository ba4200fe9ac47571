#pragma once
// Rescue of the rows of a damaged database file and the rebuild of the file
// from them.
//
// The rows are read page by page from the file's bytes (FileFormat.h), not
// through the engine, which gives up on a table at its first damaged page:
// every table is walked down its b-tree as far as its pages can be read;
// the table leaf pages that no readable tree reaches (below a damaged root
// or interior page) are then given to the damaged table whose rows they
// hold, told by the shape of their records (number and kinds of the values
// against the table's columns) and by the row ids the table's indexes know.
// Pages of the free list are never read as rows: a deleted row stays
// deleted. The indexes also tell which rows existed and were not found: a
// tree that reads whole but lacks rows that two of the table's indexes name
// (a page of it holding a copy of another of its pages) is no whole tree,
// and those rows are looked for among the stray pages.
//
// Nothing the damage could have changed is trusted: a table is read with
// the columns of its definition in `defs` (the program's own layout); the
// definition stored in the file counts only where it describes a layout of
// other columns under which the table's tree reads at least as many rows.
// The header's page size, reserved bytes and text encoding count only as far
// as the pages agree (FileFormat.h).

#include "platform/db/Journal.h"
#include "platform/db/TableDef.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

namespace rdesk::db {

class Database;

// What the rescue found of one table.
struct SalvagedTable
{
    QString name;                  // the definition's name
    QStringList columns;           // the columns read, in record order ("_rid" holds the row id)
    QList<QVector<QVariant>> rows; // values in `columns` order, in row id order
    QSet<qint64> knownRowIds;      // rows known to have existed (its tree and its indexes)
    bool allKnown = false;         // knownRowIds holds every row the table had
    QHash<qint64, QString> keys;   // primary key of a known row, as its primary index holds it
    QSet<qint64> indexedRowIds;    // rows the table's own indexes name (a read row not among them: its row id damaged)
    bool treeIntact = false;       // every page and cell of its tree was read
};

struct SalvagedFile
{
    bool schemaRead = false;                  // the list of the file's tables could be read
    QList<SalvagedTable> tables;              // one per definition, in their order
    QHash<QString, QVector<QVariant>> meta;   // rows of the program's table list, by table (lower case)
    QHash<QString, qint64> rowIdCounters;     // the engine's row id counters, by table (lower case)
};

// Reads every row that can be read from the bytes of a database file, for
// each table of `defs` (by name; a table the file's table list no longer
// names is found by the shape of its rows).
SalvagedFile SalvageFile(const QByteArray &bytes, const QList<TableDef> &defs);

// A column of the damaged file that no field of the new table takes, with
// the number of rows that held a value in it: those values are lost.
struct LostColumn
{
    QString name;
    int values = 0;
};

// The outcome of a rebuild for one table.
struct TableRescue
{
    QString name;
    int rescued = 0;         // rows in the new file
    int lost = 0;            // rows known to have existed that are not
    bool lostExact = true;   // false: rows beyond `lost` may be lost (pages nobody can account for)
    QStringList keyFields;   // the primary key's fields
    QStringList lostKeys;    // their values in the lost rows, as far as known
    QList<LostColumn> lostColumns;
};

struct RebuildResult
{
    QString setAside;        // where the damaged file now lies
    bool sourceRead = false; // false: nothing of the set-aside file could be read
    // The set-aside file was written after the rebuild read it (by a program
    // that takes no locks): what was written then is in it alone.
    bool setAsideChanged = false;
    // A write cut off half way whose journal or log the engine would have
    // dropped or played wrongly (SetAsideUnsoundJournal): played back as far
    // as it could be read; where it lies. Unless all of it was played back,
    // no table's count is exact.
    std::optional<CutOffWrite> cutOff;
    QList<TableRescue> tables;
    int rowsRescued() const;
};

// Called with the outcome once the new file is in place; the rebuild counts
// as finished when it returns.
using RebuildDone = std::function<void(const RebuildResult &)>;
// Called with the new file inside the transaction that fills it: what the
// file carries beyond the tables of `defs` (an index kept outside their
// definitions) is put in place before the file is.
using RebuildComplete = std::function<void(Database &)>;

// Rebuilds the database file of `folder` into a new file: with sole access to
// every table of `defs`, a new file is built in a work folder beside the
// damaged one ("~rebuild.part") with the tables of `defs`, and every row
// rescued from the damaged file (SalvageFile; with its journal played back
// and the transactions of its write-ahead log read) is copied into them,
// field by field of the same name (or of that name + "1"), in one
// transaction; the tables keep their counters and locales, and the user
// versions that the file's tables share (what most rows of its table list
// say: a row that says otherwise was damaged; so for a locale the program
// does not offer). Only
// when the new file is complete (the work folder renamed to "~rebuild", with
// the outcome and what the damaged file held when read: its size, change
// counter and the hash of its bytes, and of its journal and log) and the
// damaged file still holds what was read (a program outside this program's
// locks may have written it: then it is read again, at most three times, the
// last time under the engine's write lock from before the reading) is the
// damaged file set aside under SetAsideName (Journal.h; with its journal,
// log and the log's index) and the new file renamed into its place, under the engine's
// write lock on the damaged file from the last comparison on (other programs
// of the engine wait meanwhile; one that kept the file open is refused its
// next write, since the file has moved);
// `done` is then told, and the work folder removed. A process that dies on the way leaves either the
// damaged file in place or the complete new file: FinishInterruptedRebuild
// puts things right. Raises EDatabaseError when a table is in use here or on
// another computer, another program keeps the file locked beyond the busy
// wait (ErrLocked), a program in WAL mode has the file open (ErrLocked: it
// would go on writing into the log it opened, set aside with the file), or
// the new file cannot be made (the damaged file then stays in place).
RebuildResult RebuildDatabase(const QString &folder, const QList<TableDef> &defs, const RebuildDone &done = {},
                              const RebuildComplete &complete = {});

// True when a rebuild of the file of `folder` is running in another program
// now (or being finished there): its work folder is there, and another
// program holds one of the tables `tables` for itself alone.
bool RebuildRunsElsewhere(const QString &folder, const QStringList &tables);

enum class InterruptedRebuild {
    None,      // no rebuild was interrupted
    Undone,    // the new file was not complete: the damaged file stays in place
    Finished,  // the complete new file has been put in place (`done` was told)
    Discarded, // the file in place was written since it was read: it stays, the new file is gone
    Cleared,   // a leftover without its record (what was rescued, from what) was removed; the file in place stays
};

// A rebuild of the file of `folder` that a crash or a kill interrupted, found
// by its work folder, is finished (the new file was complete and the file in
// place still holds what its rows were read from; compared and put in place
// under the engine's write lock on it, as RebuildDatabase does) or undone (it was not
// complete), with sole access to the tables `tables`; the work folders are
// looked at again once the tables are held. Raises the engine's error when a
// table is in use.
InterruptedRebuild FinishInterruptedRebuild(const QString &folder, const QStringList &tables,
                                            const RebuildDone &done);

// The definitions between a CREATE statement's brackets, split at the commas
// outside nested brackets and quotes. `quotes` names the characters that open
// a quoted run ("[" closes at "]", the others at themselves): a reader of a
// damaged file passes only those it can trust to close.
QStringList SplitDefinitions(QStringView body, QStringView quotes);

// Tests: called after each step of a rebuild with its name ("begun", "read",
// "writing", "written", "complete", "aside", "journal", "placed",
// "finished", and "emptied" while the finished work folder is removed, its
// record gone), and by the settling of an interrupted one when it has found
// its work folder, before it takes the tables ("settling"). Empty: none.
void SetRebuildStepHook(std::function<void(const char *step)> hook);

} // namespace rdesk::db
