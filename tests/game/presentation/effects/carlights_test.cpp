// The car lights through the renderer's queues: the lamp triangles by where the camera stands,
// weather, brakes, broken lamps and the detail setting; the glows' brightness and the reflections
// under them; the special vehicle and the types past the table.
#include "game/presentation/effects/carlights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/race/car/damage.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t kOne = 1 << 16;

struct Queued {
    int32_t point[3][3];
    uint8_t colour[4];
};

std::vector<Queued> QueuedTriangles() {
    std::vector<Queued> out;
    Queued q{};
    for (int32_t i = 0; GetNodeTriangle(i, nullptr, q.point, q.colour); i++) out.push_back(q);
    return out;
}

void Place(SceneNode& node, float x, float y, float z) {
    node = SceneNode{};
    for (int k = 0; k < 16; k++) node.WorldMatrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    node.WorldMatrix[12] = x, node.WorldMatrix[13] = y, node.WorldMatrix[14] = z;
}

class CarLights : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        gpGameInfo->nDetail = 3;
        SetRaceData(RaceData{});
        SetRaceCars(2);
        SetAdditiveBlend(1);
        for (int car = 0; car < 2; car++) {
            gCarBody[car] = CarBody{};
            gCarDrivetrain[car] = CarDrivetrain{};
            gCarBody[car].nCarIndex = int8_t(car);
            gCarBody[car].pRootNode = &root[car];
            Place(root[car], 0, 0, 0);
        }
        Weather(WEATHER_RAIN);
        SetGlowsAvailable(1);
        Fresh();
    }
    void TearDown() override {
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
        RepairCarLamps();
        SetGlowsAvailable(0);
        SetRaceData(RaceData{});
        Fresh();
    }
    void Weather(int32_t weather) {
        gpGameInfo->nWeather = weather;
        SelectWeatherAndHorizon();
        SetUpCarLights(gCarBody);
    }
    static void Fresh() {
        ResetTriangleBatches();
        ResetBillboards();
        ResetGlowBatch();
    }
    // The car's lamps, glows and reflections seen from (x, y, z).
    void Look(float x, float y, float z, int car = 0) {
        Place(eye, x, y, z);
        PrepareCarLights(gCarDrivetrain[car]);
        QueueCarLamps(gCarBody[car], gCarDrivetrain[car], &eye);
        PlaceCarGlows(gCarBody[car], gCarDrivetrain[car]);
        QueueCarGlows();
    }
    int Lit() const {
        int n = 0;
        for (int k = 0; k < kLamps; k++) n += gCarLights.work.abLit[k] << k;
        return n;
    }
    GameInfo saved{};
    SceneNode root[2], eye;
};

