/*
 * Builds and animates the cockpit of the first player's car: the steering wheel, two arms, the
 * dashboard and the wipers. The three Init functions fill sSetup, which LoadCockpit reads when it
 * hangs the pack's models under the car root, so they have to run first. UpdateCockpit,
 * StartGearHandMove and UpdateWiper then work in 16.16 fixed point on the poses in sCockpit, and
 * ApplyCockpitPoses copies those into the scene nodes. These calls do nothing while no cockpit is
 * loaded. Angles count 4096 to a turn.
 */
#include "game/presentation/views/cockpit.h"

#include <cmath>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/race/car/drivetrain.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/views/testing.h"

namespace {

// The cockpit in the scene, cleared by its load and its reset.
struct CockpitState {
    Cockpit cockpit{};
};
CockpitState sCockpit;

// The set-up tables copied in at load; a race without a cockpit car keeps the last ones.
struct CockpitSetup {
    CockpitLayout layouts[2]{};
    WiperSetup wipers[2]{};
    int32_t wiperPivot[3]{};
    // For each car, the 16.16 factor from its steering angle to the angle of the drawn wheel.
    int32_t steeringScale[16]{};
};
CockpitSetup sSetup;

} // namespace

// Bound once to the static state; a load or reset assigns into that state, so the references stay
// valid.
constinit const Cockpit& gCockpit = sCockpit.cockpit;
constinit const int32_t (&gSteeringScale)[16] = sSetup.steeringScale;

namespace {

// Indexed by car type, like kDriveSide, so the two must keep the same order. A null name means
// that type has no pack, and LoadCockpit then goes on without a cockpit.
constexpr const char* kCockpitPacks[kCockpitCarTypes] = {
    "DATA\\KESTDASX.BFP", "DATA\\ORLADASX.BFP", "DATA\\VANTDASX.BFP",
    "DATA\\HALDDASX.BFP", "DATA\\ROVEDASX.BFP", "DATA\\TAKADASX.BFP",
    "DATA\\C512DASX.BFP", "DATA\\DELDASX.BFP",  nullptr,
    "DATA\\DRANDASX.BFP",
};
constexpr uint8_t kDriveSide[kCockpitCarTypes] = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0};
// Lengths are 16.16, so 52428 is about 0.8 and the rim radius 18677 about 0.285. The second layout
// is the first mirrored in z. Its negative radius reverses both offsets in RimPoint, which puts
// each hand on the opposite side of the wheel.
constexpr CockpitLayout kLayouts[2] = {
    {{52428, -3276, 26214}, {6553, -42598, 45875}, {6553, -42598, 6553}, {26214, -26214, 0}, 18677, 0},
    {{52428, -3276, -26214}, {6553, -42598, -6553}, {6553, -42598, -45875}, {26214, -26214, 0}, -18677, 1},
};
constexpr WiperSetup kWiperSetups[2] = {{1, 0, 0, 0}, {1, 1, 0, 0}};
constexpr int32_t kPivotPosition[3] = {0x13333, 0x4CCC, 0};
constexpr int32_t kDashPosition[3] = {-6553, 3276, 0};
constexpr int16_t kDashAngles[3] = {1024, 0, 0};
constexpr int32_t kPivotTilt = 512; // 45 degrees
constexpr int16_t kSeedWheelAngle = 10;
// About 20 degrees, the angle by which each hand sits away from the wheel's horizontal line.
constexpr int16_t kHandOffset = 227;
constexpr int16_t kLeverRestHandOffset = 512;
constexpr int32_t kPartPalettes[3] = {5, 7, 6}; // dashboard and arms, blade, wheel
constexpr int32_t kPackEntries = 5;

// nStep is both the change of speed per tick and the lowest speed while braking. The blade speeds
// up before the first of the two limits it meets and slows down after the second.
struct WiperWeather {
    int32_t nStep, nLower, nUpper;
};
constexpr WiperWeather kStormWiper = {34, 317, 1844};
constexpr WiperWeather kWetWiper = {45, 383, 1778};

int32_t Cheat(int32_t n) {
    return gpGameInfo->abCheat[n];
}

bool NoCockpitCar() {
    return gpGameInfo->aCarChoice[0].nCar == kNoCockpitCarType;
}

