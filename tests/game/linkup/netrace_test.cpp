// The in-race link protocol on the virtual network and clock; the test plays the other machines.
#include <gtest/gtest.h>

#include <cstring>

#include "game/race/car/simstates.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/testing.h"
#include "game/race/state/testing.h"
#include "tests/game/linkup/linkup_fixture.h"

namespace {

TEST(NetRaceTables, LevelIntervalsAndLatencyLevels) {
    const struct {
        int32_t level;
        uint32_t interval;
    } levels[] = {{0, 1}, {1, 66}, {16, 561}, {31, 1056}, {32, 3000}};
    for (auto l : levels) EXPECT_EQ(SendLevelInterval(l.level), l.interval) << l.level;
    const struct {
        uint32_t latency;
        int32_t level;
    } latencies[] = {{0, 0},   {50, 0},  {51, 1},   {100, 1},  {101, 2},  {150, 2},
                     {151, 4}, {200, 4}, {201, 16}, {500, 16}, {501, 30}, {100000, 30}};
    for (auto l : latencies) EXPECT_EQ(LatencySendLevel(l.latency), l.level) << l.latency;
}

using NetRace = LinkRace;

TEST_F(NetRace, InitSetsLevelsFromLatencyAndTheHostSeedsFromTheCalendar) {
    PlatformTestSetCalendarTime(912345678);
    Meet(2, true, 120);
    for (int32_t row = 0; row < kRosterRows; row++) {
        EXPECT_EQ(GetSendLevel(row).nLevel, 2);
        EXPECT_EQ(GetSendLevel(row).nInterval, 99u);
        EXPECT_EQ(GetLinkRecord(row).nAvgRtt, 120u);
        EXPECT_EQ(GetLinkRecord(row).bEnabled, 0);
    }
    EXPECT_EQ(GetRaceSeed(), 912345678);
    EXPECT_EQ(gpGameInfo->bNoQualify, 1);
    EXPECT_EQ(gpGameInfo->nSplitLayout, 1);
    uint32_t packed[2];
    LoadCarControls(packed, 1);
    EXPECT_EQ(packed[1] & (1u << 20), 1u << 20); // held at the start
    // The host's GO carries the seed; receiving starts only once this machine has sent.
    EXPECT_EQ(SendStartHandshake(), 1);
    EXPECT_EQ(SendStartHandshake(), 0);
    PlatformTestDplayRun(200); // one latency
    auto go = Sent(NET_GO);
    ASSERT_FALSE(go.empty());
    ASSERT_EQ(go[0].bytes.size(), 20u);
    EXPECT_EQ(LoadI32(go[0].bytes.data() + 4), 912345678);
    Advance(501);
    EXPECT_EQ(SendStartHandshake(), 1);
}

// A client answers every GO: the host repeats it only while some READY is missing, and the client's
// own handshake may be over with its last READY lost.
TEST_F(NetRace, AClientAnswersEveryGoTheHostRepeats) {
    Meet(2, false);
    Handshake();
    Sent(NET_READY);
    EXPECT_EQ(Deliver(NetBytes(NET_GO), GetHostDpid()), 1);
    const auto ready = Sent(NET_READY);
    ASSERT_EQ(ready.size(), 2u); // to both other machines
    EXPECT_EQ(ready[0].bytes.size(), 13u);
}

// Every GO a client takes reseeds the shared random numbers from the seed it carries, so a GO the
// host repeats after the race has drawn some starts the sequence again from that seed: the race's
// random numbers stay those of the host's seed and no earlier draws carry over.
TEST_F(NetRace, AClientReseedsOnEveryGo) {
    struct Case {
        const char* what;
        int32_t first, drawsBetween, second;
    };
    const Case kCases[] = {
        {"the same seed again after draws", 912345678, 5, 912345678},
        {"the same seed again at once", 4242, 0, 4242},
        {"another seed after draws", 4242, 3, -77},
        {"seed zero after draws", 99, 7, 0},
    };
    auto sequence = [](int32_t seed) {
        crt::srand(static_cast<unsigned int>(seed));
        std::vector<int> v;
        for (int i = 0; i < 4; ++i) v.push_back(crt::rand());
        return v;
    };
    auto draws = [] {
        std::vector<int> v;
        for (int i = 0; i < 4; ++i) v.push_back(crt::rand());
        return v;
    };
    Meet(2, false);
    Handshake();
    Sent(NET_READY);
    const DPID host = GetHostDpid();
    for (const Case& c : kCases) {
        ASSERT_EQ(Deliver(NetBytes(NET_GO).I32(4, c.first), host), 1) << c.what;
        EXPECT_EQ(GetRaceSeed(), c.first) << c.what;
        for (int i = 0; i < c.drawsBetween; ++i) crt::rand();
        ASSERT_EQ(Deliver(NetBytes(NET_GO).I32(4, c.second), host), 1) << c.what;
        EXPECT_EQ(GetRaceSeed(), c.second) << c.what;
        const std::vector<int> after = draws();
        EXPECT_EQ(after, sequence(c.second)) << c.what << ": the sequence starts again";
        EXPECT_EQ(Sent(NET_READY).size(), 4u) << c.what << ": each GO answered to both other machines";
    }
}

TEST_F(NetRace, PingRepliesAdaptTheSendLevel) {
    Meet(1, true, 200); // every round trip starts at 200
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{});
    Handshake();
    const DPID peer = Dpid(1);
    auto reply = [&](uint32_t rtt) {
        Advance(1001);
        PollNetRace(); // the ping goes out
        auto pings = Sent(NET_PING);
        EXPECT_EQ(pings.size(), 1u);
        Advance(rtt - 20); // Sent ran 20 ms of the clock
        const uint16_t seq = pings.empty() ? 0 : LoadU16(pings[0].bytes.data() + 4);
        EXPECT_EQ(Deliver(NetBytes(NET_PING_REPLY).U16(2, seq), peer), 1);
    };
    ChangeSendLevel(0, 29 - GetSendLevel(0).nLevel);
    ASSERT_EQ(GetSendLevel(0).nLevel, 29);
    const int8_t rising[] = {30, 31, 32, 32};
    for (int8_t want : rising) {
        reply(200);
        EXPECT_EQ(GetSendLevel(0).nLevel, want);
    }
    EXPECT_EQ(GetLinkRecord(1).nAvgRtt, 200u);
    EXPECT_EQ(GetSendLevel(0).nInterval, 3000u);
    // Every change was announced.
    auto steps = Sent(NET_SEND_LEVEL);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(static_cast<int8_t>(steps[0].bytes[1]), 1);
    // Fast replies lower it, but never below 6.
    ChangeSendLevel(0, 8 - 32);
    for (int i = 0; i < 8; i++) reply(50);
    EXPECT_EQ(GetSendLevel(0).nLevel, 6);
    // A stale reply raises it twice, once at 31.
    EXPECT_EQ(Deliver(NetBytes(NET_PING_REPLY).U16(2, 0xBEEF), peer), 1);
    EXPECT_EQ(GetSendLevel(0).nLevel, 8);
    ChangeSendLevel(0, 31 - 8);
    Deliver(NetBytes(NET_PING_REPLY).U16(2, 0xBEEF), peer);
    EXPECT_EQ(GetSendLevel(0).nLevel, 32);
    EXPECT_EQ(GetLinkRecord(1).nMissed, 2);
    // A peer's announced step moves its own row, clamped.
    for (int i = 0; i < 40; i++) Deliver(NetBytes(NET_SEND_LEVEL).U8(1, 0xFF), peer);
    EXPECT_EQ(GetSendLevel(1).nLevel, 0);
    EXPECT_EQ(GetSendLevel(1).nInterval, 1u);
}

