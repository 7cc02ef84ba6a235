// The cockpit in headless races on the sample disc: the in-car view draws the car that carries it
// after the rest of the scene, its wheel follows the player's steering key, a gear change made in
// another view finishes in the in-car view, a race without a cockpit runs, and golden frames
// (checked by eye in BUILD/shots/cockpit-*.png) pin the dashboard with its dials, the wheel turned
// left with the hand on the rim, layout A against layout B with both hands on the wheel, the wiper
// mid-sweep in the rain and the gear hand gone down to the lever.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/viewhooks.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/presentation/views/testing.h"
#include "platform/d3d/testing.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/cockpitwriter.h"

namespace {

class CockpitRace : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        script.path = std::string(BREVANOX_BUILD_DIR) + "/cockpit-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        // Keys an earlier race left held are let go at the start.
        script.Use("0 key UP UP\n0 key UP LEFT\n0 key UP RIGHT\n100000 key UP SPACE\n");
    }
    void TearDown() override {
        script.Drop();
        RaceHarness::TearDown();
    }
    void StartInCar(const RaceSettings& s, int32_t car) {
        beforeRace = [car](GameInfo* info) { info->aCarChoice[0].nCar = car; };
        Start(s);
        beforeRace = nullptr;
        Frames(3);
        SetHudShown(0);
        // As the view key does: the in-car view of one player draws the cockpit last.
        ViewService().SetPlayerView(0, VIEW_IN_CAR);
        SetCockpitLast(1);
        Frame();
    }
    // Into the race proper with the lights out, the car the player's.
    void RaceOn(int32_t car = 0) {
        beforeRace = [car](GameInfo* info) { info->aCarChoice[0].nCar = car; };
        Start();
        beforeRace = nullptr;
        ASSERT_TRUE(RunUntil(
            [] {
                PlatformTestClockJump(PlatformCountsFromMilliseconds(1000));
                return Phase() == RACE_ON;
            },
            100));
        Frames(3);
        SetHudShown(0);
        ViewService().SetPlayerView(0, VIEW_IN_CAR);
        SetCockpitLast(1);
        Frame();
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }
    // The materials the node's meshes draw with.
    static std::set<uint32_t> Materials(const SceneNode* node) {
        std::set<uint32_t> out;
        const MeshHeader* header = node ? static_cast<const MeshHeader*>(node->pContent) : nullptr;
        if (!header) return out;
        for (const MeshRecord* mesh : header->apMesh)
            if (mesh)
                for (uint32_t g = 0; g < mesh->Object.nGroups; ++g)
                    out.insert(mesh->Object.aGroup[g].hMaterial);
        return out;
    }
    // The material of each indexed draw since the trace was cleared, in order.
    static std::vector<uint32_t> DrawnMaterials() {
        std::vector<uint32_t> out;
        for (int i = 0; i < PlatformD3DTraceCount(); ++i) {
            const std::string line = PlatformD3DTraceLine(i);
            const size_t at = line.find("mat=");
            if (line.rfind("DrawIndexedPrimitive", 0) == 0 && at != std::string::npos)
                out.push_back(uint32_t(std::stoul(line.substr(at + 4))));
        }
        return out;
    }

    InputScript script;
};

TEST_F(CockpitRace, TheInCarViewDrawsTheCockpitLastAndItsWheelFollowsTheLeftKey) {
    RaceOn();
    const int32_t car = gRace.playerCar[0];
    ASSERT_EQ(gCockpit.bLoaded, 1);
    EXPECT_EQ(gSceneDraw.pCockpitNode, gCarBody[car].pRootNode);
    const Cockpit& c = gCockpit;
    std::set<uint32_t> cockpit;
    for (const SceneNode* n : {c.pDashboard, c.aArm[0].pNode, c.aArm[1].pNode, c.apBlade[0], c.pWheel})
        for (uint32_t m : Materials(n)) cockpit.insert(m);
    PlatformD3DClearTrace();
    Frame();
    const std::vector<uint32_t> drawn = DrawnMaterials();
    size_t first = 0;
    while (first < drawn.size() && !cockpit.count(drawn[first])) ++first;
    ASSERT_LT(first, drawn.size()) << "the cockpit is drawn";
    EXPECT_GT(first, 0u) << "after the scene";
    for (size_t i = first; i < drawn.size(); ++i) EXPECT_TRUE(cockpit.count(drawn[i])) << "draw " << i;
    EXPECT_TRUE(Materials(c.pWheel).count(drawn.back())) << "the wheel comes last";

    // Under way, the Left key turns the wheel with the front wheels, about the car's forward axis.
    script.Use("2 key DOWN UP\n4 key DOWN LEFT\n100000 key UP LEFT\n100000 key UP UP\n");
    PlatformFramePresented(); // the script's frames count from here
    ASSERT_TRUE(RunUntil([car] { return gCarDrivetrain[car].nSteerAngle < -200; }, 30));
    Frames(2);
    const int16_t steering = gCarDrivetrain[car].nSteerAngle;
    const int32_t angle = c.nWheelAngle;
    ASSERT_LT(steering, -100) << "left is negative";
    EXPECT_LT(angle, -300) << "the wheel turns with it, 2.57 times as far";
    EXPECT_FLOAT_EQ(c.pWheel->LocalMatrix[5], CosOf(angle) / 65536.0f);
    EXPECT_FLOAT_EQ(c.pWheel->LocalMatrix[6], -SinOf(angle) / 65536.0f);
    EXPECT_FLOAT_EQ(c.pWheel->LocalMatrix[9], SinOf(angle) / 65536.0f);
    ShownFrameShot("cockpit-left");
    EXPECT_EQ(ShownFrameChecksum(), 3380138113u) << "golden frame";
    // Let go of the keys, or the next race starts with them held.
    script.Use("1 key UP LEFT\n1 key UP UP\n");
    PlatformFramePresented();
    Frames(3);
    Leave();
}