TEST_F(CarLights, TheLampsShownFollowWhereTheCameraStands) {
    struct Case {
        const char* what;
        float x, y, z;
        int32_t headlights, brake;
        int lit, triangles;
        uint8_t red, green;
        int32_t factor;
    } cases[] = {
        {"at the car's root", 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
        // The arcsine of 0 is 0: exactly 90 degrees, which the rear half takes.
        {"beside", 0, 0, 8, 1, 1, 0b1100, 8, 255, 0, 64800},
        // The arcsine table's top entry is 1022, not 1024: straight behind or ahead reads 179.82
        // or 0.18 degrees, a factor of 126.
        {"straight behind, braking", -8, 0, 0, 1, 1, 0b1100, 8, 255, 0, 126},
        {"straight behind, tail lamps", -8, 0, 0, 1, 0, 0b1100, 8, 200, 0, 126},
        {"ahead", 8, 0, 0, 1, 1, 0b0011, 4, 255, 255, 126},
        {"ahead, headlamps flashed off", 8, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Fresh();
        gCarBody[0].bHeadlights = c.headlights;
        gCarBody[0].bBrakeLamp = c.brake;
        Look(c.x, c.y, c.z);
        EXPECT_EQ(Lit(), c.lit) << c.what;
        const std::vector<Queued> t = QueuedTriangles();
        ASSERT_EQ(int(t.size()), c.triangles) << c.what;
        if (t.empty()) continue;
        EXPECT_EQ(t[0].colour[0], c.red) << c.what;
        EXPECT_EQ(t[0].colour[1], c.green) << c.what;
        EXPECT_EQ(t[0].colour[3], 255) << c.what;
        EXPECT_EQ(gCarLights.work.nViewFactor, c.factor) << c.what;
    }
}

// Each side as stored and mirrored: the mirror takes p0, p2, p1 with the across values negated.
TEST_F(CarLights, TheMirroredSideIsTheStoredSideTurnedOverTheCentrePlane) {
    const LampShape& s = gCarLights.lampShapes[0];
    for (int32_t mirror = 0; mirror < 2; mirror++) {
        Fresh();
        QueueHeadLamp(&root[0], 0, mirror);
        const std::vector<Queued> t = QueuedTriangles();
        ASSERT_EQ(t.size(), 2u) << mirror;
        // The first triangle of a quadrilateral is (P0, P2, P1).
        const int order[3] = {0, mirror ? 1 : 2, mirror ? 2 : 1};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(t[0].point[k][0], s.aFront[order[k]][0]) << mirror;
            EXPECT_EQ(t[0].point[k][2], mirror ? -s.aFront[order[k]][2] : s.aFront[order[k]][2]) << mirror;
        }
        EXPECT_GT(t[0].point[0][2] * (mirror ? -1 : 1), 0) << "headlamps are stored on the positive side";
    }
    // From beside, the negative side comes first as stored, then the positive side mirrored.
    Fresh();
    gCarBody[0].bBrakeLamp = 1;
    Look(0, 0, 8);
    const std::vector<Queued> t = QueuedTriangles();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_LT(t[0].point[0][2], 0);
    EXPECT_GT(t[4].point[0][2], 0);
    for (int32_t type : {-1, 8, 10}) {
        Fresh();
        QueueHeadLamp(&root[0], type, 0);
        QueueBrakeLamp(&root[0], type, 1);
        QueueTailLamp(&root[0], type, 0);
        EXPECT_EQ(GetNodeTriangleCount(), 0) << type;
    }
}

TEST_F(CarLights, BrokenHeadlampsStayDarkFromTheFrontEvenWhenBraking) {
    gCarBody[0].bBrakeLamp = 1;
    SetLampBroken(0, LAMP_HEAD_POSITIVE, 1);
    SetLampBroken(0, LAMP_HEAD_NEGATIVE, 1);
    Look(8, 0, 0);
    EXPECT_EQ(Lit(), 0);
    EXPECT_EQ(GetNodeTriangleCount(), 0);
    EXPECT_EQ(GetBillboardQuadCount(), 0);
    EXPECT_EQ(GetGlowQuadCount(), 0);
    // One broken: the other still shows, on its own side.
    Fresh();
    SetLampBroken(0, LAMP_HEAD_NEGATIVE, 0);
    Look(8, 0, 0);
    EXPECT_EQ(Lit(), 0b0010);
    const std::vector<Queued> t = QueuedTriangles();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_LT(t[0].point[0][2], 0);
    EXPECT_EQ(GetBillboardQuadCount(), 1);
    // The set-up mends every lamp.
    SetLampBroken(0, LAMP_REAR_NEGATIVE, 1);
    SetUpCarLights(gCarBody);
    for (int k = 0; k < kLamps; k++) EXPECT_EQ(gDamageRows.lampBroken[0][k], 0) << k;
}

TEST_F(CarLights, DryWeatherLightsOnlyTheBrakeLamps) {
    Weather(WEATHER_SUNNY);
    EXPECT_EQ(gCarBody[0].bHeadlights, 0);
    EXPECT_EQ(gCarLights.cars[0].bTailLamp, 0);
    Look(-8, 0, 0);
    EXPECT_EQ(GetNodeTriangleCount(), 0) << "no tail lamps";
    Fresh();
    gCarBody[0].bBrakeLamp = 1;
    Look(-8, 0, 0);
    EXPECT_EQ(GetNodeTriangleCount(), 8);
    // Glow 60 less the factor 126 of straight behind: 59.88, whole 59.
    EXPECT_EQ(gCarLights.glowSprites[LAMP_REAR_POSITIVE].abyColour[0], 59);
    EXPECT_EQ(gCarLights.glowSprites[LAMP_REAR_NEGATIVE].abyColour[0], 59);
    EXPECT_EQ(GetBillboardQuadCount(), 2);
    EXPECT_EQ(GetGlowQuadCount(), 0) << "no reflections";
    // In the wet every car starts with its headlamps and tail lamps on.
    Weather(WEATHER_SNOW);
    EXPECT_EQ(gCarBody[1].bHeadlights, 1);
    EXPECT_EQ(gCarLights.cars[1].bTailLamp, 1);
}

// Detail 0 and 1 move only the rear points of types 0, 2, 3, 5, 6 and 7, and types 0, 2 and 5 lose
// the two extra rear triangles.
TEST_F(CarLights, TheLowDetailSettingsChangeOnlyTheRearLampsOfSomeTypes) {
    gCarBody[0].bBrakeLamp = 1;
    for (int32_t type = 0; type < kLampTypes; type++) {
        const bool moves = type == 0 || type == 2 || type == 3 || type == 5 || type == 6 || type == 7;
        const bool drops = type == 0 || type == 2 || type == 5;
        LampShape shape[2];
        int rear[2];
        for (int32_t detail : {3, 1}) {
            gpGameInfo->nDetail = detail;
            gCarBody[0].nCarType = int8_t(type);
            SetUpCarLights(gCarBody);
            shape[detail == 1] = gCarLights.lampShapes[type];
            Fresh();
            QueueBrakeLamp(&root[0], type, 0);
            rear[detail == 1] = GetNodeTriangleCount();
        }
        EXPECT_EQ(std::memcmp(shape[0].aFront, shape[1].aFront, sizeof shape[0].aFront), 0) << type;
        EXPECT_EQ(std::memcmp(shape[0].aRear, shape[1].aRear, sizeof shape[0].aRear) != 0, moves) << type;
        EXPECT_EQ(rear[0] - rear[1], drops ? 2 : 0) << type;
        if (type == 0) {
            EXPECT_EQ(shape[1].aRear[0][0] - shape[0].aRear[0][0], 983); // 0.015
        }
    }
    // Type 0's low-detail rear is its high one moved by (0.015, 0.005, 0): 0.139 becomes 0.144.
    EXPECT_EQ(gCarLights.lampShapes[0].aRear[0][1], 9437);
}

// Brightness A of the glow and B of its reflection by weather, less by the view factor: straight
// behind (factor 126) each reads one below its whole value, beside only 1.1 percent is left.
TEST_F(CarLights, GlowsAndReflectionsTakeTheirBrightnessByWeatherAndViewFactor) {
    struct Case {
        int32_t weather, brake;
        float x, z;
        uint8_t glow, reflection;
        int quads;
    } cases[] = {
        {WEATHER_STORM, 1, -8, 0, 99, 79, 2}, {WEATHER_STORM, 0, -8, 0, 59, 59, 2},
        {WEATHER_RAIN, 1, -8, 0, 99, 149, 2}, {WEATHER_RAIN, 0, -8, 0, 69, 69, 2},
        {WEATHER_SNOW, 1, -8, 0, 99, 149, 2}, {WEATHER_SUNNY, 1, -8, 0, 59, 0, 0},
        {WEATHER_RAIN, 1, 0, 8, 1, 1, 2},
    };
    for (const Case& c : cases) {
        Weather(c.weather);
        Fresh();
        gCarBody[0].bBrakeLamp = c.brake;
        Look(c.x, 0, c.z);
        const std::string what =
            std::to_string(c.weather) + (c.brake ? " braking" : "") + (c.z ? " beside" : " behind");
        EXPECT_EQ(gCarLights.glowSprites[LAMP_REAR_POSITIVE].abyColour[0], c.glow) << what;
        EXPECT_EQ(GetGlowQuadCount(), c.quads) << what;
        if (c.quads) {
            EXPECT_EQ(gCarLights.reflections[LAMP_REAR_NEGATIVE].abyColour[0], c.reflection) << what;
        }
    }
    // Headlamps from ahead in the storm: 150 and 90, less the factor.
    Weather(WEATHER_STORM);
    Fresh();
    Look(8, 0, 0);
    EXPECT_EQ(gCarLights.glowSprites[LAMP_HEAD_NEGATIVE].abyColour[0], 149);
    EXPECT_EQ(gCarLights.reflections[LAMP_HEAD_NEGATIVE].abyColour[0], 89);
    // Off the tarmac a wheel reflects nothing.
    Fresh();
    gCarDrivetrain[0].abySurface[LAMP_HEAD_POSITIVE] = SURFACE_GRASS;
    Look(8, 0, 0);
    EXPECT_EQ(GetGlowQuadCount(), 1);
    gCarDrivetrain[0].abySurface[LAMP_HEAD_POSITIVE] = SURFACE_ROAD;
    // Without the glow pictures nothing glows; without additive blending nothing is reflected.
    SetGlowsAvailable(0);
    Fresh();
    Look(8, 0, 0);
    EXPECT_EQ(GetBillboardQuadCount() + GetGlowQuadCount(), 0);
    SetGlowsAvailable(1);
    SetAdditiveBlend(0);
    Fresh();
    Look(8, 0, 0);
    EXPECT_EQ(GetBillboardQuadCount(), 2);
    EXPECT_EQ(GetGlowQuadCount(), 0);
}

TEST_F(CarLights, ReflectionsLieBelowTheRoadOrBelowAReducedCarsGlow) {
    const GlowPoint& g = gCarLights.glowPoints[0];
    CarBody& car = gCarBody[0];
    car.nHalfHeight = kOne / 2;
    car.bBrakeLamp = 1;
    for (int k = 0; k < kCarCorners; k++) car.anGroundHeight[k] = -kOne / 2;
    struct Case {
        const char* what;
        int32_t state;
        int32_t wheelHeight; // above the ground
        int32_t y;           // the rear reflection's height
        uint8_t brightness;
    } cases[] = {
        // The glow at 0.098 over a ground at -0.5: -0.5 + (-0.598 + 0.2), within the cap.
        {"on the road", FULL, 0, -kOne / 2 + (-kOne / 2 - g.vRear[1]) + 0x3333, 149},
        // A wheel 0.5 up: 149 x (1 - (0.5 - 0.098)).
        {"wheel lifted", FULL, kOne / 2, -kOne / 2 + (-kOne / 2 - g.vRear[1]) + 0x3333, 89},
        {"wheel far up", FULL, 3 * kOne, -kOne / 2 + (-kOne / 2 - g.vRear[1]) + 0x3333, 0},
        // Reduced: mirrored through the car's half-height from its own glow, then raised by 0.2.
        {"reduced", RED, 0, g.vRear[1] - 2 * (g.vRear[1] + kOne / 2) + 0x3333, 149},
    };
    for (const Case& c : cases) {
        Fresh();
        car.State = c.state;
        for (int k = 0; k < kCarWheels; k++) car.avCorner[k][1] = car.anGroundHeight[k] + c.wheelHeight;
        Look(-8, 0, 0);
        const BillboardElement& r = gCarLights.reflections[LAMP_REAR_POSITIVE];
        EXPECT_EQ(r.Centre[1], c.y) << c.what;
        EXPECT_EQ(r.Centre[0], gCarLights.glowSprites[LAMP_REAR_POSITIVE].Centre[0]) << c.what;
        EXPECT_EQ(r.abyColour[0], c.brightness) << c.what;
    }
    // A glow only just above the ground: the rear offset is held at -0.3 below it.
    Fresh();
    car.State = FULL;
    for (int k = 0; k < kCarCorners; k++) car.anGroundHeight[k] = g.vRear[1] - 0x1000;
    for (int k = 0; k < kCarWheels; k++) car.avCorner[k][1] = car.anGroundHeight[k];
    Look(-8, 0, 0);
    EXPECT_EQ(gCarLights.reflections[LAMP_REAR_NEGATIVE].Centre[1], g.vRear[1] - 0x1000 - 0x4CCC);
    // The headlamps' glows sit at the type's front point and its mirror image.
    Fresh();
    Look(8, 0, 0);
    EXPECT_EQ(gCarLights.glowSprites[LAMP_HEAD_POSITIVE].Centre[2], g.vFront[2]);
    EXPECT_EQ(gCarLights.glowSprites[LAMP_HEAD_NEGATIVE].Centre[2], -g.vFront[2]);
    EXPECT_EQ(gCarLights.glowSprites[LAMP_HEAD_NEGATIVE].Centre[0], g.vFront[0]);
}

} // namespace
