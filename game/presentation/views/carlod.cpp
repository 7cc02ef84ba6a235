/*
 * Chooses, for one viewport at a time, which of a car's three body models is shown, by setting
 * that viewport's bit in the models' byViewTemplate. ChooseCarLod grades the cars by distance from
 * an eye point, lowers the farthest to meet the detail caps, then applies the exceptions for the
 * player's own car, the ghost, the cockpit and the closing phases. sLod carries the remembered
 * views and the seen-car flags between calls. In split screen the viewports must come in order
 * from 0, because the first clears those flags and the last turns them into effect masks.
 */
#include "game/presentation/views/carlod.h"

#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/sound/listener.h"
#include "game/presentation/views/cockpit.h"
#include "game/race/car/carload.h"
#include "game/race/car/ghost.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"

// A factor multiplies the offset from the car to the view's camera point: 0 measures from the car
// itself, 10 << 16 from ten times that offset.
const int32_t LodEyeFactors[kCameraViews] = {0, 2 << 16, 0, 0, 20 << 16, 10 << 16};

namespace {

constexpr int32_t kCars = 16;
constexpr uint8_t kAllViews = 15;

// kNoViewsYet spells out four entries; with more players the extra ones would start as view 0
// instead of kNoLodView.
static_assert(kLocalPlayers == 4);
constexpr LodViewCache kNoViewsYet = {{kNoLodView, kNoLodView, kNoLodView, kNoLodView}, {}, kNoLodView, 0};

// What the choice keeps from one frame to the next; a race's views start with none remembered.
struct LodState {
    LodViewCache cache = kNoViewsYet;
    // In split screen this gathers over the viewports of a frame: a car counts as seen once one of
    // them sees its cell.
    uint8_t inVisibleCell[kCars]{};
};
LodState sLod;

// The models tests hand over, which go with the race scene.
struct CarModelState {
    CarModelNodes models[kCars]{};
};
CarModelState sModels;

int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kCars;
}

bool IsViewport(int32_t v) {
    return v >= 0 && v < kLocalPlayers;
}

int32_t OwnCar(int32_t viewport) {
    const int32_t car = gRace.playerCar[viewport];
    return IsCar(car) ? car : -1;
}

// Bit v belongs to viewport v, and the other viewports' bits are kept. A missing node is passed
// over.
void SetBit(SceneNode* node, int32_t v, bool on) {
    if (!node) return;
    const uint8_t bit = static_cast<uint8_t>(1u << v);
    node->byViewTemplate =
        static_cast<uint8_t>(on ? node->byViewTemplate | bit : node->byViewTemplate & ~bit);
}

// Sets viewport v's bit on one model and clears it on the other two, so the levels do not overlap.
// The root's byUserTag records the level in two bits a viewport: medium in viewport 2 shifts by 4,
// clears 0x30 and sets 0x10. Four viewports fill the byte.
void ShowLevel(int32_t car, int32_t v, int32_t level) {
    if (!IsCar(car) || !IsViewport(v)) return;
    for (int32_t l = kLodHigh; l <= kLodLow; ++l) SetBit(GetCarModelNode(car, l), v, l == level);
    if (SceneNode* root = gCarLoader.carNodes[car].pRoot) {
        const int32_t shift = 2 * v;
        root->byUserTag =
            static_cast<uint8_t>((root->byUserTag & ~(3u << shift)) | (unsigned(level) << shift));
    }
}

void ShowRoot(int32_t car, int32_t v, bool on) {
    SetBit(gCarLoader.carNodes[car].pRoot, v, on);
}

void WorldPosition(const SceneNode* node, int32_t* out) {
    for (int k = 0; k < 3; ++k) {
        // The range test is negated so that NaN fails it as well and becomes 0 instead of reaching
        // lround.
        const double v = static_cast<double>(node->WorldMatrix[12 + k]) * 65536.0;
        out[k] = !(v > -2147483648.0 && v < 2147483647.0) ? 0 : static_cast<int32_t>(std::lround(v));
    }
}

