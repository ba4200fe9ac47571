// The wait for another program's write lock: one wait shared by the
// statements of a budget, and the file known as locked until a probe finds
// it free.

#include "DbFixture.h"

#include "platform/db/LockWait.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

namespace rdesk::db::test {
namespace {

class LockWaitTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        SetBusyWaitMs(kWaitMs);
    }
    void TearDown() override
    {
        SetBusyWaitMs(0);
        ForgetLockedFiles();
        if (m_other)
            sqlite3_close_v2(m_other);
        DbTest::TearDown();
    }
    // Another program's connection in the middle of a long write.
    void holdWriteLock()
    {
        sqlite3_open_v2(QFile::encodeName(db->filePath()).constData(), &m_other, SQLITE_OPEN_READWRITE, nullptr);
        ASSERT_EQ(sqlite3_exec(m_other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void releaseWriteLock() { sqlite3_exec(m_other, "ROLLBACK", nullptr, nullptr, nullptr); }
    // True when a read of the teams failed for the lock.
    bool readLocked()
    {
        try {
            db->scalar(QStringLiteral("SELECT count(*) FROM Teiln"));
            return false;
        } catch (const EDBEngineError &e) {
            return e.ErrorCode() == ErrLocked;
        }
    }

    static constexpr int kWaitMs = 150;
    sqlite3 *m_other = nullptr;
};

TEST_F(LockWaitTest, ABudgetWaitsOnceForAllItsStatementsAndTheFileStaysKnownAsLockedUntilItIsFree)
{
    holdWriteLock();
    {
        // four statements, one wait (shorter than a statement's own): the
        // first one waits it all, the others give up at once
        LockWaitBudget budget(kWaitMs / 3);
        EXPECT_TRUE(readLocked());
        EXPECT_TRUE(budget.RanOut());
        const qint64 waited = budget.WaitedMs();
        EXPECT_GE(waited, kWaitMs / 3);
        for (int i = 1; i < 4; ++i) {
            EXPECT_TRUE(readLocked()) << i;
            EXPECT_EQ(budget.WaitedMs(), waited) << i;
        }
    }
    EXPECT_EQ(LockedFiles(), QStringList{db->filePath()});
    EXPECT_FALSE(ProbeLockedFiles());

    // Without a budget a statement waits the busy wait of its own.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(readLocked());
    EXPECT_GE(clock.elapsed(), kWaitMs - 20);

    releaseWriteLock();
    EXPECT_TRUE(ProbeLockedFiles());
    EXPECT_FALSE(AnyFileLocked());
    EXPECT_FALSE(readLocked());
}

} // namespace
} // namespace rdesk::db::test
