// Exclusive opens and table locks, within this program and against a second
// program (db_peer) that holds a table or changes a row.

#include "DbFixture.h"
#include "FailingDisk.h"

#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"
#include "support/QtWarnings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace rdesk::db;
using rdesk::db::test::DbTest;

namespace {

// The second program, driven line by line.
class Peer
{
public:
    Peer()
    {
        m_proc.start(QStringLiteral(RDESK_DB_PEER), {});
        EXPECT_TRUE(m_proc.waitForStarted(rdesk::test::kPeerHangMs));
        EXPECT_EQ(readLine(), "ready");
    }
    ~Peer()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.write("quit\n");
            if (!m_proc.waitForFinished(5000))
                m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    QString send(const QString &command)
    {
        post(command);
        return reply();
    }
    // A command whose answer is read later (reply), while it works.
    void post(const QString &command) { m_proc.write((command + QLatin1Char('\n')).toUtf8()); }
    QString reply() { return readLine(); }
    void killHard() // SIGKILL: no chance to clean up
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    // Waits as long as the peer works (support/PeerWaits.h).
    QString readLine()
    {
        while (!m_proc.canReadLine()) {
            if (!m_proc.waitForReadyRead(rdesk::test::kPeerHangMs))
                return QStringLiteral("timeout");
        }
        return QString::fromUtf8(m_proc.readLine()).trimmed();
    }
    QProcess m_proc;
};

class LockTest : public DbTest
{
protected:
    int openCode(bool exclusive)
    {
        Table t;
        t.SetDatabaseName(folder());
        t.SetTableName("Teiln");
        t.SetExclusive(exclusive);
        try {
            t.Open();
        } catch (const EDBEngineError &e) {
            return e.ErrorCode();
        }
        return 0;
    }
    std::unique_ptr<Table> openExclusive()
    {
        auto t = std::make_unique<Table>();
        t->SetDatabaseName(folder());
        t->SetTableName("Teiln");
        t->SetExclusive(true);
        t->Open();
        return t;
    }
};

TEST_F(LockTest, AFailedOpenLeavesNoLockBehind)
{
    const std::function<void(Table &)> faults[] = {
        [](Table &t) { t.SetIndexName("Nope"); },
        [](Table &t) {
            t.SetFilter("Nope = 1");
            t.SetFiltered(true);
        },
        [](Table &t) { t.OnCalcFields.add([](DataSet &) { throw EDatabaseError("calc"); }); },
    };
    fillTeams(1);
    for (const auto &fault : faults) {
        {
            Table t;
            t.SetDatabaseName(folder());
            t.SetTableName("Teiln");
            t.SetExclusive(true);
            fault(t);
            EXPECT_THROW(t.Open(), EDatabaseError);
            EXPECT_FALSE(t.Active());
            EXPECT_EQ(LockRegistry::openCount(folder(), "Teiln"), 0);
        }
        EXPECT_EQ(openCode(false), 0);
    }
}

TEST_F(LockTest, ExclusiveAndSharedOpensWithinOneProgram)
{
    {
        auto normal = openTable("Teiln");
        EXPECT_EQ(openCode(true), ErrNeedExclusive);
        EXPECT_EQ(openCode(false), 0); // second cursors coexist
        normal->LockTable();           // our own cursors do not stand in the way
        EXPECT_EQ(openCode(false), 0);
        normal->EmptyTable();          // also while this program holds the lock
        EXPECT_TRUE(normal->TableLocked());
        normal->UnlockTable();
    }
    auto excl = openExclusive();
    EXPECT_EQ(openCode(false), ErrAccessDenied);
    EXPECT_EQ(openCode(true), 0); // a second cursor takes over the exclusive flag
    excl->Close();
    EXPECT_EQ(openCode(false), 0);
    // the lock file is there, matched without regard to case
    EXPECT_TRUE(QFileInfo::exists(LockRegistry::lockFilePath(folder(), "TEILN")));
}

TEST_F(LockTest, ExclusiveOpenFailsWhileAnotherProgramHoldsTheTable)
{
    Peer peer;
    ASSERT_EQ(peer.send("open " + folder() + " Teiln 0"), "ok");
    EXPECT_EQ(openCode(true), ErrNeedExclusive);
    {
        auto shared = openTable("Teiln");
        EXPECT_THROW(shared->LockTable(), EDBEngineError);
        EXPECT_THROW(shared->EmptyTable(), EDBEngineError);
    }
    EXPECT_EQ(peer.send("lock"), "ok");
    EXPECT_EQ(openCode(false), ErrAccessDenied); // a table lock keeps others out
    EXPECT_EQ(peer.send("close"), "ok");
    EXPECT_EQ(openCode(true), 0);

    ASSERT_EQ(peer.send("open " + folder() + " Teiln 1"), "ok");
    EXPECT_EQ(openCode(false), ErrAccessDenied);
    {
        auto mine = openTable("TeilnSt"); // other tables are free
        EXPECT_TRUE(mine->Active());
    }
    peer.killHard();
    EXPECT_EQ(openCode(true), 0); // the kernel released the dead program's lock
}

TEST_F(LockTest, PostOfARowChangedByAnotherProgramRaisesRecordChanged)
{
    fillTeams(3);
    Peer peer;
    auto t = openTable("Teiln");
    ASSERT_TRUE(t->Locate("IdNr", 2));
    t->Edit();
    t->FieldByName("StartNr").SetAsInteger(555);
    ASSERT_EQ(peer.send("open " + folder() + " Teiln 0"), "ok");
    ASSERT_EQ(peer.send("set IdNr 2 StartNr 777"), "ok");
    try {
        t->Post();
        FAIL() << "overwrote the other program's change";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
        EXPECT_EQ(e.TableName(), "Teiln");
    }
    t->Cancel();
    t->Refresh();
    EXPECT_EQ(t->FieldByName("StartNr").AsInteger(), 777);
    // the other way round: our post is seen by the other program at once
    t->Edit();
    t->FieldByName("StartNr").SetAsInteger(888);
    t->Post();
    EXPECT_EQ(peer.send("get IdNr 2 StartNr"), "ok 888");
    // and its stale edit of our row is refused there too
    EXPECT_EQ(peer.send("set IdNr 2 StartNr 999"), "ok"); // it refreshes first
    EXPECT_EQ(peer.send("get IdNr 2 StartNr"), "ok 999");
}

// A row this program added in a transaction that was rolled back: the next
// row another program adds takes another id, so that the cursor still on
// the undone row cannot overwrite it.
TEST_F(LockTest, ARowUndoneHereNeverPassesForARowAnotherProgramAdds)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    {
        Transaction tx(*db);
        appendRow(*t, {{"IdNr", 3}, {"StBez", "Rolled"}});
    } // not committed
    Peer peer;
    ASSERT_EQ(peer.send("open " + folder() + " Teiln 0"), "ok");
    ASSERT_EQ(peer.send("append IdNr 4 StBez Newcomer"), "ok");
    ASSERT_EQ(t->FieldByName("StBez").AsString(), "Rolled");
    try {
        t->Edit();
        t->FieldByName("StBez").SetAsString("Mine");
        t->Post();
        FAIL() << "the other program's row was overwritten";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrRecordChanged);
    }
    t->Cancel();
    EXPECT_EQ(peer.send("get IdNr 4 StBez"), "ok Newcomer");
}

