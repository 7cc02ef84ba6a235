#include "game/race/session/beginrace.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/render/textures.h"
#include "game/race/car/carload.h"
#include "game/race/car/damage.h"
#include "game/race/car/walls.h"
#include "game/race/field/carcollide.h"
#include "game/race/field/editor.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/racetick.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/session/presentationhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/car/recovery.h"
#include "game/race/track/surface.h"
#include "game/race/track/trackside.h"

void BeginRace() {
    // The heap has just been wiped: what pointed into it goes before anything new is loaded.
    PushCleanup(ForgetRaceHeap);
    ResetTextureHalvingFlag();
    // state
    ResetRaceSharedState();
    ClearDriverRecords();
    ClearCarRecords();
    // track
    ClearTrackObjects();
    ResetBumpCycle();
    ResetWallContactState();
    // car
    ResetCarLoader();
    ResetDamageState();
    ClearScrapeChannels();
    ClearCollisionEvents();
    // field
    ClearCarPairs();
    BeginEditor();
    // session
    BeginRaceControl();
    ResetCatchUp();
    BeginPhaseRace();
    // The detail limits by the settings, over the state's first level.
    SetDetailLevel();
    Presentation().BeginRace();
}

int32_t ForgetRaceHeap() {
    ClearTrackObjects();
    ResetCarLoader();
    ForgetCarNodes();
    ResetDamageState();
    Presentation().ForgetRaceScene();
    return 1;
}
