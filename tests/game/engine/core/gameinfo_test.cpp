#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "game/engine/core/gameinfo.h"
#include "platform/win32.h"
#include "game/frontend/recordtables.h"
#include "tests/game/fixtures/display_fixture.h"
#include "tests/fixtures/not_regular.h"
#include "tests/game/fixtures/temp_disc.h"

namespace {

class GameInfoRecord : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        ForgetConfigLoad();
        KeepConfigFile(nullptr);
        RegisterRecordTables(); // as the front end does at start-up
    }
    void TearDown() override {
        KeepConfigFile(nullptr);
        std::error_code ignored; // a case may have left its folder read-only
        std::filesystem::permissions(Host("game"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        SetRecordTablesReset(nullptr);
        TempDisc::TearDown();
    }
    std::vector<uint8_t> Record() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(gpGameInfo);
        return std::vector<uint8_t>(p, p + sizeof(GameInfo));
    }
};

void Put32(std::vector<uint8_t>& image, size_t at, int64_t v) {
    for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(uint64_t(v) >> (8 * i));
}
void Put16(std::vector<uint8_t>& image, size_t at, int v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(unsigned(v) >> 8);
}
int32_t Get32(const std::vector<uint8_t>& image, size_t at) {
    return static_cast<int32_t>(uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 |
                                uint32_t(image[at + 2]) << 16 | uint32_t(image[at + 3]) << 24);
}

// The defaults, written field by field at the offsets of the record's layout table; the record
// tables (828-1483) are left to the front end's defaults and filled by the caller.
std::vector<uint8_t> GoldenDefaults(int resolution, int detail) {
    std::vector<uint8_t> g(1620, 0);
    Put32(g, 0, 0x12345678);
    Put32(g, 12, 1);                                          // nChampRace
    g[20] = 2, g[21] = 7, g[22] = 2;                          // race lengths
    Put32(g, 24, 1);                                          // nLaps
    Put32(g, 44, 1);                                          // bCatchUp
    Put32(g, 52, 1);                                          // nDifficulty
    Put32(g, 68, 1);                                          // nTracksUnlocked
    Put32(g, 172, 1);                                         // nLocalPlayers
    Put32(g, 216, 1);                                         // nSplitLayout
    for (int i = 0; i < 4; i++) Put32(g, 220 + 8 * i + 4, 2); // automatic with reverse on the brake
    const int masks[9] = {0x10, 0x80, 1, 2, 0x1000, 0x2000, 8, 0x20, 0x40};
    const int keys[4][9] = {
        {38, 40, 37, 39, 70, 86, 90, 67, 49},
        {104, 98, 100, 102, 107, 109, 101, 105, 50},
        {38, 40, 37, 39, 160, 161, 90, 67, 51},
        {104, 98, 100, 102, 107, 109, 101, 105, 52},
    };
    for (int i = 0; i < 4; i++) {
        size_t c = 252 + 132 * i;
        Put32(g, c + 0, i);
        Put32(g, c + 4, 2);
        for (int a = 0; a < 9; a++) {
            Put32(g, c + 8 + 4 * a, masks[a]);
            Put32(g, c + 60 + 4 * a, masks[a]);
            Put32(g, c + 96 + 4 * a, keys[i][a]);
        }
        Put32(g, c + 44, 1);
        Put32(g, c + 48, 1);
        Put32(g, c + 56, -1);
    }
    Put32(g, 780, 40);
    Put32(g, 784, 100);
    for (size_t at = 788; at <= 800; at += 4) Put32(g, at, 1); // music, effects, game music, stereo
    Put32(g, 804, resolution);
    Put32(g, 808, detail);
    Put32(g, 1488, 44);
    Put32(g, 1492, 1);
    Put32(g, 1612, 1620);
    Put32(g, 1616, 0x12345678);
    return g;
}

// What the front end's record tables put at 828-1483 of an empty record.
std::vector<uint8_t> RecordTablesOfDefaults() {
    GameInfo tables = {};
    ResetRecordTables(&tables);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&tables);
    return std::vector<uint8_t>(p + 828, p + 1488);
}

