// The heads-up display: each local player's race HUD, split and lap times, and message ageing.
#pragma once
#include <cstdint>

// Items of the race image pack that InitRaceHud reads.
constexpr int32_t kHudSheetItems = 9;

void InitRaceHud(int32_t laps, void* spare);
void ResetHudValues(int32_t seed);
void SetPlayerHudActive(int32_t on, int32_t row);
void SetSplitTimeTexts(int32_t car, int32_t row, int32_t gapMs, int32_t carAhead, int32_t splitPoint);
void RestoreHudGhostSplits();
void AgeHudMessages();
// Each local player's HUD: queued as sprites on a hardware device, blitted after the scene on software.
void DrawHud();
// The lap-progress strip of a split-screen or link-up race.
void DrawLapStrip();