int32_t Clamp64(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The car with the greatest distance in the list, the first of equal ones.
int32_t Farthest(const int32_t* list, int32_t n, const int32_t* distance) {
    // The result is a position in the list, as RemoveAt takes it, not a car number.
    int32_t at = 0;
    for (int32_t i = 1; i < n; ++i)
        if (distance[list[i]] > distance[list[at]]) at = i;
    return at;
}

void RemoveAt(int32_t* list, int32_t& n, int32_t at) {
    for (int32_t i = at; i + 1 < n; ++i) list[i] = list[i + 1];
    --n;
}

// Replaces the whole mask, so the caller's value decides for the four viewports at once.
void SetFrontWheels(int32_t car, uint8_t mask) {
    if (!IsCar(car)) return;
    const CarNodes& nodes = gCarLoader.carNodes[car];
    for (SceneNode* n : {nodes.apWheel[0], nodes.apWheel[1], nodes.apSteer[0], nodes.apSteer[1]})
        if (n) n->byViewTemplate = mask;
}

} // namespace

// These references are bound once. ResetViewCaches assigns into sLod, so they stay valid across a
// reset.
constinit const LodViewCache& gLodViewCache = sLod.cache;
constinit const uint8_t (&gCarInVisibleCell)[16] = sLod.inVisibleCell;

void ShowCarHighDetail(int32_t car, int32_t viewport) {
    ShowLevel(car, viewport, kLodHigh);
}
void ShowCarMediumDetail(int32_t car, int32_t viewport) {
    ShowLevel(car, viewport, kLodMedium);
}
void ShowCarLowDetail(int32_t car, int32_t viewport) {
    ShowLevel(car, viewport, kLodLow);
}

// Clears the three body models' bits only. The root keeps its bit, and the level recorded in
// byUserTag stays as it was.
void HideCarInViewport(int32_t car, int32_t viewport) {
    if (!IsCar(car) || !IsViewport(viewport)) return;
    for (int32_t l = kLodHigh; l <= kLodLow; ++l) SetBit(GetCarModelNode(car, l), viewport, false);
}

int32_t CarLodLevel(int32_t car, int32_t viewport) {
    if (!IsCar(car) || !IsViewport(viewport) || !gCarLoader.carNodes[car].pRoot) return kLodHigh;
    return (gCarLoader.carNodes[car].pRoot->byUserTag >> (2 * viewport)) & 3;
}

// Gives a 16.16 world point. Without a valid viewport, a car or a TV camera node the point stays
// at the origin.
void LodEyePoint(int32_t v, int32_t* eye) {
    eye[0] = eye[1] = eye[2] = 0;
    if (!IsViewport(v)) return;
    if (gCameraChoice.tvCameraMode) {
        if (const SceneNode* camera = GetTvCameraNode(GetTvCameraIndex())) WorldPosition(camera, eye);
        return;
    }
    const int32_t car = OwnCar(v);
    if (car < 0) return;
    const CarBody& body = gCarBody[car];
    const int32_t* q = body.vPosition;
    const int16_t view = gCameraChoice.playerView[v];
    const int32_t f = view >= 0 && view < kCameraViews ? LodEyeFactors[view] : 0;
    int32_t p[3] = {q[0], q[1], q[2]};
    // The in-car point is built from the car's forward vector. The factor enters here and again in
    // the final scaling, so a factor of 2.0 puts the eye four forward vectors away.
    if (view == VIEW_IN_CAR) {
        p[0] = q[0] + MulFixed(f, body.vForward[0]);
        p[2] = q[2] + MulFixed(f, body.vForward[2]);
    } else if (const SceneNode* camera = GetCameraRigNode(v, view)) {
        WorldPosition(camera, p);
    }
    // The 64-bit product keeps the scaled offset from overflowing before the clamp: a camera 100.0
    // away with factor 20 gives 2000.0. The height stays the car's own.
    eye[0] = Clamp64(q[0] + ((int64_t{f} * (int64_t{p[0]} - q[0])) >> 16));
    eye[1] = q[1];
    eye[2] = Clamp64(q[2] + ((int64_t{f} * (int64_t{p[2]} - q[2])) >> 16));
}

