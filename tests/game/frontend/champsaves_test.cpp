// Championship saves: saves.dat's bytes as a save writes them, the reload that keeps the other slots,
// a missing and a wrong-sized file, user-edited slots that must stay hidden, the load back into the
// game state, the slot lines and a save cut short by a full disk. Then the championship page, the
// saved-games page and the no-saved-games page run as screens on the sample disc.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/language.h"
#include "game/frontend/menu.h"
#include "game/frontend/startup.h"
#include "platform/bytes.h"
#include "platform/extensions.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm/testing.h"
#include "tests/fixtures/not_regular.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/disc.h"
#include "tools/makedisc/savewriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr const char* kSaves = "game/saves.dat";

class ChampSaveFile : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        BeginFrontEnd();
        saved = *gpGameInfo;
        info = gpGameInfo;
        *info = GameInfo{};
        SetDefaultGameInfo(info);
        setenv("PLATFORM_MSGBOX", "no", 1);
    }
    void TearDown() override {
        *gpGameInfo = saved;
        BeginFrontEnd();
        unsetenv("PLATFORM_MSGBOX");
        TempDisc::TearDown();
    }
    // A championship under way: every saved field set apart from its neighbours.
    void Championship(int32_t kind) {
        std::memcpy(info->aszPlayerName[0], "ANNA\0XYZWV", 10); // bytes after the name stay out
        info->nChampKind = kind;
        info->bFullChamp = 1;
        info->ChampInfo.nRound = 3;
        info->nChampRace = 8;
        info->ChampInfo.nChampTrack = 4;
        for (int i = 0; i < 16; i++) info->ChampInfo.anChampPoints[i] = int16_t(i * 3 - 5);
        info->aCarChoice[0] = {3, 2};
        info->ChampInfo.byPodium[0] = 4, info->ChampInfo.byPodium[1] = 5, info->ChampInfo.byPodium[2] = 6;
        const uint8_t rewards[4] = {1, 2, 3, 0};
        std::memcpy(info->ChampInfo.abyStageReward, rewards, 4);
        info->ChampInfo.bPlayerHadPole = 1;
        info->ChampInfo.bPlayerHadWin = 0;
    }
    static Bytes Slice(const Bytes& file, int record) {
        return Bytes(file.begin() + record * kSaveSlotBytes, file.begin() + (record + 1) * kSaveSlotBytes);
    }

    GameInfo saved{};
    GameInfo* info = nullptr;
};

using ChampSaveFileDeathTest = ChampSaveFile;

} // namespace

// The record as a save writes it, against the layout written apart by the fixture writer: each
// field at its offset, the name without what followed its terminator, the stamp drawn from three
// numbers of the runtime's generator and its complement at the end.
TEST_F(ChampSaveFile, GoldenBytesOfASavedRecord) {
    Championship(0);
    crt::srand(7);
    ASSERT_EQ(SaveChampionshipToSlot(2, info), 1);
    const Bytes file = Get(kSaves);
    ASSERT_EQ(file.size(), size_t(kSaveFileBytes));

    SaveSlotImage expected;
    expected.stamp = 0xAAC0036Fu; // the generator from seed 7 gives 61, 17422 and 15215
    expected.name = "ANNA";
    expected.champKind = 0;
    expected.fullChamp = 1;
    expected.round = 3;
    expected.champRace = 8;
    expected.champTrack = 4;
    for (int i = 0; i < 16; i++) expected.points[size_t(i)] = i * 3 - 5;
    expected.car = 3;
    expected.gearbox = 2;
    expected.podium = {4, 5, 6};
    expected.stageReward = {1, 2, 3, 0};
    expected.hadPole = 1;
    EXPECT_EQ(Slice(file, 2), EncodeSaveSlot(expected));
    // A few fields by their raw bytes, the stamp's complement among them.
    const Bytes slot = Slice(file, 2);
    EXPECT_EQ(LoadU32(&slot[4]), 0xAAC0036Fu);
    EXPECT_EQ(LoadU32(&slot[392]), ~0xAAC0036Fu);
    EXPECT_EQ(slot[29], 8);
    EXPECT_EQ(LoadI32(&slot[32]), -5);
    EXPECT_EQ(slot[96], 3);
    // The missing file was made with ten empty slots first; the other nine stay so.
    const Bytes empty = EncodeSaveSlot(EmptySaveSlot());
    for (int r = 0; r < 10; r++) {
        if (r == 2) continue;
        EXPECT_EQ(Slice(file, r), empty) << r;
    }
}

