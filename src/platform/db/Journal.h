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
// committed, rows gone that were committed); a journal written for another
// state of the file (a good copy put back in its place since) is played over
// that copy. So the journal is read here first, as SQLite's documented file
// format lays it out, and compared with the file it claims to belong to;
// where the engine would drop it or play it wrongly, it is set aside under a
// name of its own before any connection is made, the file counts as damaged
// until it is repaired, and the repair plays back what the journal holds.

#include <QByteArray>
#include <QString>

#include <optional>

namespace rdesk::db {

namespace journal {

enum class Verdict {
    None,    // nothing to play: no journal, an empty one, or one never synced (no page of the file written yet)
    Plays,   // a journal of the file as it is, which the engine plays back whole
    Damaged, // a journal of the file as it is, which the engine would drop or play only in part (a damaged header or record)
    Stale,   // a journal written for another state of the file (a copy put back since): the engine would play it over the file
};

struct Reading
{
    Verdict verdict = Verdict::None;
    // The file with every record of the journal that could be read played
    // back (Plays, Damaged): the state before the cut-off write. A page
    // whose record could not be read and that the file holds otherwise than
    // the record says is left empty (its rows are lost, never taken with
    // values of the cut-off write).
    QByteArray rolledBack;
    // Every record was read, and the size the file had before the write is
    // known: `rolledBack` is that state in full.
    bool whole = false;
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
        Stale,   // the journal was written for another state of the file: never played
        Log,     // the write-ahead log is damaged: read up to the damage
    };
    Kind kind = Kind::Journal;
    QString aside;      // where the journal or log lies now
    bool whole = false; // the repair can play back all of it (the rows it counts are all the file had)
};

// Before the first connection to the database file of `folder`: a journal
// or write-ahead log beside it that no program is writing (the engine's write
// lock can be had at once) is read and compared with the file; where the
// engine would drop it or play it wrongly, it is set aside as
// "rdesk.db.cutoff-journal" ("-wal"; numbered when taken: an earlier one is
// never replaced), with a record of the file it was found beside
// ("rdesk.db.cutoff.json"), under the engine's locks, so that no program
// plays or drops it meanwhile (nothing while this process has the file
// open: it has played it then). The cut-off write found now, or set aside
// before and still beside the very file it was found beside (until the
// repair has put a new file in place); `found` tells which.
std::optional<CutOffWrite> SetAsideUnsoundJournal(const QString &folder, bool *found = nullptr);

// The cut-off write set aside beside the database file of `folder` whose
// bytes, when it was set aside, were `bytes`.
std::optional<CutOffWrite> CutOffFor(const QString &folder, const QByteArray &bytes);

// The record of the cut-off write of `folder` removed (the repair has put a
// new file in place); the journal itself stays where it lies.
void ForgetCutOff(const QString &folder);

} // namespace rdesk::db
