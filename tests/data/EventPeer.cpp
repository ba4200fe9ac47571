// A second program on the same data folder, for the event lifecycle tests.
//
//   data_event_peer create <program folder> <n> <step>
//     creates event n (answering yes to the overwrite question) and kills
//     itself at the first step named <step> ("folder", "table", "config",
//     "replace"; "none": runs to the end and exits 0).
//   data_event_peer hold <program folder> <n>
//     opens event n, appends a team "kept" (IdNr 2) to Teiln and keeps the table open;
//     prints "ready" and exits when standard input closes or says "quit".
//   data_event_peer open <program folder> <n> <table>...
//     opens event n and keeps the tables named open (the archive's SILost
//     and Ar... tables in the archive), as another desk's windows do;
//     writes nothing; prints "ready" and exits when standard input closes
//     or says "quit".
//   data_event_peer write <program folder> <n>
//     opens event n and, until standard input says "quit", adds teams, each
//     in one transaction with its runner (team IdNr = runner StIdNr); prints
//     "ready" after the first.
//   data_event_peer teams <program folder> <n> <count> <first id>
//     opens event n and enters <count> teams of club 1 as the team entry
//     window does: the next start number is proposed when the team is
//     inserted, outside any transaction; the post opens its write
//     transaction, claims the number there and writes the team. Waits for
//     "go" on standard input before the first team; prints the number of
//     posts that failed.
//   data_event_peer import <program folder> <n> <file>
//     imports the team file into event n (delete and recreate) and prints
//     "ready" after 200 lines; the test kills it in the middle of the run.
//   data_event_peer append <program folder> <n> <id> [keep]
//     a desk that has had event n open all along (it settles nothing): appends
//     a team <id> ("vom Peer") to its Teiln table (n = 0: a club to the
//     archive's ArClub); with "keep" it keeps the table open, prints "ready"
//     and exits when standard input closes or says "quit".
//   data_event_peer keepopen <program folder> <n>
//     a desk that has event n's file open all along (n = 0: the archive's),
//     as a window keeps its table (Teiln; ArClub): prints "ready"; each line
//     "read" reads the table anew and answers "count <rows>" (or "failed
//     <message>"), "append <id>" appends a row <id> ("vom Peer") and answers
//     "ok" or "refused <message>"; "quit" or the end of standard input ends
//     it.
//   data_event_peer checks <program folder> <n>
//     opens event n as the program does, waits for the verdict of the
//     archive's check, and prints "checks <k>": how often the engine's check
//     of the whole archive file ran.
//   data_event_peer lock <program folder> <n> <database file> [statement]
//     another desk in the middle of a write, as a process of its own: takes
//     the file's exclusive lock, runs the SQL statement if one is given,
//     prints "ready" and holds the lock until standard input says "commit"
//     (the write stays) or "quit" or closes (it is rolled back); the lock is
//     taken at once or not at all.
//   data_event_peer waitlock <program folder> <n> <database file> [statement]
//     the same, but the lock is waited for as a desk's engine waits (up to
//     10 s) while the program reads, e.g. to look whether a lock it saw is
//     gone.
//   data_event_peer desk <database file>
//     another desk that writes when asked, as a process of its own: each
//     line "do <statement>" runs the SQL statement in a write transaction of
//     its own and answers "done" (or "failed" with the reason); "lock" takes
//     the file's exclusive lock and answers "locked", "release" rolls it back
//     and answers "released"; "wait <ms>" makes its busy wait <ms> (20 s at
//     first) and answers "waiting"; "quit" or the end of standard input ends
//     it.
//     It is also a desk on a slow network share that writes through the
//     program's own data layer (db::Table, db::Transaction): its
//     transaction holds the file's write lock while it writes its rows
//     (other desks still read), then its commit holds the file while it
//     writes the file's pages (nobody reads), and on the share both take as
//     long as the share makes them. "team <id>" writes team <id> (with its two
//     runners) in one transaction and answers "writing <id>" once its rows
//     are written; after the line "go" it commits and answers "committing
//     <id>" once the commit holds the file; after the next "go" it answers
//     "committed <id>". "list" reads its team list again, as its window
//     does after a save, and the share holds that read too: it answers
//     "reading 0" once the read holds the file's read lock (no other desk
//     can commit meanwhile) and "read <count>" after the next "go".
//     "teams <first id> <ms>" commits teams <first id>, <first id> + 1, ...
//     again and again and reads its list after each: <ms> for a
//     transaction (half of it while it writes its rows, half while its
//     commit writes the file), a tenth of <ms> for the read of the list and
//     as much for a pause before the next; it answers "started" once the
//     first one holds the write lock; "stop" ends them after the one under
//     way and answers "stopped <count>".
//   data_event_peer writeteam <program folder> <n> <id>
//     another program of the engine (a script, an entry system: no lock of
//     this program, no table lock) adds team <id> to event n's file in one
//     statement, waiting for the file's lock as long as it takes; prints
//     "busy" when the lock is first refused, then "ok" when the team is
//     committed or "error <message>".
//   data_event_peer scribble <program folder> <n> <seed> <first id>
//     another program of the engine writing event n's file in a loop until
//     standard input says "quit" or closes: every 1 to 500 ms (drawn from
//     <seed>) a team with the next id from <first id> on, in one statement,
//     through a connection opened for it or through one kept open (drawn
//     too; a kept connection refused a write is closed and opened anew);
//     prints "ok <id>" for each team committed, "error <id> <message>" for
//     each refused.
//   data_event_peer repair <program folder> <n> <step>
//     opens event n, whose file or whose archive's file is damaged,
//     answering OK to every box, so that the file is repaired; kills itself
//     at the first step of the rebuild named <step> (db::SetRebuildStepHook),
//     or with "converting" when the conversion after the rebuild restructures
//     its first table ("none": runs to the end and exits 0).
//   data_event_peer repairwait <program folder> <n> <step>
//     as "repair", but at the first step of the rebuild named <step> it
//     prints "paused" and waits for a line on standard input, then goes on
//     to the end (exit 0 when the event opened).
//   data_event_peer walwrite <program folder> <n>
//     another program of the engine that works in WAL mode: opens event n's
//     file, turns it to WAL mode and reads it, prints "ready"; then each line
//     "write <id>" adds team <id> ("vom Peer") in one statement and answers
//     "ok" or "error <message>"; "quit" or the end of standard input closes
//     the file.

