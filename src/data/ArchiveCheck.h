#pragma once
// The archive's check of its whole file, off the opening of an event.
//
// The archive changes seldom; when it holds other bytes than at its last
// check that passed, an opening reads it once as before (TFileReading) and
// looks at what is quick inline (its header, the stored definitions, its
// tables), but the engine's full check of the pages, which takes long in a
// large archive, runs on a thread of its own over what was read, and the
// opening returns without waiting for it. The verdict comes back to the
// main thread: a check that passed is recorded as before; damage gets the
// opening's report and question ("Datei korrupt", then whether to repair)
// at the next moment when nothing else goes on (no modal window open, no
// command, key or timer's work running), and OK rebuilds the archive.
//
// A write to the archive while the verdict is still to come waits for it
// first (db::SetWriteGate); with damage found the write does not happen: it
// ends with the engine's error of a damaged file, which its caller shows as
// a write not stored, and the question that follows says that it was not
// stored. Closing the event, opening another
// one, a repair of the archive and the program's end interrupt the check
// (the engine's interrupt) and wait for its thread: no record is written of
// a check that did not finish.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rdesk {

class TFileReading;

// The archive of `folder` (its tables `tables`, their templates in
// `templates`) found damaged: "Datei korrupt, bitte reparieren" with the
// file (`report`; a write cut off, or a write refused, has said so itself),
// the question whether to repair it (`writeRefused`: saying first that what
// was to be written was not stored), and on OK its rebuild
// (RebuildDamagedFile). False when it stays damaged (declined, or the repair
// failed: said so).
bool AskRepairDamagedArchive(const QString &folder, const QStringList &tables, const QString &templates, bool report,
                             bool writeRefused = false);

// Starts the check of the pages that `reading` left (TFileReading::
// PagesLeft) on a thread of its own; a check still running is stopped
// first. `damaged` is what damage found does at a safe moment (the report,
// the question, the repair; told whether a write met the damage and was not
// stored); it runs inside runGuarded.
void StartArchiveCheck(std::unique_ptr<TFileReading> reading, std::function<void(bool writeRefused)> damaged);

// Interrupts a check that runs and waits for its thread (nothing recorded),
// and drops a question still to come. Main thread.
void StopArchiveCheck();

// True while a check runs or its question is still to come.
bool ArchiveCheckPending();

// Tests: what is left of the check an opening began.
enum class ArchiveCheckState {
    None,        // none runs, no question is due
    Running,     // its thread runs, or its verdict has not been taken yet
    QuestionDue, // damage found: the question waits for a safe moment
};
ArchiveCheckState CurrentArchiveCheck();

// Tests and the benchmark: waits for the verdict of a check that runs and
// settles it now (a passed check is recorded); a question still to come is
// asked now when the moment is safe (else it stays due).
void FinishArchiveCheck();

} // namespace rdesk
