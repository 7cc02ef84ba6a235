#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "platform/win32.h"
#include "tests/fixtures/not_regular.h"
#include "tests/game/fixtures/temp_disc.h"

namespace {

using EngineFiles = TempDisc;
using EngineFilesDeathTest = TempDisc;

const std::vector<uint8_t> kFive = {'h', 'e', 'l', 'l', 'o'};

} // namespace

TEST(EngineFolders, BackslashesAsTheShellSetsThem) {
    struct Case {
        const char* given;
        bool cd;
        const char* stored;
    };
    const Case cases[] = {
        {"c:\\game", false, "c:\\game\\"},
        {"c:\\game\\", false, "c:\\game\\"},
        {"d:", true, "d:\\"},
        {"d:\\", true, "d:\\\\"}, // a trailing backslash on the CD folder gives two
    };
    for (const Case& c : cases) {
        if (c.cd)
            SetCdPath(c.given);
        else
            SetHardDrivePath(c.given);
        EXPECT_STREQ(c.cd ? GetCdPath() : GetHardDrivePath(), c.stored) << c.given;
    }
}

TEST(EngineFoldersDeathTest, MissingFolderIsFatal) {
    EXPECT_EXIT(SetHardDrivePath(nullptr), testing::ExitedWithCode(1),
                Literally("[Run-Time Error!] Error : No Hard-Drive path specified"));
    EXPECT_EXIT(SetCdPath(nullptr), testing::ExitedWithCode(1),
                Literally("[Run-Time Error!] Error : No CD path specified"));
}

TEST(EngineFolders, FullPathsMustFit) {
    SetHardDrivePath("c:\\game");
    char out[kFullPathSize];
    std::string longest(kFullPathSize - 1 - 8, 'n'); // with "c:\game\" exactly 263 characters
    EXPECT_TRUE(BuildFullPath(out, longest.c_str(), PATH_HARD_DRIVE));
    EXPECT_EQ(std::strlen(out), size_t(kFullPathSize - 1));
    EXPECT_FALSE(BuildFullPath(out, (longest + "n").c_str(), PATH_HARD_DRIVE));
    EXPECT_EQ(KdGetFileSize((longest + "n").c_str(), PATH_HARD_DRIVE), -1);
    // A folder too long for any full path makes every name on it one that cannot be opened.
    SetCdPath(std::string(kCdFolderLength, 'd').c_str());
    EXPECT_FALSE(BuildFullPath(out, "x", PATH_CD));
    SetCdPath(std::string(kCdFolderLength - 1, 'd').c_str());
    EXPECT_TRUE(BuildFullPath(out, "x", PATH_CD));
    // A name completed by a folder cannot climb out of it.
    SetCdPath("c:\\cd");
    EXPECT_FALSE(BuildFullPath(out, "..\\BREVANOX.CFG", PATH_HARD_DRIVE));
    EXPECT_FALSE(BuildFullPath(out, "DATA\\..\\..\\X", PATH_CD));
    EXPECT_FALSE(BuildFullPath(out, "c:\\X", PATH_CD));
    EXPECT_TRUE(BuildFullPath(out, "DATA\\..\\X", PATH_CD));
    // Any kind but the two folders takes the name as given.
    EXPECT_TRUE(BuildFullPath(out, "c:\\x", 7));
    EXPECT_STREQ(out, "c:\\x");
}

TEST_F(EngineFiles, SizesOfFilesInEveryFolderAndCase) {
    Put("game/data/five.bin", kFive);
    Put("cd/empty.bin", {});
    struct Case {
        const char* name;
        int32_t kind;
        int32_t size;
    };
    const Case cases[] = {
        {"DATA\\FIVE.BIN", PATH_HARD_DRIVE, 5},
        {"data\\five.bin", PATH_HARD_DRIVE, 5},
        {"c:\\game\\Data\\Five.Bin", PATH_AS_GIVEN, 5},
        {"c:\\game\\data\\five.bin", 9, 5},
        {"EMPTY.BIN", PATH_CD, 0},
        {"MISSING.BIN", PATH_CD, -1},
        {"DATA\\FIVE.BIN", PATH_CD, -1},
        {"DATA", PATH_HARD_DRIVE, -1}, // a folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(KdGetFileSize(c.name, c.kind), c.size) << c.name << " kind " << c.kind;
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
}

TEST_F(EngineFiles, LoadsWholeFiles) {
    Put("game/data/five.bin", kFive);
    Put("cd/Empty.Bin", {});
    uint8_t* five = static_cast<uint8_t*>(LoadWholeFile("DATA\\FIVE.BIN", PATH_HARD_DRIVE));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(five, five + 5), kFive);
    EXPECT_EQ(GetLastLoadedSize(), 5u);
    // An empty file is an empty block, not null.
    void* empty = LoadWholeFile("EMPTY.BIN", PATH_CD);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(GetLastLoadedSize(), 0u);
    EXPECT_EQ(FreeMemory(five), 1);
    EXPECT_EQ(FreeMemory(empty), 1);
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
}

TEST_F(EngineFilesDeathTest, FileLargerThanTheHeapIsAReadError) {
    Put("cd/big.bin", std::vector<uint8_t>(2 << 20, 1)); // the test heap holds 1 MB
    EXPECT_EXIT(LoadWholeFile("BIG.BIN", PATH_CD), testing::ExitedWithCode(1),
                Literally("[Run-Time Error!] *** Error reading file 'c:\\cd\\BIG.BIN'"));
}

