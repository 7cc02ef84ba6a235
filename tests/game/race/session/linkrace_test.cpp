// A link-up race through real frames: this machine hosts two others on the virtual network.
#include <gtest/gtest.h>

#include "game/race/field/blasts.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/link_harness.h"

namespace {

// No pixel of these races is looked at, so they are drawn at 320x240, a quarter of the pixels under
// the sanitizers: the screen's size changes the picture, never the race.
class LinkRaceFrames : public LinkRaceHarness {
protected:
    void SetUp() override {
        LinkRaceHarness::SetUp();
        ConfigureMachine(320, 240);
    }
};

TEST_F(LinkRaceFrames, ThreeMachinesShakeHandsAndRaceAsTheRosterSays) {
    StartLinkRace(2, true, {1, 3, 5});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    ASSERT_EQ(GetPlayerCount(), 3);
    EXPECT_EQ(gRace.raceData.nCars, 3);
    for (int32_t row = 0; row < 3; row++) {
        const int32_t car = GetPlayerGridIndex(row);
        EXPECT_EQ(car, row) << row; // the host's order is its own rows
        EXPECT_EQ(gRace.playerCar[row], car) << row;
        EXPECT_EQ(gRace.carPlayer[car], row) << row;
        EXPECT_EQ(gCarBody[car].nCarType, GetPlayerCar(row)) << row;
        EXPECT_EQ(gDriverRecord[car].nGridPos, GetPlayerGridSlot(row)) << row;
    }
    // The lights hold until every machine has answered the host's GO.
    Frames(50);
    EXPECT_EQ(GetTrafficLightState(), 0);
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
    ASSERT_TRUE(RunUntil([] { return gWeaponSlots.projectiles[1].bInFlight != 0; }, 20));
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
    EXPECT_EQ(GetTrafficLightState(), 0);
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

namespace {

// A machine of its own on the virtual network, joined after this one: when the session's first
// machine dies, this machine is the oldest left and becomes the host.
struct GuestMachine {
    IDirectPlay3A* dp = nullptr;
    DPID player = 0;

    void Join(const char* name) {
        ASSERT_NO_FATAL_FAILURE(CreateVirtualDirectPlay(&dp));
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.guidApplication = kBrevanoxApplicationGuid;
        GUID instance{};
        ASSERT_EQ(dp->EnumSessions(
                      &d, 0,
                      [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
                          if (flags & DPESC_TIMEDOUT) return FALSE;
                          *static_cast<GUID*>(ctx) = s->guidInstance;
                          return TRUE;
                      },
                      &instance, DPENUMSESSIONS_AVAILABLE),
                  DP_OK);
        d.guidInstance = instance;
        ASSERT_EQ(dp->Open(&d, DPOPEN_JOIN), DP_OK);
        DPNAME n{sizeof n, 0, const_cast<char*>(name), const_cast<char*>(name)};
        ASSERT_EQ(dp->CreatePlayer(&player, &n, nullptr, nullptr, 0, 0), DP_OK);
    }
    void Send(DPID to, const std::vector<uint8_t>& m) {
        ASSERT_EQ(dp->Send(player, to, 0, const_cast<uint8_t*>(m.data()), static_cast<DWORD>(m.size())),
                  DP_OK);
    }
    std::vector<LinkMessage> Drain() {
        std::vector<LinkMessage> out;
        std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
        for (int i = 0; i < 4000; i++) {
            DPID from = 0, to = 0;
            DWORD size = kDirectPlayMaxMessage;
            if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) break;
            if (from == DPID_SYSMSG || size == 0) continue;
            out.push_back({from, to, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
        }
        return out;
    }
    void Release() {
        if (dp) dp->Release();
        dp = nullptr;
    }
};

class LinkRaceMigration : public LinkRaceFrames {
protected:
    void TearDown() override {
        guest.Release();
        LinkRaceFrames::TearDown();
    }
    // Cid's machine keeps its player alive as a racing machine at a slow link does: a car state
    // of its own car once a second. It reads what reached it every frame.
    void CidRaces() {
        Heard(0, 0);
        if (frames % 25) return;
        guest.Send(0, NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(guest.player)).bytes);
    }
    int Heard(int32_t type, DPID from) {
        for (const LinkMessage& m : guest.Drain()) heard.push_back(m);
        int n = 0;
        for (const LinkMessage& m : heard) n += m.bytes[0] == type && m.from == from;
        return n;
    }

    GuestMachine guest;
    std::vector<LinkMessage> heard; // what reached Cid
};

TEST_F(LinkRaceMigration, WhenTheHostDiesTheOldestMachineLeftHostsTheRace) {
    afterJoin = [this] { guest.Join("Cid"); };
    StartLinkRace(1, false, {1, 3, 5});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    ASSERT_EQ(GetPlayerCount(), 3);
    const DPID bob = remote.players[0];
    const DPID cid = guest.player;
    const DPID ann = GetLocalDpid();
    ASSERT_TRUE(IsRosterDpid(cid));
    const int32_t bobRow = FindRosterRow(bob);
    const int32_t cidRow = FindRosterRow(cid);
    const int32_t bobCar = GetPlayerGridIndex(bobRow);
    ASSERT_TRUE(RunUntil(
        [&] {
            remote.Send(bob, 0, NetBytes(NET_GO).I32(4, 77).bytes);
            guest.Send(0, NetBytes(NET_READY).bytes);
            return AllPeersAnswered() && GetLinkRecord(bobRow).bEnabled;
        },
        100));
    ASSERT_TRUE(RunUntil(
        [&] {
            remote.Send(bob, 0, NetBytes(NET_CONTROLS).bytes);
            CidRaces();
            return Phase() == RACE_ON;
        },
        400));
    // Half a minute as a client: only the host's row is watched, so Cid's record goes stale here.
    const DWORD raced = GetTickCount();
    ASSERT_TRUE(RunUntil(
        [&] {
            remote.Send(bob, 0, NetBytes(NET_CONTROLS).bytes);
            CidRaces();
            return GetTickCount() - raced >= 30000;
        },
        2000));
    EXPECT_EQ(Heard(NET_PING, ann), 0); // a client pings its host only
    ASSERT_EQ(gpGameInfo->bLinkHost, 0);

    PlatformTestDplayKill(PlatformTestDplayMachineOf(remote.dp));
    ASSERT_TRUE(RunUntil(
        [&] {
            CidRaces();
            return IsNewHostNotice() != 0;
        },
        300));
    EXPECT_EQ(gpGameInfo->bLinkHost, 1);
    EXPECT_EQ(GetHostDpid(), ann);
    EXPECT_EQ(IsHostLost(), 0);
    EXPECT_EQ(IsPlayerActiveHuman(bobRow), 0);
    EXPECT_EQ(gDriverRecord[bobCar].Control, COMPUTER);
    EXPECT_EQ(IsPlayerActiveHuman(cidRow), 1);
    EXPECT_EQ(Phase(), RACE_ON);

    // As the host it tells the others, pings Cid and sends them the car the computer now drives.
    ASSERT_TRUE(RunUntil(
        [&] {
            CidRaces();
            return Heard(NET_NEW_HOST, ann) && Heard(NET_PING, ann) && Heard(NET_CAR_STATE, ann);
        },
        100));
    int bobStates = 0;
    for (const LinkMessage& m : heard)
        if (m.bytes[0] == NET_CAR_STATE && m.from == ann && m.to == cid)
            bobStates += LoadU32(m.bytes.data() + 4) == bob;
    EXPECT_GE(bobStates, 1);

    // Every row is watched now: Cid, still racing, stays; silent past its deadline, it is dropped.
    const DWORD hosted = GetTickCount();
    ASSERT_TRUE(RunUntil(
        [&] {
            CidRaces();
            return GetTickCount() - hosted >= 5000;
        },
        400));
    ASSERT_EQ(IsPlayerActiveHuman(cidRow), 1);
    Frames(1); // the last car state lands
    const uint32_t lastHeard = GetLinkRecord(cidRow).nLastHeard;
    const uint32_t grace = kSilentMs + GetSendLevel(cidRow).nInterval;
    ASSERT_TRUE(RunUntil(
        [&] {
            Heard(NET_PLAYER_GONE, ann);
            return GetTickCount() - lastHeard >= grace - 100;
        },
        600));
    EXPECT_EQ(IsPlayerActiveHuman(cidRow), 1);
    ASSERT_TRUE(RunUntil(
        [&] {
            Heard(NET_PLAYER_GONE, ann);
            return IsPlayerActiveHuman(cidRow) == 0;
        },
        100));
    EXPECT_LE(GetTickCount() - lastHeard, grace + 100);
    EXPECT_EQ(gDriverRecord[GetPlayerGridIndex(cidRow)].Control, COMPUTER);
    Frames(2);
    Heard(NET_PLAYER_GONE, ann);
    int gone = 0;
    for (const LinkMessage& m : heard)
        if (m.bytes[0] == NET_PLAYER_GONE && m.from == ann) gone += LoadU32(m.bytes.data() + 4) == cid;
    EXPECT_GE(gone, 1);
}

} // namespace

namespace {

// The finishing time of a finish-time message, -1 for any other message.
int32_t FinishTimeOf(const LinkMessage& m) {
    if (m.bytes.size() < 8 || m.bytes[0] != NET_CAR_INFO || m.bytes[1] != 2) return -1;
    return static_cast<int32_t>(LoadU32(m.bytes.data() + 4));
}

TEST_F(LinkRaceFrames, TheLastHumanHomePlacesTheComputerCarsAndItsTimeGoesOutUntilTheRaceAgainPage) {
    StartLinkRace(2, true, {1, 3, 5});
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 20));
    const DPID bob = static_cast<DPID>(GetPlayerDpid(1));
    const DPID cid = static_cast<DPID>(GetPlayerDpid(2));
    ASSERT_TRUE(RunUntil(
        [&] {
            AnswerHandshake();
            return AllPeersAnswered() && GetLinkRecord(1).bEnabled;
        },
        100));
    // Bob and Cid race on their own machines and never reach the line: their controls keep them
    // in the race while this machine's computer drives their cars behind its own (the date's seed).
    const auto othersRace = [&] {
        remote.Send(bob, 0, NetBytes(NET_CONTROLS).bytes);
        remote.Send(cid, 0, NetBytes(NET_CONTROLS).bytes);
        Collect();
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            othersRace();
            return Phase() == RACE_ON;
        },
        400));
    SetAutopilot(1);
    ASSERT_TRUE(RunUntil(
        [&] {
            othersRace();
            return gRaceOrder.playerFinishPlace[0] != 0;
        },
        5000))
        << "this machine's car never finished";
    const int32_t car = gRace.playerCar[0];
    const int32_t finish = gDriverRecord[car].nFinishTime;
    ASSERT_GT(finish, 0);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 1);
    EXPECT_EQ(GetPlayerFinishTime(0), finish);
    Frames(2);
    Collect();
    int told = 0;
    for (const LinkMessage& m : arrived) told += m.to == bob && FinishTimeOf(m) == finish;
    EXPECT_EQ(told, 1); // once at the line; the race-end phase repeats it
    // Still two humans out there: nobody else is placed and the race goes on.
    EXPECT_EQ(gRaceOrder.playerFinishPlace[1], 0);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[2], 0);
    EXPECT_EQ(Phase(), RACE_ON);

    // Both fall silent; the host drops them and places their cars, now the computer's, a minute later.
    ASSERT_TRUE(RunUntil(
        [&] {
            Collect();
            return IsPlayerActiveHuman(1) == 0 && IsPlayerActiveHuman(2) == 0;
        },
        600));
    EXPECT_EQ(gRaceOrder.counts.finishedCount, 3);
    for (int32_t row = 1; row < 3; row++) {
        const int32_t other = GetPlayerGridIndex(row);
        EXPECT_EQ(gDriverRecord[other].Control, COMPUTER) << row;
        EXPECT_EQ(gDriverRecord[other].bFinished, 1) << row;
        EXPECT_EQ(gDriverRecord[other].nFinishTime, finish + 6000) << row;
        EXPECT_EQ(gRaceOrder.playerFinishPlace[row], row + 1) << row;
        EXPECT_EQ(gRaceOrder.finishOrder[row], other) << row;
    }
    EXPECT_EQ(gRaceOrder.finishOrder[0], car);
    ASSERT_TRUE(RunUntilPhase(END_RACE, 5));

    // In the race-end phase the time goes out every quarter second until the race-again page.
    arrived.clear();
    std::vector<DWORD> sent;
    DWORD ended = 0; // when the race-end phase gave way to the results
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!ended && Phase() != END_RACE) ended = GetTickCount();
            const size_t before = arrived.size();
            Collect();
            for (size_t i = before; i < arrived.size(); i++)
                if (arrived[i].to == bob && FinishTimeOf(arrived[i]) == finish)
                    sent.push_back(GetTickCount());
            return recorder.Count("RequestPause", kPausePageRaceAgain) > 0;
        },
        1500));
    ASSERT_GE(sent.size(), 8u);
    // The phase timer counts sixteenths of a second: a gap runs a frame short or long of 250 ms,
    // never a whole send early or late.
    for (size_t i = 1; i < sent.size(); i++) {
        EXPECT_GE(sent[i] - sent[i - 1], 200u) << i;
        EXPECT_LE(sent[i] - sent[i - 1], 300u) << i;
    }
    ASSERT_NE(ended, 0u);
    EXPECT_LE(static_cast<int32_t>(ended - sent.back()), 300); // sent right up to the end of the phase
    EXPECT_NEAR(double(sent.back() - sent.front()) / double(sent.size() - 1), 250.0, 10.0);
    const size_t atPage = sent.size();
    Frames(25);
    Collect();
    int after = 0;
    for (const LinkMessage& m : arrived) after += m.to == bob && FinishTimeOf(m) == finish;
    EXPECT_LE(static_cast<size_t>(after), atPage + 1); // one may still be on the wire
}

} // namespace
