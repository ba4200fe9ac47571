// The single-instance guard between two processes, and the exit code of the
// network-lost dialog.

#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"
#include "support/QtWarnings.h"

#include "frame/InstanceMgr.h"
#include "frame/NetzwerkFehlerDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace rdesk::test {
namespace {

QString UniqueName()
{
    static int n = 0;
    return QStringLiteral("rdesk3test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

// Runs the peer and lets this process answer while it runs; the exit code.
int RunPeer(const QStringList &arguments)
{
    QProcess peer;
    peer.start(QStringLiteral(RDESK_PEER), arguments);
    if (!peer.waitForStarted(kPeerHangMs))
        return -1;
    if (!eventually([&] { return peer.state() == QProcess::NotRunning; }, kPeerHangMs)) {
        peer.kill();
        peer.waitForFinished();
        return -2;
    }
    return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -3;
}

TEST(InstanceTest, SecondProcessHandsOverItsCommandLineAndEnds)
{
    const QString name = UniqueName();
    TInstanceManager first(name);
    ASSERT_EQ(first.Start("first"), TInstanceManager::FirstInstance);
    EXPECT_EQ(ActiveInstanceManager(), &first);
    int notified = 0;
    first.OnNotify = [&] { ++notified; };

    EXPECT_EQ(RunPeer({"handover", name, "5000", QStringLiteral("rdesk3 /Wettkampf=7 Gr\u00fc\u00dfe")}), 10);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(first.LastText, QStringLiteral("rdesk3 /Wettkampf=7 Gr\u00fc\u00dfe"));
    EXPECT_EQ(first.LastCount, std::uint32_t(first.LastText.toUtf8().size()));
    EXPECT_EQ(first.LastData, 0u);

    // A first copy that answers 0 lets the second one start on its own.
    first.Answer = 0;
    EXPECT_EQ(RunPeer({"handover", name, "5000", "x"}), 12);
}

TEST(InstanceTest, OtherProgramNamesRunSideBySide)
{
    TInstanceManager a(UniqueName()), b(UniqueName());
    EXPECT_EQ(a.Start("a"), TInstanceManager::FirstInstance);
    EXPECT_EQ(b.Start("b"), TInstanceManager::FirstInstance);
    EXPECT_TRUE(a.IsListening());
    EXPECT_TRUE(b.IsListening());
}

TEST(InstanceTest, LeftoversOfACrashedCopyDoNotBlockTheStart)
{
    const QString name = UniqueName();
    ASSERT_EQ(RunPeer({"crash", name}), 3);
    TInstanceManager probe(name);
    ASSERT_TRUE(QFile::exists(probe.LockFileName())); // the dead copy's lock is still there

    TInstanceManager next(name);
    EXPECT_EQ(next.Start("next"), TInstanceManager::FirstInstance);
    EXPECT_TRUE(next.IsListening());
    EXPECT_EQ(RunPeer({"handover", name, "5000", "again"}), 10);
    EXPECT_EQ(next.LastText, QStringLiteral("again"));
}

TEST(InstanceTest, BusyFirstCopyEndsTheSecondAfterTheWait)
{
    // The lock is held but nobody listens yet (the first copy is still
    // starting): the second copy gives up after its wait and ends.
    const QString name = UniqueName();
    TInstanceManager probe(name);
    QLockFile lock(probe.LockFileName());
    ASSERT_TRUE(lock.tryLock(0));
    EXPECT_EQ(RunPeer({"handover", name, "300", "x"}), 11);
}

TEST(InstanceTest, TextIsReadUpToItsByteCountOnly)
{
    const QString name = UniqueName();
    TInstanceManager first(name);
    ASSERT_EQ(first.Start("first"), TInstanceManager::FirstInstance);
    QLocalSocket socket;
    socket.connectToServer(first.SocketName());
    ASSERT_TRUE(socket.waitForConnected(2000));
    QByteArray message(8, '\0');
    qToLittleEndian<std::uint32_t>(5, message.data());
    qToLittleEndian<std::uint32_t>(3, message.data() + 4);
    socket.write(message + QByteArray("abcdef"));
    socket.flush();
    EXPECT_TRUE(eventually([&] { return first.LastCount == 3; }));
    EXPECT_EQ(first.LastText, QStringLiteral("abc"));
    EXPECT_EQ(first.LastData, 5u);
    EXPECT_TRUE(eventually([&] { return socket.bytesAvailable() >= 4; }));
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(socket.read(4).constData()), 1);
}

// Lock file and socket under names another account could take first would
// let it block or impersonate the first copy: they live in a folder that
// only this user can enter, also when the runtime folder is unusable.
TEST(InstanceTest, LockAndSocketLiveInAFolderOfTheUsersOwn)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Qt says so when the runtime folder is open to others: that is the case tried.
    test::ExpectQtWarning openFolder(QStringLiteral("wrong permissions on runtime directory"));
    QTemporaryDir open;
    QFile::setPermissions(open.path(), QFile::permissions(open.path()) | QFile::ReadOther | QFile::ExeOther);
    QTemporaryDir own;
    QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case
    {
        const char *name;
        QString runtime;
    };
    const Case cases[] = {{"own runtime folder", own.path()}, {"runtime folder open to others", open.path()},
                          {"no runtime folder", QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        TInstanceManager first(UniqueName());
        ASSERT_EQ(first.Start("first"), TInstanceManager::FirstInstance);
        EXPECT_TRUE(first.IsListening());
        const QString folder = QFileInfo(first.LockFileName()).absolutePath();
        EXPECT_EQ(QFileInfo(first.SocketName()).absolutePath(), folder);
        EXPECT_TRUE(QFile::exists(first.SocketName()));
        EXPECT_NE(folder, QDir::tempPath());
        EXPECT_EQ(QFileInfo(folder).permissions() & others, QFile::Permissions());
        if (c.runtime == own.path()) {
            EXPECT_EQ(folder, own.path());
        }
    }
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(InstanceTest, EndingAfterLostNetworkFolderGivesExitCodeFour)
{
    EXPECT_EQ(RunPeer({"netlost"}), NetworkLostExitCode);
}

} // namespace
} // namespace rdesk::test
