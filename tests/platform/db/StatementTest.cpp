// Statements the connection keeps (single values, writes, transaction
// steps), the number of a transaction, how written values are stored, and a
// cursor that writes many rows.

#include "DbFixture.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <random>

namespace rdesk::db::test {
namespace {

class StatementTest : public DbTest
{
protected:
    void TearDown() override
    {
        if (m_other)
            sqlite3_close_v2(m_other);
        DbTest::TearDown();
    }
    // True when another program could take the file's write lock at once:
    // nothing of this connection still reads or writes it.
    bool othersMayWrite()
    {
        if (!m_other)
            sqlite3_open_v2(QFile::encodeName(db->filePath()).constData(), &m_other, SQLITE_OPEN_READWRITE, nullptr);
        const bool free = sqlite3_exec(m_other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_exec(m_other, "ROLLBACK", nullptr, nullptr, nullptr);
        return free;
    }
    int count(const QString &table)
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

    sqlite3 *m_other = nullptr;
};

TEST_F(StatementTest, KeptStatementsLeaveNoLockBehindAndFollowTheTablesAsTheyAreNow)
{
    fillTeams(3);
    const QString teams = QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE KatNr = ?");
    EXPECT_EQ(db->scalar(teams, {1}).toInt(), 1);
    EXPECT_TRUE(othersMayWrite()) << "a kept question holds a read lock";
    db->execute(QStringLiteral("UPDATE Teiln SET KatNr = ? WHERE IdNr = ?"), {1, 2});
    EXPECT_TRUE(othersMayWrite()) << "a kept write holds a lock";
    EXPECT_EQ(db->scalar(teams, {1}).toInt(), 2);
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT StBez FROM Teiln WHERE IdNr = ?"), {99}).isNull());

    // The table goes (a kept statement does not keep it) and comes back
    // with other rows: the same questions answer for the new one.
    db->dropTable(QStringLiteral("Teiln"));
    try {
        db->scalar(teams, {1});
        ADD_FAILURE() << "a question on a table that is gone";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrFileNotFound);
    }
    db->createTable(teamDef());
    fillTeams(6);
    EXPECT_EQ(db->scalar(teams, {1}).toInt(), 2);

    // A refused write names its table and leaves the statement usable.
    try {
        db->execute(QStringLiteral("INSERT INTO Teiln (IdNr) VALUES (?)"), {1}, QStringLiteral("Teiln"));
        ADD_FAILURE() << "a second row with the same key";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), ErrKeyViolation);
        EXPECT_EQ(e.TableName(), "Teiln");
    }
    db->execute(QStringLiteral("INSERT INTO Teiln (IdNr) VALUES (?)"), {7}, QStringLiteral("Teiln"));
    EXPECT_EQ(count("Teiln"), 7);
    EXPECT_TRUE(othersMayWrite());
}

TEST_F(StatementTest, EachOutermostTransactionHasANumberOfItsOwn)
{
    EXPECT_EQ(db->transactionSerial(), 0u);
    quint64 first = 0;
    {
        Transaction tx(*db);
        first = db->transactionSerial();
        EXPECT_NE(first, 0u);
        {
            Transaction inner(*db); // a savepoint: the same transaction
            EXPECT_EQ(db->transactionSerial(), first);
            inner.commit();
        }
        EXPECT_EQ(db->transactionSerial(), first);
        tx.commit();
    }
    EXPECT_EQ(db->transactionSerial(), 0u);
    {
        Transaction tx(*db); // rolled back
        EXPECT_GT(db->transactionSerial(), first);
    }
    QTemporaryDir other;
    auto second = Database::open(other.path(), true);
    Transaction tx(*db);
    Transaction elsewhere(*second);
    EXPECT_NE(second->transactionSerial(), db->transactionSerial()) << "two connections, one number";
}

TEST_F(StatementTest, WrittenValuesAreStoredAsQtSqlStoresThem)
{
    // Each value written straight on the connection and through Qt Sql's
    // driver into a column without a type of its own: both rows hold the
    // same (a null text is NULL, a date its text, ...).
    db->run(QStringLiteral("CREATE TABLE Vals (id INTEGER, v)"));
    const QVariant values[] = {QVariant(QString()),        QVariant(QStringLiteral("")), QVariant(QStringLiteral("Müller")),
                               QVariant(true),             QVariant(qlonglong(42)),      QVariant(-7),
                               QVariant(2.5),              QVariant(QDate(2024, 5, 1)),  QVariant(QByteArray("ab")),
                               QVariant(QByteArray()),     QVariant()};
    const QString insert = QStringLiteral("INSERT INTO Vals (id, v) VALUES (?, ?)");
    int id = 0;
    for (const QVariant &value : values) {
        ++id;
        db->execute(insert, {id, value});
        QSqlQuery qt = db->prepare(insert);
        qt.addBindValue(1000 + id);
        qt.addBindValue(value);
        db->exec(qt);
        qt.finish();
        const QString compare = QStringLiteral("SELECT a.v IS b.v AND typeof(a.v) = typeof(b.v) FROM Vals a, Vals b "
                                               "WHERE a.id = ? AND b.id = ?");
        EXPECT_EQ(db->scalar(compare, {id, 1000 + id}).toInt(), 1)
            << value.typeName() << " " << qPrintable(value.toString()) << ": "
            << qPrintable(db->scalar(QStringLiteral("SELECT typeof(v) FROM Vals WHERE id = ?"), {id}).toString());
    }
    // through a cursor a text field holds the empty text, never NULL
    auto t = openTable("Teiln");
    appendRow(*t, {{"IdNr", 100}, {"StBez", QString()}, {"Startgeld", 12.5}});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT typeof(StBez) FROM Teiln WHERE IdNr = 100")).toString(), "text");
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Startgeld FROM Teiln WHERE IdNr = 100")).toDouble(), 12.5);
}

TEST_F(StatementTest, ACursorThatWritesThousandsOfRowsShowsEachAsWrittenInItsOrder)
{
    // More rows than a cursor keeps cached, in an order that is mostly
    // ascending (new numbers) with rows between and equal keys.
    constexpr int Rows = 3000;
    std::vector<int> ids(Rows);
    for (int i = 0; i < Rows; ++i)
        ids[std::size_t(i)] = i + 1;
    std::mt19937 random(7);
    std::shuffle(ids.begin() + Rows / 2, ids.end(), random);
    const auto nameOf = [](int id) { return QStringLiteral("N%1").arg(id % 700, 4, 10, QLatin1Char('0')); };
    auto t = openTable("TeilnSt", "Name");
    {
        Transaction tx(*db);
        for (int id : ids)
            appendRow(*t, {{"IdNr", id}, {"StIdNr", id / 7}, {"LNr", id % 7 + 1}, {"Name", nameOf(id)}, {"SIKartenNr", id * 3}});
        tx.commit();
    }
    // the writing cursor's order and rows are those of a fresh cursor
    auto fresh = openTable("TeilnSt", "Name");
    ASSERT_EQ(t->RecordCount(), Rows);
    EXPECT_EQ(column(*t, "IdNr"), column(*fresh, "IdNr"));
    for (t->First(); !t->Eof(); t->Next()) {
        const int id = t->FieldByName("IdNr").AsInteger();
        ASSERT_EQ(t->FieldByName("Name").AsString(), nameOf(id)) << id;
        ASSERT_EQ(t->FieldByName("SIKartenNr").AsInteger(), id * 3) << id;
        ASSERT_EQ(t->FieldByName("LNr").AsInteger(), id % 7 + 1) << id;
    }
}

} // namespace
} // namespace rdesk::db::test
