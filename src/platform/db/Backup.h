#pragma once
// A consistent copy of a database file while it may be in use, through
// SQLite's online backup: the pages are copied under a read lock of the
// source, so the copy shows the database as one committed state, whatever
// other connections (this program's or other computers') write meanwhile.

#include <QString>

#include <functional>

namespace rdesk::db {

// How a copy waits for a source that another program holds locked.
struct TBackupWait
{
    int timeoutMs = 30000;               // gives up after this long
    std::function<bool()> keepWaiting;   // asked every few milliseconds: false gives up now
};

// Copies the database file `fromFile` to `toFile`: written as `toFile` +
// ".part" and renamed over `toFile` when complete, checked (a quick
// integrity check) and on the disk; true once the folder of `toFile` is
// synced after the rename. A source that stays locked by writers is retried
// as `wait` says. False on any error, with the reason in `error` and `locked`
// set when the source was still locked; then `toFile` is as it was, except
// after a failed sync of its folder (the copy is in place, but may not be
// after a power cut).
bool BackupDatabaseFile(const QString &fromFile, const QString &toFile, QString *error = nullptr,
                        const TBackupWait &wait = {}, bool *locked = nullptr);

} // namespace rdesk::db
