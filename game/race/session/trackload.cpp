/*
 * Builds a race's scene, cars and sky from the circuit's three packs. LoadTrack sets the order:
 * scene root and sun, the KEEP pack, the FREE pack, the field's cars, then the horizon pack. KEEP
 * must come before FREE, because the lower details' AI line is copied over the one KEEP brought.
 * Pack items are taken in sequence, so one that a circuit or detail does not use still has to be
 * stepped over, or every later read in that pack would get the wrong item.
 */
#include "game/race/session/trackload.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/fonts.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/driver.h"
#include "game/race/car/ghost.h"
#include "game/race/track/gridslots.h"
#include "game/race/field/playercontrols.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/session/presentationhooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/track/trackside.h"

namespace {
// What the track's load fills; it stands until the next load fills it again.
struct TrackLoadState {
    int32_t sunPosition[3] = {0x10000, 0x10000, 0x10000};
    // Every object model that yields a node replaces it, so after a load it is the head of the
    // last such model, not the first.
    SceneNode* sceneryHead = nullptr;
};
TrackLoadState s;
// The KEEP pack's memory, in the race's heap: FreeKeepPack lets it go with the heap.
struct KeepPack {
    void* pack = nullptr;
    // Points into pack. Below detail 3 the FREE pack's line is written over it, and aiLineSize is
    // the limit for that copy.
    uint8_t* aiLine = nullptr;
    uint32_t aiLineSize = 0;
};
KeepPack sKeep;
} // namespace
// constinit makes the compiler prove that the reference is bound before any code runs, so static
// initialisers elsewhere can use it.
constinit const int32_t (&gSunPosition)[3] = s.sunPosition;
constinit SceneNode* const& gSceneryHead = s.sceneryHead;

namespace {

// Whole units x, y, z for circuits 0-8, turned into 16.16 when the light is made.
constexpr int32_t kSunAt[9][3] = {{50, 100, 75},   {100, 200, -40},  {75, 100, 75},
                                  {-60, 100, -45}, {-75, 100, -125}, {50, 100, 75},
                                  {100, 100, 55},  {-175, 200, 110}, {-75, 100, 100}};
// 16.16 by weather: weather 1 is full strength, then 0.9, 0.8, 0.7 and 0.5. Index 0 gives no sun
// at all, as does a weather outside the table.
constexpr int32_t kSunIntensity[6] = {0, 0x10000, 0xE666, 0xCCCC, 0xB333, 0x8000};
constexpr uint8_t kAmbient[6] = {0, 152, 127, 127, 127, 101};
constexpr int32_t kSunColourShare = 0xCCCC; // 0.8
constexpr int32_t kPassOverId1 = 999, kPassOverId2 = 998;
constexpr int32_t kTumblingId = 996, kFixedPropId = 995;

int32_t Track() {
    return gpGameInfo->nTrack;
}

// The FREE item converted under the scene root as the scenery head; null when it holds no model.
SceneNode* ConvertObjectModel(const char* pack) {
    SelectTexturePalette(2);
    void* item = NextRacePackItem(pack);
    SceneNode* first = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), GetSceneRoot(), 0);
    // A model without nodes leaves the earlier head standing, though the caller still gets null
    // and so sets up no props.
    if (first) s.sceneryHead = first;
    return first;
}

bool PassedOver(const SceneNode* node) {
    return node->nId == kPassOverId1 || node->nId == kPassOverId2;
}

// Top-level nodes of a model up to limit get the id and are handed to set-up; answers the count.
int32_t SetUpFixedProps(SceneNode* first, int32_t limit, int32_t id, void (*setUp)(int32_t, SceneNode*)) {
    int32_t n = 0;
    for (SceneNode* node = first; node && n < limit; node = node->pNext) {
        // A node passed over takes no record and does not count towards limit, so the record
        // numbers run from 0 without gaps.
        if (PassedOver(node)) continue;
        node->nId = id;
        setUp(n++, node);
    }
    return n;
}

} // namespace

int32_t FreeKeepPack() {
    DisableKerning();
    // LoadKeepPack pushes this as a cleanup. Clearing sKeep makes a second call skip the block, so
    // the memory is freed once.
    if (sKeep.pack) {
        FreeMemory(sKeep.pack);
        sKeep = KeepPack{};
        FreeCollisionSurface();
    }
    return 1;
}

int32_t SunIntensity(int32_t weather) {
    return weather >= 0 && weather < 6 ? kSunIntensity[weather] : 0;
}
uint8_t AmbientLevel(int32_t weather) {
    return weather >= 0 && weather < 6 ? kAmbient[weather] : 0;
}