TEST_F(NetRace, PingsAreAnsweredToTheSenderWithTheLowSixteenBits) {
    Meet(2, false);
    Handshake();
    EXPECT_EQ(Deliver(NetBytes(NET_PING).I32(4, 0x12345), Dpid(2)), 1);
    auto replies = Sent(NET_PING_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].to, Dpid(2));
    EXPECT_EQ(replies[0].bytes.size(), 8u);
    EXPECT_EQ(LoadU16(replies[0].bytes.data() + 2), 0x2345);
}

TEST_F(NetRace, HostDropsARowTwelveSecondsPastItsDeadlineAndAPauseGivesForty) {
    Meet(2, true);
    Handshake();
    const DPID bob = Dpid(1), cid = Dpid(2);
    // Both heard now: deadlines at now + interval.
    Deliver(NetBytes(NET_CONTROLS), bob);
    Deliver(NetBytes(NET_CONTROLS), cid);
    const uint32_t heard = GetLinkRecord(2).nDeadline;
    Deliver(NetBytes(NET_PAUSE).I32(4, 1), cid); // Cid pauses: 40 s more for him
    EXPECT_EQ(IsAnyPlayerPaused(), 1);
    EXPECT_EQ(GetLinkRecord(2).nDeadline - heard, 40000u);
    Advance(12000);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(1), 1); // exactly 12000 past is not yet silent
    Advance(10);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(1), 0);
    EXPECT_EQ(GetLinkRecord(1).bTimedOut, 1);
    EXPECT_EQ(HasPlayerLeft(), 1);
    EXPECT_EQ(gDriverRecord[GetPlayerGridIndex(1)].Control, COMPUTER);
    auto gone = Sent(NET_PLAYER_GONE);
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(LoadU32(gone[0].bytes.data() + 4), bob);
    EXPECT_EQ(IsPlayerActiveHuman(2), 1);
    Advance(GetLinkRecord(2).nDeadline + 12000 - GetTickCount());
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(2), 1);
    Advance(1);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(2), 0);
    // The paused player is gone: the pause ends with him.
    EXPECT_EQ(IsAnyPlayerPaused(), 0);
}