// Slot 2 of kind 1 lands at 1980 + 2 x 396 = 2772; the file is read again first, so slots the
// buffer no longer held keep what the file holds.
TEST_F(ChampSaveFile, SlotTwoOfKindOneAt2772KeepsTheOtherSlots) {
    std::array<SaveSlotImage, 10> slots = SampleSaveSlots();
    slots[0].stamp = 0x12345678; // a slot's stamp is the file's, kept untouched
    const Bytes before = EncodeSaveFile(slots);
    Put(kSaves, before);
    MakeEmptySaveSlots(); // the buffer forgot what the file holds
    Championship(1);
    ASSERT_EQ(SaveChampionshipToSlot(2, info), 1);
    const Bytes after = Get(kSaves);
    ASSERT_EQ(after.size(), before.size());
    for (size_t at = 0; at < after.size(); at++) {
        if (at >= 2772 && at < 2772 + 396) continue;
        ASSERT_EQ(after[at], before[at]) << "byte " << at;
    }
    EXPECT_EQ(std::memcmp(&after[2772], "SAV", 4), 0);
    EXPECT_EQ(LoadI32(&after[2772 + 20]), 1);
    EXPECT_EQ(after[2772 + 29], 8);
    EXPECT_EQ(IsSaveSlotUsed(2, 1), 1);
    EXPECT_EQ(IsSaveSlotUsed(2, 0), 0);
}

TEST_F(ChampSaveFile, MissingAndWrongSizedFiles) {
    // No file: ten empty slots, written at once.
    EXPECT_EQ(LoadSaveSlots(), gpSaveSlots);
    EXPECT_EQ(Get(kSaves), EncodeSaveFile(EmptySaveSlots()));
    for (int kind = 0; kind < 2; kind++)
        for (int n = 0; n < 5; n++) EXPECT_EQ(IsSaveSlotUsed(n, kind), 0) << kind << n;

    // A file of 3959 bytes is not read: the buffer keeps the slots it held, the file stays.
    Put(kSaves, EncodeSaveFile(SampleSaveSlots()));
    LoadSaveSlots();
    ASSERT_EQ(IsSaveSlotUsed(1, 0), 1);
    const Bytes shortFile = CorruptSaveFile(SaveCorruption::ShortFile);
    Put(kSaves, shortFile);
    LoadSaveSlots();
    EXPECT_EQ(IsSaveSlotUsed(1, 0), 1);
    EXPECT_EQ(IsSaveSlotUsed(3, 1), 1);
    EXPECT_EQ(Get(kSaves), shortFile);
    // The next save replaces it whole with the buffer and the new slot.
    Championship(0);
    ASSERT_EQ(SaveChampionshipToSlot(0, info), 1);
    const Bytes replaced = Get(kSaves);
    ASSERT_EQ(replaced.size(), size_t(kSaveFileBytes));
    EXPECT_EQ(Slice(replaced, 3), EncodeSaveSlot(SampleSaveSlot(0, 3)));
    EXPECT_EQ(replaced[29], 8);

    // As the process starts the buffer is all zero: nothing in it counts as used.
    Put(kSaves, shortFile);
    ResetChampSaves();
    LoadSaveSlots();
    for (int kind = 0; kind < 2; kind++)
        for (int n = 0; n < 5; n++) EXPECT_EQ(IsSaveSlotUsed(n, kind), 0) << kind << n;
    BuildSaveSlotTexts();
    for (int n = 0; n < 5; n++) EXPECT_STREQ(GetSlotText(n), "") << n;
}

