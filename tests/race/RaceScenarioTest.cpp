// A small relay race (five categories, a few dozen teams) run through the
// program from an empty program folder to the result lists; every team's
// time, status and place equals what the generated data give.

#include "race/RaceScenario.h"

#include "RaceCards.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace rdesk::race {
namespace {

TEST(RaceScenario, ASmallRelayRunsThroughTheProgramAndGivesTheResultsOfItsData)
{
    const QString dtd = QDir(QStringLiteral(RDESK_REF_DIR)).filePath(QStringLiteral("iof/IOFdata.dtd"));
    ASSERT_TRUE(QFileInfo::exists(dtd)) << "the IOF DTD is missing: " << dtd.toStdString()
                                        << " (reference data ../shared/ref)";
    QTemporaryDir folder;
    TScenarioOptions options;
    options.Size = TRaceSize::Small();
    options.Folder = folder.path();
    options.RefDir = QStringLiteral(RDESK_REF_DIR);
    options.ResourcesDir = QStringLiteral(RDESK_RESOURCES_DIR);
    options.ScreenshotDir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    options.StepDone = [](const QString &step, double ms) {
        std::cout << "[race] " << step.toStdString() << ": " << ms << " ms" << std::endl;
    };
    const TScenarioReport report = RunScenario(options);
    EXPECT_TRUE(report.Problems.isEmpty()) << report.Problems.join(QLatin1Char('\n')).toStdString() << "\nmessages:\n"
                                           << report.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.Compared, report.Teams);
    EXPECT_EQ(report.Differences, 0);
    EXPECT_EQ(report.RestartDifferences, 0);
    EXPECT_GT(report.RestartCompared, 0);
    EXPECT_EQ(report.CardsEntered, report.Cards);
    // The race had what a race has.
    EXPECT_GT(report.Day.Mispunches, 0);
    EXPECT_GT(report.Day.SharedChips, 0);
    EXPECT_GT(report.Day.Spares, 0);
    EXPECT_EQ(report.Day.LostChips, 1);
}

// The same race with the cards read at the finish desk processes over the
// simulated station (the desk killed and started again once), the lost
// chip's finish typed at the manual desk and the automatic printing running.
TEST(RaceScenario, TheSameRaceReadAtTheFinishDesksGivesTheSameResults)
{
    const QString dtd = QDir(QStringLiteral(RDESK_REF_DIR)).filePath(QStringLiteral("iof/IOFdata.dtd"));
    ASSERT_TRUE(QFileInfo::exists(dtd)) << "the IOF DTD is missing: " << dtd.toStdString()
                                        << " (reference data ../shared/ref)";
    QTemporaryDir folder;
    TScenarioOptions options;
    options.Size = TRaceSize::Small();
    options.Folder = folder.path();
    options.RefDir = QStringLiteral(RDESK_REF_DIR);
    options.ResourcesDir = QStringLiteral(RDESK_RESOURCES_DIR);
    options.Printouts = false;
    options.RaceDay = RunRaceDay;
    options.RaceDaySpeed = 2000;
    options.AutoPrintSecs = 1800;
    options.StepDone = [](const QString &step, double ms) {
        std::cout << "[race] " << step.toStdString() << ": " << ms << " ms" << std::endl;
    };
    const TScenarioReport report = RunScenario(options);
    EXPECT_TRUE(report.Problems.isEmpty()) << report.Problems.join(QLatin1Char('\n')).toStdString() << "\nmessages:\n"
                                           << report.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.Compared, report.Teams);
    EXPECT_EQ(report.Differences, 0);
    EXPECT_EQ(report.RestartDifferences, 0);
    EXPECT_EQ(report.CardsEntered, report.Cards);
    EXPECT_GT(report.RaceDayPhases, 1);
    EXPECT_EQ(report.RaceDayFigures.Restarts, 1);
    EXPECT_EQ(report.RaceDayFigures.ManualTyped, 1);
    EXPECT_GE(report.RaceDayFigures.AutoPrints, 1);
    EXPECT_TRUE(report.RaceDayFigures.Boxes.isEmpty()) << report.RaceDayFigures.Boxes.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace rdesk::race
