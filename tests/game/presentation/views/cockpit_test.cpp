// The cockpit loaded from the sample disc's packs under a car root on the renderer's machine: the
// wheel angle easing toward the steering, the hands on the rim and the arms' rows, the gear hand's
// trip to the lever and back, the wiper's sweep by weather, the grip preset, the visibility switch
// with its cheat, and the packs that give a race without a cockpit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/presentation.h"
#include "game/presentation/views/cockpit.h"
#include "game/race/car/drivetrain.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/presentation/views/testing.h"
#include "tests/game/fixtures/render3d_fixture.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/cockpitwriter.h"

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t kLever[3] = {26214, -26214, 0};

std::vector<int32_t> gClearedEmitters;
void RecordClear(int32_t car) {
    gClearedEmitters.push_back(car);
}

class CockpitParts : public RendererMachine {
protected:
    void SetUp() override {
        RendererMachine::SetUp();
        UnwindAllCleanups();
        InitMemoryHeap(8u << 20);
        RegisterPresentationServices();
        saved = *gpGameInfo;
        OpenRace();
        ASSERT_NE(CreateSceneRoot(), nullptr);
        carRoot = CreateNode(GetSceneRoot());
        ASSERT_NE(carRoot, nullptr);
        GameInfo* info = gpGameInfo;
        info->nGameMode = SINGLE_RACE;
        info->nTrack = 0;
        info->nLocalPlayers = 1;
        info->nDetail = 2;
        for (int32_t& c : info->abCheat) c = 0;
        SetPlayerCar(0, 0);
        SetRaceCars(1);
        SetPlayerView(0, VIEW_IN_CAR);
        owners = kRaceEffectOwners;
        owners.ClearCarEmitters = RecordClear;
        SetRaceEffectOwners(&owners);
        gClearedEmitters.clear();
    }
    void TearDown() override {
        SetRaceEffectOwners(nullptr);
        ResetCockpit();
        gCarBody[0] = CarBody{};
        gCarDrivetrain[0] = CarDrivetrain{};
        SetPlayerView(0, 0);
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
        SetGripPreset(0);
        RendererMachine::TearDown();
    }

    static int32_t DriveSide(int32_t type) { return type == 1 || type == 2 || type == 4 || type == 7; }

    // The disc's pack of the type (or the given items) and the race load's cockpit steps.
    void Load(int32_t type, int32_t weather = 1, const std::vector<BfpItem>* items = nullptr) {
        gpGameInfo->aCarChoice[0].nCar = type;
        gpGameInfo->nWeather = weather;
        SetDetailLevel();
        SelectWeatherAndHorizon();
        if (const char* pack = CockpitPackName(type)) {
            std::string file = std::string(pack).substr(5); // after "DATA\"
            Put("cd/DATA/" + file, BuildBfpPack(items ? *items : CockpitPackItems(DriveSide(type))));
        }
        gCarBody[0].pRootNode = carRoot;
        gCarBody[0].nCarType = int8_t(type);
        gCarDrivetrain[0].nSteerLock = 398;
        InitCockpitLayouts();
        InitCockpitPlacement();
        InitSteeringWheelScales(gCarDrivetrain);
        LoadCockpit(gCarBody);
    }
    // One race tick of the in-car view with the car's steering value.
    void Tick(int16_t steering) {
        gCarDrivetrain[0].nSteerAngle = steering;
        UpdateCockpit(&gCarDrivetrain[0], 0);
        UpdateWiper();
    }
    static const CockpitArm& GearArm() { return gCockpit.aArm[gCockpit.bGearArmIsA ? 0 : 1]; }
    static const CockpitArm& WheelArm() { return gCockpit.aArm[gCockpit.bGearArmIsA ? 1 : 0]; }
    static double Length(const int32_t* a, const int32_t* b) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += std::pow((double(a[k]) - b[k]) / One, 2);
        return std::sqrt(s);
    }
    static bool At(const int32_t* a, const int32_t* b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }

    GameInfo saved{};
    SceneNode* carRoot = nullptr;
    RaceEffectOwners owners{};
};

