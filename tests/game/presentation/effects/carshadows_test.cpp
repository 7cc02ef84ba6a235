// Car shadows as tables of cases on a car standing at the origin along +x: the mode by weather,
// device and uprightness, the corner that stays by the sun's side, where the outline is spliced in,
// the sun straight ahead and straight overhead, the scaled cars, and a car seen nowhere.
#include "game/presentation/effects/carshadows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/render3d.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/trackload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kHalfRoot2 = 46341; // 0.7071

// The footprint of the car below: 2.0 each way along x, 1.0 each way along z, on the ground at 0.
constexpr int32_t kFootprint[4][3] = {
    {2 * kOne, 0, kOne}, {2 * kOne, 0, -kOne}, {-2 * kOne, 0, -kOne}, {-2 * kOne, 0, kOne}};

class CarShadows : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        savedState = gpRender3DState;
        std::memcpy(savedSun, gSunPosition, sizeof savedSun);
        device = Render3DState{};
        device.bHardware = 1;
        gpRender3DState = &device;
        SetRaceData(RaceData{});
        SetRaceCars(2);
        for (int car = 0; car < 2; car++) Upright(car);
        Weather(WEATHER_SUNNY);
        SetUpCarShadows();
    }
    void TearDown() override {
        gpRender3DState = savedState;
        SetSunPosition(savedSun);
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
        SetRaceData(RaceData{});
        for (int32_t car = 0; car < kEffectViewCars; car++) SetCarViewMask(car, 0);
        ResetEffectQuads();
    }
    static void Weather(int32_t weather) {
        gpGameInfo->nWeather = weather;
        SelectWeatherAndHorizon();
    }
    static void Upright(int car) {
        CarBody& b = gCarBody[car];
        b = CarBody{};
        b.nCarIndex = int8_t(car);
        VecSetOf(b.vForward, kOne, 0, 0);
        VecSetOf(b.vUp, 0, kOne, 0);
        VecSetOf(b.vSide, 0, 0, kOne);
        VecSetOf(b.vGroundNormal, 0, kOne, 0);
        VecSetOf(b.vPosition, 0, kOne / 2, 0);
        for (int c = 0; c < kCarCorners; c++) {
            VecSetOf(b.avCorner[c], c & 2 ? -2 * kOne : 2 * kOne, c < 4 ? 0 : kOne, c & 1 ? -kOne : kOne);
            b.anGroundHeight[c] = 0;
        }
    }
    static void VecSetOf(int32_t* v, int32_t x, int32_t y, int32_t z) { v[0] = x, v[1] = y, v[2] = z; }
    static void Sun(int32_t x, int32_t z) { SetSunDirection(x, 0, z); }
    static const ShadowPolygon& Place(int car = 0) {
        PlaceCarShadow(gCarBody[car]);
        return gCarShadows.polygons[car];
    }
    GameInfo saved{};
    Render3DState* savedState = nullptr;
    Render3DState device{};
    int32_t savedSun[3]{};
};

