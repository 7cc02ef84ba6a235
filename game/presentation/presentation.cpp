/*
 * Connects the race to its presentation: it hands over a table of callbacks for the moments of a
 * race, then has each service register its own. The callbacks hold no state; they pass each moment
 * on as resets of the scene, views, HUD, sound and pause menu.
 */
#include "game/presentation/presentation.h"

#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/dialogservice.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/effectservice.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/hudservice.h"
#include "game/presentation/sound/racesound.h"
#include "game/presentation/sound/soundservice.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/scenes.h"
#include "game/presentation/views/sky.h"
#include "game/presentation/views/viewservice.h"
#include "game/race/session/presentationhooks.h"

namespace {

void BeginRacePresentation() {
    ResetRaceScene();
    ResetViewCaches();
    ResetFlareColour();
}

void ForgetRaceScene() {
    // Clearing the model table is not enough, since PrepareViewportScene falls back to the car
    // loader's nodes; the inactive flag makes it return first.
    SetRaceSceneActive(0);
    ResetRaceScene();
    ResetCockpit();
}

void TrackLoaded() {
    ResetPauseMenu();
    ClearPlayerViewHistory();
}

void BeginSession() {
    ResetHudValues(1);
    ClearRaceMessages();
}

void RestartSession() {
    ResetRaceView();
    ResetPresentationScenes();
    // Also lowers gRacePaused and gPauseQuit, so a restart out of a pause does not begin frozen or
    // quitting.
    ResetPauseMenu();
    ResetRaceSound();
    ForceTvCameraChoice();
}

const RacePresentationHooks kPresentationHooks = {
    .BeginRace = BeginRacePresentation,
    .ForgetRaceScene = ForgetRaceScene,
    .TrackLoaded = TrackLoaded,
    .BeginSession = BeginSession,
    .RestartSession = RestartSession,
};

} // namespace

void RegisterPresentationServices() {
    SetRacePresentationHooks(&kPresentationHooks);
    RegisterViewService();
    RegisterHudService();
    RegisterSoundService();
    RegisterEffectService();
    RegisterDialogService();
    RegisterRaceViewHooks();
}
