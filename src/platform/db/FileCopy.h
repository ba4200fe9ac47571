#pragma once
// A database file read once into memory, for checks that read all of it.
//
// A check that reads the file itself holds the engine's read lock as long
// as it runs, and another program's commit waits for it all that time. The
// copy is read under the read lock in short pieces instead (a piece holds
// the lock for 20 ms at most, far below the brief wait of what the user
// starts; between two pieces a waiting commit goes through), and a commit
// of another program in between makes
// the reading begin again: every piece is read under the lock and all of
// them carry the header's same change counter, which every commit in the
// rollback journal's mode changes, so the copy holds the file as one
// transaction left it, never a mix. After a few such beginnings the rest is
// read under one lock, so that a program that writes without pause cannot
// keep the reading from ever finishing. The checks then run on the copy,
// holding no lock of the file.
//
// The bytes are read through the engine's own handle of the file (no second
// descriptor, whose closing would drop the engine's locks), after the engine
// took its read lock, so a journal left by a program that crashed has been
// played back first. They go to memory of their own, asked for in huge pages
// where the system gives them: memory touched the first time costs a fault
// per page, and in pages of 4 KB that costs more than the reading itself.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

struct sqlite3;

namespace rdesk::db {

class Database;

// Gives connection `handle` the `size` bytes at `bytes` as its main
// database, read-only (the engine neither frees nor grows them), its pages
// read where they lie. The engine's result code.
int ServeCopyBytes(sqlite3 *handle, char *bytes, qint64 size);

class FileCopy
{
public:
    // Reads the file of `source`. Null when no copy can be taken: the file
    // is in WAL mode (its log holds transactions the file does not; readers
    // do not hold up commits there anyway), it is empty, or it cannot be
    // read whole. Engine errors of the read lock pass on (ErrLocked when
    // another program holds the file beyond the busy wait).
    static std::unique_ptr<FileCopy> read(Database &source);
    ~FileCopy();
    FileCopy(const FileCopy &) = delete;
    FileCopy &operator=(const FileCopy &) = delete;

    // The copy, open read-only in memory, its errors naming the file.
    Database &database() const { return *m_database; }
    QString file() const;
    qint64 size() const { return m_size; }
    // The header as read (the first 100 bytes).
    const QByteArray &header() const { return m_header; }
    // The header's change counter.
    quint32 changeCounter() const;
    // A hash of all the bytes read (64 bits), computed once when asked.
    quint64 hash() const;
    // How often the reading began again because the file was written
    // between two pieces.
    int restarts() const { return m_restarts; }

    // The bytes read (size() of them).
    const char *bytes() const { return m_bytes; }

private:
    FileCopy() = default;
    bool allocate(qint64 size);
    void release();

    char *m_bytes = nullptr;
    qint64 m_mapped = 0;
    std::shared_ptr<Database> m_database; // reads m_bytes: goes first
    qint64 m_size = 0;
    QByteArray m_header;
    int m_restarts = 0;
    mutable quint64 m_hash = 0;
    mutable bool m_hashed = false;
};

// The engine's full check of a copy (its integrity check: every page, every
// index against its table) on a connection of its own, for a thread of its
// own: the connection is made, used and closed by the thread that runs the
// check, over the copy's bytes, read-only (one connection per thread; the
// copy's own stays with the thread that read it). Another thread may
// interrupt it at any time (the engine's interrupt). The copy must outlive
// the run.
class CopyCheck
{
public:
    enum class Outcome {
        Intact,
        Damaged,     // the engine found damage
        Interrupted, // interrupt() came first
        Failed,      // the engine could not run the check: code() tells why
    };
    explicit CopyCheck(const FileCopy &copy) : m_copy(copy) {}
    CopyCheck(const CopyCheck &) = delete;
    CopyCheck &operator=(const CopyCheck &) = delete;

    // Runs the check in the calling thread.
    Outcome run();
    // The engine's error of a failed run (as EDBEngineError numbers it).
    int code() const { return m_code; }
    // Ends a run now, or keeps one from beginning. Any thread.
    void interrupt();

    // Tests: while held, a run stops once the engine has begun its check
    // and goes on when released (or ends when interrupted).
    static void Hold(bool held);
    // Tests: how many runs are stopped by Hold now.
    static int Held();

private:
    static int onProgress(void *self);

    const FileCopy &m_copy;
    std::atomic<bool> m_interrupted{false};
    sqlite3 *m_handle = nullptr; // guarded by the checks' mutex
    int m_code = 0;
};

// Tells the hook of SetIntegrityCheckHook (Database.h) of a check of the
// whole file `file` as the check on the connection would: for a CopyCheck,
// from the thread that hands it to another.
void NoteWholeCheck(const QString &file);

// The version of the engine the copies are read and checked with.
QByteArray engineLibraryVersion();

// A 64-bit hash of `size` bytes at `data` (xxHash64's algorithm, seed 0).
quint64 hash64(const void *data, qint64 size);

// Tests: the reading gives up its read lock after every `bytes` bytes (0:
// after a few milliseconds, as it does by default), and `between` is called
// each time it has given it up, before it takes it again.
void SetFileCopyPieces(qint64 bytes, std::function<void()> between);

} // namespace rdesk::db
