// The track choice: which circuits can be browsed and chosen and how its arrows show that, the page's
// length and weather lines, where Return and Escape lead, the models' pack refused when it is short,
// and the preview on the sample disc: drawn only inside its window, turning, lit by lock state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/engine/core/texts.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/frontend/feimages.h"
#include "game/frontend/trackselect.h"
#include "tests/game/frontend/screen_fixture.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/kd3dwriter.h"

namespace {

// One row a configuration: per track 0-9, whether it can be chosen ('1') and the right arrow ('L' lit,
// 'D' dim, '-' absent); the browse limit.
struct LockCase {
    int32_t unlocked;
    int cheat; // 0, 16 or 18
    const char* chosen;
    const char* right;
    int32_t limit;
};
constexpr LockCase kLockCases[] = {
    {1, 0, "1100000000", "LLLLLLLLD-", 8},  {8, 0, "1111111110", "LLLLLLLLD-", 8},
    {9, 0, "1111111111", "LLLLLLLLL-", 9},  {1, 16, "0100000000", "LLLLLLLLD-", 8},
    {9, 16, "0101100110", "LLLLLLLLL-", 9}, {1, 18, "1111111111", "LLLLLLLLL-", 8},
    {8, 18, "1111111111", "LLLLLLLLL-", 8},
};

char ArrowLetter(int32_t variant) {
    return variant == kArrowLit ? 'L' : variant == kArrowDim ? 'D' : '-';
}

} // namespace

TEST(TrackChoice, UnlockingBrowseLimitAndArrowsByTracksUnlockedAndCheats) {
    for (const LockCase& c : kLockCases) {
        GameInfo info{};
        info.nTracksUnlocked = c.unlocked;
        if (c.cheat) info.abCheat[c.cheat] = 1;
        std::string chosen, right;
        for (int32_t t = 0; t < kTrackCount; t++) {
            chosen += IsTrackUnlocked(t, &info) ? '1' : '0';
            right += ArrowLetter(TrackRightArrow(t, &info));
            EXPECT_EQ(TrackLeftArrow(t), t == 0 ? kArrowNotDrawn : kArrowLit) << t;
        }
        const std::string what = std::to_string(c.unlocked) + " unlocked, cheat " + std::to_string(c.cheat);
        EXPECT_EQ(chosen, c.chosen) << what;
        EXPECT_EQ(right, c.right) << what;
        EXPECT_EQ(TrackBrowseLimit(&info), c.limit) << what;
    }
    GameInfo info{};
    info.nTracksUnlocked = 3;
    RaiseTracksUnlocked(2, &info);
    EXPECT_EQ(info.nTracksUnlocked, 3);
    RaiseTracksUnlocked(7, &info);
    EXPECT_EQ(info.nTracksUnlocked, 7);
}

TEST(TrackChoice, LengthInMilesAndKilometres) {
    struct Case {
        int32_t km, metres, whole, hundredths;
    };
    const Case kCases[] = {
        {0, 3624, 2, 26}, {1, 3624, 3, 62}, {0, 1600, 1, 0}, {1, 1930, 1, 93}, {0, 0, 0, 0}, {0, 4020, 2, 51},
    };
    for (const Case& c : kCases) {
        int32_t whole = -1, hundredths = -1;
        LengthFigures(c.km, c.metres, &whole, &hundredths);
        EXPECT_EQ(whole, c.whole) << c.metres << (c.km ? " km" : " miles");
        EXPECT_EQ(hundredths, c.hundredths) << c.metres << (c.km ? " km" : " miles");
    }
    GameInfo info{};
    SetLanguage(ENGLISH);
    TrackTextLines lines;
    BuildTrackTextLines(&lines, 1, &info);
    EXPECT_STREQ(lines.aLine[0], "LOCATION: WESTFELL");
    EXPECT_STREQ(lines.aLine[1], "LENGTH: 2.26 MILES");
    EXPECT_EQ(lines.bKilometres, 0);
    SetLanguage(FRENCH);
    BuildTrackTextLines(&lines, 1, &info);
    EXPECT_NE(std::string(lines.aLine[1]).find(" 3.62 KM"), std::string::npos) << lines.aLine[1];
    EXPECT_EQ(lines.bKilometres, 1);
    SetLanguage(ENGLISH);
}