namespace {

// Each car's detail in view v by its ground distance from the eye (the view's own car by the
// detail setting), then the farthest of the near cars moved down to the detail limits.
void ChooseLevelsByDistance(int32_t v, int32_t cars, int32_t trial, int32_t own) {
    const GameInfo& info = *gpGameInfo;
    const RaceDetailLimits& limits = GetRaceDetailLimits();
    int32_t eye[3];
    LodEyePoint(v, eye);

    int32_t distance[kCars] = {};
    int32_t high[kCars], medium[kCars];
    int32_t highCount = 0, mediumCount = 0;
    for (int32_t car = 0; car < cars; ++car) {
        const CarBody& body = gCarBody[car];
        // A removed car joins neither list and so takes no place under the caps. In a time trial
        // the test is skipped, and ShowOwnGhostAndCockpit settles the ghost's visibility.
        if (body.State == REMOVED && !trial) {
            ShowRoot(car, v, false);
            HideCarInViewport(car, v);
            continue;
        }
        ShowRoot(car, v, true);
        distance[car] = GroundDistanceSquared(body.vPosition, eye);
        // The viewport's own car stays out of both lists, so the caps cannot lower it.
        if (car == own) {
            ShowLevel(car, v, info.nDetail <= 1 ? kLodMedium : kLodHigh);
        } else if (distance[car] < limits.nNearCarDistance2) {
            ShowCarHighDetail(car, v);
            high[highCount++] = car;
        } else if (distance[car] < limits.nFarCarDistance2) {
            ShowCarMediumDetail(car, v);
            medium[mediumCount++] = car;
        } else {
            ShowCarLowDetail(car, v);
        }
    }
    // The high cap goes first because the cars it lowers count towards the medium cap. With caps
    // of 2 high and 3 medium, four near and two middle cars become two high and four medium, then
    // the farthest medium car drops to low. The test for a count above 0 ends the loop if a limit
    // is negative.
    while (highCount > limits.nHighDetailCars && highCount > 0) {
        const int32_t at = Farthest(high, highCount, distance);
        const int32_t car = high[at];
        RemoveAt(high, highCount, at);
        ShowCarMediumDetail(car, v);
        medium[mediumCount++] = car;
    }
    while (mediumCount > limits.nCarDetailLimit && mediumCount > 0) {
        const int32_t at = Farthest(medium, mediumCount, distance);
        ShowCarLowDetail(medium[at], v);
        RemoveAt(medium, mediumCount, at);
    }
}

// The first player's car hidden from its in-car view, the ghost car shown only in a replay, and
// the cockpit shown or hidden when the first view or the TV mode changes; view v's choice cached.
void ShowOwnGhostAndCockpit(int32_t v, int32_t players, int32_t trial) {
    const GameInfo& info = *gpGameInfo;
    const int32_t first = OwnCar(0);
    const int16_t firstView = gCameraChoice.playerView[0];
    // This has to follow the distance pass, which has just shown a body model of this car again.
    if (firstView == VIEW_IN_CAR && !gCameraChoice.tvCameraMode && first >= 0) HideCarInViewport(first, 0);

    // The other slot is 3 minus the ghost's, so 1 gives 2 and 2 gives 1; its body models are
    // hidden in the four viewports. The ghost's root gets one bit for each local player, which is
    // mask 1 for a single player.
    if (trial && (gGhost.run.ghostSlot == 1 || gGhost.run.ghostSlot == 2)) {
        if (SceneNode* root = gCarLoader.carNodes[gGhost.run.ghostSlot].pRoot)
            root->byViewTemplate = gGhost.lap.replayOn ? static_cast<uint8_t>((1u << players) - 1) : 0;
        for (int32_t view = 0; view < kLocalPlayers; ++view)
            HideCarInViewport(3 - gGhost.run.ghostSlot, view);
    }

    LodViewCache& cache = sLod.cache;
    // The cheat turns the cockpit off at each call. Otherwise the call is made on a change, and
    // the kNoLodView left by a reset counts as one.
    if (info.abCheat[1])
        SetCockpitVisible(0);
    else if (cache.byCockpitView != firstView || cache.bCockpitTvMode != gCameraChoice.tvCameraMode)
        SetCockpitVisible(firstView == VIEW_IN_CAR && !gCameraChoice.tvCameraMode);
    cache.byCockpitView = static_cast<uint8_t>(firstView);
    cache.bCockpitTvMode = gCameraChoice.tvCameraMode;
    cache.abyView[v] =
        static_cast<uint8_t>(gCameraChoice.tvCameraMode ? GetTvCameraIndex() : gCameraChoice.playerView[v]);
    cache.abTvMode[v] = gCameraChoice.tvCameraMode;
}

// The cars in a cell some view sees, with the view masks refreshed after the last view; false in a
// one-player time trial, where the finale's cars are left as they are.
bool MarkVisibleCars(int32_t v, int32_t players, int32_t cars, int32_t trial) {
    bool finaleRule = true;
    if (players == 1 && trial) {
        // The effects show only the player's car: the ghost and the hidden car, drawn or not, cast
        // no shadow and carry no lamps.
        finaleRule = false;
        for (int32_t car = 0; car < cars; ++car) {
            const uint8_t mask = car == 0 ? 1 : 0;
            SetCarViewMasks(car, mask, mask, mask);
        }
    } else if (players == 1) {
        RefreshCarViewMasks();
    } else {
        if (v == 0)
            for (uint8_t& flag : sLod.inVisibleCell) flag = 0;
        // IsCellVisible takes no viewport, so this must run while the visible cells are those of
        // view v. Flags are set but not cleared here, so a car seen in viewport 0 stays marked
        // after viewport 1.
        for (int32_t car = 0; car < cars; ++car) {
            const SceneNode* root = gCarLoader.carNodes[car].pRoot;
            if (root && root->nCell >= 0 && IsCellVisible(root->nCell)) sLod.inVisibleCell[car] = 1;
        }
        // The flags are complete only after the last viewport; refreshing earlier would lose cars
        // that a later one sees.
        if (v == players - 1) RefreshCarViewMasks();
    }
    return finaleRule;
}

} // namespace

