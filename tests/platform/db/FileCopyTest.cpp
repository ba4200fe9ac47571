// A database file read once into memory for its checks: the reading gives
// up the file's read lock between its pieces, so another program commits
// without waiting, and the copy holds the file as one transaction left it,
// byte for byte, never a mix of before and after such a commit.

#include "DbFixture.h"

#include "platform/db/FileCopy.h"

#include <QFile>

#include <sqlite3.h>

namespace rdesk::db::test {
namespace {

class FileCopyTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        {
            Transaction t(*db);
            fillTeams(400); // some dozen pages
            t.commit();
        }
        // another program, which waits for no lock at all
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(db->filePath()).constData(), &m_other, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        registerCollations(m_other);
    }
    void TearDown() override
    {
        SetFileCopyPieces(0, {});
        sqlite3_close_v2(m_other);
        DbTest::TearDown();
    }
    // A team written by the other program; false when a lock refused it.
    bool commitTeam(int id)
    {
        const QByteArray sql = QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (%1, 'anderes')").arg(id).toUtf8();
        return sqlite3_exec(m_other, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QByteArray fileBytes() const
    {
        QFile f(db->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    sqlite3 *m_other = nullptr;
};

TEST_F(FileCopyTest, ACommitBetweenTwoPiecesGoesThroughAndTheCopyHoldsTheFileAsItLeftIt)
{
    const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    const int pieces = int(fileBytes().size() / pageSize);
    ASSERT_GT(pieces, 20);
    int between = 0;
    QList<bool> committed;
    SetFileCopyPieces(pageSize, [&] {
        // in the middle of the file, twice
        if (++between % (pieces / 2) == 0 && committed.size() < 2)
            committed << commitTeam(1000 + int(committed.size()));
    });
    const std::unique_ptr<FileCopy> copy = FileCopy::read(*db);
    ASSERT_TRUE(copy);
    EXPECT_EQ(committed, (QList<bool>{true, true}));
    EXPECT_EQ(copy->restarts(), 2);
    const QByteArray file = fileBytes();
    EXPECT_EQ(copy->size(), file.size());
    EXPECT_EQ(copy->hash(), hash64(file.constData(), file.size())) << "the copy is the file as the last commit left it";
    EXPECT_EQ(copy->database().scalar(QStringLiteral("SELECT count(*) FROM Teiln")).toInt(), 402);
    EXPECT_TRUE(copy->database().integrityCheck().isEmpty());
    EXPECT_TRUE(commitTeam(2000)) << "no lock stays behind";
}

// A program that writes between every two pieces cannot keep the reading
// from finishing: after a few beginnings the rest is read under one lock
// (its commits wait then), and the copy is the file as it was.
TEST_F(FileCopyTest, AProgramThatWritesWithoutPauseCannotKeepTheReadingFromFinishing)
{
    const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    int id = 1000;
    int refused = 0;
    SetFileCopyPieces(pageSize, [&] { refused += commitTeam(++id) ? 0 : 1; });
    const std::unique_ptr<FileCopy> copy = FileCopy::read(*db);
    ASSERT_TRUE(copy);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(copy->restarts(), id - 1000);
    EXPECT_LE(copy->restarts(), 3);
    const QByteArray file = fileBytes();
    EXPECT_EQ(copy->hash(), hash64(file.constData(), file.size()));
    EXPECT_EQ(copy->database().scalar(QStringLiteral("SELECT max(IdNr) FROM Teiln")).toInt(), id);
}

} // namespace
} // namespace rdesk::db::test
