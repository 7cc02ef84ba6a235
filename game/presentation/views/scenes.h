// Presentation scenes: the frames of the phases between and after the driven parts of a race, the
// race world through a trackside TV camera with the introductions' titles, the qualifying and race
// result lists and the championship standings over it.
#pragma once
#include <cstdint>

#include "game/presentation/hud/racetext.h"
#include "game/race/track/aibin.h"

struct SceneNode;
struct TextureEntry;

// The last items of the race image pack.
constexpr int32_t kPresentationImageItems = 4;
constexpr int32_t kRewardLevels = 4;
constexpr int32_t kResultLines = 16;
constexpr int32_t kResultPageLines = 8;
constexpr int32_t kBadgeSlots = 16;
constexpr int32_t kCircuitTitles = 9;
constexpr int32_t kSceneTitleSize = 64;
constexpr int32_t kAfterRaceHoldFrames = 60;
constexpr int32_t kSceneFarDistance = 2000 << 16;

// 16.16 fractions of the screen.
constexpr int32_t kResultTitleY = 0x0F5C;    // 0.06
constexpr int32_t kRoundTitleY = 0x1000;     // 0.0625
constexpr int32_t kResultNumberX = 0x23D7;   // 0.14
constexpr int32_t kResultBadgeX = 0x428F;    // 0.26
constexpr int32_t kResultBadgeDown = 0x07AE; // 0.03
constexpr int32_t kResultNameX = 0x51EB;     // 0.32
constexpr int32_t kResultValueX = 0xAE14;    // 0.68
constexpr int32_t kResultWinnerX = 0xB332;   // 0.7
constexpr int32_t kResultBoxX = 0x1999;      // 0.1
constexpr int32_t kResultBoxWidth = 0xCCCC;  // 0.8
constexpr int32_t kResultBoxBelow = 0x051F;  // 0.02

extern const char* const CircuitTitleNames[kCircuitTitles];

// The gaps of the result lists by screen width and language.
struct SceneLayout {
    int32_t nTitleGap;
    int32_t nBoxMargin;
    int32_t nLineGap;
    int32_t nStandingsLineGap;
};

struct SceneTitles {
    char szRound[3 * kSceneTitleSize];
    char szCircuit[kSceneTitleSize];
    char szFormat[kSceneTitleSize];
};

// The software device's badges, blitted once the scene is drawn.
struct BadgeSlot {
    int32_t nBadge;
    int32_t x, y;
};

struct AfterRaceHold {
    int32_t nCar;
    int32_t nCamera; // -1 before the first choice
    int32_t nFrames;
};
// The hold as each session's reset leaves it: no camera chosen yet.
void RestartAfterRaceHold();

// What the last result list showed, line by line (y the line's top, 16.16 of the screen).
struct ResultLine {
    int32_t nCar;
    char szNumber[8];
    int32_t nBadge;
    char szName[kDriverNameSize + 1];
    char szValue[kRaceMessageSize];
    int32_t nValueX;
    int32_t y;
    int32_t nRewardImages; // images drawn before the line
};
struct ResultList {
    const char* pszTitle;
    int32_t nLines;
    ResultLine aLine[kResultLines];
    int32_t nBoxTop, nBoxBottom;
};

// What the presentation scenes show; ResetPresentationScenes starts it afresh each session.
struct SceneState {
    SceneTitles titles{};
    BadgeSlot badges[kBadgeSlots]{};
    AfterRaceHold afterRaceHold = {0, -1, 0};
    uint8_t finaleCameraChoice = 0;
    ResultList results{};
};

// Kept through the reset: the reward pictures go with the race's textures and the layout follows the
// screen.
struct SceneKept {
    TextureEntry* rewardImages[kRewardLevels]{}; // by stage reward level 0-3; null where one did not load
    SceneLayout layout{};
};
extern const SceneState& gScenes;
extern const SceneKept& gSceneKept;

// Answers what presenting the frame answers.
int32_t DrawPresentationScene(int32_t camera, int32_t unused1, int32_t unused2);
// BeginScene, the full-screen first view through the camera (the first player's high chase when
// null), the overlay pass, EndScene.
void DrawSceneThroughCamera(SceneNode* camera);
// mode as DrawTeamBadge's; x, y 16.16 fractions of the screen.
void QueueTeamBadge(int32_t slot, int32_t badge, int32_t mode, int32_t x, int32_t y);
void FlushTeamBadges(int32_t first, int32_t last);
void LoadPresentationImages();
// The pictures are not the scenes' own once the texture table they came from is gone.
void ForgetPresentationImages();
// Every line of a list shows at once: nothing to restart.
void ResetResultReveal();
// The finale's camera: 0 the first player's high chase, 1 the TV camera nearest car 0, else car 1's.
void SetFinaleCameraChoice(uint8_t choice);
// The scene half of the race overlays' layout, by the race screen's width and the language.
void LayoutSceneOverlays(int32_t width);
// At race load: titles, badges, the after-race hold and the finale's choice.
void ResetPresentationScenes();