TEST_F(CockpitParts, TheWheelMovesHalfWayTowardTheSteeringEachTick) {
    Load(0);
    ASSERT_EQ(gCockpit.bLoaded, 1);
    EXPECT_EQ(gSteeringScale[0], 168615) << "1024 x 65536 / 398";
    EXPECT_EQ(gCockpit.nWheelAngle, 10);
    // Steering 10 equals the seeded angle: nothing is computed, the wheel keeps its set-up rows.
    Tick(10);
    EXPECT_EQ(gCockpit.nWheelAngle, 10);
    EXPECT_EQ(gCockpit.WheelPose.avRow[1][1], One);
    struct Case {
        int16_t steering;
        std::vector<int16_t> angles;
    };
    const auto run = [this](const Case& c) {
        for (size_t i = 0; i < c.angles.size(); ++i) {
            Tick(c.steering);
            ASSERT_EQ(gCockpit.nWheelAngle, c.angles[i]) << c.steering << " tick " << i;
            const int32_t a = gCockpit.nWheelAngle;
            EXPECT_EQ(gCockpit.WheelPose.avRow[1][1], CosOf(a));
            EXPECT_EQ(gCockpit.WheelPose.avRow[1][2], -SinOf(a));
            EXPECT_EQ(gCockpit.WheelPose.avRow[2][1], SinOf(a));
        }
    };
    // Full lock is 398 x 2.573 = 1023.99, rounded down; the halving rounds down too.
    run({398, {516, 769, 896, 959, 991, 1007, 1015, 1019, 1021, 1022, 1022}});
    run({0, {511, 255, 127, 63, 31, 15, 7, 3, 1, 0}});
    // At rest at 0 both are 0: the poses are left alone.
    PartPose wheel = gCockpit.WheelPose, arm = gCockpit.aArm[0].Pose;
    wheel.avRow[1][1] = arm.vPosition[0] = 12345;
    SetCockpitWheelPose(wheel);
    SetCockpitArmPose(0, arm);
    Tick(0);
    EXPECT_EQ(gCockpit.WheelPose.avRow[1][1], 12345);
    EXPECT_EQ(gCockpit.aArm[0].Pose.vPosition[0], 12345);
    run({-398, {-512, -768, -896, -960, -992, -1008, -1016, -1020, -1022, -1023, -1024, -1024}});
    // A negative angle stops at -1, and is computed again every tick.
    run({0, {-512, -256, -128, -64, -32, -16, -8, -4, -2, -1, -1, -1}});
}

// Rows by hand: from the anchor to the target, then theta's up vector with its part along the arm
// taken away, then their cross product; unit rows times 1.5 (2.55 with the wide-wiper toggle). The
// table square root leaves them within a few parts in a thousand.
TEST_F(CockpitParts, ArmRowsAimFromTheAnchorAtTheGrip) {
    struct Case {
        int32_t target[3];
        int32_t theta, wide;
        double rows[3][3];
    };
    const Case kCases[] = {
        {{3 * One / 10, 4 * One / 10, 0}, 0, 0, {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}}},
        {{One / 2, 0, 0}, 1024, 0, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {{One / 2, 0, 0}, 0, 1, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    const int32_t anchor[3] = {0, 0, 0};
    for (const Case& c : kCases) {
        gpGameInfo->abCheat[kWideWiperCheat] = c.wide;
        int32_t rows[3][3];
        AimArmRows(rows, anchor, c.target, c.theta);
        const double scale = c.wide ? 1.5 * 1.7 : 1.5;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rows[r][k] / double(One), c.rows[r][k] * scale, 0.01) << c.theta << " row " << r;
    }
    gpGameInfo->abCheat[kWideWiperCheat] = 0;

    // In the cockpit: the wheel hand of layout B holds the rim at the angle less 227, its arm from
    // anchor B toward it, rows of length 1.5 at right angles.
    Load(0);
    Tick(0);
    const CockpitArm& arm = WheelArm();
    const int32_t theta = gCockpit.nWheelAngle - 227;
    EXPECT_EQ(arm.Pose.vPosition[1], -3276 + MulFixed(-18677, SinOf(theta)));
    EXPECT_EQ(arm.Pose.vPosition[2], -26214 + MulFixed(-18677, CosOf(theta)));
    const double length = Length(arm.vAnchor, arm.vGrip);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(arm.Pose.avRow[0][k] / double(One), 1.5 * (arm.vGrip[k] - arm.vAnchor[k]) / One / length,
                    0.01);
    for (int r = 0; r < 3; ++r) {
        const int32_t* a = arm.Pose.avRow[r];
        const int32_t* b = arm.Pose.avRow[(r + 1) % 3];
        EXPECT_NEAR(std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]) / One, 1.5,
                    0.01);
        EXPECT_NEAR((double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]) / One / One, 0, 0.01);
    }
}

