// Backfire flames: an exhaust flame with its bang when a car's engine speed jumps, three frames
// of it drifting back and growing, and the special vehicle's steady exhaust glow in a time trial.
// One countdown shared by every car spaces the bangs out; a three-tick cycle and the shared
// effect random cursor decide the moment. The flames are rebuilt as sprites every frame for the
// cars seen with full physics (UpdateBackfireFlames, raceeffects.h) and queued per view.
#pragma once
#include <array>
#include <cstdint>

#include "game/engine/render/effectbatches.h"

constexpr int32_t kBackfireFlames = 16;
constexpr int32_t kBackfireCars = 16;
constexpr int32_t kBackfireSpacing = 900; // ticks between two bangs of the whole field
constexpr int32_t kBackfireCycleStart = 2;
constexpr int32_t kBackfireBangAlpha = 200;

// What a race restart clears: the frame's flame count and every car's flame.
struct BackfireRun {
    int32_t nCount = 0;
    std::array<int32_t, kBackfireCars> abActive{};
    std::array<uint8_t, kBackfireCars> abyPhase{}; // 0-2
};

// The race's: the ticks run them on through a restart.
struct BackfireTiming {
    int32_t nCountdown = kBackfireSpacing;
    int32_t nCycle = kBackfireCycleStart; // 2, 1, 0, 2, ...
};

struct BackfireState {
    std::array<BillboardElement, kBackfireFlames> aFlame; // the frame's, good below run.nCount
    std::array<uint8_t, kBackfireFlames> abyViewMask;
    BackfireRun run;
    BackfireTiming timing;
};

// Where each car type's exhaust is: forward, up, side of the car's centre.
extern const int32_t kExhaustOffsets[10][3];

const BackfireState& GetBackfire();
// The ticks and the bangs move these; a test that stages a moment of its own puts it here.
void SetBackfireTiming(int32_t countdown, int32_t cycle);
void SetBackfireFlame(int32_t car, int32_t active, uint8_t phase);

void InitBackfire();
// Race restart: no flame and no car's flame running; the countdown runs on.
void ResetBackfire();
// First in every race tick's effects update.
void TickBackfire();
// The frame's flame list emptied before the cars add theirs.
void ClearBackfireFlames();
// The flames seen in the view, at most max; answers how many were written.
int32_t CopyBackfireFlames(BillboardElement* to, int32_t max, int32_t view);

// Where the bang is heard; null puts the race sound back. For tests.
