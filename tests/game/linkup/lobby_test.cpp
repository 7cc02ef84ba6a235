// The lobby's messages as they travel and as the lobby takes them from a session on the virtual
// network: the bytes of each message, and a table of malformed messages that must leave the lobby
// entries and the race settings as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/frontend/nameentry.h"
#include "game/linkup/linkscreens.h"
#include "game/linkup/linkup.h"
#include "game/linkup/lobby.h"
#include "platform/bytes.h"
#include "platform/testing.h"
#include "tests/game/linkup/linkfront_fixture.h"

namespace {

// This machine is the guest Ann in a session hosted by the peer Bob. Set-up ends with both listed
// and Ann's ready status sent, so a test can pass messages straight to HandleLobbyMessage with
// Bob's id as the sender.
struct Lobby : testing::Test {
    void SetUp() override {
        saved = *gpGameInfo;
        PlatformTestClockSetVirtual(1, 5000000);
        UseVirtualLink();
        ResetRoster();
        ResetLobbyFlags();
        host.Host("Race");
        host.Add("Bob");
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(EnumerateSessions(), DP_OK);
        ASSERT_EQ(JoinSession(0), 1);
        gpGameInfo->bLinkHost = 0;
        // These values are chosen to be recognised later: car 2 and sensitivity 3 come back in the
        // status this machine sends, and 3 laps in weather 2 differ from the set-ups of 1 lap in
        // weather 1, so one taken by mistake shows.
        gpGameInfo->aCarChoice[0] = CarChoice{2, 1};
        gpGameInfo->aControlConfig[0].nSensitivity = 3;
        gpGameInfo->nTrack = 1;
        gpGameInfo->nLaps = 3;
        gpGameInfo->nWeather = 2;
        SetLinkSessionJoined(1);
        ASSERT_EQ(CreateLocalPlayer("Ann"), 1);
        // The players must travel over the network before the list is refreshed, and the list must
        // be filled before the status is sent, because the status is also kept in this machine's
        // own entry.
        PlatformTestDplayRun(50);
        RefreshLobbyPlayers(1);
        ASSERT_EQ(gLobby.count, 2);
        SendLobbyStatus(1);
    }
    // The peers leave first, while the network still exists; then the link layer closes, and only
    // after that is the virtual network reset. The game's settings are put back last, so nothing
    // done while closing can change them.
    void TearDown() override {
        cid.Release();
        host.Release();
        CloseLinkLayer();
        ResetRoster();
        ResetLobbyFlags();
        PlatformTestDplayReset();
        PlatformTestClockSetVirtual(0, 0);
        *gpGameInfo = saved;
    }
    Peer host, cid;
    GameInfo saved{};
};

// Both flags are fixed at 1, so in the table below a status is wrong only in the field its case
// names.
std::vector<uint8_t> Status(int32_t car, int32_t gearbox, int32_t sensitivity, int32_t track) {
    return StatusBytes(car, gearbox, sensitivity, 1, 1, track);
}

} // namespace

