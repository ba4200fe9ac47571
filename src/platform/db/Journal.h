#pragma once
// The rollback journal and the write-ahead log that a write left beside a
// database file, looked at before the engine plays or drops them.
//
// The engine plays a journal left by a write that was cut off (a "hot"
// journal) back over the file at the first read of any connection, and a
// log at the first read too (this program's connections then fold it into
// the file and delete it). It trusts what it finds: a journal whose header
// or first record is damaged counts as no journal and is deleted, and the
// file keeps the pages the cut-off write had put there already (values never
// committed, rows gone that were committed); a damaged record count ends it
// before the segments after it; a record's page number, which no checksum
// covers, may put an image onto another page; and a journal written for
// another state of the file (a good copy put back in its place since) is
// played over that copy. So the journal is read here first, as SQLite's
// documented file format lays it out, and tied to the file it claims to
// belong to; where the engine would drop it or play it wrongly, or where it
// cannot be tied to the file, it is set aside under a name of its own, the
// file counts as damaged until it is repaired, and the repair plays back what
// the journal holds where it belongs to the file. Every desk of this program
// looks so before its engine plays a journal (the look runs inside the
// engine's own look for one, InstallJournalGuard), and none writes a file
// beside which a cut-off write lies set aside.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace rdesk::db {

namespace journal {

enum class Verdict {
    None,    // nothing to play: no journal, an empty one, or one never synced (no page of the file written yet)
    Plays,   // a journal of the file as it is, which the engine plays back whole
    Damaged, // a journal of the file as it is, which the engine would drop or play only in part (a damaged header or record)
    Stale,   // a journal not tied to the file as it is: the engine would play it over the file; never played
};

// A journal is tied to the file when every page it would change belongs
// there. Page 1 as the journal holds it carries the change counter that
// every write raises: the file holds that counter and that page (not yet
// written back; another page 1 under that counter in a file that is not
// whole is a damaged image, the file's own page 1 taking its place where
// only that makes the played file whole), or the next counter, with any
// subset of the journal's pages written back (a cut of the power leaves any:
// the disk orders its own writes). A whole file of the next counter that
// does not hold them as the engine writes them back (in the order of their
// numbers) may also be another state of that counter, a copy one commit
// newer put back: the journal is played where it makes that file whole (the
// two cannot be told apart: the file as found is kept, keepFile), never
// where it does not. Without page 1 in the journal (a write
// that changed rows in place) the file's page 1 is the one from before the
// write: it names the size every header of the journal names (one damaged
// header outvoted); and a page whose image differs from the file's was
// written by the cut-off write only if the file is not whole as it is (a
// copy put back is; the engine's full check decides), never played over a
// file that is. The pages played back must make a file that the engine's full
// check finds whole, every page in its place in its tree: an image under a
// damaged page number is not. A header whose magic and record count are
// zero is one never synced only where the records after it do not show
// that the file, of the state the journal names and not whole, was written
// after it (a header torn or zeroed since: the journal is damaged).
struct Reading
{
    Verdict verdict = Verdict::None;
    // The file with every record of the journal that could be read played
    // back (Plays, Damaged): the state before the cut-off write. A page
    // whose record could not be read and that the file holds otherwise than
    // the record says is left empty (its rows are lost, never taken with
    // values of the cut-off write).
    QByteArray rolledBack;
    // Plays, Damaged: every record was read, the size the file had before
    // the write is known, and `rolledBack` is a whole file: that state in
    // full. Stale: the journal was written for another state of the file
    // (the file holds only what was committed to it); false when it could
    // only not be tied (the file may hold values of the cut-off write).
    bool whole = false;
    // Plays, Damaged: the file as found may also be a copy one commit newer
    // put back, whose values only it holds: it is kept before the journal is
    // played over it.
    bool keepFile = false;
};

// Reads journal `journal` against the bytes `file` of the database file
// beside which it lies.
Reading Read(const QByteArray &file, const QByteArray &journal);

} // namespace journal