#include "data/AppCfgAllg.h"
#include "data/ArchiveCheck.h"
#include "data/EventUi.h"
#include "data/PmDBComp.h"
#include "data/StartNumbers.h"
#include "data/TableChecks.h"
#include "data/WKTeilnDatei.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Salvage.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <poll.h>
#include <unistd.h>

using namespace rdesk;

namespace {

// Yes to every question; messages go to standard error.
class YesService : public MessageService
{
public:
    int show(const MessageRequest &request) override
    {
        std::cerr << request.caption.toStdString() << ": " << request.text.toStdString() << std::endl;
        return request.buttons.testFlag(MsgButton::Yes) ? mrYes : mrOk;
    }
};

// Prints "ready" once the import has gone through 200 lines.
class ReadyBox : public IProgressBox
{
public:
    void Show() override {}
    void Hide() override {}
    void SetRange(int, int) override {}
    void StepIt() override
    {
        if (++m_steps == 200)
            std::cout << "ready" << std::endl;
    }
    void SetText(const QString &) override {}
    QString Text() const override { return {}; }
    void SetSubText(const QString &) override {}

private:
    int m_steps = 0;
};

// A connection of another program of the engine to the database `file`:
// the program's collations registered (the indexes sort by them), a busy
// wait of `waitMs`.
sqlite3 *openAsAnotherProgram(const QString &file, int waitMs)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    db::registerCollations(handle);
    sqlite3_busy_timeout(handle, waitMs);
    return handle;
}

// Adds team `id` ("vom Peer") with one statement; empty when committed,
// else the engine's message.
std::string insertTeam(sqlite3 *handle, int id)
{
    const QByteArray sql = QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez) "
                                          "VALUES (%1, %2, 1, 1, 'vom Peer')")
                               .arg(id)
                               .arg(id + 100)
                               .toUtf8();
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return {};
    return sqlite3_errmsg(handle);
}

// Waits up to `ms` for a line on standard input; true when it says to stop
// ("quit", or the input closed).
bool stopAsked(int ms)
{
    pollfd input{0, POLLIN, 0};
    if (::poll(&input, 1, ms) <= 0)
        return false;
    std::string line;
    return !std::getline(std::cin, line) || line == "quit";
}