TEST_F(NetRace, TimeOutsHoldAcrossTheTickCountWrap) {
    PlatformTestClockSetVirtual(1, LinkCounts(0xFFFFFFFFull - 3000));
    Meet(1, true);
    Handshake();
    ASSERT_LT(GetLinkRecord(1).nDeadline, 10000u); // past the wrap
    ASSERT_GT(GetTickCount(), 0xFFFF0000u);        // the clock not yet
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(1), 1);
    Advance(21990);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(1), 1);
    Advance(20);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(1), 0);
}

TEST_F(NetRace, AClientWatchesOnlyTheHostAndAnUnknownHostIsLost) {
    Meet(2, false);
    Handshake();
    Advance(22000);
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 0);
    Advance(1);
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 1);
    EXPECT_EQ(IsPlayerActiveHuman(1), 1); // a client drops nobody
    EXPECT_EQ(IsPlayerActiveHuman(2), 1);
    // A host outside the roster is a lost host, not this machine's own row.
    Sent(NET_PING); // the pings to the host so far
    InitNetRace(0);
    SetHostDpid(0xDEAD);
    Handshake();
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 1);
    EXPECT_TRUE(Sent(NET_PING).empty());
}

TEST_F(NetRace, PauseAndResumeShiftEveryRaceTimerByTheSpan) {
    Meet(1, true);
    Handshake();
    SetRaceClock(90000);
    for (int32_t n = 0; n < kPhaseTimers; ++n) StartPhaseTimer(n);
    SetRaceClock(100000);
    SetRaceStartTime(30000);
    gDriverRecord[0].nLapStart = gDriverRecord[1].nLapStart = 95000;
    gpGameInfo->nGameMode = LINK_UP;
    gpGameInfo->ChampInfo.nState = RACE_ON;
    DialogService().OpenPauseMenu(kPausePageMain, 0, 1);
    EXPECT_EQ(IsAnyPlayerPaused(), 1);
    EXPECT_EQ(IsPlayerPaused(0), 1);
    auto pauses = Sent(NET_PAUSE);
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(LoadI32(pauses[0].bytes.data() + 4), 1);
    // The host moved every deadline 40 s later (and its own row's again for its own pause).
    EXPECT_EQ(GetLinkRecord(1).nDeadline - GetTickCount(), 10000u + 40000u - 20u);
    SetRaceClock(100750);
    DialogService().ResumeRace();
    EXPECT_EQ(IsAnyPlayerPaused(), 0);
    EXPECT_EQ(gRace.raceStartTime, 30750u);
    for (uint32_t t : gRace.phaseTimers) EXPECT_EQ(t, 90750u);
    EXPECT_EQ(gDriverRecord[1].nLapStart, 95750u);
    EXPECT_EQ(gDriverRecord[1].nLapTime, 5000u); // the lap so far, without the pause
    pauses = Sent(NET_PAUSE);
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(LoadI32(pauses[0].bytes.data() + 4), 0);
    // A remote pause whose player quits without resuming still gives the span back.
    SetRaceClock(200000);
    Deliver(NetBytes(NET_PAUSE).I32(4, 7), Dpid(1));
    EXPECT_EQ(IsPlayerPaused(1), 1); // stored as 0 or 1
    SetRaceClock(201000);
    HandlePlayerGone(Dpid(1));
    EXPECT_EQ(IsAnyPlayerPaused(), 0);
    EXPECT_EQ(gRace.raceStartTime, 31750u);
}