// A saves.dat that is no regular file (a FIFO holding a whole file, a folder, a device) is read as
// a missing one, without waiting on it: ten empty slots, written where the entry can be replaced.
TEST_F(ChampSaveFile, ASaveFileThatIsNoFileCountsAsMissing) {
    setenv("PLATFORM_MSGBOX", "no", 1);
    for (const NotRegularEntry& e : kNotRegularEntries) {
        NotRegularFile entry(e.kind, Host(kSaves), EncodeSaveFile(SampleSaveSlots()));
        ResetChampSaves();
        PlatformTestClearBoxesAndBeeps();
        EXPECT_EQ(LoadSaveSlots(), gpSaveSlots) << e.what;
        for (int kind = 0; kind < 2; kind++)
            for (int n = 0; n < 5; n++) EXPECT_EQ(IsSaveSlotUsed(n, kind), 0) << e.what << kind << n;
        if (e.kind == NotRegularKind::Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(Host(kSaves))) << e.what;
            EXPECT_EQ(PlatformTestMessageBoxCount(), 1) << e.what << ": the save's warning";
        } else {
            // Read only once it is a file: the test must not wait on the FIFO either.
            const bool replaced =
                std::filesystem::is_regular_file(std::filesystem::symlink_status(Host(kSaves)));
            EXPECT_TRUE(replaced) << e.what;
            if (replaced) {
                EXPECT_EQ(Get(kSaves), EncodeSaveFile(EmptySaveSlots())) << e.what;
            }
        }
    }
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
}

// Slot 1 of kind 0 spoilt as an editor might leave it: hidden, not loadable, its line and label
// empty, while slot 3 stays as it was. The unterminated name is shown and loaded cut to 9.
TEST_F(ChampSaveFile, CorruptSlotsAreHiddenOrSafe) {
    struct Case {
        SaveCorruption corruption;
        int32_t used;
    };
    const Case kCases[] = {
        {SaveCorruption::EmptyButFull, 0},     {SaveCorruption::CarOutOfRange, 0},
        {SaveCorruption::UnterminatedName, 1}, {SaveCorruption::NoSignature, 0},
        {SaveCorruption::RaceZero, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.corruption));
        Put(kSaves, CorruptSaveFile(c.corruption));
        LoadSaveSlots();
        info->nChampKind = 0;
        EXPECT_EQ(IsSaveSlotUsed(1, 0), c.used);
        EXPECT_EQ(IsSaveSlotUsed(3, 0), 1);
        BuildSaveSlotTexts();
        EXPECT_NE(std::string(GetSlotText(3)), "");
        const GameInfo before = *info;
        const int32_t loaded = LoadSaveSlot(1, info);
        EXPECT_EQ(loaded, c.used);
        if (!c.used) {
            EXPECT_STREQ(GetSlotText(1), "");
            EXPECT_STREQ(SlotLabel(1), "");
            EXPECT_EQ(std::memcmp(&before, info, sizeof before), 0);
        } else {
            EXPECT_STREQ(SlotLabel(1), "ABCDEFGHI");
            EXPECT_STREQ(info->aszPlayerName[0], "ABCDEFGHI");
        }
    }
}

// Each field just outside the range a slot of kind 0 may hold hides it; the edges of the ranges keep
// it shown.
TEST_F(ChampSaveFile, EveryFieldOutOfRangeHidesTheSlot) {
    struct Case {
        const char* what;
        std::function<void(SaveSlotImage&)> edit;
        int32_t used;
    };
    const std::vector<Case> kCases = {
        {"kind of the other half", [](SaveSlotImage& s) { s.champKind = 1; }, 0},
        {"full 2", [](SaveSlotImage& s) { s.fullChamp = 2; }, 0},
        {"full -1", [](SaveSlotImage& s) { s.fullChamp = -1; }, 0},
        {"round 0", [](SaveSlotImage& s) { s.round = 0; }, 0},
        {"round 6", [](SaveSlotImage& s) { s.round = 6; }, 0},
        {"round 5", [](SaveSlotImage& s) { s.round = 5; }, 1},
        {"race 1", [](SaveSlotImage& s) { s.champRace = 1; }, 1},
        {"race 25", [](SaveSlotImage& s) { s.champRace = 25; }, 1},
        {"race 26", [](SaveSlotImage& s) { s.champRace = 26; }, 0},
        {"race -2", [](SaveSlotImage& s) { s.champRace = -2; }, 0},
        {"track 8", [](SaveSlotImage& s) { s.champTrack = 8; }, 1},
        {"track 9", [](SaveSlotImage& s) { s.champTrack = 9; }, 0},
        {"track -1", [](SaveSlotImage& s) { s.champTrack = -1; }, 0},
        {"car 7", [](SaveSlotImage& s) { s.car = 7; }, 1},
        {"car 8", [](SaveSlotImage& s) { s.car = 8; }, 0},
        {"car -1", [](SaveSlotImage& s) { s.car = -1; }, 0},
        {"gearbox 0", [](SaveSlotImage& s) { s.gearbox = 0; }, 1},
        {"gearbox 2", [](SaveSlotImage& s) { s.gearbox = 2; }, 1},
        {"gearbox 3", [](SaveSlotImage& s) { s.gearbox = 3; }, 0},
        {"reward 3",
         [](SaveSlotImage& s) {
             s.stageReward = {3, 3, 3, 3};
         },
         1},
        {"reward 4", [](SaveSlotImage& s) { s.stageReward[3] = 4; }, 0},
        {"signature without its 0", [](SaveSlotImage& s) { s.signature = "SAVE"; }, 0},
    };
    for (const Case& c : kCases) {
        std::array<SaveSlotImage, 10> slots = SampleSaveSlots();
        c.edit(slots[1]);
        Put(kSaves, EncodeSaveFile(slots));
        LoadSaveSlots();
        EXPECT_EQ(IsSaveSlotUsed(1, 0), c.used) << c.what;
    }
}