void ChooseCarLod(int32_t v) {
    if (!IsViewport(v)) return;
    const GameInfo& info = *gpGameInfo;
    const int32_t trial = info.nGameMode == TIME_TRIAL;
    const int32_t own = OwnCar(v);
    const int32_t cars = gRace.raceData.nCars < 0       ? 0
                         : gRace.raceData.nCars > kCars ? kCars
                                                        : gRace.raceData.nCars;
    // The steps go from the general choice to the special cases, and later ones overwrite bits set
    // by earlier ones.
    ChooseLevelsByDistance(v, cars, trial, own);
    const int32_t players = LocalPlayers();
    ShowOwnGhostAndCockpit(v, players, trial);

    const int32_t phase = info.ChampInfo.nState;
    const bool finaleRule = MarkVisibleCars(v, players, cars, trial);
    if (finaleRule && phase == CHAMP_FINALE)
        for (int32_t car = 0; car < 2 && car < cars; ++car) {
            if (SceneNode* root = gCarLoader.carNodes[car].pRoot) root->byViewTemplate = 1;
            ShowCarHighDetail(car, 0);
            if (SceneNode* model = GetCarModelNode(car, kLodHigh)) model->byViewTemplate = 1;
        }

    // Showing the high models again overrides the caps and the in-car hiding for viewport 0.
    if (phase == ROUND_END || phase == STAGE_FAILED) {
        for (int32_t car = 0; car < cars; ++car) ShowCarHighDetail(car, 0);
        SetFrontWheels(own, kAllViews);
    } else if (phase != SHOW_CHAMP_RES && !gCameraChoice.tvCameraMode &&
               (gCameraChoice.playerView[v] == VIEW_IN_CAR || gCameraChoice.playerView[v] == VIEW_BONNET)) {
        // For viewport 1 this is 15 & ~2 = 13: the front wheels vanish from that view and stay in
        // the other three.
        SetFrontWheels(own, static_cast<uint8_t>(kAllViews & ~(1u << v)));
    } else {
        SetFrontWheels(own, kAllViews);
    }
}

