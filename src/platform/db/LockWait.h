#pragma once
// How statements wait for a lock another program holds on a database file
// (another desk in the middle of a write).
//
// Every connection of this program waits for such a lock up to the busy wait
// (5 seconds), then its statement fails with ErrLocked. A LockWaitBudget
// shares one wait among every statement run while it exists: a routine of
// many statements (opening an event) waits the busy wait in all, not once per
// statement. A wait that runs out marks the file as locked by another program
// until ProbeLockedFiles (Database.h) finds it readable again; the grids keep
// the rows they show meanwhile instead of waiting again for every row.
//
// Everything here belongs to the user-interface thread, as the connections do.

#include <QElapsedTimer>
#include <QByteArray>
#include <QStringList>

#include <utility>

struct sqlite3;

namespace rdesk::db {

// The busy wait in milliseconds (5000). Tests shorten it; 0 or less restores
// the default.
int BusyWaitMs();
void SetBusyWaitMs(int ms);

// One wait shared by the statements run while it exists (on this thread):
// the time they spend waiting for locks adds up, the time they work does not.
// Budgets nest: an inner one never outlasts the outer one.
class LockWaitBudget
{
public:
    explicit LockWaitBudget(int ms = -1); // -1: the busy wait
    ~LockWaitBudget();
    LockWaitBudget(const LockWaitBudget &) = delete;
    LockWaitBudget &operator=(const LockWaitBudget &) = delete;

    // True once a statement gave up waiting while this budget was in force
    // (also when the caller never saw the error: a handler caught it).
    bool RanOut() const { return m_ranOut; }
    // Milliseconds waited so far.
    qint64 WaitedMs() const { return m_waitedUs / 1000; }
    // A fresh wait (the user chose to try again).
    void Restart();

private:
    friend struct BusyWaitAccess;
    qint64 remainingMs() const;

    int m_ms;
    qint64 m_waitedUs = 0;
    LockWaitBudget *m_outer;
    bool m_ranOut = false;
};

// How long a statement of work the user waits for (a command) waits for
// another program's lock: a moment, never the busy wait.
constexpr int CommandLockWaitMs = 250;

// Work the user waits for, while it runs on this thread: each statement
// waits CommandLockWaitMs at most for another program's lock instead of the
// busy wait, and a file it gave up on once is not waited for again in it
// while the file stays locked (a command that goes on after a refused read,
// a list of lookups, waits the moment once). A LockWaitBudget made inside
// decides for its statements as before; one made before does not count.
// Nested ones are one: the outermost decides.
class CommandLockWait
{
public:
    CommandLockWait();
    ~CommandLockWait();
    CommandLockWait(const CommandLockWait &) = delete;
    CommandLockWait &operator=(const CommandLockWait &) = delete;

private:
    friend class BusyWait;
    bool m_outermost;
    LockWaitBudget *m_budgetBefore = nullptr;
    QStringList m_gaveUp;
};

// The wait of one connection: installed on it by Database, with the file it
// reports when a wait runs out.
//
// Turns of the writers. SQLite lets waiting programs poll for its write
// lock: a program that writes without pause takes the lock again right after
// each commit, and another program polling for it may not hit one of the
// short gaps within the busy wait (two desks numbering teams at once). So a
// program that has to wait for the write lock claims its turn: while it
// waits, it holds an exclusive whole-file lock (flock) on the database's
// turn file ("rdesk.db.lck" beside "rdesk.db"; copies of a folder leave
// ".lck" files out), and every program lets such a claim pass before it
// takes the write lock itself (a transaction begins, or a cursor writes
// outside one). A program that ends, or crashes, drops its claim with its
// lock.
class BusyWait
{
public:
    explicit BusyWait(QString file);
    ~BusyWait();
    BusyWait(const BusyWait &) = delete;
    BusyWait &operator=(const BusyWait &) = delete;
    void Install(sqlite3 *handle);

    // Held around a statement that takes the write lock: waits first while
    // another program claims its turn (counted against the busy wait), and
    // claims this program's turn while the statement waits. Null: nothing
    // (a statement inside a transaction holds the lock already).
    class Turn
    {
    public:
        explicit Turn(BusyWait *wait);
        Turn(Turn &&other) noexcept : m_wait(std::exchange(other.m_wait, nullptr)) {}
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn();

    private:
        BusyWait *m_wait;
    };

private:
    static int onBusy(void *context, int count);
    // The wait still allowed to a statement that has waited `waitedMs`.
    qint64 allowedMs(qint64 waitedMs) const;
    bool openTurnFile();
    void letClaimsPass();
    void claimTurn();
    void endTurn();

    QString m_file;
    QElapsedTimer m_started;
    QByteArray m_turnFile;
    int m_turnFd = -1;
    bool m_noTurnFile = false;   // the folder takes no file (read-only)
    bool m_writing = false;      // a statement that takes the write lock runs
    bool m_claimed = false;      // this program holds the turn
    qint64 m_waitedForTurnMs = 0; // of the busy wait, spent letting claims pass
};

// Files on which a wait ran out and no probe has found readable since.
QStringList LockedFiles();
bool AnyFileLocked();
// How many waits have run out so far: a caller compares the count before and
// after its work to learn that a statement gave up inside it. May be read on
// any thread.
quint64 LockGiveUps();
// Forgets `file`: a probe read it (ProbeLockedFiles, Database.h).
void ForgetLockedFile(const QString &file);
// Forgets every file (tests).
void ForgetLockedFiles();

} // namespace rdesk::db
