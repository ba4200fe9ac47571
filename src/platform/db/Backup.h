#pragma once
// A consistent copy of a database file while it may be in use, through
// SQLite's online backup: the pages are copied under a read lock of the
// source, so the copy shows the database as one committed state, whatever
// other connections (this program's or other computers') write meanwhile.

#include <QString>

namespace rdesk::db {

// Copies the database file `fromFile` to `toFile`: written as `toFile` +
// ".part" and renamed over `toFile` when complete and checked (a quick
// integrity check). A source that stays locked by writers is retried for up
// to `busyTimeoutMs`. False on any error, with the reason in `error`; then
// `toFile` is as it was.
bool BackupDatabaseFile(const QString &fromFile, const QString &toFile, QString *error = nullptr,
                        int busyTimeoutMs = 30000);

} // namespace rdesk::db
