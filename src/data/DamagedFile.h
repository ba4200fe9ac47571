#pragma once
// Damaged database files of an event or of the archive: the check for
// damage anywhere in the file, and its rebuild from every row that can still
// be read, with the report of what was rescued and what was lost.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace rdesk {

namespace db {
class Database;
class FileCopy;
} // namespace db

enum class DamagedFileKind { Event, Archive };

// True when the database file of `folder` is damaged: it is empty, its
// header holds a value the engine does not know (whatever the engine calls
// it), it cannot be read as a database, or the engine's full integrity check
// finds damage anywhere in it (the pages, every index against its table, the
// engine's and the program's own tables), or a stored definition of the
// tables `tables` that the program knows, of their indexes or of the
// program's own table list differs in any character from what the program
// writes there (a readable file whose meaning changed: a column's name, type
// or size, a default, an index's columns, collation or condition). The
// forms an earlier layout of the program leaves (a column or an index added
// since, missing or added at the table's end) are no damage. A missing file
// is no damage; a file another program holds locked throws ETablesLocked.
bool DatabaseFileDamaged(const QString &folder, const QStringList &tables = {});

// The database file of a folder read once for the checks of an opening
// (db::FileCopy): the check of the whole file (DatabaseFileDamaged) and the
// checks of its tables run on the copy, so the file's pages are read once
// and another desk's commit waits only for the reading, never for a check.
// It keeps one connection to the file for the opening while it lives (a
// repair, which replaces the file, needs it gone). Where no copy is taken
// (a file the engine cannot open or whose pages it cannot read, a file in
// WAL mode, whose readers hold up no commit) the checks run on the file
// itself, as before.
class TFileReading
{
public:
    enum TRecord {
        NoRecord,
        // The file holds the archive: a check of the whole file that passes
        // is recorded beside it (its size, change counter and the hash of
        // its bytes), and a file that holds the very bytes of the last check
        // that passed here is not checked again (nothing in it changed).
        KeepRecord,
    };
    // Reads the file of `folder`, whose tables of the program are `tables`.
    // Another program's lock beyond the busy wait throws ETablesLocked.
    TFileReading(const QString &folder, const QStringList &tables, TRecord record = NoRecord);
    ~TFileReading();
    TFileReading(const TFileReading &) = delete;
    TFileReading &operator=(const TFileReading &) = delete;

    const QString &Folder() const { return m_folder; }
    // The connection to the file the reading keeps (null when the engine
    // could not open it).
    std::shared_ptr<db::Database> Connection() const { return m_connection; }
    // The copy; null when the checks run on the file itself.
    db::Database *Copy() const;
    // DatabaseFileDamaged of the file as read (run once; a lock of another
    // program throws ETablesLocked where the file itself is checked).
    bool Damaged();

    // Damaged(), but where the engine's full check would run on the copy of
    // a file whose record does not match (the check that takes long), that
    // check is left to a check of its own (db::CopyCheck over CopyRead(),
    // on another thread): PagesToCheck then, the rest (the header, the
    // stored definitions and the program's table list) having passed. Its
    // verdict comes back through PagesChecked.
    enum class TLook { Intact, Damaged, PagesToCheck };
    TLook LookLeavingPages();
    // True while the engine's full check is left to a check of its own: the
    // checks of the tables' pages need not run (that check covers them).
    bool PagesLeft() const { return m_pagesLeft; }
    const db::FileCopy *CopyRead() const { return m_copy.get(); }
    // The verdict of the check the pages were left to: a file found intact
    // gets its record (KeepRecord).
    void PagesChecked(bool intact);

private:
    bool recordMatches() const;
    void writeRecord() const;

    QString m_folder;
    QStringList m_tables;
    TRecord m_record;
    std::shared_ptr<db::Database> m_connection;
    std::unique_ptr<db::FileCopy> m_copy;
    std::optional<bool> m_damaged;
    mutable std::optional<bool> m_recordMatches;
    bool m_pagesLeft = false;
};

// Rebuilds the database file of `folder` when it is damaged: a new file gets
// the tables `tables` as this program lays them out (those it does not know:
// as the templates in `templateFolder` have them), every row that can be
// read from the damaged file is copied into them, and only then is the
// damaged file set aside and the new one put in its place. The information
// box then says where the damaged file lies and, table by table, how many
// rows were rescued and which were lost (rows, and the values of columns no
// field takes). A repair of the file that did not finish is finished or
// undone first (FinishInterruptedRepair), and a journal the engine would
// drop or play wrongly is set aside before the first connection (the file is
// damaged then; LookForCutOffWrite). The new file gets the unique index of
// the start numbers before it is put in place. True when the file was
// rebuilt, false when it was not damaged. Errors (a table in use here or on another
// computer, a file that cannot be written) pass on; the damaged file then
// stays in place.
bool RebuildDamagedFile(const QString &folder, const QStringList &tables, const QString &templateFolder,
                        DamagedFileKind kind);

// A repair of the database file of `folder` that did not finish (the program
// ended or crashed on its way) is finished when its new file was complete
// and the file in place is still the one it was read from, with the box of a
// repair that names it as finished now; undone when its new file was not
// complete, the damaged file staying in place; discarded when another desk
// or program has written the file since (the file stays as it is); cleared
// when what it left holds no record of it. Each with a box that says so.
// False when there was none. A table in use here or on another computer
// raises the engine's error; so does a step that cannot be done.
bool FinishInterruptedRepair(const QString &folder, const QStringList &tables, DamagedFileKind kind);

enum class CutOff {
    None,   // no journal or log the engine would drop or play wrongly
    Found,  // one was set aside (now or before) beside the file as it is: the file is damaged
    Failed, // it could not be set aside; the message has been shown
};

// Before the first connection to the database file of `folder` (an
// opening's checks): a journal or write-ahead log left beside it by a write
// that was cut off, which the engine would drop or play wrongly over the file
// (a damaged header or record; written for another state of the file, a copy
// put back since), is set aside under its own name, never to be played or
// dropped (db::SetAsideUnsoundJournal), and a box says so: the file counts as
// damaged until it is repaired (RebuildDamagedFile plays back what the
// journal holds). A journal the engine plays whole over the file it was
// written for is left to it; where the file may also have been a copy put
// back one commit newer, the file as found is kept first, and a box names it
// (so also for a file kept by any desk's look since the last opening).
CutOff LookForCutOffWrite(const QString &folder, DamagedFileKind kind);

enum class RepairSettled {
    Yes,    // nothing is left of an interrupted repair: the file may be opened
    Locked, // another desk has the file open while the repair's work is left; the user gave up waiting
    Failed, // a step failed; the message has been shown
};

// FinishInterruptedRepair before a file is opened. While a table is in use
// (another desk has the file open) the repair's work cannot be settled, and
// the file must not be opened with it left: the user is asked whether to try
// again (and told when the repair is running on that computer now). A step
// that fails shows "Eine unterbrochene Reparatur konnte nicht abgeschlossen
// werden." with its cause.
RepairSettled SettleInterruptedRepair(const QString &folder, const QStringList &tables, DamagedFileKind kind);

} // namespace rdesk