TEST(TrackChoice, WeatherLineSaysOvercastForTheCloudyDefaultOfTracksZeroAndEight) {
    SetLanguage(ENGLISH);
    struct Case {
        int32_t track, weather;
        const char* line;
    };
    const Case kCases[] = {
        {0, 0, "WEATHER : OVERCAST"}, {8, 0, "WEATHER : OVERCAST"}, {2, 0, "WEATHER : CLOUDY"},
        {0, 2, "WEATHER : CLOUDY"},   {1, 0, "WEATHER : STORM"},    {4, 0, "WEATHER : SUNNY"},
        {8, 3, "WEATHER : RAIN"},
    };
    for (const Case& c : kCases) {
        GameInfo info{};
        info.nWeather = c.weather;
        char line[kWeatherLineSize];
        WeatherLine(line, c.track, &info);
        EXPECT_STREQ(line, c.line) << c.track << " " << c.weather;
        EXPECT_EQ(TrackWeather(c.track, &info), c.weather ? c.weather : gTrackInfo[c.track].nDefaultWeather);
    }
}

namespace {

class TrackSelect : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        screen = SCREEN_TRACK_SELECT;
        info->nGameMode = SINGLE_RACE;
        info->nTracksUnlocked = 1;
        info->nTrack = 0;
    }
    // The screen entered and standing.
    void Enter() {
        SetMenuPageReady(0);
        UntilStanding();
        Frame();
    }
    // The back buffer inside (or outside) the preview window at the standing origin.
    static bool InWindow(int x, int y) {
        int32_t ox = 33, oy = 15;
        return x >= ox + kPreviewX && x < ox + kPreviewX + kPreviewWidth && y >= oy + kPreviewY &&
               y < oy + kPreviewY + kPreviewHeight;
    }
    // The rows of the arrows, which swing every frame beside the window.
    static bool OnArrowRows(int y) { return y >= 15 + 159 + 15 && y < 15 + 159 + 45; }
};

} // namespace

TEST_F(TrackSelect, BrowsesUpToTrackEightButChoosesOnlyTheUnlockedOnes) {
    Enter();
    std::vector<int32_t> seen;
    for (int i = 0; i < 12; i++) {
        seen.push_back(GetTrackSelectState().nTrack);
        const TrackSelectState s = GetTrackSelectState();
        EXPECT_EQ(s.nHelp, s.nTrack <= 1 ? TRACK_HELP_SELECTABLE : TRACK_HELP_LOCKED) << s.nTrack;
        EXPECT_EQ(s.nShown, s.nTrack);
        Press(VK_RIGHT);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}));
    // Track 8 is locked: Return only sounds the refusal.
    Played();
    EXPECT_EQ(Press(VK_RETURN), SCREEN_TRACK_SELECT);
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_CANNOT}));
    for (int i = 0; i < 7; i++) Press(VK_LEFT);
    EXPECT_EQ(GetTrackSelectState().nTrack, 1);
    Hold({VK_RETURN});
    EXPECT_EQ(Frame(), SCREEN_START_RACE);
    EXPECT_EQ(info->nTrack, 1);
    EXPECT_EQ(gMenuPageReady, 0);
}

