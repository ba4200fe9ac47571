// The repair of a damaged event file and of a damaged archive keeps every
// row that can still be read: a small event and its archive, damaged page by
// page (the roots, interior and leaf pages of the tables, index pages, the
// file's first page), are repaired as the organiser meets it when the event
// opens. Each case checks the rows against the rows before the damage, the
// report of what was rescued and lost per table, and the damaged file kept
// aside.

#include "DamagedPages.h"
#include "HeldWriteLock.h"
#include "WKDatenFixture.h"

#include "data/DamagedFile.h"
#include "support/PeerWaits.h"
#include "platform/Paths.h"
#include "platform/db/Collation.h"
#include "platform/db/DbError.h"
#include "platform/db/Salvage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <iostream>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

const QString kCorrupt = QStringLiteral("Datei korrupt");
const QString kRepairEvent = QStringLiteral("Die Daten dieses Wettkampfes sind unvollstaendig oder beschaedigt.");
const QString kRepairArchive = QStringLiteral("Die Daten des Archivs sind unvollstaendig oder beschaedigt.");
const QString kSetAside = QStringLiteral("beiseite gelegt");

constexpr int kTeams = 100;
constexpr int kLegs = 3;
constexpr int kArchiveRunners = 400;

// Every row of a table by its key, all fields as one text.
using Rows = QMap<qint64, QString>;

Rows ReadRows(const QString &folder, const QString &table)
{
    auto dbase = db::Database::open(folder);
    const db::TableDef def = dbase->tableDef(table);
    const QString key = def.primaryIndex()->fields.first();
    QSqlQuery q = dbase->run(QStringLiteral("SELECT * FROM %1").arg(db::quoteIdent(table)));
    Rows rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.insert(q.value(key).toLongLong(), values.join(u'|'));
    }
    q.finish();
    return rows;
}

QByteArray ReadFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One damage: the pages overwritten, and what the repair must report of
// the table they belong to.
struct Damage
{
    QString what;
    QList<quint32> pages;
    QString table;
    int lost = 0;       // rows of `table` on the damaged pages
    bool exact = true;  // the file still tells how many rows the table (every table: none named) had
    int truncateTo = 0; // pages kept when the file is cut off instead
};

class WKRepair : public WKDatenFixture
{
protected:
    WKRepair()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        fillEvent();
        fillArchive();
        // one conversion first: the repair's conversion changes nothing further
        EXPECT_TRUE(daten->ConvertEventData());
        daten->CheckArchive(false);
        daten->CloseEvent();
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
            original.insert(QLatin1String(table), ReadRows(eventFolder(1), QLatin1String(table)));
        for (const char *table : {"ArTeiln", "ArClub"})
            original.insert(QLatin1String(table), ReadRows(daten->ArchiveFolder, QLatin1String(table)));
        eventBytes = ReadFile(eventFile());
        archiveBytes = ReadFile(archiveFile());
    }

    QString eventFile() const { return eventFolder(1) + QStringLiteral("/rdesk.db"); }
    QString archiveFile() const { return daten->ArchiveFolder + QStringLiteral("/rdesk.db"); }

    void fillEvent()
    {
        auto dbase = db::Database::open(eventFolder(1));
        db::Transaction t(*dbase);
        for (int k = 1; k <= 2; ++k)
            dbase->run(QStringLiteral("INSERT INTO Kat (KatNr, KatKurz, AnzL) VALUES (?, ?, ?)"),
                       {k, QStringLiteral("H%1").arg(k * 21), kLegs});
        for (int c = 1; c <= 10; ++c)
            dbase->run(QStringLiteral("INSERT INTO Club (ClubNr, Ort, Abk) VALUES (?, ?, ?)"),
                       {c, QStringLiteral("Ort %1 Süd").arg(c), QStringLiteral("C%1").arg(c)});
        for (int i = 1; i <= kTeams; ++i) {
            dbase->run(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez, Start1, Ziel1, Text1) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {i, 100 + i, 1 + i % 10, 1 + i % 2, QStringLiteral("Team %1").arg(i), 36000 + i, 48000 + 7 * i,
                        QStringLiteral("Bemerkung zur Mannschaft %1").arg(i)});
            for (int leg = 1; leg <= kLegs; ++leg) {
                const int id = (i - 1) * kLegs + leg;
                dbase->run(QStringLiteral("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name, Vorname, Jgg, SIKartenNr) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {id, i, leg, QStringLiteral("Läufer%1").arg(id), QStringLiteral("Jörg"), 1970 + id % 40,
                            200000 + id});
            }
        }
        t.commit();
    }

    void fillArchive()
    {
        auto dbase = db::Database::open(daten->ArchiveFolder);
        db::Transaction t(*dbase);
        for (int c = 1; c <= 20; ++c)
            dbase->run(QStringLiteral("INSERT INTO ArClub (ClubNr, Ort, Abk) VALUES (?, ?, ?)"),
                       {c, QStringLiteral("Archivort %1").arg(c), QStringLiteral("A%1").arg(c)});
        for (int i = 1; i <= kArchiveRunners; ++i)
            dbase->run(QStringLiteral("INSERT INTO ArTeiln (IdNr, Name, Vorname, ClubNr, SIKartenNr) VALUES (?, ?, ?, ?, ?)"),
                       {i, QStringLiteral("Archivläufer%1").arg(i), QStringLiteral("Anna"), 1 + i % 20, 300000 + i});
        t.commit();
    }

    // The cases of one table: each of its pages as the engine lists them, or
    // its root and its first, middle and last leaf.
    static QList<Damage> pageCases(const QString &folder, const QString &table, bool everyPage = true)
    {
        const QList<test::TablePage> pages = test::PagesOf(folder, table);
        QList<Damage> cases;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const test::TablePage &page = pages.at(i);
            if (!everyPage && i > 1 && i != pages.size() / 2 && i != pages.size() - 1)
                continue;
            const bool leaf = page.kind == QLatin1String("leaf");
            cases << Damage{table + page.path, {page.number}, table, leaf ? page.cells : 0};
        }
        return cases;
    }

    // The rows of a table after the repair: the rows before it but those on
    // the damaged pages, unchanged (and the row `added` since, by another
    // desk); the keys of the rows missing.
    QStringList expectRows(const QString &folder, const QString &table, const Damage &damage, qint64 added = 0)
    {
        const Rows &before = original.value(table);
        Rows after = ReadRows(folder, table);
        if (added != 0) {
            EXPECT_TRUE(after.take(added).contains(QStringLiteral("vom Peer"))) << "the other desk's row " << added;
        }
        QStringList missing;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key())) {
                missing << QString::number(it.key());
                continue;
            }
            EXPECT_EQ(after.value(it.key()), it.value()) << "changed: " << it.key();
        }
        EXPECT_EQ(after.size() + missing.size(), before.size()) << "rows that never existed";
        const int lost = damage.table == table ? damage.lost : 0;
        if (damage.truncateTo == 0) {
            EXPECT_EQ(missing.size(), lost);
        }
        return missing;
    }

    // The rows and the report line of a table as the repair must write it.
    void expectTable(const QString &report, const QString &folder, const QString &table, const Damage &damage)
    {
        SCOPED_TRACE(table.toStdString());
        const QStringList missing = expectRows(folder, table, damage);
        const Rows after = ReadRows(folder, table);
        const int n = int(original.value(table).size());
        QString line;
        if (damage.truncateTo > 0)
            line = QStringLiteral("%1: %2 ").arg(table).arg(after.size());
        else if (!damage.exact && (damage.table.isEmpty() || damage.table == table))
            line = QStringLiteral("%1: %2 gerettet").arg(table).arg(after.size());
        else if (missing.isEmpty())
            line = QStringLiteral("%1: %2 von %2").arg(table).arg(n);
        else
            line = QStringLiteral("%1: %2 von %3, verloren: %4 (IdNr %5")
                       .arg(table)
                       .arg(after.size())
                       .arg(n)
                       .arg(missing.size())
                       .arg(missing.mid(0, 20).join(QStringLiteral(", ")));
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n in: " << report.toStdString();
    }

    // Runs the second program; its exit status (-9 when it was killed).
    int runPeer(const QStringList &arguments)
    {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        peer.setStandardErrorFile(QProcess::nullDevice());
        peer.start(QStringLiteral(RDESK_EVENT_PEER), arguments);
        if (!peer.waitForStarted(test::kPeerHangMs) || !test::WaitForPeerEnd(peer))
            return -100;
        return peer.exitStatus() == QProcess::CrashExit ? -9 : peer.exitCode();
    }

    // The repair of the event, stopped where its step `stop` fails (the
    // program ended there): its work stays.
    void repairStoppedAt(const char *stop)
    {
        db::SetRebuildStepHook([stop](const char *step) {
            if (qstrcmp(step, stop) == 0)
                throw std::runtime_error("the step fails");
        });
        EXPECT_THROW(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event),
                     std::runtime_error);
        db::SetRebuildStepHook({});
    }

    // Opens the event, answering OK to the box that names what is wrong
    // (`first`), the repair question and the repair's report.
    void openRepairing(const QString &first)
    {
        messages.clear();
        messages.answer(mrOk, first);
        messages.answer(mrOk, kRepairEvent);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        daten->CloseEvent();
    }

    QString reportShown() const
    {
        for (const test::ShownMessage &m : messages.shown()) {
            if (m.text.contains(kSetAside))
                return m.text;
        }
        return {};
    }

    QMap<QString, Rows> original;
    QByteArray eventBytes;
    QByteArray archiveBytes;
};

// The repairs after a crash, a cut-off write or another desk's work beside
// them: a suite of their own, so that the two halves of the repair tests
// run side by side.
class WKRepairAfterACrash : public WKRepair
{
};

// Writes the damage into `file` (restored from `bytes` first); the damaged
// bytes.
QByteArray Damaged(const QString &file, const QByteArray &bytes, int pageSize, const Damage &damage)
{
    QByteArray damaged = bytes;
    if (damage.truncateTo > 0)
        damaged.truncate(qsizetype(damage.truncateTo) * pageSize);
    WriteFile(file, damaged);
    for (quint32 page : damage.pages)
        test::OverwritePage(file, pageSize, page, page * 7919u);
    return ReadFile(file);
}

} // namespace

// An event damaged page by page: the repair at its opening sets the damaged
// file aside, keeps every row outside the damaged leaf pages (also below a
// damaged root or interior page) and names what was lost, table by table.
TEST_F(WKRepair, TheEventsRepairKeepsEveryRowItCanReadAndSaysWhatWasLost)
{
    const int pageSize = test::PageSizeOf(eventFolder(1));
    QList<Damage> cases = pageCases(eventFolder(1), QStringLiteral("Teiln"))
                          + pageCases(eventFolder(1), QStringLiteral("TeilnSt"), false);
    ASSERT_GE(cases.size(), 8);
    ASSERT_GT(test::PagesOf(eventFolder(1), QStringLiteral("Teiln")).size(), 2) << "the team table needs a root page";
    QList<quint32> teamTree{test::PagesOf(eventFolder(1), QStringLiteral("Teiln")).first().number};
    for (const QString &index : test::IndexesOf(eventFolder(1), QStringLiteral("Teiln")))
        teamTree << test::PagesOf(eventFolder(1), index).first().number;
    ASSERT_GE(teamTree.size(), 6);
    cases << Damage{QStringLiteral("index StartNr"), {test::PagesOf(eventFolder(1), QStringLiteral("Teiln$StartNr")).first().number},
                    QStringLiteral("Teiln"), 0}
          << Damage{QStringLiteral("team root and every team index"), teamTree, QStringLiteral("Teiln"), 0, false}
          << Damage{QStringLiteral("first page"), {1}, QString(), 0, false};

    for (const Damage &damage : cases) {
        SCOPED_TRACE(damage.what.toStdString());
        QFile::remove(eventFile() + QStringLiteral(".damaged"));
        const QByteArray damaged = Damaged(eventFile(), eventBytes, pageSize, damage);
        messages.clear();
        messages.answer(mrOk, kCorrupt);
        messages.answer(mrOk, kRepairEvent);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        const QString report = reportShown();
        EXPECT_TRUE(report.contains(QStringLiteral("rdesk.db.damaged"))) << report.toStdString();
        EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".damaged")), damaged) << "the damaged file is kept aside";
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
            expectTable(report, eventFolder(1), QLatin1String(table), damage);
        daten->CloseEvent();
    }
}

// The archive, shared by every event, damaged page by page: an intact event
// opens; the archive's damage is reported as damage (not as data of an
// older version), and the archive rebuilt from every row that can be read.
TEST_F(WKRepair, ADamagedArchiveIsRepairedAndTheEventOpens)
{
    const QString archive = daten->ArchiveFolder;
    const int pageSize = test::PageSizeOf(archive);
    const int pages = int(archiveBytes.size() / pageSize);
    QList<Damage> cases = pageCases(archive, QStringLiteral("ArTeiln"));
    ASSERT_GE(cases.size(), 4);
    cases << Damage{QStringLiteral("the engine's row counters"), {test::PagesOf(archive, QStringLiteral("sqlite_sequence")).first().number},
                    QString(), 0}
          << Damage{QStringLiteral("the program's table list"), {test::PagesOf(archive, QStringLiteral("_rdesk_tables")).first().number},
                    QString(), 0}
          << Damage{QStringLiteral("index Name"), {test::PagesOf(archive, QStringLiteral("ArTeiln$Name")).first().number},
                    QString(), 0};
    Damage cut{QStringLiteral("cut off"), {}, QStringLiteral("ArTeiln"), 0, true, pages / 2};
    cases << cut;

    for (const Damage &damage : cases) {
        SCOPED_TRACE(damage.what.toStdString());
        QFile::remove(archiveFile() + QStringLiteral(".damaged"));
        const QByteArray damaged = Damaged(archiveFile(), archiveBytes, pageSize, damage);
        messages.clear();
        messages.answer(mrOk, kCorrupt);
        messages.answer(mrOk, kRepairArchive);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        for (const test::ShownMessage &m : messages.shown())
            EXPECT_FALSE(m.text.contains(QStringLiteral("aelteren Version"))) << m.text.toStdString();
        const QString report = reportShown();
        EXPECT_EQ(messages.shown().at(2).caption, "Archiv reparieren");
        EXPECT_EQ(ReadFile(archiveFile() + QStringLiteral(".damaged")), damaged) << "the damaged file is kept aside";
        EXPECT_TRUE(db::Database::open(archive)->integrityCheck().isEmpty());
        for (const char *table : {"ArTeiln", "ArClub"})
            expectTable(report, archive, QLatin1String(table), damage);
        daten->CloseEvent();
    }
}

// The organiser who declines the archive's repair still gets the event.
TEST_F(WKRepair, AnEventOpensWhenTheArchiveRepairIsDeclined)
{
    const QString archive = daten->ArchiveFolder;
    const Damage root{QStringLiteral("root"), {test::PagesOf(archive, QStringLiteral("ArTeiln")).first().number}};
    const QByteArray damaged = Damaged(archiveFile(), archiveBytes, test::PageSizeOf(archive), root);
    messages.answer(mrOk, kCorrupt);
    messages.answer(mrCancel, kRepairArchive);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(ReadFile(archiveFile()), damaged);
    EXPECT_EQ(ReadRows(eventFolder(1), QStringLiteral("Teiln")), original.value(QStringLiteral("Teiln")));
}

namespace {

// Changes the stored definitions of a database file through the engine's
// writable schema: the pages stay intact, only the text changes.
void EditSchema(const QString &file, const char *sql)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &handle), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(handle, (QByteArray("PRAGMA writable_schema = ON; ") + sql).constData(), nullptr,
                                nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(handle);
}

// Writes `bytes` into the file's header at `offset`.
QByteArray WithHeader(QByteArray file, int offset, const QByteArray &bytes)
{
    file.replace(offset, bytes.size(), bytes);
    return file;
}

} // namespace

