// The rescue of a damaged file's rows, read page by page: rows that spill
// onto overflow pages, the pages of a dropped table (on the free list) that
// look like the damaged table's own, and a file whose header is lost.

#include "DbFixture.h"

#include "platform/db/Collation.h"
#include "platform/db/FileFormat.h"
#include "platform/db/Salvage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <sqlite3.h>

#include <functional>

using namespace rdesk::db;
using namespace rdesk::db::test;

namespace {

int pageSizeOf(Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA page_size")).toInt();
}

// The root pages of a table and of its indexes, as the engine lists them.
QList<quint32> rootsOf(Database &db, const QString &table)
{
    QList<quint32> roots;
    QSqlQuery q = db.run(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE tbl_name = ? ORDER BY type DESC"),
                         {table});
    while (q.next())
        roots << q.value(0).toUInt();
    q.finish();
    return roots;
}

void zeroPage(QByteArray &bytes, int pageSize, quint32 page)
{
    bytes.replace(qsizetype(page - 1) * pageSize, pageSize, QByteArray(pageSize, '\0'));
}

struct SalvageCase
{
    const char *what;
    std::function<void(Database &)> fill;
    std::function<void(QByteArray &, Database &)> damage;
    int teams;          // rows of Teiln expected back, IdNr 1..teams
    int nameLength;     // length of each StBez
    bool exact;         // the file still tells how many rows there were
};

} // namespace

class Salvage : public DbTest
{
};