TEST_F(NetRace, FinishComputerCarsPlacesTheRestAMinuteAfterTheLastHuman) {
    Meet(3, true);
    Handshake();
    HandlePlayerGone(Dpid(2)); // row 2 leaves: its car is the computer's
    MarkPlayerInactive(3);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[2], 0); // humans still racing: nobody placed
    PlaceCarAtFinish(1, -1, 1, 0);
    gDriverRecord[GetPlayerGridIndex(1)].nFinishTime = 7000;
    PlaceCarAtFinish(0, -1, 2, 0);
    gDriverRecord[GetPlayerGridIndex(0)].nFinishTime = 8345; // 1:23.45
    SetFinishedCount(2);
    FinishComputerCars();
    EXPECT_EQ(gRaceOrder.playerFinishPlace[2], 3);
    EXPECT_EQ(gRaceOrder.playerFinishPlace[3], 4);
    EXPECT_EQ(gDriverRecord[GetPlayerGridIndex(2)].nFinishTime, 14345); // 2:23.45
    EXPECT_EQ(gDriverRecord[GetPlayerGridIndex(3)].nFinishTime, 14345);
    EXPECT_EQ(gRace.requestedState, END_RACE);
    EXPECT_EQ(gRace.raceData.nState, WATCH);
}

TEST_F(NetRace, CarInfoSetsGearAndReverseFlagAndPlacesAFinisherAfterTheRace) {
    Meet(1, false);
    Handshake();
    const int32_t car = GetPlayerGridIndex(1);
    ASSERT_EQ(Dpid(1), GetHostDpid());
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_INFO).U8(1, 1).I32(4, 7).I32(8, 5), Dpid(1)), 1);
    EXPECT_EQ(gCarDrivetrain[car].Gear, 7);
    EXPECT_EQ(gCarDrivetrain[car].bReverseByBrake, 1);
    gpGameInfo->ChampInfo.nState = RACE_ON;
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_INFO).U8(1, 2).I32(4, 9876), Dpid(1)), 1);
    EXPECT_EQ(GetPlayerFinishTime(1), 9876);
    EXPECT_EQ(gDriverRecord[car].nFinishTime, 9876);
    // The gear change and finish this machine sends.
    SendGearChange(3, 1);
    auto info = Sent(NET_CAR_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].bytes[1], 1);
    EXPECT_EQ(LoadI32(info[0].bytes.data() + 4), 3);
    EXPECT_EQ(LoadI32(info[0].bytes.data() + 8), 1);
}