std::vector<uint8_t> WithTables(std::vector<uint8_t> image) {
    std::vector<uint8_t> tables = RecordTablesOfDefaults();
    std::copy(tables.begin(), tables.end(), image.begin() + 828);
    return image;
}

} // namespace

TEST_F(GameInfoRecord, DefaultsMatchTheGoldenImage) {
    SetDefaultGameInfo(gpGameInfo);
    std::vector<uint8_t> golden = WithTables(GoldenDefaults(0, 0));
    std::vector<uint8_t> record = Record();
    for (size_t i = 0; i < golden.size(); i++) ASSERT_EQ(record[i], golden[i]) << "byte " << i;
}

TEST_F(GameInfoRecord, DefaultsOnARecordWithTheMagicTouchOnlySizeAndEndMagic) {
    std::vector<uint8_t> pattern(1620);
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    Put32(pattern, 0, 0x12345678);
    std::memcpy(gpGameInfo, pattern.data(), pattern.size());
    SetDefaultGameInfo(gpGameInfo);
    std::vector<uint8_t> expected = pattern;
    Put32(expected, 1612, 1620);
    Put32(expected, 1616, 0x12345678);
    EXPECT_EQ(Record(), expected);
}

TEST_F(GameInfoRecord, DefaultsGoIntoTheRecordGivenNotTheGamesOwn) {
    GameInfo other = {};
    other.dwMagic = kGameInfoMagic;
    SetDefaultGameInfo(&other);
    EXPECT_EQ(other.nSize, 1620);
    EXPECT_EQ(other.dwMagicEnd, kGameInfoMagic);
    EXPECT_EQ(Record(), std::vector<uint8_t>(1620, 0)) << "the game's own record is left alone";
}

TEST(GameInfoDisplay, DefaultsFollowTheDisplay) {
    struct Case {
        int hasDirectDraw, renderMode, videoClass;
        int resolution, detail;
    };
    const Case cases[] = {
        {0, 1, 2, 0, 0}, {0, 4, 6, 0, 0}, {1, 1, 6, 0, 1}, {1, 4, 2, 0, 1},
        {1, 1, 2, 0, 1}, {1, 2, 5, 2, 3}, {1, 4, 3, 2, 3}, {1, 0, 7, 2, 3},
    };
    for (const Case& c : cases) {
        GameInfo record = {};
        record.nResolution = record.nDetail = 9;
        SetDisplayDefaults(&record, c.hasDirectDraw, c.renderMode, c.videoClass);
        EXPECT_EQ(record.nResolution, c.resolution)
            << c.hasDirectDraw << " " << c.renderMode << " " << c.videoClass;
        EXPECT_EQ(record.nDetail, c.detail) << c.hasDirectDraw << " " << c.renderMode << " " << c.videoClass;
    }
}

TEST_F(GameInfoRecord, SaveWritesTheRecordByteForByte) {
    SetDefaultGameInfo(gpGameInfo);
    gpGameInfo->nTrack = 4;
    EXPECT_EQ(SaveConfigFile(gpGameInfo), 1);
    std::vector<uint8_t> file = Get("game/BREVANOX.CFG");
    ASSERT_EQ(file.size(), 1620u);
    EXPECT_EQ(file, Record());
    EXPECT_EQ(Get32(file, 0), 0x12345678);
    EXPECT_EQ(Get32(file, 1612), 1620);
    EXPECT_EQ(Get32(file, 1616), 0x12345678);
}

TEST_F(GameInfoRecord, SaveAnswersWhetherTheFileWasWritten) {
    SetDefaultGameInfo(gpGameInfo);
    setenv("PLATFORM_MSGBOX", "no", 1);
    std::filesystem::remove_all(Host("game"));
    EXPECT_EQ(SaveConfigFile(gpGameInfo), 0) << "no folder to write into";
    EXPECT_FALSE(Exists("game/BREVANOX.CFG"));
    std::filesystem::create_directories(Host("game"));
    EXPECT_EQ(SaveConfigFile(gpGameInfo), 1);
    EXPECT_EQ(Get("game/BREVANOX.CFG"), Record());
}