// A write cut off half way whose journal (or log) the engine would have
// dropped or played wrongly, set aside beside the database file before the
// first connection.
struct CutOffWrite
{
    enum class Kind {
        Journal, // the journal is damaged: the repair plays back what it can read
        Stale,   // the journal is not tied to the file: never played
        Log,     // the write-ahead log is damaged: read up to the damage
    };
    Kind kind = Kind::Journal;
    QString aside;      // where the journal or log lies now
    bool whole = false; // the repair can play back all of it (the rows it counts are all the file had); Stale: the
                        // journal is of another state of the file, which holds only what was committed to it
    // The file was written (or put back) since the journal was set aside:
    // it is never played over it, and what the file holds of the cut-off
    // write is unknown.
    bool fileChanged = false;
};

// Before the first connection to the database file of `folder`: a journal
// or write-ahead log beside it that no program is writing (the engine's write
// lock can be had at once) is read and tied to the file; where the engine
// would drop it or play it wrongly, or where it cannot be tied, it is set
// aside as "rdesk.db.cutoff-journal" ("-wal"; numbered when taken: an
// earlier one is never replaced), with a record of the file it was found
// beside ("rdesk.db.cutoff.json"), under the engine's locks, so that no
// program plays or drops it meanwhile (nothing while this process has the
// file open: its engine's look does that, InstallJournalGuard). The cut-off
// write found now, or set aside before and not yet repaired; `found` tells
// which. A record beside the file stays until the repair has put a new file
// in place: a file written or put back since is told so (fileChanged), never
// taken for one without a cut-off write. A journal the engine plays whole
// over a file that may also be a copy put back (journal::Reading::keepFile)
// is left to it, once the file as found has been kept under the name the
// repair gives a file it sets aside (SetAsideName) and noted
// beside it (TakeFilesKept); so also in the engine's look (InstallJournalGuard).
std::optional<CutOffWrite> SetAsideUnsoundJournal(const QString &folder, bool *found = nullptr);

// The files that belong to a database file: its rollback journal, its
// write-ahead log and the log's index. They go where the file goes.
inline const QString FileCompanions[] = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
// The ending of the name under which a database file is set aside.
inline const QString SetAsideEnding = QStringLiteral(".damaged");

// The name under which the database file of `folder` is set aside (a damaged
// file by the repair, a file kept as found before a journal was played over
// it): "rdesk.db.damaged", or "rdesk.db.damaged2", "...3" when that exists
// (or a file that belongs to it); an earlier set-aside file is never
// replaced.
QString SetAsideName(const QString &folder);

// The files of `folder` kept as found before a journal was played over them
// (SetAsideUnsoundJournal) that no opening has named yet, by their paths; the
// note of them is gone afterwards (the files stay).
QStringList TakeFilesKept(const QString &folder);

// The cut-off write set aside beside the database file of `folder`, whose
// bytes are now `bytes`; none when no record of one lies there. A record
// that cannot be read is a cut-off write never to be played.
std::optional<CutOffWrite> CutOffFor(const QString &folder, const QByteArray &bytes);

// The record of the cut-off write of `folder` removed (the repair has put a
// new file in place); the journal itself stays where it lies.
void ForgetCutOff(const QString &folder);

// Makes the engine of this process look at a journal beside a database file
// of this program ("rdesk.db") before it plays it back, also while this
// process has the file open: at the engine's own look for a journal left by a
// cut-off write, a journal that SetAsideUnsoundJournal would set aside is set
// aside there (under the engine's locks, through a descriptor of the file
// that is never closed: closing one would give up the engine's locks of the
// process), and the engine reads on as if there were none. A journal that
// cannot be set aside makes the read fail. Installed once per process,
// before its first connection (Database::open). The same look runs before
// every write takes its write lock (SetJournalLook of WriteGate.h), so that a
// write whose statement would be the first to meet a journal of a write cut
// off elsewhere is refused instead of stored over the file (the engine would
// set the journal aside inside that statement and write on).
void InstallJournalGuard();

} // namespace rdesk::db