// The stored definitions, column names and header fields, damaged one at a
// time while every page stays intact: the damage is found when the event
// opens, and the repair reads the tables as the program lays them out and
// the pages as the program writes them, rescuing every row, and the report
// says so table by table.
TEST_F(WKRepair, DamagedDefinitionsAndHeaderFieldsLoseNoRow)
{
    const auto schema = [this](const char *sql) {
        return [this, sql] {
            WriteFile(eventFile(), eventBytes);
            EditSchema(eventFile(), sql);
            return ReadFile(eventFile());
        };
    };
    const auto header = [this](int offset, QByteArray bytes) {
        return [this, offset, bytes] { return WithHeader(eventBytes, offset, bytes); };
    };
    const struct
    {
        const char *what;
        std::function<QByteArray()> damage;
    } cases[] = {
        {"a column's name", schema("UPDATE sqlite_master SET sql = replace(sql, '\"StBez\"', '\"StCez\"') WHERE name = 'Teiln'")},
        {"a column's type", schema("UPDATE sqlite_master SET sql = replace(sql, '\"Name\" VARCHAR', '\"Name\" VARCHAQ') "
                                   "WHERE name = 'TeilnSt'")},
        {"a comma", schema("UPDATE sqlite_master SET sql = replace(sql, ', \"StBez\"', '; \"StBez\"') WHERE name = 'Teiln'")},
        {"a bracket", schema("UPDATE sqlite_master SET sql = replace(sql, ' (', ' )') WHERE name = 'Teiln'")},
        {"the row id's name", schema("UPDATE sqlite_master SET sql = replace(sql, '\"_rid\"', '\"_rjd\"') WHERE name = 'Club'")},
        {"the table's name in its statement",
         schema("UPDATE sqlite_master SET sql = replace(sql, '\"Teiln\" (', '\"Teilo\" (') WHERE name = 'Teiln'")},
        {"the table's name in the list", schema("UPDATE sqlite_master SET name = 'Teilo' WHERE name = 'Teiln'")},
        {"the entry's kind", schema("UPDATE sqlite_master SET type = 'tabme' WHERE name = 'TeilnSt'")},
        {"a quote of an empty table's column",
         schema("UPDATE sqlite_master SET sql = replace(sql, '\"CodeNr\"', '\"CodeNr#') WHERE name = 'PosReserv'")},
        {"an index's column", schema("UPDATE sqlite_master SET sql = replace(sql, '\"StartNr\"', '\"StartNq\"') "
                                     "WHERE name = 'Teiln$StartNr'")},
        // the engine's check cannot run: it knows no such collation
        {"an index's collation", schema("UPDATE sqlite_master SET sql = replace(sql, 'RDESK_CI', 'RDDSK_CI') "
                                        "WHERE name = 'Club$OrtAbk'")},
        {"an index's collation of the other letter case",
         schema("UPDATE sqlite_master SET sql = replace(sql, 'RDESK_CI', 'RDESK_CS') WHERE name = 'Club$OrtAbk'")},
        // readable definitions whose meaning changed
        {"the name of a field ending in 1 whose name without it is a field",
         schema("UPDATE sqlite_master SET sql = replace(sql, '\"SITag41\"', '\"SI' || char(20) || 'ag41\"') "
                "WHERE name = 'SITeiln'")},
        {"a text field's size", schema("UPDATE sqlite_master SET sql = replace(sql, '\"Text1\" VARCHAR(30)', "
                                       "'\"Text1\" VARCHAR(10)') WHERE name = 'Teiln'")},
        {"a default", schema("UPDATE sqlite_master SET sql = replace(sql, 'DEFAULT 0', 'DEFAULT 1') WHERE name = 'Club'")},
        {"the condition of the start numbers' unique index",
         schema("UPDATE sqlite_master SET sql = replace(sql, 'StartNr > 0', 'StartNr < 0') "
                "WHERE name = 'Teiln_StartNr_unique'")},
        {"an index's order", schema("UPDATE sqlite_master SET sql = replace(sql, 'RDESK_CI)', 'RDESK_CI DESC)') "
                                    "WHERE name = 'Kat$KatKurz'")},
        {"the program's table list",
         schema("UPDATE sqlite_master SET sql = replace(sql, 'locale INTEGER NOT NULL DEFAULT 0', "
                "'locale INTEGER NOT NULL DEFAULT 1') WHERE name = '_rdesk_tables'")},
        {"the engine's counters", schema("UPDATE sqlite_master SET sql = replace(sql, 'seq)', 'seq INT)') "
                                         "WHERE name = 'sqlite_sequence'")},
        {"page size 8192", header(16, QByteArray::fromHex("2000"))},
        {"page size 1024", header(16, QByteArray::fromHex("0400"))},
        {"reserved bytes", header(20, QByteArray::fromHex("20"))},
        {"text encoding UTF-8", header(56, QByteArray::fromHex("00000001"))},
        {"text encoding UTF-16be", header(56, QByteArray::fromHex("00000003"))},
        {"schema format", header(44, QByteArray::fromHex("00000005"))},
        {"write version", header(18, QByteArray::fromHex("03"))},
        {"payload fraction", header(21, QByteArray::fromHex("41"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(eventFile() + QStringLiteral(".damaged"));
        const QByteArray damaged = c.damage();
        ASSERT_NE(damaged, eventBytes);
        WriteFile(eventFile(), damaged);
        // the check of the event's opening finds it
        EXPECT_TRUE(DatabaseFileDamaged(eventFolder(1), daten->TableNames));
        messages.clear();
        messages.answer(mrOk, kSetAside);
        ASSERT_TRUE(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event));
        EXPECT_EQ(messages.pendingAnswers(), 0);
        const QString report = reportShown();
        EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".damaged")), damaged) << "the damaged file is kept aside";
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
            expectTable(report, eventFolder(1), QLatin1String(table), Damage{});
        EXPECT_FALSE(report.contains(QStringLiteral("verloren"))) << report.toStdString();
        EXPECT_FALSE(DatabaseFileDamaged(eventFolder(1), daten->TableNames));
    }

    // the archive, which every event's opening checks: its damage is
    // repaired there, and the event opens; a collation the engine does not
    // know hides no damaged page behind it
    WriteFile(eventFile(), eventBytes);
    const auto archiveSchema = [this](const char *sql) {
        WriteFile(archiveFile(), archiveBytes);
        EditSchema(archiveFile(), sql);
        return ReadFile(archiveFile());
    };
    const char *unknownCollation =
        "UPDATE sqlite_master SET sql = replace(sql, 'RDESK_CI', 'RDDSK_CI') WHERE name = 'ArTeiln$Name'";
    const Damage leaf = pageCases(daten->ArchiveFolder, QStringLiteral("ArTeiln")).last();
    ASSERT_GT(leaf.lost, 0);
    const int archivePageSize = test::PageSizeOf(daten->ArchiveFolder);
    const struct
    {
        const char *what;
        std::function<QByteArray()> damage;
        Damage pages;
    } archiveCases[] = {
        {"schema format", [&] { return WithHeader(archiveBytes, 44, QByteArray::fromHex("00000005")); }, Damage{}},
        {"a column's name",
         [&] {
             return archiveSchema(
                 "UPDATE sqlite_master SET sql = replace(sql, '\"Vorname\"', '\"Vorzame\"') WHERE name = 'ArTeiln'");
         },
         Damage{}},
        {"an index's collation", [&] { return archiveSchema(unknownCollation); }, Damage{}},
        {"an index's collation and a leaf",
         [&] {
             return Damaged(archiveFile(), archiveSchema(unknownCollation), archivePageSize, leaf);
         },
         leaf},
    };
    for (const auto &c : archiveCases) {
        SCOPED_TRACE(std::string("archive, ") + c.what);
        QFile::remove(archiveFile() + QStringLiteral(".damaged"));
        const QByteArray damaged = c.damage();
        WriteFile(archiveFile(), damaged);
        messages.clear();
        messages.answer(mrOk, kCorrupt);
        messages.answer(mrOk, kRepairArchive);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(ReadFile(archiveFile() + QStringLiteral(".damaged")), damaged) << "the damaged file is kept aside";
        for (const char *table : {"ArTeiln", "ArClub"})
            expectTable(reportShown(), daten->ArchiveFolder, QLatin1String(table), c.pages);
        EXPECT_TRUE(db::Database::open(daten->ArchiveFolder)->integrityCheck().isEmpty());
        daten->CloseEvent();
    }
}

namespace {

const QString kDiscarded = QStringLiteral("Eine unterbrochene Reparatur wurde verworfen");
const QString kCleared = QStringLiteral("Die Reste einer unterbrochenen Reparatur wurden entfernt.");

QStringList WorkFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList SetAsideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("rdesk.db.damaged*")}, QDir::Files);
}

} // namespace

namespace {

// Built with the sanitizers, every program of a test starts and runs many
// times slower: a test that runs the other program dozens of times runs a
// share of its cases there (the normal build runs them all).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// The repair killed at each of its steps, of the event and of the archive:
// at the next start, opening the event finds either the damaged file in
// place (the repair undone) or the complete new file (the repair finished),
// says which, and goes on from there; nothing of the work is left behind.
// Built with the sanitizers, each step is killed in the event or in the
// archive, in turns, and two runs of the settling are kept;
// RDESK_REPAIR_KILLS=steps kills every step in both there too.
TEST_F(WKRepairAfterACrash, ARepairKilledAtAnyStepIsFinishedOrUndoneAtTheNextStart)
{
    const QString killsAsked = qEnvironmentVariable("RDESK_REPAIR_KILLS");
    const bool everyStep = !kSanitized || !killsAsked.isEmpty();
    enum class Next { Undone, Finished, Nothing };
    const struct
    {
        const char *step;
        Next next;
    } kills[] = {{"begun", Next::Undone},      {"read", Next::Undone},       {"writing", Next::Undone},
                 {"written", Next::Undone},    {"complete", Next::Finished}, {"journal", Next::Finished},
                 {"aside", Next::Finished},    {"placed", Next::Finished},   {"finished", Next::Nothing},
                 {"emptied", Next::Nothing},   {"converting", Next::Nothing}};
    for (const bool archive : {false, true}) {
        const QString where = archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = archive ? archiveFile() : eventFile();
        const QString table = archive ? QStringLiteral("ArTeiln") : QStringLiteral("Teiln");
        const Damage damage = pageCases(where, table).last(); // a leaf: its rows are lost
        ASSERT_GT(damage.lost, 0);
        for (const auto &kill : kills) {
            if (archive && kill.next == Next::Nothing && QLatin1String(kill.step) == QLatin1String("converting"))
                continue; // the archive's conversion is no part of its repair at the opening
            // the event's turns at the even steps, the archive's at the odd ones
            if (!everyStep && (&kill - kills) % 2 == (archive ? 0 : 1))
                continue;
            SCOPED_TRACE(std::string(archive ? "archive, " : "event, ") + kill.step);
            QFile::remove(file + QStringLiteral(".damaged"));
            WriteFile(eventFile(), eventBytes);
            WriteFile(archiveFile(), archiveBytes);
            const QByteArray damaged = Damaged(file, archive ? archiveBytes : eventBytes, test::PageSizeOf(where), damage);
            ASSERT_EQ(runPeer({QStringLiteral("repair"), folder.path(), QStringLiteral("1"), QLatin1String(kill.step)}), -9);

            // the next start
            messages.clear();
            if (kill.next == Next::Undone) {
                messages.answer(mrOk, QStringLiteral("rueckgaengig gemacht"));
                messages.answer(mrOk, kCorrupt);
                messages.answer(mrCancel, archive ? kRepairArchive : kRepairEvent);
                EXPECT_EQ(open(1), archive ? 0 : -1);
                EXPECT_EQ(ReadFile(file), damaged) << "the damaged file in its place";
                EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".damaged")));
            } else {
                if (kill.next == Next::Finished)
                    messages.answer(mrOk, QStringLiteral("jetzt abgeschlossen"));
                ASSERT_EQ(open(1), 0);
                EXPECT_EQ(ReadFile(file + QStringLiteral(".damaged")), damaged) << "the damaged file kept aside";
                if (kill.next == Next::Finished)
                    expectTable(messages.shown().first().text, where, table, damage);
                else
                    expectRows(where, table, damage);
            }
            EXPECT_EQ(messages.pendingAnswers(), 0);
            EXPECT_EQ(messages.shown().size(), kill.next == Next::Undone ? 3 : kill.next == Next::Finished ? 1 : 0);
            EXPECT_TRUE(QDir(where).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
            daten->CloseEvent();
        }
    }

    // Then another desk and kills during the settling: after the stop,
    // another desk that had the event (or the archive) open all along writes
    // a row, or the next start is killed while it settles the repair, or
    // both. The start after that loses no row of either (the rows outside the
    // damaged page, the other desk's row); nothing of the work stays, no box
    // says that nothing was rescued, the boxes name only set-aside files that
    // exist, and the damaged file lies aside. A selection here;
    // RDESK_REPAIR_KILLS=all runs every stop with and without the other
    // desk, each with every kill of the settling.
    struct Run
    {
        bool archive;
        const char *kill;
        bool write;
        const char *settleKill; // nullptr: the next start is not killed
    };
    QList<Run> runs = {{false, "aside", true, nullptr},
                       {false, "aside", false, "placed"},
                       {false, "complete", true, "journal"},
                       {false, "complete", false, "emptied"},
                       {true, "complete", true, "settling"}};
    if (!everyStep)
        runs = {runs.first(), runs.last()};
    if (killsAsked == QLatin1String("all")) {
        runs.clear();
        for (const bool archive : {false, true}) {
            for (const auto &kill : kills) {
                for (const bool write : {false, true}) {
                    for (const char *settleKill : {static_cast<const char *>(nullptr), "settling", "aside", "journal",
                                                   "placed", "finished", "emptied"})
                        runs << Run{archive, kill.step, write, settleKill};
                }
            }
        }
    }
    const QRegularExpression setAsideNamed(QStringLiteral("rdesk\\.db\\.damaged\\d*"));
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string(run.archive ? "archive, " : "event, ") + run.kill + (run.write ? ", written" : "")
                     + (run.settleKill ? std::string(", settling killed at ") + run.settleKill : std::string()));
        const QString where = run.archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = run.archive ? archiveFile() : eventFile();
        // the other desk writes a table whose pages are whole
        const QString table = run.archive ? QStringLiteral("ArTeiln") : QStringLiteral("TeilnSt");
        const QString written = run.archive ? QStringLiteral("ArClub") : QStringLiteral("Teiln");
        if (run.archive && QLatin1String(run.kill) == QLatin1String("converting"))
            continue;
        for (const QString &aside : SetAsideFiles(where))
            QFile::remove(QDir(where).filePath(aside));
        WriteFile(eventFile(), eventBytes);
        WriteFile(archiveFile(), archiveBytes);
        const QList<Damage> leaves = pageCases(where, table);
        const Damage damage = leaves.at(leaves.size() / 2);
        ASSERT_GT(damage.lost, 0);
        const QByteArray damaged = Damaged(file, run.archive ? archiveBytes : eventBytes, test::PageSizeOf(where), damage);
        ASSERT_EQ(runPeer({QStringLiteral("repair"), folder.path(), QStringLiteral("1"), QLatin1String(run.kill)}), -9);
        const qint64 added = run.write ? (run.archive ? 5000 : 500) : 0;
        if (run.write) {
            ASSERT_EQ(runPeer({QStringLiteral("append"), folder.path(), run.archive ? QStringLiteral("0") : QStringLiteral("1"),
                               QString::number(added)}),
                      0);
        }
        if (run.settleKill) {
            const int settled =
                runPeer({QStringLiteral("repair"), folder.path(), QStringLiteral("1"), QLatin1String(run.settleKill)});
            EXPECT_TRUE(settled == -9 || settled == 0) << settled;
        }

        // the start after: every question answered as the box proposes
        messages.clear();
        messages.allowUnexpected(true);
        ASSERT_EQ(open(1), 0);
        messages.allowUnexpected(false);
        expectRows(where, table, damage);
        expectRows(where, written, Damage{}, added);
        EXPECT_TRUE(WorkFolders(where).isEmpty()) << WorkFolders(where).join(u' ').toStdString();
        const QStringList asideFiles = SetAsideFiles(where);
        EXPECT_FALSE(asideFiles.isEmpty());
        if (!run.write) {
            bool kept = false;
            for (const QString &aside : asideFiles)
                kept = kept || ReadFile(QDir(where).filePath(aside)) == damaged;
            EXPECT_TRUE(kept) << "the damaged file kept aside: " << asideFiles.join(u' ').toStdString();
        }
        for (const test::ShownMessage &m : messages.shown()) {
            EXPECT_FALSE(m.text.contains(QStringLiteral("keine Datensaetze"))) << m.text.toStdString();
            for (auto named = setAsideNamed.globalMatch(m.text); named.hasNext();) {
                const QString name = named.next().captured(0);
                EXPECT_TRUE(asideFiles.contains(name)) << name.toStdString() << " in: " << m.text.toStdString();
            }
        }
        daten->CloseEvent();
    }
}

// Columns that match no field of the program's tables, in a file the engine
// reads without complaint. A column renamed in the stored definition (a
// field is missing for it) is damage: the event's opening says so and the
// repair reads the table as the program lays it out, every value in its
// field. A column added beside the fields is dropped by the conversion of a
// repair only after its values are kept in a text file, and a box says what
// it held and where it is.
TEST_F(WKRepair, ColumnsThatMatchNoFieldAreNeverDroppedWithoutAWord)
{
    EditSchema(eventFile(), "UPDATE sqlite_master SET sql = replace(sql, '\"StBez\"', '\"StCez\"') WHERE name = 'Teiln'");
    messages.answer(mrOk, kCorrupt);
    messages.answer(mrOk, kRepairEvent);
    messages.answer(mrOk, kSetAside);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
        expectTable(reportShown(), eventFolder(1), QLatin1String(table), Damage{});
    daten->CloseEvent();

    {
        auto dbase = db::Database::open(eventFolder(1));
        dbase->run(QStringLiteral("ALTER TABLE Teiln ADD COLUMN Notiz TEXT"));
        dbase->run(QStringLiteral("UPDATE Teiln SET Notiz = 'Notiz ' || IdNr || char(9) || 'x' WHERE IdNr IN (3, 5, 8)"));
    }
    messages.clear();
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(messages.shown().isEmpty()) << "an added column is no damage";
    const QString kept = eventFile() + QStringLiteral(".Teiln.txt");
    messages.answer(mrOk, QStringLiteral("Die Spalte Notiz der Tabelle Teiln passt zu keinem Feld. Ihre Werte aus 3 Datensaetzen"));
    ASSERT_TRUE(daten->ConvertEventData());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QDir::toNativeSeparators(kept))) << messages.last().text.toStdString();
    EXPECT_EQ(ReadFile(kept), QByteArray("\xEF\xBB\xBFIdNr\tNotiz\r\n3\tNotiz 3\\tx\r\n5\tNotiz 5\\tx\r\n8\tNotiz 8\\tx\r\n"));
    EXPECT_FALSE(db::Database::open(eventFolder(1))->tableDef(QStringLiteral("Teiln")).field(QStringLiteral("Notiz")));
    expectRows(eventFolder(1), QStringLiteral("Teiln"), Damage{});
}

namespace {

// `count` bytes of the file flipped at places and to values of the seed,
// none in the header.
QByteArray Flipped(QByteArray bytes, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 100 + random.bounded(bytes.size() - 100);
        bytes[at] = char(bytes.at(at) ^ char(1 + random.bounded(255)));
    }
    return bytes;
}

} // namespace

// Heavy damage: 200 bytes flipped all over the event file, and all over the
// archive's. Where the report gives a table's count as exact ("n von m"), n
// is the rows of the new table and m the rows the table had: a cell lost
// with its damaged pointer, a row id out of order, a row refused because a
// damaged byte gave it another row's key are counted as lost, and an index
// entry whose row id a damaged byte changed is no row. Eight seeds of each
// in the suite, and seeds whose damage once went unseen (the archive's seed
// 344 flips a byte of an index's collation: no check can run);
// RDESK_REPAIR_FLIP_SEEDS runs more.
TEST_F(WKRepair, UnderHeavyDamageAnExactCountIsTheRowsTheTableHad)
{
    const QRegularExpression exactLine(QStringLiteral("^(\\w+): (\\d+) von (\\d+)"), QRegularExpression::MultilineOption);
    const int seeds = qMax(8, qEnvironmentVariableIntValue("RDESK_REPAIR_FLIP_SEEDS"));
    int exactLines = 0;
    for (const bool archive : {false, true}) {
        const QString where = archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = archive ? archiveFile() : eventFile();
        const QStringList tables = archive ? daten->ArchiveTableNames : daten->TableNames;
        QList<quint32> chosen;
        for (quint32 seed = 1; seed <= quint32(seeds); ++seed)
            chosen << seed;
        if (archive && !chosen.contains(344))
            chosen << 344;
        for (const quint32 seed : std::as_const(chosen)) {
            SCOPED_TRACE(std::string(archive ? "archive, seed " : "event, seed ") + std::to_string(seed));
            QFile::remove(file + QStringLiteral(".damaged"));
            WriteFile(file, Flipped(archive ? archiveBytes : eventBytes, seed, 200));
            messages.clear();
            messages.answer(mrOk, kSetAside);
            ASSERT_TRUE(RebuildDamagedFile(where, tables, daten->TemplateFolder,
                                           archive ? DamagedFileKind::Archive : DamagedFileKind::Event));
            const QString report = reportShown();
            for (auto m = exactLine.globalMatch(report.split(QStringLiteral("\r\n")).join(u'\n')); m.hasNext();) {
                const QRegularExpressionMatch line = m.next();
                const QString table = line.captured(1);
                if (!original.contains(table))
                    continue;
                SCOPED_TRACE(line.captured(0).toStdString());
                ++exactLines;
                EXPECT_EQ(line.captured(2).toInt(), ReadRows(where, table).size());
                EXPECT_EQ(line.captured(3).toInt(), original.value(table).size());
            }
        }
        WriteFile(file, archive ? archiveBytes : eventBytes);
    }
    EXPECT_GT(exactLines, seeds) << "the damage leaves many counts exact";
}

