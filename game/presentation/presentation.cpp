#include "game/presentation/presentation.h"

#include "game/presentation/dialogs/dialogservice.h"
#include "game/presentation/effects/effectservice.h"
#include "game/presentation/hud/hudservice.h"
#include "game/presentation/sound/soundservice.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/sky.h"
#include "game/presentation/views/viewservice.h"
#include "game/race/state/racehooks.h"

namespace {

void BeginRacePresentation() {
    ResetRaceScene();
    ResetViewCaches();
    ResetFlareColour();
}

void ForgetRaceScene() {
    SetRaceSceneActive(0);
    ResetRaceScene();
    ResetCockpit();
}

const RacePresentationHooks kPresentationHooks = {
    .BeginRace = BeginRacePresentation,
    .ForgetRaceScene = ForgetRaceScene,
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
