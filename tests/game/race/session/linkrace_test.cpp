// A link-up race through real frames: this machine hosts two others on the virtual network.
#include <gtest/gtest.h>

#include "game/race/field/blasts.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/link_harness.h"

namespace {

using LinkRaceFrames = LinkRaceHarness;

TEST_F(LinkRaceFrames, ThreeMachinesShakeHandsAndRaceAsTheRosterSays) {
    StartLinkRace(2, true, {1, 3, 5});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    ASSERT_EQ(GetPlayerCount(), 3);
    EXPECT_EQ(gRaceData.nCars, 3);
    for (int32_t row = 0; row < 3; row++) {
        const int32_t car = GetPlayerGridIndex(row);
        EXPECT_EQ(car, row) << row; // the host's order is its own rows
        EXPECT_EQ(gPlayerCar[row], car) << row;
        EXPECT_EQ(gCarPlayer[car], row) << row;
        EXPECT_EQ(gCarBody[car].nCarType, GetPlayerCar(row)) << row;
        EXPECT_EQ(gDriverRecord[car].nGridPos, GetPlayerGridSlot(row)) << row;
    }
    // The lights hold until every machine has answered the host's GO.
    Frames(50);
    EXPECT_EQ(Presentation().GetTrafficLightState(), 0);
    EXPECT_EQ(GetLinkRecord(1).bEnabled, 0);
    Collect();
    EXPECT_GE(Arrived(NET_GO), 2);
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerHandshake();
            return AllPeersAnswered() && GetLinkRecord(1).bEnabled;
        },
        100));
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
    // The humans' gearboxes as they chose them (kept aside while the computer drives a car).
    for (int32_t row = 0; row < 3; row++) {
        const int32_t car = GetPlayerGridIndex(row);
        const int32_t gearbox = gDriverRecord[car].Control == HUMAN ? gCarDrivetrain[car].nGearbox
                                                                    : gDriverRecord[car].nSavedGearbox;
        EXPECT_EQ(gearbox, GetPlayerGearbox(row)) << row;
    }
    // A shot from a remote player's car is fired here, and this machine's own goes out.
    const DPID bob = static_cast<DPID>(GetPlayerDpid(1));
    remote.Send(bob, GetLocalDpid(), NetBytes(NET_PROJECTILE).bytes);
    ASSERT_TRUE(RunUntil([] { return gProjectiles[1].bInFlight != 0; }, 20));
    arrived.clear();
    FireProjectile(0, 1);
    Frames(2);
    Collect();
    EXPECT_GE(Arrived(NET_PROJECTILE), 1);
    // The local car's gear changes reach the others; so do its car states.
    SetAutopilot(1);
    arrived.clear();
    ASSERT_TRUE(RunUntil(
        [&] {
            Collect();
            for (const LinkMessage& m : arrived)
                if (m.bytes[0] == NET_CAR_INFO && m.bytes[1] == 1) return true;
            return false;
        },
        500));
    EXPECT_GE(Arrived(NET_CAR_STATE), 1);
}

} // namespace

namespace {

TEST_F(LinkRaceFrames, TheHostDropsAClientSilentForSixtySecondsAndRacesOn) {
    StartLinkRace(2, true, {2});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    const DPID bob = static_cast<DPID>(GetPlayerDpid(1));
    // Only Bob answers; Cid's machine stays silent.
    ASSERT_TRUE(RunUntil(
        [&] {
            Collect();
            if (Arrived(NET_GO)) remote.Send(bob, 0, NetBytes(NET_READY).bytes);
            return IsStartAnswered(1) != 0;
        },
        100));
    Frames(5);
    EXPECT_EQ(Presentation().GetTrafficLightState(), 0);
    EXPECT_EQ(IsPlayerActiveHuman(2), 1);
    PlatformTestClockJump(LinkCounts(59000));
    Frames(2);
    EXPECT_EQ(IsPlayerActiveHuman(2), 1);
    PlatformTestClockJump(LinkCounts(1000));
    Frames(2);
    EXPECT_EQ(IsPlayerActiveHuman(2), 0);
    EXPECT_EQ(gDriverRecord[GetPlayerGridIndex(2)].Control, COMPUTER);
    EXPECT_EQ(IsPlayerActiveHuman(1), 1);
    EXPECT_EQ(GetLinkRecord(1).bEnabled, 1);
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
}

TEST_F(LinkRaceFrames, AClientLeavesThreeSecondsAfterItsHostIsLost) {
    StartLinkRace(1, false, {4});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    Frames(5); // the host never answers
    EXPECT_EQ(IsHostLost(), 0);
    PlatformTestClockJump(LinkCounts(60000));
    Frames(2);
    EXPECT_EQ(IsHostLost(), 1);
    EXPECT_EQ(Phase(), TRAFFIC_LIGHTS);
    PlatformTestClockJump(LinkCounts(2700));
    Frame();
    EXPECT_EQ(Phase(), TRAFFIC_LIGHTS);
    EXPECT_EQ(gRaceLoaded, 1);
    PlatformTestClockJump(LinkCounts(200));
    EXPECT_TRUE(RunUntil([] { return gRaceLoaded == 0; }, 5));
}

} // namespace