TEST_F(GameInfoRecord, LoadTakesOnlyAWholeRecordAndOnlyOnce) {
    SetDefaultGameInfo(gpGameInfo);
    const std::vector<uint8_t> defaults = Record();
    std::vector<uint8_t> saved = defaults;
    Put32(saved, 1592, 1); // nSavedPlayers, as every saved game has backed up
    Put32(saved, 28, 6);   // nTrack
    Put32(saved, 160, 3);  // nWeather
    std::vector<uint8_t> noMagic = saved;
    Put32(noMagic, 0, 0);
    std::vector<uint8_t> other = saved;
    Put32(other, 28, 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> file; // empty: no file
        int32_t answer;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"missing", {}, 1, defaults},
        {"1619 bytes", std::vector<uint8_t>(saved.begin(), saved.end() - 1), 1, defaults},
        {"1621 bytes",
         [&] {
             auto f = saved;
             f.push_back(0);
             return f;
         }(),
         1, defaults},
        // A whole record without the magic is not taken either: the defaults would replace it at
        // the next front-end start, and until then it would steer the session.
        {"1620 bytes without the magic", noMagic, 1, defaults},
        {"a valid file", saved, 1, saved},
        // Later loads in the same process change nothing.
        {"a second, valid file", other, 1, saved},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        std::filesystem::remove(Host("game/brevanox.cfg"));
        if (!c.file.empty()) Put("game/brevanox.cfg", c.file);
        EXPECT_EQ(LoadConfigFile(gpGameInfo), c.answer) << c.what;
        EXPECT_EQ(Record(), c.after) << c.what;
    }
    testing::internal::GetCapturedStderr();
}

// A file that is there but unusable (random bytes, cut short, grown) leaves the defaults in place as
// a missing one does; standard error says so, once, with the file's path, and the file is moved to
// BREVANOX.CFG.bad, its bytes as they were, so the next save does not write over them. A program that
// keeps the file (the race runner) leaves it where it is, never writes it, and names itself.
TEST_F(GameInfoRecord, AnUnusableFileKeepsTheDefaultsAndIsKeptAside) {
    SetDefaultGameInfo(gpGameInfo);
    const std::vector<uint8_t> defaults = Record();
    std::vector<uint8_t> random(1620);
    uint32_t x = 12345;
    for (uint8_t& b : random) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* why;
    };
    const Case cases[] = {
        {"random bytes", random, "its first word is not the settings record's mark"},
        {"cut short", std::vector<uint8_t>(defaults.begin(), defaults.begin() + 800),
         "800 bytes, not the 1620 of a settings record"},
        {"empty", {}, "0 bytes, not the 1620 of a settings record"},
    };
    for (int kept = 0; kept <= 1; ++kept)
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (kept ? ", kept" : "");
            std::filesystem::remove(Host("game/BREVANOX.CFG.bad"));
            Put("game/BREVANOX.CFG", c.file);
            ForgetConfigLoad();
            KeepConfigFile(kept ? "racerun" : nullptr);
            testing::internal::CaptureStderr();
            EXPECT_EQ(LoadConfigFile(gpGameInfo), 1) << what;
            EXPECT_EQ(LoadConfigFile(gpGameInfo), 1) << what;
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(Record(), defaults) << what;
            const std::string told =
                "the settings file c:\\game\\BREVANOX.CFG is not usable (" + std::string(c.why) + "): ";
            if (kept) {
                EXPECT_EQ(err,
                          "racerun: " + told + "racerun uses the defaults and leaves the file as it is\n")
                    << what;
                EXPECT_EQ(Get("game/BREVANOX.CFG"), c.file) << what;
                EXPECT_FALSE(Exists("game/BREVANOX.CFG.bad")) << what;
                EXPECT_EQ(SaveConfigFile(gpGameInfo), 1) << what;
                EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << what;
                EXPECT_EQ(Get("game/BREVANOX.CFG"), c.file) << what << ": never written while kept";
            } else {
                EXPECT_EQ(err, "brevanox: " + told +
                                   "the defaults are used, the file is kept as BREVANOX.CFG.bad\n")
                    << what;
                EXPECT_FALSE(Exists("game/BREVANOX.CFG")) << what;
                EXPECT_EQ(Get("game/BREVANOX.CFG.bad"), c.file) << what;
                EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << what;
                EXPECT_EQ(Get("game/BREVANOX.CFG"), defaults) << what;
                EXPECT_EQ(Get("game/BREVANOX.CFG.bad"), c.file) << what << ": the save leaves it";
            }
        }
}

