// The lock probe of a shared data folder: a folder whose file locks hold is
// accepted, also by two programs probing it at once; a program whose file
// locks are no-ops (a preloaded shim, as on a share mounted without locks)
// is refused. The probe leaves no file behind.

#include "platform/db/LockProbe.h"
#include "support/PeerWaits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace rdesk::db;

namespace {

// db_peer running "probe <folder>"; its answer line. `brokenLocks`: the
// kinds of file locks that do not hold in it (see nolocks_shim.cpp).
class ProbePeer
{
public:
    ProbePeer(const QString &folder, const QString &brokenLocks = {})
    {
        if (!brokenLocks.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDESK_NOLOCKS_SHIM));
            env.insert(QStringLiteral("RDESK_BROKEN_LOCKS"), brokenLocks);
            m_proc.setProcessEnvironment(env);
        }
        m_proc.start(QStringLiteral(RDESK_DB_PEER), {});
        m_proc.write(QStringLiteral("probe %1\nquit\n").arg(folder).toUtf8());
    }
    QString answer()
    {
        if (!rdesk::test::WaitForPeerEnd(m_proc))
            return QStringLiteral("timeout");
        const QStringList lines = QString::fromUtf8(m_proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return lines.value(1).trimmed(); // after "ready"
    }

private:
    QProcess m_proc;
};

QStringList leftOver(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(LockProbe, ALocalFolderPassesAndKeepsNoProbeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const LockProbeResult probe = ProbeFolderLocks(dir.path());
    EXPECT_TRUE(probe.locksHold) << probe.detail.toStdString();
    EXPECT_TRUE(leftOver(dir.path()).isEmpty()) << leftOver(dir.path()).join(u' ').toStdString();
}

TEST(LockProbe, LocksThatDoNotHoldAreRefusedTwoProgramsWithLocksPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProbePeer broken(dir.path(), QStringLiteral("fcntl,flock"));
    const QString refused = broken.answer();
    EXPECT_TRUE(refused.startsWith(QLatin1String("refused "))) << refused.toStdString();

    ProbePeer first(dir.path()), second(dir.path());
    EXPECT_EQ(first.answer(), QStringLiteral("ok"));
    EXPECT_EQ(second.answer(), QStringLiteral("ok"));
    EXPECT_TRUE(leftOver(dir.path()).isEmpty()) << leftOver(dir.path()).join(u' ').toStdString();
}

// The program relies on two kinds of file locks: the database engine's
// byte-range locks (fcntl) and the whole-file locks of the table lock files
// that give exclusive access (flock). A folder where only one of them does
// not hold is refused, naming it.
TEST(LockProbe, AFolderWhereOneKindOfLockDoesNotHoldIsRefused)
{
    struct Case
    {
        const char *broken;
        const char *answer; // the start of the peer's answer
    };
    const Case cases[] = {
        {"fcntl", "refused die Sperre eines zweiten Prozesses"},
        {"flock", "refused die Tabellensperre eines zweiten Prozesses"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.broken);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ProbePeer peer(dir.path(), QLatin1String(c.broken));
        const QString answer = peer.answer();
        EXPECT_TRUE(answer.startsWith(QLatin1String(c.answer))) << answer.toStdString();
        EXPECT_TRUE(leftOver(dir.path()).isEmpty()) << leftOver(dir.path()).join(u' ').toStdString();
    }
}

// Mounts whose locks hold only on one computer, where every test of the
// probe passes, are found by their options; the innermost mount decides.
TEST(LockProbe, MountOptionsThatKeepLocksLocal)
{
    struct Case
    {
        const char *mountInfo;
        const char *path;
        const char *expected; // part of the answer; empty: nothing found
    };
    const char *root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    const Case cases[] = {
        {"", "/srv/data", ""},
        {"30 22 0:50 / /mnt/rdesk rw,relatime shared:5 - nfs4 srv:/rdesk rw,vers=4.2,local_lock=none,addr=10.0.0.2\n",
         "/mnt/rdesk/Daten", ""},
        {"30 22 0:50 / /mnt/rdesk rw,relatime shared:5 - nfs srv:/rdesk rw,vers=3,nolock,addr=10.0.0.2\n",
         "/mnt/rdesk/Daten", "nolock"},
        {"30 22 0:50 / /mnt/rdesk rw,relatime shared:5 - nfs srv:/rdesk rw,vers=3,local_lock=all\n", "/mnt/rdesk",
         "local_lock=all"},
        {"31 22 0:51 / /mnt/smb rw,relatime - cifs //srv/rdesk rw,vers=3.1.1,nobrl,cache=strict\n", "/mnt/smb/x",
         "nobrl"},
        {"31 22 0:51 / /mnt/smb rw,relatime - cifs //srv/rdesk rw,vers=3.1.1,cache=strict\n", "/mnt/smb/x", ""},
        // a sibling with a longer name is not the folder's mount
        {"30 22 0:50 / /mnt/rdesk rw - nfs srv:/rdesk rw,nolock\n", "/mnt/rdesk2/Daten", ""},
        // the innermost mount decides
        {"30 22 0:50 / /mnt rw - nfs srv:/x rw,nolock\n31 30 8:2 / /mnt/local rw - ext4 /dev/sdb1 rw\n",
         "/mnt/local/Daten", ""},
        // blanks in the mount point are escaped
        {"30 22 0:50 / /mnt/Rdesk\\040Daten rw - nfs srv:/x rw,nolock\n", "/mnt/Rdesk Daten/2026", "nolock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mountInfo);
        const QString found =
            MountWithoutLocks(QString::fromLatin1(root) + QString::fromLatin1(c.mountInfo), QString::fromLatin1(c.path));
        if (*c.expected == 0)
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        else
            EXPECT_TRUE(found.contains(QLatin1String(c.expected))) << found.toStdString();
    }
}
