// Car lights and shadows in races on the sample disc: the wet grid from behind braking cars on the
// hardware device (lamps, glows, reflections) and on the software device (lamps only), the sunny
// oval's shadows swept away from the sun, a car lying on its side, and a headlamp broken by a hard
// hit that stays dark in the next frame. Golden frames, checked by eye in BUILD/shots/lights-*.png.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/carshadows.h"
#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/damage.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tests/game/race/session/settled_race.h"

namespace {

// What the lamps of the watched car queued in the last frame, seen from ten units ahead of it.
int32_t gWatched = -1;
int32_t gWatchedTriangles = -1;
int32_t gWatchedLit[kLamps];
SceneNode gAhead;

void WatchLamps(int32_t car, SceneNode* camera) {
    if (car != gWatched) {
        kViewEffectOwners.QueueCarLamps(car, camera);
        return;
    }
    const SceneNode* root = gCarBody[car].pRootNode;
    gAhead = SceneNode{};
    std::memcpy(gAhead.WorldMatrix, root->WorldMatrix, sizeof gAhead.WorldMatrix);
    for (int k = 0; k < 3; k++) gAhead.WorldMatrix[12 + k] += 10.0f * root->WorldMatrix[k];
    const int32_t before = GetNodeTriangleCount();
    kViewEffectOwners.QueueCarLamps(car, &gAhead);
    gWatchedTriangles = GetNodeTriangleCount() - before;
    std::memcpy(gWatchedLit, gCarLights.work.abLit, sizeof gWatchedLit);
}

class LightFrames : public SettledRace {
protected:
    LightFrames() : SettledRace(4) {}
    void TearDown() override {
        SetViewEffectOwners(nullptr);
        gWatched = -1;
        SettledRace::TearDown();
    }
};

bool LampRed(int r, int g, int b) {
    return r >= 180 && g <= 60 && b <= 60;
}

// The computer cars wait on the grid with their brakes on until the lights go out: their brake
// lamps are lit here by hand, as their drivers light them once racing.
TEST_F(LightFrames, GoldenWetGridFromBehindBrakingCars) {
    struct Case {
        const char* name;
        const char* mode;
        uint32_t golden;
    } cases[] = {
        {"lights-wet-hardware", "0", 127737892u},
        {"lights-wet-software", "1", 1614367054u},
    };
    for (const Case& c : cases) {
        RenderMode(c.mode);
        RaceSettings s;
        s.nWeather = 3;
        StartAndSettle(s);
        for (int car = 0; car < gRace.raceData.nCars; car++)
            if (car != gRace.playerCar[0]) gCarBody[car].bBrakeLamp = 1;
        Frames(2);
        ShownFrameShot(c.name);
        EXPECT_GT(Count(0, 120, 640, 400, LampRed), 30) << c.name << ": brake lamps";
        EXPECT_EQ(ShownFrameChecksum(), c.golden) << c.name << ": golden frame";
        Leave();
    }
    RenderMode("0");
}

// From the high chase view, where the ground around the cars shows.
TEST_F(LightFrames, GoldenSunnyShadowsAndACarOnItsSide) {
    StartAndSettle(RaceSettings{});
    ViewService().SetPlayerView(0, VIEW_HIGH_CHASE);
    Frames(2);
    ShownFrameShot("lights-sunny-shadows");
    int outlined = 0;
    for (int car = 0; car < gRace.raceData.nCars; car++)
        if (gEffectViews.carViewMask[car]) outlined += gCarShadows.polygons[car].nKind == SHADOW_OUTLINED;
    EXPECT_GT(outlined, 3);
    EXPECT_EQ(ShownFrameChecksum(), 1157006190u) << "golden frame";
    // The car ahead of the player's rolled onto its side: its shadow is swept without the outline.
    const int32_t own = gRace.playerCar[0];
    int32_t ahead = -1;
    int64_t nearest = 0;
    for (int car = 0; car < gRace.raceData.nCars; car++) {
        int64_t along = 0, d2 = 0;
        for (int k = 0; k < 3; k++) {
            const int64_t d = int64_t{gCarBody[car].vPosition[k]} - gCarBody[own].vPosition[k];
            along += d * gCarBody[own].vForward[k];
            d2 += (d >> 8) * (d >> 8);
        }
        if (car != own && gEffectViews.carViewMask[car] && along > 0 && (ahead < 0 || d2 < nearest))
            ahead = car, nearest = d2;
    }
    ASSERT_GE(ahead, 0);
    CarBody& b = gCarBody[ahead];
    int32_t up[3];
    std::memcpy(up, b.vUp, sizeof up);
    std::memcpy(b.vUp, b.vSide, sizeof up);
    for (int k = 0; k < 3; k++) b.vSide[k] = -up[k];
    Frame();
    ShownFrameShot("lights-car-on-side");
    EXPECT_EQ(gCarShadows.polygons[ahead].nKind, SHADOW_SWEPT);
    EXPECT_EQ(ShownFrameChecksum(), 2955857599u) << "golden frame";
    Leave();
}

// A hard hit on the front's positive side, as a wall gives it, breaks that headlamp: seen from ahead
// in the next frame the car shows only its other headlamp.
TEST_F(LightFrames, AHeadlampBrokenByAHardHitIsDarkInTheNextFrame) {
    RaceSettings s;
    s.nWeather = 3;
    StartAndSettle(s);
    ViewEffectOwners owners = kViewEffectOwners;
    owners.QueueCarLamps = WatchLamps;
    SetViewEffectOwners(&owners);
    gWatched = gRace.playerCar[0];
    CarBody& b = gCarBody[gWatched];
    ASSERT_EQ(b.bHeadlights, 1);
    Frame();
    EXPECT_EQ(gWatchedTriangles, 4) << "both headlamps";
    EXPECT_EQ(gWatchedLit[LAMP_HEAD_POSITIVE] + gWatchedLit[LAMP_HEAD_NEGATIVE], 2);
    const int32_t impulse[3] = {0xCCCC, 0, 0};
    const int32_t at[3] = {b.nHalfLength, 0, b.nHalfWidth / 4};
    std::memcpy(b.vImpulse, impulse, sizeof impulse);
    std::memcpy(b.vImpactPoint, at, sizeof at);
    int32_t event = 0, strength = 0;
    ClassifyImpact(&b, &event, &strength);
    ASSERT_EQ(gDamageRows.lampBroken[gWatched][LAMP_HEAD_POSITIVE], 1);
    EXPECT_EQ(gDamageRows.lampBroken[gWatched][LAMP_HEAD_NEGATIVE], 0);
    Frame();
    EXPECT_EQ(gWatchedTriangles, 2);
    EXPECT_EQ(gWatchedLit[LAMP_HEAD_POSITIVE], 0);
    EXPECT_EQ(gWatchedLit[LAMP_HEAD_NEGATIVE], 1);
    Leave();
}

std::string gShadowCars, gLampCars;
int32_t gShadowQuads;

// A one-player time trial in the rain: only the player's car casts a shadow and carries lamps; the
// ghost and the hidden car, which no view draws, have neither, and their masks stay empty.
TEST_F(LightFrames, ATimeTrialGivesOnlyThePlayersCarAShadowAndLamps) {
    RaceSettings s;
    s.nGameMode = TIME_TRIAL;
    s.nWeather = 3;
    StartAndSettle(s);
    ASSERT_EQ(gRace.raceData.nCars, 3);
    ViewEffectOwners owners = kViewEffectOwners;
    owners.PlaceCarShadow = [](int32_t car) {
        gShadowCars += std::to_string(car);
        kViewEffectOwners.PlaceCarShadow(car);
    };
    owners.QueueCarLamps = [](int32_t car, SceneNode* camera) {
        gLampCars += std::to_string(car);
        kViewEffectOwners.QueueCarLamps(car, camera);
    };
    owners.QueueCarShadows = [](int32_t v) {
        const int32_t before = GetEffectQuadCount();
        kViewEffectOwners.QueueCarShadows(v);
        gShadowQuads += GetEffectQuadCount() - before;
    };
    SetViewEffectOwners(&owners);
    gShadowCars.clear(), gLampCars.clear(), gShadowQuads = 0;
    Frame();
    EXPECT_EQ(gShadowCars, "0");
    EXPECT_EQ(gLampCars, "0");
    EXPECT_EQ(gShadowQuads, 1);
    for (int32_t car = 0; car < 3; ++car) {
        const int32_t seen = car == 0 ? 1 : 0;
        EXPECT_EQ(gEffectViews.carViewMask[car], seen) << car;
        EXPECT_EQ(gEffectViews.carFullViewMask[car], seen) << car;
        EXPECT_EQ(gEffectViews.carNearViewMask[car], seen) << car;
    }
    Leave();
}

std::string gMarkedCars;

// In split screen the field is the players' cars alone, numbered from 0 in player order whatever
// makes they chose (2 x make in a full field: 6 and 2 here), so each view's tyre-mark step, run for
// car v, runs for that view's own car.
TEST_F(LightFrames, EachSplitScreenViewMarksItsOwnCar) {
    beforeRace = [](GameInfo* info) {
        info->aCarChoice[0].nCar = 3;
        info->aCarChoice[1].nCar = 1;
    };
    RaceSettings s;
    s.nLocalPlayers = 2;
    StartAndSettle(s);
    ASSERT_EQ(gRace.raceData.nCars, 2);
    EXPECT_EQ(gRace.playerCar[0], 0);
    EXPECT_EQ(gRace.playerCar[1], 1);
    ViewEffectOwners owners = kViewEffectOwners;
    owners.TyreMarkStep = [](int32_t car) {
        gMarkedCars += std::to_string(car);
        kViewEffectOwners.TyreMarkStep(car);
    };
    SetViewEffectOwners(&owners);
    gMarkedCars.clear();
    Frame();
    EXPECT_EQ(gMarkedCars, "01") << "viewport 0's car, then viewport 1's";
    Leave();
}

} // namespace