// Each damaged start keeps its file under the next free name: a later one never replaces an earlier
// one, nor whatever else stands under a name (a folder, a file kept by hand).
TEST_F(GameInfoRecord, EveryDamagedFileIsKeptUnderTheNextFreeName) {
    SetDefaultGameInfo(gpGameInfo);
    const std::vector<uint8_t> defaults = Record();
    const std::vector<uint8_t> byHand = {'k', 'e', 'p', 't'};
    std::filesystem::create_directories(Host("game/BREVANOX.CFG.bad2"));
    Put("game/brevanox.cfg.BAD3", byHand);
    struct Start {
        std::vector<uint8_t> file;
        const char* keptAs;
    };
    const Start starts[] = {
        {std::vector<uint8_t>(14, 'a'), "BREVANOX.CFG.bad"},
        {std::vector<uint8_t>(1620, 'b'), "BREVANOX.CFG.bad1"},
        {{}, "BREVANOX.CFG.bad4"},
        {std::vector<uint8_t>(2000, 'd'), "BREVANOX.CFG.bad5"},
    };
    for (const Start& start : starts) {
        Put("game/BREVANOX.CFG", start.file);
        ForgetConfigLoad(); // a new process
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadConfigFile(gpGameInfo), 1) << start.keptAs;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("the file is kept as " + std::string(start.keptAs) + "\n"), std::string::npos)
            << err;
        EXPECT_FALSE(Exists("game/BREVANOX.CFG")) << start.keptAs;
        EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << start.keptAs;
        EXPECT_EQ(Get("game/BREVANOX.CFG"), defaults) << start.keptAs << ": the quit saves as ever";
    }
    for (const Start& start : starts)
        EXPECT_EQ(Get(std::string("game/") + start.keptAs), start.file) << start.keptAs;
    EXPECT_TRUE(std::filesystem::is_directory(Host("game/BREVANOX.CFG.bad2")));
    EXPECT_TRUE(std::filesystem::is_empty(Host("game/BREVANOX.CFG.bad2")));
    EXPECT_EQ(Get("game/brevanox.cfg.BAD3"), byHand);
}