// The light node gets the plain position; the stored one is scaled only afterwards, for readers of
// gSunPosition. Calling SetUpSunLight again starts from the table, so the scale does not build up.
void SetUpSunLight() {
    const int32_t weather = gRace.raceData.nRaceWeather;
    const int32_t intensity = SunIntensity(weather);
    const int32_t circuit = Track();
    if (circuit >= 0 && circuit < 9) {
        for (int32_t k = 0; k < 3; ++k) s.sunPosition[k] = kSunAt[circuit][k] * 0x10000;
    } else {
        s.sunPosition[0] = s.sunPosition[1] = s.sunPosition[2] = 0x10000;
    }
    // Weather 1 gives 0x10000 * 0.8 = 0xCCCC and weather 5 gives 0x8000 * 0.8 = 0x6666, the same
    // for red, green and blue.
    const int32_t colour = MulFixed(intensity, kSunColourShare);
    const int16_t angles[3] = {};
    CreateLightNode(2, colour, colour, colour, s.sunPosition, angles, GetSceneRoot());
    SetAmbientByWeather(0);
    // Circuit 0's 50, 100, 75 becomes 1600, 1000, 2400. The largest result, 175 * 32 = 5600, stays
    // well inside the 32767 that 16.16 can hold; larger table values must respect that.
    s.sunPosition[0] *= 32;
    s.sunPosition[1] *= 10;
    s.sunPosition[2] *= 32;
}

void SetSunPosition(const int32_t (&at)[3]) {
    for (int32_t k = 0; k < 3; ++k) s.sunPosition[k] = at[k];
}

void SetAmbientByWeather(int32_t mode) {
    // Mode 1 asks for a fixed middle level whatever the weather; any other mode follows the
    // weather table.
    const uint8_t level = mode == 1 ? 128 : AmbientLevel(gRace.raceData.nRaceWeather);
    const uint8_t rgba[4] = {level, level, level, level};
    SetAmbientLight(rgba);
}

// Must be called with the FREE pack open at the tumbling model. The model is converted and its
// props set up before the count is published, and every circuit has this item read, the bonus
// circuit included.
void LoadTumblingObjects(int32_t) {
    const char* pack = GetFreePackName(Track());
    // The last race's records point into the released scene: they are replaced, never reset.
    SetTumblingPropCount(
        SetUpFixedProps(ConvertObjectModel(pack), kTumblingProps, kTumblingId, SetUpTumblingProp));
}

void LoadTippingObjects(int32_t) {
    // Cleared first because the bonus circuit returns early and would otherwise keep the count of
    // the race before.
    SetTippingPropCount(0);
    if (Track() == kBonusCircuit) {
        // The item is stepped over so that the knockable props' model is next.
        SkipPackEntry();
        return;
    }
    const char* pack = GetFreePackName(Track());
    SetTippingPropCount(
        SetUpFixedProps(ConvertObjectModel(pack), kTippingProps, kFixedPropId, SetUpTippingProp));
}

void LoadKnockableObjects(int32_t) {
    SetKnockablePropCount(0);
    if (Track() == kBonusCircuit) {
        SkipPackEntry();
        return;
    }
    const char* pack = GetFreePackName(Track());
    // These nodes get the same id as the tipping props, so the id alone does not tell the two
    // kinds apart.
    SetKnockablePropCount(
        SetUpFixedProps(ConvertObjectModel(pack), kKnockableProps, kFixedPropId, SetUpKnockableProp));
}

void LoadAnimatedObjects(int32_t) {
    const char* pack = GetFreePackName(Track());
    int32_t n = 0;
    for (SceneNode* node = ConvertObjectModel(pack); node; node = node->pNext) {
        if (PassedOver(node)) continue;
        // The first node without a child ends the load instead of being skipped, so animated nodes
        // after it are not set up.
        if (n >= kAnimatedProps || !node->pChild) break;
        SetUpAnimatedProp(n++, node);
    }
    SetAnimatedPropCount(n);
}

