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
// aside beside the file refuses it first (RefuseWriteBesideCutOff).
void PassWriteGate(const QString &file);

} // namespace rdesk::db