int scribble(const QString &file, unsigned seed, int firstId)
{
    std::mt19937 random(seed);
    sqlite3 *kept = nullptr;
    for (int id = firstId;; ++id) {
        if (stopAsked(int(1 + random() % 500)))
            break;
        const bool useKept = random() % 2 == 0;
        if (useKept && !kept)
            kept = openAsAnotherProgram(file, 10000);
        sqlite3 *fresh = useKept ? nullptr : openAsAnotherProgram(file, 10000);
        sqlite3 *handle = useKept ? kept : fresh;
        const std::string error = handle ? insertTeam(handle, id) : std::string("cannot open");
        if (error.empty()) {
            std::cout << "ok " << id << std::endl;
        } else {
            std::cout << "error " << id << " " << error << std::endl;
            if (useKept) {
                sqlite3_close_v2(kept);
                kept = nullptr;
            }
        }
        sqlite3_close_v2(fresh);
    }
    sqlite3_close_v2(kept);
    return 0;
}

int enterTeams(TRlyWKDaten &daten, int count, int firstId)
{
    db::Table teiln;
    daten.AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    int proposed = -1;
    std::unique_ptr<db::Transaction> postTx;
    teiln.BeforePost.add([&](db::DataSet &) {
        postTx = std::make_unique<db::Transaction>(*teiln.GetDatabase());
        if (ClaimStartNr(teiln, proposed) < 0)
            throw db::EDatabaseError(QStringLiteral("Startnummer schon vorhanden"));
    });
    teiln.AfterWrite.add([&](db::DataSet &) {
        postTx->commit();
        postTx.reset();
    });
    teiln.OnPostFailed.add([&](db::DataSet &) { postTx.reset(); });
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 3;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        {
            db::Transaction read(*teiln.GetDatabase());
            proposed = NextAutoId(teiln, QStringLiteral("StartNr"), 1);
        }
        teiln.Append();
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(firstId + i);
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(proposed);
        try {
            teiln.Post();
        } catch (const db::EDatabaseError &e) {
            std::cerr << e.what() << std::endl;
            teiln.Cancel();
            ++failed;
        }
    }
    std::cout << failed << std::endl;
    return 0;
}

// ---- A desk on a slow share ---------------------------------------------------------
//
// A file system between the engine and the files of the event (SQLite's
// VFS) on which the desk's own connection writes its database file slowly.
// The engine takes the file's exclusive lock for a commit before it writes
// the file's pages, so a write that takes long holds that lock: every other
// desk's reads and writes meet it, as on a network share whose commits take
// seconds.

// What the share does while a commit of the desk holds the write lock,
// before the commit's first write to the file.
std::function<void()> g_slowCommit;
// What the share does while a read of the desk holds the file's read lock,
// before its first read of the file.
std::function<void()> g_slowRead;
// True while the desk opens its connection: only that one's file is slow.
bool g_openingSlow = false;
sqlite3_vfs *g_realVfs = nullptr;

struct SlowFile
{
    sqlite3_file base;
    sqlite3_file *real;
    int lock;
    bool slowDue;     // the exclusive lock was taken: the next write is slow
    bool slowReadDue; // the read lock was taken: the next read is slow
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<SlowFile *>(file)->real;
}

int slowClose(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int slowRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *file = reinterpret_cast<SlowFile *>(f);
    if (file->slowReadDue) {
        file->slowReadDue = false;
        if (g_slowRead)
            g_slowRead();
    }
    return file->real->pMethods->xRead(file->real, buffer, amount, offset);
}
int slowWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    auto *file = reinterpret_cast<SlowFile *>(f);
    if (file->slowDue) {
        file->slowDue = false;
        if (g_slowCommit)
            g_slowCommit();
    }
    return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}
int slowTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int slowSync(sqlite3_file *f, int flags)
{
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int slowFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int slowLock(sqlite3_file *f, int level)
{
    auto *file = reinterpret_cast<SlowFile *>(f);
    const int rc = file->real->pMethods->xLock(file->real, level);
    if (rc == SQLITE_OK) {
        if (level == SQLITE_LOCK_EXCLUSIVE && file->lock < SQLITE_LOCK_EXCLUSIVE)
            file->slowDue = true;
        if (level == SQLITE_LOCK_SHARED && file->lock == SQLITE_LOCK_NONE)
            file->slowReadDue = true;
        file->lock = level;
    }
    return rc;
}
int slowUnlock(sqlite3_file *f, int level)
{
    auto *file = reinterpret_cast<SlowFile *>(f);
    const int rc = file->real->pMethods->xUnlock(file->real, level);
    if (rc == SQLITE_OK) {
        file->lock = level;
        file->slowDue = false;
        file->slowReadDue = false;
    }
    return rc;
}
int slowCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int slowFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int slowSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int slowDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int slowShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int slowShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void slowShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int slowShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int slowFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int slowUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods slowMethods = {
    3,           slowClose,    slowRead,   slowWrite,      slowTruncate,          slowSync,
    slowFileSize, slowLock,    slowUnlock, slowCheckReservedLock, slowFileControl, slowSectorSize,
    slowDeviceCharacteristics, slowShmMap, slowShmLock,    slowShmBarrier,        slowShmUnmap,
    slowFetch,    slowUnfetch,
};

int slowOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    // Every other file is the real one, in the room the share gives it.
    if (!g_openingSlow || !(flags & SQLITE_OPEN_MAIN_DB))
        return g_realVfs->xOpen(g_realVfs, name, f, flags, outFlags);
    auto *file = reinterpret_cast<SlowFile *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->lock = SQLITE_LOCK_NONE;
    file->slowDue = false;
    file->slowReadDue = false;
    file->base.pMethods = nullptr;
    const int rc = g_realVfs->xOpen(g_realVfs, name, file->real, flags, outFlags);
    if (file->real->pMethods && file->real->pMethods->iVersion >= 3)
        file->base.pMethods = &slowMethods;
    else if (file->real->pMethods) {
        sqlite3_file *real = file->real;
        real->pMethods->xClose(real);
        return SQLITE_CANTOPEN; // (every file system of today has these methods)
    }
    return rc;
}

// The slow share becomes the file system of every connection the process
// opens from now on; only the desk's own is slow (g_openingSlow).
void installSlowShare()
{
    static sqlite3_vfs share;
    if (g_realVfs)
        return;
    g_realVfs = sqlite3_vfs_find(nullptr);
    share = *g_realVfs;
    share.zName = "rdesk-slow-share";
    share.szOsFile = int(sizeof(SlowFile)) + g_realVfs->szOsFile;
    share.xOpen = slowOpen;
    sqlite3_vfs_register(&share, 1);
}

// The desk's tables of the event in `folder`, opened through the data layer
// on the slow share.
struct SlowDesk
{
    db::Table teiln, teilnSt;

    explicit SlowDesk(const QString &folder)
    {
        installSlowShare();
        g_openingSlow = true;
        const std::shared_ptr<void> opened(nullptr, [](void *) { g_openingSlow = false; });
        for (auto [table, name] : {std::pair{&teiln, "Teiln"}, std::pair{&teilnSt, "TeilnSt"}}) {
            table->SetDatabaseName(folder);
            table->SetTableName(QLatin1String(name));
            table->Open();
        }
    }

    // Team `id` of club 1 and category 1 with its two runners, in one
    // transaction; the share holds it as `writing` says once the rows are
    // written, and its commit as `committing` says.
    void commitTeam(int id, const std::function<void()> &writing, const std::function<void()> &committing)
    {
        g_slowCommit = committing;
        const std::shared_ptr<void> done(nullptr, [](void *) { g_slowCommit = nullptr; });
        db::Transaction tx(*teiln.GetDatabase());
        teiln.Append();
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(id);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("Peer %1").arg(id));
        teiln.Post();
        for (int leg = 1; leg <= 2; ++leg) {
            teilnSt.Append();
            teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id * 10 + leg);
            teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(id);
            teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
            teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Peer%1").arg(id * 10 + leg));
            teilnSt.Post();
        }
        writing();
        tx.commit();
    }

    // Reads the desk's list of teams again, as its window does after a save;
    // the share holds the read as `reading` says. The number of teams.
    int readList(const std::function<void()> &reading)
    {
        g_slowRead = [&reading] {
            g_slowRead = nullptr; // the first read of the list is slow
            reading();
        };
        const std::shared_ptr<void> done(nullptr, [](void *) { g_slowRead = nullptr; });
        // A read refused by another desk's commit is read again, as the
        // window reads its list again.
        for (int tries = 1;; ++tries) {
            try {
                teiln.Refresh();
                return teiln.RecordCount();
            } catch (const db::EDBEngineError &e) {
                if (e.ErrorCode() != db::ErrLocked || tries == 100)
                    throw;
            }
        }
    }
};