namespace {

// A varint of the file format at `at`; `at` moves past it.
qint64 Varint(const QByteArray &bytes, qsizetype &at)
{
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        const quint8 byte = quint8(bytes.at(at++));
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

// Where the row id of each cell of table leaf page `number` lies in the
// file, with its value (row ids below 128: one byte each).
QList<QPair<qsizetype, qint64>> LeafRowIds(const QByteArray &bytes, int pageSize, quint32 number)
{
    const qsizetype page = qsizetype(number - 1) * pageSize;
    const qsizetype header = page + (number == 1 ? 100 : 0);
    QList<QPair<qsizetype, qint64>> ids;
    const int cells = qFromBigEndian<quint16>(bytes.constData() + header + 3);
    for (int i = 0; i < cells; ++i) {
        qsizetype at = page + qFromBigEndian<quint16>(bytes.constData() + header + 8 + 2 * i);
        Varint(bytes, at); // the payload's size
        const qsizetype id = at;
        ids << qMakePair(id, Varint(bytes, at));
    }
    return ids;
}

} // namespace

// Row ids the file cannot vouch for, damaged so that every page still
// reads. An entry of one of a table's two indexes with another row id (no
// row has it, and the row it stood for is named by one index alone): the
// count is not known, and the report says so ("gerettet"), although the
// other index reads whole. A row id in a leaf changed to the one before it
// (out of order: a damaged row id, its row read under another's id and
// refused), and two row ids swapped in a leaf: where the count is given as
// exact ("n von m"), n is the rows of the new table and m the rows the
// table had.
TEST_F(WKRepair, RowIdsTheFileCannotVouchForAreNeverCountedAsExact)
{
    const int pageSize = test::PageSizeOf(eventFolder(1));
    // the row ids of the first leaf of the runners' table, as they lie in the file
    const auto leafIds = [&](const QByteArray &bytes) {
        const QList<test::TablePage> pages = test::PagesOf(eventFolder(1), QStringLiteral("TeilnSt"));
        const auto leaf = std::find_if(pages.cbegin(), pages.cend(),
                                       [](const test::TablePage &p) { return p.kind == QLatin1String("leaf"); });
        EXPECT_NE(leaf, pages.cend());
        const QList<QPair<qsizetype, qint64>> ids = LeafRowIds(bytes, pageSize, leaf->number);
        EXPECT_GT(ids.size(), 12);
        EXPECT_LT(ids.value(11).second, 128);
        return ids;
    };
    const struct
    {
        const char *what;
        QString table;
        bool atLeast; // the count must not be exact
        std::function<QByteArray()> damage;
    } cases[] = {
        {"an index entry's row id, of two indexes", QStringLiteral("Club"), true,
         [&] {
             // the table's leaf lost, and in the index over Ort and Abk the
             // entry of club 5 names row 99
             QByteArray bytes = eventBytes;
             EXPECT_EQ(test::IndexesOf(eventFolder(1), QStringLiteral("Club")).size(), 2);
             const QList<test::TablePage> index = test::PagesOf(eventFolder(1), QStringLiteral("Club$OrtAbk"));
             const QList<test::TablePage> leaf = test::PagesOf(eventFolder(1), QStringLiteral("Club"));
             EXPECT_EQ(index.size(), 1);
             EXPECT_EQ(leaf.size(), 1);
             // the file's texts are UTF-16le; the row id follows the key
             const QByteArray entry = QByteArray("C\0" "5\0", 4) + char(5);
             const qsizetype page = qsizetype(index.first().number - 1) * pageSize;
             const qsizetype at = bytes.indexOf(entry, page);
             EXPECT_TRUE(at > page && at < page + pageSize);
             bytes[at + 4] = char(99);
             WriteFile(eventFile(), bytes);
             test::OverwritePage(eventFile(), pageSize, leaf.first().number, 17);
             return ReadFile(eventFile());
         }},
        {"a leaf's row id changed to the one before it", QStringLiteral("TeilnSt"), false,
         [&] {
             QByteArray bytes = eventBytes;
             const QList<QPair<qsizetype, qint64>> ids = leafIds(bytes);
             bytes[ids.value(11).first] = char(ids.value(10).second);
             return bytes;
         }},
        {"two row ids swapped in a leaf", QStringLiteral("TeilnSt"), false,
         [&] {
             QByteArray bytes = eventBytes;
             const QList<QPair<qsizetype, qint64>> ids = leafIds(bytes);
             std::swap(bytes[ids.value(10).first], bytes[ids.value(11).first]);
             return bytes;
         }},
    };
    const QRegularExpression exactLine(QStringLiteral("^(\\w+): (\\d+) von (\\d+)"), QRegularExpression::MultilineOption);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(eventFile() + QStringLiteral(".damaged"));
        WriteFile(eventFile(), eventBytes);
        const QByteArray damaged = c.damage();
        ASSERT_NE(damaged, eventBytes);
        WriteFile(eventFile(), damaged);
        messages.clear();
        messages.answer(mrOk, kSetAside);
        ASSERT_TRUE(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event));
        const QString report = reportShown();
        SCOPED_TRACE(report.toStdString());
        const qsizetype rows = ReadRows(eventFolder(1), c.table).size();
        bool exact = false;
        for (auto m = exactLine.globalMatch(report.split(QStringLiteral("\r\n")).join(u'\n')); m.hasNext();) {
            const QRegularExpressionMatch line = m.next();
            if (line.captured(1) != c.table)
                continue;
            exact = true;
            EXPECT_EQ(line.captured(2).toInt(), rows);
            EXPECT_EQ(line.captured(3).toInt(), original.value(c.table).size());
        }
        if (c.atLeast) {
            EXPECT_FALSE(exact);
            EXPECT_TRUE(report.contains(c.table + QStringLiteral(": %1 gerettet, ").arg(rows)));
        }
    }
}

namespace {

class RepairBoxes : public test::WKDatenFixture
{
};

} // namespace

// The repair's boxes name files and folders as they are: in a data folder
// whose path holds a "~" (and the work folders of the repair, which begin
// with one) every "~" stays a "~", never a backslash that would name a folder
// that does not exist.
TEST_F(RepairBoxes, PathsWithATildeAreNamedAsTheyAre)
{
    const QString programFolder = folder.file(QStringLiteral("~Staffel"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    paths::setProgramFolder(programFolder);
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    const QString event = daten->DataFolderPath(1);
    const QString file = QDir::toNativeSeparators(db::Database::filePathFor(event));
    QByteArray bytes = ReadFile(file);

    // a repair interrupted while it built its new file, and the file still open here
    ASSERT_TRUE(QDir(event).mkpath(QStringLiteral("~rebuild.part")));
    {
        const std::shared_ptr<db::Database> held = db::Database::open(event);
        WriteFile(file, bytes.replace(44, 4, QByteArray::fromHex("00000005"))); // a damaged schema format number
        messages.answer(mrOk, QStringLiteral("konnte nicht abgeschlossen werden"));
        EXPECT_NE(open(1), 0);
        EXPECT_TRUE(messages.last().text.contains(file)) << messages.last().text.toStdString();
    }
    messages.answer(mrOk, QStringLiteral("rueckgaengig gemacht"));
    messages.answer(mrOk, kCorrupt);
    messages.answer(mrOk, kRepairEvent);
    messages.answer(mrOk, kSetAside);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_GE(messages.shown().size(), 5);
    EXPECT_TRUE(messages.shown().at(1).text.endsWith(file)) << messages.shown().at(1).text.toStdString();
    EXPECT_TRUE(messages.shown().at(2).text.contains(file)) << messages.shown().at(2).text.toStdString();
    EXPECT_TRUE(messages.shown().at(4).text.contains(file + QStringLiteral(".damaged")))
        << messages.shown().at(4).text.toStdString();
}


// What a repair leaves when it stops where it keeps no outcome: its work
// folder empty (stopped while it cleared up after it finished), a plain file
// of that name, a record half written or missing beside a new file. The next
// start says only that the leftover was cleared; it never reports a repair
// that rescued nothing nor names a set-aside file, and puts no new file in
// place of the event, which is whole.
TEST_F(WKRepairAfterACrash, LeftoversOfARepairWithoutItsRecordAreClearedAndSaidSo)
{
    ASSERT_EQ(createEvent(2), 0);
    const QByteArray otherEvent = ReadFile(eventFolder(2) + QStringLiteral("/rdesk.db"));
    const QString built = eventFolder(1) + QStringLiteral("/~rebuild");
    const struct
    {
        const char *what;
        std::function<void()> leave;
    } cases[] = {
        {"an empty work folder", [&] { QDir().mkpath(built); }},
        {"a plain file", [&] { WriteFile(built, "x"); }},
        {"a record half written",
         [&] {
             QDir().mkpath(built);
             WriteFile(built + QStringLiteral("/rebuild.json"), "{\"setAside\": \"rdesk.db.damaged\", \"tab");
         }},
        {"a new file without its record",
         [&] {
             QDir().mkpath(built);
             WriteFile(built + QStringLiteral("/rdesk.db"), otherEvent);
         }},
        {"a new file with its record half written",
         [&] {
             QDir().mkpath(built);
             WriteFile(built + QStringLiteral("/rdesk.db"), otherEvent);
             WriteFile(built + QStringLiteral("/rebuild.json"), "{\"setAside\": \"rdesk.db.damaged\", \"source");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        messages.clear();
        messages.answer(mrOk, kCleared);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(ReadFile(eventFile()), eventBytes) << "the whole event stays in place";
        EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty()) << WorkFolders(eventFolder(1)).join(u' ').toStdString();
        EXPECT_TRUE(SetAsideFiles(eventFolder(1)).isEmpty());
        daten->CloseEvent();
    }
}

// The settling looks at the work folders again once it holds the tables:
// another desk's repair that finished meanwhile (its work folder gone, its
// new file in place) is no repair to undo or finish here.
TEST_F(WKRepairAfterACrash, ARepairAnotherDeskFinishedMeanwhileIsLeftAsItIs)
{
    for (const char *work : {"~rebuild.part", "~rebuild"}) {
        SCOPED_TRACE(work);
        const QString workFolder = eventFolder(1) + u'/' + QLatin1String(work);
        ASSERT_TRUE(QDir().mkpath(workFolder));
        WriteFile(workFolder + QStringLiteral("/rdesk.db"), eventBytes);
        // the other desk finishes between the look for the work folder and the locks
        db::SetRebuildStepHook([&](const char *step) {
            if (qstrcmp(step, "settling") == 0)
                paths::removeTree(workFolder);
        });
        messages.clear();
        const int opened = open(1);
        db::SetRebuildStepHook({});
        ASSERT_EQ(opened, 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        EXPECT_EQ(ReadFile(eventFile()), eventBytes);
        daten->CloseEvent();
    }
}

// Another program that wrote the damaged event in WAL mode left its log
// beside it: the rows of every transaction the log holds are rescued (as
// changed there; a row deleted there stays deleted), and the log goes aside
// with the damaged file, never to be played over the new one.
TEST_F(WKRepairAfterACrash, AWriteAheadLogBesideADamagedEventIsReadAndSetAside)
{
    const QString other = folder.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + QStringLiteral("/rdesk.db"), eventBytes);
    const QByteArray otherFile = QFile::encodeName(other + QStringLiteral("/rdesk.db"));
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(otherFile.constData(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    ASSERT_EQ(sqlite3_open(otherFile.constData(), &handle), SQLITE_OK);
    db::registerCollations(handle);
    // changes within the pages there are: the header (page 1) stays out of the log
    const char *writes = "PRAGMA wal_autocheckpoint = 0;"
                         "UPDATE Teiln SET StBez = 'im Log' WHERE IdNr IN (7, 8);"
                         "DELETE FROM Teiln WHERE IdNr = 9;";
    ASSERT_EQ(sqlite3_exec(handle, writes, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    // the files as the other program left them: the log not yet checkpointed
    const QByteArray log = ReadFile(other + QStringLiteral("/rdesk.db-wal"));
    ASSERT_GT(log.size(), 0);
    for (qsizetype at = 32; at + 24 <= log.size(); at += 24 + test::PageSizeOf(eventFolder(1)))
        ASSERT_NE(qFromBigEndian<quint32>(log.constData() + at), 1u) << "the damaged header is no page of the log";
    QByteArray bytes = ReadFile(other + QStringLiteral("/rdesk.db"));
    sqlite3_close(handle);
    // and a damaged header, which keeps the engine from reading the file
    WriteFile(eventFile(), bytes.replace(21, 1, QByteArray::fromHex("41")));
    WriteFile(eventFile() + QStringLiteral("-wal"), log);

    // the repair (of the repair dialog; no check by the engine before it,
    // whose closing would write the log into the damaged file)
    messages.answer(mrOk, kSetAside);
    ASSERT_TRUE(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(reportShown().contains(QStringLiteral("Teiln: 99 von 99"))) << reportShown().toStdString();
    EXPECT_FALSE(QFileInfo::exists(eventFile() + QStringLiteral("-wal")));
    EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".damaged-wal")), log);

    // opened: the rows of the log, and nothing of the old file over them
    messages.clear();
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(messages.shown().isEmpty());
    Rows expected = original.value(QStringLiteral("Teiln"));
    expected.remove(9);
    const Rows after = ReadRows(eventFolder(1), QStringLiteral("Teiln"));
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_EQ(after.keys(), expected.keys());
    EXPECT_TRUE(after.value(7).contains(QStringLiteral("|im Log|"))) << after.value(7).toStdString();
    EXPECT_TRUE(after.value(8).contains(QStringLiteral("|im Log|")));
    EXPECT_EQ(after.value(10), expected.value(10));
    EXPECT_TRUE(db::Database::open(eventFolder(1))->integrityCheck().isEmpty());
}

// A repair that stopped after its new file was complete (the rename of the
// new file failed once, the program was ended) while another desk that had
// the event open added a team since: the next start finds the event file
// changed and never puts the stale new file in its place; it says so, and
// the damage still there is repaired from the file as it is now, the team
// with it. Another desk that still has the event open keeps this desk from
// opening it while the repair's work is left: it is told, and opens it once
// the other desk is done.
TEST_F(WKRepairAfterACrash, ARepairThatStoppedNeverReplacesWhatAnotherDeskWroteSince)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    ASSERT_GT(damage.lost, 0);
    const auto stopAt = [&](const char *stop) {
        Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
        repairStoppedAt(stop);
        EXPECT_EQ(WorkFolders(eventFolder(1)), QStringList{QStringLiteral("~rebuild")});
    };
    const auto repairedWithTeam = [&](int team) {
        messages.answer(mrOk, kDiscarded);
        messages.answer(mrOk, kCorrupt);
        messages.answer(mrOk, kRepairEvent);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_TRUE(messages.shown().first().text.contains(QDir::toNativeSeparators(eventFile())));
        Rows teams = original.value(QStringLiteral("Teiln"));
        const Rows after = ReadRows(eventFolder(1), QStringLiteral("Teiln"));
        EXPECT_TRUE(after.value(team).contains(QStringLiteral("vom Peer"))) << "the other desk's team";
        EXPECT_EQ(after.size(), teams.size() + 1);
        expectRows(eventFolder(1), QStringLiteral("TeilnSt"), damage);
        EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
        EXPECT_EQ(SetAsideFiles(eventFolder(1)), QStringList{QStringLiteral("rdesk.db.damaged")});
        daten->CloseEvent();
    };

    // the rename of the new file failed once; the other desk adds a team
    stopAt("aside");
    ASSERT_EQ(runPeer({QStringLiteral("append"), folder.path(), QStringLiteral("1"), QStringLiteral("500")}), 0);
    repairedWithTeam(500);

    // stopped when complete; the other desk adds a team and keeps the event open
    QFile::remove(eventFile() + QStringLiteral(".damaged"));
    stopAt("complete");
    QProcess desk;
    desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desk.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("append"), folder.path(), QStringLiteral("1"),
                                                   QStringLiteral("501"), QStringLiteral("keep")});
    ASSERT_TRUE(test::WaitForPeerLine(desk));
    ASSERT_EQ(desk.readLine().trimmed(), "ready");
    messages.clear();
    messages.answer(mrCancel, QStringLiteral("Nochmal versuchen?"));
    EXPECT_EQ(open(1), OpenLocked);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(WorkFolders(eventFolder(1)), QStringList{QStringLiteral("~rebuild")});
    desk.write("quit\n");
    desk.closeWriteChannel();
    ASSERT_TRUE(test::WaitForPeerEnd(desk));
    messages.clear();
    repairedWithTeam(501);
}

namespace {

// Another program that writes the file outside this program's locks (a
// script, an entry system): adds team `id` with the engine alone.
void WriteTeamAsAnotherProgram(const QString &file, qint64 id)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &handle), SQLITE_OK);
    db::registerCollations(handle);
    const QByteArray sql = QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez) "
                                          "VALUES (%1, %2, 1, 1, 'vom Peer')")
                               .arg(id)
                               .arg(id + 100)
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// The modification time of `file` set to `times` (a copy that keeps its times).
void SetTimes(const QString &file, const struct timespec (&times)[2])
{
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

} // namespace

// Another program that writes the event outside this program's locks and
// commits after the repair has read the file, at each step up to the new
// file's putting in place: the repair finds the file changed before it puts
// the new one in place and reads it again; the other program's team is in
// the new file and counted in the report.
TEST_F(WKRepairAfterACrash, AWriteOfAnotherProgramWhileTheRepairRunsIsKept)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    ASSERT_GT(damage.lost, 0);
    const int pageSize = test::PageSizeOf(eventFolder(1));
    const int teams = int(original.value(QStringLiteral("Teiln")).size());
    for (const char *at : {"read", "writing", "written", "complete"}) {
        SCOPED_TRACE(at);
        for (const QString &aside : SetAsideFiles(eventFolder(1)))
            QFile::remove(eventFolder(1) + u'/' + aside);
        Damaged(eventFile(), eventBytes, pageSize, damage);
        const qint64 team = 600;
        int writes = 0;
        db::SetRebuildStepHook([&](const char *step) {
            if (writes == 0 && qstrcmp(step, at) == 0) {
                ++writes;
                WriteTeamAsAnotherProgram(eventFile(), team);
            }
        });
        messages.clear();
        messages.answer(mrOk, kSetAside);
        const bool rebuilt =
            RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event);
        db::SetRebuildStepHook({});
        ASSERT_TRUE(rebuilt);
        ASSERT_EQ(writes, 1);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_TRUE(reportShown().contains(QStringLiteral("Teiln: %1 von %1").arg(teams + 1))) << reportShown().toStdString();
        expectRows(eventFolder(1), QStringLiteral("Teiln"), Damage{}, team);
        expectRows(eventFolder(1), QStringLiteral("TeilnSt"), damage);
        EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
    }
}

// Another file under the set-aside name after a repair stopped with its new
// file complete is no damaged file linked there before: it stays, and the
// damaged file goes aside under the next name, which the box names.
TEST_F(WKRepairAfterACrash, AnotherFileUnderTheSetAsideNameIsKept)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    ASSERT_GT(damage.lost, 0);
    const QByteArray damaged = Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
    repairStoppedAt("complete");
    ASSERT_EQ(WorkFolders(eventFolder(1)), QStringList{QStringLiteral("~rebuild")});
    const QByteArray another("another file");
    WriteFile(eventFile() + QStringLiteral(".damaged"), another);

    messages.answer(mrOk, QStringLiteral("jetzt abgeschlossen"));
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".damaged")), another);
    EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".damaged2")), damaged) << "the damaged file kept aside";
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("rdesk.db.damaged2"))) << messages.last().text.toStdString();
    expectTable(messages.last().text, eventFolder(1), QStringLiteral("TeilnSt"), damage);
    EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
}

namespace {

// The copy of a good event put back in place of the damaged file: how.
enum class PutBack {
    Renamed,  // renamed over it: another inode
    Over,     // copied over the file (cp -p): its inode, its times
    Replaced, // the file removed and the copy made anew (rm; cp -p): ext4 gives it the freed inode
};

} // namespace

