// The event lifecycle under faults: a creation killed on its way, a second
// program working on the event that is to be overwritten or deleted, event
// folders that are symbolic links, folders without WK.CFG.

#include "HeldWriteLock.h"
#include "WKDatenFixture.h"

#include "data/TableChecks.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/MemTable.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

const QString kOverwrite = QStringLiteral("Wettkampfordner existiert bereits");
const QString kRepair = QStringLiteral("unvollstaendig oder beschaedigt");

class WKLifecycle : public WKDatenFixture
{
protected:
    WKLifecycle() { makeDaten(); }

    // Runs the peer; its exit status (-9 when it was killed).
    int runPeer(const QStringList &arguments)
    {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(RDESK_EVENT_PEER), arguments);
        if (!peer.waitForStarted(test::kPeerHangMs) || !test::WaitForPeerEnd(peer))
            return -100;
        return peer.exitStatus() == QProcess::CrashExit ? -9 : peer.exitCode();
    }
    int createByPeer(int n, const char *killAt)
    {
        return runPeer({QStringLiteral("create"), folder.path(), QString::number(n), QString::fromLatin1(killAt)});
    }

    // Event n with one team "alt" and the name "Alt".
    void makeOldEvent(int n)
    {
        cfg->Name = QStringLiteral("Alt");
        ASSERT_EQ(createEvent(n), 0);
        addRow(eventFolder(n), QStringLiteral("Teiln"), {{"IdNr", 1}, {"StBez", "alt"}});
        cfg->SetDefaults();
        cfg->FileName.clear();
    }
    QVariant team(int n, int id) { return value(eventFolder(n), QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, QStringLiteral("StBez")); }

    // Entries of the data folder whose names begin with "~" (work folders of
    // a creation).
    QStringList workFolders() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    int listed()
    {
        db::MemTable list;
        daten->FillEventList(list, true);
        return list.RecordCount();
    }
};

} // namespace

// A creation killed at any step leaves no half event: event 1 either does not
// exist (and its number is free) or is complete.
TEST_F(WKLifecycle, ACreationKilledOnItsWayLeavesNoHalfEvent)
{
    for (const char *step : {"folder", "table", "config"}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(createByPeer(1, step), -9);
        EXPECT_FALSE(paths::entryExists(eventFolder(1)));
        EXPECT_EQ(listed(), 0);
        EXPECT_EQ(daten->HighestEventNumber(), 0);
    }
    ASSERT_EQ(createByPeer(1, "none"), 0);
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_EQ(readCfg(1, QStringLiteral("Name")), "Neu vom Peer");
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(db::Database::open(eventFolder(1))->tableNames().size(), 12);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// Overwriting an event with "Neu" and being killed before the new one is in
// place: the old event stays whole.
TEST_F(WKLifecycle, AnOverwriteKilledOnItsWayKeepsTheOldEvent)
{
    makeOldEvent(1);
    for (const char *step : {"folder", "table", "config", "replace"}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(createByPeer(1, step), -9);
        EXPECT_EQ(team(1, 1).toString(), "alt");
        EXPECT_EQ(readCfg(1, QStringLiteral("Name")), "Alt");
    }
    ASSERT_EQ(createByPeer(1, "none"), 0);
    EXPECT_FALSE(team(1, 1).isValid());
    EXPECT_EQ(readCfg(1, QStringLiteral("Name")), "Neu vom Peer");
    EXPECT_TRUE(workFolders().isEmpty());
}

// A folder without WK.CFG (an older interrupted creation, a copy that lost
// it) is damaged: listed, and opening it asks for the repair, which restores
// the tables and writes WK.CFG.
TEST_F(WKLifecycle, AnEventFolderWithoutWkCfgIsRepairedNotOpenedAsValid)
{
    ASSERT_EQ(createEvent(2), 0);
    QFile::remove(eventFolder(2) + QStringLiteral("/WK.CFG"));
    db::Database::open(eventFolder(2))->dropTable(QStringLiteral("SIPunch"));
    EXPECT_EQ(listed(), 1);

    messages.answer(mrCancel, kRepair);
    EXPECT_NE(open(2), 0);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_EQ(cfg->WKNr, 0);
    EXPECT_FALSE(QFileInfo::exists(eventFolder(2) + QStringLiteral("/WK.CFG")));

    messages.answer(mrOk, kRepair);
    ASSERT_EQ(open(2), 0);
    EXPECT_EQ(cfg->WKNr, 2);
    EXPECT_EQ(db::Database::open(eventFolder(2))->tableNames().size(), 12);
    EXPECT_EQ(readCfg(2, QStringLiteral("DBVersion")), "V102A");
    EXPECT_EQ(messages.shown().size(), 2); // the two questions, nothing else
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Another program works on event 1: neither "Neu" over it nor deleting it may
// take it away; once it is closed there, both work.
TEST_F(WKLifecycle, AnEventOpenInAnotherProgramIsNeitherOverwrittenNorDeleted)
{
    makeOldEvent(1);
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("hold"), folder.path(), QStringLiteral("1")});
    ASSERT_TRUE(peer.waitForStarted(test::kPeerHangMs));
    ASSERT_TRUE(test::WaitForPeerLine(peer));
    ASSERT_EQ(peer.readLine().trimmed(), "ready");

    messages.answer(mrYes, kOverwrite);
    messages.answer(mrOk, QStringLiteral("kann nicht ueberschrieben werden"));
    cfg->WKNr = 1;
    EXPECT_EQ(daten->CreateEventFolder(*cfg), -1);
    messages.answer(mrOk, QStringLiteral("kann nicht geloescht werden"));
    EXPECT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventInUse);
    EXPECT_EQ(team(1, 1).toString(), "alt");
    EXPECT_EQ(team(1, 2).toString(), "kept");
    EXPECT_EQ(readCfg(1, QStringLiteral("Name")), "Alt");
    EXPECT_TRUE(workFolders().isEmpty());

    peer.write("quit\n");
    ASSERT_TRUE(test::WaitForPeerEnd(peer));
    messages.answer(mrYes, kOverwrite);
    EXPECT_EQ(daten->CreateEventFolder(*cfg), 0);
    EXPECT_FALSE(team(1, 1).isValid());
    EXPECT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
    EXPECT_FALSE(paths::entryExists(eventFolder(1)));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// An event folder that is a symbolic link: deleting it or creating over it