// Every hostile message is dropped and leaves the roster, the link records, the stored controls and
// the car records as they were.
TEST_F(NetRace, DispatchDropsWhatFailsItsChecks) {
    Meet(3, false);
    Handshake();
    const DPID host = GetHostDpid(), other = Client(), local = GetLocalDpid();
    const struct Case {
        const char* name;
        NetBytes message;
        DPID from;
    } cases[] = {
        {"go short", NetBytes(NET_GO).Size(19), host},
        {"go from a client", NetBytes(NET_GO).I32(4, 4242), other},
        {"ready short", NetBytes(NET_READY).Size(12), host},
        {"controls short", NetBytes(NET_CONTROLS).Size(11), other},
        {"damage short", NetBytes(NET_DAMAGE).Size(18), other},
        {"level short", NetBytes(NET_SEND_LEVEL).Size(11), other},
        {"gone short", NetBytes(NET_PLAYER_GONE).Size(15).I32(4, static_cast<int32_t>(other)), host},
        {"ping short", NetBytes(NET_PING).Size(11), other},
        {"reply short", NetBytes(NET_PING_REPLY).Size(7), host},
        {"projectile short", NetBytes(NET_PROJECTILE).Size(10), other},
        {"new host short", NetBytes(NET_NEW_HOST).Size(10), other},
        {"pause short", NetBytes(NET_PAUSE).Size(19).I32(4, 1), other},
        {"car info short", NetBytes(NET_CAR_INFO).Size(11).U8(1, 2).I32(4, 5), other},
        {"car state short", NetBytes(NET_CAR_STATE).Size(83).I32(4, static_cast<int32_t>(other)), other},
        {"type 19", NetBytes(NET_READY).U8(0, 19), other},
        {"type 15", NetBytes(NET_READY).U8(0, 15), other},
        {"type 30", NetBytes(NET_CAR_STATE).U8(0, 30), other},
        {"sender outside the roster", NetBytes(NET_PAUSE).I32(4, 1), 0x7777},
        {"sender is this machine", NetBytes(NET_PAUSE).I32(4, 1), local},
        {"state of an unknown player", NetBytes(NET_CAR_STATE).I32(4, 0x7777), other},
        {"state of this machine's car", NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(local)), host},
        {"state of another player's car", NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(other)), host},
        {"gone naming an unknown player", NetBytes(NET_PLAYER_GONE).I32(4, 0x7777), host},
        {"gone from a client", NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(local)), other},
        {"gone of the host from a client", NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(host)),
         other},
        {"new host while the host races", NetBytes(NET_NEW_HOST), other},
        {"gear 200", NetBytes(NET_CAR_INFO).U8(1, 1).I32(4, 200), other},
        {"gear -1", NetBytes(NET_CAR_INFO).U8(1, 1).I32(4, -1), other},
        {"car info subtype 3", NetBytes(NET_CAR_INFO).U8(1, 3).I32(4, 2), other},
        {"finish time below 0", NetBytes(NET_CAR_INFO).U8(1, 2).I32(4, -5), other},
        {"damage of car 16", NetBytes(NET_DAMAGE).U8(1, 16), other},
        {"damage level 9", NetBytes(NET_DAMAGE).U8(1, 2).U8(7, 9), other},
    };
    for (const Case& c : cases) {
        uint32_t stored[kRosterRows][2];
        for (int32_t row = 0; row < kRosterRows; row++) LoadCarControls(stored[row], row);
        uint32_t links[kRosterRows][5];
        auto look = [](int32_t row, uint32_t out[5]) {
            const LinkRecord& r = GetLinkRecord(row);
            const uint32_t v[5] = {r.nLastHeard, r.nDeadline, uint32_t(r.nMissed), uint32_t(r.bEnabled),
                                   uint32_t(r.bTimedOut)};
            std::memcpy(out, v, sizeof v);
        };
        for (int32_t row = 0; row < kRosterRows; row++) look(row, links[row]);
        DriverRecord drivers[4];
        CarDrivetrain drivetrains[4];
        std::memcpy(drivers, gDriverRecord, sizeof drivers);
        std::memcpy(drivetrains, gCarDrivetrain, sizeof drivetrains);
        const int32_t drops = GetNetDropCount();
        const DPID hostBefore = GetHostDpid();
        crt::srand(777);
        const int draw = crt::rand();
        crt::srand(777);
        EXPECT_EQ(Deliver(c.message, c.from), 0) << c.name;
        EXPECT_EQ(crt::rand(), draw) << c.name << ": the race's generator reseeded";
        EXPECT_EQ(GetNetDropCount(), drops + 1) << c.name;
        EXPECT_EQ(GetHostDpid(), hostBefore) << c.name;
        for (int32_t row = 0; row < GetPlayerCount(); row++) {
            EXPECT_EQ(IsPlayerActiveHuman(row), 1) << c.name << " row " << row;
            EXPECT_EQ(IsPlayerPaused(row), 0) << c.name;
            EXPECT_EQ(GetPlayerFinishTime(row), 0) << c.name;
            uint32_t now[2];
            LoadCarControls(now, row);
            EXPECT_TRUE(now[0] == stored[row][0] && now[1] == stored[row][1]) << c.name;
            uint32_t link[5];
            look(row, link);
            EXPECT_EQ(std::memcmp(links[row], link, sizeof link), 0) << c.name;
        }
        EXPECT_EQ(std::memcmp(drivers, gDriverRecord, sizeof drivers), 0) << c.name;
        EXPECT_EQ(std::memcmp(drivetrains, gCarDrivetrain, sizeof drivetrains), 0) << c.name;
        EXPECT_EQ(IsAnyPlayerPaused(), 0) << c.name;
        EXPECT_EQ(HasPlayerLeft(), 0) << c.name;
    }
    // The host may speak for a car no human drives, a player for its own.
    const int32_t otherRow = FindRosterRow(other);
    const int32_t idle = otherRow == 3 ? 2 : 3;
    ASSERT_NE(Dpid(idle), host);
    MarkPlayerInactive(idle);
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(Dpid(idle))), host), 1);
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(Dpid(idle))), other), 0);
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(other)), other), 1);
}