// A good copy of the event put back in place of the damaged file with its
// times (cp -p, rsync -a: its size, time and header as the damaged file's)
// after a repair stopped with its new file complete, whichever way it came
// there (also into the damaged file's inode): it holds another file than the
// one the repair read, so the next start discards the new file and the copy
// stays.
TEST_F(WKRepairAfterACrash, AGoodCopyPutBackWithItsTimesIsKept)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    ASSERT_GT(damage.lost, 0);
    for (const PutBack way : {PutBack::Renamed, PutBack::Over, PutBack::Replaced}) {
        SCOPED_TRACE(int(way));
        for (const QString &aside : SetAsideFiles(eventFolder(1)))
            QFile::remove(eventFolder(1) + u'/' + aside);
        Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(eventFile()).constData(), &st), 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        repairStoppedAt("complete");
        ASSERT_EQ(WorkFolders(eventFolder(1)), QStringList{QStringLiteral("~rebuild")});
        switch (way) {
        case PutBack::Renamed: {
            const QString copy = eventFolder(1) + QStringLiteral("/copy.db");
            WriteFile(copy, eventBytes);
            SetTimes(copy, times);
            ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(eventFile()).constData()), 0);
            break;
        }
        case PutBack::Over:
            WriteFile(eventFile(), eventBytes);
            SetTimes(eventFile(), times);
            break;
        case PutBack::Replaced:
            ASSERT_TRUE(QFile::remove(eventFile()));
            WriteFile(eventFile(), eventBytes);
            SetTimes(eventFile(), times);
            break;
        }

        messages.clear();
        messages.answer(mrOk, kDiscarded);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(messages.shown().size(), 1);
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
            EXPECT_EQ(ReadRows(eventFolder(1), QLatin1String(table)), original.value(QLatin1String(table))) << table;
        EXPECT_TRUE(SetAsideFiles(eventFolder(1)).isEmpty());
        EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
        daten->CloseEvent();
    }
}

namespace {

// Another program that writes the file and takes no locks at all (SQLite's
// "nolock"): adds team `id`.
void WriteTeamWithoutLocks(const QString &file, qint64 id)
{
    sqlite3 *handle = nullptr;
    const QByteArray uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8() + "?nolock=1";
    ASSERT_EQ(sqlite3_open_v2(uri.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    db::registerCollations(handle);
    const QByteArray sql = QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, KatNr, StBez) "
                                          "VALUES (%1, %2, 1, 1, 'vom Peer')")
                               .arg(id)
                               .arg(id + 100)
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

const QString kChangedAside = QStringLiteral("Die beiseite gelegte Datei wurde noch geaendert");

// The teams in the database file `file` (a set-aside file), read by the
// engine alone; none when it cannot be read.
QSet<qint64> TeamsIn(const QString &file)
{
    QSet<qint64> teams;
    sqlite3 *handle = nullptr;
    sqlite3_stmt *read = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, "SELECT IdNr FROM Teiln", -1, &read, nullptr) == SQLITE_OK) {
        while (sqlite3_step(read) == SQLITE_ROW)
            teams.insert(sqlite3_column_int64(read, 0));
    }
    sqlite3_finalize(read);
    sqlite3_close(handle);
    return teams;
}

} // namespace

// Another program that writes the event while the repair puts its new file
// in place, at each step from the last comparison on, in the repair itself
// and in the settling of one that stopped with its new file complete. A
// program of the engine finds the damaged file locked by the engine's own
// write lock, waits, and is refused its write once the file has moved: it
// never commits a team that only the file set aside holds. A program that
// takes no locks writes all the same: the set-aside file, compared once
// more, holds its team, and the box says so.
TEST_F(WKRepairAfterACrash, AWriteWhileTheNewFileIsPutInPlaceIsRefusedOrNamed)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    ASSERT_GT(damage.lost, 0);
    const qint64 team = 700;
    for (const bool settling : {false, true}) {
        for (const char *at : {"aside", "journal"}) {
            for (const bool locking : {true, false}) {
                SCOPED_TRACE(std::string(settling ? "settling, " : "repair, ") + at
                             + (locking ? ", a program of the engine" : ", a program without locks"));
                for (const QString &aside : SetAsideFiles(eventFolder(1)))
                    QFile::remove(eventFolder(1) + u'/' + aside);
                Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
                if (settling)
                    repairStoppedAt("complete");
                QProcess writer;
                writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                QByteArray firstLine;
                bool written = false;
                db::SetRebuildStepHook([&](const char *step) {
                    if (written || qstrcmp(step, at) != 0)
                        return;
                    written = true;
                    if (!locking) {
                        WriteTeamWithoutLocks(eventFile(), team);
                        return;
                    }
                    writer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("writeteam"), folder.path(),
                                                                    QStringLiteral("1"), QString::number(team)});
                    // its first word: it waits for the lock ("busy"), or it wrote ("ok")
                    ASSERT_TRUE(test::WaitForPeerLine(writer));
                    firstLine = writer.readLine().trimmed();
                });
                messages.clear();
                messages.answer(mrOk, kSetAside);
                if (settling)
                    EXPECT_TRUE(FinishInterruptedRepair(eventFolder(1), daten->TableNames, DamagedFileKind::Event));
                else
                    EXPECT_TRUE(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder,
                                                   DamagedFileKind::Event));
                db::SetRebuildStepHook({});
                ASSERT_TRUE(written);
                EXPECT_EQ(messages.pendingAnswers(), 0);
                const bool inPlace = ReadRows(eventFolder(1), QStringLiteral("Teiln")).contains(team);
                const bool aside = TeamsIn(eventFile() + QStringLiteral(".damaged")).contains(team);
                if (locking) {
                    ASSERT_TRUE(test::WaitForPeerEnd(writer));
                    const QByteArray outcome = writer.readAll().trimmed();
                    EXPECT_EQ(firstLine, "busy") << "the other program waits for the engine's lock";
                    EXPECT_EQ(outcome == "ok", inPlace) << outcome.toStdString();
                    EXPECT_FALSE(aside) << "a team in the set-aside file alone";
                    EXPECT_FALSE(reportShown().contains(kChangedAside)) << reportShown().toStdString();
                } else {
                    EXPECT_TRUE(aside);
                    EXPECT_FALSE(inPlace);
                    EXPECT_TRUE(reportShown().contains(kChangedAside)) << reportShown().toStdString();
                }
                EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
            }
        }
    }
}

// Another program writing the event in a loop (every 1 to 500 ms, through
// a connection opened for the write or one it keeps open) while the event
// is opened with damage in it, through the whole repair: every team whose
// write it saw committed is in the event afterwards (or in the set-aside
// file, when the box says that it was written there after the reading), the
// repair finishes at the first start, and nothing of its work is left. A
// few seeds in the suite; RDESK_REPAIR_WRITER_SEEDS runs more.
TEST_F(WKRepairAfterACrash, AnotherProgramWritingThroughARepairLosesNoCommittedWrite)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const int seeds = qMax(3, qEnvironmentVariableIntValue("RDESK_REPAIR_WRITER_SEEDS"));
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const QString &aside : SetAsideFiles(eventFolder(1)))
            QFile::remove(eventFolder(1) + u'/' + aside);
        WriteFile(archiveFile(), archiveBytes);
        const Damage damage = leaves.at(seed % leaves.size());
        Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("scribble"), folder.path(), QStringLiteral("1"),
                                                        QString::number(seed), QStringLiteral("1000")});
        ASSERT_TRUE(test::WaitForPeerLine(writer)); // it writes
        messages.clear();
        messages.allowUnexpected(true);
        const int opened = open(1);
        messages.allowUnexpected(false);
        daten->CloseEvent();
        writer.write("quit\n");
        writer.closeWriteChannel();
        ASSERT_TRUE(test::WaitForPeerEnd(writer));
        QList<qint64> committed;
        for (const QByteArray &line : writer.readAll().split('\n')) {
            if (line.startsWith("ok "))
                committed << line.mid(3).trimmed().toLongLong();
        }
        EXPECT_EQ(opened, 0);
        bool named = false;
        bool repaired = false;
        for (const test::ShownMessage &m : messages.shown()) {
            named = named || m.text.contains(kChangedAside);
            repaired = repaired || m.text.contains(kSetAside);
        }
        EXPECT_TRUE(repaired);
        const Rows teams = ReadRows(eventFolder(1), QStringLiteral("Teiln"));
        const QSet<qint64> aside = named ? TeamsIn(eventFile() + QStringLiteral(".damaged")) : QSet<qint64>();
        for (const qint64 id : std::as_const(committed))
            EXPECT_TRUE(teams.contains(id) || aside.contains(id)) << "team " << id << " committed and lost";
        EXPECT_TRUE(WorkFolders(eventFolder(1)).isEmpty());
        const Rows before = original.value(QStringLiteral("Teiln"));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(teams.value(it.key()), it.value()) << "team " << it.key();
    }
}

// An event of an earlier layout of the program is an upgrade, no damage: a
// column added since that its table lacks or got at its end, an index added
// since that it lacks. So is a table copied from another event that was
// made with another collation. It opens without a word and keeps every row;
// a column added since comes empty.
TEST_F(WKRepair, AnEventOfAnEarlierLayoutOpensWithoutAWord)
{
    const struct
    {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"a column added since, missing",
         [&] { makeOlder(eventFolder(1), QStringLiteral("SITeiln"), {QStringLiteral("ZielVomChip")}); }},
        {"a column added since, at the table's end",
         [&] {
             makeOlder(eventFolder(1), QStringLiteral("SITeiln"), {QStringLiteral("ZielVomChip")});
             EXPECT_EQ(AddLaterColumns(*db::Database::open(eventFolder(1)), TableSet::Event), 1);
         }},
        {"an index added since, missing",
         [&] { db::Database::open(eventFolder(1))->run(QStringLiteral("DROP INDEX \"TeilnSt$SIKartenNr\"")); }},
        {"the start numbers' unique index, missing",
         [&] { db::Database::open(eventFolder(1))->run(QStringLiteral("DROP INDEX \"Teiln_StartNr_unique\"")); }},
        {"a table of another collation",
         [&] {
             auto dbase = db::Database::open(eventFolder(1));
             db::TableProperties props = dbase->tableProperties(QStringLiteral("Kat"));
             props.locale = 1031; // German, as earlier versions named the one order
             ASSERT_TRUE(db::localeAvailable(props.locale));
             ASSERT_NE(props.locale, dbase->tableProperties(QStringLiteral("Club")).locale);
             dbase->setTableProperties(QStringLiteral("Kat"), props);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(eventFile(), eventBytes);
        c.make();
        EXPECT_FALSE(DatabaseFileDamaged(eventFolder(1), daten->TableNames));
        messages.clear();
        ASSERT_EQ(open(1), 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        daten->CloseEvent();
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Kat"})
            EXPECT_EQ(ReadRows(eventFolder(1), QLatin1String(table)), original.value(QLatin1String(table))) << table;
        EXPECT_TRUE(db::Database::open(eventFolder(1))->tableDef(QStringLiteral("SITeiln")).field(QStringLiteral("ZielVomChip")));
    }
}

namespace {

// The offsets in the file of `folder` of the bytes that hold the records of
// table or index `name`: the cell content area of each of its b-tree pages
// (from the offset its page header gives to the page's end) and its overflow
// pages after their link, found by the engine's page statistics.
QList<qsizetype> RecordBytesOf(const QString &folder, const QString &name)
{
    const QByteArray bytes = ReadFile(db::Database::filePathFor(folder));
    const int pageSize = test::PageSizeOf(folder);
    QList<qsizetype> offsets;
    auto dbase = db::Database::open(folder);
    QSqlQuery q = dbase->run(QStringLiteral("SELECT pageno, pagetype FROM dbstat WHERE name = ?"), {name});
    while (q.next()) {
        const quint32 page = q.value(0).toUInt();
        const qsizetype start = qsizetype(page - 1) * pageSize;
        qsizetype from = start + 4;
        if (q.value(1).toString() != QLatin1String("overflow")) {
            const int content = qFromBigEndian<quint16>(bytes.constData() + start + (page == 1 ? 100 : 0) + 5);
            from = start + (content == 0 ? 65536 : content);
        }
        for (qsizetype at = from; at < start + pageSize; ++at)
            offsets << at;
    }
    q.finish();
    return offsets;
}

// The offsets of the bytes that say what counter a row of the program's
// table list holds: the head of its cell (the record's size, the row id),
// the header of its record (its size and the types of its values, by which
// the values are found) and the counter's value. A flip of them gives
// another counter, or none, that no check can tell from one handed out; the
// row is lost like any row whose cell is damaged.
QSet<qsizetype> CounterBytesOf(const QString &folder)
{
    const QByteArray bytes = ReadFile(db::Database::filePathFor(folder));
    const int pageSize = test::PageSizeOf(folder);
    QSet<qsizetype> offsets;
    for (const test::TablePage &page : test::PagesOf(folder, db::Database::MetaTable)) {
        const qsizetype start = qsizetype(page.number - 1) * pageSize;
        for (int i = 0; i < page.cells; ++i) {
            qsizetype at = start + qFromBigEndian<quint16>(bytes.constData() + start + 8 + 2 * i);
            const qsizetype cell = at;
            Varint(bytes, at); // the payload's size
            Varint(bytes, at); // the row id
            const qsizetype header = at;
            for (qsizetype b = cell; b < header; ++b)
                offsets.insert(b);
            const qint64 headerSize = Varint(bytes, at);
            QList<qint64> types;
            while (at < header + headerSize)
                types << Varint(bytes, at);
            qsizetype body = header + headerSize;
            const auto sizeOf = [](qint64 type) -> qint64 {
                static const int sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
                return type < 10 ? sizes[type] : (type - 12 - (type % 2)) / 2;
            };
            for (qsizetype t = 0; t + 1 < types.size(); ++t)
                body += sizeOf(types.at(t));
            for (qsizetype b = header; b < header + headerSize; ++b)
                offsets.insert(b);
            for (qint64 b = 0; b < sizeOf(types.last()); ++b)
                offsets.insert(body + b);
        }
    }
    return offsets;
}

// What a database file holds as the engine reads it: its definitions
// (without the pages they begin at), the program's table list (locale,
// versions; the next number each AutoInc field hands out), every row of
// `tables`, and what the engine's full check finds.
struct FileState
{
    QStringList schema;
    QMap<QString, QString> meta;
    QMap<QString, qint64> nextNumbers;
    QMap<QString, Rows> rows;
    QStringList problems;
};

FileState StateOf(const QString &folder, const QStringList &tables)
{
    FileState state;
    auto dbase = db::Database::open(folder);
    state.problems = dbase->integrityCheck();
    QSqlQuery q = dbase->run(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    while (q.next())
        state.schema << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), q.value(3).toString());
    q.finish();
    QSqlQuery m = dbase->run(QStringLiteral("SELECT name, locale, major, minor, version, autoinc FROM _rdesk_tables"));
    while (m.next()) {
        state.meta.insert(m.value(0).toString(), QStringLiteral("%1|%2|%3|%4").arg(m.value(1).toString(), m.value(2).toString(),
                                                                                     m.value(3).toString(), m.value(4).toString()));
        state.nextNumbers.insert(m.value(0).toString(), m.value(5).toLongLong());
    }
    m.finish();
    for (const QString &table : tables) {
        state.rows.insert(table, ReadRows(folder, table));
        const db::FieldDef *id = TableDefByName(table)->field(QStringLiteral("IdNr"));
        if (id && id->type == db::FieldType::AutoInc) {
            const qint64 highest =
                dbase->scalar(QStringLiteral("SELECT MAX(IdNr) FROM %1").arg(db::quoteIdent(table))).toLongLong();
            state.nextNumbers[table] = qMax(state.nextNumbers.value(table), highest) + 1;
        }
    }
    return state;
}

} // namespace

// One byte flipped in the stored definitions (the engine's table list) or
// in the program's own table list, of the event and of the archive, at
// places and to values drawn from seeds: the event opens (at the latest at
// the next start: no repair fails at every start), loses no row, and no file
// opens with its meaning changed. After the opening, with every question
// answered as its box proposes, both files hold what they held before the
// flip: definitions, locales and versions, every row, and no AutoInc field
// hands out a number again (but where the flip hit the counter's own bytes:
// a counter no check can tell from another). A seeded choice in the suite;
// RDESK_REPAIR_SCHEMA_FLIPS=<n> flips n places of each part,
// RDESK_REPAIR_SCHEMA_FLIPS=all every byte.
TEST_F(WKRepair, AFlippedByteOfTheDefinitionsIsRepairedOrChangesNothing)
{
    // addresses numbered up to 7, the last two deleted: the counters run ahead
    for (const QString &where : {eventFolder(1), daten->ArchiveFolder}) {
        db::Table addresses;
        addresses.SetDatabaseName(where);
        addresses.SetTableName(where == eventFolder(1) ? QStringLiteral("Adress") : QStringLiteral("ArAdress"));
        addresses.Open();
        for (int i = 1; i <= 7; ++i) {
            addresses.Append();
            addresses.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Adresse %1").arg(i));
            addresses.Post();
        }
        addresses.Close();
        auto dbase = db::Database::open(where);
        dbase->run(QStringLiteral("DELETE FROM %1 WHERE IdNr > 5").arg(addresses.TableName()));
        // no text left NULL: a conversion makes it empty, which the program takes for the same
        dbase->run(QStringLiteral("UPDATE %1 SET Strasse = 'Weg', Zus = '', PLZ = '3000', Ort = 'Bern', Tel = '', "
                                  "Fax = '', EMail = ''")
                       .arg(addresses.TableName()));
    }
    eventBytes = ReadFile(eventFile());
    archiveBytes = ReadFile(archiveFile());
    const FileState eventBefore = StateOf(eventFolder(1), daten->TableNames);
    const FileState archiveBefore = StateOf(daten->ArchiveFolder, daten->ArchiveTableNames);
    ASSERT_EQ(eventBefore.nextNumbers.value(QStringLiteral("Adress")), 8);
    ASSERT_EQ(archiveBefore.nextNumbers.value(QStringLiteral("ArAdress")), 8);

    const QString flips = qEnvironmentVariable("RDESK_REPAIR_SCHEMA_FLIPS");
    const int perPart = flips == QLatin1String("all") ? -1 : qMax(10, flips.toInt());
    QRandomGenerator random(78);
    int cases = 0;
    int noticed = 0;
    for (const bool archive : {false, true}) {
        const QString where = archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = archive ? archiveFile() : eventFile();
        const QByteArray &pristine = archive ? archiveBytes : eventBytes;
        const QSet<qsizetype> counters = CounterBytesOf(where);
        const QList<QList<qsizetype>> parts = {
            RecordBytesOf(where, QStringLiteral("sqlite_schema")),
            RecordBytesOf(where, db::Database::MetaTable) + RecordBytesOf(where, QStringLiteral("sqlite_autoindex__rdesk_tables_1"))};
        for (const QList<qsizetype> &part : parts) {
            ASSERT_FALSE(part.isEmpty());
            QList<qsizetype> chosen = part;
            if (perPart >= 0) {
                chosen.clear();
                for (int i = 0; i < perPart; ++i)
                    chosen << part.at(random.bounded(int(part.size())));
            }
            for (const qsizetype at : std::as_const(chosen)) {
                const char mask = char(1 + random.bounded(255));
                SCOPED_TRACE(QStringLiteral("%1, byte %2 ^ 0x%3")
                                 .arg(archive ? QStringLiteral("archive") : QStringLiteral("event"))
                                 .arg(at)
                                 .arg(quint8(mask), 2, 16, QLatin1Char('0'))
                                 .toStdString());
                ++cases;
                for (const QString &folder : {eventFolder(1), daten->ArchiveFolder}) {
                    for (const QString &aside : SetAsideFiles(folder))
                        QFile::remove(QDir(folder).filePath(aside));
                }
                WriteFile(eventFile(), eventBytes);
                WriteFile(archiveFile(), archiveBytes);
                QByteArray flipped = pristine;
                flipped[at] = char(flipped.at(at) ^ mask);
                WriteFile(file, flipped);

                messages.clear();
                messages.allowUnexpected(true);
                int opened = open(1);
                daten->CloseEvent();
                if (opened != 0) {
                    opened = open(1); // the next start
                    daten->CloseEvent();
                }
                messages.allowUnexpected(false);
                EXPECT_EQ(opened, 0);
                noticed += messages.shown().isEmpty() ? 0 : 1;
                QStringList shown;
                for (const test::ShownMessage &m : messages.shown())
                    shown << m.text;
                SCOPED_TRACE(shown.join(QStringLiteral("\n---\n")).toStdString());
                for (const bool second : {false, true}) {
                    const FileState &before = second ? archiveBefore : eventBefore;
                    const FileState after = StateOf(second ? daten->ArchiveFolder : eventFolder(1),
                                                    second ? daten->ArchiveTableNames : daten->TableNames);
                    SCOPED_TRACE(second ? "the archive" : "the event");
                    EXPECT_TRUE(after.problems.isEmpty()) << after.problems.join(u'\n').toStdString();
                    EXPECT_EQ(after.schema, before.schema);
                    EXPECT_EQ(after.meta, before.meta);
                    for (auto it = before.rows.cbegin(); it != before.rows.cend(); ++it)
                        EXPECT_EQ(after.rows.value(it.key()), it.value()) << it.key().toStdString();
                    if (second != archive || !counters.contains(at)) {
                        for (auto it = before.nextNumbers.cbegin(); it != before.nextNumbers.cend(); ++it)
                            EXPECT_GE(after.nextNumbers.value(it.key()), it.value()) << it.key().toStdString();
                    }
                }
                if (HasFailure())
                    return; // one case at a time
            }
        }
    }
    EXPECT_GT(noticed, cases / 2) << "most flips change what the definitions say";
}

// One byte of a table's name in a row of the program's own table list, of
// the event ("Bahnen" to "Bihnen", "PosReserv" to "POsReserv") and of the
// archive ("ArAdress" to "AzAdress", the row that holds the counter of the
// archive's addresses):
// the check when the event opens compares every index with its table and
// finds the row at odds with its index, the repair mends it, the next start
// opens without a word, and the counter is kept: a number handed out before
// is never handed out again.
TEST_F(WKRepair, ATableNameDamagedInTheProgramsTableListIsRepairedWithItsCounter)
{
    {
        // addresses numbered up to 7, the last two deleted: the counter runs ahead
        db::Table addresses;
        addresses.SetDatabaseName(daten->ArchiveFolder);
        addresses.SetTableName(QStringLiteral("ArAdress"));
        addresses.Open();
        for (int i = 1; i <= 7; ++i) {
            addresses.Append();
            addresses.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Adresse %1").arg(i));
            addresses.Post();
        }
        addresses.Close();
        db::Database::open(daten->ArchiveFolder)->run(QStringLiteral("DELETE FROM ArAdress WHERE IdNr > 5"));
    }
    archiveBytes = ReadFile(archiveFile());
    const struct
    {
        bool archive;
        const char *table;
        char flip; // of the name's second letter
    } cases[] = {{false, "Bahnen", 'a' ^ 'i'},
                 {true, "ArAdress", 'r' ^ 'z'},
                 {false, "PosReserv", 'o' ^ 'O'}}; // the list and its index find it all the same
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const QString where = c.archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = c.archive ? archiveFile() : eventFile();
        WriteFile(eventFile(), eventBytes);
        WriteFile(archiveFile(), archiveBytes);
        // the name as the row holds it (texts in UTF-16le), in the table list's page
        QByteArray bytes = ReadFile(file);
        const QList<test::TablePage> pages = test::PagesOf(where, db::Database::MetaTable);
        ASSERT_EQ(pages.size(), 1);
        const qsizetype page = qsizetype(pages.first().number - 1) * test::PageSizeOf(where);
        const QString name = QLatin1String(c.table);
        const QByteArray text(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        const qsizetype at = bytes.indexOf(text, page);
        ASSERT_TRUE(at > page && at < page + test::PageSizeOf(where));
        bytes[at + 2] = char(bytes.at(at + 2) ^ c.flip);
        WriteFile(file, bytes);

        messages.clear();
        messages.answer(mrOk, kCorrupt);
        messages.answer(mrOk, c.archive ? kRepairArchive : kRepairEvent);
        messages.answer(mrOk, kSetAside);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        daten->CloseEvent();
        EXPECT_TRUE(db::Database::open(where)->integrityCheck().isEmpty());
        messages.clear();
        ASSERT_EQ(open(1), 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        daten->CloseEvent();
    }
    EXPECT_EQ(db::Database::open(daten->ArchiveFolder)->nextAutoInc(QStringLiteral("ArAdress"), QStringLiteral("IdNr")), 8);
}

namespace {

// The files a write leaves when it is cut off as its commit ends: every page
// of it written into the file, its journal not yet deleted (a program killed
// at that moment leaves them so; the write counts as never done). Taken by a
// file system layer over the engine's own when the commit asks it to delete
// the journal.
struct CutOffFiles
{
    QByteArray file;
    QByteArray journal;
};

struct CutOffLayer
{
    sqlite3_vfs *base = nullptr;
    sqlite3_vfs vfs = {};
    QString file;
    CutOffFiles *taken = nullptr;

    static CutOffLayer &instance()
    {
        static CutOffLayer layer;
        if (!layer.base) {
            layer.base = sqlite3_vfs_find("unix"); // the engine alone, without the program's look
            layer.vfs = *layer.base;
            layer.vfs.zName = "rdesk_cut_off";
            layer.vfs.xDelete = [](sqlite3_vfs *, const char *path, int syncDir) {
                CutOffLayer &l = instance();
                if (l.taken && QByteArray(path).endsWith("-journal")) {
                    l.taken->file = ReadFile(l.file);
                    l.taken->journal = ReadFile(QFile::decodeName(path));
                    l.taken = nullptr;
                }
                return l.base->xDelete(l.base, path, syncDir);
            };
            sqlite3_vfs_register(&layer.vfs, 0);
        }
        return layer;
    }
};

// Runs `sql` on database file `file` in one write transaction and gives the
// files as they were while its commit ended (the file keeps the committed
// state).
CutOffFiles CutOffAtCommit(const QString &file, const char *sql)
{
    CutOffFiles files;
    CutOffLayer &layer = CutOffLayer::instance();
    layer.file = file;
    layer.taken = &files;
    sqlite3 *handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READWRITE, "rdesk_cut_off"),
              SQLITE_OK);
    db::registerCollations(handle);
    const QByteArray write = QByteArray("PRAGMA synchronous = FULL; BEGIN IMMEDIATE; ") + sql + "; COMMIT;";
    EXPECT_EQ(sqlite3_exec(handle, write.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
    layer.taken = nullptr;
    EXPECT_FALSE(files.journal.isEmpty());
    return files;
}

// Runs `sql` with the engine alone, outside any program's locks (and
// without the program's look at a journal).
void RunWithEngine(const QString &file, const char *sql)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    db::registerCollations(handle);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// What the engine alone makes of `file` with `journal` beside it, in a
// folder of its own (a connection that may write, as every program's): the
// rows `read` gives (a key and a text), by their key.
QMap<qint64, QString> RowsTheEngineReads(const QString &folder, const QByteArray &file, const QByteArray &journal,
                                         const char *sql)
{
    QDir().mkpath(folder);
    const QString copy = folder + QStringLiteral("/rdesk.db");
    QFile::remove(copy + QStringLiteral("-journal"));
    WriteFile(copy, file);
    WriteFile(copy + QStringLiteral("-journal"), journal);
    QMap<qint64, QString> rows;
    sqlite3 *handle = nullptr;
    sqlite3_stmt *read = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, "unix") == SQLITE_OK
        && sqlite3_prepare_v2(handle, sql, -1, &read, nullptr) == SQLITE_OK) {
        while (sqlite3_step(read) == SQLITE_ROW)
            rows.insert(sqlite3_column_int64(read, 0),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))));
    }
    sqlite3_finalize(read);
    sqlite3_close(handle);
    return rows;
}