// Checks the car choice as well as the loaded flag, so the cockpit also goes idle if the choice
// changes to the type without one.
bool Active() {
    return sCockpit.cockpit.bLoaded && !NoCockpitCar();
}

// Gives -1 when the player's car number lies outside the car rows, so callers must test it before
// indexing.
int32_t FirstPlayerCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kRaceCarRows ? car : -1;
}

void Copy3(int32_t* out, const int32_t* v) {
    for (int k = 0; k < 3; ++k) out[k] = v[k];
}

int32_t Dot(const int32_t* a, const int32_t* b) {
    return WrapAdd(WrapAdd(MulFixed(a[0], b[0]), MulFixed(a[1], b[1])), MulFixed(a[2], b[2]));
}

// Flags the node and each ancestor up to the root.
void MarkChanged(SceneNode* node) {
    for (SceneNode* n = node; n; n = n->pParent) n->bDirty = 1;
}

void UseOwnMatrix(SceneNode* node) {
    if (!node) return;
    node->bInheritWorld = 0;
    MarkChanged(node);
}

// Converts 16.16 to float, 65536 becoming 1.0. The fourth element of the matrix row is left alone.
void WriteRow(SceneNode* node, int32_t row, const int32_t* values) {
    for (int k = 0; k < 3; ++k) node->LocalMatrix[4 * row + k] = static_cast<float>(values[k]) / 65536.0f;
}

void PoseNode(SceneNode* node, const PartPose& pose) {
    if (!node) return;
    for (int r = 0; r < 3; ++r) WriteRow(node, r, pose.avRow[r]);
    for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] = static_cast<float>(pose.vPosition[k]) / 65536.0f;
    MarkChanged(node);
}

// Scales in place, so it must run once on freshly made rows; a second pass would shrink or stretch
// the arm again.
void ScaleArmRows(int32_t (*rows)[3]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            rows[r][k] = MulFixed(rows[r][k], kArmScale);
            if (Cheat(kWideWiperCheat)) rows[r][k] = MulFixed(rows[r][k], kWideArmScale);
        }
}

// The point of the rim at theta, or across the rim from it (side -1).
void RimPoint(int32_t* out, int32_t theta, int32_t side) {
    // The wheel lies in the y-z plane, so x stays at the centre's. Theta 0 points along z and
    // 1024, a quarter turn, along y. In the first layout theta 0 gives z = 26214 + 18677 = 44891,
    // and 7537 for side -1.
    const Cockpit& c = sCockpit.cockpit;
    const int32_t up = MulFixed(c.nRimRadius, SinOf(theta));
    const int32_t across = MulFixed(c.nRimRadius, CosOf(theta));
    out[0] = c.vWheelCentre[0];
    out[1] = side > 0 ? WrapAdd(c.vWheelCentre[1], up) : WrapSub(c.vWheelCentre[1], up);
    out[2] = side > 0 ? WrapAdd(c.vWheelCentre[2], across) : WrapSub(c.vWheelCentre[2], across);
}

// WheelArm and GearArm read the same flag the opposite way round, so they never return the same
// arm.
CockpitArm& WheelArm() {
    return sCockpit.cockpit.aArm[sCockpit.cockpit.bGearArmIsA ? 1 : 0];
}
CockpitArm& GearArm() {
    return sCockpit.cockpit.aArm[sCockpit.cockpit.bGearArmIsA ? 0 : 1];
}

// The two hands take the offset with opposite signs because the gear hand is placed across the
// rim. At angle 0 this puts both at the same height, about 0.1 above the wheel's centre; the signs
// swap with the layout because the radius does.
int32_t WheelHandTheta(int32_t angle) {
    const Cockpit& c = sCockpit.cockpit;
    return c.bGearArmIsA ? angle - c.nHandOffset : angle + c.nHandOffset;
}
int32_t GearHandTheta(int32_t angle) {
    const Cockpit& c = sCockpit.cockpit;
    return c.bGearArmIsA ? angle + c.nHandOffset : angle - c.nHandOffset;
}

// The grip comes first, since the arm's rows are aimed from its anchor at that grip.
void PoseWheelHand(int32_t angle) {
    CockpitArm& arm = WheelArm();
    const int32_t theta = WheelHandTheta(angle);
    RimPoint(arm.vGrip, theta, 1);
    Copy3(arm.Pose.vPosition, arm.vGrip);
    AimArmRows(arm.Pose.avRow, arm.vAnchor, arm.vGrip, theta);
}

