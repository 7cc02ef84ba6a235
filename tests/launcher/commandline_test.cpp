/*
 * Checks the setup command line built from a program path and a folder against exact strings, and
 * its cut to a small buffer.
 */
#include <gtest/gtest.h>
#include <string>

#include "launcher/setuplauncher.h"

namespace {

// Each line read back by the C runtime's rules gives the program and the folder unchanged.
TEST(SetupCommandLine, KeepsProgramAndFolderWhole) {
    struct Case {
        const char *program, *folder, *want;
    };
    // An argument is quoted when empty or holding a blank or a quote; a backslash before the
    // closing quote is doubled, or it would escape that quote.
    const Case cases[] = {
        {"C:\\TARRASEK.01~\\SETUP95.EXE", "D:\\DISC\\", "C:\\TARRASEK.01~\\SETUP95.EXE D:\\DISC\\"},
        {"C:\\TARRASEK.01~\\SETUP95.EXE", "D:\\", "C:\\TARRASEK.01~\\SETUP95.EXE D:\\"},
        {"C:\\SET UP\\SETUP95.EXE", "D:\\DISC\\", "\"C:\\SET UP\\SETUP95.EXE\" D:\\DISC\\"},
        {"C:\\T\\SETUP95.EXE", "D:\\MY DISC\\", "C:\\T\\SETUP95.EXE \"D:\\MY DISC\\\\\""},
        {"C:\\T\\SETUP95.EXE", "/mnt/my disc/", "C:\\T\\SETUP95.EXE \"/mnt/my disc/\""},
        {"C:\\T\\SETUP95.EXE", "/mnt/odd\"name/", "C:\\T\\SETUP95.EXE \"/mnt/odd\\\"name/\""},
        {"C:\\T\\SETUP95.EXE", "", "C:\\T\\SETUP95.EXE \"\""},
    };
    for (const Case& c : cases) {
        char line[128];
        BuildSetupCommandLine(c.program, c.folder, line, sizeof(line));
        EXPECT_STREQ(line, c.want) << c.folder;
    }
    char small[8];
    // Room for seven characters and the terminator.
    BuildSetupCommandLine("C:\\T\\SETUP95.EXE", "D:\\DISC\\", small, sizeof(small));
    EXPECT_STREQ(small, "C:\\T\\SE");
}

} // namespace
