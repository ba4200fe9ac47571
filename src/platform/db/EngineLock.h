#pragma once
// SQLite's own locks on a database file, taken as every program that uses
// the engine takes them (its documented lock bytes), for the steps that read
// and replace a file outside the engine: the repair of a damaged file and the
// look at a journal left beside it before the first connection.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace rdesk::db {

// The engine's write lock on a database file: a shared lock and the reserved
// lock. While it is held, no other program of the engine begins a write in
// rollback mode, and a writer in the middle of its commit is waited for;
// readers go on. With the pending lock held as well (holdPending), no
// program begins to read either (a program in WAL mode, whose writes go past
// the reserved lock, cannot begin at all). The locks belong to this object's
// own descriptor (open file description locks), so that no other descriptor
// of the file, opened and closed in this process meanwhile, gives them up;
// where the file system does not have those, they are the engine's classic
// record locks, and the file is read only through this object while it holds
// them. Closing the descriptor (the object's end, or the process's) lets go.
class EngineWriteLock
{
public:
    // Opens `file` for the lock (a write lock needs a descriptor that may
    // write; nothing is written): a file this process may not write is
    // opened to read, and its lock is the shared one alone.
    explicit EngineWriteLock(const QString &file);
    ~EngineWriteLock();
    EngineWriteLock(const EngineWriteLock &) = delete;
    EngineWriteLock &operator=(const EngineWriteLock &) = delete;

    // Takes the lock, trying again for `waitMs` (the busy wait when
    // negative); false when another program kept it (or the file cannot be
    // opened).
    bool take(int waitMs = -1);
    // With the lock taken: the pending lock too, trying again for the busy
    // wait; false when readers kept it.
    bool holdPending();
    void releasePending();

    // The bytes of the locked file (whatever name it has now).
    QByteArray bytes() const;

private:
    bool tryTake();
    bool setLock(short type, off_t start, off_t length);

    int m_fd = -1;
    bool m_readOnly = false;
    bool m_pending = false;
    int m_command;
};

// True when a program of the engine has the write-ahead log of database file
// `file` open (WAL mode): it holds the log's index (`file`-shm) with the
// engine's lock that tells the index is in use. Such a program writes into
// the log it opened, wherever the file and its log are moved meanwhile.
bool LogInUse(const QString &file);

// The bytes of `file`; empty when it cannot be read.
QByteArray ReadWholeFile(const QString &file);

// Writes what the file system holds of a file or a folder's entries to disk:
// a rename is kept across a power loss only once its folder is synced
// (`paths::syncToDisk`, for the steps of the repairs, which go on whatever
// the sync gave).
void SyncToDisk(const QString &path);

} // namespace rdesk::db