// The host has this machine gone, by its time-out of a slow guest or by its word alone: this machine's
// player leaves the race as any other does. Its car goes to the computer with its controls cleared, the
// notice shows, and once the host is placed the car is placed a minute after it and the race ends.
TEST_F(NetRace, AGuestTheHostHasGoneLeavesItsCarToTheComputer) {
    Meet(2, false);
    Handshake();
    const DPID local = GetLocalDpid(), host = GetHostDpid();
    const int32_t car = GetPlayerGridIndex(0);
    ASSERT_EQ(gDriverRecord[car].Control, HUMAN);
    const uint32_t held[2] = {0x1234, 0x5};
    StoreCarControls(held, 0);
    Sent(NET_CONTROLS);
    const uint32_t before = GetNoticeStart();
    Advance(100);
    EXPECT_EQ(Deliver(NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(local)), host), 1);
    EXPECT_EQ(IsPlayerActiveHuman(0), 0);
    EXPECT_EQ(gDriverRecord[car].Control, COMPUTER);
    uint32_t stored[2];
    LoadCarControls(stored, 0);
    EXPECT_TRUE(stored[0] == 0 && stored[1] == 0);
    EXPECT_EQ(HasPlayerLeft(), 1);
    EXPECT_NE(GetNoticeStart(), before);
    EXPECT_EQ(GetLinkRecord(0).bEnabled, 0);
    EXPECT_EQ(IsSessionLost(), 0);
    EXPECT_EQ(IsLinkSessionJoined(), 1);
    // The other humans race on: nobody is placed yet.
    EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 0);
    EXPECT_NE(gRace.requestedState, END_RACE);
    // A repeat changes nothing.
    const uint32_t notice = GetNoticeStart();
    Advance(100);
    EXPECT_EQ(Deliver(NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(local)), host), 1);
    EXPECT_EQ(GetNoticeStart(), notice);
    // The two others finish; the car of this machine is placed after them and the race ends.
    for (int32_t row = 1; row <= 2; row++) {
        PlaceCarAtFinish(row, -1, row, 0);
        gDriverRecord[GetPlayerGridIndex(row)].nFinishTime = 8000 + row; // the last at 1:20.02
    }
    SetFinishedCount(2);
    FinishComputerCars();
    EXPECT_EQ(gRaceOrder.playerFinishPlace[0], 3);
    EXPECT_EQ(gDriverRecord[car].nFinishTime, 14002);
    EXPECT_EQ(gRace.requestedState, END_RACE);
    EXPECT_EQ(gRace.raceData.nState, WATCH);
}

