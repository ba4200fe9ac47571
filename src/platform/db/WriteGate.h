#pragma once
// One door every write of this process to a database file passes before it
// takes the file's write lock (a transaction begins, or a cursor writes
// outside one): a part of the program that must settle something about the
// file first (a check of it still running) waits there, or keeps the write
// from happening by raising.

#include <QString>

#include <functional>

namespace rdesk::db {

// Installs the gate (one for the process; empty: none). It is called with
// the database file about to be written.
void SetWriteGate(std::function<void(const QString &file)> gate);

// Called before a write of `file` takes its write lock. A cut-off write set
// aside beside the file refuses it first (RefuseWriteBesideCutOff), also one
// that this write would be the first to meet: the journal look installed
// here (SetJournalLook) runs before.
void PassWriteGate(const QString &file);

// Installs the look at a journal beside a file that the gate makes before a
// write (Journal.h's guard installs its own; empty: none).
void SetJournalLook(void (*look)(const QString &file));

// The record of a cut-off write set aside beside a database file: the file's
// name with this ending ("rdesk.db.cutoff.json"; Journal.h sets it down).
inline const QString CutOffRecordSuffix = QStringLiteral(".cutoff.json");

// Raises the engine's error of a damaged file (with its word) when a write of
// `file` would begin while a cut-off write lies set aside beside it: nothing
// is written to it until the repair has put a new file in place.
void RefuseWriteBesideCutOff(const QString &file);

} // namespace rdesk::db
