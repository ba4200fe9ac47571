// Backup and restore of events: consistent copies, sole access for restore,
// all or nothing.

#include "HeldWriteLock.h"
#include "WKDatenFixture.h"

#include "data/EventUi.h"
#include "data/WKKopieren.h"
#include "data/WKVerwaltung.h"
#include "platform/Paths.h"
#include "platform/db/Backup.h"
#include "platform/db/Locks.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

#include <map>
#include <vector>

namespace rdesk {
namespace {

class WKVerwaltung : public test::WKDatenFixture
{
protected:
    WKVerwaltung()
    {
        makeDaten();
        cfg->Name = QStringLiteral("Staffel");
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        app->WKI = 1;
        for (int id = 1; id <= 3; ++id)
            addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", id}, {"StBez", QStringLiteral("T%1").arg(id)}});
        addRow(eventFolder(1), QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}});
        writeFile(chipLog(), "card log");
    }
    ~WKVerwaltung() override
    {
        SetFileCopyFault({});
        paths::setSyncFault({});
    }

    QString chipLog() { return daten->ChipLogFileName(0, 0); }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Every row of every event table of `folder`, in primary order.
    QStringList dump(const QString &folder)
    {
        QStringList rows;
        for (const QString &name : daten->TableNames) {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(name);
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                QStringList values;
                for (int i = 0; i < t.FieldCount(); ++i)
                    values << t.Fields(i).AsString();
                rows << name + u':' + values.join(u'|');
            }
        }
        return rows;
    }
    void change()
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 2));
        t.Delete();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 1));
        t.Edit();
        t.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("geaendert"));
        t.Post();
        t.Close();
        addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", 9}});
    }
    QStringList workFolders() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden);
    }
    QString backupFolder() const { return folder.file(QStringLiteral("Backup/WK0001")); }

    // A second program on the event: "hold" keeps Teiln open, "write" adds
    // teams with their runners without pause.
    void startPeer(QProcess &peer, const char *command)
    {
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(RDESK_EVENT_PEER), {QString::fromLatin1(command), folder.path(), QStringLiteral("1")});
        ASSERT_TRUE(peer.waitForStarted(test::kPeerHangMs));
        ASSERT_TRUE(test::WaitForPeerLine(peer));
        ASSERT_EQ(peer.readLine().trimmed(), "ready");
    }
    static void stopPeer(QProcess &peer)
    {
        peer.write("quit\n");
        EXPECT_TRUE(test::WaitForPeerEnd(peer));
    }
};

// Backup, changes, restore: the event holds exactly the rows and the chip
// log of the backup; the backup holds no lock file and no journal.
TEST_F(WKVerwaltung, RestoreGivesBackTheBackedUpRowsExactly)
{
    const QStringList before = dump(eventFolder(1));
    ASSERT_TRUE(BackupEvent(*daten, backupFolder(), nullptr));
    for (const QString &name : QDir(backupFolder()).entryList(QDir::Files))
        EXPECT_TRUE(!IsLeftOutOfCopy(name)) << name.toStdString();
    EXPECT_TRUE(QDir(eventFolder(1)).entryList({QStringLiteral("*.lck")}, QDir::Files).size() > 0);
    EXPECT_EQ(readFile(QDir(backupFolder()).filePath(QStringLiteral("silog.sid"))), "card log");

    change();
    writeFile(chipLog(), "later cards");
    ASSERT_NE(dump(eventFolder(1)), before);

    EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::Replaced);
    EXPECT_EQ(dump(eventFolder(1)), before);
    EXPECT_EQ(readFile(chipLog()), "card log");
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A backup without a chip log has no silog.sid; restoring it removes the
// event's chip log.
TEST_F(WKVerwaltung, ABackupWithoutChipLogRemovesTheChipLogOnRestore)
{
    QFile::remove(chipLog());
    ASSERT_TRUE(BackupEvent(*daten, backupFolder(), nullptr));
    EXPECT_FALSE(QFileInfo::exists(QDir(backupFolder()).filePath(QStringLiteral("silog.sid"))));
    writeFile(chipLog(), "new cards");
    EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::Replaced);
    EXPECT_FALSE(QFileInfo::exists(chipLog()));
}