TEST_F(CockpitRace, GoldenFramesOfTheLayoutsTheWiperAndTheGearHand) {
    struct Case {
        const char* name;
        int32_t car, weather, drive; // drive: under way with Up held
        bool (*ready)();
        uint32_t golden;
    };
    const Case kCases[] = {
        {"cockpit-layout-b", 0, WEATHER_SUNNY, 0, [] { return true; }, 1092055281u},
        {"cockpit-layout-a", 1, WEATHER_SUNNY, 0, [] { return true; }, 3905813877u},
        {"cockpit-wiper", 1, WEATHER_RAIN, 0,
         [] { return gCockpit.Wiper.State == WIPER_UP && gCockpit.Wiper.nAngle >= 900; }, 3462483091u},
        {"cockpit-gear", 0, WEATHER_SUNNY, 1, [] { return gCockpit.Hand.State == GEAR_HAND_AT_LEVER; },
         2245368204u},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nWeather = c.weather;
        if (c.drive) {
            RaceOn(c.car);
            script.Use("2 key DOWN UP\n100000 key UP UP\n");
            PlatformFramePresented();
        } else {
            StartInCar(s, c.car);
        }
        EXPECT_EQ(gCockpit.bLoaded, 1) << c.name;
        EXPECT_TRUE(c.ready() || RunUntil(c.ready, 300)) << c.name;
        ShownFrameShot(c.name);
        EXPECT_EQ(ShownFrameChecksum(), c.golden) << c.name << ": golden frame";
        Leave();
    }
}

// The hand set off toward the lever in the chase view waits there, and finishes its trip once the
// in-car view is back.
TEST_F(CockpitRace, AGearChangeInAnotherViewFinishesInTheInCarView) {
    Start();
    Frames(3);
    ASSERT_EQ(gCockpit.bLoaded, 1);
    StartGearHandMove();
    ASSERT_EQ(gCockpit.Hand.State, GEAR_HAND_TO_LEVER);
    Frames(5);
    EXPECT_EQ(gCockpit.Hand.State, GEAR_HAND_TO_LEVER);
    EXPECT_EQ(gCockpit.Hand.nCounter, 0);
    ViewService().SetPlayerView(0, VIEW_IN_CAR);
    SetCockpitLast(1);
    EXPECT_TRUE(RunUntil([] { return gCockpit.Hand.State == GEAR_HAND_AT_LEVER; }, 20));
    EXPECT_TRUE(RunUntil([] { return gCockpit.Hand.State == GEAR_HAND_ON_WHEEL; }, 40));
    Leave();
}

// The special car has no cockpit, and a pack with a spoiled model gives a race without one.
TEST_F(CockpitRace, ARaceWithoutACockpitRuns) {
    std::vector<BfpItem> spoiled = CockpitPackItems(0);
    spoiled[2].bytes.resize(60);
    Put("cd/DATA/KESTDASX.BFP", BuildBfpPack(spoiled));
    for (int32_t car : {8, 0}) {
        StartInCar(RaceSettings{}, car);
        const int presented = PlatformPresentedFrameCount();
        Frames(5);
        EXPECT_EQ(PlatformPresentedFrameCount(), presented + 5) << car;
        EXPECT_EQ(gCockpit.bLoaded, 0) << car;
        EXPECT_EQ(gSceneDraw.pCockpitNode, nullptr) << car;
        Leave();
    }
}

} // namespace
