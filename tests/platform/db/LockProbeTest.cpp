// The lock probe of a shared data folder: a folder whose file locks hold is
// accepted, also by two programs probing it at once; a program whose file
// locks are no-ops (a preloaded shim, as on a share mounted without locks)
// is refused. The probe leaves no file behind.

#include "platform/db/LockProbe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace rdesk::db;

namespace {

// db_peer running "probe <folder>"; its answer line.
class ProbePeer
{
public:
    ProbePeer(const QString &folder, bool withoutLocks)
    {
        if (withoutLocks) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDESK_NOLOCKS_SHIM));
            m_proc.setProcessEnvironment(env);
        }
        m_proc.start(QStringLiteral(RDESK_DB_PEER), {});
        m_proc.write(QStringLiteral("probe %1\nquit\n").arg(folder).toUtf8());
    }
    QString answer()
    {
        if (!m_proc.waitForFinished(30000))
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
    ProbePeer broken(dir.path(), true);
    const QString refused = broken.answer();
    EXPECT_TRUE(refused.startsWith(QLatin1String("refused "))) << refused.toStdString();

    ProbePeer first(dir.path(), false), second(dir.path(), false);
    EXPECT_EQ(first.answer(), QStringLiteral("ok"));
    EXPECT_EQ(second.answer(), QStringLiteral("ok"));
    EXPECT_TRUE(leftOver(dir.path()).isEmpty()) << leftOver(dir.path()).join(u' ').toStdString();
}
