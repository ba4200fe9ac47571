#pragma once
// How statements wait for a lock another program holds on a database file
// (another desk in the middle of a write).
//
// Every connection of this program waits for such a lock up to the busy wait
// (5 seconds), then its statement fails with ErrLocked. A LockWaitBudget
// shares one wait among every statement run while it exists: a routine of
// many statements (opening an event) waits the busy wait in all, not once per
// statement. A wait that runs out marks the file as locked by another program
// until ProbeLockedFiles finds it readable again; the grids keep the rows
// they show meanwhile instead of waiting again for every row.
//
// Everything here belongs to the user-interface thread, as the connections do.

#include <QElapsedTimer>
#include <QStringList>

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

// The wait of one connection: installed on it by Database, with the file it
// reports when a wait runs out.
class BusyWait
{
public:
    explicit BusyWait(QString file) : m_file(std::move(file)) {}
    void Install(sqlite3 *handle);

private:
    static int onBusy(void *context, int count);
    QString m_file;
    QElapsedTimer m_started;
};

// Files on which a wait ran out and no probe has found readable since.
QStringList LockedFiles();
bool AnyFileLocked();
// How many waits have run out so far: a caller compares the count before and
// after its work to learn that a statement gave up inside it.
quint64 LockGiveUps();
// Tries one read on each file of LockedFiles without waiting and forgets the
// files that are readable; true when none is left.
bool ProbeLockedFiles();
// Forgets every file (tests).
void ForgetLockedFiles();

} // namespace rdesk::db