// Another program that reads the file (a copy of it, a backup) and holds
// its read lock until released, or, from another thread, until a wait of
// this program for it has run out.
class HeldRead
{
public:
    explicit HeldRead(const QString &file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        m_held = sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldRead()
    {
        m_stop = true;
        if (m_waiter.joinable())
            m_waiter.join();
        release();
        sqlite3_close_v2(m_db);
    }
    HeldRead(const HeldRead &) = delete;
    HeldRead &operator=(const HeldRead &) = delete;

    bool held() const { return m_held; }
    void release()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (m_held)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_held = false;
    }
    void releaseOnceAWaitRunsOut()
    {
        const quint64 before = LockGiveUps();
        m_waiter = std::thread([this, before] {
            while (!m_stop && LockGiveUps() == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            release();
        });
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_waiter;
};

// True while a program claims its turn for the write lock of the file
// (LockWait.h): it waits for the lock.
bool TurnClaimed(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file + QStringLiteral(".lck")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool claimed = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    if (!claimed)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return claimed;
}

// The cursor shows a row that was undone: its edit and its delete are
// refused, and the other program's team stays as it was.
void ExpectUndoneRowRefused(Table &t, Peer &otherDesk)
{
    ASSERT_EQ(t.FieldByName("StBez").AsString(), "Rolled");
    for (const bool edit : {true, false}) {
        try {
            if (edit) {
                t.Edit();
                t.FieldByName("StBez").SetAsString("Mine");
                t.Post();
            } else {
                t.Delete();
            }
            ADD_FAILURE() << (edit ? "edited" : "deleted") << " another program's team";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), ErrRecordChanged) << edit;
        }
        t.Cancel();
    }
    EXPECT_EQ(otherDesk.send("get IdNr 100 StBez"), "ok Other");
}