// The teams the engine alone reads, with their names.
QMap<qint64, QString> TeamsTheEngineReads(const QString &folder, const QByteArray &file, const QByteArray &journal)
{
    return RowsTheEngineReads(folder, file, journal, "SELECT IdNr, StBez FROM Teiln");
}

// True when the database file `file` holds the index `name`.
bool HasIndex(const QString &file, const char *name)
{
    sqlite3 *handle = nullptr;
    sqlite3_stmt *read = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &read,
                              nullptr)
               == SQLITE_OK) {
        sqlite3_bind_text(read, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(read) == SQLITE_ROW;
    }
    sqlite3_finalize(read);
    sqlite3_close(handle);
    return found;
}

QByteArray Patched(QByteArray bytes, qsizetype at, const QByteArray &with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

QByteArray WithByteFlipped(QByteArray bytes, qsizetype at, char mask)
{
    bytes[at] = char(bytes.at(at) ^ mask);
    return bytes;
}

// The files that a repair or a cut-off write put beside the event's file.
void RemoveFilesAside(const QString &folder)
{
    for (const QString &aside :
         QDir(folder).entryList({QStringLiteral("rdesk.db.damaged*"), QStringLiteral("rdesk.db.cutoff*"),
                                 QStringLiteral("rdesk.db.kept*")},
                                QDir::Files))
        QFile::remove(folder + u'/' + aside);
}

const QString kCutOff = QStringLiteral("abgebrochen");
const QString kCutOffAside = QStringLiteral("rdesk.db.cutoff-journal");
// The box that names a file kept as found before a journal was played over it.
const QString kKeptAsFound = QStringLiteral("von Hand eine Kopie der Datei zurueckgelegt");

// The first row in which two readings of a table differ, as text; empty
// when they hold the same rows.
std::string FirstDifference(const Rows &got, const Rows &expected)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (got.value(it.key()) != it.value())
            return QStringLiteral("row %1: %2 instead of %3")
                .arg(it.key())
                .arg(got.value(it.key(), QStringLiteral("none")), it.value())
                .toStdString();
    }
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (!expected.contains(it.key()))
            return QStringLiteral("row %1 never existed: %2").arg(it.key()).arg(it.value()).toStdString();
    }
    return {};
}

// Every line of a repair report that gives the count of a table ("n von
// m"), by the table.
QStringList ExactCounts(const QString &report)
{
    static const QRegularExpression exact(QStringLiteral("(\\w+): \\d+ von \\d+"));
    QStringList tables;
    for (auto it = exact.globalMatch(report); it.hasNext();)
        tables << it.next().captured(1);
    return tables;
}

} // namespace

// A write that went to the wrong page: the root page of a table holds a copy
// of one of its own leaves (the first, a middle and the last), so that its
// tree reads whole with the rows of that leaf alone, and no tree reaches the
// other leaves. The table's indexes still name every row: the repair finds
// them on the leaves no tree reaches and keeps every row, each as it was, and
// its count is that of the rows the table had.
TEST_F(WKRepair, ARootHoldingACopyOfOneOfItsLeavesLosesNoRow)
{
    for (const bool archive : {false, true}) {
        const QString where = archive ? daten->ArchiveFolder : eventFolder(1);
        const QString file = archive ? archiveFile() : eventFile();
        const QByteArray &bytes = archive ? archiveBytes : eventBytes;
        const QString table = archive ? QStringLiteral("ArTeiln") : QStringLiteral("Teiln");
        const int pageSize = test::PageSizeOf(where);
        const QList<test::TablePage> pages = test::PagesOf(where, table);
        ASSERT_EQ(pages.first().kind, QStringLiteral("internal"));
        QList<quint32> leaves;
        for (const test::TablePage &page : pages) {
            if (page.kind == QLatin1String("leaf"))
                leaves << page.number;
        }
        ASSERT_GE(leaves.size(), 3);
        const Rows &rows = original.value(table);
        for (const quint32 leaf : {leaves.first(), leaves.at(leaves.size() / 2), leaves.last()}) {
            SCOPED_TRACE(table.toStdString() + ", a copy of leaf page " + std::to_string(leaf));
            QFile::remove(file + QStringLiteral(".damaged"));
            WriteFile(file, Patched(bytes, qsizetype(pages.first().number - 1) * pageSize,
                                    bytes.mid(qsizetype(leaf - 1) * pageSize, pageSize)));
            messages.clear();
            messages.answer(mrOk, kSetAside);
            ASSERT_TRUE(RebuildDamagedFile(where, archive ? daten->ArchiveTableNames : daten->TableNames,
                                           daten->TemplateFolder,
                                           archive ? DamagedFileKind::Archive : DamagedFileKind::Event));
            EXPECT_EQ(FirstDifference(ReadRows(where, table), rows), "");
            EXPECT_TRUE(reportShown().contains(QStringLiteral("%1: %2 von %2").arg(table).arg(rows.size())))
                << reportShown().toStdString();
        }
        WriteFile(file, bytes);
    }
}

// A write cut off as it committed (every page of it in the file, its journal
// still there), with the journal's header or first record damaged: the
// engine alone takes such a journal for none (or stops at its first record)
// and keeps the write that was never committed: 13 deleted teams gone and 87
// with values never committed (in the archive: 50 runners and 350). The
// opening looks at the journal before any connection, the event's and the
// archive's alike: it is set aside (kept as it was), the box says that a
// write was cut off, and the repair plays back what the journal holds. A
// damaged header leaves every record readable: the file is as it was
// committed, and the report's counts are exact. A damaged record leaves its
// page unknown: no row keeps a value of the write that was cut off where its
// page is known, and no count claims that the rows are complete. A journal
// the engine plays back whole is left to it, without a word.
TEST_F(WKRepairAfterACrash, ACutOffWriteWithADamagedJournalIsRolledBackAsFarAsItCanBeRead)
{
    const struct
    {
        const char *what;
        QString folder;
        QString table;         // the table the write changed
        QStringList others;    // tables it left alone
        const char *write;
        const char *read;      // the rows of `table` by their key, as the engine alone reads them
        QString question;
    } targets[] = {
        {"the event", eventFolder(1), QStringLiteral("Teiln"),
         {QStringLiteral("TeilnSt"), QStringLiteral("Club"), QStringLiteral("Kat")},
         "DELETE FROM Teiln WHERE IdNr > 87; UPDATE Teiln SET StBez = 'nie bestaetigt'",
         "SELECT IdNr, StBez FROM Teiln", kRepairEvent},
        {"the archive", daten->ArchiveFolder, QStringLiteral("ArTeiln"), {QStringLiteral("ArClub")},
         "DELETE FROM ArTeiln WHERE IdNr > 350; UPDATE ArTeiln SET Name = 'nie bestaetigt'",
         "SELECT IdNr, Name FROM ArTeiln", kRepairArchive},
    };
    for (const auto &target : targets) {
        SCOPED_TRACE(target.what);
        const QString file = target.folder + QStringLiteral("/rdesk.db");
        const QByteArray committed = ReadFile(file);
        const CutOffFiles cut = CutOffAtCommit(file, target.write);
        const QByteArray &journal = cut.journal;
        const int pageSize = test::PageSizeOf(target.folder);
        const qsizetype record = qFromBigEndian<quint32>(journal.constData() + 20); // the first, after the header
        const struct
        {
            const char *what;
            QByteArray damaged;
            bool recordLost; // a record cannot be read
            bool pageKnown;  // ... but the page it was of is known
        } cases[] = {
            {"the header's magic", WithByteFlipped(journal, 3, 0x10), false, true},
            {"the header's nonce", WithByteFlipped(journal, 13, 0x22), false, true},
            {"the header's sector size", Patched(journal, 20, QByteArray::fromHex("00000300")), false, true},
            {"the header's page size", Patched(journal, 24, QByteArray::fromHex("00001001")), false, true},
            {"the header's size before the write", Patched(journal, 16, QByteArray::fromHex("00000003")), false, true},
            {"the header's record count", Patched(journal, 8, QByteArray::fromHex("00000001")), false, true},
            {"the first record's page number", Patched(journal, record, QByteArray::fromHex("00000000")), true, false},
            {"a byte of the first record's page", WithByteFlipped(journal, record + 4 + pageSize - 200, 0x55), true,
             true},
            {"the first record's checksum", WithByteFlipped(journal, record + 4 + pageSize + 3, 0x01), true, true},
        };
        const Rows rows = original.value(target.table);
        const auto openRepairingTarget = [&] {
            messages.clear();
            messages.answer(mrOk, kCutOff);
            messages.answer(mrOk, target.question);
            messages.answer(mrOk, kSetAside);
            ASSERT_EQ(open(1), 0);
            EXPECT_EQ(messages.pendingAnswers(), 0);
            daten->CloseEvent();
        };
        // whole, the journal is the engine's to play back, without a word
        WriteFile(file, cut.file);
        WriteFile(file + QStringLiteral("-journal"), journal);
        messages.clear();
        ASSERT_EQ(open(1), 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        daten->CloseEvent();
        EXPECT_EQ(FirstDifference(ReadRows(target.folder, target.table), rows), "");
        EXPECT_FALSE(QFileInfo::exists(target.folder + u'/' + kCutOffAside));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NE(c.damaged, journal);
            // the engine alone drops the journal or plays it wrongly
            const QMap<qint64, QString> engine =
                RowsTheEngineReads(folder.file(QStringLiteral("engine")), cut.file, c.damaged, target.read);
            ASSERT_NE(engine.size(), rows.size()) << "the engine alone keeps the cut-off write";

            RemoveFilesAside(target.folder);
            WriteFile(file, cut.file);
            WriteFile(file + QStringLiteral("-journal"), c.damaged);
            openRepairingTarget();
            EXPECT_EQ(ReadFile(target.folder + u'/' + kCutOffAside), c.damaged) << "the journal is kept as it was";
            const QString report = reportShown();
            EXPECT_TRUE(report.contains(kCutOff)) << report.toStdString();
            const Rows after = ReadRows(target.folder, target.table);
            if (!c.recordLost) {
                EXPECT_EQ(FirstDifference(after, rows), "");
                for (const QString &table : target.others)
                    expectTable(report, target.folder, table, Damage{});
                EXPECT_TRUE(report.contains(QStringLiteral("%1: %2 von %2").arg(target.table).arg(rows.size())))
                    << report.toStdString();
            } else {
                EXPECT_TRUE(ExactCounts(report).isEmpty()) << report.toStdString();
                if (c.pageKnown) {
                    for (auto it = after.cbegin(); it != after.cend(); ++it)
                        EXPECT_EQ(it.value(), rows.value(it.key())) << "row " << it.key();
                }
            }
            EXPECT_TRUE(db::Database::open(target.folder)->integrityCheck().isEmpty());
            // repaired: the next opening says nothing
            messages.clear();
            ASSERT_EQ(open(1), 0);
            EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
            daten->CloseEvent();
            if (HasFailure())
                return;
        }
        RemoveFilesAside(target.folder);
        WriteFile(file, committed);
    }
}

