// The statements a connection keeps for the cursors' orders and searches
// (StatementCache): a statement used again answers for the table as it is
// now, after a schema change or restructure of this connection and after
// another desk's writes and schema change; a read that meets another desk's
// lock fails without spoiling the kept statement; a statement in use is
// never lent a second time; none stays open with a lock; the cache keeps
// within its bound; none keeps the file open once its connection closed.

#include "DbFixture.h"

#include "../../data/HeldWriteLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>

namespace rdesk::db::test {
namespace {

using rdesk::test::HeldWriteLock;
using rdesk::test::ShortBusyWait;

// The error code `step` raised, 0 when it raised none.
int raisedCode(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EDBEngineError &e) {
        return e.ErrorCode();
    }
    return 0;
}

// The descriptors of this process open on `file`.
int descriptorsOn(const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int n = 0;
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)) == target ? 1 : 0;
    return n;
}

class StatementCacheTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Transaction tx(*db);
        fillRunners(12, 4);
        tx.commit();
        m_t = openTable("TeilnSt", "StLNr");
    }
    void TearDown() override
    {
        m_t.reset();
        if (m_other)
            sqlite3_close_v2(m_other);
        ForgetLockedFiles();
        DbTest::TearDown();
    }

    // Another desk's connection to the file.
    sqlite3 *other()
    {
        if (!m_other) {
            sqlite3_open_v2(QFile::encodeName(db->filePath()).constData(), &m_other, SQLITE_OPEN_READWRITE, nullptr);
            registerCollations(m_other);
        }
        return m_other;
    }
    bool otherRuns(const char *sql) { return sqlite3_exec(other(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // True when another program could take the file's write lock at once:
    // nothing of this connection still reads or writes it.
    bool othersMayWrite()
    {
        const bool free = otherRuns("BEGIN EXCLUSIVE");
        otherRuns("ROLLBACK");
        return free;
    }

    // The runner ids of team `team` through a range, and the name found by
    // a search that is no key of the order (a statement of its own).
    QList<int> rangeOf(int team)
    {
        m_t->SetRange({team, 1}, {team, 10});
        return column(*m_t, "IdNr");
    }
    int located(const QString &name)
    {
        return m_t->Locate("Name", name) ? m_t->FieldByName("IdNr").AsInteger() : 0;
    }
    static QList<int> idsOf(int team, int legs) // fillRunners' numbering
    {
        QList<int> ids;
        for (int leg = 1; leg <= legs; ++leg)
            ids << team * 10 + leg;
        return ids;
    }

    std::unique_ptr<Table> m_t;
    sqlite3 *m_other = nullptr;
};

TEST_F(StatementCacheTest, RangesAndSearchesAskedAgainArePreparedOnceAndLeaveNoLockBehind)
{
    EXPECT_EQ(rangeOf(1), idsOf(1, 4));
    EXPECT_EQ(located(QStringLiteral("N1-3")), 13);
    const quint64 prepared = db->statementsPrepared();
    for (int team = 2; team <= 12; ++team) {
        EXPECT_EQ(rangeOf(team), idsOf(team, 4));
        EXPECT_EQ(located(QStringLiteral("N%1-2").arg(team)), team * 10 + 2);
        EXPECT_EQ(located(QStringLiteral("N%1-2").arg(team + 1)), 0) << "outside the range";
    }
    EXPECT_EQ(db->statementsPrepared(), prepared) << "a range or search prepared again";
    EXPECT_TRUE(othersMayWrite()) << "a kept statement holds a lock";
    // another cursor of the table asks the same and shares them
    auto second = openTable("TeilnSt", "StLNr");
    const quint64 opened = db->statementsPrepared();
    second->SetRange({5, 1}, {5, 10});
    EXPECT_EQ(column(*second, "IdNr"), idsOf(5, 4));
    EXPECT_EQ(db->statementsPrepared(), opened);
}

// The event closed, its file is closed: a statement still kept then would
// keep the connection open, and its descriptor of the file, for as long as
// the program runs (the engine refuses to close a connection with a
// statement left), one more for every time the event is opened and closed;
// on some network shares a file kept open keeps its folder from being
// removed. The event opened again is read through a connection of its own,
// which sees what the one before wrote.
TEST_F(StatementCacheTest, ClosingTheConnectionClosesTheFileWithTheStatementsKept)
{
    const QString file = db->filePath();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QList<int> ids = idsOf(2, 4);
        if (round == 2)
            ids << 25;
        EXPECT_EQ(rangeOf(2), ids);
        EXPECT_EQ(located(QStringLiteral("N2-3")), 23);
        if (round == 1) {
            Transaction tx(*db);
            db->execute(
                QStringLiteral("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, _ver) VALUES (25, 2, 5, 'N2-5', 0)"));
            tx.commit();
        }
        EXPECT_GT(db->statementsPrepared(), 0u);
        ASSERT_GT(descriptorsOn(file), 0);
        m_t.reset();
        db.reset();
        ASSERT_FALSE(Database::isOpen(folder())) << "a cursor holds the connection";
        EXPECT_EQ(descriptorsOn(file), 0) << "the closed connection keeps the file open";
        db = Database::open(folder(), false);
        m_t = openTable("TeilnSt", "StLNr");
    }
}

TEST_F(StatementCacheTest, AKeptStatementAnswersForTheTableAsItIsAfterARestructureOrANewTable)
{
    EXPECT_EQ(rangeOf(3), idsOf(3, 4));
    EXPECT_EQ(located(QStringLiteral("N3-2")), 32);
    m_t->Close();

    // The same statement texts on a table whose fields stand in another
    // order, with a field more: the values come from the fields named.
    TableDef def;
    def.name = QStringLiteral("TeilnSt");
    def.addField("Name", FieldType::String, 30)
        .addField("Var", FieldType::String, 2)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("LNr", FieldType::Smallint)
        .addField("Vorname", FieldType::String, 16)
        .addField("StIdNr", FieldType::Integer)
        .addField("IdNr", FieldType::Integer, 0, true);
    def.setPrimaryKey("IdNr");
    def.addIndex("StLNr", "StIdNr;LNr", true);
    def.addIndex("Name", "Name;Vorname");
    db->restructureTable(QStringLiteral("TeilnSt"), def);
    m_t->Open();
    EXPECT_EQ(rangeOf(3), idsOf(3, 4));
    EXPECT_EQ(located(QStringLiteral("N3-2")), 32);
    EXPECT_EQ(m_t->FieldByName("SIKartenNr").AsInteger(), 3002);

    // The table goes and comes back with other rows.
    m_t->Close();
    db->dropTable(QStringLiteral("TeilnSt"));
    db->createTable(runnerDef());
    auto writer = openTable("TeilnSt");
    appendRow(*writer, {{"IdNr", 77}, {"StIdNr", 3}, {"LNr", 2}, {"Name", QStringLiteral("N3-2")}});
    writer.reset();
    m_t->Open();
    EXPECT_EQ(rangeOf(3), QList<int>{77});
    EXPECT_EQ(located(QStringLiteral("N3-2")), 77);
    EXPECT_TRUE(othersMayWrite());
}

TEST_F(StatementCacheTest, AKeptStatementSeesAnotherDesksWritesAndSchemaChange)
{
    EXPECT_EQ(rangeOf(4), idsOf(4, 4));
    EXPECT_EQ(located(QStringLiteral("N4-9")), 0);
    const quint64 prepared = db->statementsPrepared();
    // another desk adds a runner and then a field to the table
    ASSERT_TRUE(otherRuns("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, _ver) VALUES (49, 4, 9, 'N4-9', 0)"));
    m_t->Refresh();
    EXPECT_EQ(rangeOf(4), idsOf(4, 4) << 49);
    EXPECT_EQ(located(QStringLiteral("N4-9")), 49);
    ASSERT_TRUE(otherRuns("ALTER TABLE TeilnSt ADD COLUMN Extra INTEGER"));
    ASSERT_TRUE(otherRuns("UPDATE TeilnSt SET Name = 'Neu', _ver = _ver + 1 WHERE IdNr = 43"));
    m_t->Refresh();
    EXPECT_EQ(rangeOf(4), idsOf(4, 4) << 49);
    EXPECT_EQ(located(QStringLiteral("Neu")), 43);
    EXPECT_EQ(located(QStringLiteral("N4-3")), 0);
    EXPECT_EQ(db->statementsPrepared(), prepared) << "the engine prepares them again itself";
    EXPECT_TRUE(othersMayWrite());
}

TEST_F(StatementCacheTest, AReadThatMeetsAHeldLockFailsAndTheKeptStatementWorksAfterwards)
{
    EXPECT_EQ(rangeOf(6), idsOf(6, 4));
    EXPECT_EQ(located(QStringLiteral("N6-1")), 61);
    {
        ShortBusyWait briefly(30);
        HeldWriteLock desk(db->filePath());
        ASSERT_TRUE(desk.held());
        EXPECT_EQ(raisedCode([&] { m_t->SetRange({7, 1}, {7, 10}); }), ErrLocked);
        EXPECT_EQ(raisedCode([&] { m_t->Locate("Name", QStringLiteral("N6-3")); }), ErrLocked);
        EXPECT_EQ(m_t->RecordCount(), 4) << "the range of before stays";
        ASSERT_TRUE(desk.exec("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, _ver) VALUES (75, 7, 5, 'N7-5', 0)"));
        desk.commit();
    }
    ForgetLockedFiles();
    EXPECT_EQ(rangeOf(7), idsOf(7, 4) << 75);
    EXPECT_EQ(located(QStringLiteral("N7-5")), 75);
    EXPECT_TRUE(othersMayWrite());

    // Under this desk's own lock (a transaction) and after its rollback.
    {
        Transaction tx(*db);
        auto writer = openTable("TeilnSt");
        appendRow(*writer, {{"IdNr", 76}, {"StIdNr", 7}, {"LNr", 6}, {"Name", QStringLiteral("N7-6")}});
        EXPECT_EQ(rangeOf(7), idsOf(7, 4) << 75 << 76);
        EXPECT_EQ(located(QStringLiteral("N7-6")), 76);
        EXPECT_FALSE(othersMayWrite());
    }
    EXPECT_EQ(rangeOf(7), idsOf(7, 4) << 75);
    EXPECT_EQ(located(QStringLiteral("N7-6")), 0);
    EXPECT_TRUE(othersMayWrite());
}

TEST_F(StatementCacheTest, AStatementInUseIsNeverLentTwiceAndTheCacheKeepsWithinItsBound)
{
    StatementCache cache(3);
    const QString next = QStringLiteral("SELECT IdNr FROM TeilnSt WHERE IdNr > ? ORDER BY IdNr");
    {
        StatementCache::Loan a = cache.take(db->handle(), next, QStringLiteral("TeilnSt"));
        a->bindInt(0, 0);
        ASSERT_TRUE(a->step());
        EXPECT_EQ(a->intValue(0), 11);
        {
            // the same text while the first is in the middle of its rows
            StatementCache::Loan b = cache.take(db->handle(), next, QStringLiteral("TeilnSt"));
            b->bindInt(0, 40);
            ASSERT_TRUE(b->step());
            EXPECT_EQ(b->intValue(0), 41);
        }
        ASSERT_TRUE(a->step());
        EXPECT_EQ(a->intValue(0), 12);
        // forgotten while in use (a schema change): finished when it comes back
        cache.clear();
        ASSERT_TRUE(a->step());
        EXPECT_EQ(a->intValue(0), 13);
    }
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.prepared(), 2u);
    EXPECT_TRUE(othersMayWrite());

    // a statement that cannot be prepared raises and is not kept
    EXPECT_NE(raisedCode([&] { cache.take(db->handle(), QStringLiteral("SELECT Nothing FROM TeilnSt"), {}); }), 0);
    EXPECT_EQ(cache.size(), 0u);

    // many texts: the ones used last stay, never more than the bound
    const auto count = [&](int team) {
        StatementCache::Loan q = cache.take(
            db->handle(), QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE StIdNr = %1").arg(team), {});
        return q->step() ? int(q->intValue(0)) : -1;
    };
    for (int team = 1; team <= 12; ++team) {
        EXPECT_EQ(count(team), 4);
        EXPECT_LE(cache.size(), 3u);
    }
    const quint64 prepared = cache.prepared();
    EXPECT_EQ(count(11), 4);
    EXPECT_EQ(count(12), 4);
    EXPECT_EQ(cache.prepared(), prepared) << "the latest were forgotten";
    EXPECT_EQ(count(1), 4);
    EXPECT_EQ(cache.prepared(), prepared + 1);
    EXPECT_TRUE(othersMayWrite());
}

} // namespace
} // namespace rdesk::db::test