// The gear hand on the rim, across from the wheel hand.
void PoseGearHandOnRim(int32_t angle) {
    CockpitArm& arm = GearArm();
    const int32_t theta = GearHandTheta(angle);
    RimPoint(arm.vGrip, theta, -1);
    AimArmRows(arm.Pose.avRow, arm.vAnchor, arm.vGrip, theta);
    Copy3(arm.Pose.vPosition, arm.vGrip);
    // Keeps the moving hand's start point up to date, so StartGearHandMove sets out from the rim
    // where the hand really is.
    Copy3(sCockpit.cockpit.Hand.vHand, arm.vGrip);
}

void PoseWheel(int32_t angle) {
    PartPose& p = sCockpit.cockpit.WheelPose;
    // A turn about the x axis, across the plane of the rim; angle 0 gives the identity.
    const int32_t s = SinOf(angle), c = CosOf(angle);
    const int32_t rows[3][3] = {{FIXED_ONE, 0, 0}, {0, c, -s}, {0, s, c}};
    std::memcpy(p.avRow, rows, sizeof rows);
    Copy3(p.vPosition, sCockpit.cockpit.vWheelCentre);
}

// Covers half of the remaining way at each call, which smooths the wheel: from 10 towards 110 it
// goes to 60, then 85. The shift rounds down, so a difference of 1 adds nothing while a difference
// of -1 is closed.
int16_t HalfWayAngle(int16_t steering, int32_t scale) {
    const int16_t angle = sCockpit.cockpit.nWheelAngle;
    const int32_t target = MulFixed(steering, scale);
    const int16_t difference = static_cast<int16_t>(WrapSub(target, angle));
    return static_cast<int16_t>(angle + (difference >> 1));
}

// The hand goes round four states: on the wheel, to the lever, at the lever, back.
// StartGearHandMove starts the round; this function does the rest, one step a call.
void StepGearHand(int32_t angle, bool wheelMoved) {
    Cockpit& c = sCockpit.cockpit;
    GearHand& h = c.Hand;
    CockpitArm& arm = GearArm();
    switch (h.State) {
    case GEAR_HAND_ON_WHEEL:
        if (wheelMoved) PoseGearHandOnRim(angle);
        break;
    case GEAR_HAND_TO_LEVER:
        // The last frame lands exactly on the lever instead of adding a step, which takes up the
        // part of the distance lost by rounding nFrames down. With nFrames 3 there are two steps
        // and then the landing.
        if (h.nCounter == h.nFrames - 1) {
            h.nCounter = kGearHandRest;
            h.State = GEAR_HAND_AT_LEVER;
            Copy3(h.vHand, c.vLever);
        } else {
            for (int k = 0; k < 3; ++k) h.vHand[k] = WrapAdd(h.vHand[k], h.vStep[k]);
            ++h.nCounter;
        }
        // On the way out only the position moves; the arm keeps the direction it had on the rim.
        Copy3(arm.Pose.vPosition, h.vHand);
        break;
    case GEAR_HAND_AT_LEVER:
        // A counter of n takes n calls to reach 0 and one more to change the state, and the hand
        // first moves back on the call after that.
        if (h.nCounter < 1)
            h.State = GEAR_HAND_BACK;
        else
            --h.nCounter;
        break;
    case GEAR_HAND_BACK: {
        // The grip is worked out anew at each call, because the wheel may turn while the hand is
        // on its way.
        const int32_t theta = GearHandTheta(angle);
        int32_t target[3];
        RimPoint(target, theta, -1);
        Copy3(arm.vGrip, target);
        AimArmRows(arm.Pose.avRow, arm.vAnchor, target, theta);
        const int32_t d[3] = {WrapSub(target[0], h.vHand[0]), WrapSub(target[1], h.vHand[1]),
                              WrapSub(target[2], h.vHand[2])};
        int32_t unit[3];
        // Within one step of the grip the hand snaps to it; a full step would overshoot and leave
        // it swinging about the rim.
        if (NormaliseFixed(unit, d) < kGearHandStep) {
            Copy3(h.vHand, target);
            h.State = GEAR_HAND_ON_WHEEL;
        } else {
            for (int k = 0; k < 3; ++k) h.vHand[k] = WrapAdd(h.vHand[k], MulFixed(unit[k], kGearHandStep));
        }
        Copy3(arm.Pose.vPosition, h.vHand);
        break;
    }
    default:
        break;
    }
}