// Within 0.001: the square-root table leaves a unit axis a hair short of 1.0.
bool Near(const int32_t* a, const int32_t* b) {
    for (int k = 0; k < 3; k++)
        if (a[k] - b[k] > 64 || b[k] - a[k] > 64) return false;
    return true;
}
bool Same(const int32_t* a, const int32_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

TEST_F(CarShadows, TheModeFollowsWeatherDeviceAndUprightness) {
    Render3DState software{};
    struct Case {
        const char* what;
        int32_t weather;
        Render3DState* device;
        int32_t up; // the car's up axis along the ground normal
        int32_t mode;
    } cases[] = {
        {"sun", WEATHER_SUNNY, &device, kOne, SHADOW_OUTLINED},
        {"cloud", WEATHER_CLOUDY, &device, kOne, SHADOW_OUTLINED},
        {"rain", WEATHER_RAIN, &device, kOne, SHADOW_FOOTPRINT},
        {"storm", WEATHER_STORM, &device, kOne, SHADOW_FOOTPRINT},
        {"snow", WEATHER_SNOW, &device, kOne, SHADOW_FOOTPRINT},
        {"software", WEATHER_SUNNY, &software, kOne, SHADOW_FOOTPRINT},
        {"no device", WEATHER_SUNNY, nullptr, kOne, SHADOW_FOOTPRINT},
        {"on its side", WEATHER_SUNNY, &device, 0, SHADOW_SWEPT},
        {"at 0.3", WEATHER_SUNNY, &device, 0x4CCC, SHADOW_SWEPT},
        {"just past 0.3", WEATHER_SUNNY, &device, 0x4CCD, SHADOW_OUTLINED},
        {"on its roof", WEATHER_SUNNY, &device, -kOne, SHADOW_SWEPT},
    };
    for (const Case& c : cases) {
        Weather(c.weather);
        gpRender3DState = c.device;
        gCarBody[0].vUp[1] = c.up;
        Sun(kHalfRoot2, kHalfRoot2);
        const ShadowPolygon& p = Place();
        EXPECT_EQ(p.nKind, c.mode) << c.what;
        if (c.mode == SHADOW_FOOTPRINT) {
            for (int k = 0; k < 4; k++) EXPECT_TRUE(Near(p.aPoint[k], kFootprint[k])) << c.what << " " << k;
        }
    }
}

// The corner facing the sun stays; the polygon starts there and its next three corners are swept.
// The car lies on its side, so nothing of an outline takes the swept points' places.
TEST_F(CarShadows, TheStartCornerFollowsTheSignsOfTheSunShift) {
    VecSetOf(gCarBody[0].vUp, 0, 0, kOne);
    struct Case {
        int32_t x, z; // where shadows fall
        int start;
    } cases[] = {
        {-kHalfRoot2, kHalfRoot2, 1},
        {-kHalfRoot2, -kHalfRoot2, 0},
        {kHalfRoot2, kHalfRoot2, 2},
        {kHalfRoot2, -kHalfRoot2, 3},
        {0, kOne, 1},
        {0, -kOne, 3},
        {-kOne, 0, 0},
        {kOne, 0, 3},
    };
    for (const Case& c : cases) {
        Sun(c.x, c.z);
        const ShadowPolygon& p = Place();
        const std::string what = std::to_string(c.x) + ", " + std::to_string(c.z);
        EXPECT_EQ(p.nKind, SHADOW_SWEPT) << what;
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE(Near(p.aPoint[k], kFootprint[(c.start + k) % 4])) << what << k;
        // Swept by 0.75 along the sun's direction.
        for (int k = 4; k < 7; k++) {
            EXPECT_NEAR(p.aPoint[k][0] - p.aPoint[k - 3][0], MulFixed(c.x, 0xC000), 64) << what << k;
            EXPECT_NEAR(p.aPoint[k][2] - p.aPoint[k - 3][2], MulFixed(c.z, 0xC000), 64) << what << k;
        }
    }
}

// The outline goes in after point 5 or 6, front tip first or rear tip first, by the signs of q
// (the sun's heading along the car) and s (its side).
TEST_F(CarShadows, TheOutlineIsSplicedByTheSignsOfTheSunsHeadingAndSide) {
    struct Case {
        int32_t x, z;
        int from;
        bool frontFirst;
    } cases[] = {
        {kHalfRoot2, -kHalfRoot2, 6, true},
        {kHalfRoot2, kHalfRoot2, 5, false},
        {-kHalfRoot2, -kHalfRoot2, 5, true},
        {-kHalfRoot2, kHalfRoot2, 6, false},
        {0, -kOne, 6, true},
        {0, kOne, 6, false},
    };
    for (const Case& c : cases) {
        Sun(c.x, c.z);
        // The swept points before the outline takes their places.
        SetShadowPolygon(0, ShadowPolygon{});
        const ShadowPolygon first = Place();
        ShadowPolygon before = first;
        for (int k = 4; k < 7; k++)
            for (int i = 0; i < 3; i++)
                before.aPoint[k][i] = first.aPoint[k - 3][i] + (first.aPoint[4][i] - first.aPoint[1][i]);
        const std::string what = std::to_string(c.x) + ", " + std::to_string(c.z);
        EXPECT_EQ(first.nKind, SHADOW_OUTLINED) << what;
        EXPECT_TRUE(Same(first.aPoint[10], before.aPoint[6])) << what;
        if (c.from == 5) {
            EXPECT_TRUE(Same(first.aPoint[9], before.aPoint[5])) << what;
        }
        // The outline's four points: tip, corner, corner, tip along the car's length.
        const int32_t tipA = first.aPoint[c.from][0], tipB = first.aPoint[c.from + 3][0];
        EXPECT_EQ(tipA > tipB, c.frontFirst) << what;
        EXPECT_EQ(first.aPoint[c.from][2], first.aPoint[c.from + 3][2])
            << what << ": the tips lie on the middle line";
    }
}

TEST_F(CarShadows, ASunStraightAheadCollapsesTheOutlineToALine) {
    Sun(kOne, 0);
    const ShadowPolygon& p = Place();
    ASSERT_EQ(p.nKind, SHADOW_OUTLINED);
    for (int k = 6; k < 10; k++) EXPECT_NEAR(p.aPoint[k][2], p.aPoint[6][2], 4) << k;
    EXPECT_NE(p.aPoint[6][0], p.aPoint[9][0]);
}

// A sun with no horizontal part sweeps nothing: the swept points are the footprint's corners and the
// outline keeps its full width.
TEST_F(CarShadows, ASunOverheadLeavesTheFootprintWithTheWholeOutline) {
    const int32_t overhead[3] = {0, 100 << 16, 0};
    SetSunPosition(overhead);
    SetUpCarShadows();
    EXPECT_EQ(gCarShadows.sunDirection[0] | gCarShadows.sunDirection[1] | gCarShadows.sunDirection[2], 0);
    const ShadowPolygon& p = Place();
    ASSERT_EQ(p.nKind, SHADOW_OUTLINED);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Near(p.aPoint[k], kFootprint[(3 + k) % 4])) << k;
    for (int k = 4; k < 6; k++) EXPECT_TRUE(Same(p.aPoint[k], p.aPoint[k - 3])) << k;
    // The corners stand the outline's full half-width (0.5, by an uprightness of 1) off its middle.
    const int32_t E = MulFixed(kOne - 0x4CCC, 0x16DD2);
    EXPECT_NEAR(p.aPoint[6][2] - p.aPoint[7][2], MulFixed(0x8000, E), 16);
    // The circuits' suns are far off: their direction is still a unit vector.
    const int32_t far[3] = {50 * 32 << 16, 100 * 10 << 16, 75 * 32 << 16};
    SetSunPosition(far);
    SetUpCarShadows();
    EXPECT_NEAR(gCarShadows.sunDirection[0], -36353, 8); // -(2, 3) / root 13
    EXPECT_NEAR(gCarShadows.sunDirection[2], -54530, 8);
    EXPECT_EQ(gCarShadows.sunDirection[1], 0);
}