// Only kinds 0 and 1 and slots 0-4 have a place: anything else is refused and changes nothing.
TEST_F(ChampSaveFile, KindsAndSlotsOutsideTheFileAreRefused) {
    Put(kSaves, EncodeSaveFile(SampleSaveSlots()));
    LoadSaveSlots();
    EXPECT_EQ(GetSaveSlot(0, 0), gpSaveSlots);
    EXPECT_EQ(GetSaveSlot(4, 1), gpSaveSlots + 9 * 396);
    for (auto [n, kind] : std::vector<std::pair<int, int>>{{0, 2}, {0, -1}, {5, 0}, {-1, 1}}) {
        EXPECT_EQ(GetSaveSlot(n, kind), nullptr) << n << "," << kind;
        EXPECT_EQ(IsSaveSlotUsed(n, kind), 0);
    }
    info->nChampKind = 2;
    const GameInfo before = *info;
    EXPECT_EQ(LoadSaveSlot(1, info), 0);
    EXPECT_EQ(std::memcmp(&before, info, sizeof before), 0);
    BuildSaveSlotTexts();
    for (int n = 0; n < 5; n++) EXPECT_STREQ(GetSlotText(n), "");
    EXPECT_STREQ(SlotLabel(1), "");
    const Bytes file = Get(kSaves);
    EXPECT_EQ(SaveChampionshipToSlot(1, info), 0);
    info->nChampKind = 0;
    EXPECT_EQ(SaveChampionshipToSlot(5, info), 0);
    EXPECT_EQ(SaveChampionshipToSlot(-1, info), 0);
    EXPECT_EQ(Get(kSaves), file);
    EXPECT_STREQ(GetSlotText(7), "");
    EXPECT_STREQ(SlotLabel(-1), "");
}

// A saved championship comes back whole; loading at the first race of a stage (7, 13, 19) starts
// its podium counts afresh.
TEST_F(ChampSaveFile, LoadingRestoresTheChampionshipAndClearsAStagesPodium) {
    Championship(1);
    for (int32_t race : {6, 7, 12, 13, 19, 20}) {
        SCOPED_TRACE(race);
        Championship(1);
        info->nChampRace = race;
        ASSERT_EQ(SaveChampionshipToSlot(4, info), 1);
        GameInfo* loaded = info;
        *loaded = GameInfo{};
        SetDefaultGameInfo(loaded);
        loaded->nChampKind = 1;
        loaded->ChampInfo.bChampStartPending = 1;
        ResetChampSaves();
        LoadSaveSlots();
        ASSERT_EQ(LoadSaveSlot(4, loaded), 1);
        EXPECT_STREQ(loaded->aszPlayerName[0], "ANNA");
        EXPECT_EQ(loaded->nChampKind, 1);
        EXPECT_EQ(loaded->bFullChamp, 1);
        EXPECT_EQ(loaded->ChampInfo.nRound, 3);
        EXPECT_EQ(loaded->nChampRace, race);
        EXPECT_EQ(loaded->ChampInfo.nChampTrack, 4);
        EXPECT_EQ(loaded->ChampInfo.bChampStartPending, 0);
        EXPECT_EQ(loaded->ChampInfo.bChampInProgress, 1);
        for (int i = 0; i < 16; i++) EXPECT_EQ(loaded->ChampInfo.anChampPoints[i], i * 3 - 5);
        EXPECT_EQ(loaded->aCarChoice[0].nCar, 3);
        EXPECT_EQ(loaded->aCarChoice[0].nGearbox, 2);
        const bool newStage = race == 7 || race == 13 || race == 19;
        EXPECT_EQ(loaded->ChampInfo.byPodium[0], newStage ? 0 : 4);
        EXPECT_EQ(loaded->ChampInfo.byPodium[2], newStage ? 0 : 6);
        EXPECT_EQ(loaded->ChampInfo.abyStageReward[2], 3);
        EXPECT_EQ(loaded->ChampInfo.bPlayerHadPole, 1);
        EXPECT_EQ(loaded->ChampInfo.bPlayerHadWin, 0);
    }
}