// A damaged file that cannot go aside (every kept name taken, a folder too deep for the longer name, a
// folder the game may not change) stays as it is: the quit leaves it, and only a race started from the
// menus saves over it, which standard error tells. After that the quit saves as ever.
TEST_F(GameInfoRecord, ADamagedFileThatCannotGoAsideIsLeftByTheQuit) {
    SetDefaultGameInfo(gpGameInfo);
    const std::vector<uint8_t> damaged(700, 'x');
    // With c:\ and its backslash 249 characters: BREVANOX.CFG fits in a full path, .bad after it not.
    const std::string deep = std::string(120, 'd') + "\\" + std::string(124, 'e');
    struct Case {
        const char* what;
        std::string folder; // under c:\, host form after the root
        int everyNameTaken;
        int writable; // the menus' save can write
    };
    std::vector<Case> cases = {{"every kept name taken", "game", 1, 1},
                               {"a folder too deep for the kept name", deep, 0, 1}};
    if (geteuid() != 0) cases.push_back({"a read-only folder", "game", 0, 0}); // root writes anywhere
    for (const Case& c : cases) {
        std::string host = c.folder;
        std::replace(host.begin(), host.end(), '\\', '/');
        std::filesystem::remove_all(Host("game"));
        std::filesystem::create_directories(Host(host));
        SetHardDrivePath(("c:\\" + c.folder).c_str());
        if (c.everyNameTaken)
            for (int n = 0; n < 100; ++n)
                Put(host + "/BREVANOX.CFG.bad" + (n ? std::to_string(n) : ""), {uint8_t(n)});
        const std::string cfg = host + "/BREVANOX.CFG";
        Put(cfg, damaged);
        if (!c.writable)
            std::filesystem::permissions(Host(host), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        ForgetConfigLoad();
        SetDefaultGameInfo(gpGameInfo);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadConfigFile(gpGameInfo), 1) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        char shown[kFullPathSize];
        BuildMessagePath(shown, "BREVANOX.CFG", PATH_HARD_DRIVE);
        EXPECT_EQ(err,
                  "brevanox: the settings file " + std::string(shown) +
                      " is not usable (700 bytes, not the 1620 of a settings record): the defaults are used, "
                      "the file could not be set aside: it is left as it is, and only a race started from "
                      "the menus saves over it\n")
            << c.what;
        EXPECT_EQ(Get(cfg), damaged) << c.what;
        gpGameInfo->nTrack = 3;
        EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << c.what;
        EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << c.what;
        EXPECT_EQ(Get(cfg), damaged) << c.what << ": the quit leaves it";
        if (c.writable) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(SaveConfigFile(gpGameInfo), 1) << c.what;
            err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err,
                      "brevanox: the settings file " + std::string(shown) +
                          ", which was not usable, is written over with the settings saved from the menus\n")
                << c.what;
            EXPECT_EQ(Get(cfg), Record()) << c.what;
            gpGameInfo->nTrack = 5;
            testing::internal::CaptureStderr();
            EXPECT_EQ(SaveConfigFileAtQuit(gpGameInfo), 1) << c.what;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
            EXPECT_EQ(Get(cfg), Record()) << c.what << ": saved at the quit as ever";
        } else {
            setenv("PLATFORM_MSGBOX", "no", 1);
            EXPECT_EQ(SaveConfigFile(gpGameInfo), 0) << c.what;
            EXPECT_EQ(Get(cfg), damaged) << c.what;
        }
        std::filesystem::permissions(Host(host), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }
    std::filesystem::create_directories(Host("game"));
}

// A configuration that is no regular file is read as a missing one: nothing waits on it, nothing is
// said, nothing moves it.
TEST_F(GameInfoRecord, AConfigurationThatIsNoFileCountsAsMissing) {
    SetDefaultGameInfo(gpGameInfo);
    const std::vector<uint8_t> defaults = Record();
    std::vector<uint8_t> saved = defaults;
    Put32(saved, 28, 6); // a whole record waits in the FIFO
    for (const NotRegularEntry& e : kNotRegularEntries) {
        NotRegularFile entry(e.kind, Host("game/BREVANOX.CFG"), saved);
        ForgetConfigLoad();
        testing::internal::CaptureStderr();
        EXPECT_EQ(KdGetFileSize("BREVANOX.CFG", PATH_HARD_DRIVE), -1) << e.what;
        EXPECT_EQ(LoadConfigFile(gpGameInfo), 1) << e.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << e.what;
        EXPECT_EQ(Record(), defaults) << e.what;
        EXPECT_FALSE(Exists("game/BREVANOX.CFG.bad")) << e.what;
    }
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
}

TEST_F(GameInfoRecord, FirstValidLoadReplacesTheDefaults) {
    SetDefaultGameInfo(gpGameInfo);
    BackUpRaceSettings(gpGameInfo); // as every saved game has been
    std::vector<uint8_t> saved = Record();
    Put32(saved, 28, 6);
    Put32(saved, 812, -1); // a language not yet chosen stays unchosen
    std::memcpy(&saved[176], "RACER", 6);
    Put("game/Brevanox.Cfg", saved);
    EXPECT_EQ(LoadConfigFile(gpGameInfo), 1);
    EXPECT_EQ(Record(), saved);
}