// Makes the first two rows of the blade's matrix from its angle. A mirrored wiper negates the
// cosine, which reverses the sweep, and the cheat doubles both rows.
void WiperRows() {
    CockpitWiper& w = sCockpit.cockpit.Wiper;
    const int32_t s = SinOf(w.nAngle), c = CosOf(w.nAngle);
    const int32_t mc = w.bMirrored ? -c : c;
    const int32_t rows[2][3] = {{0, -s, mc}, {0, mc, s}};
    const int32_t wide = Cheat(kWideWiperCheat) ? 2 : 1;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) w.avRow[r][k] = rows[r][k] * wide;
}

int32_t ModelRowValue(float v) {
    return static_cast<int32_t>(std::lround(static_cast<double>(v) * 65536.0));
}

void SetUpCockpitArms(const CockpitLayout& layout) {
    Cockpit& c = sCockpit.cockpit;
    // The fields read by RimPoint, WheelArm and the hand angles have to be filled before the first
    // pose below. c.nCarType must already be set by the caller.
    c.nWheelAngle = kSeedWheelAngle;
    c.nHandOffset = c.nCarType == kLeverRestCarType ? kLeverRestHandOffset : kHandOffset;
    Copy3(c.vWheelCentre, layout.vWheelCentre);
    Copy3(c.aArm[1].vAnchor, layout.vAnchorB);
    Copy3(c.aArm[0].vAnchor, layout.vAnchorA);
    Copy3(c.vLever, layout.vLever);
    c.bGearArmIsA = layout.bGearArmIsA;
    c.nRimRadius = layout.nRimRadius;
    c.Hand = GearHand{};
    c.Hand.State = GEAR_HAND_ON_WHEEL;
    UseOwnMatrix(c.aArm[0].pNode);
    UseOwnMatrix(c.aArm[1].pNode);
    // Both hands start on the rim, so that a gear change before the first in-car tick starts from
    // there with the arm's rows made, not from the car's centre with none.
    PoseWheelHand(c.nWheelAngle);
    CockpitArm& gear = GearArm();
    if (c.nCarType == kLeverRestCarType) {
        // That hand rests on the lever all race; its arm keeps the model's own rows.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                gear.Pose.avRow[r][k] = ModelRowValue(gear.pNode->BaseMatrix[4 * r + k]);
        // AimArmRows scales the rows it makes; these come straight from the model, so they are
        // scaled here.
        ScaleArmRows(gear.Pose.avRow);
        Copy3(gear.Pose.vPosition, c.vLever);
        Copy3(c.Hand.vHand, c.vLever);
    } else {
        PoseGearHandOnRim(c.nWheelAngle);
    }
    PartPose& wheel = c.WheelPose;
    wheel = PartPose{};
    for (int r = 0; r < 3; ++r) wheel.avRow[r][r] = FIXED_ONE;
    Copy3(wheel.vPosition, c.vWheelCentre);
    SetIdentityFloat(c.pWheel->LocalMatrix);
    SetNodePosition(c.pWheel, c.vWheelCentre);
    UseOwnMatrix(c.pWheel);
}

void SetUpWiper(const WiperSetup& setup) {
    Cockpit& c = sCockpit.cockpit;
    CockpitWiper& w = c.Wiper;
    const int32_t offsets[2] = {setup.nBlade1Z, setup.nBlade2Z};
    for (int b = 0; b < 2; ++b) {
        SceneNode* blade = c.apBlade[b];
        if (!blade) continue;
        const int32_t at[3] = {0, 0, offsets[b]};
        SetNodePosition(blade, at);
        UseOwnMatrix(blade);
    }
    w.bSingleBlade = setup.bSingleBlade;
    w.bMirrored = setup.bMirrored;
    w.nAngle = kWiperRestAngle;
    w.nSpeed = 0;
    w.nPause = 0;
    WiperRows();
    // The third row is written once here, as ApplyCockpitPoses later rewrites only the first two.
    const int32_t third[2][3] = {{FIXED_ONE, 0, 0},
                                 {Cheat(kWideWiperCheat) ? 2 * FIXED_ONE : FIXED_ONE, 0, 0}};
    for (int b = 0; b < 2; ++b)
        if (c.apBlade[b]) WriteRow(c.apBlade[b], 2, third[b]);
    // Storm is tested first, so it wins when the weather is wet as well. In dry weather the wiper
    // starts parked.
    const WiperWeather* weather = GetWeatherStorm()                     ? &kStormWiper
                                  : GetWeatherWet() || GetWeatherSnow() ? &kWetWiper
                                                                        : nullptr;
    if (weather) {
        w.nStep = weather->nStep;
        w.nLower = weather->nLower;
        w.nUpper = weather->nUpper;
        w.State = WIPER_UP;
    } else {
        w.State = WIPER_PARKED;
    }
    SetGripPreset(WeatherGripPreset());
}