// Commits teams from `firstId` on, each holding the write lock `ms`, until
// standard input says "stop" (or anything else, or closes); answers
// "started" once the first commit holds the lock, "stopped <count>" at the
// end.
void commitAgainAndAgain(SlowDesk &desk, int firstId, int ms)
{
    int count = 0;
    for (int id = firstId;; ++id) {
        const auto share = [](int ms) { return [ms] { ::usleep(useconds_t(ms) * 1000); }; };
        try {
            desk.commitTeam(
                id,
                [&] {
                    if (count == 0)
                        std::cout << "started" << std::endl;
                    share(ms / 2)();
                },
                share(ms / 2));
            ++count;
            desk.readList(share(ms / 10));
        } catch (const std::exception &e) {
            std::cerr << "team " << id << ": " << e.what() << std::endl;
        }
        // any line ("stop") or the end of the input ends them
        pollfd input{0, POLLIN, 0};
        if (::poll(&input, 1, std::max(ms / 10, 1)) > 0) {
            std::string line;
            std::getline(std::cin, line);
            break;
        }
    }
    std::cout << "stopped " << count << std::endl;
}

// The "desk" command: statements and the lock on request (see above).
int deskOnRequest(const char *file)
{
    sqlite3 *dbase = nullptr;
    if (sqlite3_open_v2(file, &dbase, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    db::registerCollations(dbase); // the indexes sort by them
    sqlite3_busy_timeout(dbase, 20000);
    const auto exec = [dbase](const std::string &sql) {
        return sqlite3_exec(dbase, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool locked = false;
    std::unique_ptr<SlowDesk> slow;
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        if (line.rfind("do ", 0) == 0) {
            const bool ran = exec("BEGIN IMMEDIATE") && exec(line.substr(3)) && exec("COMMIT");
            if (!ran) {
                const std::string reason = sqlite3_errmsg(dbase);
                exec("ROLLBACK");
                std::cout << "failed " << reason << std::endl;
            } else {
                std::cout << "done" << std::endl;
            }
        } else if (line == "lock") {
            locked = exec("BEGIN EXCLUSIVE");
            std::cout << (locked ? "locked" : "failed") << std::endl;
        } else if (line.rfind("wait ", 0) == 0) {
            sqlite3_busy_timeout(dbase, std::atoi(line.c_str() + 5));
            std::cout << "waiting" << std::endl;
        } else if (line == "release") {
            if (locked)
                exec("ROLLBACK");
            locked = false;
            std::cout << "released" << std::endl;
        } else if (line.rfind("team ", 0) == 0 || line.rfind("teams ", 0) == 0 || line == "list") {
            if (!slow)
                slow = std::make_unique<SlowDesk>(QFileInfo(QString::fromLocal8Bit(file)).path());
            std::istringstream words(line);
            std::string command;
            int id = 0, ms = 0;
            words >> command >> id >> ms;
            if (command == "teams") {
                commitAgainAndAgain(*slow, id, ms);
                continue;
            }
            const auto holdUntilGo = [](const char *what, int id) {
                return [what, id] {
                    std::cout << what << ' ' << id << std::endl;
                    std::string go;
                    std::getline(std::cin, go);
                };
            };
            if (command == "list") {
                try {
                    const int count = slow->readList(holdUntilGo("reading", 0));
                    std::cout << "read " << count << std::endl;
                } catch (const std::exception &e) {
                    std::cout << "failed " << e.what() << std::endl;
                }
                continue;
            }
            try {
                slow->commitTeam(id, holdUntilGo("writing", id), holdUntilGo("committing", id));
                std::cout << "committed " << id << std::endl;
            } catch (const std::exception &e) {
                std::cout << "failed " << e.what() << std::endl;
            }
        }
    }
    if (locked)
        exec("ROLLBACK");
    sqlite3_close_v2(dbase);
    return 0;
}

} // namespace

// Opens event `n` as the program does, and waits for the verdict of the
// archive's check that the opening left running (its question comes now).
int openEvent(TUrWKDaten &daten, int n)
{
    const int result = daten.OpenEvent(std::uint16_t(n));
    FinishArchiveCheck();
    return result;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "desk")
        return deskOnRequest(argv[2]);
    if (argc < 4)
        return 2;
    const std::string command = argv[1];
    paths::setProgramFolder(QString::fromLocal8Bit(argv[2]));
    const auto n = std::uint16_t(std::atoi(argv[3]));
    YesService yes;
    MessageService::setInstance(&yes);
    TRlyAppCfg appCfg;
    PublishAppCfg(&appCfg);
    TRlyWKCfg wkCfg;
    PublishWKCfg(&wkCfg);
    auto daten = std::make_unique<TRlyWKDaten>();
    PublishWKDaten(daten.get());

    if (command == "create" && argc >= 5) {
        const std::string kill = argv[4];
        daten->OnCreateStep = [kill](const char *step) {
            if (kill == step)
                std::raise(SIGKILL);
        };
        wkCfg.WKNr = n;
        wkCfg.Name = QStringLiteral("Neu vom Peer");
        return daten->CreateEventFolder(wkCfg) == 0 ? 0 : 1;
    }
    if (command == "writeteam" && argc >= 5) {
        sqlite3 *handle = openAsAnotherProgram(db::Database::filePathFor(daten->DataFolderPath(n)), 0);
        if (!handle)
            return 1;
        bool told = false;
        sqlite3_busy_handler(
            handle,
            [](void *told, int) {
                if (!*static_cast<bool *>(told))
                    std::cout << "busy" << std::endl;
                *static_cast<bool *>(told) = true;
                ::usleep(2000);
                return 1;
            },
            &told);
        const std::string error = insertTeam(handle, std::atoi(argv[4]));
        std::cout << (error.empty() ? std::string("ok") : "error " + error) << std::endl;
        sqlite3_close_v2(handle);
        return 0;
    }
    if (command == "scribble" && argc >= 6)
        return scribble(db::Database::filePathFor(daten->DataFolderPath(n)), unsigned(std::atoi(argv[4])),
                        std::atoi(argv[5]));
    if (command == "repair" && argc >= 5) {
        const std::string kill = argv[4];
        db::SetRebuildStepHook([kill](const char *step) {
            if (kill == step)
                std::raise(SIGKILL);
        });
        SetRestructureHook([kill](const QString &) {
            if (kill == "converting")
                std::raise(SIGKILL);
        });
        return openEvent(*daten, n) == 0 ? 0 : 1;
    }
    if (command == "repairwait" && argc >= 5) {
        const std::string pause = argv[4];
        bool paused = false;
        db::SetRebuildStepHook([&](const char *step) {
            if (paused || pause != step)
                return;
            paused = true;
            std::cout << "paused" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        });
        return openEvent(*daten, n) == 0 ? 0 : 1;
    }
    if (command == "walwrite") {
        sqlite3 *handle = openAsAnotherProgram(db::Database::filePathFor(daten->DataFolderPath(n)), 2000);
        if (!handle || sqlite3_exec(handle, "PRAGMA journal_mode = WAL; SELECT count(*) FROM Teiln", nullptr, nullptr,
                                    nullptr) != SQLITE_OK)
            return 1;
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            if (line.rfind("write ", 0) != 0)
                continue;
            const std::string error = insertTeam(handle, std::atoi(line.c_str() + 6));
            std::cout << (error.empty() ? std::string("ok") : "error " + error) << std::endl;
        }
        sqlite3_close_v2(handle);
        return 0;
    }
    if (command == "append" && argc >= 5) {
        db::Table table;
        table.SetDatabaseName(n != 0 ? QDir::cleanPath(daten->DataFolderPath(n)) : daten->ArchiveFolder);
        table.SetTableName(n != 0 ? QStringLiteral("Teiln") : QStringLiteral("ArClub"));
        table.Open();
        table.Append();
        table.FieldByName(n != 0 ? QStringLiteral("IdNr") : QStringLiteral("ClubNr")).SetAsInteger(std::atoi(argv[4]));
        table.FieldByName(n != 0 ? QStringLiteral("StBez") : QStringLiteral("Ort")).SetAsString(QStringLiteral("vom Peer"));
        table.Post();
        if (argc < 6 || std::string(argv[5]) != "keep")
            return 0;
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        return 0;
    }
    if (command == "keepopen") {
        db::Table table;
        table.SetDatabaseName(n != 0 ? QDir::cleanPath(daten->DataFolderPath(n)) : daten->ArchiveFolder);
        table.SetTableName(n != 0 ? QStringLiteral("Teiln") : QStringLiteral("ArClub"));
        table.Open();
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            try {
                if (line == "read") {
                    table.Refresh();
                    std::cout << "count " << table.RecordCount() << std::endl;
                } else if (line.rfind("append ", 0) == 0) {
                    table.Append();
                    table.FieldByName(n != 0 ? QStringLiteral("IdNr") : QStringLiteral("ClubNr"))
                        .SetAsInteger(std::atoi(line.c_str() + 7));
                    table.FieldByName(n != 0 ? QStringLiteral("StBez") : QStringLiteral("Ort"))
                        .SetAsString(QStringLiteral("vom Peer"));
                    table.Post();
                    std::cout << "ok" << std::endl;
                }
            } catch (const std::exception &e) {
                if (table.State() != db::DataSetState::Browse)
                    table.Cancel();
                std::cout << (line == "read" ? "failed " : "refused ") << e.what() << std::endl;
            }
        }
        return 0;
    }
    if (command == "checks") {
        int checks = 0;
        const QString archive = db::Database::filePathFor(daten->ArchiveFolder);
        db::SetIntegrityCheckHook([&](const QString &file, const QString &table) {
            if (table.isEmpty() && file == archive)
                ++checks;
        });
        if (openEvent(*daten, n) != 0)
            return 1;
        std::cout << "checks " << checks << std::endl;
        return 0;
    }
    if ((command == "lock" || command == "waitlock") && argc >= 5) {
        sqlite3 *file = nullptr;
        if (sqlite3_open_v2(argv[4], &file, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return 1;
        if (command == "waitlock")
            sqlite3_busy_timeout(file, 10000);
        db::registerCollations(file); // the indexes sort by them
        if (sqlite3_exec(file, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK
            || (argc >= 6 && sqlite3_exec(file, argv[5], nullptr, nullptr, nullptr) != SQLITE_OK)) {
            std::cerr << sqlite3_errmsg(file) << std::endl;
            sqlite3_close_v2(file);
            return 1;
        }
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit" && line != "commit") {
        }
        const bool kept = line == "commit" && sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!kept)
            sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(file);
        return line == "commit" && !kept ? 1 : 0;
    }
    if (command == "hold") {
        if (openEvent(*daten, n) != 0)
            return 1;
        db::Table teiln;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        teiln.Append();
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(2);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("kept"));
        teiln.Post();
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        return 0;
    }
    if (command == "open") {
        if (openEvent(*daten, n) != 0)
            return 1;
        std::vector<std::unique_ptr<db::Table>> tables;
        for (int i = 4; i < argc; ++i) {
            const QString name = QString::fromLocal8Bit(argv[i]);
            auto table = std::make_unique<db::Table>();
            if (name == QLatin1String("SILost") || name.startsWith(QLatin1String("Ar")))
                daten->AttachArchiveTable(*table);
            else
                daten->AttachTable(*table);
            table->SetTableName(name);
            table->Open();
            tables.push_back(std::move(table));
        }
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        return 0;
    }
    if (command == "write") {
        if (openEvent(*daten, n) != 0)
            return 1;
        db::Table teiln, teilnSt;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        daten->AttachTable(teilnSt);
        teilnSt.SetTableName(QStringLiteral("TeilnSt"));
        teilnSt.Open();
        QSocketNotifier input(0, QSocketNotifier::Read);
        bool quit = false;
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            std::string line;
            if (!std::getline(std::cin, line) || line == "quit")
                quit = true;
        });
        // `quit` is set by the notifier while the loop processes events
        for (int id = 1000;; ++id) {
            if (quit)
                break;
            {
                db::Transaction tx(*teiln.GetDatabase());
                teiln.Append();
                teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
                teiln.Post();
                teilnSt.Append();
                teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
                teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(id);
                teilnSt.Post();
                tx.commit();
            }
            if (id == 1000)
                std::cout << "ready" << std::endl;
            QCoreApplication::processEvents();
        }
        return 0;
    }
    if (command == "teams" && argc >= 6) {
        if (openEvent(*daten, n) != 0)
            return 1;
        return enterTeams(*daten, std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (command == "import" && argc >= 5) {
        if (openEvent(*daten, n) != 0)
            return 1;
        TTeilnImportOptions options;
        TTeilnImport import(*daten, daten->EventFolder, options);
        if (!import.OpenTables())
            return 1;
        ReadyBox box;
        import.Run(QString::fromLocal8Bit(argv[4]), &box);
        import.CloseTables();
        return 0;
    }
    return 2;
}