TEST_F(Salvage, RowsAreReadPageByPageBelowADamagedRoot)
{
    const auto teams = [](int count, int nameLength, const QString &table = QStringLiteral("Teiln")) {
        return [=](Database &db) {
            Transaction t(db);
            for (int i = 1; i <= count; ++i)
                db.run(QStringLiteral("INSERT INTO %1 (IdNr, StartNr, StBez) VALUES (?, ?, ?)").arg(table),
                       {i, 1000 + i, QString(nameLength, QChar(u'a' + i % 26))});
            t.commit();
        };
    };
    const auto everyRoot = [](QByteArray &bytes, Database &db) {
        for (quint32 root : rootsOf(db, QStringLiteral("Teiln")))
            zeroPage(bytes, pageSizeOf(db), root);
    };
    const SalvageCase cases[] = {
        {"rows on overflow pages", teams(60, 3000), everyRoot, 60, 3000, false},
        {"pages of a dropped table on the free list",
         [&](Database &db) {
             TableDef old = teamDef();
             old.name = QStringLiteral("Alt");
             db.createTable(old);
             teams(900, 12, QStringLiteral("Alt"))(db);
             // freed pages keep their rows, as with an engine built so
             db.run(QStringLiteral("PRAGMA secure_delete = OFF"));
             db.dropTable(QStringLiteral("Alt"));
             teams(300, 5)(db);
         },
         everyRoot, 300, 5, false},
        {"the file header lost", teams(200, 8),
         [](QByteArray &bytes, Database &) { bytes.replace(0, 100, QByteArray(100, '\x5a')); }, 200, 8, true},
    };
    for (const SalvageCase &c : cases) {
        SCOPED_TRACE(c.what);
        db->run(QStringLiteral("DELETE FROM Teiln"));
        c.fill(*db);
        QFile file(db->filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        c.damage(bytes, *db);

        const SalvagedFile found = SalvageFile(bytes, {teamDef(), runnerDef()});
        ASSERT_EQ(found.tables.size(), 2);
        const SalvagedTable &teiln = found.tables.first();
        ASSERT_EQ(teiln.rows.size(), c.teams);
        const int id = int(teiln.columns.indexOf(QStringLiteral("IdNr")));
        const int name = int(teiln.columns.indexOf(QStringLiteral("StBez")));
        const int rid = int(teiln.columns.indexOf(QStringLiteral("_rid")));
        for (int i = 0; i < c.teams; ++i) {
            const QVector<QVariant> &row = teiln.rows.at(i);
            EXPECT_EQ(row.at(id).toInt(), i + 1);
            EXPECT_EQ(row.at(name).toString(), QString(c.nameLength, QChar(u'a' + (i + 1) % 26)));
            EXPECT_TRUE(row.at(rid).isValid());
        }
        EXPECT_EQ(teiln.allKnown, c.exact);
        EXPECT_TRUE(found.tables.at(1).rows.isEmpty());
    }
}

// A record whose field sizes add up past the number range is no record (the
// eight blobs of 2^61 bytes each would make up the 73 bytes of its header).
TEST(SalvageRecord, FieldSizesBeyondTheRecordAreRefused)
{
    QByteArray payload(1, char(73));
    const QByteArray blob = QByteArray::fromHex("a0808080808080800c"); // serial type 2^62 + 12
    for (int i = 0; i < 8; ++i)
        payload += blob;
    ASSERT_EQ(payload.size(), 73);
    const fileformat::File file(QByteArray(1024, '\0'));
    QVector<QVariant> values;
    EXPECT_FALSE(file.record(payload, values));
}

// A damaged pointer of the team table's root leads to a page of the runner
// table: that page stays the runners', and the team page the pointer lost is
// found again among the stray pages.
TEST_F(Salvage, APointerToAnotherTablesPageDoesNotTakeItsRows)
{
    {
        Transaction t(*db);
        for (int i = 1; i <= 300; ++i) {
            db->run(QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (?, ?)"), {i, QStringLiteral("T%1").arg(i)});
            db->run(QStringLiteral("INSERT INTO TeilnSt (IdNr, Name) VALUES (?, ?)"), {i, QStringLiteral("L%1").arg(i)});
        }
        t.commit();
    }
    quint32 teamRoot = 0;
    quint32 runnerLeaf = 0;
    QSqlQuery q = db->run(QStringLiteral("SELECT name, pageno, pagetype, path FROM dbstat WHERE name IN ('Teiln', 'TeilnSt')"));
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("Teiln") && q.value(3).toString() == QLatin1String("/"))
            teamRoot = q.value(1).toUInt();
        if (q.value(0).toString() == QLatin1String("TeilnSt") && q.value(2).toString() == QLatin1String("leaf"))
            runnerLeaf = q.value(1).toUInt();
    }
    q.finish();
    ASSERT_GT(teamRoot, 0u);
    ASSERT_GT(runnerLeaf, 0u);
    QFile file(db->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // the root is an interior page: bytes 8-11 of its header are its right-most child
    const qsizetype at = qsizetype(teamRoot - 1) * pageSizeOf(*db);
    ASSERT_EQ(bytes.at(at), char(0x05));
    bytes[at + 8] = char(runnerLeaf >> 24);
    bytes[at + 9] = char(runnerLeaf >> 16);
    bytes[at + 10] = char(runnerLeaf >> 8);
    bytes[at + 11] = char(runnerLeaf);

    const SalvagedFile found = SalvageFile(bytes, {teamDef(), runnerDef()});
    EXPECT_EQ(found.tables.at(0).rows.size(), 300);
    EXPECT_EQ(found.tables.at(1).rows.size(), 300);
    const int name = int(found.tables.at(0).columns.indexOf(QStringLiteral("StBez")));
    for (const QVector<QVariant> &row : found.tables.at(0).rows)
        EXPECT_TRUE(row.at(name).toString().startsWith(u'T')) << row.at(name).toString().toStdString();
}

// Many bytes flipped at random on the pages of the team table and its
// indexes: the rebuild counts what was there. The rows it says it rescued
// are the rows of the new table, and the rows it says there were are never
// more than the table had (an index entry whose row id a damaged byte
// changed is no row).
TEST_F(Salvage, ManyFlippedBytesNeverOverstateTheRows)
{
    constexpr int kTeams = 1500;
    {
        Transaction t(*db);
        for (int i = 1; i <= kTeams; ++i)
            db->run(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, KatNr, StBez) VALUES (?, ?, ?, ?)"),
                    {i, 1000 + i, i % 7, QStringLiteral("T%1").arg(i)});
        t.commit();
    }
    QList<quint32> pages;
    QSqlQuery q = db->run(QStringLiteral("SELECT pageno FROM dbstat WHERE name LIKE 'Teiln%' AND pagetype <> 'overflow'"));
    while (q.next())
        pages << q.value(0).toUInt();
    q.finish();
    const int pageSize = pageSizeOf(*db);
    QFile file(db->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray intact = file.readAll();
    ASSERT_GT(pages.size(), 10);

    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        QByteArray bytes = intact;
        for (int flip = 0; flip < 40; ++flip) {
            const quint32 page = pages.at(int(random.bounded(qsizetype(pages.size()))));
            const qsizetype at = qsizetype(page - 1) * pageSize + random.bounded(pageSize);
            bytes[at] = char(bytes.at(at) ^ char(1 + random.bounded(255)));
        }
        QTemporaryDir damaged;
        QFile out(QDir(damaged.path()).filePath(Database::FileName));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        const RebuildResult result = RebuildDatabase(damaged.path(), {teamDef(), runnerDef()});
        const TableRescue &teams = result.tables.first();
        const int rows = Database::open(damaged.path())->scalar(QStringLiteral("SELECT count(*) FROM Teiln")).toInt();
        EXPECT_EQ(teams.rescued, rows);
        EXPECT_LE(teams.rescued + teams.lost, kTeams) << teams.lostKeys.join(u',').toStdString();
        EXPECT_EQ(teams.lostKeys.size(), teams.lost);
    }
}