// A cut-off write set aside (the repair declined for now), and then the file
// written in place by a program that takes no notice of the record beside it:
// the same size, other bytes. The file is another than the one the journal
// was set aside beside: the next opening says that it was changed since, the
// repair never plays the journal over it (the value written since stays), and
// no count is given as exact.
TEST_F(WKRepairAfterACrash, AFileWrittenSinceItsCutOffWriteWasSetAsideIsNamedSo)
{
    const CutOffFiles cut =
        CutOffAtCommit(eventFile(), "DELETE FROM Teiln WHERE IdNr > 87; UPDATE Teiln SET StBez = 'nie bestaetigt'");
    WriteFile(eventFile() + QStringLiteral("-journal"), WithByteFlipped(cut.journal, 3, 0x10));
    messages.clear();
    messages.answer(mrOk, kCutOff);
    messages.answer(mrCancel, kRepairEvent);
    open(1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    daten->CloseEvent();
    ASSERT_TRUE(QFileInfo::exists(eventFolder(1) + u'/' + kCutOffAside));
    const qint64 size = QFileInfo(eventFile()).size();
    RunWithEngine(eventFile(), "UPDATE Teiln SET StBez = 'danach' WHERE IdNr = 5");
    ASSERT_EQ(QFileInfo(eventFile()).size(), size);

    messages.clear();
    messages.answer(mrOk, QStringLiteral("seitdem geaendert"));
    messages.answer(mrOk, kRepairEvent);
    messages.answer(mrOk, kSetAside);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    daten->CloseEvent();
    EXPECT_TRUE(ReadRows(eventFolder(1), QStringLiteral("Teiln")).value(5).contains(QStringLiteral("|danach|")));
    EXPECT_TRUE(ExactCounts(reportShown()).isEmpty()) << reportShown().toStdString();
}

// A journal of a write cut off as it committed (every page written back, page
// 1 with the next change counter), and then a good copy of the event put
// back that is one commit newer than the state the journal was written for:
// another write, of 60 values of 30 teams, whose change counter is the one
// the cut-off write gave. The copy does not hold the journal's pages as a
// commit writes them back (pages it holds as the journal has them lie below
// pages it holds otherwise), and it is whole; but a power cut during the
// write-back leaves such a file too, and the journal makes it whole: the two
// cannot be told apart. The journal is played (the file holds the state it
// was written for), and the copy is kept beside it as it was, with every
// value, and named.
TEST_F(WKRepairAfterACrash, ACopyOneCommitNewerPutBackBesideAJournalIsKeptWhenTheJournalIsPlayed)
{
    const CutOffFiles cut = CutOffAtCommit(eventFile(), "UPDATE Teiln SET StBez = 'nie bestaetigt'");
    WriteFile(eventFile(), eventBytes);
    RunWithEngine(eventFile(), "UPDATE Teiln SET Start1 = Start1 + 10, Ziel1 = Ziel1 + 10 WHERE IdNr BETWEEN 11 AND 40");
    const QByteArray copy = ReadFile(eventFile());
    ASSERT_EQ(qFromBigEndian<quint32>(copy.constData() + 24), qFromBigEndian<quint32>(cut.file.constData() + 24));
    const Rows good = ReadRows(eventFolder(1), QStringLiteral("Teiln"));
    ASSERT_NE(good, original.value(QStringLiteral("Teiln")));

    WriteFile(eventFile(), copy);
    WriteFile(eventFile() + QStringLiteral("-journal"), cut.journal);
    messages.clear();
    messages.answer(mrOk, kKeptAsFound);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    daten->CloseEvent();
    EXPECT_EQ(FirstDifference(ReadRows(eventFolder(1), QStringLiteral("Teiln")), original.value(QStringLiteral("Teiln"))),
              "");
    const QString kept = eventFolder(1) + QStringLiteral("/rdesk.db.damaged");
    EXPECT_EQ(ReadFile(kept), copy) << "the copy is kept as it was";
    EXPECT_TRUE(messages.shown().value(0).text.contains(QDir::toNativeSeparators(kept)))
        << messages.shown().value(0).text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(eventFolder(1) + u'/' + kCutOffAside));
    // the copy's values, read from the file kept
    const QString keptFolder = folder.file(QStringLiteral("kept"));
    QDir().mkpath(keptFolder);
    QFile::copy(kept, keptFolder + QStringLiteral("/rdesk.db"));
    EXPECT_EQ(FirstDifference(ReadRows(keptFolder, QStringLiteral("Teiln")), good), "");
}

namespace {

bool WholeFile(const QString &folder, const QByteArray &bytes);

// The pages (by number) that a commit changed: those the file as it left it
// (`after`) holds otherwise than the file as it found it (`before`).
QList<quint32> PagesChanged(const QByteArray &before, const QByteArray &after, int pageSize)
{
    QList<quint32> pages;
    for (qsizetype at = 0; at < after.size(); at += pageSize) {
        if (after.mid(at, pageSize) != before.mid(at, pageSize))
            pages << quint32(at / pageSize + 1);
    }
    return pages;
}

// The file as a power cut leaves it while a commit writes its pages back:
// the file as the commit found it (`before`) with the pages `written` of the
// file as the commit left it (`after`).
QByteArray PagesWrittenBack(const QByteArray &before, const QByteArray &after, int pageSize,
                            const QList<quint32> &written)
{
    QByteArray bytes = before;
    for (const quint32 page : written) {
        const qsizetype at = qsizetype(page - 1) * pageSize;
        bytes.replace(at, pageSize, after.mid(at, pageSize));
    }
    return bytes;
}

} // namespace

// A power cut (or a crash of the system) while a commit writes its pages
// back into the file: the disk orders its own writes, so any subset of them
// may have reached it, page 1 (with the next change counter) among them and
// a lower page not. The commits change rows of the event (the names and
// notes of the teams, in no index; chip numbers and clubs, in indexes) and
// of the archive (the rented-card flag of every runner, in no index; given
// names and chip numbers, in indexes). The file holds page 1 with the last page the
// commit changed, with every other page, or with a random subset; the
// commit's journal lies beside it, synced. The journal is played whatever
// subset reached the disk: after the opening every row of every table is as
// it was before the commit, and the file is whole. A file that was whole as
// found could also have been a copy one commit newer put back: it is kept
// beside as it was, and a box names it, once.
TEST_F(WKRepairAfterACrash, APowerCutDuringACommitIsRolledBackWhateverPagesReachedTheDisk)
{
    const struct
    {
        const char *what;
        QString folder;
        QStringList tables;
        const char *write;
    } targets[] = {
        {"the event, in no index", eventFolder(1),
         {QStringLiteral("Teiln"), QStringLiteral("TeilnSt"), QStringLiteral("Club"), QStringLiteral("Kat")},
         "UPDATE Teiln SET StBez = replace(StBez, 'Team', 'Nein'), Text1 = 'nie bestaetigt'"},
        {"the event, in indexes", eventFolder(1),
         {QStringLiteral("Teiln"), QStringLiteral("TeilnSt"), QStringLiteral("Club"), QStringLiteral("Kat")},
         "UPDATE TeilnSt SET SIKartenNr = SIKartenNr + 1; UPDATE Teiln SET ClubNr = 1 + ClubNr % 10"},
        {"the archive, in no index", daten->ArchiveFolder, {QStringLiteral("ArTeiln"), QStringLiteral("ArClub")},
         "UPDATE ArTeiln SET MietSIKarte = 1"},
        {"the archive, in indexes", daten->ArchiveFolder, {QStringLiteral("ArTeiln"), QStringLiteral("ArClub")},
         "UPDATE ArTeiln SET Vorname = 'Olga', SIKartenNr = SIKartenNr + 1"},
    };
    QRandomGenerator random(98);
    int keptCases = 0;
    for (const auto &target : targets) {
        SCOPED_TRACE(target.what);
        const QString file = target.folder + QStringLiteral("/rdesk.db");
        const QByteArray committed = ReadFile(file);
        const CutOffFiles cut = CutOffAtCommit(file, target.write);
        const int pageSize = test::PageSizeOf(target.folder);
        ASSERT_EQ(cut.file.size(), committed.size()) << "rows changed in place";
        const QList<quint32> changed = PagesChanged(committed, cut.file, pageSize);
        ASSERT_GE(changed.size(), 4);
        ASSERT_EQ(changed.first(), 1u) << "page 1 holds the change counter";

        QList<std::pair<std::string, QList<quint32>>> subsets;
        subsets.append({"page 1 and the last page changed", {1, changed.last()}});
        QList<quint32> everyOther{1};
        for (qsizetype i = 2; i < changed.size(); i += 2)
            everyOther << changed.at(i);
        subsets.append({"page 1 and every other page changed", everyOther});
        while (subsets.size() < 5) {
            QList<quint32> some{1};
            bool gap = false;
            bool outOfOrder = false;
            for (qsizetype i = 1; i < changed.size(); ++i) {
                if (random.bounded(2) == 0) {
                    gap = true;
                    continue;
                }
                outOfOrder = outOfOrder || gap;
                some << changed.at(i);
            }
            if (outOfOrder) // a lower page missing below a higher one written
                subsets.append({"page 1 and a random subset of " + std::to_string(some.size() - 1) + " pages", some});
        }

        for (const auto &[what, written] : std::as_const(subsets)) {
            SCOPED_TRACE(what);
            const QByteArray found = PagesWrittenBack(committed, cut.file, pageSize, written);
            const bool whole = WholeFile(folder.file(QStringLiteral("check")), found);
            RemoveFilesAside(target.folder);
            WriteFile(file, found);
            WriteFile(file + QStringLiteral("-journal"), cut.journal);
            const QString kept = target.folder + QStringLiteral("/rdesk.db.damaged");
            messages.clear();
            if (whole)
                messages.answer(mrOk, kKeptAsFound);
            ASSERT_EQ(open(1), 0);
            EXPECT_EQ(messages.pendingAnswers(), 0);
            daten->CloseEvent();
            for (const QString &table : target.tables)
                EXPECT_EQ(FirstDifference(ReadRows(target.folder, table), original.value(table)), "") << table.toStdString();
            EXPECT_TRUE(db::Database::open(target.folder)->integrityCheck().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
            if (whole) {
                ++keptCases;
                EXPECT_EQ(ReadFile(kept), found) << "the file as found is kept";
                EXPECT_TRUE(messages.shown().value(0).text.contains(QDir::toNativeSeparators(kept)))
                    << messages.shown().value(0).text.toStdString();
                // named once: the next opening says nothing
                messages.clear();
                ASSERT_EQ(open(1), 0);
                EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
                daten->CloseEvent();
            } else {
                EXPECT_FALSE(QFileInfo::exists(kept)) << "a file that was not whole is no copy put back";
            }
            if (HasFailure())
                return;
        }
        RemoveFilesAside(target.folder);
        WriteFile(file, committed);
    }
    EXPECT_GT(keptCases, 0);
}

// A journal left beside the file by a write that was cut off, and then a
// good copy of the event put back by the user, newer than the journal: five
// teams added and thirty values changed since. The engine alone plays the
// stale journal over the copy. The opening finds that the journal was
// written for another state of the file (the change counter of the file's
// header), sets it aside, says so and never plays it: the copy keeps every
// team and value.
TEST_F(WKRepairAfterACrash, AStaleJournalBesideAGoodCopyPutBackIsNeverPlayedOverIt)
{
    const CutOffFiles cut = CutOffAtCommit(eventFile(), "UPDATE Teiln SET StBez = 'nie bestaetigt'");
    WriteFile(eventFile(), eventBytes);
    // five teams added (as copies of the first five, every field set) and
    // thirty values changed, in two writes
    QStringList fields;
    QStringList values;
    for (const db::FieldDef &f : TableDefByName(QStringLiteral("Teiln"))->fields) {
        fields << db::quoteIdent(f.name);
        values << (f.name == QLatin1String("IdNr")      ? QStringLiteral("IdNr + 100")
                   : f.name == QLatin1String("StartNr") ? QStringLiteral("StartNr + 800")
                   : f.name == QLatin1String("StBez")   ? QStringLiteral("'neu'")
                                                        : db::quoteIdent(f.name));
    }
    RunWithEngine(eventFile(), QStringLiteral("INSERT INTO Teiln (%1) SELECT %2 FROM Teiln WHERE IdNr <= 5")
                                   .arg(fields.join(u','), values.join(u','))
                                   .toUtf8()
                                   .constData());
    RunWithEngine(eventFile(), "UPDATE Teiln SET StBez = 'geaendert' WHERE IdNr BETWEEN 11 AND 40");
    const QByteArray copy = ReadFile(eventFile());
    const Rows good = ReadRows(eventFolder(1), QStringLiteral("Teiln"));
    ASSERT_EQ(good.size(), 105);
    ASSERT_NE(TeamsTheEngineReads(folder.file(QStringLiteral("engine")), copy, cut.journal),
              TeamsTheEngineReads(folder.file(QStringLiteral("engine")), copy, QByteArray()))
        << "the engine alone plays the journal over the copy";

    WriteFile(eventFile(), copy);
    WriteFile(eventFile() + QStringLiteral("-journal"), cut.journal);
    openRepairing(QStringLiteral("nicht zu ihr gehoert"));
    EXPECT_EQ(FirstDifference(ReadRows(eventFolder(1), QStringLiteral("Teiln")), good), "");
    EXPECT_EQ(ReadFile(eventFolder(1) + u'/' + kCutOffAside), cut.journal);
    EXPECT_TRUE(reportShown().contains(QStringLiteral("Teiln: 105 von 105"))) << reportShown().toStdString();
    EXPECT_TRUE(reportShown().contains(QStringLiteral("nicht zurueckgespielt"))) << reportShown().toStdString();
}

// ---- Journals of a crashed writer -------------------------------------------------------------

namespace {

const char kJournalMagic[8] = {char(0xd9), char(0xd5), char(0x05), char(0xf9),
                               char(0x20), char(0xa1), char(0x63), char(0xd7)};

// A file system layer over the engine's own that takes the files of a writer
// cut off in the middle of its transaction, as a crash leaves them. The
// writer completes the header of each part (segment) of its journal, its
// magic and its record count, as it syncs that part; only then may it write
// pages of the file (its cache is full). Taken once it has completed
// `segments` of them: as it is about to complete the next (the file holds
// the pages it wrote after each of those, the journal the records of the
// next, never synced), or (`midWrite`) right after the first page it wrote
// after the last of them, the others of that round still to come.
struct CrashLayer
{
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real;
        bool journal;
    };
    sqlite3_vfs *base = nullptr;
    sqlite3_vfs vfs = {};
    sqlite3_io_methods io = {};
    File *db = nullptr;
    File *journal = nullptr;
    int synced = 0;
    int segments = 0;
    bool midWrite = false;
    CutOffFiles *taken = nullptr;
    QList<CutOffFiles> moments; // midWrite: after each page written before the next segment is synced

    static File *self(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static sqlite3_file *real(sqlite3_file *f) { return self(f)->real; }
    static QByteArray contents(File *f)
    {
        sqlite3_int64 size = 0;
        f->real->pMethods->xFileSize(f->real, &size);
        QByteArray bytes(qsizetype(size), '\0');
        f->real->pMethods->xRead(f->real, bytes.data(), int(size), 0);
        return bytes;
    }

    static CrashLayer &instance()
    {
        static CrashLayer layer;
        if (layer.base)
            return layer;
        layer.base = sqlite3_vfs_find("unix");
        layer.vfs = *layer.base;
        layer.vfs.zName = "rdesk_crash";
        layer.vfs.szOsFile = int(sizeof(File));
        layer.vfs.xOpen = [](sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *out) {
            CrashLayer &l = instance();
            File *f = self(file);
            f->real = static_cast<sqlite3_file *>(sqlite3_malloc(l.base->szOsFile));
            std::memset(f->real, 0, size_t(l.base->szOsFile));
            const int rc = l.base->xOpen(l.base, name, f->real, flags, out);
            if (rc != SQLITE_OK) {
                sqlite3_free(f->real);
                f->base.pMethods = nullptr;
                return rc;
            }
            f->journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
            if (flags & SQLITE_OPEN_MAIN_DB)
                l.db = f;
            if (f->journal)
                l.journal = f;
            f->base.pMethods = &l.io;
            return rc;
        };
        sqlite3_io_methods &io = layer.io;
        io.iVersion = 1;
        io.xClose = [](sqlite3_file *f) {
            if (instance().db == self(f))
                instance().db = nullptr;
            if (instance().journal == self(f))
                instance().journal = nullptr;
            const int rc = real(f)->pMethods->xClose(real(f));
            sqlite3_free(real(f));
            return rc;
        };
        io.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), b, n, at); };
        io.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 at) {
            CrashLayer &l = instance();
            const auto take = [&l] {
                l.taken->file = contents(l.db);
                l.taken->journal = contents(l.journal);
                l.taken = nullptr;
            };
            if (self(f)->journal && n == 12 && std::memcmp(b, kJournalMagic, 8) == 0) {
                if (l.taken && !l.midWrite && l.synced == l.segments && l.db)
                    take();
                ++l.synced;
            }
            const int rc = real(f)->pMethods->xWrite(real(f), b, n, at);
            if (!self(f)->journal && l.taken && l.midWrite && l.synced == l.segments && l.journal)
                l.moments << CutOffFiles{contents(l.db), contents(l.journal)};
            return rc;
        };
        io.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
        io.xSync = [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        io.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); };
        io.xLock = [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
        io.xUnlock = [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
        io.xCheckReservedLock = [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
        io.xFileControl = [](sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
        io.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
        io.xDeviceCharacteristics = [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        sqlite3_vfs_register(&layer.vfs, 0);
        return layer;
    }
};

bool WholeFile(const QString &folder, const QByteArray &bytes);

// Runs `sql` on database file `file` in one write transaction, with a cache
// of two pages, and gives the files as a crash leaves them once the writer
// has synced `segments` segments of its journal (CrashLayer; the file itself
// is left as it was: the transaction is rolled back). `midWrite`: at the
// first page written after that which leaves the file not whole (some of a
// row's pages written, others not); none when every one leaves it whole.
CutOffFiles CrashedWriter(const QString &file, const char *sql, int segments, bool midWrite)
{
    CutOffFiles files;
    CrashLayer &layer = CrashLayer::instance();
    layer.synced = 0;
    layer.segments = segments;
    layer.midWrite = midWrite;
    layer.moments.clear();
    layer.taken = &files;
    sqlite3 *handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READWRITE, "rdesk_crash"),
              SQLITE_OK);
    db::registerCollations(handle);
    const QByteArray write =
        QByteArray("PRAGMA synchronous = FULL; PRAGMA cache_size = 2; BEGIN IMMEDIATE; ") + sql + "; ROLLBACK;";
    EXPECT_EQ(sqlite3_exec(handle, write.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
    layer.taken = nullptr;
    for (const CutOffFiles &moment : std::as_const(layer.moments)) {
        if (midWrite && !WholeFile(QFileInfo(file).absolutePath() + QStringLiteral("/check"), moment.file)) {
            files = moment;
            break;
        }
    }
    EXPECT_FALSE(files.journal.isEmpty()) << "the write synced " << layer.synced << " segments, not " << segments + 1
                                          << ", or left the file whole at each of its pages";
    return files;
}

// True when the engine's full check finds database file bytes `bytes` whole
// (written to `folder` for it).
bool WholeFile(const QString &folder, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/whole.db");
    QFile::remove(file + QStringLiteral("-journal"));
    WriteFile(file, bytes);
    sqlite3 *handle = nullptr;
    sqlite3_stmt *check = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK
        && db::registerCollations(handle)
        && sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
        whole = sqlite3_step(check) == SQLITE_ROW
                && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0
                && sqlite3_step(check) == SQLITE_DONE;
    }
    sqlite3_finalize(check);
    sqlite3_close(handle);
    return whole;
}

// Where the fields of an undamaged journal lie: its headers (at the
// boundaries of its sector size that hold the magic) and the records each
// counts.
struct JournalLayout
{
    int pageSize = 0;
    QList<qsizetype> headers;
    QList<qsizetype> records; // of the segments, in order
    QList<int> recordsOf;     // per header
};

JournalLayout LayoutOf(const QByteArray &journal)
{
    JournalLayout layout;
    layout.pageSize = int(qFromBigEndian<quint32>(journal.constData() + 24));
    const qsizetype sector = qFromBigEndian<quint32>(journal.constData() + 20);
    for (qsizetype at = 0; at + sector <= journal.size(); at += sector) {
        if (std::memcmp(journal.constData() + at, kJournalMagic, 8) != 0)
            continue;
        layout.headers << at;
        const int count = int(qFromBigEndian<quint32>(journal.constData() + at + 8));
        layout.recordsOf << count;
        for (int r = 0; r < count; ++r)
            layout.records << at + sector + qsizetype(r) * (layout.pageSize + 8);
    }
    return layout;
}

// One bit of a journal flipped.
struct Flip
{
    std::string what;
    qsizetype at = 0;
    char mask = 0;
    // The file must be as it was committed after it: the journal can still
    // be read whole (JournalFlips tells which).
    bool mustHold = true;
};

// The flips of a sweep: in each header, one bit of each field (the magic,
// the record count, the nonce, the file's size before the write, the sector
// and the page size), and in the first two records one bit of the page
// number, of the checksum and of a byte the checksum reads. The record
// count's bit is that of the value 2 (2 becomes 0, a segment of two records
// none); the others are the lowest bit of the field's last byte, and of a
// page number also the bit of the value 4. With
// `everyBit`, every bit of every such field, in every record.
//
// Every flip must leave the file as it was committed (the journal read and
// tied whole, a damaged page number found by the page it makes whole), but
// those after which a record cannot be read, which may be told instead: its
// checksum or a byte the checksum reads (the page's image is unknown), the
// nonce of a header whose segment has fewer than two records (one record
// cannot tell a damaged nonce from a damaged record), and a page number that
// names a page the journal cannot hold (beyond the file's size before the
// write, or a page another record holds).
QList<Flip> JournalFlips(const QByteArray &journal, const JournalLayout &layout, bool everyBit)
{
    struct Field
    {
        const char *name;
        int at;
        int size;
        int bit; // the byte and bit flipped when not every bit is: from the field's end
    };
    const Field headerFields[] = {{"magic", 0, 8, 0},      {"record count", 8, 4, 1},   {"nonce", 12, 4, 0},
                                  {"size before", 16, 4, 0}, {"sector size", 20, 4, 0}, {"page size", 24, 4, 0}};
    const Field recordFields[] = {{"page number", 0, 4, 0},
                                  {"checksum", 4 + layout.pageSize, 4, 0},
                                  {"a byte the checksum reads", 4 + layout.pageSize - 200, 1, 0}};
    QList<Flip> flips;
    const auto add = [&](const std::string &where, qsizetype base, const Field &field,
                         const std::function<bool(quint32 mask)> &mustHold) {
        for (int byte = 0; byte < field.size; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                // a page number also one bit further up, to a page two places make whole
                const bool chosen = byte == field.size - 1
                                    && (bit == field.bit || (std::string(field.name) == "page number" && bit == 2));
                if (!everyBit && !chosen)
                    continue;
                flips << Flip{where + " " + field.name + " byte " + std::to_string(byte) + " bit " + std::to_string(bit),
                              base + field.at + byte, char(1 << bit),
                              mustHold(quint32(1) << (8 * (field.size - 1 - byte) + bit))};
            }
        }
    };
    const auto always = [](quint32) { return true; };
    QSet<quint32> pages;
    for (const qsizetype record : layout.records)
        pages.insert(qFromBigEndian<quint32>(journal.constData() + record));
    const quint32 sizeBefore = qFromBigEndian<quint32>(journal.constData() + 16);
    for (qsizetype h = 0; h < layout.headers.size(); ++h) {
        const bool nonceFound = layout.recordsOf.at(h) >= 2; // by the records that agree on it
        for (const Field &field : headerFields) {
            add("header " + std::to_string(h + 1), layout.headers.at(h), field,
                std::string(field.name) == "nonce" ? std::function<bool(quint32)>([nonceFound](quint32) { return nonceFound; })
                                                   : always);
        }
    }
    const qsizetype records = everyBit ? layout.records.size() : std::min<qsizetype>(2, layout.records.size());
    for (qsizetype r = 0; r < records; ++r) {
        const quint32 page = qFromBigEndian<quint32>(journal.constData() + layout.records.at(r));
        const auto heldWhereItCanBe = [&](quint32 mask) {
            const quint32 named = page ^ mask;
            return named >= 1 && named <= sizeBefore && !pages.contains(named);
        };
        for (const Field &field : recordFields) {
            add("record " + std::to_string(r + 1), layout.records.at(r), field,
                std::string(field.name) == "page number" ? std::function<bool(quint32)>(heldWhereItCanBe)
                                                         : [](quint32) { return false; });
        }
    }
    return flips;
}

// How many cases of a sweep lost nothing, told what they lost, or lost
// something without saying so (no word of a cut-off write, or a count that
// claims the rows of a table with a loss are all there).
struct SweepFigures
{
    int cases = 0;
    int held = 0;
    int told = 0;
    int lost = 0;
    std::string lostCases;
    QList<std::string> toldCases;
    QList<std::string> notHeld; // cases that must hold and did not
};

} // namespace