namespace {

// KEEP: whole, and kept for the race: the collision surface, the detail-3 AI line, the pit line and
// the grid slots.
void LoadKeepPack(int32_t circuit, int32_t detail) {
    const HudServiceHooks& p = HudService();
    const char* keep = GetKeepPackName(circuit);
    sKeep.pack = OpenRacePack(keep, 0);
    // Pushed before the first item is read, so a cleanup that runs during the rest of the load
    // already finds the pack.
    PushCleanup(FreeKeepPack);
    void* item = NextRacePackItem(keep);
    BindCollisionSurface(item, GetPackEntrySize());
    p.StepLoadProgress();
    sKeep.aiLine = static_cast<uint8_t*>(NextRacePackItem(keep));
    sKeep.aiLineSize = GetPackEntrySize();
    // Below detail 3 nothing is bound yet: this memory waits for the FREE pack's line.
    if (detail == 3) BindAiLineData(sKeep.aiLine, sKeep.aiLineSize);
    item = NextRacePackItem(keep);
    BindPitLine(item, GetPackEntrySize());
    p.StepLoadProgress();
    item = NextRacePackItem(keep);
    BindGridSlots(item, GetPackEntrySize());
    ClosePack();
}

// The FREE pack's first items: the lower details' AI line, the track model, its two scenery models
// and the TV cameras.
void LoadFreeTrackModels(const char* free, int32_t circuit, int32_t detail) {
    if (detail == 3) {
        SkipPackEntry();
    } else {
        void* item = NextRacePackItem(free);
        const uint32_t size = GetPackEntrySize();
        // The lower-detail line takes the detail-3 line's memory, so it may not be larger.
        if (size > sKeep.aiLineSize)
            ReportFatal("The AI line of the track's FREE pack is larger than the one of its KEEP pack");
        // Copied, not bound in place, because the FREE buffer is released at the end of
        // LoadFreePack while PrepareAiLine runs later, after the cars are loaded.
        std::memcpy(sKeep.aiLine, item, size);
        BindAiLineData(sKeep.aiLine, size);
    }
    // Stays on for all the models of the FREE pack; LoadFreePack turns it off after the props.
    SetTextureHalving(1);
    SelectTexturePalette(1);
    void* item = NextRacePackItem(free);
    // Without its track model the race has no cells to file its walls in.
    if (!CheckModelImage(static_cast<uint8_t*>(item), GetPackEntrySize(), 1))
        RefusePackItem("Track model: not a track model that can be converted");
    ConvertTrackModel(static_cast<uint8_t*>(item), GetPackEntrySize());
    HudService().StepLoadProgress();
    // The first scenery model is left out on the bonus circuit; the second is converted for every
    // circuit.
    if (circuit == kBonusCircuit) {
        SkipPackEntry();
    } else {
        item = NextRacePackItem(free);
        ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), GetSceneRoot(), 0);
        SetGridCullingOff(1);
    }
    item = NextRacePackItem(free);
    ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), GetSceneRoot(), 0);
    SetGridCullingOff(1);
    item = NextRacePackItem(free);
    ViewService().LoadTvCameras(static_cast<const uint8_t*>(item), GetPackEntrySize());
}

// FREE: streamed: the track's models, then the scenery of the detail level and the props.
void LoadFreePack(int32_t circuit, int32_t detail) {
    const char* free = GetFreePackName(circuit);
    void* freeBuffer = OpenRacePack(free, 1);
    LoadFreeTrackModels(free, circuit, detail);
    SelectTexturePalette(2);
    // Detail 3 and up takes the first of the three scenery models, details 1 and 2 the second,
    // detail 0 the third.
    const int32_t variant = detail >= 3 ? 0 : detail >= 1 ? 1 : 2;
    for (int32_t v = 0; v < 3; ++v) {
        // All three items are consumed whichever is converted, which leaves the tumbling props'
        // model next.
        if (v != variant || !WantDetailVariant()) {
            SkipPackEntry();
            continue;
        }
        void* item = NextRacePackItem(free);
        if (SceneNode* head =
                ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), GetSceneRoot(), 0))
            s.sceneryHead = head;
    }
    HudService().StepLoadProgress();
    // The four prop loaders each take the next item, so their order here is the order of the pack
    // and cannot be changed alone.
    LoadTumblingObjects(0);
    LoadTippingObjects(0);
    LoadKnockableObjects(0);
    // Detail 0 loads no animated props, so the count of the last race has to be cleared here.
    // Their item needs no step over, as nothing after it is read.
    SetAnimatedPropCount(0);
    if (detail != 0) LoadAnimatedObjects(0);
    SetTextureHalving(0);
    FreeMemory(freeBuffer);
    ClosePack();
}