// The hand slides 0.1 a tick for frames - 1 ticks, takes the lever on the next, rests 5 ticks,
// turns back on the sixth and from the seventh moves 0.1 a tick to the rim, landing when within 0.1.
TEST_F(CockpitParts, TheGearHandTravelsToTheLeverAndBack) {
    Load(0);
    const GearHand& h = gCockpit.Hand;
    const int16_t still = gCockpit.nWheelAngle; // the wheel does not move
    const int32_t start[3] = {h.vHand[0], h.vHand[1], h.vHand[2]};
    EXPECT_TRUE(At(start, GearArm().vGrip)) << "the hand starts on the rim";
    const double dist = Length(kLever, start);
    StartGearHandMove();
    ASSERT_EQ(h.State, GEAR_HAND_TO_LEVER);
    const int32_t frames = int32_t(std::floor(dist * 10));
    ASSERT_EQ(h.nFrames, frames);
    ASSERT_GE(frames, 2);
    for (int32_t t = 1; t < frames; ++t) {
        const int32_t before[3] = {h.vHand[0], h.vHand[1], h.vHand[2]};
        Tick(still);
        EXPECT_EQ(h.State, GEAR_HAND_TO_LEVER) << t;
        EXPECT_NEAR(Length(before, h.vHand), 0.1, 0.002) << t;
        EXPECT_TRUE(At(GearArm().Pose.vPosition, h.vHand));
    }
    Tick(still);
    EXPECT_EQ(h.State, GEAR_HAND_AT_LEVER);
    EXPECT_TRUE(At(h.vHand, kLever));
    EXPECT_TRUE(At(GearArm().Pose.vPosition, kLever));
    for (int t = 0; t < 5; ++t) {
        Tick(still);
        EXPECT_EQ(h.State, GEAR_HAND_AT_LEVER) << t;
    }
    Tick(still);
    EXPECT_EQ(h.State, GEAR_HAND_BACK);
    EXPECT_TRUE(At(h.vHand, kLever));
    int ticks = 0;
    while (h.State == GEAR_HAND_BACK && ticks < 20) {
        const int32_t before[3] = {h.vHand[0], h.vHand[1], h.vHand[2]};
        const double left = Length(before, GearArm().vGrip);
        Tick(still);
        ++ticks;
        if (h.State == GEAR_HAND_BACK) {
            EXPECT_NEAR(Length(before, h.vHand), 0.1, 0.002) << ticks;
        } else {
            EXPECT_LT(left, 0.1 + 0.002) << "lands from within 0.1";
            EXPECT_TRUE(At(h.vHand, GearArm().vGrip));
        }
    }
    EXPECT_EQ(h.State, GEAR_HAND_ON_WHEEL);
    EXPECT_EQ(ticks, int(std::ceil(Length(kLever, GearArm().vGrip) / 0.1 - 1e-3)));

    // Within 0.1 of the lever the hand is put on it at once and rests there.
    SetGearHandPoint({kLever[0] + One / 20, kLever[1], kLever[2]});
    StartGearHandMove();
    EXPECT_EQ(h.State, GEAR_HAND_AT_LEVER);
    EXPECT_EQ(h.nCounter, 5);
    EXPECT_TRUE(At(h.vHand, kLever));
    EXPECT_TRUE(At(GearArm().Pose.vPosition, kLever));
}