// The second line of a slot item: length, round, and the points of the player's seat 2 x nCar.
TEST_F(ChampSaveFile, SlotLinesAndLabels) {
    std::array<SaveSlotImage, 10> slots = SampleSaveSlots();
    SaveSlotImage& full = slots[2];
    full = SampleSaveSlot(0, 2);
    full.name = "MAXIMILIAN"; // a tenth character never shows
    full.fullChamp = 1;
    full.champRace = 7;
    full.car = 3;
    full.points[6] = 45;
    slots[1].fullChamp = 0;
    Put(kSaves, EncodeSaveFile(slots));
    LoadSaveSlots();
    info->nChampKind = 0;
    SetLanguage(ENGLISH);
    BuildSaveSlotTexts();
    EXPECT_STREQ(GetSlotText(2), "FULL, ROUND: 7, POINTS: 45");
    EXPECT_STREQ(GetSlotText(1), "SHORT, ROUND: 8, POINTS: 16");
    EXPECT_STREQ(GetSlotText(0), "");
    EXPECT_STREQ(SlotLabel(2), "MAXIMILIA");
    EXPECT_STREQ(SlotLabel(1), "SLOT01");
    EXPECT_STREQ(SlotLabel(4), "");
    SetLanguage(GERMAN);
    BuildSaveSlotTexts();
    EXPECT_STREQ(GetSlotText(2), "VOLL, RUNDE: 7, PUNKTE: 45");
    SetLanguage(ENGLISH);
    // The other kind's slots have their own lines.
    info->nChampKind = 1;
    BuildSaveSlotTexts();
    EXPECT_STREQ(GetSlotText(2), "");
    EXPECT_STREQ(GetSlotText(3), "FULL, ROUND: 15, POINTS: 40");
}

TEST(ChampSaveNames, SlotFileNames) {
    char name[13];
    FormatSlotFileName(name, 0, 1);
    EXPECT_STREQ(name, "savgam01.svt");
    FormatSlotFileName(name, 4, 0);
    EXPECT_STREQ(name, "savgam05.svr");
    FormatSlotFileName(name, 5, 0);
    EXPECT_STREQ(name, "");
}

// A full disk, through the file size limit: the save comes up short, warns, and saves.dat stays as it
// was byte for byte.
TEST_F(ChampSaveFileDeathTest, ShortWriteWarnsAndKeepsTheOldFile) {
    const Bytes before = EncodeSaveFile(SampleSaveSlots());
    Put(kSaves, before);
    auto save = [&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        Championship(0);
        const int32_t saved = SaveChampionshipToSlot(2, info);
        const bool kept = Get(kSaves) == before;
        std::exit(saved == 0 && kept && !Exists("game/saves.dat.tmp") ? 0 : 2);
    };
    EXPECT_EXIT(save(), testing::ExitedWithCode(0),
                Literally("[Run-Time Warning!] KdSaveFile() : Could not create file c:\\game\\saves.dat\n"
                          "Do you want to quit?"));
}

