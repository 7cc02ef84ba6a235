#include "game/presentation/hud.h"

#include "game/engine/core/packs.h"

// No HUD sheet is loaded (their items are passed over) and nothing is drawn.
void InitRaceHud(int32_t laps, void*) {
    for (int32_t i = 0; i < kHudSheetItems; i++) SkipPackEntry();
}
void ResetHudValues(int32_t seed) {}
void SetPlayerHudActive(int32_t on, int32_t row) {}
void SetSplitTimeTexts(int32_t car, int32_t row, int32_t gapMs, int32_t, int32_t) {}
void RestoreHudGhostSplits() {}
// The HUD sheets are passed over at load, so there is nothing to draw.
void DrawHud() {}
void DrawLapStrip() {}
void AgeHudMessages() {}