// Car type 9 holds the rim 45 degrees up with its wheel hand; its gear hand rests on the lever with
// its model's own rows, and gear changes move nothing.
TEST_F(CockpitParts, CarTypeNineKeepsItsGearHandOnTheLever) {
    Load(9);
    ASSERT_EQ(gCockpit.bLoaded, 1);
    EXPECT_EQ(gCockpit.nHandOffset, 512);
    for (int t = 0; t < 6; ++t) Tick(0);
    ASSERT_EQ(gCockpit.nWheelAngle, 0);
    const CockpitArm& wheel = WheelArm();
    EXPECT_EQ(wheel.vGrip[1] - -3276, 13206) << "0.285 sin 45";
    EXPECT_EQ(wheel.vGrip[2] - -26214, -13207) << "and out toward the door";
    const CockpitArm& gear = GearArm();
    const PartPose rest = gear.Pose;
    EXPECT_TRUE(At(rest.vPosition, kLever));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rest.avRow[r][k], r == k ? 0x18000 : 0) << r << k;
    StartGearHandMove();
    for (int t = 0; t < 20; ++t) Tick(int16_t(t * 20));
    EXPECT_EQ(gCockpit.Hand.State, GEAR_HAND_ON_WHEEL);
    EXPECT_EQ(std::memcmp(&gear.Pose, &rest, sizeof rest), 0);
}

TEST_F(CockpitParts, TheWiperSweepsByTheWeather) {
    // Rain, step 45: 158, 248, 383, then 135 a tick to 1868, then 1958, 2003 and 2048, and the same
    // down to 113; then straight up again.
    std::vector<int32_t> up = {158, 248};
    for (int32_t a = 383; a <= 1868; a += 135) up.push_back(a);
    for (int32_t a : {1958, 2003, 2048}) up.push_back(a);
    Load(1, WEATHER_RAIN);
    const CockpitWiper& w = gCockpit.Wiper;
    EXPECT_EQ(w.State, WIPER_UP);
    EXPECT_EQ(w.nAngle, 113);
    for (int32_t a : up) {
        UpdateWiper();
        ASSERT_EQ(w.nAngle, a);
    }
    EXPECT_EQ(w.State, WIPER_DOWN);
    for (int32_t a : up) {
        UpdateWiper();
        ASSERT_EQ(w.nAngle, 2161 - a) << "the down stroke mirrors the up stroke";
    }
    EXPECT_EQ(w.State, WIPER_UP);
    UpdateWiper();
    EXPECT_EQ(w.nAngle, 158);
    // Layout A is not mirrored: rows (0, -sin w, cos w) and (0, cos w, sin w).
    EXPECT_EQ(w.avRow[0][1], -SinOf(158));
    EXPECT_EQ(w.avRow[0][2], CosOf(158));
    EXPECT_EQ(w.avRow[1][1], CosOf(158));
    EXPECT_EQ(w.avRow[1][2], SinOf(158));
    // Parked at the end of the stroke once it is asked to stop.
    SetWiperRunning(0);
    for (int t = 0; t < 60 && w.State != WIPER_PARKED; ++t) UpdateWiper();
    EXPECT_EQ(w.State, WIPER_PARKED);
    EXPECT_EQ(w.nAngle, 113);
    SetWiperRunning(1);
    EXPECT_EQ(w.State, WIPER_UP);

    // A storm, step 34, waits 30 ticks after each down stroke.
    Load(1, WEATHER_STORM);
    int t = 0;
    while (w.State != WIPER_PAUSE && t < 200) UpdateWiper(), ++t;
    ASSERT_EQ(w.State, WIPER_PAUSE);
    EXPECT_EQ(w.nPause, 30);
    // 30 updates at rest: 29 counting down, the 30th ending the pause; the 31st sweeps.
    for (int i = 0; i < 29; ++i) {
        UpdateWiper();
        EXPECT_EQ(w.State, WIPER_PAUSE);
        EXPECT_EQ(w.nAngle, 113);
    }
    UpdateWiper();
    EXPECT_EQ(w.State, WIPER_UP);
    EXPECT_EQ(w.nAngle, 113);
    UpdateWiper();
    EXPECT_EQ(w.nAngle, 113 + 34);

    // Dry: parked at 113 for good; layout B's rows are mirrored.
    Load(0, WEATHER_SUNNY);
    for (int i = 0; i < 100; ++i) UpdateWiper();
    EXPECT_EQ(w.State, WIPER_PARKED);
    EXPECT_EQ(w.nAngle, 113);
    EXPECT_EQ(w.avRow[0][2], -CosOf(113));
    EXPECT_EQ(w.avRow[1][1], -CosOf(113));
}