TEST_F(Lobby, MessagesAsTheyTravel) {
    // The status is compared byte for byte with a written-out copy and not read back, so a change
    // made to both writer and reader would still be noticed.
    const std::vector<uint8_t> status = StatusBytes(9, 2, 3, 1, 1, -1);
    const uint8_t kStatus[kLobbyStatusSize] = {1, 0, 0, 0, 9,    0,    0,    0,    2,    0,    0,    0,
                                               3, 0, 0, 0, 1,    0,    0,    0,    1,    0,    0,    0,
                                               1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(status.data(), kStatus, kLobbyStatusSize), 0);
    uint8_t query[kLobbyQuerySize];
    WriteLobbyQuery(query);
    EXPECT_EQ(query[0], 2);
    for (uint32_t i = 1; i < kLobbyQuerySize; i++) EXPECT_EQ(query[i], 0);
    // The player count is at 24 and the ids start at 28, with room for eight of four bytes each:
    // 28 + 8 * 4 = 60. The one-byte grid slots follow there, so the first player's slot is byte 60
    // and the second's byte 61.
    const std::vector<uint8_t> setup = SetupBytes(9, 20, 5, {0x11, 0x2233});
    EXPECT_EQ(setup[0], 3);
    EXPECT_EQ(LoadI32(&setup[4]), 9);
    EXPECT_EQ(LoadI32(&setup[8]), 20);
    EXPECT_EQ(LoadI32(&setup[12]), 5);
    for (int i = 16; i < 24; i++) EXPECT_EQ(setup[size_t(i)], 0);
    EXPECT_EQ(LoadI32(&setup[24]), 2);
    EXPECT_EQ(LoadI32(&setup[28]), 0x11);
    EXPECT_EQ(LoadI32(&setup[32]), 0x2233);
    EXPECT_EQ(setup[60], 0);
    EXPECT_EQ(setup[61], 1);

    // What this machine sent on joining: its status, ready, naming no track as a guest.
    PlatformTestDplayRun(20);
    // Without this flag the test would also pass if no status had arrived, because the checks in
    // the loop would never run.
    bool seen = false;
    for (auto& m : host.Drain())
        if (m.size() == kLobbyStatusSize && m[0] == LOBBY_STATUS) {
            seen = true;
            EXPECT_EQ(LoadI32(&m[4]), 2);
            EXPECT_EQ(LoadI32(&m[12]), 3);
            EXPECT_EQ(LoadI32(&m[16]), 1);
            EXPECT_EQ(LoadI32(&m[28]), -1);
        }
    EXPECT_TRUE(seen);
}