// Restore needs sole access: refused while a window of this program or
// another computer holds the event, and then nothing changes.
TEST_F(WKVerwaltung, RestoreIsRefusedWhileTheEventIsInUse)
{
    ASSERT_TRUE(BackupEvent(*daten, backupFolder(), nullptr));
    change();
    const QStringList changed = dump(eventFolder(1));
    const QString refusal = QStringLiteral("kann nicht wiederhergestellt werden");
    {
        db::Table window;
        daten->AttachTable(window);
        window.SetTableName(QStringLiteral("Kat"));
        window.Open();
        messages.answer(mrOk, refusal);
        EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::InUse);
    }
    QProcess peer;
    startPeer(peer, "hold");
    messages.answer(mrOk, refusal);
    EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::InUse);
    stopPeer(peer);
    const QStringList now = dump(eventFolder(1));
    EXPECT_TRUE(now.filter(QStringLiteral("geaendert")).size() == 1);
    EXPECT_TRUE(now.filter(QStringLiteral("kept")).size() == 1); // the peer's team stays
    EXPECT_EQ(now.size(), changed.size() + 1);
    EXPECT_TRUE(workFolders().isEmpty());

    EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::Replaced);
    EXPECT_TRUE(dump(eventFolder(1)).filter(QStringLiteral("kept")).isEmpty());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A copy that fails on any file (the database, WK.CFG) leaves the event as it was.