TEST_F(GameInfoRecord, CraftedFileLoadsWithoutHarm) {
    // Every byte 0xFF but the magic: every indexing field out of range, no string terminated.
    std::vector<uint8_t> crafted(1620, 0xFF);
    Put32(crafted, 0, 0x12345678);
    Put32(crafted, 28, 10);       // nTrack one past the last circuit
    Put32(crafted, 812, 5);       // nLanguage one past Spanish
    Put16(crafted, 1528, 20);     // nState one past the last phase
    Put32(crafted, 220, 8);       // player 1's car: a special car, in range
    Put32(crafted, 252 + 56, 17); // player 1's secondary device: the last entry, in range
    Put("game/BREVANOX.CFG", crafted);
    ASSERT_EQ(LoadConfigFile(gpGameInfo), 1);
    GameInfo d = {};
    SetDefaultGameInfo(&d);
    const GameInfo& r = *gpGameInfo;
    EXPECT_EQ(r.nTrack, d.nTrack);
    EXPECT_EQ(r.nLanguage, d.nLanguage);
    EXPECT_EQ(r.ChampInfo.nState, d.ChampInfo.nState);
    EXPECT_EQ(r.ChampInfo.nRound, d.ChampInfo.nRound);
    EXPECT_EQ(r.ChampInfo.nChampTrack, d.ChampInfo.nChampTrack);
    for (int16_t circuit : r.ChampInfo.anChampOrder) EXPECT_EQ(circuit, 0);
    EXPECT_EQ(r.nGameMode, d.nGameMode);
    EXPECT_EQ(r.nLocalPlayers, 1);
    EXPECT_EQ(r.nResolution, d.nResolution);
    EXPECT_EQ(r.nDetail, d.nDetail);
    EXPECT_EQ(r.nWeather, 0);
    EXPECT_EQ(r.nSavedWeather, 0);
    EXPECT_EQ(r.nTracksUnlocked, 1);
    EXPECT_EQ(r.abyRaceLength[0], 2);
    EXPECT_EQ(r.abyRaceLength[1], 7);
    EXPECT_EQ(r.aCarChoice[0].nCar, 8);
    EXPECT_EQ(r.aCarChoice[1].nCar, 0);
    EXPECT_EQ(r.aCarChoice[1].nGearbox, 2);
    for (int i = 0; i < kPlayerRows; i++) {
        const ControlConfig& c = r.aControlConfig[i];
        EXPECT_EQ(c.nDevice, i);
        EXPECT_EQ(c.nSensitivity, 2);
        EXPECT_EQ(c.nSecondaryDevice, i == 0 ? 17 : -1);
        for (int a = 0; a < kControlActions; a++) EXPECT_EQ(c.anKey[a], d.aControlConfig[i].anKey[a]);
        EXPECT_EQ(r.aszPlayerName[i][9], 0);
    }
    for (const HighScoreEntry& h : r.aHighScores) EXPECT_EQ(h.szName[11], 0);
    for (const LapRecordEntry& l : r.aLapRecords) {
        EXPECT_EQ(l.szName[11], 0);
        EXPECT_EQ(l.szCode[15], 0);
        EXPECT_GE(l.nCar, 0);
        EXPECT_LT(l.nCar, kCarCount);
    }
    for (uint8_t reward : r.ChampInfo.abyStageReward) EXPECT_LE(reward, 3);
    // Fields that index nothing keep what the file said.
    EXPECT_EQ(r.abCheat[3], -1);
    EXPECT_EQ(r.aControlConfig[0].anButtonMask[0], -1);
}