// Whatever a failed load made stays out of every view; the race runs without a cockpit.
void AbandonCockpit() {
    // The nodes are not deleted but lose their view bits. Clearing the state also clears bLoaded,
    // so the update calls stay idle.
    Cockpit& c = sCockpit.cockpit;
    SceneNode* parts[] = {c.pPivot,     c.pDashboard, c.aArm[0].pNode, c.aArm[1].pNode,
                          c.apBlade[0], c.apBlade[1], c.pWheel};
    for (SceneNode* n : parts)
        if (n) n->byViewTemplate = n->byViewMask = 0;
    c = Cockpit{};
    SetCockpitNode(nullptr);
}

// The pack's five models under the car root; 0 when one is missing or refused.
int32_t LoadCockpitModels(const char* pack, SceneNode* root) {
    Cockpit& c = sCockpit.cockpit;
    void* buffer = OpenPack(pack, PATH_CD, 1);
    if (!buffer) return 0;
    // The streamed buffer is reused for the next entry: the arms are kept in copies of their own.
    uint8_t* copies[2] = {};
    uint32_t sizes[2] = {};
    int32_t ok = 1;
    for (int i = 0; i < 2 && ok; ++i) {
        const void* item = NextPackEntry();
        sizes[i] = GetPackEntrySize();
        copies[i] = item ? static_cast<uint8_t*>(AllocMemory(sizes[i] ? sizes[i] : 1)) : nullptr;
        if (copies[i])
            std::memcpy(copies[i], item, sizes[i]);
        else
            ok = 0;
    }
    void* item = ok ? NextPackEntry() : nullptr;
    if (item) {
        SelectTexturePalette(kPartPalettes[0]);
        c.pDashboard = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), root, 1);
        SelectTexturePalette(kPartPalettes[0]);
        c.aArm[0].pNode = ConvertModel(copies[0], sizes[0], root, 1);
        c.aArm[1].pNode = ConvertModel(copies[1], sizes[1], root, 1);
    }
    for (uint8_t* copy : copies)
        if (copy) FreeMemory(copy);
    if (item && (item = NextPackEntry()) != nullptr) {
        SelectTexturePalette(kPartPalettes[1]);
        // The blade hangs under the pivot and takes its tilt; the other parts hang under the car
        // root.
        c.apBlade[0] = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), c.pPivot, 1);
    }
    if (item && (item = NextPackEntry()) != nullptr) {
        SelectTexturePalette(kPartPalettes[2]);
        c.pWheel = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), root, 1);
    }
    ClosePack();
    FreeMemory(buffer);
    return c.pDashboard && c.aArm[0].pNode && c.aArm[1].pNode && c.apBlade[0] && c.pWheel;
}

} // namespace

const char* CockpitPackName(int32_t carType) {
    return carType >= 0 && carType < kCockpitCarTypes ? kCockpitPacks[carType] : nullptr;
}

int32_t WeatherGripPreset() {
    return GetWeatherStorm() ? 1 : GetWeatherWet() || GetWeatherSnow() ? 2 : 0;
}

// The drive sides are the camera's too, whatever car the first player drives.
void InitCockpitLayouts() {
    for (int32_t i = 0; i < kCockpitCarTypes; ++i) SetDriveSide(i, kDriveSide[i]);
    if (NoCockpitCar()) return;
    sSetup.layouts[kCockpitLayoutA] = kLayouts[kCockpitLayoutA];
    sSetup.layouts[kCockpitLayoutB] = kLayouts[kCockpitLayoutB];
}

