/*
 * Checks folder, attribute, current-folder and copy or move calls of the Win32 layer against a
 * real folder on the host. The fixture empties a folder per test and points PLATFORM_C_DRIVE at
 * it, so a name such as C:\A.TXT lands at folder / "A.TXT". Tests act through one side and check
 * through the other: they make files with std::filesystem and query them by DOS name, or call the
 * Win32 function and look at the disk.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

class Directories : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so tests do not see each other's files;
        // leftovers of an earlier run go before the folder is made again.
        folder = fs::path(BREVANOX_BUILD_DIR) / "state" / "directories-tests" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("PLATFORM_C_DRIVE", folder.c_str(), 1);
    }
    // Reads the raw bytes below the drive folder; a missing file gives an empty string, so absence
    // is checked with fs::exists instead.
    std::string Read(const char* name) {
        std::ifstream f(folder / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path folder;
};

TEST_F(Directories, OpenFileTestsExistence) {
    fs::create_directories(folder / "TARRASEK");
    std::ofstream(folder / "TARRASEK" / "touch.exe") << "MZ";
    struct Case {
        const char* name;
        HFILE want;
        WORD error;
    };
    // The file on disk is touch.exe, so the first two rows also prove matching without regard to
    // case. A missing file reports 2, while a folder exists but is refused with 5.
    const Case cases[] = {
        {"C:\\TARRASEK\\TOUCH.EXE", 1, 0},          {"c:\\tarrasek\\Touch.Exe", 1, 0},
        {"C:\\TARRASEK\\NONE.EXE", HFILE_ERROR, 2}, {"C:\\TARRASEK", HFILE_ERROR, 5},
        {"EMPTYTOUCH.EXE", HFILE_ERROR, 2},
    };
    for (const Case& c : cases) {
        // A fresh zeroed record for each case keeps an error code of the previous one from passing
        // the check.
        OFSTRUCT record{};
        EXPECT_EQ(OpenFile(c.name, &record, OF_EXIST), c.want) << c.name;
        EXPECT_EQ(record.nErrCode, c.error) << c.name;
        EXPECT_EQ(record.cBytes, sizeof(OFSTRUCT));
    }
    OFSTRUCT record{};
    // OF_PARSE only fills in the path and returns 0; the later OF_DELETE still finds the file.
    EXPECT_EQ(OpenFile("C:\\TARRASEK\\TOUCH.EXE", &record, OF_PARSE), 0);
    EXPECT_STREQ(record.szPathName, "C:\\TARRASEK\\TOUCH.EXE");
    EXPECT_EQ(OpenFile("C:\\TARRASEK\\TOUCH.EXE", &record, OF_READ), HFILE_ERROR);
    EXPECT_EQ(OpenFile("C:\\TARRASEK\\TOUCH.EXE", &record, OF_DELETE), 1);
    EXPECT_FALSE(fs::exists(folder / "TARRASEK" / "touch.exe"));
}

TEST_F(Directories, MakesAndRemovesFolders) {
    EXPECT_TRUE(CreateDirectoryA("C:\\TARRASEK.01~\\", nullptr));
    EXPECT_TRUE(fs::is_directory(folder / "TARRASEK.01~"));
    // The same folder in another case and without the closing backslash counts as existing (183).
    // A missing parent gives 3 instead, since parents are not created on the way.
    EXPECT_FALSE(CreateDirectoryA("c:\\tarrasek.01~", nullptr));
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_FALSE(CreateDirectoryA("C:\\NO\\SUCH\\", nullptr));
    EXPECT_EQ(GetLastError(), 3u);
    EXPECT_EQ(GetFileAttributesA("C:\\TARRASEK.01~"), FILE_ATTRIBUTE_DIRECTORY);
    std::ofstream(folder / "TARRASEK.01~" / "A.DLL") << "a";
    EXPECT_EQ(GetFileAttributesA("C:\\TARRASEK.01~\\a.dll"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\NOTHING"), INVALID_FILE_ATTRIBUTES);
    // The folder still holds A.DLL, so removal must fail until that file is deleted.
    EXPECT_FALSE(RemoveDirectoryA("C:\\TARRASEK.01~"));
    EXPECT_TRUE(DeleteFileA("C:\\TARRASEK.01~\\A.DLL"));
    EXPECT_FALSE(DeleteFileA("C:\\TARRASEK.01~\\A.DLL"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\TARRASEK.01~"));

    char temp[512];
    DWORD n = GetTempPathA(sizeof(temp), temp);
    ASSERT_GT(n, 1u);
    // The temporary folder comes back as a host path with its closing slash, and n does not count
    // the terminator, so temp[n - 1] is the last character.
    EXPECT_EQ(temp[n - 1], '/');
    EXPECT_TRUE(fs::is_directory(temp));
    char cwd[512];
    n = GetCurrentDirectoryA(sizeof(cwd), cwd);
    EXPECT_EQ(std::string(cwd, n), fs::current_path().string());
    // With too little room the call returns the size needed, the terminator included: n characters
    // need n + 1.
    EXPECT_EQ(GetCurrentDirectoryA(1, cwd), n + 1);
}

TEST_F(Directories, ChangesTheCurrentFolder) {
    fs::create_directories(folder / "VXSAVES");
    std::ofstream(folder / "VXSAVES" / "note.txt") << "x";
    // The current folder belongs to the whole process, so the test keeps the old one and goes back
    // to it at the end.
    char before[1024];
    DWORD n = GetCurrentDirectoryA(sizeof(before), before);
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\vxsaves"));
    char now[1024];
    n = GetCurrentDirectoryA(sizeof(now), now);
    // The host reports its current folder with links resolved, hence the canonical form on the
    // expected side.
    EXPECT_EQ(fs::path(std::string(now, n)), fs::canonical(folder / "VXSAVES"));
    EXPECT_NE(GetFileAttributesA("NOTE.TXT"), INVALID_FILE_ATTRIBUTES); // relative names start here now
    EXPECT_FALSE(SetCurrentDirectoryA("c:\\missing"));
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_FALSE(SetCurrentDirectoryA("note.txt"));
    EXPECT_EQ(GetLastError(), 267u);
    EXPECT_FALSE(SetCurrentDirectoryA(""));
    ASSERT_TRUE(SetCurrentDirectoryA(before)); // a folder GetCurrentDirectoryA gave goes back as it is
    n = GetCurrentDirectoryA(sizeof(now), now);
    EXPECT_EQ(std::string(now, n), std::string(before));
}

TEST_F(Directories, CopiesAndMovesFiles) {
    std::ofstream(folder / "A.TXT") << "first";
    std::ofstream(folder / "B.TXT") << "second";
    // TRUE forbids overwriting: the call fails with 80 and B.TXT keeps its bytes.
    EXPECT_FALSE(CopyFileA("C:\\A.TXT", "C:\\B.TXT", TRUE));
    EXPECT_EQ(GetLastError(), 80u);
    EXPECT_EQ(Read("B.TXT"), "second");
    EXPECT_TRUE(CopyFileA("C:\\a.txt", "C:\\B.TXT", FALSE));
    EXPECT_EQ(Read("B.TXT"), "first");
    EXPECT_FALSE(CopyFileA("C:\\NONE.TXT", "C:\\C.TXT", FALSE));
    EXPECT_FALSE(fs::exists(folder / "C.TXT"));

    // B.TXT must differ from A.TXT again, or a replaced target could not be told from an untouched
    // one.
    std::ofstream(folder / "B.TXT") << "third";
    EXPECT_FALSE(MoveFileA("C:\\A.TXT", "C:\\B.TXT"));
    EXPECT_EQ(Read("A.TXT"), "first");
    EXPECT_TRUE(MoveFileExA("C:\\A.TXT", "C:\\B.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read("B.TXT"), "first");
    EXPECT_FALSE(fs::exists(folder / "A.TXT"));
    EXPECT_TRUE(MoveFileA("C:\\B.TXT", "C:\\D.TXT"));
    EXPECT_EQ(Read("D.TXT"), "first");
    EXPECT_FALSE(MoveFileExA("C:\\D.TXT", "C:\\E.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));
}

} // namespace