namespace {

// The teams as the engine reads them from the file of `folder`: "id:name,...".
QString teamsAsTheEngineReadsThem(const QString &folder)
{
    sqlite3 *handle = nullptr;
    QString teams;
    if (sqlite3_open(QFile::encodeName(QDir(folder).filePath(Database::FileName)).constData(), &handle) == SQLITE_OK) {
        registerCollations(handle);
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT group_concat(IdNr || ':' || StBez) FROM (SELECT IdNr, StBez FROM Teiln ORDER BY IdNr)",
                           -1, &query, nullptr);
        if (query && sqlite3_step(query) == SQLITE_ROW)
            teams = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
        sqlite3_finalize(query);
    }
    sqlite3_close(handle);
    return teams;
}

void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// The write-ahead log of another program, read over the file's bytes as the
// engine reads the two: every transaction the log holds whole, none of one
// whose frames were written only in part, nothing of a log whose header does
// not hold together.
TEST_F(Salvage, AWriteAheadLogIsReadAsTheEngineReadsIt)
{
    fillTeams(50);
    db.reset();
    const QByteArray file = QFile::encodeName(QDir(folder()).filePath(Database::FileName));
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    ASSERT_EQ(sqlite3_open(file.constData(), &handle), SQLITE_OK);
    registerCollations(handle);
    ASSERT_EQ(sqlite3_exec(handle,
                           "PRAGMA wal_autocheckpoint = 0; UPDATE Teiln SET StBez = 'eins' WHERE IdNr <= 10;"
                           "UPDATE Teiln SET StBez = 'zwei' WHERE IdNr > 40;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QFile dbFile(QString::fromLocal8Bit(file));
    QFile logFile(QString::fromLocal8Bit(file) + QStringLiteral("-wal"));
    ASSERT_TRUE(dbFile.open(QIODevice::ReadOnly) && logFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = dbFile.readAll();
    const QByteArray log = logFile.readAll();
    sqlite3_close(handle);
    const int pageSize = qFromBigEndian<quint16>(bytes.constData() + 16);
    ASSERT_GT(log.size(), 32 + 2 * (24 + pageSize));

    QByteArray lastFrameBroken = log;
    lastFrameBroken[lastFrameBroken.size() - 1] = char(lastFrameBroken.at(lastFrameBroken.size() - 1) ^ 0x5a);
    QByteArray headerBroken = log;
    headerBroken[12] = char(headerBroken.at(12) ^ 1);
    const struct
    {
        const char *what;
        QByteArray log;
    } cases[] = {
        {"whole", log},
        {"the last frame cut off", log.left(log.size() - pageSize / 2)},
        {"the last frame broken", lastFrameBroken},
        {"only the first frame", log.left(32 + 24 + pageSize)},
        {"the header broken", headerBroken},
    };
    QStringList seen;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir withLog;
        QTemporaryDir applied;
        writeBytes(QDir(withLog.path()).filePath(Database::FileName), bytes);
        writeBytes(QDir(withLog.path()).filePath(Database::FileName) + QStringLiteral("-wal"), c.log);
        writeBytes(QDir(applied.path()).filePath(Database::FileName), fileformat::WithLogApplied(bytes, c.log));
        const QString expected = teamsAsTheEngineReadsThem(withLog.path());
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(teamsAsTheEngineReadsThem(applied.path()), expected);
        seen << expected;
    }
    seen.removeDuplicates();
    EXPECT_GE(seen.size(), 3) << "the cases read different transactions";
}