// When the reader of the file lets go.
enum class ReaderGoes { AfterOneBusyWait, AfterTheRollback };
const char *ReaderGoesName(ReaderGoes when)
{
    return when == ReaderGoes::AfterOneBusyWait ? "ReaderGoesAfterOneBusyWait" : "ReaderStaysBeyondTheRollback";
}
void PrintTo(ReaderGoes when, std::ostream *os)
{
    *os << ReaderGoesName(when);
}

class RollbackUnderAReader : public LockTest, public ::testing::WithParamInterface<ReaderGoes>
{
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        SetBusyWaitMs(kWaitMs);
    }
    void TearDown() override
    {
        SetBusyWaitMs(0);
        ForgetLockedFiles();
        LockTest::TearDown();
    }
    static constexpr int kWaitMs = 200;
};

// This program rolls back a team while another program reads the file
// beyond the busy wait and a second desk waits to add its team. The commit
// that keeps the undone row id waits for the reader with the write lock held:
// a reader that goes within the waits leaves the id undone for good, and the
// second desk's team takes another one. A reader that stays longer lets the
// second desk's team take the undone id, but the cursor still on the undone
// row neither edits nor deletes it.
TEST_P(RollbackUnderAReader, TheCursorOnTheUndoneRowNeverChangesTheOtherDesksTeam)
{
    fillTeams(2);
    auto t = openTable("Teiln");
    Peer otherDesk;
    ASSERT_EQ(otherDesk.send("busywait 120000"), "ok"); // it waits for us, whatever we do
    ASSERT_EQ(otherDesk.send("open " + folder() + " Teiln 0"), "ok");
    rdesk::test::ExpectQtWarning keepFails(QStringLiteral("keeping the numbers"));
    HeldRead reader(db->filePath());
    {
        Transaction tx(*db);
        appendRow(*t, {{"IdNr", 3}, {"StBez", "Rolled"}});
        ASSERT_TRUE(reader.held());
        otherDesk.post("append IdNr 100 StBez Other");
        ASSERT_TRUE(rdesk::test::eventually([&] { return TurnClaimed(db->filePath()); }, rdesk::test::kPeerHangMs));
        if (GetParam() == ReaderGoes::AfterOneBusyWait)
            reader.releaseOnceAWaitRunsOut();
    } // not committed
    reader.release();
    ASSERT_EQ(otherDesk.reply(), "ok");
    const qint64 otherId = db->scalar("SELECT _rid FROM Teiln WHERE IdNr = 100").toLongLong();
    if (GetParam() == ReaderGoes::AfterOneBusyWait) {
        EXPECT_GT(otherId, 3); // the undone id was kept
        EXPECT_EQ(keepFails.Count(), 0);
    } else {
        EXPECT_EQ(otherId, 3); // the undone id went to the other desk
        EXPECT_GT(keepFails.Count(), 0);
    }
    ExpectUndoneRowRefused(*t, otherDesk);
}

INSTANTIATE_TEST_SUITE_P(LockTest, RollbackUnderAReader,
                         ::testing::Values(ReaderGoes::AfterOneBusyWait, ReaderGoes::AfterTheRollback),
                         [](const ::testing::TestParamInfo<ReaderGoes> &info) { return ReaderGoesName(info.param); });

// A disk error makes the commit that keeps the undone row id fail, and the
// second desk's team takes the id: the cursor still on the undone row
// neither edits nor deletes it.
TEST_F(LockTest, AfterADiskErrorUnderTheRollbackTheUndoneRowIsNotTheOtherDesksTeam)
{
    fillTeams(2);
    db.reset(); // opened again through the failing disk
    rdesk::db::test::FailingDisk disk;
    db = Database::open(folder());
    auto t = openTable("Teiln");
    rdesk::test::ExpectQtWarning keepFails(QStringLiteral("keeping the numbers"));
    {
        Transaction tx(*db);
        appendRow(*t, {{"IdNr", 3}, {"StBez", "Rolled"}});
        disk.SetFailing(true);
    } // not committed
    disk.SetFailing(false);
    EXPECT_GT(keepFails.Count(), 0);
    Peer otherDesk;
    ASSERT_EQ(otherDesk.send("open " + folder() + " Teiln 0"), "ok");
    ASSERT_EQ(otherDesk.send("append IdNr 100 StBez Other"), "ok");
    ASSERT_EQ(db->scalar("SELECT _rid FROM Teiln WHERE IdNr = 100").toLongLong(), 3);
    ExpectUndoneRowRefused(*t, otherDesk);
    // read again, the cursor shows the other desk's team and may change it
    t->Refresh();
    ASSERT_TRUE(t->Locate("IdNr", 100));
    t->Edit();
    t->FieldByName("StartNr").SetAsInteger(7);
    t->Post();
    EXPECT_EQ(otherDesk.send("get IdNr 100 StartNr"), "ok 7");
}

} // namespace
