// The race effects in races on the sample disc: rain streaks, snowflakes in one and in two
// viewports, the special vehicle's shot with its trail and the blast's ring and glow, and the wheels'
// grid lines, marks, smoke and spray. Golden frames, checked by eye in BUILD/shots/effects-*.png, pin
// what each shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/presentation/effects/particles.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/trackdecals.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/field/blasts.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/drivers.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tests/game/race/session/settled_race.h"

namespace {

class EffectFrames : public SettledRace {
protected:
    EffectFrames() : SettledRace(6) {}
};

bool StreakGrey(int r, int g, int b) {
    return r == b && g >= r && g - r <= 10 && r >= 110;
}
bool White(int r, int g, int b) {
    return r >= 235 && g >= 235 && b >= 235;
}

TEST_F(EffectFrames, GoldenWeatherFrames) {
    struct Case {
        const char* name;
        int32_t weather, players;
        std::function<bool(int, int, int)> effect;
        int least;
        uint32_t golden;
    };
    const Case kCases[] = {
        {"effects-rain", 3, 1, StreakGrey, 20, 3481944647u},
        {"effects-snow", 4, 1, White, 10, 4274763534u},
        {"effects-two-views", 3, 2, StreakGrey, 10, 3467465725u},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nWeather = c.weather;
        s.nLocalPlayers = c.players;
        StartAndSettle(s);
        ShownFrameShot(c.name);
        // Over the sky, and over the sky of each half in split screen.
        if (c.players == 1) {
            EXPECT_GE(Count(0, 40, 640, 130, c.effect), c.least) << c.name;
        } else {
            EXPECT_GE(Count(0, 0, 320, 200, c.effect), c.least) << c.name << ", left";
            EXPECT_GE(Count(320, 0, 640, 200, c.effect), c.least) << c.name << ", right";
        }
        EXPECT_EQ(ShownFrameChecksum(), c.golden) << c.name << ": golden frame";
        Leave();
    }
}

TEST_F(EffectFrames, TheSpecialVehiclesShotTrailsAndItsBlastShowsItsRingAndGlow) {
    beforeRace = [](GameInfo* info) { info->aCarChoice[0].nCar = 8; };
    StartAndSettle(RaceSettings{});
    beforeRace = nullptr;
    ASSERT_EQ(gRaceEffects.specialWeapons, 1);
    const CarBody& car = gCarBody[gRace.playerCar[0]];
    ASSERT_EQ(car.nCarType, 8);
    // The ring's cyan (50, 255, 255) blended over the ground and cars, below the sky.
    auto cyan = [](int r, int g, int b) { return b >= r + 40 && g >= r + 40 && std::abs(g - b) <= 30; };
    const int before = Count(0, 170, 640, 480, cyan);
    // The shot in flight trails a line back along its path, the only line of a dry grid.
    FireProjectile(0, 0);
    ASSERT_EQ(gWeaponSlots.projectiles[0].bInFlight, 1);
    PlatformD3DClearTrace();
    Frame();
    EXPECT_EQ(PlatformD3DTraceCountOf("DrawPrimitive 2 2 2 "), 1) << "the trail";
    ShownFrameShot("effects-shot");
    int frames = 0;
    while (!gWeaponSlots.blasts[0].bActive && frames < 100) Frame(), frames++;
    ASSERT_EQ(gWeaponSlots.blasts[0].bActive, 1) << "the shot never burst";
    // On the grid the cars ahead hide the burst; a second blast of the player's row is set where the
    // view sees the ground, ahead and to the left.
    int32_t at[3];
    for (int k = 0; k < 3; k++)
        at[k] = car.vPosition[k] + MulFixed(car.vForward[k], 14 << 16) + MulFixed(car.vSide[k], 5 << 16);
    at[1] = car.vPosition[1];
    StartBlast(at, 0);
    Frames(5);
    ShownFrameShot("effects-blast");
    EXPECT_GT(Count(0, 170, 640, 480, cyan) - before, 300) << "the blast ring";
    EXPECT_EQ(ShownFrameChecksum(), 2547771417u) << "golden frame";
    Leave();
}

} // namespace
