// A commit that has returned outlasts a power cut: the deletion of the
// rollback journal is the commit, and the folder that held the journal is
// synced after it (the engine's synchronous level EXTRA). Without that sync
// the journal may come back after a power cut and roll the commit back.

#include "DbFixture.h"

#include "platform/Paths.h"
#include "platform/db/Backup.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <vector>

using namespace rdesk::db;
using rdesk::db::test::DbTest;

namespace {

// While it exists, the connections opened meanwhile delete their files
// through it, and it notes each journal deleted and whether the folder was
// to be synced after it. Those connections must be gone before it is.
class DeletionLog
{
public:
    DeletionLog()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_vfs = *s_base;
        s_vfs.zName = "rdesk-deletion-log";
        s_vfs.xDelete = [](sqlite3_vfs *, const char *name, int syncDir) {
            const std::string path(name ? name : "");
            if (path.size() > 8 && path.compare(path.size() - 8, 8, "-journal") == 0) {
                const std::lock_guard<std::mutex> lock(s_mutex);
                s_deleted.push_back(syncDir != 0);
            }
            return s_base->xDelete(s_base, name, syncDir);
        };
        sqlite3_vfs_register(&s_vfs, 1);
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_deleted.clear();
    }
    ~DeletionLog()
    {
        sqlite3_vfs_register(s_base, 1); // the default again
        sqlite3_vfs_unregister(&s_vfs);
    }
    DeletionLog(const DeletionLog &) = delete;
    DeletionLog &operator=(const DeletionLog &) = delete;

    // For each journal deleted so far: whether the folder was synced after.
    std::vector<bool> deleted() const
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return s_deleted;
    }

private:
    static inline sqlite3_vfs *s_base = nullptr;
    static inline sqlite3_vfs s_vfs = {};
    static inline std::mutex s_mutex;
    static inline std::vector<bool> s_deleted;
};

} // namespace

// The commits of the program's connections: a transaction, and a row a
// table posts by itself. Each deletes its journal and syncs the folder after
// it; the connection reads back the engine's level EXTRA (3).
TEST_F(DbTest, ACommitSyncsTheFolderAfterItDeletesTheJournal)
{
    const struct
    {
        const char *what;
        std::function<void(Database &, const QString &folder)> commit;
    } cases[] = {
        {"a transaction",
         [](Database &dbase, const QString &) {
             Transaction tx(dbase);
             dbase.run(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr) VALUES (1, 101)"));
             dbase.run(QStringLiteral("UPDATE Teiln SET StartNr = 102 WHERE IdNr = 1"));
             tx.commit();
         }},
        {"a post of a table",
         [](Database &, const QString &folder) {
             Table t;
             t.SetDatabaseName(folder);
             t.SetTableName(QStringLiteral("Teiln"));
             t.Open();
             rdesk::db::test::appendRow(t, {{QStringLiteral("IdNr"), 2}, {QStringLiteral("StartNr"), 201}});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        DeletionLog log;
        {
            const std::shared_ptr<Database> dbase = Database::open(dir.path(), true);
            dbase->createTable(rdesk::db::test::teamDef());
            EXPECT_EQ(dbase->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 3);
            const std::size_t before = log.deleted().size();
            c.commit(*dbase, dir.path());
            const std::vector<bool> deleted = log.deleted();
            ASSERT_GT(deleted.size(), before) << "no journal deleted: no commit";
            EXPECT_EQ(std::vector<bool>(deleted.begin() + std::ptrdiff_t(before), deleted.end()),
                      std::vector<bool>(deleted.size() - before, true));
        }
        EXPECT_FALSE(Database::isOpen(dir.path()));
    }
}

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// A copy of the database is done once it outlasts a power cut: its data is
// synced before it takes the name of the copy, and its folder after the
// rename (at that sync the name is the copy's). A sync that fails makes the
// copy fail.
TEST_F(DbTest, ACopyOfTheDatabaseIsOnTheDiskBeforeItIsDone)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    const QString copy = QDir(target.path()).filePath(QStringLiteral("rdesk.db"));
    struct Sync
    {
        QString path;
        ino_t inode;     // of the path synced
        ino_t copyInode; // of the copy's name at that moment
    };
    std::vector<Sync> syncs;
    rdesk::paths::setSyncTrace([&](const QString &path) { syncs.push_back({path, inodeOf(path), inodeOf(copy)}); });
    ASSERT_TRUE(BackupDatabaseFile(db->filePath(), copy));
    rdesk::paths::setSyncTrace({});
    const ino_t made = inodeOf(copy);
    const auto data = std::find_if(syncs.begin(), syncs.end(), [&](const Sync &s) { return s.inode == made; });
    ASSERT_NE(data, syncs.end()) << "the copy's data never synced";
    EXPECT_TRUE(std::any_of(data, syncs.end(), [&](const Sync &s) {
        return QDir::cleanPath(s.path) == QDir::cleanPath(target.path()) && s.copyInode == made;
    })) << "its folder never synced after the rename";

    for (const QString &failing : {copy + QStringLiteral(".part"), target.path()}) {
        SCOPED_TRACE(failing.toStdString());
        rdesk::paths::setSyncFault([&](const QString &path) { return QDir::cleanPath(path) == QDir::cleanPath(failing); });
        QString error;
        EXPECT_FALSE(BackupDatabaseFile(db->filePath(), copy, &error));
        rdesk::paths::setSyncFault({});
        EXPECT_TRUE(error.contains(QStringLiteral("not written to the disk"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));
    }
}
