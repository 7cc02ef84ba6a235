// The start lights through real frames on the virtual clock: a light every 3 s, the two beeps, the
// timing started and RACE_ON at 9 s, the cars held in neutral until the race is on.
#include <gtest/gtest.h>

#include <vector>

#include "game/race/state/carrecords.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

std::vector<int32_t> gBeeps;
PresentationTables gRecordingHooks;

void RecordBeep(int32_t final) {
    gBeeps.push_back(final);
}

using StartLights = RaceHarness;

TEST_F(StartLights, ALightEveryThreeSecondsThenTheRace) {
    gRecordingHooks = PresentationTables::Registered();
    gRecordingHooks.sound.PlayStartBeep = RecordBeep;
    gRecordingHooks.Register();
    gBeeps.clear();
    Start();
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 5));
    const uint32_t lightsFrom = gRace.raceClock;
    uint32_t changedAt[4] = {};
    int32_t state = GetTrafficLightState();
    bool heldUntilGo = true;
    ASSERT_TRUE(RunUntil(
        [&] {
            const int32_t now = GetTrafficLightState();
            if (now != state && now >= 1 && now <= 3) changedAt[now] = gRace.raceClock - lightsFrom;
            if (now != state && now == 1) {
                EXPECT_TRUE(gBeeps.empty()) << "the first light is silent";
            }
            if (now != state && now == 2) {
                EXPECT_EQ(gBeeps, std::vector<int32_t>{0});
            }
            state = now;
            if (Phase() == TRAFFIC_LIGHTS)
                for (int32_t car = 0; car < gRace.raceData.nCars; ++car)
                    heldUntilGo &= gCarDrivetrain[car].bStartHold == 1 && gCarDrivetrain[car].Gear == 0;
            return Phase() == RACE_ON;
        },
        400));
    for (int32_t light = 1; light <= 3; ++light) {
        EXPECT_GE(changedAt[light], uint32_t(3000 * light)) << light;
        EXPECT_LE(changedAt[light], uint32_t(3100 * light))
            << light; // each light waits a timer step and a frame past 3 s
    }
    EXPECT_EQ(gBeeps, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(heldUntilGo);
    EXPECT_EQ(gRace.raceTimingOn, 1);
    EXPECT_EQ(gRace.raceStartTime - lightsFrom, changedAt[3]) << "the race clock starts at the go";
    Frames(2);
    EXPECT_EQ(gCarDrivetrain[0].bStartHold, 0) << "released";
    EXPECT_EQ(gCarDrivetrain[0].Gear, 1);
    EXPECT_LT(gRace.startPeriod, 360) << "the start period runs down";
    EXPECT_GT(gRace.startPeriod, 350);
}

} // namespace
