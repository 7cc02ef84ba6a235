/*
 * Checks reading and writing of INI files, byte for byte where the layout matters. The fixture
 * points PLATFORM_WINDOWS_DIR at an empty folder per test, and bare file names, WIN.INI included,
 * resolve there. Put lays down a file with exact line ends, the profile calls work on it, and Get
 * returns the bytes for comparison. Writes are held to two rules: the new value reads back, and
 * the rest of the file stays as it was.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own Windows folder below the build's state directory.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(BREVANOX_BUILD_DIR) / "state" / "profile-tests" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("PLATFORM_WINDOWS_DIR", folder.c_str(), 1);
    }
    // Binary mode keeps line ends as given, which the tests on layout rely on.
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    std::string Get(const std::string& name) {
        std::ifstream f(folder / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path folder;
};

// Mixes the awkward forms: blanks around key and value, a quoted value, a number followed by text,
// an empty value, and TmpDir in two sections, so that a search running past its section would
// show.
const char kSample[] = "; display settings\r\n"
                       "[Setup95]\r\n"
                       "  TmpDir = C:\\TARRASEK.01~\\  \r\n"
                       "SkipMorvix=Yes\r\n"
                       "Quoted=\" two words \"\r\n"
                       "Count=42 boxes\r\n"
                       "Negative=-7\r\n"
                       "Empty=\r\n"
                       "\r\n"
                       "[Other]\r\n"
                       "TmpDir=elsewhere\r\n";

TEST_F(Profile, ReadsValuesIgnoringCase) {
    Put("SETUP.INF", kSample);
    const std::string file = (folder / "setup.inf").string();
    struct Case {
        const char *section, *key, *def, *want;
    };
    // Blanks around a value are dropped, but those inside quotes stay and the quotes go. A key
    // that is present but empty gives "" and not the default. The default itself loses its
    // trailing blanks, and a null default counts as empty. Text in a comment line does not make a
    // section.
    const Case cases[] = {
        {"Setup95", "TmpDir", "x", "C:\\TARRASEK.01~\\"},
        {"SETUP95", "tmpdir", "x", "C:\\TARRASEK.01~\\"},
        {"other", "TMPDIR", "x", "elsewhere"},
        {"Setup95", "Quoted", "x", " two words "},
        {"Setup95", "Empty", "x", ""},
        {"Setup95", "Missing", "No", "No"},
        {"Setup95", "Missing", "trailing   ", "trailing"},
        {"Setup95", "Missing", nullptr, ""},
        {"Nowhere", "TmpDir", "EMPTY", "EMPTY"},
        {"display settings", "x", "d", "d"},
    };
    for (const Case& c : cases) {
        char out[64];
        // Filled with a visible character, so a missing terminator shows up in the comparison.
        std::memset(out, '#', sizeof(out));
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, out, sizeof(out), file.c_str());
        EXPECT_STREQ(out, c.want) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.want)) << c.section << "/" << c.key;
    }
}

TEST_F(Profile, MissingFileGivesTheDefault) {
    char out[16];
    EXPECT_EQ(GetPrivateProfileStringA("Setup95", "TmpDir", "C:\\T\\", out, sizeof(out), "NOPE.INF"), 5u);
    EXPECT_STREQ(out, "C:\\T\\");
}

TEST_F(Profile, CutsLongValuesToTheBuffer) {
    Put("SETUP.INF", kSample);
    char out[6];
    // Six bytes hold five characters and the terminator, so the value is cut to C:\TA and 5 is
    // returned.
    EXPECT_EQ(GetPrivateProfileStringA("Setup95", "TmpDir", "", out, sizeof(out), "SETUP.INF"), 5u);
    EXPECT_STREQ(out, "C:\\TA");
    EXPECT_EQ(GetPrivateProfileStringA("Setup95", "TmpDir", "", out, 0, "SETUP.INF"), 0u);
}

TEST_F(Profile, ListsSectionsAndKeys) {
    Put("SETUP.INF", kSample);
    char out[128];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", out, sizeof(out), "SETUP.INF");
    // The names each end in a zero and one more zero closes the list. The returned length leaves
    // out that last zero, so n + 1 takes it in: 8 + 6 + 1 = 15 bytes.
    EXPECT_EQ(std::string(out, n + 1), std::string("Setup95\0Other\0\0", 15));
    n = GetPrivateProfileStringA("other", nullptr, "", out, sizeof(out), "SETUP.INF");
    EXPECT_EQ(std::string(out, n + 1), std::string("TmpDir\0\0", 8));
    // Cut short: the list still ends with two zeros.
    n = GetPrivateProfileStringA(nullptr, nullptr, "", out, 6, "SETUP.INF");
    // Two of the six bytes are kept for the closing zeros, which leaves four characters.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(out, 6), std::string("Setu\0\0", 6));
}

TEST_F(Profile, ReadsNumbers) {
    Put("SETUP.INF", kSample);
    EXPECT_EQ(GetPrivateProfileIntA("Setup95", "Count", 5, "SETUP.INF"), 42u);
    // The function returns an unsigned value, so a negative number has to be cast back before
    // comparing.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Setup95", "Negative", 5, "SETUP.INF")), -7);
    // The key exists but its value does not start with a number, so the result is 0; the default
    // is used only when the key is missing.
    EXPECT_EQ(GetPrivateProfileIntA("Setup95", "TmpDir", 5, "SETUP.INF"), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("Setup95", "Missing", 5, "SETUP.INF"), 5u);
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
    struct Case {
        const char *section, *key, *value, *after;
    };
    const char before[] = "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n";
    // A replaced line takes the caller's spelling of the key, while the section header keeps its
    // own. A new key goes after the last line with text, so z=3 lands before the blank line that
    // separates [B]. A null value removes the key and a null key the whole section with its
    // trailing blank line; a new section is set off by a blank line. Removing a key from a missing
    // section succeeds and changes nothing.
    const Case cases[] = {
        {"a", "X", "new", "[A]\r\nX=new\r\n; note\r\n\r\n[B]\r\ny=2\r\n"},
        {"A", "z", "3", "[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"B", "w", "4", "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\nw=4\r\n"},
        {"C", "v", "5", "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nv=5\r\n"},
        {"A", "x", nullptr, "[A]\r\n; note\r\n\r\n[B]\r\ny=2\r\n"},
        {"a", nullptr, nullptr, "[B]\r\ny=2\r\n"},
        {"B", nullptr, nullptr, "[A]\r\nx=1\r\n; note\r\n\r\n"},
        {"C", "v", nullptr, before},
    };
    for (const Case& c : cases) {
        // Restored for every case, so the rows do not depend on their order.
        Put("TEST.INI", before);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, "test.ini"));
        EXPECT_EQ(Get("TEST.INI"), c.after) << c.section << "/" << (c.key ? c.key : "-");
    }
}

TEST_F(Profile, WriteCreatesTheFileAndReadsBack) {
    EXPECT_TRUE(WriteProfileStringA("Tarrasek.W95", "InstallDir", "C:\\TARRASEK\\"));
    // The calls without a file name use WIN.INI. In a new file the section comes first, with no
    // blank line before it.
    EXPECT_EQ(Get("WIN.INI"), "[Tarrasek.W95]\r\nInstallDir=C:\\TARRASEK\\\r\n");
    char out[64];
    GetProfileStringA("TARRASEK.W95", "installdir", "EMPTY", out, sizeof(out));
    EXPECT_STREQ(out, "C:\\TARRASEK\\");
    EXPECT_EQ(GetProfileIntA("Tarrasek.W95", "Nothing", 9), 9u);
    // A file without a final line break gets one before the new key.
    Put("NOBREAK.INI", "[A]\nx=1");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "y", "2", "NOBREAK.INI"));
    // The added lines end in \n alone, following the line end already used in the file and not the
    // \r\n of a new one.
    EXPECT_EQ(Get("NOBREAK.INI"), "[A]\nx=1\ny=2\n");
}

TEST_F(Profile, WrittenKeyReadsBackWhateverTheLineEnds) {
    // Covers \r\n, \n and \r, mixtures of them, and files whose last line has no end. Only reading
    // back is checked, as each file may come out with different line ends.
    const char* files[] = {"[a]\r\nk=v\r\n", "[a]\nk=v\n",    "[a]\rk=v\r",      "[a]\r\nk=v\r",
                           "[a]\nk=v",       "[a]\rk=v\rj=w", "[a]\r\rk=v\n\r\n"};
    for (const char* before : files) {
        Put("ENDS.INI", before);
        EXPECT_TRUE(WritePrivateProfileStringA("a", "NewKey", "value", "ENDS.INI"));
        char out[64];
        GetPrivateProfileStringA("a", "NewKey", "", out, sizeof(out), "ENDS.INI");
        EXPECT_STREQ(out, "value") << Get("ENDS.INI");
        // Checked again after the insertion: a line end misread there could join the new key to
        // the old line.
        GetPrivateProfileStringA("a", "k", "", out, sizeof(out), "ENDS.INI");
        EXPECT_STREQ(out, "v") << Get("ENDS.INI");
        // Replacing a value keeps the keys around it.
        EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "changed", "ENDS.INI"));
        GetPrivateProfileStringA("a", "k", "", out, sizeof(out), "ENDS.INI");
        EXPECT_STREQ(out, "changed") << Get("ENDS.INI");
        GetPrivateProfileStringA("a", "NewKey", "", out, sizeof(out), "ENDS.INI");
        EXPECT_STREQ(out, "value") << Get("ENDS.INI");
    }
}

TEST_F(Profile, BareNamesLiveInTheWindowsFolder) {
    Put("win.ini", "[Tarrasek.W95]\nInstallDir=C:\\GAME\\\n");
    char out[64];
    GetProfileStringA("Tarrasek.W95", "InstallDir", "EMPTY", out, sizeof(out));
    EXPECT_STREQ(out, "C:\\GAME\\");
    // A relative path is not a bare name: it resolves from the current folder.
    fs::current_path(folder);
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "X.INI") << "[S]\nk=here\n";
    GetPrivateProfileStringA("S", "k", "none", out, sizeof(out), "SUB\\x.ini");
    EXPECT_STREQ(out, "here");

    char dir[512];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    EXPECT_EQ(std::string(dir, n), folder.string());
    // A buffer that is too small gives the size needed, terminator included, as against the bare
    // length on success.
    EXPECT_EQ(GetWindowsDirectoryA(dir, 3), folder.string().size() + 1);
    n = GetSystemDirectoryA(dir, sizeof(dir));
    EXPECT_EQ(std::string(dir, n), (folder / "SYSTEM").string());
    // The test never makes SYSTEM itself, so the layer has to create the folder it reports.
    EXPECT_TRUE(fs::is_directory(folder / "SYSTEM"));
}

} // namespace