namespace {

// The screens on the sample disc: the front end started as after a race, then the screen machine
// run at 47, 48 and 42 one frame at a time with key presses.
class ChampSaveScreens : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseSampleDisc());
        BeginFrontEnd();
        saved = *gpGameInfo;
        // Every case starts as a fresh installation: no settings left by an earlier one.
        std::filesystem::remove(disc + "/install/BREVANOX.CFG");
        ResetGameInfo();
        info = gpGameInfo;
        SetDefaultGameInfo(info);
        LeaveLanguageFirstMode();
        SetLanguage(ENGLISH);
        info->nLanguage = ENGLISH;
        info->bEffectsOn = 0;
        ResetAll();
        ASSERT_EQ(InitFrontend(info, 0), SCREEN_MAIN_MENU);
        info->nGameMode = CHAMPIONSHIP;
    }
    void TearDown() override {
        Release();
        ReleaseStartedFrontEnd();
        *gpGameInfo = saved;
        FrontEndMachine::TearDown();
    }
    std::string SavesPath() const { return disc + "/install/saves.dat"; }
    void PutSaves(const Bytes& bytes) { ASSERT_EQ(WriteSaveFileTo(disc, bytes), 1); }

    void Release() {
        for (int vk : {VK_RETURN, VK_ESCAPE, VK_UP, VK_DOWN}) keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
    }
    // Frames of the screen until its page stands; the screen it answers meanwhile must be its own.
    void Stand(int32_t screen) {
        ScreenHandler handler = GetScreenHandler(screen);
        ASSERT_NE(handler, nullptr);
        for (int f = 0; f < 60 && !gMenuPageReady; f++) ASSERT_EQ(handler(info), screen) << "frame " << f;
        ASSERT_EQ(gMenuPageReady, 1);
        ASSERT_EQ(handler(info), screen); // one frame standing, nothing held
    }
    // One frame of the screen with the key held, then released.
    int32_t Press(int32_t screen, int vk) {
        keybd_event(BYTE(vk), 0, 0, 0);
        const int32_t next = GetScreenHandler(screen)(info);
        keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        if (next == screen) GetScreenHandler(screen)(info);
        return next;
    }
    std::vector<uint8_t> Shot(const std::string& name) {
        const std::vector<uint8_t> frame = Grab(Back());
        std::copy(gpDisplayState->aPalette, gpDisplayState->aPalette + 256, palette);
        Sheet(name, {frame}, 640, 480, 1, 1);
        return frame;
    }
    static uint32_t Fnv(const std::vector<uint8_t>& frame) {
        uint32_t h = 2166136261u;
        for (uint8_t v : frame) h = (h ^ v) * 16777619u;
        return h;
    }

    GameInfo saved{};
    GameInfo* info = nullptr;
};

} // namespace

TEST_F(ChampSaveScreens, ChampionshipPageLeadsToNewAndLoadAndBack) {
    Stand(SCREEN_CHAMP_NEW_LOAD);
    MenuPage* page = GetChampionshipPage();
    EXPECT_STREQ(page->szTitle, "CHAMPIONSHIP");
    ASSERT_EQ(page->nItems, 2);
    EXPECT_STREQ(page->aItems[0].szLabel, "NEW GAME");
    EXPECT_EQ(page->aItems[0].nIcon, 34);
    EXPECT_EQ(page->aItems[0].nTarget, SCREEN_NEW_CHAMPIONSHIP);
    EXPECT_STREQ(page->aItems[0].pszHelp, "START A NEW CHAMPIONSHIP");
    EXPECT_STREQ(page->aItems[1].szLabel, "LOAD GAME");
    EXPECT_EQ(page->aItems[1].nIcon, 30);
    EXPECT_EQ(page->aItems[1].nTarget, SCREEN_SAVED_GAMES);
    EXPECT_STREQ(page->aItems[1].pszHelp, "LOAD A SAVED CHAMPIONSHIP POSITION");
    EXPECT_EQ(Press(SCREEN_CHAMP_NEW_LOAD, VK_ESCAPE), SCREEN_RACE_MENU);
    Stand(SCREEN_CHAMP_NEW_LOAD);
    EXPECT_EQ(Press(SCREEN_CHAMP_NEW_LOAD, VK_DOWN), SCREEN_CHAMP_NEW_LOAD);
    EXPECT_EQ(Press(SCREEN_CHAMP_NEW_LOAD, VK_RETURN), SCREEN_SAVED_GAMES);
    EXPECT_EQ(gMenuPageReady, 0);
}