// Every car of a link-up race is simulated in full from its start, whatever state it was left in and
// whether a player of this machine, another or the computer drives it: none is reduced and none
// retired, as a race of two players here would do to a car without a player. Cars past the race's
// count keep their states.
TEST_F(NetRace, ALinkUpRaceStartsEveryCarInFull) {
    Meet(3, true);
    ASSERT_EQ(gRace.raceData.nCars, 4);
    const int32_t computer = GetPlayerGridIndex(3);
    HandlePlayerGone(Dpid(3));
    ASSERT_EQ(gDriverRecord[computer].Control, COMPUTER);
    SetCarPlayer(computer, -1);
    const CarSimState before[6] = {RED, CRASHED, REMOVED, CRASHED_AND_HIT, RED, CRASHED};
    for (int32_t car = 0; car < 6; car++) gCarBody[car].State = before[car];
    SetFullCarLimit(0);
    gpGameInfo->nLocalPlayers = 2;
    AssignCarSimStates();
    const CarSimState after[6] = {FULL, FULL, FULL, FULL, RED, CRASHED};
    for (int32_t car = 0; car < 6; car++) EXPECT_EQ(gCarBody[car].State, after[car]) << car;
    EXPECT_EQ(gSimStateCounts.fullCarLimit, 4);
    for (int32_t car = 0; car < 4; car++) {
        EXPECT_EQ(gDriverRecord[car].bActive, 1) << car;
        EXPECT_EQ(gDriverRecord[car].bRetired, 0) << car;
    }
    // The same cars in a race of one player here that is not linked up start reduced.
    gpGameInfo->nGameMode = SINGLE_RACE;
    gpGameInfo->nLocalPlayers = 1;
    AssignCarSimStates();
    for (int32_t car = 0; car < 4; car++) EXPECT_EQ(gCarBody[car].State, RED) << car;
}

TEST_F(NetRace, AFloodWaitsForTheNextTick) {
    Meet(1, true);
    Handshake();
    PollNetRace(); // whatever waited already
    Sent(NET_PING_REPLY);
    for (int i = 0; i < 300; i++) remote.Send(Dpid(1), GetLocalDpid(), NetBytes(NET_PING).I32(4, i).bytes);
    PlatformTestDplayRun(20);
    PollNetRace();
    EXPECT_EQ(Sent(NET_PING_REPLY).size(), 256u);
    PollNetRace();
    EXPECT_EQ(Sent(NET_PING_REPLY).size(), 44u);
}

TEST_F(NetRace, SystemMessages) {
    Meet(2, false);
    Handshake();
    // A destroy shorter than its 12 bytes is dropped; a client takes only the host's departure.
    uint8_t destroy[12] = {};
    StoreU32(destroy, DPSYS_DESTROYPLAYERORGROUP);
    const DPID oldHost = GetHostDpid(), client = Client();
    StoreU32(destroy + 8, client);
    EXPECT_EQ(HandleNetSystemMessage(destroy, 11), 0);
    HandleNetSystemMessage(destroy, 12);
    EXPECT_EQ(IsPlayerActiveHuman(FindRosterRow(client)), 1);
    // The host's machine goes: this one becomes the host and says so.
    StoreU32(destroy + 8, oldHost);
    HandleNetSystemMessage(destroy, 12);
    EXPECT_EQ(IsPlayerActiveHuman(FindRosterRow(oldHost)), 0);
    uint8_t host[4];
    StoreU32(host, DPSYS_HOST);
    EXPECT_EQ(HandleNetSystemMessage(host, 4), 1);
    EXPECT_EQ(gpGameInfo->bLinkHost, 1);
    EXPECT_EQ(GetHostDpid(), GetLocalDpid());
    EXPECT_EQ(IsNewHostNotice(), 1);
    EXPECT_FALSE(Sent(NET_NEW_HOST).empty());
    // The new host pings, watches every row and speaks for the computer's cars.
    Advance(1001);
    PollNetRace();
    auto pings = Sent(NET_PING);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].to, client);
    Advance(3001);
    SendComputerCarStates();
    auto states = Sent(NET_CAR_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].to, client);
    EXPECT_EQ(states[0].bytes.size(), 84u);
    EXPECT_EQ(LoadU32(states[0].bytes.data() + 4), oldHost);
    Advance(22001);
    PollNetRace();
    EXPECT_EQ(IsPlayerActiveHuman(FindRosterRow(client)), 0);
    // The session lost: nothing is sent any more.
    uint8_t lost[4];
    StoreU32(lost, DPSYS_SESSIONLOST);
    HandleNetSystemMessage(lost, 4);
    EXPECT_EQ(IsSessionLost(), 1);
    EXPECT_EQ(IsLinkSessionLost(), 1);
    EXPECT_EQ(IsLinkSessionJoined(), 0);
    SendProjectileFired();
    EXPECT_TRUE(Sent(NET_PROJECTILE).empty());
}

