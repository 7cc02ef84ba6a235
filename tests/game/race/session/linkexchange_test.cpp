// A link-up race through real frames with the car exchange: this machine hosts Bob and Cid, whose
// machines the test plays. Bob's car follows the states his machine sends, his damage panels change,
// this car's damage goes out, and the notices are drawn: the waiting list with its countdown, the
// name tags with the send-level bar, "paused by" and a player who left, and a lost session ends the
// race once its notice has shown. Each of the frames is pinned by a checksum of its pixels, checked
// by eye in its screenshot (BUILD/shots/link-*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/render/scene.h"
#include "game/race/car/damage.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/png.h"
#include "platform/ddraw/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/link_harness.h"

namespace {

class LinkExchange : public LinkRaceHarness {
protected:
    // Bob's machine says where his car is: the car as this machine has it, at `at`, standing still (or
    // moving and turning as fast as `at` says).
    void SendBobState(const int32_t at[3], bool still = true) {
        const int32_t car = GetPlayerGridIndex(1);
        CarStateBody body{};
        PackCarState(car, &body);
        for (int i = 0; i < 3; i++) {
            body.aPosition[i] = at[i];
            body.aVelocity[i] = body.aAngularVelocity[i] = still ? 0 : at[i];
        }
        NetBytes m(NET_CAR_STATE);
        m.I32(4, GetPlayerDpid(1));
        WriteCarStateBody(body, m.bytes.data() + 8);
        remote.Send(Bob(), GetLocalDpid(), m.bytes);
    }
    DPID Bob() const { return static_cast<DPID>(GetPlayerDpid(1)); }
    // The frame two frames on: the back buffer holds the frame before the last one presented.
    void Pin(const std::string& name, uint32_t golden) {
        Frames(2);
        BackBufferShot(name);
        EXPECT_EQ(BackBufferChecksum(), golden) << name << ": golden frame";
    }
    static int64_t Gap(const int32_t* a, const int32_t* b, int axis) { return int64_t{a[axis]} - b[axis]; }
};

TEST_F(LinkExchange, APeersCarDamageAndTheNoticesInRealFrames) {
    StartLinkRace(2, true, {2, 5}, {"BOB", "CID"});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    // The lights hold: the rows that have not answered, the host's countdown of its minute.
    Frame();
    Pin("link-waiting", 3700002397u);

    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerHandshake();
            return AllPeersAnswered() && GetLinkRecord(1).bEnabled;
        },
        100));
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
    ViewService().SetPlayerView(0, VIEW_CHASE);

    // Bob's car is carried along a path ahead of this one, a quarter unit a frame: it follows a
    // third of the way at each state, never snapping while within 4.0.
    const int32_t mine = gRace.playerCar[0], bobCar = GetPlayerGridIndex(1);
    const CarBody& me = gCarBody[mine];
    const CarBody& bob = gCarBody[bobCar];
    int32_t target[3];
    auto along = [&](int32_t quarters) {
        for (int i = 0; i < 3; i++)
            target[i] =
                me.vPosition[i] + static_cast<int32_t>((int64_t{me.vForward[i]} * (32 + quarters)) >> 2);
        target[1] = bob.vPosition[1];
    };
    along(0);
    SendBobState(target); // far from its grid slot: it snaps there
    ASSERT_TRUE(RunUntil([&] { return std::llabs(Gap(bob.vPosition, target, 0)) < 0x8000; }, 10));
    for (int32_t k = 1; k <= 16; k++) {
        along(k);
        SendBobState(target);
        Frame();
        EXPECT_LE(std::llabs(Gap(bob.vPosition, target, 0)), 4 << 16) << k;
        EXPECT_LE(std::llabs(Gap(bob.vPosition, target, 2)), 4 << 16) << k;
    }
    for (int32_t k = 0; k < 12; k++) {
        SendBobState(target);
        Frame();
    }
    EXPECT_LE(std::llabs(Gap(bob.vPosition, target, 0)), 0x4000) << "caught up with the path's end";
    EXPECT_LE(std::llabs(Gap(bob.vPosition, target, 2)), 0x4000);

    // Bob's damage: both panel node sets of his car show the levels he sent, and the race's rows hold them.
    NetBytes damage(NET_DAMAGE);
    damage.U8(1, static_cast<uint8_t>(bobCar));
    uint8_t levels[kPanelSlots];
    for (int32_t j = 0; j < kPanelSlots; j++) {
        int32_t most = 3;
        for (SceneNode* node : {gDamageState.partNodeHigh[j][bobCar], gDamageState.partNodeMedium[j][bobCar]})
            if (node && GetNodeMeshCount(node) > 0) most = std::min(most, GetNodeMeshCount(node) - 1);
        levels[j] = static_cast<uint8_t>(most < 1 ? most : 1 + j % most);
        damage.U8(2 + static_cast<size_t>(j), levels[j]);
    }
    remote.Send(Bob(), GetLocalDpid(), damage.bytes);
    Frames(3);
    int32_t shown = 0;
    for (int32_t j = 0; j < kPanelSlots; j++)
        for (SceneNode* node :
             {gDamageState.partNodeHigh[j][bobCar], gDamageState.partNodeMedium[j][bobCar]}) {
            if (!node || GetNodeMeshCount(node) <= 0) continue;
            EXPECT_EQ(GetNodeMeshIndex(node), levels[j]) << j;
            shown += levels[j] > 0;
        }
    EXPECT_GT(shown, 4);
    for (int32_t j = 0; j < kPanelSlots; j++)
        EXPECT_EQ(gDamageRows.panelDamage[j][bobCar], levels[j]) << "the rows hear of it";

    // A hard knock on this car marks it through the damage code; the next tick sends its panels.
    arrived.clear();
    Collect();
    arrived.clear();
    CarBody& knocked = gCarBody[mine];
    knocked.vImpulse[0] = -40 << 16;
    knocked.vImpulse[1] = knocked.vImpulse[2] = 0;
    knocked.vImpactPoint[0] = knocked.nHalfLength;
    knocked.vImpactPoint[1] = knocked.vImpactPoint[2] = 0;
    int32_t event = 0, strength = 0;
    ClassifyImpact(&knocked, &event, &strength);
    for (int32_t& push : knocked.vImpulse) push = 0; // the panels only: no push for the physics
    int32_t damaged = 0;
    for (int32_t j = 0; j < kPanelSlots; j++) damaged += gDamageRows.panelDamage[j][mine] > 0;
    ASSERT_GT(damaged, 0);
    EXPECT_EQ(IsCarDamageMarked(mine), 1);
    Frames(2);
    EXPECT_EQ(IsCarDamageMarked(mine), 0);
    Collect();
    int32_t sent = 0;
    for (const LinkMessage& m : arrived) {
        if (m.bytes[0] != NET_DAMAGE || m.to != Bob()) continue;
        ++sent;
        EXPECT_EQ(m.bytes[1], mine);
        for (int32_t j = 0; j < kPanelSlots; j++)
            EXPECT_EQ(m.bytes[2 + j], gDamageRows.panelDamage[j][mine]) << j;
    }
    EXPECT_EQ(sent, 1);

    // Racing: Bob's name over his car, and the bar of this machine's new send level.
    ASSERT_TRUE(RunUntil(
        [&] {
            SendBobState(target);
            return GetTrafficLightState() == 4;
        },
        200)); // the gantry gone
    RaiseSendLevel();
    SendBobState(target);
    Pin("link-tags-and-bar", 159503626u);

    // Bob pauses: the race stands and says who paused it.
    remote.Send(Bob(), GetLocalDpid(), NetBytes(NET_PAUSE).I32(4, 1).bytes);
    ASSERT_TRUE(RunUntil([] { return IsAnyPlayerPaused() != 0; }, 10));
    Pin("link-paused-by", 2169705982u);
    remote.Send(Bob(), GetLocalDpid(), NetBytes(NET_PAUSE).I32(4, 0).bytes);
    ASSERT_TRUE(RunUntil([] { return IsAnyPlayerPaused() == 0; }, 10));

    // Cid's machine goes: the notice names him on the line of his row, for four seconds.
    ASSERT_EQ(remote.dp->DestroyPlayer(static_cast<DPID>(GetPlayerDpid(2))), DP_OK);
    ASSERT_TRUE(RunUntil([] { return HasPlayerLeft() != 0; }, 20));
    Pin("link-player-left", 3252268641u);
    PlatformTestClockJump(LinkCounts(4100));
    Frames(2);
    EXPECT_EQ(HasPlayerLeft(), 0);

    // A state that throws Bob's car to the far corners of the number range: the race runs on.
    const int32_t corners[][3] = {
        {INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, 0, INT32_MIN}};
    for (const auto& corner : corners) {
        SendBobState(corner, false);
        Frames(10);
        EXPECT_EQ(Phase(), RACE_ON);
    }
}

// The link to every other machine goes: the session is lost, its notice shows for four seconds,
// and then the race ends.
TEST_F(LinkExchange, ALostSessionEndsTheRaceOnceItsNoticeHasShown) {
    StartLinkRace(1, true, {3}, {"BOB"});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerHandshake();
            return AllPeersAnswered() && GetLinkRecord(1).bEnabled;
        },
        100));
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
    const int machine = PlatformTestDplayMachineOf(remote.dp);
    PlatformTestDplayIsolate(machine, 1);
    ASSERT_TRUE(RunUntil([] { return IsSessionLost() != 0; }, 400));
    const uint32_t lostAt = GetTickCount();
    ASSERT_TRUE(RunUntil([] { return gRaceLoaded == 0; }, 400));
    EXPECT_GE(GetTickCount() - lostAt, kNoticeMs);
    EXPECT_LT(GetTickCount() - lostAt, kNoticeMs + 1000);
    PlatformTestDplayIsolate(machine, 0);
}

} // namespace