// Each case takes a copy of the entries, the count and the settings, hands over one message and
// compares. The drop counter must rise by exactly one, which proves that the message was refused
// and not merely without effect.
TEST_F(Lobby, MalformedMessagesLeaveEntriesAndSettingsAlone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        DPID sender; // 0: the host's player
        // Giving up is expected only for the host's set-ups of full length with unusable contents
        // and for the host's unknown type. Short messages, bad statuses and anything from another
        // sender are just dropped.
        int32_t aborts;
    };
    std::vector<uint8_t> shortStatus = Status(1, 1, 1, 2);
    // At 35 bytes the last four-byte field, which starts at 32, lacks one byte.
    shortStatus.resize(35);
    std::vector<uint8_t> shortSetup = SetupBytes(1, 1, 1, {host.player, GetLocalDpid()});
    shortSetup.resize(67);
    std::vector<uint8_t> manyPlayers = SetupBytes(1, 1, 1, {host.player, GetLocalDpid()});
    // Offset 24 holds the player count. 99 is far beyond the eight ids a set-up has room for, so
    // the count must be checked before the ids are read.
    StoreU32(&manyPlayers[24], 99);
    std::vector<uint8_t> shortQuery = {2, 0, 0, 0, 0};
    std::vector<uint8_t> doubledSlot = SetupBytes(1, 1, 1, {host.player, GetLocalDpid()});
    // Byte 61 is the second player's grid slot, normally 1. With 0 there, both players stand on
    // slot 0.
    doubledSlot[61] = 0;
    // Several values lie just past what is accepted: 21 laps are refused here while 20 are taken
    // at the end of the test, and status track 10 is refused while a set-up for track 9 is taken.
    const Case kCases[] = {
        {"short status", shortStatus, 0, 0},
        {"short set-up", shortSetup, 0, 0},
        {"short query", shortQuery, 0, 0},
        {"set-up of 99 players", manyPlayers, 0, 1},
        {"set-up on track 42", SetupBytes(42, 1, 1, {host.player, GetLocalDpid()}), 0, 1},
        {"set-up in weather -3", SetupBytes(1, 1, -3, {host.player, GetLocalDpid()}), 0, 1},
        {"set-up of 21 laps", SetupBytes(1, 21, 1, {host.player, GetLocalDpid()}), 0, 1},
        {"set-up with two cars on one slot", doubledSlot, 0, 1},
        {"status car 200", Status(200, 1, 1, 2), 0, 0},
        {"status gearbox 0", Status(1, 0, 1, 2), 0, 0},
        {"status sensitivity 4", Status(1, 1, 4, 2), 0, 0},
        {"status track 10", Status(1, 1, 1, 10), 0, 0},
        {"status from a stranger", Status(1, 1, 1, 2), 0x5151, 0},
        {"unknown type from the host", {4, 0, 0, 0}, 0, 1},
        {"unknown type from another player", {4, 0, 0, 0}, 0x5151, 0},
        {"set-up from another player", SetupBytes(1, 1, 1, {host.player, GetLocalDpid()}), 0x5151, 0},
    };
    for (const Case& c : kCases) {
        // The flags are reset for every case, or an abort raised by one message would still be set
        // when the next is checked. The status after it makes this machine ready again, so a
        // set-up is refused for its contents and not because the player was still choosing.
        ResetLobbyFlags();
        SendLobbyStatus(1);
        LobbyEntry before[kRosterRows];
        std::memcpy(before, gLobby.entries, sizeof before);
        const int32_t count = gLobby.count;
        const GameInfo settings = *gpGameInfo;
        const int32_t drops = GetLobbyDropCount();
        HandleLobbyMessage(c.bytes.data(), uint32_t(c.bytes.size()), c.sender ? c.sender : host.player);
        EXPECT_EQ(std::memcmp(before, gLobby.entries, sizeof before), 0) << c.name;
        EXPECT_EQ(gLobby.count, count) << c.name;
        EXPECT_EQ(std::memcmp(&settings, gpGameInfo, sizeof settings), 0) << c.name;
        EXPECT_EQ(GetLobbyDropCount(), drops + 1) << c.name << ": traced";
        EXPECT_EQ(GetLobbyState().bAbort, c.aborts) << c.name;
        // -1 means that no host track is known, so a refused status may not leave its track behind
        // even if its other fields were in range.
        EXPECT_EQ(GetLobbyState().nHostTrack, -1) << c.name;
    }

    // The same messages whole and in range are taken.
    ResetLobbyFlags();
    SendLobbyStatus(1);
    // This status goes through the same handler with the same sender as the refused ones. It shows
    // that the refusals above came from the contents and not from a lobby that takes nothing.
    const std::vector<uint8_t> good = Status(4, 2, 1, 7);
    HandleLobbyMessage(good.data(), uint32_t(good.size()), host.player);
    const LobbyEntry& bob = gLobby.entries[FindListedPlayer(host.player)];
    EXPECT_EQ(bob.nCar, 4);
    EXPECT_EQ(bob.nGearbox, 2);
    EXPECT_EQ(bob.nSensitivity, 1);
    EXPECT_EQ(GetLobbyState().nHostTrack, 7);
    const std::vector<uint8_t> setup = SetupBytes(9, 20, 5, {host.player, GetLocalDpid()});
    HandleLobbyMessage(setup.data(), uint32_t(setup.size()), host.player);
    EXPECT_EQ(GetLobbyState().bAbort, 0);
    EXPECT_EQ(GetLobbyState().bSetupReceived, 1);
    EXPECT_EQ(gpGameInfo->nTrack, 9);
    EXPECT_EQ(gpGameInfo->nLaps, 20);
    EXPECT_EQ(gpGameInfo->nWeather, 5);
}

TEST_F(Lobby, AStatusFromANewcomerIsTakenOnceThePlayerListHasIt) {
    // Cid's status comes before this machine has listed Cid.
    cid.Join();
    cid.Add("Cid");
    // The network is run but the player list is deliberately not refreshed. The handler meets an
    // unknown sender, and the count of 3 shows that it looked the player up before judging the
    // status.
    PlatformTestDplayRun(50);
    const std::vector<uint8_t> status = StatusBytes(6, 1, 2, 1, 0, -1);
    HandleLobbyMessage(status.data(), uint32_t(status.size()), cid.player);
    ASSERT_EQ(gLobby.count, 3);
    EXPECT_EQ(gLobby.entries[FindListedPlayer(cid.player)].nCar, 6);
    EXPECT_EQ(gLobby.entries[FindListedPlayer(host.player)].bReady, 0) << "nobody else's entry moved";
}