TEST_F(WKVerwaltung, AFailedRestoreLeavesTheEventAsItWas)
{
    ASSERT_TRUE(BackupEvent(*daten, backupFolder(), nullptr));
    change();
    const QStringList changed = dump(eventFolder(1));
    const QByteArray config = readFile(QDir(eventFolder(1)).filePath(QStringLiteral("WK.CFG")));
    for (const char *failing : {"rdesk.db", "WK.CFG"}) {
        SetFileCopyFault([failing](const QString &path) { return path.endsWith(QLatin1String(failing)); });
        messages.answer(mrOk, QStringLiteral("nicht alle Dateien kopiert"));
        EXPECT_EQ(RestoreEvent(*daten, backupFolder(), nullptr), TReplaceResult::Failed) << failing;
        EXPECT_EQ(dump(eventFolder(1)), changed) << failing;
        EXPECT_EQ(readFile(QDir(eventFolder(1)).filePath(QStringLiteral("WK.CFG"))), config);
        EXPECT_TRUE(workFolders().isEmpty());
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Backups taken while another program writes teams with their runners (one
// transaction each) open, pass the integrity check and show whole
// transactions only.
TEST_F(WKVerwaltung, ABackupWhileAnotherProgramWritesIsConsistent)
{
    QProcess peer;
    startPeer(peer, "write");
    for (int i = 0; i < 5; ++i) {
        const QString target = backupFolder() + QString::number(i);
        ASSERT_TRUE(BackupEvent(*daten, target, nullptr));
        auto copy = db::Database::open(target);
        EXPECT_TRUE(copy->integrityCheck().isEmpty());
        const int teams = copy->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE IdNr >= 1000")).toInt();
        const int runners = copy->scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE StIdNr >= 1000")).toInt();
        EXPECT_GT(teams, 0);
        EXPECT_EQ(teams, runners);
    }
    stopPeer(peer);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

namespace {

// The progress box of a user who gives up after a few looks at it.
class GivingUpBox : public IProgressBox
{
public:
    void Show() override {}
    void Hide() override {}
    void SetRange(int, int) override {}
    void StepIt() override { ++steps; }
    void SetText(const QString &text) override { texts << text; }
    QString Text() const override { return texts.isEmpty() ? QString() : texts.last(); }
    void SetSubText(const QString &) override {}
    void SetCancellable(bool on) override { cancellable << on; }
    bool Cancelled() override { return ++looks > 3; }

    int steps = 0;
    int looks = 0;
    QStringList texts;
    QList<bool> cancellable;
};

} // namespace

// A backup while another desk holds the event's write lock: the box says so
// and can be cancelled; cancelled, the lock is reported and the target holds
// no part of this backup: a new target is not made, an older backup in it
// stays whole.
TEST_F(WKVerwaltung, ABackupDuringAnotherDesksWriteLockCanBeCancelledAndLeavesNoPart)
{
    const QString older = backupFolder();
    ASSERT_TRUE(BackupEvent(*daten, older, nullptr));
    const QStringList olderRows = dump(older);
    const QByteArray olderConfig = readFile(QDir(older).filePath(QStringLiteral("WK.CFG")));
    writeFile(QDir(eventFolder(1)).filePath(QStringLiteral("WK.CFG")), "[Event]\r\nName=spaeter\r\n");
    const QString fresh = folder.file(QStringLiteral("Backup/WK0001neu"));

    test::HeldWriteLock lock(eventFolder(1) + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(lock.held());
    for (const QString &target : {older, fresh}) {
        GivingUpBox box;
        messages.answer(mrOk, QStringLiteral("Datei von anderem Benutzer gesperrt"));
        EXPECT_FALSE(BackupEvent(*daten, target, &box));
        EXPECT_EQ(box.looks, 4);
        EXPECT_EQ(box.texts.value(0), "Datei von anderem Benutzer gesperrt");
        EXPECT_EQ(box.cancellable, (QList<bool>{true, false}));
        EXPECT_EQ(box.steps, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    QStringList left = QDir(older).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".lck")); }); // of dump()
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("WK.CFG"), QStringLiteral("rdesk.db"), QStringLiteral("silog.sid")}));
    EXPECT_EQ(readFile(QDir(older).filePath(QStringLiteral("WK.CFG"))), olderConfig);
    EXPECT_EQ(dump(older), olderRows);

    lock.release();
    EXPECT_TRUE(BackupEvent(*daten, fresh, nullptr));
    EXPECT_EQ(readFile(QDir(fresh).filePath(QStringLiteral("WK.CFG"))), "[Event]\r\nName=spaeter\r\n");
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What a power cut leaves, as far as the syncs tell: each sync (of the
// program's one helper) is noted with the file it reached (by inode) and, for
// a folder, the names it held then, each with its inode.
class SyncWatch
{
public:
    SyncWatch()
    {
        paths::setSyncTrace([this](const QString &path) {
            Sync sync{inodeOf(path), QFileInfo(path).isDir(), {}};
            if (sync.folder)
                for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                    sync.names[name] = inodeOf(QDir(path).filePath(name));
            m_syncs.push_back(std::move(sync));
        });
    }
    ~SyncWatch() { paths::setSyncTrace({}); }
    SyncWatch(const SyncWatch &) = delete;
    SyncWatch &operator=(const SyncWatch &) = delete;

    // Empty when `path` is found after a power cut as it is now: for a file
    // whose data is to be synced here (`data`), its data, and then its name
    // in its folder synced, and so each folder above up to `root` (the same
    // folder before and after). Else what is missing.
    std::string Missing(const QString &path, bool data, const QString &root) const
    {
        const ino_t ino = inodeOf(path);
        std::size_t from = 0;
        if (data) {
            const auto synced = std::find_if(m_syncs.begin(), m_syncs.end(),
                                             [ino](const Sync &s) { return !s.folder && s.inode == ino; });
            if (synced == m_syncs.end())
                return "the data of " + path.toStdString() + " never synced";
            from = std::size_t(synced - m_syncs.begin());
        }
        const QString folder = paths::folderOf(path);
        const ino_t folderIno = inodeOf(folder);
        const QString name = QFileInfo(path).fileName();
        const bool named = std::any_of(m_syncs.begin() + std::ptrdiff_t(from), m_syncs.end(), [&](const Sync &s) {
            const auto it = s.names.find(name);
            return s.folder && s.inode == folderIno && it != s.names.end() && it->second == ino;
        });
        if (!named)
            return "the name " + path.toStdString() + " never synced in its folder (after its data)";
        return QDir::cleanPath(folder) == QDir::cleanPath(root) ? std::string() : Missing(folder, false, root);
    }

private:
    struct Sync
    {
        ino_t inode;
        bool folder;
        std::map<QString, ino_t> names;
    };
    std::vector<Sync> m_syncs;
};

// Every way a backup, a restored, a copied or a new event is put in place
// renames files or folders into their names. Each is reported done only once
// a power cut could no longer take it back: the data of each file it copied
// synced before the rename, and the folder that holds the new name synced
// after it, and so on up to the folder that was there before and stays.
// (Files the database engine or the settings file write sync their data
// themselves.)
TEST_F(WKVerwaltung, EveryEventPutInPlaceIsOnTheDiskBeforeItIsReportedDone)
{
    ASSERT_TRUE(CopyEventFiles(eventFolder(1), eventFolder(2), nullptr));
    const QString backup = backupFolder();
    const QStringList backupFiles = {backup + QStringLiteral("/rdesk.db"), backup + QStringLiteral("/WK.CFG"),
                                     backup + QStringLiteral("/silog.sid")};
    const QString event = eventFolder(1);
    const QString created = eventFolder(3);
    const struct
    {
        const char *what;
        std::function<bool()> run;
        QStringList copied;  // files whose data it syncs
        QStringList written; // files whose data the engine or the settings file syncs
    } cases[] = {
        {"a backup into a new folder", [&] { return BackupEvent(*daten, backup, nullptr); }, backupFiles, {}},
        {"a backup over an older one", [&] { return BackupEvent(*daten, backup, nullptr); }, backupFiles, {}},
        {"a restore", [&] { return RestoreEvent(*daten, backup, nullptr) == TReplaceResult::Replaced; },
         {event + QStringLiteral("/rdesk.db"), event + QStringLiteral("/WK.CFG"), chipLog()}, {}},
        {"a copy of another event",
         [&] { return CopyEvent(*daten, eventFolder(2), 1, {}, nullptr) == TCopyResult::Copied; },
         {event + QStringLiteral("/rdesk.db")}, {event + QStringLiteral("/WK.CFG")}},
        {"a new event", [&] { return createEvent(3) == 0; }, {},
         {created + QStringLiteral("/rdesk.db"), created + QStringLiteral("/WK.CFG")}},
        {"a new event over an old one",
         [&] {
             messages.answer(mrYes, QStringLiteral("existiert bereits"));
             return createEvent(3) == 0;
         },
         {}, {created + QStringLiteral("/rdesk.db"), created + QStringLiteral("/WK.CFG")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // each folder above the files, as it was before
        std::map<QString, ino_t> before;
        for (const QString &path : c.copied + c.written) {
            QString f = paths::folderOf(path);
            while (before.emplace(f, inodeOf(f)).second)
                f = paths::folderOf(f);
        }
        const SyncWatch watch;
        ASSERT_TRUE(c.run());
        for (const QString &path : c.copied + c.written) {
            ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            QString root = paths::folderOf(path);
            while (before[root] == 0 || before[root] != inodeOf(root))
                root = paths::folderOf(root);
            EXPECT_EQ(watch.Missing(path, c.copied.contains(path), root), "");
        }
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A sync the disk does not confirm is a failure shown to the user: the
// backup is not reported done, a restore or a copy leaves the event as it
// was, a new event is not made.
TEST_F(WKVerwaltung, ASyncThatFailsIsAnErrorAndNotASuccess)
{
    ASSERT_TRUE(BackupEvent(*daten, backupFolder(), nullptr));
    ASSERT_TRUE(CopyEventFiles(eventFolder(1), eventFolder(2), nullptr));
    change();
    const QStringList changed = dump(eventFolder(1));
    const QString dataFolder = QDir::cleanPath(folder.path());
    const QString copyFailed = QStringLiteral("nicht alle Dateien kopiert");
    const struct
    {
        const char *what;
        QString failing; // the path whose sync fails
        QString shown;   // the message
        std::function<bool()> succeeds;
    } cases[] = {
        {"a backup, its folder", backupFolder(), copyFailed, [&] { return BackupEvent(*daten, backupFolder(), nullptr); }},
        {"a backup, its database", backupFolder() + QStringLiteral("/~Sicherung.part/rdesk.db.part"), copyFailed,
         [&] { return BackupEvent(*daten, backupFolder(), nullptr); }},
        {"a backup, its settings", backupFolder() + QStringLiteral("/~Sicherung.part/WK.CFG.part"), copyFailed,
         [&] { return BackupEvent(*daten, backupFolder(), nullptr); }},
        {"a restore, the data folder", dataFolder, copyFailed,
         [&] { return RestoreEvent(*daten, backupFolder(), nullptr) == TReplaceResult::Replaced; }},
        {"a copy, the data folder", dataFolder, QString(),
         [&] { return CopyEvent(*daten, eventFolder(2), 1, {}, nullptr) == TCopyResult::Copied; }},
        {"a new event, the data folder", dataFolder, QStringLiteral("Ordner kann nicht erstellt werden"),
         [&] { return createEvent(3) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int failed = 0;
        paths::setSyncFault([&](const QString &path) {
            const bool fails = QDir::cleanPath(path) == QDir::cleanPath(c.failing);
            failed += fails;
            return fails;
        });
        if (!c.shown.isEmpty())
            messages.answer(mrOk, c.shown);
        EXPECT_FALSE(c.succeeds());
        paths::setSyncFault({});
        EXPECT_GT(failed, 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(dump(eventFolder(1)), changed);
        EXPECT_FALSE(QFileInfo::exists(eventFolder(3)));
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(u' ').toStdString();
    }
}

} // namespace
} // namespace rdesk