TEST_F(GameInfoRecord, LoadedFileCannotLeaveADemonstrationToRestore) {
    struct Case {
        int32_t savedPlayers, loadedSavedPlayers;
    };
    const Case cases[] = {{0, 1}, {-1, 1}, {5, 1}, {1, 1}, {3, 3}, {4, 4}};
    for (const Case& c : cases) {
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        SetDefaultGameInfo(gpGameInfo);
        std::vector<uint8_t> saved = Record();
        Put32(saved, 820, 1); // bAttractDemo
        Put32(saved, 824, 1); // bDemoInterrupted
        Put32(saved, 1592, c.savedPlayers);
        Put("game/BREVANOX.CFG", saved);
        ForgetConfigLoad();
        ASSERT_EQ(LoadConfigFile(gpGameInfo), 1);
        EXPECT_EQ(gpGameInfo->bAttractDemo, 0) << c.savedPlayers;
        EXPECT_EQ(gpGameInfo->bDemoInterrupted, 0) << c.savedPlayers;
        EXPECT_EQ(gpGameInfo->nSavedPlayers, c.loadedSavedPlayers) << c.savedPlayers;
        RestoreRaceSettings(gpGameInfo);
        EXPECT_EQ(gpGameInfo->nLocalPlayers, c.loadedSavedPlayers) << c.savedPlayers;
    }
}

TEST_F(GameInfoRecord, DemonstrationRaceGivesTheUsersSettingsBack) {
    SetDefaultGameInfo(gpGameInfo);
    GameInfo& g = *gpGameInfo;
    g.nTrack = 5, g.nWeather = 3, g.nLocalPlayers = 2, g.aCarChoice[0].nCar = 7;
    g.ChampInfo.nRound = 3, g.ChampInfo.nState = 6;
    const std::vector<uint8_t> before = Record();
    BackUpRaceSettings(&g);
    EXPECT_EQ(g.nSavedTrack, 5);
    EXPECT_EQ(g.nSavedWeather, 3);
    g.nTrack = 9, g.nWeather = 5, g.nLocalPlayers = 1, g.aCarChoice[0].nCar = 2;
    g.ChampInfo.nRound = 1, g.ChampInfo.nState = 12;
    RestoreRaceSettings(&g);
    std::vector<uint8_t> after = Record();
    // Everything but the saved copies is as before the race.
    std::fill(after.begin() + 1584, after.begin() + 1604, 0);
    EXPECT_EQ(after, before);
}

TEST_F(GameInfoRecord, KeyBindingsGoToTheirRow) {
    SetDefaultGameInfo(gpGameInfo);
    SetKeyBinding(2, 8, 77);
    EXPECT_EQ(gpGameInfo->aControlConfig[2].anKey[8], 77);
    const std::vector<uint8_t> before = Record();
    SetKeyBinding(4, 0, 1); // rows and actions outside the table do nothing
    SetKeyBinding(0, 9, 1);
    SetKeyBinding(-1, 0, 1);
    SetDefaultKeyBindings(4);
    EXPECT_EQ(Record(), before);
    SetDefaultKeyBindings(2);
    EXPECT_EQ(gpGameInfo->aControlConfig[2].anKey[8], 51);
}

namespace {
using GameInfoOverOpenDisplay = DisplayMachine;
PALETTEENTRY gFrontEndPalette[256];
} // namespace

// The front end opens its display before it sets the defaults, so the race display mode and the
// detail come from that display: software only (render mode 1, or no 3D card) gives 320x240 at
// detail 1, a 3D card with 4 MB of video memory 640x480 at detail 3.
TEST_F(GameInfoOverOpenDisplay, DefaultsFollowTheOpenDisplay) {
    struct Case {
        const char* renderMode;
        int hardware3D;
        int32_t resolution, detail;
    };
    const Case kCases[] = {{"0", 1, 2, 3}, {"3", 1, 2, 3}, {"1", 1, 0, 1}, {"0", 0, 0, 1}};
    for (const Case& c : kCases) {
        PlatformDisplayMachine m = Machine(1, 4u << 20);
        StandardModes(m.aDrivers[0], 8);
        m.aDrivers[0].bHardware3D = c.hardware3D;
        PlatformDDrawConfigure(m);
        RenderMode(c.renderMode);
        ASSERT_EQ(OpenDisplay(gFrontEndPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1), 1);
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        SetDefaultGameInfo(gpGameInfo);
        EXPECT_EQ(gpGameInfo->nResolution, c.resolution) << c.renderMode << " " << c.hardware3D;
        EXPECT_EQ(gpGameInfo->nDetail, c.detail) << c.renderMode << " " << c.hardware3D;
        ResetDisplayModule();
        PlatformDDrawReset();
    }
}