// A host takes no set-up and gives up on nothing a guest sends: unknown types, set-ups whole or out of
// range are dropped with a trace line, and the waiting room stays.
TEST_F(Lobby, AHostStaysWhateverAGuestSends) {
    // Only the flag changes: the session is still the peer's, and the messages come from the
    // peer's player. The handler must therefore decide by bLinkHost, since otherwise it would take
    // these as the host's own messages and abort.
    gpGameInfo->bLinkHost = 1;
    const std::vector<std::vector<uint8_t>> kMessages = {
        {4, 0, 0, 0},
        {0xFF, 1, 2, 3, 4, 5},
        SetupBytes(1, 1, 1, {host.player, GetLocalDpid()}),
        SetupBytes(42, 1, 1, {host.player, GetLocalDpid()}),
        SetupBytes(1, 1, 1, {host.player}),
    };
    // The lobby flags are not reset between the messages, so an abort or a received set-up caused
    // by any of them would show in every check after it.
    for (const std::vector<uint8_t>& m : kMessages) {
        const int32_t drops = GetLobbyDropCount();
        const GameInfo settings = *gpGameInfo;
        HandleLobbyMessage(m.data(), uint32_t(m.size()), host.player);
        EXPECT_EQ(GetLobbyDropCount(), drops + 1) << int(m[0]);
        EXPECT_EQ(GetLobbyState().bAbort, 0) << int(m[0]);
        EXPECT_EQ(GetLobbyState().bSetupReceived, 0) << int(m[0]);
        EXPECT_EQ(std::memcmp(&settings, gpGameInfo, sizeof settings), 0) << int(m[0]);
    }
}

namespace {

// This machine hosts the session as the name entry does.
struct LobbyHost : testing::Test {
    // The order is that of hosting: open the device, create the session, mark this machine as host
    // and joined, turn polling on, and create the local player last.
    void SetUp() override {
        saved = *gpGameInfo;
        PlatformTestClockSetVirtual(1, 5000000);
        UseVirtualLink();
        ResetRoster();
        ResetLobbyFlags();
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(HostSession("Ann", kSessionPlayerLimit), 1);
        gpGameInfo->bLinkHost = 1;
        gpGameInfo->aCarChoice[0] = CarChoice{2, 1};
        SetLinkSessionJoined(1);
        SetLobbyPolling(1);
        ASSERT_EQ(CreateLocalPlayer("Ann"), 1);
    }
    void TearDown() override {
        for (Peer* p : {&many, &guest}) p->Release();
        CloseLinkLayer();
        ResetRoster();
        ResetLobbyFlags();
        PlatformTestDplayReset();
        PlatformTestClockSetVirtual(0, 0);
        *gpGameInfo = saved;
    }
    // Messages are first carried for 50 ms and then taken by the lobby. Polling without running
    // the network would find nothing of what the peers have just sent.
    static void Run() {
        PlatformTestDplayRun(50);
        PollLobbyMessages();
    }
    Peer many, guest;
    GameInfo saved{};
};

} // namespace

