// The heads-up display: each local player's lap, position, gear, speed and rev counter, with one
// player the lap times, the gap to the car ahead with its team badge and the split texts, and the
// lap-progress strip of a split-screen or link-up race; all cut from two picture sheets.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"
#include "game/presentation/hud/hudtables.h"
#include "game/race/state/racestate.h"

// Items of the race image pack that belong to the HUD: six main sheets, three second sheets.
constexpr int32_t kHudSheetItems = 9;
constexpr int32_t kHudMainSheetVariants = 6;
constexpr int32_t kHudMainPalette = 16;
constexpr int32_t kHudSecondPalette = 17;
constexpr int32_t kHudTextSize = 16;
constexpr int32_t kHudSplitKinds = 3;
constexpr int16_t kSplitMessageLife = 200; // frames
constexpr int16_t kGapShownFrames = 250;

enum HudValueKind : int32_t {
    HUD_SPEED = 0,
    HUD_RPM = 1,
    HUD_POSITION = 2,
    HUD_TIME_CAR = 3,
    HUD_BEST_CAR = 4,
    HUD_GEAR = 5,
    HUD_LAP = 6,
    HUD_LAP_TOTAL = 7, // one value for every player
};
constexpr int32_t kHudValueKinds = 8;

struct SplitTimeState {
    int32_t nCarAhead = -1; // none
    char szGap[kHudTextSize] = "------";
    char szSplit[kHudTextSize]{};
    int32_t bMessageOn = 0;
    int16_t nMessageAge = 0;               // frames
    int32_t anReference[kHudSplitKinds]{}; // hundredths, split kinds 0 (lap line), 1 and 2
    int32_t anCandidate[kHudSplitKinds]{};
};

static_assert(kLocalPlayers == 4, "the shown values start one a local player");

// What the HUD shows and where, for the views and the tests to read.
struct HudShared {
    // Each session's, as ResetHudValues starts them; the position is then the seed.
    struct Shown {
        // By HudValueKind up to the lap total, which is the race's.
        int32_t values[HUD_LAP_TOTAL][kLocalPlayers] = {
            {0, 0, 0, 0}, {2000, 2000, 2000, 2000}, {}, {}, {-1, -1, -1, -1}, {}, {}};
        SplitTimeState splitTime[kLocalPlayers]{};
    } shown;
    // The race's, made by InitRaceHud; a session's start keeps them.
    struct Race {
        int32_t lapTotal = 0; // one value for every player
        int32_t compact = 0;  // the lap number in small digits
        int32_t res = 0;      // 0 320x240, 1 512x384, 2 640x480
        HudLayout layout[kLocalPlayers]{};
        Rect16 rects[kHudSpriteRows]{}; // the resolution's rows of HudSpriteRects
    } race;
};
extern const HudShared& gHud;
// Where the link-up race's baseline starts, a 16.16 fraction of the width; the views' layout sets it.
void SetLapStripStartX(int32_t x);

// laps: the race's lap count; seed: the position shown until the race sets one (null is 0).
void InitRaceHud(int32_t laps, void* seed);
int32_t FreeRaceHud();
void ResetHudValues(int32_t seed);
void SetHudValue(int32_t kind, int32_t value, int32_t player);
void SetPlayerHudActive(int32_t on, int32_t player);
void SetSplitTimeTexts(int32_t car, int32_t player, int32_t gapMs, int32_t carAhead, int32_t splitKind);
// The split texts set these as the laps go; a test that stages a later lap puts its own.
void SetSplitCarAhead(int32_t player, int32_t carAhead);
void SetSplitReferences(int32_t player, const int32_t (&hundredths)[kHudSplitKinds]);
// Player 0's split references from the ghost lap's.
void RestoreHudGhostSplits();
void AgeHudMessages();
// Hardware: queued as sprites before the viewports; software: blitted after the scene.
void DrawHud();
void DrawSplitTexts();
// mode 0: the badge of player `who`'s car ahead and the gap text; mode 1: badge `who` centred at
// the 16.16 screen fractions x, y.
void DrawTeamBadge(int32_t who, int32_t mode, int32_t x, int32_t y);
void DrawHudSprite(const Rect16* source, const Rect16* screen, int32_t layer);
void DrawHudSprite2(const Rect16* source, const Rect16* screen, int32_t layer);
// flags: 1 right-aligned, 2 the listed glyphs of the main sheet, 4 the second set.
void DrawHudLargeDigits(int32_t x, int32_t y, const char* text, int32_t flags);
// flag 1: right-aligned, from the aligned row (the second sheet on 640-wide screens).
void DrawHudSmallDigits(int32_t x, int32_t y, const char* text, int32_t flag);
void DrawLapStrip();
// Where the lap strip shows a car's player number, 16.16 fractions of the screen.
void GetLapStripPoint(int32_t car, int32_t* x, int32_t* y);