// A fresh installation: the no-saved-games page, and saves.dat written with ten empty slots.
TEST_F(ChampSaveScreens, FreshInstallShowsTheNoSavedGamesPage) {
    ASSERT_FALSE(std::filesystem::exists(SavesPath()));
    Stand(SCREEN_SAVED_GAMES);
    EXPECT_EQ(Get("sample/install/saves.dat"), EncodeSaveFile(EmptySaveSlots()));
    const MenuPage* page = GetNoSavedGamesPage();
    EXPECT_STREQ(page->szTitle, "LOAD GAME");
    ASSERT_EQ(page->nItems, 1);
    EXPECT_STREQ(page->aItems[0].szLabel, "NO SAVED GAMES");
    EXPECT_EQ(page->aItems[0].nIcon, 16);
    EXPECT_STREQ(page->aItems[0].pszHelp, "RETURN TO PREVIOUS MENU");
    EXPECT_EQ(Fnv(Shot("champsaves_no_saved_games")), 187150375u);
    // Its one item leads back to the championship page, as Escape does.
    EXPECT_EQ(Press(SCREEN_SAVED_GAMES, VK_RETURN), SCREEN_CHAMP_NEW_LOAD);
    Stand(SCREEN_SAVED_GAMES);
    EXPECT_EQ(Press(SCREEN_SAVED_GAMES, VK_ESCAPE), SCREEN_CHAMP_NEW_LOAD);
}

// Two used slots of kind 1 (the others of kind 0 stay out): shown with their names and second lines,
// the highlight on the last used one; the load of the chosen slot leads to the race start.
TEST_F(ChampSaveScreens, SavedGamesPageListsAndLoadsTheUsedSlots) {
    PutSaves(EncodeSaveFile(SampleSaveSlots()));
    info->nChampKind = 1;
    Stand(SCREEN_SAVED_GAMES);
    const MenuPage* page = GetSavedGamesPage();
    EXPECT_STREQ(page->szTitle, "LOAD GAME");
    EXPECT_EQ(page->nItems, 5);
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        const bool used = n == 1 || n == 3;
        EXPECT_EQ(page->aItems[n].bVisible, used ? 1 : 0);
        EXPECT_EQ(page->aItems[n].nIcon, 30);
        EXPECT_EQ(page->aItems[n].nTarget, SCREEN_LOAD_CHAMPIONSHIP);
        EXPECT_EQ(page->aItems[n].pLeft, nullptr);
        EXPECT_STREQ(page->aItems[n].szLabel, used ? (n == 1 ? "SLOT11" : "SLOT13") : "");
    }
    EXPECT_STREQ(page->aItems[3].pszHelp, "LOAD GAME FROM SLOT 4");
    EXPECT_EQ(page->nSelected, 3);
    EXPECT_STREQ(GetSlotText(1), "FULL, ROUND: 9, POINTS: 16");
    EXPECT_STREQ(GetSlotText(3), "FULL, ROUND: 15, POINTS: 40");
    EXPECT_EQ(Fnv(Shot("champsaves_saved_games")), 580893291u);
    // The second lines below the labels: the plain item's in colour 40, the highlighted one's in the
    // blink colour.
    auto count = [&](int y0, int colour) {
        int n = 0;
        for (int y = y0; y < y0 + 14; y++)
            for (int x = 190; x < 360; x++) n += Pixel(Back(), x, y) == colour;
        return n;
    };
    EXPECT_GT(count(220, kPlainColour), 100);
    EXPECT_GT(count(288, kBlinkColourA), 100);
    EXPECT_EQ(count(220, kBlinkColourA), 0);

    EXPECT_EQ(Press(SCREEN_SAVED_GAMES, VK_UP), SCREEN_SAVED_GAMES);
    EXPECT_EQ(page->nSelected, 1);
    EXPECT_EQ(Press(SCREEN_SAVED_GAMES, VK_RETURN), SCREEN_LOAD_CHAMPIONSHIP);
    EXPECT_EQ(GetScreenHandler(SCREEN_LOAD_CHAMPIONSHIP)(info), SCREEN_START_RACE);
    EXPECT_STREQ(info->aszPlayerName[0], "SLOT11");
    EXPECT_EQ(info->nChampRace, 9);
    EXPECT_EQ(info->ChampInfo.nRound, 2);
    EXPECT_EQ(info->aCarChoice[0].nCar, 3);
    EXPECT_EQ(info->ChampInfo.bChampInProgress, 1);

    // The next visit, through the championship page, lists the file afresh: kind 0 now, with its own
    // two slots.
    info->nChampKind = 0;
    Stand(SCREEN_CHAMP_NEW_LOAD);
    Stand(SCREEN_SAVED_GAMES);
    EXPECT_STREQ(page->aItems[1].szLabel, "SLOT01");
    EXPECT_EQ(page->nSelected, 3);
}