// The field's cars, the cameras and cockpits over them, the racing line and the players' devices.
void LoadTrackCars() {
    const GameInfo* info = gpGameInfo;
    const HudServiceHooks& p = HudService();
    // Link-up, several local players and the time trial share one loader; what remains, a single
    // local player in another mode, takes the championship's.
    if (info->nGameMode == LINK_UP || info->nLocalPlayers > 1 || info->nGameMode == TIME_TRIAL)
        LoadRaceCars();
    else
        LoadChampionshipCars();
    SetPlayerGearboxes();
    p.StepLoadProgress();
    if (info->nGameMode == TIME_TRIAL) StartGhostLap();
    ViewService().BuildCameraRigs();
    ViewService().InitSteeringWheelScales(gCarDrivetrain);
    ViewService().LoadCockpit(gCarBody);
    p.StepLoadProgress();

    // Works on the line bound during the pack loads: KEEP's own at detail 3, the copied one below
    // it.
    PrepareAiLine();
    BuildBrakingTable();
    InitBillboards();
    Presentation().TrackLoaded();

    for (int32_t car = 0; car < kRaceCarSlots; ++car) {
        const int32_t row = FindPlayerOfCar(car);
        // A negative row means no player drives this car, so there is no device to bind.
        if (row >= 0) BindPlayerDevices(row);
    }
    p.StepLoadProgress();
}

// HOR: streamed: the flyers and their routes, then the sky dome where the detail draws one.
void LoadHorizonPack(int32_t circuit) {
    const char* horizon = GetHorizonPackName(circuit);
    void* horizonBuffer = OpenRacePack(horizon, 1);
    SetTextureHalving(1);
    // The flyers' loaders read from the open pack, so they must run before the horizon items are
    // stepped over.
    EffectService().LoadFlyers(horizon);
    EffectService().SetFlyerRoutes();
    EffectService().LoadPathFlyer(horizon);
    EffectService().SetPathFlyerRoute();
    SetTextureHalving(0);
    // An index of 2 steps over two items, leaving the third for the sky dome.
    for (int32_t i = 0; i < EffectService().GetHorizonIndex(); ++i) SkipPackEntry();
    if (GetRaceDetailLimits().bSky) {
        SelectTexturePalette(4);
        ViewService().LoadSkyDome();
    }
    ClosePack();
    FreeMemory(horizonBuffer);
}

} // namespace

void LoadTrack() {
    GameInfo* info = gpGameInfo;
    const HudServiceHooks& p = HudService();
    const int32_t circuit = Track();
    const int32_t detail = info->nDetail;

    if (info->nGameMode == CHAMPIONSHIP) {
        SoundService().LoadPhraseIndex(static_cast<uint8_t>(info->nLanguage));
        SoundService().SetCommentaryLanguage(info->nLanguage);
    }
    // The root comes first because the sun's light and the converted models are attached under it.
    CreateSceneRoot();
    p.StepLoadProgress();
    SetUpSunLight();
    SetProjection(gRace.raceViewFactor, 0x4000, 0, GetRaceDetailLimits().nFarDistance, info->bMirrorView,
                  info->bUpsideDownView);

    LoadKeepPack(circuit, detail);
    LoadFreePack(circuit, detail);
    // Taken while the props still stand as loaded, before the reset and before anything can knock
    // them about.
    SaveTumblingRestPositions();
    ResetTrackObjects();
    p.StepLoadProgress();

    LoadTrackCars();
    // Built once the track, props and cars are in place; the flyers and the sky dome are loaded
    // only after it.
    BuildVisibilityGrid();

    LoadHorizonPack(circuit);
    p.StepLoadProgress();
}

// Answers 1 throughout, so in LoadFreePack the detail level alone decides which scenery model is
// converted.
int32_t WantDetailVariant() {
    return 1;
}

void SetPlayerGearboxes() {
    const GameInfo* info = gpGameInfo;
    int32_t players = GetHumanPlayerCount();
    // The link roster may hold more players than there are player car rows, so the count is capped
    // before playerCar is indexed.
    if (players > kPlayerCarRows) players = kPlayerCarRows;
    for (int32_t p = 0; p < players; ++p) {
        const int32_t car = gRace.playerCar[p];
        // In a link-up the roster knows each player's gearbox; otherwise it is the local choice,
        // with 0 for a player beyond the choice rows.
        const int32_t mode = info->nGameMode == LINK_UP ? LinkRoster().GetPlayerGearbox(p)
                             : p < kPlayerRows          ? info->aCarChoice[p].nGearbox
                                                        : 0;
        // A player without a valid car is passed over, and the others still get their gearboxes.
        if (car < 0 || car >= kCarRows) continue;
        gCarDrivetrain[car].nGearbox = mode;
        // What the car gets back when it is handed to its player: a remote player's car binds no
        // local device that would keep it.
        gDriverRecord[car].nSavedGearbox = mode;
        if (mode != GEARBOX_MANUAL) ReduceAutoGearboxFactor(&gCarDrivetrain[car]);
    }
}