TEST_F(CarShadows, TheFinalesFirstCarAndTheLargestTypeAreScaled) {
    Weather(WEATHER_RAIN);
    struct Case {
        const char* what;
        int car, type, phase;
        int32_t length, width;
    } cases[] = {
        {"plain", 0, 0, RACE_ON, 2 * kOne, kOne},
        {"type 9", 1, 9, RACE_ON, 2 * kOne, 0x11999},
        {"finale, car 0", 0, 0, CHAMP_FINALE, 0x43332, 0x16666},
        {"finale, car 1", 1, 0, CHAMP_FINALE, 2 * kOne, kOne},
    };
    for (const Case& c : cases) {
        gpGameInfo->ChampInfo.nState = int16_t(c.phase);
        gCarBody[c.car].nCarType = int8_t(c.type);
        const ShadowPolygon& p = Place(c.car);
        EXPECT_NEAR(p.aPoint[0][0], c.length, c.length / 256) << c.what;
        EXPECT_NEAR(p.aPoint[0][2], c.width, c.width / 256) << c.what;
        gCarBody[c.car].nCarType = 0;
    }
}

// Through the first effect pass: only a car some viewport sees has its shadow placed, and only the
// cars the viewport sees are queued, the special vehicle among them.
TEST_F(CarShadows, ACarSeenNowhereKeepsItsOldPolygonAndIsNotQueued) {
    SetViewEffectOwners(nullptr);
    ClearDriverRecords();
    SetRaceCars(3);
    Upright(2);
    gCarBody[2].nCarType = kSpecialHeavyCarType;
    SetCarViewMask(0, 1), SetCarViewMask(1, 0), SetCarViewMask(2, 1);
    ShadowPolygon old{};
    old.aPoint[0][0] = 12345;
    old.nKind = SHADOW_SWEPT;
    for (int32_t car = 0; car < kShadowCars; car++) SetShadowPolygon(car, old);
    PrepareViewLightsAndMarks(0);
    EXPECT_EQ(gCarShadows.polygons[0].nKind, SHADOW_OUTLINED);
    EXPECT_EQ(gCarShadows.polygons[2].nKind, SHADOW_OUTLINED);
    EXPECT_EQ(std::memcmp(&gCarShadows.polygons[1], &old, sizeof old), 0);
    ResetEffectQuads();
    QueueCarShadows(0);
    EXPECT_EQ(GetEffectQuadCount(), 2);
    QueueCarShadows(1);
    EXPECT_EQ(GetEffectQuadCount(), 2);
}

} // namespace
