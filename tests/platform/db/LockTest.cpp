// Exclusive opens and table locks, within this program and against a second
// program (db_peer) that holds a table or changes a row.

#include "DbFixture.h"

#include <QFileInfo>
#include <QProcess>

#include <functional>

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
        EXPECT_TRUE(m_proc.waitForStarted(10000));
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
        m_proc.write((command + QLatin1Char('\n')).toUtf8());
        return readLine();
    }
    void killHard() // SIGKILL: no chance to clean up
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    QString readLine()
    {
        while (!m_proc.canReadLine()) {
            if (!m_proc.waitForReadyRead(10000))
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

} // namespace
