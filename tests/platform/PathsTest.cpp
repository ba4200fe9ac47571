/*
 * Checks how folder and file names are put together: the program folder follows the test folder,
 * files are found whatever their case, and a trailing separator is added or removed without
 * doubling it.
 */
#include "platform/Paths.h"

#include "support/TestFolder.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace rdesk;

TEST(Paths, ProgramFolderIsOverriddenByTestsAndNamesMatchWithoutCase)
{
    test::TestFolder dir;
    EXPECT_EQ(paths::programFolder(), dir.path());
    dir.write("RDESK3.INI", "x");
    EXPECT_EQ(paths::findCaseInsensitive(dir.path(), "rdesk3.ini"), QDir(dir.path()).filePath("RDESK3.INI"));
    // Without a match the asked name comes back in the folder, so the result is a usable path
    // either way.
    EXPECT_EQ(paths::findCaseInsensitive(dir.path(), "none.ini"), QDir(dir.path()).filePath("none.ini"));
    EXPECT_EQ(paths::withSlash("/a"), "/a/");
    EXPECT_EQ(paths::withSlash("/a/"), "/a/");
}

TEST(Paths, TrailingSeparatorsAreAddedOrRemovedInOnePlace)
{
    // A backslash at the end counts as a separator, so nothing is added; an empty text becomes
    // "/".
    const std::pair<const char *, const char *> withSlash[] = {
        {"/a", "/a/"}, {"/a/", "/a/"}, {"C:\\Daten\\", "C:\\Daten\\"}, {"", "/"}};
    for (const auto &[in, out] : withSlash)
        EXPECT_EQ(paths::withSlash(in), out) << in;
    // Repeated separators all go, but a lone "/" stays, since without it the root would become an
    // empty path.
    const std::pair<const char *, const char *> withoutSlash[] = {
        {"/a", "/a"}, {"/a/", "/a"}, {"/a//", "/a"}, {"C:\\Daten\\", "C:\\Daten"}, {"/", "/"}, {"", ""}};
    for (const auto &[in, out] : withoutSlash)
        EXPECT_EQ(paths::withoutSlash(in), out) << in;
}