// The session admits eight players, however many of them one machine makes: with this machine's and six
// of another's, a guest still joins and makes the eighth; after it a ninth is refused and the session is
// no longer offered to a machine that looks for one. The room lists the eight in the player list's
// order, and the host seats the ready ones, itself first.
TEST_F(LobbyHost, TheSessionAdmitsEightPlayersWhoeverMakesThem) {
    EXPECT_EQ(GetLinkSessionDesc().dwMaxPlayers, 8u);
    // A failed assertion inside a helper only leaves that helper. The wrapper stops the test here
    // as well, so it does not go on with a peer that never joined.
    ASSERT_NO_FATAL_FAILURE(many.Join());
    for (const char* name : {"X1", "X2", "X3", "X4", "X5", "X6"}) ASSERT_NO_FATAL_FAILURE(many.Add(name));
    Run();
    ASSERT_NO_FATAL_FAILURE(guest.Join());
    ASSERT_NO_FATAL_FAILURE(guest.Add("Gil"));
    Run();
    // The ninth player is tried on a machine that is already in the session, so the refusal can
    // only come from the player limit and not from a failed join.
    DPID ninth = 0;
    DPNAME name{sizeof name, 0, const_cast<char*>("X7"), const_cast<char*>("X7")};
    EXPECT_EQ(many.dp->CreatePlayer(&ninth, &name, nullptr, nullptr, 0, 0), DPERR_CANTCREATEPLAYER);
    Peer late;
    late.Create();
    DPSESSIONDESC2 look{};
    look.dwSize = sizeof look;
    look.guidApplication = kBrevanoxApplicationGuid;
    int offered = 0;
    // At the time-out the callback is called without a session, and returning FALSE ends the
    // search. Every other call stands for one session offered and is counted through the context
    // pointer.
    auto count = [](LPCDPSESSIONDESC2, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
        if (flags & DPESC_TIMEDOUT) return FALSE;
        ++*static_cast<int*>(ctx);
        return TRUE;
    };
    EXPECT_EQ(late.dp->EnumSessions(&look, 0, count, &offered, DPENUMSESSIONS_AVAILABLE), DP_OK);
    EXPECT_EQ(offered, 0) << "a full session is not offered";
    // The search gave no session to join, so the instance id is taken from this machine's own
    // description. That way the join is refused by the full session itself and not for want of an
    // id.
    look.guidInstance = GetLinkSessionDesc().guidInstance;
    EXPECT_NE(late.dp->Open(&look, DPOPEN_JOIN), DP_OK) << "nor joined";
    late.Release();
    // Only Gil reports ready. X1 to X6 never send a status, so they are listed in the room but get
    // no place in the race.
    guest.Send(StatusBytes(5, 2, 3, 1, 0, -1));
    Run();
    ASSERT_EQ(gLobby.count, 8);
    // Row j of the lobby must hold the same player as row j of the player list. A shift between
    // the two would show one player's car beside another's name.
    const char* listed[8] = {};
    for (int32_t j = 0; j < 8; j++) listed[j] = GetListedPlayerShortName(j);
    for (int32_t j = 0; j < 8; j++) EXPECT_STREQ(gLobby.entries[j].szName, listed[j]) << j;
    const LobbyEntry& gil = gLobby.entries[FindListedPlayer(guest.player)];
    EXPECT_STREQ(gil.szName, "Gil");
    EXPECT_EQ(gil.bReady, 1);
    EXPECT_EQ(AnyReadyEntry(), 1);
    SendRaceSetup();
    // Of the eight listed, two are seated: this machine in row 0 as host, and Gil in row 1 with
    // car 5 and gearbox 2 from his status.
    ASSERT_EQ(GetPlayerCount(), 2);
    EXPECT_EQ(GetPlayerDpid(0), int32_t(GetLocalDpid()));
    EXPECT_EQ(GetPlayerDpid(1), int32_t(guest.player));
    EXPECT_EQ(GetPlayerCar(1), 5);
    EXPECT_EQ(GetPlayerGearbox(1), 2);
    // Its set-up names it with the host, each of the five copies.
    PlatformTestDplayRun(50);
    int setups = 0;
    // The guest's queue also holds other lobby messages from earlier, so only those with the
    // set-up's type and full size are counted.
    for (const std::vector<uint8_t>& m : guest.Drain()) {
        if (m.size() != kRaceSetupSize || m[0] != LOBBY_RACE_SETUP) continue;
        setups++;
        EXPECT_EQ(LoadI32(&m[24]), 2);
        EXPECT_EQ(LoadI32(&m[28]), int32_t(GetLocalDpid()));
        EXPECT_EQ(LoadI32(&m[32]), int32_t(guest.player));
    }
    // Counting the copies also guards the checks in the loop, which would pass unnoticed if no
    // set-up had arrived.
    EXPECT_EQ(setups, kRaceSetupCopies);
}
