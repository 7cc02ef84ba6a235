// The race's hooks into the presentation's HUD and texts, which sit above the race and register the
// table at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

// What the race calls of the HUD and texts: the instruments' values and messages, the paged
// texts, the loading screen and the race's text lines.
struct HudServiceHooks {
    void (*InitRaceHud)(int32_t laps, void* spare);
    void (*SetPlayerHudActive)(int32_t on, int32_t row);
    void (*SetSplitTimeTexts)(int32_t car, int32_t row, int32_t gapMs, int32_t carAhead, int32_t splitPoint);
    void (*RestoreGhostSplits)();
    void (*AgeHudMessages)();
    void (*SetTextPagesSource)(const char* text);
    void (*NextTextPage)();
    void (*DrawTextPage)();
    int32_t (*FreeTextPages)();
    void (*ShowLoadingScreen)();
    void (*SetLoadProgressTotal)(int32_t steps);
    void (*StepLoadProgress)();
    void (*LoadRaceText)();
    const char* (*GetRaceTextLine)(int32_t line); // "" for a line that is not there
};

void SetHudServiceHooks(const HudServiceHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const HudServiceHooks& HudService();