TEST_F(TrackSelect, ReturnAndEscapeLeadByGameModeAndPlayers) {
    struct Case {
        int32_t mode, players, key, answer;
    };
    const Case kCases[] = {
        {SINGLE_RACE, 1, VK_RETURN, SCREEN_START_RACE}, {LINK_UP, 1, VK_RETURN, SCREEN_WAITING_ROOM},
        {TIME_TRIAL, 1, VK_RETURN, SCREEN_START_RACE},  {SINGLE_RACE, 1, VK_ESCAPE, SCREEN_CAR_SELECT},
        {SINGLE_RACE, 2, VK_ESCAPE, SCREEN_NAME_ENTRY},
    };
    for (const Case& c : kCases) {
        info->nGameMode = c.mode;
        info->nLocalPlayers = c.players;
        info->nTrack = 5;
        info->nTracksUnlocked = 9;
        screen = SCREEN_TRACK_SELECT;
        Enter();
        Press(VK_LEFT);
        EXPECT_EQ(GetTrackSelectState().nTrack, 4);
        Hold({c.key});
        int32_t answer = Frame();
        Release();
        // Escape leaves on the frame after it, with the track it stood on kept.
        if (c.key == VK_ESCAPE) {
            EXPECT_EQ(answer, SCREEN_TRACK_SELECT);
            answer = Frame();
        }
        EXPECT_EQ(answer, c.answer) << c.mode << " " << c.players << " " << c.key;
        EXPECT_EQ(info->nTrack, 4);
    }
}

TEST_F(TrackSelect, ThePreviewTurnsInsideItsWindowAndIsLitByLockState) {
    Enter();
    ASSERT_NE(GetTrackModel(0), nullptr);
    ASSERT_NE(gpRender3DState->pDevice2, nullptr) << "no 3D device on the front end's display";
    // The first visit keeps the scene's first light.
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 128);
    ASSERT_NE(gLightTable.slots[0], nullptr);
    EXPECT_EQ(gLightTable.slots[0]->nRed, 1 << 16);
    EXPECT_EQ(gLightTable.slots[1]->nRed, 1 << 15);

    // Two frames apart the model has turned by twice the step, about its own second axis.
    SceneNode* model = GetTrackModel(0);
    SceneNode* reference = CreateNode(nullptr);
    std::memcpy(reference->LocalMatrix, model->LocalMatrix, sizeof reference->LocalMatrix);
    reference->nKind = model->nKind;
    const int16_t twice[3] = {0, 2 * kPreviewTurn, 0};
    TurnNode(reference, twice);
    const std::vector<uint8_t> before = Grab(Back());
    Frame();
    Frame();
    const std::vector<uint8_t> after = Grab(Back());
    for (int i = 0; i < 16; i++) EXPECT_NEAR(model->LocalMatrix[i], reference->LocalMatrix[i], 1e-4) << i;
    DestroyNode(reference);

    // What changed lies inside the window, but for the arrows beside it.
    int inside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const size_t at = size_t(y * 640 + x);
            if (before[at] == after[at]) continue;
            if (InWindow(x, y)) {
                inside++;
                continue;
            }
            ASSERT_TRUE(OnArrowRows(y)) << x << "," << y << " changed outside the window";
        }
    EXPECT_GT(inside, 100) << "the model did not turn on the screen";
    Shot("trackselect-first");

    // A step onto an unlocked track lights it bright; onto a locked one: dark and the locked help.
    Press(VK_RIGHT);
    EXPECT_EQ(GetTrackSelectState().nHelp, TRACK_HELP_SELECTABLE);
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 192);
    EXPECT_EQ(gLightTable.slots[0]->nRed, 2 << 16);
    EXPECT_EQ(gLightTable.slots[1]->nRed, 2 << 16);
    Shot("trackselect-bright");
    Press(VK_RIGHT);
    EXPECT_EQ(GetTrackSelectState().nHelp, TRACK_HELP_LOCKED);
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 64);
    EXPECT_EQ(gLightTable.slots[0]->nRed, 13107);
    EXPECT_EQ(gLightTable.slots[1]->nGreen, 13107);
    EXPECT_EQ(GetTrackModel(2)->byViewTemplate, 15);
    EXPECT_EQ(GetTrackModel(0)->byViewTemplate, 0);
    Shot("trackselect-dark");
    Press(VK_LEFT);
    EXPECT_EQ(gpRender3DState->byAmbientAlpha, 192);
}