TEST_F(EngineFilesDeathTest, MissingWholeFileIsFatalWithItsFullPath) {
    EXPECT_EXIT(
        LoadWholeFile("DATA\\NONE.BIN", PATH_CD), testing::ExitedWithCode(1),
        Literally(
            "[Run-Time Error!] *** FILE ERROR ***\nThe file 'c:\\cd\\DATA\\NONE.BIN' could not be opened\n"));
    // A folder given in the host's form shows the whole path in that form, without the disc's
    // backslashes or the one the folder got.
    SetCdPath("/nonexistent/");
    EXPECT_EXIT(LoadWholeFile("FE\\IMAGES\\CORVIAS.PAL", PATH_CD), testing::ExitedWithCode(1),
                Literally("The file '/nonexistent/FE/IMAGES/CORVIAS.PAL' could not be opened\n"));
    SetHardDrivePath("/nonexistent");
    EXPECT_EXIT(LoadWholeFile("SAVES\\GHOST.DAT", PATH_HARD_DRIVE), testing::ExitedWithCode(1),
                Literally("The file '/nonexistent/SAVES/GHOST.DAT' could not be opened\n"));
}

TEST_F(EngineFiles, SavesReplaceTheFileWhole) {
    Put("game/brevanox.cfg", std::vector<uint8_t>(3000, 0xAA));
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // The existing file is found in another case and replaced, not joined by a second one.
    EXPECT_EQ(KdSaveFile("BREVANOX.CFG", PATH_HARD_DRIVE, bytes, sizeof bytes), 1);
    EXPECT_EQ(Get("game/brevanox.cfg"), std::vector<uint8_t>(bytes, bytes + 6));
    EXPECT_FALSE(Exists("game/BREVANOX.CFG"));
    EXPECT_FALSE(Exists("game/BREVANOX.CFG.tmp"));
    // The CD kind writes to the name as given, never into the CD folder.
    EXPECT_EQ(KdSaveFile("c:\\out.dat", PATH_CD, bytes, 3), 1);
    EXPECT_EQ(Get("out.dat"), std::vector<uint8_t>(bytes, bytes + 3));
    EXPECT_FALSE(Exists("cd/out.dat"));
    EXPECT_EQ(KdSaveFile("c:\\zero.dat", PATH_AS_GIVEN, nullptr, 0), 1);
    EXPECT_TRUE(Exists("zero.dat"));
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
}

TEST_F(EngineFiles, UncreatableFileWarnsAndGoesOnWhenAnsweredNo) {
    setenv("PLATFORM_MSGBOX", "no", 1);
    const uint8_t bytes[] = {1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(KdSaveFile("NOFOLDER\\X.DAT", PATH_HARD_DRIVE, bytes, sizeof bytes), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Run-Time Warning!] KdSaveFile() : Could not create file c:\\game\\NOFOLDER\\X.DAT\n"
                   "Do you want to quit?\n");
    EXPECT_FALSE(Exists("game/NOFOLDER"));
}

TEST_F(EngineFilesDeathTest, ShortWriteWarnsAndKeepsTheOldFile) {
    // A full disk, through the file size limit: the write comes up short after 1000 bytes.
    Put("game/brevanox.cfg", std::vector<uint8_t>(1620, 0x11));
    setenv("PLATFORM_MSGBOX", "no", 1);
    auto save = [this] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<uint8_t> record(1620, 0x22);
        int saved = KdSaveFile("BREVANOX.CFG", PATH_HARD_DRIVE, record.data(), 1620);
        bool kept = Get("game/brevanox.cfg") == std::vector<uint8_t>(1620, 0x11);
        std::exit(saved == 0 && kept && !Exists("game/BREVANOX.CFG.tmp") ? 0 : 2);
    };
    EXPECT_EXIT(save(), testing::ExitedWithCode(0),
                Literally("[Run-Time Warning!] KdSaveFile() : Could not create file c:\\game\\BREVANOX.CFG\n"
                          "Do you want to quit?"));
}

// A disc file that is no regular file (a FIFO, a folder, a device) is refused as a missing one is,
// with its name, and nothing waits on it: the size query answers -1, the pack reader null, the whole
// load its fatal error.
TEST_F(EngineFilesDeathTest, ADiscFileThatIsNoFileIsRefusedAsAMissingOne) {
    const std::vector<uint8_t> pack(12, 0); // a pack of no entries waits in the FIFO
    for (const NotRegularEntry& e : kNotRegularEntries) {
        NotRegularFile entry(e.kind, Host("cd/DATA/TRACK.BFP"), pack);
        EXPECT_EQ(KdGetFileSize("DATA\\TRACK.BFP", PATH_CD), -1) << e.what;
        EXPECT_EQ(OpenPack("DATA\\TRACK.BFP", PATH_CD, 0), nullptr) << e.what;
        EXPECT_EQ(PlatformOpenHandleCount(), 0) << e.what;
        EXPECT_EXIT(LoadWholeFile("DATA\\TRACK.BFP", PATH_CD), testing::ExitedWithCode(1),
                    Literally("[Run-Time Error!] *** FILE ERROR ***\n"
                              "The file 'c:\\cd\\DATA\\TRACK.BFP' could not be opened\n"))
            << e.what;
    }
}