// The journals of a writer cut off in the middle of its transaction and the
// files of the event and of the archive it lay beside: each case opens the
// event (with the archive) as the organiser does, answering OK to each box.
class CutOffJournals : public WKRepair
{
protected:
    struct Target
    {
        QString folder;
        QString file;
        QByteArray committed;   // the file as the last commit left it
        QStringList tables;     // compared with the rows committed
        const char *write;      // the writer's statements, changing rows in place
    };

    Target eventTarget() const
    {
        return {eventFolder(1), eventFile(), eventBytes, {QStringLiteral("Teiln"), QStringLiteral("TeilnSt")},
                "UPDATE Teiln SET StBez = replace(StBez, 'Team', 'Nein'); UPDATE TeilnSt SET SIKartenNr = SIKartenNr + 1"};
    }
    Target archiveTarget() const
    {
        return {daten->ArchiveFolder, archiveFile(), archiveBytes, {QStringLiteral("ArTeiln"), QStringLiteral("ArClub")},
                "UPDATE ArTeiln SET Vorname = 'Olga'; UPDATE ArTeiln SET SIKartenNr = SIKartenNr + 1"};
    }

    // The rows of every table of `target` now against those committed.
    QStringList tablesChanged(const Target &target) const
    {
        QStringList changed;
        for (const QString &table : target.tables) {
            if (ReadRows(target.folder, table) != original.value(table))
                changed << table;
        }
        return changed;
    }

    // `file` and `journal` put in place of `target`'s file (every file a
    // repair or a cut-off write put beside it removed), the event opened and
    // closed again; what it kept is sorted into `figures`.
    // True when the case held.
    bool openBeside(const Target &target, const QByteArray &file, const QByteArray &journal, const std::string &what,
                    SweepFigures &figures, const std::function<QStringList()> &changed)
    {
        RemoveFilesAside(target.folder);
        QFile::remove(target.file + QStringLiteral("-journal"));
        WriteFile(target.file, file);
        WriteFile(target.file + QStringLiteral("-journal"), journal);
        messages.clear();
        messages.allowUnexpected(true);
        EXPECT_EQ(open(1), 0) << what;
        daten->CloseEvent();
        messages.allowUnexpected(false);
        ++figures.cases;
        const QStringList lostIn = changed();
        if (lostIn.isEmpty()) {
            ++figures.held;
            return true;
        }
        bool cutOffNamed = false;
        for (const test::ShownMessage &m : messages.shown())
            cutOffNamed = cutOffNamed || m.text.contains(kCutOff);
        QStringList claimed;
        for (const QString &table : ExactCounts(reportShown())) {
            if (lostIn.contains(table))
                claimed << table;
        }
        if (cutOffNamed && claimed.isEmpty()) {
            ++figures.told;
            figures.toldCases << what;
            return false;
        }
        ++figures.lost;
        figures.lostCases += what + " (" + lostIn.join(u',').toStdString()
                             + (cutOffNamed ? ", counted as whole: " + claimed.join(u',').toStdString()
                                            : std::string(", not a word"))
                             + ")\n";
        return false;
    }

    // Puts `target` back as it was committed.
    void restore(const Target &target)
    {
        RemoveFilesAside(target.folder);
        QFile::remove(target.file + QStringLiteral("-journal"));
        WriteFile(target.file, target.committed);
    }

    SweepFigures sweep(const Target &target, const CutOffFiles &crash, const QList<Flip> &flips)
    {
        SweepFigures figures;
        const auto changed = [&] { return tablesChanged(target); };
        EXPECT_TRUE(openBeside(target, crash.file, crash.journal, "the journal as the writer left it", figures, changed));
        for (const Flip &flip : flips) {
            const bool held = openBeside(target, crash.file, WithByteFlipped(crash.journal, flip.at, flip.mask),
                                         flip.what, figures, changed);
            if (flip.mustHold && !held)
                figures.notHeld << flip.what;
        }
        restore(target);
        return figures;
    }
};

namespace {

// RDESK_JOURNAL_FLIPS=all: every bit of every field (a long run); else the
// one bit per field of JournalFlips.
bool EveryBitFlipped()
{
    return qgetenv("RDESK_JOURNAL_FLIPS") == "all";
}

} // namespace

// A writer that changes rows in place (chip numbers of every runner, the
// names of the teams; in the archive the chip numbers and given names) crashed
// after it had synced eight segments of its journal, while it wrote the pages
// of the last into the file: its journal holds no image of page 1, and the
// file as it left it is not whole. Every field of each header (the magic, the
// record count, the nonce, the size before the write, the sector and the
// page size) and of the first two records (the page number, the checksum, a
// byte the checksum reads) is damaged by one bit in turn (a page number by
// two bits, one at a time): 56 flips. The
// engine alone stops at a damaged record count or magic, truncates the file
// to a damaged size, and plays an image under a damaged page number onto
// another page. The opening plays the journal only where its pages belong
// to the file: nothing committed is lost without a word, and no count
// claims that the rows of a table that lost any are all there; where the
// journal can still be read whole (JournalFlips names those cases), the file
// is as it was committed.
TEST_F(CutOffJournals, ACrashedWritersJournalLosesNothingWithoutAWordWhateverFieldIsDamaged)
{
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "the archive" : "the event");
        const Target target = archive ? archiveTarget() : eventTarget();
        const CutOffFiles crash = CrashedWriter(target.file, target.write, 8, true);
        ASSERT_FALSE(crash.journal.isEmpty());
        const JournalLayout layout = LayoutOf(crash.journal);
        ASSERT_EQ(layout.headers.size(), 8);
        for (const qsizetype record : layout.records)
            ASSERT_NE(qFromBigEndian<quint32>(crash.journal.constData() + record), 1u) << "no image of page 1";
        ASSERT_NE(crash.file, target.committed) << "the writer wrote pages of the file";
        ASSERT_FALSE(WholeFile(folder.file(QStringLiteral("check")), crash.file));
        // every flip in the event; in the archive those of the first, a middle
        // and the last header and of the records
        QList<Flip> flips = JournalFlips(crash.journal, layout, EveryBitFlipped());
        if (archive && !EveryBitFlipped()) {
            QList<Flip> some;
            for (const Flip &flip : flips) {
                if (flip.what.rfind("header 1 ", 0) == 0 || flip.what.rfind("header 4 ", 0) == 0
                    || flip.what.rfind("header 8 ", 0) == 0 || flip.what.rfind("record", 0) == 0)
                    some << flip;
            }
            flips = some;
        }
        const SweepFigures figures = sweep(target, crash, flips);
        std::cout << (archive ? "archive" : "event") << ": " << figures.cases << " cases, " << figures.held
                  << " held, " << figures.told << " told, " << figures.lost << " lost" << std::endl;
        EXPECT_EQ(figures.lost, 0) << figures.lostCases;
        std::string notHeld;
        for (const std::string &what : std::as_const(figures.notHeld))
            notHeld += what + "\n";
        EXPECT_EQ(notHeld, "") << "where the journal can be read and tied, it is played";
        if (HasFailure())
            return;
    }
}

// A journal of a write that changed rows in place holds no image of page 1,
// and then a good copy of the file of the same size is put back beside it:
// newer (five teams added in place and values changed), with values changed
// only, older (a team the journal's state still had deleted), and the very
// state the journal was written for. The engine alone plays the journal over
// each. The opening never plays it over a copy it cannot be tied to (the copy
// keeps every row and value, and the journal is kept), and leaves the
// journal to the engine where the copy is the state it belongs to. A file
// that the crashed writer left whole is such a file too: its journal is kept
// and never played, and the repair names the cut-off write and gives no
// count as exact (the file may hold values of the write).
TEST_F(CutOffJournals, AGoodCopyPutBackBesideAJournalWithoutPageOneIsNeverPlayedOver)
{
    const Target target = eventTarget();
    // the names of the teams changed, in place
    const CutOffFiles crash =
        CrashedWriter(target.file, "UPDATE Teiln SET StBez = replace(StBez, 'Team', 'Nein')", 3, false);
    ASSERT_FALSE(crash.journal.isEmpty());
    for (const qsizetype record : LayoutOf(crash.journal).records)
        ASSERT_NE(qFromBigEndian<quint32>(crash.journal.constData() + record), 1u) << "no image of page 1";
    ASSERT_TRUE(WholeFile(folder.file(QStringLiteral("check")), crash.file));
    QStringList fields;
    QStringList values;
    for (const db::FieldDef &f : TableDefByName(QStringLiteral("Teiln"))->fields) {
        fields << db::quoteIdent(f.name);
        values << (f.name == QLatin1String("IdNr")      ? QStringLiteral("IdNr + 100")
                   : f.name == QLatin1String("StartNr") ? QStringLiteral("StartNr + 800")
                   : f.name == QLatin1String("StBez")   ? QStringLiteral("'neu'")
                                                        : db::quoteIdent(f.name));
    }
    const QByteArray addFive = QStringLiteral("INSERT INTO Teiln (%1) SELECT %2 FROM Teiln WHERE IdNr <= 5")
                                   .arg(fields.join(u','), values.join(u','))
                                   .toUtf8();
    // 132 values of 44 teams, in place
    const QByteArray kChanged = "UPDATE Teiln SET Start1 = Start1 + 1, Ziel1 = Ziel1 + 1, "
                                "Text1 = replace(Text1, 'Bemerkung', 'Anmerkung') WHERE IdNr <= 44";
    const struct
    {
        const char *what;
        QList<QByteArray> writes;
        bool crashed; // the file as the crashed writer left it
    } copies[] = {
        {"newer: five teams added, values changed", {addFive, kChanged}, false},
        {"newer: values changed", {kChanged}, false},
        {"older: a team deleted", {"DELETE FROM Teiln WHERE IdNr = 50"}, false},
        {"the state the journal was written for", {}, false},
        {"the file the crashed writer left whole", {}, true},
    };
    for (const auto &c : copies) {
        SCOPED_TRACE(c.what);
        restore(target);
        for (const QByteArray &write : c.writes)
            RunWithEngine(target.file, write.constData());
        if (c.crashed)
            WriteFile(target.file, crash.file);
        const QByteArray copy = ReadFile(target.file);
        ASSERT_EQ(copy.size(), target.committed.size()) << "a copy of the same size";
        const Rows teams = ReadRows(target.folder, QStringLiteral("Teiln"));
        const Rows runners = ReadRows(target.folder, QStringLiteral("TeilnSt"));
        if (!c.writes.isEmpty() || c.crashed) {
            const auto engine = [&](const QByteArray &journal) {
                const QString at = folder.file(QStringLiteral("engine"));
                return RowsTheEngineReads(at, copy, journal,
                                          "SELECT IdNr, StBez || ' ' || Start1 || ' ' || Ziel1 || ' ' || Text1 FROM Teiln");
            };
            ASSERT_NE(engine(crash.journal), engine(QByteArray())) << "the engine alone plays the journal over the copy";
        }
        SweepFigures figures;
        openBeside(target, copy, crash.journal, c.what, figures, [&] {
            QStringList changed;
            if (ReadRows(target.folder, QStringLiteral("Teiln")) != teams)
                changed << QStringLiteral("Teiln");
            if (ReadRows(target.folder, QStringLiteral("TeilnSt")) != runners)
                changed << QStringLiteral("TeilnSt");
            return changed;
        });
        EXPECT_EQ(figures.held, 1) << figures.lostCases;
        if (!c.writes.isEmpty() || c.crashed) {
            EXPECT_EQ(ReadFile(target.folder + u'/' + kCutOffAside), crash.journal) << "the journal is kept";
            EXPECT_TRUE(reportShown().contains(kCutOff)) << reportShown().toStdString();
            EXPECT_TRUE(ExactCounts(reportShown()).isEmpty()) << reportShown().toStdString();
        }
    }
    restore(target);
}

// A writer that adds a table (the table list lives on page 1) and then
// changes the chip numbers of every runner and the names of the teams
// journals page 1 first, and crashed while it wrote pages of the file before
// its commit: page 1 not yet written back, the file not whole. One bit of the
// journal's image of page 1 is damaged where its checksum does not look
// (bytes of the header and of the table list's page). The engine alone plays
// the damaged image. Taken for another file's journal (its page 1 differs
// from the file's), it would be set aside unplayed, with every table claimed
// whole over the values the write left in the file. The journal belongs to
// the file by its pages: it is played back (with the file's own page 1, from
// before the write, where the damaged image leaves the file not whole), and
// the file holds what was committed.
TEST_F(CutOffJournals, ADamagedImageOfPageOneNeverMakesTheJournalAnotherFiles)
{
    const Target target = eventTarget();
    restore(target);
    const CutOffFiles crash = CrashedWriter(target.file,
                                            "CREATE TABLE Zwischen (x); "
                                            "UPDATE TeilnSt SET SIKartenNr = SIKartenNr + 1; "
                                            "UPDATE Teiln SET StBez = 'nie bestaetigt'",
                                            3, true);
    qsizetype pageOne = -1;
    for (const qsizetype record : LayoutOf(crash.journal).records) {
        if (qFromBigEndian<quint32>(crash.journal.constData() + record) == 1)
            pageOne = record + 4;
    }
    ASSERT_GE(pageOne, 0) << "the journal holds page 1";
    const int pageSize = LayoutOf(crash.journal).pageSize;
    ASSERT_EQ(crash.file.left(pageSize), crash.journal.mid(pageOne, pageSize)) << "page 1 not written back";
    ASSERT_FALSE(WholeFile(folder.file(QStringLiteral("check")), crash.file));
    SweepFigures figures;
    const auto changed = [&] { return tablesChanged(target); };
    for (const int at : {50, 72, 105, pageSize - 96}) {
        openBeside(target, crash.file, WithByteFlipped(crash.journal, pageOne + at, 0x04),
                   "byte " + std::to_string(at) + " of page 1", figures, changed);
    }
    restore(target);
    EXPECT_EQ(figures.lost, 0) << figures.lostCases;
    EXPECT_EQ(figures.held, figures.cases);
}

// The journal of the crashed writer of the sweep (eight segments synced, the
// file not whole) with a header torn or zeroed: its magic and record count
// zero (as the engine leaves the header of a segment never synced, whose
// records never reached the file), or all its fields zero (as no header the
// engine writes). The engine alone takes a journal whose first byte is zero
// for none and keeps the write's pages, and stops at a later header so. The
// records show that the segment was synced: the file no longer holds their
// pages as they do. Such a header is never taken for one never synced: the
// journal is set aside and the cut-off write named, played back as far as
// its records hold where its fields are there, and no count claims a table
// whole that lost a row.
TEST_F(CutOffJournals, ATornOrZeroedHeaderIsNeverTakenForOneNeverSynced)
{
    const Target target = eventTarget();
    const CutOffFiles crash = CrashedWriter(target.file, target.write, 8, true);
    const JournalLayout layout = LayoutOf(crash.journal);
    ASSERT_EQ(layout.headers.size(), 8);
    const struct
    {
        const char *what;
        qsizetype at;
        int bytes;
        bool held; // every record can be read: the file as it was committed
    } cases[] = {
        {"the first header's magic and count", layout.headers.at(0), 12, true},
        {"the first header", layout.headers.at(0), 28, false},
        {"the fourth header's magic and count", layout.headers.at(3), 12, true},
        {"the fourth header", layout.headers.at(3), 28, false},
        {"the last header's magic and count", layout.headers.at(7), 12, true},
    };
    SweepFigures figures;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = figures.held;
        openBeside(target, crash.file, Patched(crash.journal, c.at, QByteArray(c.bytes, '\0')), c.what, figures,
                   [&] { return tablesChanged(target); });
        if (c.held) {
            EXPECT_EQ(figures.held, before + 1);
        }
    }
    restore(target);
    EXPECT_EQ(figures.lost, 0) << figures.lostCases;
}

