/*
 * Binds the HUD, paged-text, loading-screen and race-text functions into one constant table and
 * hands its address to the hook interface through which they are called.
 */
#include "game/presentation/hud/hudservice.h"

#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/loadscreen.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/car/hudhooks.h"

namespace {

const HudServiceHooks kHudService = {
    .InitRaceHud = InitRaceHud,
    .SetPlayerHudActive = SetPlayerHudActive,
    .SetSplitTimeTexts = SetSplitTimeTexts,
    .RestoreGhostSplits = RestoreHudGhostSplits,
    .AgeHudMessages = AgeHudMessages,
    .SetTextPagesSource = SetTextPagesSource,
    .NextTextPage = NextTextPage,
    .DrawTextPage = DrawTextPage,
    .FreeTextPages = FreeTextPages,
    .ShowLoadingScreen = ShowLoadingScreen,
    .SetLoadProgressTotal = SetLoadProgressTotal,
    .StepLoadProgress = StepLoadProgress,
    .LoadRaceText = LoadRaceText,
    .GetRaceTextLine = GetRaceTextLine,
};

} // namespace

void RegisterHudService() {
    // The table has static storage, so the pointer stays good for the whole run.
    SetHudServiceHooks(&kHudService);
}