// The page stands with its track's own help: an unlocked track in the light the scene has, its first
// one on the visits before any step, a locked one Escape left in nTrack dark and refused.
TEST_F(TrackSelect, ThePageStandsLitAndHelpedByItsTracksLock) {
    const struct {
        int32_t track, help, ambient, light, fill;
    } kCases[] = {
        {1, TRACK_HELP_SELECTABLE, 128, 1 << 16, 1 << 15},
        {0, TRACK_HELP_SELECTABLE, 128, 1 << 16, 1 << 15},
        {5, TRACK_HELP_LOCKED, 64, 13107, 13107},
    };
    ASSERT_NE(gpRender3DState->pDevice2, nullptr);
    ASSERT_NE(gLightTable.slots[0], nullptr);
    for (const auto& c : kCases) {
        info->nTrack = c.track;
        screen = SCREEN_TRACK_SELECT;
        Enter();
        const TrackSelectState s = GetTrackSelectState();
        EXPECT_EQ(s.nTrack, c.track);
        EXPECT_EQ(s.nHelp, c.help) << c.track;
        EXPECT_EQ(gpRender3DState->byAmbientAlpha, c.ambient) << c.track;
        EXPECT_EQ(gLightTable.slots[0]->nRed, c.light) << c.track;
        EXPECT_EQ(gLightTable.slots[1]->nBlue, c.fill) << c.track;
        Hold({VK_ESCAPE});
        Frame();
        Release();
        EXPECT_EQ(Frame(), SCREEN_CAR_SELECT);
        EXPECT_EQ(info->nTrack, c.track) << "Escape keeps the track, locked or not";
    }
}

// The lap record's lines end inside the page's right edge in every language, with the longest time a
// record shows and the longest holder's name: the right column stands where the wider of them ends.
TEST_F(TrackSelect, TheLapRecordEndsInsideTheRightEdgeInEveryLanguage) {
    LapRecordEntry& record = info->aLapRecords[0];
    record.nMinutes = 9, record.nSeconds = 59, record.nMilliseconds = 990;
    std::snprintf(record.szName, sizeof record.szName, "WWWWWWWWW");
    constexpr int kOx = 33, kOy = 15, kEdge = 566, kFastestY = 330, kHolderY = 350;
    for (int32_t language = ENGLISH; language <= SPANISH; ++language) {
        SetLanguage(language);
        info->nTrack = 0;
        screen = SCREEN_TRACK_SELECT;
        Enter();
        SurfaceRecord* backdrop = GetFrontEndImages()->pBackdrop;
        ASSERT_NE(backdrop, nullptr);
        int drawn = 0, past = 0;
        for (int y = kOy + kFastestY; y < kOy + kHolderY + 19; ++y)
            for (int x = kOx + 300; x < 640; ++x) {
                if (Pixel(Back(), x, y) == Pixel(backdrop, x, y)) continue;
                ++drawn;
                if (x >= kOx + kEdge) ++past;
            }
        EXPECT_GT(drawn, 200) << language;
        EXPECT_EQ(past, 0) << language;
        Shot("trackselect-record-" + std::to_string(language));
        Hold({VK_ESCAPE});
        Frame();
        Release();
        Frame();
    }
    SetLanguage(ENGLISH);
}

TEST_F(TrackSelect, APackOfNineModelsIsRefused) {
    std::vector<BfpItem> items = TrackPreviewItems();
    items.pop_back();
    Put("sample/cd/DATA/LILTRAX.BFP", BuildBfpPack(items));
    EXPECT_EQ(LoadTrackModels(), 0);
    for (int32_t t = 0; t < kTrackCount; t++) EXPECT_EQ(GetTrackModel(t), nullptr) << t;
    EXPECT_EXIT(SetUpFrontEndScene(), testing::ExitedWithCode(1), "DATA.LILTRAX.BFP");
}