void InitCockpitPlacement() {
    if (NoCockpitCar()) return;
    Copy3(sSetup.wiperPivot, kPivotPosition);
    sSetup.wipers[kCockpitLayoutA] = kWiperSetups[kCockpitLayoutA];
    sSetup.wipers[kCockpitLayoutB] = kWiperSetups[kCockpitLayoutB];
}

void InitSteeringWheelScales(CarDrivetrain* drivetrains) {
    if (NoCockpitCar() || !drivetrains) return;
    const int32_t n = gRace.raceData.nCars, cars = n < 0 ? 0 : n > kRaceCarRows ? kRaceCarRows : n;
    for (int32_t car = 0; car < cars; ++car) {
        // Full lock turns the drawn wheel by 1024, a quarter turn. A lock of 512 gives a factor of
        // 2.0, so steering 256 asks for 512, or 45 degrees. A lock of 0 gives 0, which avoids the
        // division.
        const int32_t lock = drivetrains[car].nSteerLock;
        sSetup.steeringScale[car] = lock ? (1024 * FIXED_ONE) / lock : 0;
    }
}

void LoadCockpit(CarBody* bodies) {
    sCockpit = CockpitState{};
    SetCockpitNode(nullptr);
    if (NoCockpitCar()) {
        // The grip depends on the weather, not on the cockpit, so each way out of this function
        // sets it.
        SetGripPreset(WeatherGripPreset());
        return;
    }
    const int32_t car = FirstPlayerCar();
    const char* pack = CockpitPackName(gpGameInfo->aCarChoice[0].nCar);
    SceneNode* root = bodies && car >= 0 ? bodies[car].pRootNode : nullptr;
    if (!pack || !root) {
        SetGripPreset(WeatherGripPreset());
        return;
    }
    Cockpit& c = sCockpit.cockpit;
    SelectTexturePalette(kPartPalettes[0]);
    c.pPivot = CreateNode(root);
    SetNodeContent(c.pPivot, NODE_GROUP, nullptr);
    if (!c.pPivot || !LoadCockpitModels(pack, root)) {
        AbandonCockpit();
        SetGripPreset(WeatherGripPreset());
        return;
    }
    SetCockpitNode(root);
    SetNodePosition(c.pDashboard, kDashPosition);
    SetNodeOrientation(c.pDashboard, kDashAngles);
    const float s = static_cast<float>(SinOf(kPivotTilt)) / 65536.0f;
    const float k = static_cast<float>(CosOf(kPivotTilt)) / 65536.0f;
    // A turn of 45 degrees about z: k and s are both about 0.707.
    const float pivotRows[9] = {k, s, 0, -s, k, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) c.pPivot->LocalMatrix[4 * r + i] = pivotRows[3 * r + i];
    SetNodePosition(c.pPivot, sSetup.wiperPivot);

    const int32_t type = bodies[car].nCarType;
    c.nCarType = gpGameInfo->aCarChoice[0].nCar;
    // The layout follows the drive side of the car type; a type out of range takes layout B.
    const int32_t layout = type >= 0 && type < kCockpitCarTypes && gCameraChoice.driveSide[type]
                               ? kCockpitLayoutA
                               : kCockpitLayoutB;
    const WiperSetup& setup = sSetup.wipers[layout];
    // The pack holds one blade model, so a second blade is a copy of the first.
    if (!setup.bSingleBlade) c.apBlade[1] = CloneSubtree(c.apBlade[0]);
    c.bLoaded = 1;
    SetUpCockpitArms(sSetup.layouts[layout]);
    SetUpWiper(setup);
}

void SetCockpitVisible(int32_t on) {
    if (!Active()) return;
    Cockpit& c = sCockpit.cockpit;
    const uint8_t v = on ? 1 : 0;
    // In the in-car view the cheat overrides the argument: arms and wheel are shown and the
    // dashboard and blades hidden, even when on is 0. The value 1 is viewport 0's bit, so no other
    // viewport sees the cockpit.
    const bool armsOnly = Cheat(kNoCockpitCheat) && gCameraChoice.playerView[0] == VIEW_IN_CAR;
    const uint8_t arms = armsOnly ? 1 : v, rest = armsOnly ? 0 : v;
    for (SceneNode* n : {c.aArm[0].pNode, c.aArm[1].pNode, c.pWheel})
        if (n) n->byViewTemplate = arms;
    for (SceneNode* n : {c.pDashboard, c.apBlade[0], c.apBlade[1]})
        if (n) n->byViewTemplate = rest;
    const int32_t car = FirstPlayerCar();
    if ((armsOnly || v) && car >= 0) ClearEmittersOfCar(car);
}