// The other client becomes the host and says so before this machine's session reports the old host
// gone: the notice is dropped, and the session's report makes the player its machine hosts (here the
// remote machine, which holds every other player) the host: the old host's car goes to the computer
// and the new host's states for it are taken.
TEST_F(NetRace, TheOldHostGoneAfterTheNewHostsNotice) {
    Meet(2, false);
    Handshake();
    const DPID oldHost = GetHostDpid(), newHost = Client();
    EXPECT_EQ(Deliver(NetBytes(NET_NEW_HOST), newHost), 0);
    EXPECT_EQ(GetHostDpid(), oldHost);
    uint8_t destroy[12] = {};
    StoreU32(destroy, DPSYS_DESTROYPLAYERORGROUP);
    StoreU32(destroy + 8, oldHost);
    EXPECT_EQ(HandleNetSystemMessage(destroy, 12), 1);
    EXPECT_EQ(IsPlayerActiveHuman(FindRosterRow(oldHost)), 0);
    EXPECT_EQ(HasPlayerLeft(), 1);
    EXPECT_EQ(GetHostDpid(), newHost);
    EXPECT_EQ(Deliver(NetBytes(NET_NEW_HOST), newHost), 1) << "the notice once the old host is gone";
    EXPECT_EQ(Deliver(NetBytes(NET_CAR_STATE).I32(4, static_cast<int32_t>(oldHost)), newHost), 1);
}

// A client watched its old host alone: the new host's silence counts from the take-over, however long
// the race ran before it (a record kept from the lights had it lost at once, and the race left).
TEST_F(NetRace, ANewHostsSilenceCountsFromTheTakeOver) {
    Meet(2, false);
    Handshake();
    const DPID oldHost = GetHostDpid(), newHost = Client();
    for (int second = 0; second < 30; second++) {
        Advance(1000);
        EXPECT_EQ(Deliver(NetBytes(NET_CONTROLS), oldHost), 1);
        PollNetRace();
    }
    ASSERT_EQ(IsHostLost(), 0);
    uint8_t destroy[12] = {};
    StoreU32(destroy, DPSYS_DESTROYPLAYERORGROUP);
    StoreU32(destroy + 8, oldHost);
    EXPECT_EQ(HandleNetSystemMessage(destroy, 12), 1);
    ASSERT_EQ(GetHostDpid(), newHost);
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 0) << "lost at the take-over";
    const uint32_t grace = GetSendLevel(FindRosterRow(newHost)).nInterval + kSilentMs;
    Advance(grace - 1);
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 0);
    Advance(2);
    PollNetRace();
    EXPECT_EQ(IsHostLost(), 1) << "a new host silent since the take-over";
}

// On the host, no guest can take its place or its car: a new host's notice and then its player gone
// naming the host are dropped, and the host keeps its role, its car and every other player.
TEST_F(NetRace, AGuestCannotTakeTheHostsPlaceOrCar) {
    Meet(2, true);
    Handshake();
    const DPID local = GetLocalDpid(), guest = Dpid(1);
    const int32_t drops = GetNetDropCount();
    EXPECT_EQ(Deliver(NetBytes(NET_NEW_HOST), guest), 0);
    EXPECT_EQ(Deliver(NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(local)), guest), 0);
    EXPECT_EQ(Deliver(NetBytes(NET_PLAYER_GONE).I32(4, static_cast<int32_t>(Dpid(2))), guest), 0);
    EXPECT_EQ(GetNetDropCount(), drops + 3);
    EXPECT_EQ(GetHostDpid(), local);
    EXPECT_EQ(gpGameInfo->bLinkHost, 1);
    for (int32_t row = 0; row < GetPlayerCount(); row++) EXPECT_EQ(IsPlayerActiveHuman(row), 1) << row;
    EXPECT_EQ(HasPlayerLeft(), 0);
    EXPECT_TRUE(Sent(NET_PLAYER_GONE).empty());
}

} // namespace
