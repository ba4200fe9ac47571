// GoogleTest main for every test program: an offscreen QApplication, so that
// widgets, fonts and the clipboard work without a display. A Qt warning
// fails the test that caused it (support/QtWarnings.h).

#include "support/QtWarnings.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rdesk::test::InstallQtWarningCheck();
    return RUN_ALL_TESTS();
}