void UpdateCockpit(CarDrivetrain* drivetrain, int32_t car) {
    if (!Active() || !drivetrain) return;
    Cockpit& c = sCockpit.cockpit;
    const int16_t steering = drivetrain->nSteerAngle;
    const int32_t scale = car >= 0 && car < kRaceCarRows ? sSetup.steeringScale[car] : 0;
    const int16_t halfWay = HalfWayAngle(steering, scale);
    const bool moved = steering != c.nWheelAngle;
    if (moved) {
        c.nWheelAngle = halfWay;
        PoseWheelHand(halfWay);
        PoseWheel(halfWay);
    }
    // The car type whose hand rests on the lever skips the gear movement, so its arm keeps the
    // pose made at load.
    if (c.nCarType != kLeverRestCarType) StepGearHand(halfWay, moved);
}

void StartGearHandMove() {
    if (!Active() || sCockpit.cockpit.nCarType == kLeverRestCarType) return;
    Cockpit& c = sCockpit.cockpit;
    GearHand& h = c.Hand;
    // Measured from the hand's present point, so a gear change during an earlier move carries on
    // from there.
    const int32_t d[3] = {WrapSub(c.vLever[0], h.vHand[0]), WrapSub(c.vLever[1], h.vHand[1]),
                          WrapSub(c.vLever[2], h.vHand[2])};
    int32_t unit[3];
    const int32_t dist = NormaliseFixed(unit, d);
    if (dist >= kGearHandStep) {
        // About ten frames for each unit of distance: 0.35 gives 3.
        h.nFrames = static_cast<int32_t>((int64_t{dist} * 10) >> 16);
        for (int k = 0; k < 3; ++k) h.vStep[k] = MulFixed(unit[k], kGearHandStep);
        h.nCounter = 0;
        h.State = GEAR_HAND_TO_LEVER;
        return;
    }
    // Already close to the lever, the hand is placed on it at once, and the rest there starts
    // afresh.
    Copy3(h.vHand, c.vLever);
    Copy3(GearArm().Pose.vPosition, c.vLever);
    h.nCounter = kGearHandRest;
    h.State = GEAR_HAND_AT_LEVER;
}

void UpdateWiper() {
    if (!Active()) return;
    CockpitWiper& w = sCockpit.cockpit.Wiper;
    switch (w.State) {
    case WIPER_UP:
        // The speed grows below nLower, holds between the limits and falls above nUpper, but not
        // below nStep, so the blade still reaches the top: with step 34 a speed of 340 drops to
        // 306, and 60 becomes 34. The sweep starts at speed 0, so the rest angle has to lie below
        // nLower.
        if (w.nAngle < w.nLower)
            w.nSpeed = static_cast<int16_t>(w.nSpeed + w.nStep);
        else if (w.nAngle > w.nUpper)
            w.nSpeed = static_cast<int16_t>(w.nSpeed - w.nStep < w.nStep ? w.nStep : w.nSpeed - w.nStep);
        w.nAngle = static_cast<int16_t>(w.nAngle + w.nSpeed);
        if (w.nAngle >= kWiperTopAngle) {
            w.nAngle = kWiperTopAngle;
            w.nSpeed = 0;
            w.State = WIPER_DOWN;
        }
        WiperRows();
        break;
    case WIPER_DOWN:
        // The same profile with the limits exchanged. The top angle has to lie above nUpper, or
        // the blade would have no speed to leave it.
        if (w.nAngle > w.nUpper)
            w.nSpeed = static_cast<int16_t>(w.nSpeed + w.nStep);
        else if (w.nAngle < w.nLower)
            w.nSpeed = static_cast<int16_t>(w.nSpeed - w.nStep < w.nStep ? w.nStep : w.nSpeed - w.nStep);
        w.nAngle = static_cast<int16_t>(w.nAngle - w.nSpeed);
        if (w.nAngle <= kWiperRestAngle) {
            w.nAngle = kWiperRestAngle;
            w.nSpeed = 0;
            // A stop request is honoured at the bottom of the sweep, so the blade never parks
            // across the glass.
            if (w.bStopRequest) {
                w.State = WIPER_PARKED;
            } else if (GetWeatherStorm()) {
                w.State = WIPER_PAUSE;
                w.nPause = kWiperStormPause;
            } else {
                w.State = WIPER_UP;
            }
        }
        WiperRows();
        break;
    case WIPER_PAUSE:
        // The tick that counts the pause down to 0 is its last: the blade rests 30 ticks.
        if (w.bStopRequest) {
            w.State = WIPER_PARKED;
        } else {
            if (w.nPause > 0) --w.nPause;
            if (w.nPause == 0) w.State = WIPER_UP;
        }
        break;
    default:
        break;
    }
}