// The grip preset follows the weather, also for the car without a cockpit after a race of another.
TEST_F(CockpitParts, TheGripPresetFollowsTheWeather) {
    struct Case {
        int32_t type, weather, grip;
    };
    const Case kCases[] = {
        {0, WEATHER_SUNNY, 0x28F5}, {0, WEATHER_CLOUDY, 0x28F5}, {1, WEATHER_RAIN, 0x23D7},
        {1, WEATHER_SNOW, 0x23D7},  {0, WEATHER_STORM, 0x2666},  {8, WEATHER_SUNNY, 0x28F5},
        {0, WEATHER_RAIN, 0x23D7},  {8, WEATHER_STORM, 0x2666},  {8, WEATHER_RAIN, 0x23D7},
    };
    for (const Case& c : kCases) {
        Load(c.type, c.weather);
        EXPECT_EQ(gDrivetrain.surfaceGrip[SURFACE_ROAD], c.grip) << c.type << " in weather " << c.weather;
    }
}

// Cheat toggle 10: the blade rows doubled (its fixed row too) and the arms 1.7 times their size.
TEST_F(CockpitParts, TheWideWiperToggleWidensBladeAndArms) {
    gpGameInfo->abCheat[kWideWiperCheat] = 1;
    Load(1, WEATHER_RAIN);
    const CockpitWiper& w = gCockpit.Wiper;
    EXPECT_EQ(w.avRow[0][1], -2 * SinOf(113));
    EXPECT_EQ(w.avRow[1][1], 2 * CosOf(113));
    ApplyCockpitPoses();
    EXPECT_FLOAT_EQ(gCockpit.apBlade[0]->LocalMatrix[8], 1.0f) << "blade 1's third row stays (1, 0, 0)";
    EXPECT_FLOAT_EQ(gCockpit.apBlade[0]->LocalMatrix[5], 2 * CosOf(113) / 65536.0f);
    Tick(0);
    for (const int32_t* row : WheelArm().Pose.avRow)
        EXPECT_NEAR(std::sqrt(double(row[0]) * row[0] + double(row[1]) * row[1] + double(row[2]) * row[2]) /
                        One,
                    2.55, 0.02);
}

// The parts' view masks: the first viewport only or none; cheat toggle 1 in the in-car view shows
// only the arms and the wheel. The car's spray is cleared whenever something shows.
TEST_F(CockpitParts, VisibilityByViewAndCheat) {
    Load(1, WEATHER_RAIN);
    struct Case {
        int32_t cheat;
        int16_t view;
        int32_t on;
        uint8_t arms, wheel, dash, blade;
        bool cleared;
    };
    const Case kCases[] = {
        {0, VIEW_IN_CAR, 1, 1, 1, 1, 1, true}, {0, VIEW_IN_CAR, 0, 0, 0, 0, 0, false},
        {1, VIEW_IN_CAR, 0, 1, 1, 0, 0, true}, {1, VIEW_IN_CAR, 1, 1, 1, 0, 0, true},
        {1, VIEW_CHASE, 1, 1, 1, 1, 1, true},  {1, VIEW_CHASE, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : kCases) {
        gpGameInfo->abCheat[kNoCockpitCheat] = c.cheat;
        SetPlayerView(0, c.view);
        gClearedEmitters.clear();
        SetCockpitVisible(c.on);
        EXPECT_EQ(gCockpit.aArm[0].pNode->byViewTemplate, c.arms) << c.cheat << c.view << c.on;
        EXPECT_EQ(gCockpit.aArm[1].pNode->byViewTemplate, c.arms);
        EXPECT_EQ(gCockpit.pWheel->byViewTemplate, c.wheel);
        EXPECT_EQ(gCockpit.pDashboard->byViewTemplate, c.dash);
        EXPECT_EQ(gCockpit.apBlade[0]->byViewTemplate, c.blade);
        EXPECT_EQ(gClearedEmitters, c.cleared ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }
}

// Every part hangs under the car root, which the scene draw holds back for last; the poses reach
// the nodes as value / 65536.
TEST_F(CockpitParts, ThePartsHangUnderTheCarRootAndTakeTheirPoses) {
    Load(0, WEATHER_RAIN);
    EXPECT_EQ(gSceneDraw.pCockpitNode, carRoot);
    const Cockpit& c = gCockpit;
    for (SceneNode* n : {c.pDashboard, c.aArm[0].pNode, c.aArm[1].pNode, c.pWheel, c.pPivot})
        EXPECT_EQ(n->pParent, carRoot);
    EXPECT_EQ(c.apBlade[0]->pParent, c.pPivot);
    EXPECT_EQ(c.apBlade[1], nullptr) << "one blade";
    EXPECT_NEAR(c.pDashboard->LocalMatrix[12], -0.1f, 1e-4);
    EXPECT_NEAR(c.pDashboard->LocalMatrix[6], 1.0f, 1e-4) << "turned a quarter about x";
    EXPECT_NEAR(c.pPivot->LocalMatrix[0], 0.7071f, 1e-3);
    EXPECT_NEAR(c.pPivot->LocalMatrix[12], 1.2f, 1e-4);
    for (int t = 0; t < 5; ++t) Tick(int16_t(100 * t));
    ApplyCockpitPoses();
    const PartPose* poses[3] = {&c.WheelPose, &c.aArm[0].Pose, &c.aArm[1].Pose};
    SceneNode* nodes[3] = {c.pWheel, c.aArm[0].pNode, c.aArm[1].pNode};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[i]->bInheritWorld, 0);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(nodes[i]->LocalMatrix[4 * r + k], poses[i]->avRow[r][k] / 65536.0f) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(nodes[i]->LocalMatrix[12 + k], poses[i]->vPosition[k] / 65536.0f);
    }
    EXPECT_FLOAT_EQ(c.apBlade[0]->LocalMatrix[1], c.Wiper.avRow[0][1] / 65536.0f);
}

