// GoogleTest main for every test program: an offscreen QApplication, so that
// widgets, fonts and the clipboard work without a display. A Qt warning
// fails the test that caused it (support/QtWarnings.h).

#include "support/QtWarnings.h"

#include <QApplication>

#include <gtest/gtest.h>

// Under AddressSanitizer freed memory is filled (up to 4 KiB of each block):
// the sanitizer checks the reads of our own code, but not those inside Qt's
// libraries, which are not built with it. A reference kept into a container
// that grew since (a QString of a QHash that moved its nodes) is read by Qt's
// code as the bytes it left behind, mostly still a valid string, and the
// fault goes unnoticed; over filled memory the same read fails at once, with
// the line that kept the reference. `make sanitize` gives the same option to
// every process it starts (peers too); options in ASAN_OPTIONS apply over it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RDESK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RDESK_ADDRESS_SANITIZER 1
#endif

#ifdef RDESK_ADDRESS_SANITIZER
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "max_free_fill_size=4096";
}
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rdesk::test::InstallQtWarningCheck();
    return RUN_ALL_TESTS();
}