// removes the link, never what it points to (at the top or further down).
TEST_F(WKLifecycle, DeletingOrOverwritingNeverFollowsASymbolicLink)
{
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    QFile f(precious);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();

    for (const char *operation : {"delete", "create"}) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(QFile::link(elsewhere.path(), eventFolder(1)));
        if (QByteArray(operation) == "delete") {
            EXPECT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
            EXPECT_FALSE(paths::entryExists(eventFolder(1)));
        } else {
            messages.answer(mrYes, kOverwrite);
            cfg->WKNr = 1;
            ASSERT_EQ(daten->CreateEventFolder(*cfg), 0);
            EXPECT_FALSE(QFileInfo(eventFolder(1)).isSymLink());
            EXPECT_EQ(db::Database::open(eventFolder(1))->tableNames().size(), 12);
            // a link inside an event folder goes with the folder, alone
            ASSERT_TRUE(QFile::link(elsewhere.path(), eventFolder(1) + QStringLiteral("/inner")));
            EXPECT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
        }
        EXPECT_TRUE(QFileInfo::exists(precious));
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// The lifecycle owns the open event: a failed open leaves the event open
// before as it was, closing resets everything.
TEST_F(WKLifecycle, OpenCloseAndCreateKeepTheOpenEventConsistent)
{
    ASSERT_EQ(createEvent(1), 0);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(open(7), CheckFailed); // no such folder
    EXPECT_EQ(cfg->WKNr, 1);
    EXPECT_EQ(daten->EventFolder, eventFolder(1));
    EXPECT_EQ(cfg->FileName, eventFolder(1) + QStringLiteral("/WK.CFG"));

    daten->CloseEvent();
    EXPECT_EQ(cfg->WKNr, 0);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_TRUE(daten->EventDbName.isEmpty());
    EXPECT_TRUE(cfg->FileName.isEmpty());
    EXPECT_EQ(cfg->Name, "Neuer Wettkampf");

    ASSERT_EQ(daten->CreateEvent(3, [](TUrWKCfg &c) { c.Name = QStringLiteral("Drei"); }), 0);
    EXPECT_EQ(cfg->WKNr, 3);
    EXPECT_EQ(daten->EventFolder, eventFolder(3));
    EXPECT_EQ(readCfg(3, QStringLiteral("Name")), "Drei");

    // deleting the open event closes it
    EXPECT_EQ(daten->DeleteEvent(3), TUrWKDaten::EventDeleted);
    EXPECT_EQ(cfg->WKNr, 0);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

// An event is given an identity when it is created, also where it takes the
// settings of another, and keeps it when its settings are saved; a new event
// of the same number, after a delete or over the old one, gets another one.
TEST_F(WKLifecycle, EachNewEventHasAnIdentityOfItsOwn)
{
    QStringList identities;
    const auto identity = [&] { return readCfg(1, QStringLiteral("EventId")); };
    ASSERT_EQ(daten->CreateEvent(1, [](TUrWKCfg &c) { c.EventId = QStringLiteral("taken from another"); }), 0);
    identities << identity();
    cfg->Name = QStringLiteral("Umbenannt");
    cfg->Save();
    EXPECT_EQ(identity(), identities.last());
    EXPECT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
    ASSERT_EQ(createEvent(1), 0);
    identities << identity();
    messages.answer(mrYes, kOverwrite);
    ASSERT_EQ(createEvent(1), 0);
    identities << identity();
    for (const QString &id : identities) {
        EXPECT_FALSE(id.isEmpty());
        EXPECT_NE(id, QStringLiteral("taken from another"));
        EXPECT_EQ(identities.count(id), 1) << id.toStdString();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// An event made before events had an identity gets one when it is first
// opened: in its WK.CFG, kept when its settings are saved and when it is
// opened again. It is given once for every desk: under the event's write
// lock the file is read again, so a desk that read WK.CFG before another
// desk gave the identity takes that one, and while another desk holds the
// write lock none is given.
TEST_F(WKLifecycle, AnEventWithoutIdentityGetsOneWhenFirstOpened)
{
    const QString eventId = QStringLiteral("EventId");
    ASSERT_EQ(createEvent(1), 0);
    removeCfg(1, eventId);
    ASSERT_EQ(open(1), 0);
    const QString given = readCfg(1, eventId);
    EXPECT_FALSE(given.isEmpty());
    EXPECT_EQ(cfg->EventId, given);
    cfg->Name = QStringLiteral("Umbenannt");
    cfg->Save();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(cfg->EventId, given);
    EXPECT_EQ(readCfg(1, eventId), given);

    // this desk read WK.CFG before another desk gave the identity
    cfg->EventId.clear();
    daten->GiveEventIdentity();
    EXPECT_EQ(cfg->EventId, given);
    EXPECT_EQ(readCfg(1, eventId), given);

    removeCfg(1, eventId);
    cfg->EventId.clear();
    {
        test::ShortBusyWait shortWait(30);
        test::HeldWriteLock otherDesk(db::Database::filePathFor(eventFolder(1)));
        ASSERT_TRUE(otherDesk.held());
        EXPECT_THROW(daten->GiveEventIdentity(), ETablesLocked);
        EXPECT_TRUE(cfg->EventId.isEmpty());
        EXPECT_TRUE(readCfg(1, eventId).isEmpty());
    }
    daten->GiveEventIdentity();
    EXPECT_FALSE(cfg->EventId.isEmpty());
    EXPECT_NE(cfg->EventId, given);
    EXPECT_EQ(readCfg(1, eventId), cfg->EventId);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// What this computer logged of event 1's cards goes with the event, deleted
// or replaced by a new event of its number: its chip log, the numbered logs
// begun beside it, the copies set aside from them; the lists of waiting
// cards beside them are handed to the card check to forget. The logs of
// other events, and those of the event in the other mode (a network
// folder's logs carry "R"), stay.
TEST_F(WKLifecycle, AnEventDeletedOrReplacedTakesItsChipLogsWithIt)
{
    struct ForgetNoter final : IEventCardCheck
    {
        void CheckEventCards(TRlyWKDaten &) override {}
        void ForgetKeptCards(const QString &chipLogFile) override { forgotten << QFileInfo(chipLogFile).fileName(); }
        QStringList forgotten;
    } cardCheck;
    objects.wkDaten.reset();
    makeDaten(TEventServices{nullptr, &cardCheck, {}});
    const QStringList itsFiles = {"silog0001.sid",     "silog0001.sidV96",  "silog0001.sidV96-2",
                                  "silog00011.sid",    "silog00011.sidV96", "silog0001_alt1.sid",
                                  "silog00012_alt3.sid"};
    const QStringList itsLists = {"silog0001.sid.4242.wait", "silog00011.sid.77-2.wait"};
    const QStringList others = {"silog0011.sid", "silog0010.sid", "silog0001R.sid", "silog0001R_alt1.sid",
                                "silog00011R.sid", "silog0002.sid", "silog0001.txt"};
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        ASSERT_EQ(createEvent(1), 0);
        const QDir logs(QFileInfo(daten->ChipLogFileName(1, 0)).absolutePath());
        ASSERT_TRUE(QDir().mkpath(logs.path()));
        for (const QString &name : itsFiles + itsLists + others) {
            QFile f(logs.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        cardCheck.forgotten.clear();
        if (replaced) {
            messages.answer(mrYes, kOverwrite);
            ASSERT_EQ(createEvent(1), 0);
        } else {
            ASSERT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
        }
        for (const QString &name : itsFiles)
            EXPECT_FALSE(QFileInfo::exists(logs.filePath(name))) << name.toStdString();
        for (const QString &name : others + itsLists) // the lists go through the card check
            EXPECT_TRUE(QFileInfo::exists(logs.filePath(name))) << name.toStdString();
        cardCheck.forgotten.sort();
        EXPECT_EQ(cardCheck.forgotten, (QStringList{"silog0001.sid", "silog00011.sid"}));
        if (replaced) {
            ASSERT_EQ(daten->DeleteEvent(1), TUrWKDaten::EventDeleted);
        }
        for (const QString &name : itsLists + others)
            QFile::remove(logs.filePath(name));
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// ---- Damaged database files -------------------------------------------------------

namespace {

quint32 bigEndian(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The leaf pages of a table's b-tree, in key order (file format of SQLite:
// interior table pages 0x05 with child pointers, leaf table pages 0x0D).
QList<quint32> leafPages(const QByteArray &file, quint32 page)
{
    quint32 pageSize = bigEndian(file, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const qsizetype base = qsizetype(page - 1) * pageSize;
    const qsizetype header = base + (page == 1 ? 100 : 0);
    const quint8 type = quint8(file.at(header));
    if (type == 0x0D)
        return {page};
    QList<quint32> leaves;
    const quint32 cells = bigEndian(file, header + 3, 2);
    for (quint32 i = 0; i < cells; ++i) {
        const qsizetype cell = base + bigEndian(file, header + 12 + 2 * i, 2);
        leaves << leafPages(file, bigEndian(file, cell, 4));
    }
    leaves << leafPages(file, bigEndian(file, header + 8, 4));
    return leaves;
}

} // namespace

// A file that is no database any more: reported as damaged (not as missing)
// with the repair question; the repair starts the event's tables afresh.
TEST_F(WKLifecycle, AMalformedDatabaseIsReportedAsDamageAndRepaired)
{
    ASSERT_EQ(createEvent(1), 0);
    const QString file = eventFolder(1) + QStringLiteral("/rdesk.db");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(mrOk, kRepair);
    messages.answer(mrOk, QStringLiteral("beiseite gelegt"));
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.shown().first().caption, "Datenbank-Fehler");
    EXPECT_EQ(db::Database::open(eventFolder(1))->tableNames().size(), 12);
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A damaged data page: found when the event opens (not later as an error in
// the middle of the work), and the repair keeps every row outside that page
// and says how many were lost.
TEST_F(WKLifecycle, DamagedPagesAreFoundOnOpeningAndTheRepairKeepsEveryReadableRow)
{
    constexpr int kTeams = 400;
    ASSERT_EQ(createEvent(1), 0);
    quint32 root = 0;
    {
        auto dbase = db::Database::open(eventFolder(1));
        db::Transaction t(*dbase);
        for (int i = 1; i <= kTeams; ++i)
            dbase->run(QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (?, ?)"), {i, QStringLiteral("T%1").arg(i)});
        t.commit();
        root = dbase->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Teiln'")).toUInt();
    }
    const QString file = eventFolder(1) + QStringLiteral("/rdesk.db");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QList<quint32> leaves = leafPages(bytes, root);
    ASSERT_GE(leaves.size(), 3);
    const quint32 broken = leaves.at(leaves.size() / 2);
    const qsizetype at = qsizetype(broken - 1) * bigEndian(bytes, 16, 2);
    const int lost = int(bigEndian(bytes, at + 3, 2));
    bytes[at] = char(0x42); // no page type
    f.seek(0);
    f.write(bytes);
    f.close();

    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(mrOk, kRepair);
    // the loss is reported, with the damaged file kept aside
    messages.answer(mrOk, QStringLiteral("Teiln: %1 von %2, verloren: %3").arg(kTeams - lost).arg(kTeams).arg(lost));
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    auto dbase = db::Database::open(eventFolder(1));
    EXPECT_TRUE(dbase->integrityCheck(QStringLiteral("Teiln"), true).isEmpty());
    EXPECT_EQ(dbase->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt(), kTeams - lost);
    EXPECT_EQ(team(1, 1).toString(), "T1");
    EXPECT_EQ(team(1, kTeams).toString(), QStringLiteral("T%1").arg(kTeams));

    // opened again: nothing to report
    daten->CloseEvent();
    messages.clear();
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A swap of event folders that a crash interrupted on a file system without
// the exchange leaves the old event parked under "~RlyWK0001.old" and no
// event folder: opening the data folder puts it back, and a new event of
// that number finds it (and asks before overwriting) instead of deleting it.
TEST_F(WKLifecycle, AParkedEventIsRestoredWhenTheDataFolderIsOpened)
{
    makeOldEvent(1);
    const QString parked = folder.file(QStringLiteral("~RlyWK0001.old"));
    ASSERT_TRUE(QDir().rename(eventFolder(1), parked));
    daten->ComputeFolders();
    EXPECT_FALSE(QFileInfo::exists(parked));
    EXPECT_EQ(team(1, 1).toString(), QStringLiteral("alt"));

    // parked again, this time in other letter case; "Neu" with number 1
    ASSERT_TRUE(QDir().rename(eventFolder(1), folder.file(QStringLiteral("~rlywk0001.OLD"))));
    messages.answer(mrNo, kOverwrite);
    messages.answer(mrOk);
    EXPECT_NE(createEvent(1), 0);
    EXPECT_EQ(team(1, 1).toString(), QStringLiteral("alt"));
    EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(u' ').toStdString();

    // beside an existing event folder a parked one is left alone
    ASSERT_TRUE(QDir().mkpath(parked));
    daten->ComputeFolders();
    EXPECT_TRUE(QFileInfo::exists(parked));
    EXPECT_EQ(team(1, 1).toString(), QStringLiteral("alt"));
}

// A date in WK.CFG that is no date ("nan", "inf", 1e300) lists the event
// without a date; it can be opened.
TEST_F(WKLifecycle, AnEventWithAnUnreadableDateIsListedAndOpened)
{
    for (const char *date : {"nan", "inf", "1e300"}) {
        makeOldEvent(1);
        writeCfg(1, QStringLiteral("ZTDate"), QString::fromLatin1(date));
        db::MemTable list;
        EXPECT_NO_THROW(daten->FillEventList(list, true)) << date;
        EXPECT_EQ(list.RecordCount(), 1) << date;
        EXPECT_EQ(open(1), 0) << date;
        EXPECT_EQ(cfg->ZTDate, 0.0) << date;
        daten->CloseEvent();
        paths::removeTree(eventFolder(1));
    }
}

// Damage outside the twelve event tables (the engine's sequence table, the
// program's table list, an index) is found when the event opens, not by the
// next new team; the repair mends or rebuilds the file and keeps every team,
// the damaged file set aside (never over an earlier one), and a new team can
// be stored afterwards.
TEST_F(WKLifecycle, DamageOutsideTheEventTablesIsFoundAndTheRepairMendsIt)
{
    const char *targets[] = {"sqlite_sequence", "_rdesk_tables", "Teiln$StartNr"};
    int setAside = 0;
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        paths::removeTree(eventFolder(1));
        daten->CloseEvent();
        ASSERT_EQ(createEvent(1), 0);
        quint32 root = 0;
        {
            auto dbase = db::Database::open(eventFolder(1));
            db::Transaction t(*dbase);
            for (int i = 1; i <= 300; ++i)
                dbase->run(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, ClubNr, StBez) VALUES (?, ?, 1, ?)"),
                           {i, i, QStringLiteral("T%1").arg(i)});
            t.commit();
            root = dbase->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"),
                                 {QString::fromLatin1(target)})
                       .toUInt();
        }
        ASSERT_GT(root, 1u);
        const QString file = eventFolder(1) + QStringLiteral("/rdesk.db");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes[qsizetype(root - 1) * bigEndian(bytes, 16, 2)] = char(0x42); // no page type
            f.seek(0);
            f.write(bytes);
        }
        messages.clear();
        messages.allowUnexpected(true); // the box of the set-aside file comes only when the file is rebuilt
        messages.answer(mrOk, QStringLiteral("Datei korrupt"));
        messages.answer(mrOk, kRepair);
        ASSERT_EQ(open(1), 0);
        messages.allowUnexpected(false);
        auto dbase = db::Database::open(eventFolder(1));
        EXPECT_TRUE(dbase->integrityCheck().isEmpty());
        EXPECT_EQ(dbase->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln")).toInt(), 300);
        addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", 301}, {"StartNr", 301}, {"ClubNr", 1}});
        EXPECT_EQ(team(1, 301).toString(), QString());
        for (const test::ShownMessage &m : messages.shown()) {
            if (m.text.contains(QLatin1String("beiseite gelegt"))) {
                ++setAside;
                EXPECT_TRUE(m.text.contains(QDir::toNativeSeparators(file + QStringLiteral(".damaged"))))
                    << m.text.toStdString();
            }
        }
        // opened again: nothing to report
        daten->CloseEvent();
        messages.clear();
        ASSERT_EQ(open(1), 0);
        EXPECT_TRUE(messages.shown().isEmpty());
    }
    EXPECT_GT(setAside, 0); // at least one damage needed the rebuild
}

// A file that is no database any more: set aside with a message that says
// where; a second one is set aside beside the first, never over it.
TEST_F(WKLifecycle, AnUnreadableFileIsSetAsideUnderANewNameEachTime)
{
    ASSERT_EQ(createEvent(1), 0);
    const QString file = eventFolder(1) + QStringLiteral("/rdesk.db");
    for (const QString &aside : {file + QStringLiteral(".damaged"), file + QStringLiteral(".damaged2")}) {
        daten->CloseEvent();
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, aside.endsWith(u'2') ? 'y' : 'x'));
        }
        messages.clear();
        messages.answer(mrOk, QStringLiteral("Datei korrupt"));
        messages.answer(mrOk, kRepair);
        messages.answer(mrOk, QDir::toNativeSeparators(aside));
        ASSERT_EQ(open(1), 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_TRUE(messages.last().text.contains(QLatin1String("keine Datensaetze"))) << messages.last().text.toStdString();
    }
    QFile first(file + QStringLiteral(".damaged"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.read(1), "x");
}


namespace {

// Answers every box like the user who waits for the other desk: the lock
// question with OK after the other desk has finished.
class ReleaseOnLockQuestion : public MessageService
{
public:
    explicit ReleaseOnLockQuestion(test::HeldWriteLock &lock) : m_lock(lock), m_previous(&MessageService::instance())
    {
        MessageService::setInstance(this);
    }
    ~ReleaseOnLockQuestion() override { MessageService::setInstance(m_previous); }
    int show(const MessageRequest &request) override
    {
        captions << request.caption;
        m_lock.release();
        return mrOk;
    }
    QStringList captions;

private:
    test::HeldWriteLock &m_lock;
    MessageService *m_previous;
};

} // namespace

// Another desk holds the event's write lock for longer than the engine waits:
// opening reports the lock and asks to try again; it never takes the lock for
// damage (no repair question, nothing set aside or converted). Cancel leaves
// the event closed and untouched; OK once the other desk is done opens it.
TEST_F(WKLifecycle, AnEventLockedByAnotherDeskIsReportedAsALockNeverAsDamage)
{
    test::ShortBusyWait shortWait(200);
    makeOldEvent(1);
    const QString file = eventFolder(1) + QStringLiteral("/rdesk.db");
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    test::HeldWriteLock lock(file);
    ASSERT_TRUE(lock.held());

    messages.answer(mrCancel, QStringLiteral("Nochmal versuchen?"));
    EXPECT_EQ(open(1), OpenLocked);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().caption, "Datei von anderem Benutzer gesperrt");
    EXPECT_TRUE(messages.last().text.contains(file));
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    lock.release();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }

    test::HeldWriteLock again(file);
    ASSERT_TRUE(again.held());
    {
        ReleaseOnLockQuestion user(again);
        EXPECT_EQ(open(1), 0);
        EXPECT_EQ(user.captions, QStringList{QStringLiteral("Datei von anderem Benutzer gesperrt")});
    }
    EXPECT_EQ(team(1, 1).toString(), "alt");
}

namespace {

// Another desk that writes without pause, as this program meets it: before
// every statement of ours on the event file it takes the file's lock and
// lets go after `holdMs`, so each statement waits that long and then runs.
// It counts the times it took the lock.
class PulsingDesk
{
public:
    PulsingDesk(db::Database &ours, int holdMs) : m_ours(ours.handle()), m_hold(holdMs)
    {
        sqlite3_open_v2(QFile::encodeName(ours.filePath()).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_trace_v2(m_ours, SQLITE_TRACE_STMT, &PulsingDesk::onStatement, this);
    }
    ~PulsingDesk()
    {
        sqlite3_trace_v2(m_ours, 0, nullptr, nullptr);
        if (m_release.joinable())
            m_release.join();
        sqlite3_close_v2(m_db);
    }
    PulsingDesk(const PulsingDesk &) = delete;
    PulsingDesk &operator=(const PulsingDesk &) = delete;

private:
    static int onStatement(unsigned, void *context, void *, void *)
    {
        static_cast<PulsingDesk *>(context)->take();
        return 0;
    }
    void take()
    {
        if (m_release.joinable())
            m_release.join();
        // refused while our statement's transaction reads already
        if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        ++m_pulses;
        m_release = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_hold));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        });
    }

    sqlite3 *m_ours;
    sqlite3 *m_db = nullptr;
    int m_hold;
    int m_pulses = 0;
    std::thread m_release;

public:
    int Pulses() const { return m_pulses; }
};

// Answers the lock question with Cancel and notes how often the other desk
// had taken the lock when it came.
class CancelLockQuestion : public MessageService
{
public:
    explicit CancelLockQuestion(const PulsingDesk &desk) : m_previous(&MessageService::instance()), m_desk(desk)
    {
        MessageService::setInstance(this);
    }
    ~CancelLockQuestion() override { MessageService::setInstance(m_previous); }
    int show(const MessageRequest &request) override
    {
        captions << request.caption;
        askedAfterPulses = m_desk.Pulses();
        return mrCancel;
    }
    QStringList captions;
    int askedAfterPulses = -1;

private:
    MessageService *m_previous;
    const PulsingDesk &m_desk;
};

} // namespace

// Another desk writes without pause: each statement of the opening waits a
// while for its lock and then runs. The statements share one busy wait, so
// the lock question comes once their waits add up to it, not only when one
// statement waits it all; Cancel leaves the event closed with OpenLocked.
// Each wait is three quarters of the busy wait, so the second one uses it up
// (a few statements that need no lock may come between). Counted in the other
// desk's turns, not in time: a busy machine stretches every step, but the
// waits share one busy wait all the same.
TEST_F(WKLifecycle, WhileAnotherDeskWritesWithoutPauseTheLockQuestionComesAfterOneBusyWait)
{
    constexpr int kWaitMs = 300;
    test::ShortBusyWait shortWait(kWaitMs);
    makeOldEvent(1);
    auto ours = db::Database::open(eventFolder(1));
    {
        PulsingDesk desk(*ours, kWaitMs * 3 / 4);
        CancelLockQuestion user(desk);
        EXPECT_EQ(open(1), OpenLocked);
        EXPECT_EQ(user.captions, QStringList{QStringLiteral("Datei von anderem Benutzer gesperrt")});
        EXPECT_GT(user.askedAfterPulses, 0);
        EXPECT_LE(user.askedAfterPulses, 4);
    }
    EXPECT_TRUE(daten->EventFolder.isEmpty());
}