void SetWiperRunning(int32_t on) {
    if (!Active()) return;
    CockpitWiper& w = sCockpit.cockpit.Wiper;
    // Starting clears a pending stop. A blade already moving keeps its direction and speed, while
    // a parked or pausing one sets off at once.
    if (on) {
        if (w.State != WIPER_UP && w.State != WIPER_DOWN) w.State = WIPER_UP;
        w.bStopRequest = 0;
    } else {
        w.bStopRequest = 1;
    }
}

void ApplyCockpitPoses() {
    // The updates change only the stored poses, so this has to run after them for a frame to show
    // their result.
    if (!Active()) return;
    Cockpit& c = sCockpit.cockpit;
    PoseNode(c.pWheel, c.WheelPose);
    PoseNode(c.aArm[0].pNode, c.aArm[0].Pose);
    PoseNode(c.aArm[1].pNode, c.aArm[1].Pose);
    for (SceneNode* blade : c.apBlade) {
        if (!blade) continue;
        WriteRow(blade, 0, c.Wiper.avRow[0]);
        WriteRow(blade, 1, c.Wiper.avRow[1]);
        MarkChanged(blade);
    }
}

void ResetCockpit() {
    // Drops the pointers without deleting the nodes, which belong to the scene under the car root.
    sCockpit = CockpitState{};
    SetCockpitNode(nullptr);
}

void AimArmRows(int32_t (*rows)[3], const int32_t* anchor, const int32_t* target, int32_t theta) {
    const int32_t d[3] = {WrapSub(target[0], anchor[0]), WrapSub(target[1], anchor[1]),
                          WrapSub(target[2], anchor[2])};
    // The first row is the unit direction from the anchor to the target.
    NormaliseFixed(rows[0], d);
    // This vector is the tangent of the rim at theta. Taking away its part along the arm leaves
    // the second row at right angles to the first, so the arm must not point along the tangent.
    // The third row is their cross product.
    const int32_t v[3] = {0, CosOf(theta), WrapSub(0, SinOf(theta))};
    const int32_t along = Dot(v, rows[0]);
    int32_t across[3];
    for (int k = 0; k < 3; ++k) across[k] = WrapSub(v[k], MulFixed(along, rows[0][k]));
    NormaliseFixed(rows[1], across);
    const int32_t* a = rows[0];
    const int32_t* b = rows[1];
    const int32_t cross[3] = {WrapSub(MulFixed(a[1], b[2]), MulFixed(a[2], b[1])),
                              WrapSub(MulFixed(a[2], b[0]), MulFixed(a[0], b[2])),
                              WrapSub(MulFixed(a[0], b[1]), MulFixed(a[1], b[0]))};
    NormaliseFixed(rows[2], cross);
    // Scaling comes last, because the projection above is correct only for unit rows.
    ScaleArmRows(rows);
}

void SetCockpitWheelPose(const PartPose& pose) {
    sCockpit.cockpit.WheelPose = pose;
}

void SetCockpitArmPose(int32_t arm, const PartPose& pose) {
    // An arm number other than 0 or 1 is ignored.
    if (arm == 0 || arm == 1) sCockpit.cockpit.aArm[arm].Pose = pose;
}

void SetGearHandPoint(const int32_t (&point)[3]) {
    // This is the point from which the next StartGearHandMove measures its way to the lever.
    for (int32_t k = 0; k < 3; ++k) sCockpit.cockpit.Hand.vHand[k] = point[k];
}