namespace {

// Another desk that has a file open all along, as a process of its own (the
// event peer's "keepopen"): it reads and appends rows on request.
class OpenDesk
{
public:
    OpenDesk(const QString &programFolder, int n)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(RDESK_EVENT_PEER),
                        {QStringLiteral("keepopen"), programFolder, QString::number(n)});
        EXPECT_TRUE(m_process.waitForStarted(test::kPeerHangMs));
        EXPECT_EQ(answer(), "ready");
    }
    ~OpenDesk() { quit(); }
    OpenDesk(const OpenDesk &) = delete;
    OpenDesk &operator=(const OpenDesk &) = delete;

    QByteArray request(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return answer();
    }
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(test::WaitForPeerEnd(m_process));
    }

private:
    QByteArray answer() { return test::WaitForPeerLine(m_process) ? m_process.readLine().trimmed() : QByteArray(); }

    QProcess m_process;
};

} // namespace

// A write cut off as it committed left its journal damaged beside the file
// (its header's magic: the engine alone drops it and keeps the write's pages:
// 13 teams deleted and values never committed; in the archive 5 clubs),
// while another desk, a process of its own, has the file open. Either this
// desk's opening sets the journal aside (and the repair is declined for now),
// or the other desk's own engine meets the journal first, at its next read:
// the look runs inside that engine and sets it aside there. Either way the
// other desk then refuses to write the file, with the word that it was not
// stored, and the journal set aside is never forgotten: the next opening
// names the cut-off write and its repair plays the journal back, and the file
// holds what was committed.
TEST_F(WKRepairAfterACrash, AJournalSetAsideIsAFactForADeskThatHasTheFileOpen)
{
    const struct
    {
        const char *what;
        bool archive;
        QString folder;
        QString table;
        const char *write;
        QString question;
    } targets[] = {
        {"the event", false, eventFolder(1), QStringLiteral("Teiln"),
         "DELETE FROM Teiln WHERE IdNr > 87; UPDATE Teiln SET StBez = 'nie bestaetigt'", kRepairEvent},
        {"the archive", true, daten->ArchiveFolder, QStringLiteral("ArClub"),
         "DELETE FROM ArClub WHERE ClubNr > 15; UPDATE ArClub SET Ort = 'nie bestaetigt'", kRepairArchive},
    };
    for (const auto &target : targets) {
        for (const bool ownEngine : {false, true}) {
            SCOPED_TRACE(std::string(target.what) + (ownEngine ? ", met by the other desk's engine" : ", set aside here"));
            const QString file = target.folder + QStringLiteral("/rdesk.db");
            const QByteArray committed = ReadFile(file);
            const Rows rows = original.value(target.table);
            const CutOffFiles cut = CutOffAtCommit(file, target.write);
            WriteFile(file, committed);
            ASSERT_EQ(ReadRows(target.folder, target.table), rows);
            OpenDesk desk(folder.path(), target.archive ? 0 : 1);
            ASSERT_EQ(desk.request("read"), "count " + QByteArray::number(rows.size()));

            WriteFile(file, cut.file);
            WriteFile(file + QStringLiteral("-journal"), WithByteFlipped(cut.journal, 3, 0x10));
            if (ownEngine) {
                EXPECT_TRUE(desk.request("read").startsWith("count"));
                EXPECT_TRUE(QFileInfo::exists(target.folder + u'/' + kCutOffAside)) << "set aside by the other desk";
            } else {
                // this desk finds the cut-off write; the repair waits (the
                // other desk has the file open)
                messages.clear();
                messages.answer(mrOk, kCutOff);
                messages.answer(mrCancel, target.question);
                open(1);
                EXPECT_EQ(messages.pendingAnswers(), 0);
                daten->CloseEvent();
            }
            const QByteArray refused = desk.request("append 1000");
            EXPECT_TRUE(refused.startsWith("refused") && refused.contains("nicht gespeichert")) << refused.toStdString();
            desk.quit();

            messages.clear();
            messages.answer(mrOk, kCutOff);
            messages.answer(mrOk, target.question);
            messages.answer(mrOk, kSetAside);
            ASSERT_EQ(open(1), 0);
            EXPECT_EQ(messages.pendingAnswers(), 0);
            daten->CloseEvent();
            EXPECT_EQ(FirstDifference(ReadRows(target.folder, target.table), rows), "");
            RemoveFilesAside(target.folder);
            WriteFile(file, committed);
            if (HasFailure())
                return;
        }
    }
}

// The power cut of the test before, while another desk (a process of its
// own) has the file open: the file holds page 1 and the last page the commit
// changed (the names and notes of the teams; in the archive the rented-card
// flags), whole, and the commit's journal lies beside it. The other desk's
// engine meets the journal at its next read: the look inside it keeps the
// file as found, and the journal is played there. The next opening here names
// the file kept, once, and every row is as it was before the commit.
TEST_F(WKRepairAfterACrash, APowerCutMetByTheEngineOfADeskThatHasTheFileOpenIsRolledBackAndTheFileKept)
{
    const struct
    {
        const char *what;
        bool archive;
        QString folder;
        QStringList tables;
        const char *write;
        const char *caption, *right; // the box's caption, and what it says is right as opened
    } targets[] = {
        {"the event", false, eventFolder(1), {QStringLiteral("Teiln"), QStringLiteral("TeilnSt")},
         "UPDATE Teiln SET StBez = replace(StBez, 'Team', 'Nein'), Text1 = 'nie bestaetigt'", "Wettkampf reparieren",
         "der Wettkampf ist so richtig, wie er jetzt geoeffnet ist"},
        {"the archive", true, daten->ArchiveFolder, {QStringLiteral("ArTeiln"), QStringLiteral("ArClub")},
         "UPDATE ArTeiln SET MietSIKarte = 1", "Archiv reparieren", "das Archiv ist so richtig, wie es jetzt geoeffnet ist"},
    };
    for (const auto &target : targets) {
        SCOPED_TRACE(target.what);
        const QString file = target.folder + QStringLiteral("/rdesk.db");
        const QByteArray committed = ReadFile(file);
        const CutOffFiles cut = CutOffAtCommit(file, target.write);
        const int pageSize = test::PageSizeOf(target.folder);
        const QList<quint32> changed = PagesChanged(committed, cut.file, pageSize);
        ASSERT_GE(changed.size(), 3);
        const QByteArray found = PagesWrittenBack(committed, cut.file, pageSize, {1, changed.last()});
        ASSERT_TRUE(WholeFile(folder.file(QStringLiteral("check")), found));
        WriteFile(file, committed);
        OpenDesk desk(folder.path(), target.archive ? 0 : 1);
        const QByteArray count = desk.request("read");
        ASSERT_TRUE(count.startsWith("count")) << count.toStdString();

        WriteFile(file, found);
        WriteFile(file + QStringLiteral("-journal"), cut.journal);
        EXPECT_EQ(desk.request("read"), count);
        const QString kept = target.folder + QStringLiteral("/rdesk.db.damaged");
        EXPECT_EQ(ReadFile(kept), found) << "kept by the other desk's look";
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal"))) << "played by the other desk's engine";
        desk.quit();

        messages.clear();
        messages.answer(mrOk, kKeptAsFound);
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        daten->CloseEvent();
        EXPECT_TRUE(messages.shown().value(0).text.contains(QDir::toNativeSeparators(kept)))
            << messages.shown().value(0).text.toStdString();
        // the box says what the file kept is: the file as found, with the
        // write cut off in it, of use only after a copy put back by hand;
        // the event (the archive) as opened is right. It neither calls the
        // file damaged nor bids to put it back.
        const auto box = messages.shown().value(0);
        EXPECT_EQ(box.caption, QString::fromLatin1(target.caption));
        for (const char *said : {target.right, "Aufbewahrt wird die Datei, wie sie vorgefunden wurde",
                                 "nach einem Stromausfall ein halb geschriebener Stand"})
            EXPECT_TRUE(box.text.contains(QLatin1String(said))) << said << "\n" << box.text.toStdString();
        for (const char *unsaid : {"beschaedigt", "einen Schreibvorgang neuer"})
            EXPECT_FALSE(box.text.section(u'\n', 0, 0).contains(QLatin1String(unsaid)))
                << unsaid << "\n" << box.text.toStdString();
        for (const QString &table : target.tables)
            EXPECT_EQ(FirstDifference(ReadRows(target.folder, table), original.value(table)), "") << table.toStdString();
        messages.clear();
        ASSERT_EQ(open(1), 0);
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        daten->CloseEvent();
        RemoveFilesAside(target.folder);
        WriteFile(file, committed);
        if (HasFailure())
            return;
    }
}

// A desk that has the event open, whose first statement after another
// program's write was cut off (its journal's magic damaged: the engine alone
// drops it and keeps the write's pages) begins a transaction: its engine meets
// the journal there and sets it aside inside that statement, and the write
// would go on over the file, stored, leaving a journal that can never be
// played. The write is refused with the word that it was not stored, and the
// repair plays the journal back: the file holds what was committed.
TEST_F(WKRepairAfterACrash, AWriteThatIsTheFirstToMeetACutOffWriteIsRefused)
{
    const QByteArray committed = ReadFile(eventFile());
    const CutOffFiles cut =
        CutOffAtCommit(eventFile(), "DELETE FROM Teiln WHERE IdNr > 87; UPDATE Teiln SET StBez = 'nie bestaetigt'");
    WriteFile(eventFile(), committed);
    {
        const std::shared_ptr<db::Database> desk = db::Database::open(eventFolder(1));
        ASSERT_EQ(desk->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt(), kTeams);
        WriteFile(eventFile(), cut.file);
        WriteFile(eventFile() + QStringLiteral("-journal"), WithByteFlipped(cut.journal, 3, 0x10));
        QString refused;
        try {
            db::Transaction write(*desk);
            desk->run(QStringLiteral("UPDATE Teiln SET StBez = 'vom Pult' WHERE IdNr = 1"));
            write.commit();
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(refused.contains(QStringLiteral("nicht gespeichert"))) << refused.toStdString();
    }
    EXPECT_EQ(ReadFile(eventFolder(1) + u'/' + kCutOffAside), WithByteFlipped(cut.journal, 3, 0x10));
    openRepairing(kCutOff);
    EXPECT_EQ(FirstDifference(ReadRows(eventFolder(1), QStringLiteral("Teiln")), original.value(QStringLiteral("Teiln"))),
              "");
}

// Another program that wrote the event in WAL mode left its log with a
// damaged frame in its first transaction and two committed transactions
// after it: the engine reads a log only up to its first damaged frame, and
// the opening's first connection would fold what it read into the file and
// delete the log. The opening keeps the log aside as it was, says that a
// write was cut off, and no count of the repair claims that the rows are
// complete.
TEST_F(WKRepairAfterACrash, ALogWithADamagedFrameBeforeItsLastCommitIsKeptAside)
{
    const QString other = folder.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + QStringLiteral("/rdesk.db"), eventBytes);
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other + QStringLiteral("/rdesk.db")).constData(), &handle), SQLITE_OK);
    db::registerCollations(handle);
    ASSERT_EQ(sqlite3_exec(handle,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "UPDATE Teiln SET StBez = 'eins' WHERE IdNr = 7;"
                           "UPDATE Teiln SET StBez = 'zwei' WHERE IdNr = 8;"
                           "UPDATE Teiln SET StBez = 'drei' WHERE IdNr = 9;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray file = ReadFile(other + QStringLiteral("/rdesk.db"));
    QByteArray log = ReadFile(other + QStringLiteral("/rdesk.db-wal"));
    sqlite3_close(handle);
    const int pageSize = test::PageSizeOf(eventFolder(1));
    ASSERT_GE(log.size(), 32 + 3 * (24 + pageSize));
    log[32 + 24 + 100] = char(log.at(32 + 24 + 100) ^ 0x40); // the first frame's page

    WriteFile(eventFile(), file);
    WriteFile(eventFile() + QStringLiteral("-wal"), log);
    openRepairing(kCutOff);
    EXPECT_EQ(ReadFile(eventFile() + QStringLiteral(".cutoff-wal")), log) << "the log is kept as it was";
    EXPECT_TRUE(reportShown().contains(kCutOff)) << reportShown().toStdString();
    EXPECT_TRUE(ExactCounts(reportShown()).isEmpty()) << reportShown().toStdString();
}

// A program in WAL mode that opens the damaged event while the repair reads
// it writes past the engine's write lock into the log it opened, wherever
// the file is moved: the repair never moves the file from under it. Its
// write after the repair lands in the event file in place (or is named, or
// refused), never in the file set aside alone.
TEST_F(WKRepairAfterACrash, AWriteOfAProgramInWalModeIsNeverLeftInTheFileSetAside)
{
    const test::ShortBusyWait shortWait(500);
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    const Damage damage = leaves.at(leaves.size() / 2);
    Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), damage);
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    db::SetRebuildStepHook([&](const char *step) {
        if (qstrcmp(step, "read") != 0 || writer.state() != QProcess::NotRunning)
            return;
        writer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("walwrite"), folder.path(), QStringLiteral("1")});
        ASSERT_TRUE(test::WaitForPeerLine(writer));
        ASSERT_EQ(writer.readLine().trimmed(), "ready");
    });
    messages.allowUnexpected(true);
    try {
        RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event);
    } catch (const db::EDatabaseError &) {
        // the repair could not be finished: the damaged file is in place
    }
    messages.allowUnexpected(false);
    db::SetRebuildStepHook({});
    ASSERT_NE(writer.state(), QProcess::NotRunning);
    writer.write("write 700\n");
    ASSERT_TRUE(test::WaitForPeerLine(writer));
    const QByteArray outcome = writer.readLine().trimmed();
    writer.write("quit\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(test::WaitForPeerEnd(writer));
    const bool named = reportShown().contains(kChangedAside);
    if (outcome == "ok") {
        EXPECT_TRUE(TeamsIn(eventFile()).contains(700) || named) << "the team is in the file set aside alone";
    }
    EXPECT_FALSE(TeamsIn(eventFile() + QStringLiteral(".damaged")).contains(700) && !named);
}

// While the repair of the event runs on another desk (its work folder there,
// the tables held for it alone), a desk that opens the event is told that,
// not that an interrupted repair waits; it opens the event once the repair
// is done. The repaired file comes with the unique index of the start
// numbers: no desk can give one number twice before the event is opened
// again.
TEST_F(WKRepairAfterACrash, ARepairRunningOnAnotherDeskIsNamedSoAndLeavesTheStartNumbersUnique)
{
    const QList<Damage> leaves = pageCases(eventFolder(1), QStringLiteral("TeilnSt"));
    Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), leaves.at(leaves.size() / 2));
    QProcess desk;
    desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desk.start(QStringLiteral(RDESK_EVENT_PEER),
               {QStringLiteral("repairwait"), folder.path(), QStringLiteral("1"), QStringLiteral("read")});
    ASSERT_TRUE(test::WaitForPeerLine(desk));
    ASSERT_EQ(desk.readLine().trimmed(), "paused");
    messages.answer(mrCancel, QStringLiteral("Nochmal versuchen?"));
    EXPECT_EQ(open(1), OpenLocked);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("laeuft gerade eine Reparatur")))
        << messages.last().text.toStdString();
    EXPECT_FALSE(messages.last().text.contains(QStringLiteral("unterbrochene"))) << messages.last().text.toStdString();

    // the start numbers' index, looked at the moment the new file is in place
    bool unique = false;
    db::SetRebuildStepHook([&](const char *step) {
        if (qstrcmp(step, "placed") == 0)
            unique = HasIndex(eventFile(), "Teiln_StartNr_unique");
    });
    desk.write("go\n");
    desk.closeWriteChannel();
    ASSERT_TRUE(test::WaitForPeerEnd(desk));
    EXPECT_EQ(desk.exitCode(), 0);
    messages.clear();
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
    daten->CloseEvent();

    // a repair in this program
    Damaged(eventFile(), eventBytes, test::PageSizeOf(eventFolder(1)), leaves.at(leaves.size() / 2));
    messages.answer(mrOk, kSetAside);
    ASSERT_TRUE(RebuildDamagedFile(eventFolder(1), daten->TableNames, daten->TemplateFolder, DamagedFileKind::Event));
    db::SetRebuildStepHook({});
    EXPECT_TRUE(unique) << "the repaired file is in place without the unique index of the start numbers";
}

// Every field of a row of the program's own table list, one at a time,
// given a value of another type, and a value the program never writes there
// (a name of another spelling, a locale it does not offer, user versions
// other than the file's other tables carry, another engine version): the
// check of the opening finds each as damage. A counter of another number is
// none (any number may be one handed out). The cases come from the columns
// of the table list as the file holds them.
TEST_F(WKRepair, EveryFieldOfTheProgramsTableListIsChecked)
{
    const QHash<QString, QString> otherValue = {
        {QStringLiteral("name"), QStringLiteral("'TEILN'")},
        {QStringLiteral("locale"), QStringLiteral("54321")},
        {QStringLiteral("major"), QStringLiteral("major + 1")},
        {QStringLiteral("minor"), QStringLiteral("minor + 1")},
        {QStringLiteral("version"), QStringLiteral("'9.99'")},
        {QStringLiteral("autoinc"), QString()}, // no damage
    };
    QStringList columns;
    QStringList types;
    {
        auto dbase = db::Database::open(eventFolder(1));
        QSqlQuery q = dbase->run(QStringLiteral("PRAGMA table_info(%1)").arg(db::Database::MetaTable));
        while (q.next()) {
            columns << q.value(1).toString();
            types << q.value(2).toString();
        }
        q.finish();
    }
    ASSERT_FALSE(columns.isEmpty());
    int cases = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &column = columns.at(i);
        ASSERT_TRUE(otherValue.contains(column)) << "no case for the field " << column.toStdString();
        // another type: a text that is no number in a column of numbers, a
        // number with a fraction, and the bytes of the value as a blob
        QList<QPair<QString, bool>> values = {{QStringLiteral("CAST(CAST(%1 AS TEXT) AS BLOB)").arg(column), true}};
        if (types.at(i).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            values << qMakePair(QStringLiteral("'x'"), true) << qMakePair(QStringLiteral("1.5"), true);
        if (!otherValue.value(column).isEmpty())
            values << qMakePair(otherValue.value(column), true);
        else
            values << qMakePair(QStringLiteral("%1 + 5").arg(column), false);
        for (const auto &[value, damage] : std::as_const(values)) {
            SCOPED_TRACE((column + QStringLiteral(" = ") + value).toStdString());
            ++cases;
            WriteFile(eventFile(), eventBytes);
            const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE name = 'Teiln'")
                                       .arg(db::Database::MetaTable, column, value)
                                       .toUtf8();
            RunWithEngine(eventFile(), sql.constData());
            ASSERT_NE(ReadFile(eventFile()), eventBytes);
            EXPECT_EQ(DatabaseFileDamaged(eventFolder(1), daten->TableNames), damage);
        }
    }
    EXPECT_GE(cases, 3 * columns.size());
}