void ResetViewCaches() {
    // Models handed over by tests are kept in sModels and survive this; ForgetCarModelNodes drops
    // them.
    sLod = LodState{};
    ForgetAimedCamera();
}

void RefreshCarViewMasks() {
    const int32_t n = gRace.raceData.nCars, cars = n < 0 ? 0 : n > kCars ? kCars : n;
    const bool split = LocalPlayers() > 1;
    auto viewMask = [](const SceneNode* node) -> uint8_t { return node ? node->byViewMask : 0; };
    for (int32_t car = 0; car < cars; car++) {
        // In split screen the level-of-detail choice marks the cars whose cell some view sees.
        if (split) SetCarShown(car, sLod.inVisibleCell[car]);
        const CarBody& b = gCarBody[car];
        // The body node is node 300 of the high-detail model: the view's camera-path marking, which
        // runs before this, has just cleared the root's mask but leaves the models' below it.
        const SceneNode* body = b.pTagNode    ? b.pTagNode
                                : b.pRootNode ? b.pRootNode
                                              : gCarLoader.carNodes[car].pRoot;
        if (!gEffectViews.carShown[car] || b.State == REMOVED || !viewMask(body)) {
            SetCarViewMasks(car, 0, 0, 0);
            continue;
        }
        const uint8_t near =
            static_cast<uint8_t>(viewMask(GetCarModelNode(car, 0)) | viewMask(GetCarModelNode(car, 1)));
        const uint8_t all = static_cast<uint8_t>(near | viewMask(GetCarModelNode(car, 2)));
        // With the high model in view 0 and the low one in view 1, near is 1 and all is 3, so the
        // masks are 3, 3 and 1. The middle one is 0 unless the state is FULL.
        SetCarViewMasks(car, all, b.State == FULL ? all : 0, static_cast<uint8_t>(near & 15));
    }
}

void SetCarModelNodes(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low) {
    if (car >= 0 && car < kCars) sModels.models[car] = CarModelNodes{high, medium, low};
}

// Models a test handed over, else the car loader's.
SceneNode* GetCarModelNode(int32_t car, int32_t level) {
    if (car < 0 || car >= kCars || level < 0 || level > 2) return nullptr;
    const CarModelNodes& m = sModels.models[car];
    // One handed-over model switches the car to the test's set, so a level left null there returns
    // null and does not fall back to the loader's.
    if (m.pHigh || m.pMedium || m.pLow) return level == 0 ? m.pHigh : level == 1 ? m.pMedium : m.pLow;
    return gCarLoader.carNodes[car].apDetail[level];
}

const CarModelNodes& GetHandedCarModels(int32_t car) {
    // A car out of range reads row 0, so the reference is valid for any argument.
    return sModels.models[car >= 0 && car < kCars ? car : 0];
}

void ForgetCarModelNodes() {
    sModels = CarModelState{};
}

void SetCarInVisibleCell(int32_t car, int32_t seen) {
    // In split screen the mark lasts until the next choice for viewport 0, which clears the flags.
    if (IsCar(car)) sLod.inVisibleCell[car] = seen ? 1 : 0;
}
