// The factory layouts shipped beside the program file reach the report and
// layout folders of a program folder elsewhere (RDESK3_PROGRAM_FOLDER).

#include "data/ShippedLayouts.h"

#include "data/AppCfgAllg.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

class ShippedLayoutsTest : public ::testing::Test
{
protected:
    ShippedLayoutsTest() { paths::setProgramName(QStringLiteral("rdesk3")); }
    ~ShippedLayoutsTest() override { paths::setProgramName({}); }

    // A file of the installation (the folder of the program file).
    void ship(const QString &relative, const QByteArray &bytes)
    {
        const QString path = installed.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TestFolder programFolder; // the program folder, apart from the installation
    QTemporaryDir installed;
};

} // namespace

TEST_F(ShippedLayoutsTest, FactoryLayoutsAreCopiedIntoTheProgramFolderAndKeptUpToDate)
{
    ship(QStringLiteral("Report/Default/002010001.rpf"), "Meldeliste");
    ship(QStringLiteral("Report/Default/002010002.rpf"), "Startnummern");
    ship(QStringLiteral("Layout/Default/Etikett.lay"), "Etikett");
    TRlyAppCfg cfg;
    const QString reports = paths::withSlash(cfg.ReportDir) + QStringLiteral("Default/");
    const QString labels = paths::withSlash(cfg.LayoutDir) + QStringLiteral("Default/");
    ASSERT_FALSE(QFileInfo::exists(reports + QStringLiteral("002010001.rpf")));

    EXPECT_EQ(InstallShippedLayouts(cfg, installed.path()), 3);
    EXPECT_EQ(read(reports + QStringLiteral("002010001.rpf")), "Meldeliste");
    EXPECT_EQ(read(reports + QStringLiteral("002010002.rpf")), "Startnummern");
    EXPECT_EQ(read(labels + QStringLiteral("Etikett.lay")), "Etikett");
    // The next start copies nothing; a changed factory layout of a new
    // version replaces the old one; the user's own layouts stay untouched.
    QFile own(paths::withSlash(cfg.ReportDir) + QStringLiteral("002010001.rpf"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("eigene");
    own.close();
    EXPECT_EQ(InstallShippedLayouts(cfg, installed.path()), 0);
    ship(QStringLiteral("Report/Default/002010002.rpf"), "Startnummern neu");
    EXPECT_EQ(InstallShippedLayouts(cfg, installed.path()), 1);
    EXPECT_EQ(read(reports + QStringLiteral("002010002.rpf")), "Startnummern neu");
    EXPECT_EQ(read(paths::withSlash(cfg.ReportDir) + QStringLiteral("002010001.rpf")), "eigene");
}

TEST_F(ShippedLayoutsTest, NothingIsCopiedWhereTheProgramFolderIsTheInstallation)
{
    ship(QStringLiteral("Report/Default/002010001.rpf"), "Meldeliste");
    TRlyAppCfg cfg;
    cfg.ReportDir = installed.filePath(QStringLiteral("Report"));
    cfg.LayoutDir = installed.filePath(QStringLiteral("Layout"));
    EXPECT_EQ(InstallShippedLayouts(cfg, installed.path()), 0);
    EXPECT_EQ(InstallShippedLayouts(cfg, QString()), 0);
    EXPECT_EQ(read(installed.filePath(QStringLiteral("Report/Default/002010001.rpf"))), "Meldeliste");
}

TEST_F(ShippedLayoutsTest, AFolderThatCannotBeWrittenIsNamedInTheError)
{
    ship(QStringLiteral("Report/Default/002010001.rpf"), "Meldeliste");
    TRlyAppCfg cfg;
    // A file where the report folder should be.
    QFile blocker(cfg.ReportDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        InstallShippedLayouts(cfg, installed.path());
        ADD_FAILURE() << "no error";
    } catch (const EUserError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Report"))) << e.message().toStdString();
    }
}
