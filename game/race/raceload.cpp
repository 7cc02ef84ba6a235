#include "game/race/raceload.h"

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/texturecache.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderersetup.h"
#include "game/race/raceframe.h"
#include "game/race/racehooks.h"
#include "game/race/racetick.h"

RaceData gRaceData;
int32_t gStartPeriod;

namespace {

int16_t StartPhaseByMode(const GameInfo& info) {
    if (info.bAttractDemo) return RACE_ON;
    switch (info.nGameMode) {
    case CHAMPIONSHIP:
        return info.ChampInfo.bChampStartPending ? CHAMP_INTRO : ROUND_INTRO;
    case TIME_TRIAL:
        return ROLL_START;
    case LINK_UP:
        return TRAFFIC_LIGHTS;
    default:
        return info.bNoQualify ? TRAFFIC_LIGHTS : ROLL_START;
    }
}

} // namespace

// Not built yet: no track, cars, sounds, texts or images are loaded; the race display, the renderer
// and the overlay queues are opened, the views laid out for the local players and the start phase
// chosen.
void LoadRace(int32_t modeSlot) {
    GameInfo* info = gpGameInfo;
    const RacePresentationHooks& p = Presentation();
    p.ResetRaceScene();
    p.ResetViewCaches();
    InstallRaceActivateHandler();
    EnableRestoreCache(1);
    OpenDisplay(gpDisplayState->aPalette, modeSlot, "IMAGES\\GAMEPAL.PAL", 0, info->nDisplayDevice, 60, 0);
    p.ResetRaceView();

    gRaceData.nState = WATCH;
    gRaceData.nRaceLaps = static_cast<int16_t>(info->nLaps);
    gRaceData.nCars = info->nLocalPlayers > 1 ? static_cast<int16_t>(info->nLocalPlayers) : kRaceCarRows;
    gRaceData.bDemoRace = static_cast<int16_t>(info->bAttractDemo ? 1 : 0);
    if (info->nLocalPlayers > 1) info->bNoQualify = 1;
    if (gRaceData.bDemoRace) {
        info->bNoQualify = 1;
        info->nLocalPlayers = 1;
    }
    int16_t phase = StartPhaseByMode(*info);
    info->ChampInfo.nState = phase;
    RequestRacePhase(phase);

    InitRenderer3D();
    p.SelectWeatherAndHorizon();
    InitOverlayQueues();
    InitFilledRects();
    InitScreenLines();
    EnablePanelSlide();
    p.BuildCameraRigs();
    p.LayoutViewports();
    p.LayoutMessageAnchors();
    p.ClearFinishStatus();
    p.ResetPauseMenu();
    Shell().SetFramePeriod(2, 60);
    InitFrameClock();
}

void SetRaceDataState(int16_t state) {
    gRaceData.nState = state;
}

void SetRaceWeather(int16_t weather) {
    gRaceData.nRaceWeather = weather;
}

// Not built yet: only the race counters are reset; force feedback, the HUD, views, car contacts,
// effects, trackside objects and the scene marks are not.
void ResetRaceState() {
    ResetRaceCounters();
}
