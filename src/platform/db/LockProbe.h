#pragma once
// The lock probe of a shared data folder. Several desks keep each other out
// of the event files only through the file system's locks, of two kinds:
// the byte-range locks (fcntl) that SQLite takes on the database file, and
// the whole-file locks (flock) on the table lock files that give exclusive
// access and table locks (Locks.h). A share whose locks do not hold (older
// NFS, "nolock", some SMB options, cloud-synced folders) lets two desks
// write at once and damages the event without any error. The probe makes a
// small database in the folder and tests both kinds:
// - two connections of this process: while one holds the write lock, the
//   other must be refused at once;
// - a short-lived second process (fork): while it holds a lock on the probe
//   file, this process must see the lock and be refused it;
// - a short-lived second process holds the whole-file lock of a lock file it
//   opened itself: this process must be refused it.
// The probe files are removed afterwards. What failed is told by a text of
// the translation table (the caller translates it). Before that, the folder's mount is
// looked up: NFS mounted with "nolock" or local locks and SMB with "nobrl"
// keep their locks on one computer, where every test of the probe passes.

#include <QString>

namespace rdesk::db {

struct LockProbeResult
{
    bool locksHold = false;
    QString detail; // what failed (for the log and the message's details)
};

LockProbeResult ProbeFolderLocks(const QString &folder);

// What keeps the locks of the mount holding `path` on one computer (empty:
// nothing), read from the lines of /proc/self/mountinfo; the innermost mount
// decides.
QString MountWithoutLocks(const QString &mountInfo, const QString &path);

} // namespace rdesk::db