// No cockpit: car type 8, and packs that are missing, short of an entry or hold a model the
// converter refuses. Nothing is left to show and every operation does nothing.
TEST_F(CockpitParts, WithoutACockpitEveryOperationDoesNothing) {
    std::vector<BfpItem> shortPack = CockpitPackItems(0);
    shortPack.pop_back();
    std::vector<BfpItem> badArm = CockpitPackItems(0);
    badArm[0].bytes[0] = 'X';
    std::vector<BfpItem> badWheel = CockpitPackItems(0);
    badWheel[4].bytes.resize(40);
    std::vector<BfpItem> empty;
    struct Case {
        const char* what;
        int32_t type;
        const std::vector<BfpItem>* items;
    };
    const Case kCases[] = {
        {"car type 8", 8, nullptr},     {"four entries", 0, &shortPack},
        {"an arm refused", 0, &badArm}, {"the wheel cut short", 0, &badWheel},
        {"no entries", 0, &empty},      {"no pack", 3, nullptr},
    };
    for (const Case& c : kCases) {
        if (c.type == 3) std::filesystem::remove(Host("cd/DATA/HALDDASX.BFP"));
        gpGameInfo->aCarChoice[0].nCar = c.type;
        if (c.type == 3) {
            // The pack of car type 3 is never written here.
            gCarBody[0].pRootNode = carRoot;
            gCarBody[0].nCarType = 3;
            SelectWeatherAndHorizon();
            LoadCockpit(gCarBody);
        } else {
            Load(c.type, WEATHER_RAIN, c.items);
        }
        EXPECT_EQ(gCockpit.bLoaded, 0) << c.what;
        EXPECT_EQ(gSceneDraw.pCockpitNode, nullptr) << c.what;
        for (SceneNode* n = carRoot->pChild; n; n = n->pNext) EXPECT_EQ(n->byViewTemplate, 0) << c.what;
        const Cockpit before = gCockpit;
        SetPlayerView(0, VIEW_IN_CAR);
        SetCockpitVisible(1);
        for (int t = 0; t < 10; ++t) Tick(int16_t(50 * t));
        StartGearHandMove();
        SetWiperRunning(1);
        ApplyCockpitPoses();
        EXPECT_EQ(std::memcmp(&before, &gCockpit, sizeof before), 0) << c.what;
        EXPECT_TRUE(gClearedEmitters.empty()) << c.what;
        EXPECT_EQ(gDrivetrain.surfaceGrip[SURFACE_ROAD], 0x23D7)
            << c.what << ": the rain's grip all the same";
    }
}

} // namespace
