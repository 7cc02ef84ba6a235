// The race's link protocol between this process and a linkpeer process over the UDP provider on
// 127.0.0.1: the handshake both ways, a malformed message dropped, a ping answered. Every wait is
// bounded; the peer is killed if it overruns.
#include "tests/fixtures/linkpeer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/linkup/linkup.h"
#include "platform/bytes.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string After(const std::string& line, const std::string& prefix) {
    return line.size() > prefix.size() ? line.substr(prefix.size()) : "";
}

std::string Hex(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%08X", unsigned(v));
    return s;
}

TEST(NetRaceProcesses, HandshakeDropAndPingWithALinkpeerHost) {
    InstallSubsystemHooks();
    const GameInfo saved = *gpGameInfo;
    LinkpeerProcess bob;
    bob.Start("race", 30);
    bob.Send("host Race");
    const std::string port = After(bob.Expect("hosting "), "hosting ");
    ASSERT_FALSE(port.empty());
    bob.Send("player Bob");
    const std::string bobId = After(bob.Expect("player "), "player ");
    bob.Send("hex 1");
    bob.Expect("hex 1");

    PlatformTestClockSetVirtual(0, 0);
    PlatformTestDplayReset();
    PlatformTestDplaySetProviders(nullptr, 0);
    setenv("PLATFORM_DPLAY_PORT", "0", 1);
    setenv("PLATFORM_DPLAY_TIMEOUT", "2000", 1);
    setenv("PLATFORM_DPLAY_SEEK", ("127.0.0.1:" + port).c_str(), 1);
    SetApplicationGuid(&kBrevanoxApplicationGuid);
    CloseLinkLayer();
    ResetRoster();
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    ASSERT_EQ(OpenProvider(0), 1);
    ASSERT_EQ(EnumerateSessions(), DP_OK);
    ASSERT_EQ(GetSessionCount(), 1);
    ASSERT_EQ(JoinSession(0), 1);
    DPID ann = 0;
    ASSERT_EQ(CreateDirectPlayPlayer("Ann", "Ann", &ann, nullptr), 1);
    bob.Expect("create " + Hex(ann));
    ASSERT_EQ(EnumeratePlayers(), DP_OK);
    ASSERT_EQ(GetListedPlayerCount(), 2);
    const DPID bobDpid = static_cast<DPID>(std::strtoul(bobId.c_str(), nullptr, 16));

    gpGameInfo->nGameMode = LINK_UP;
    gpGameInfo->bLinkHost = 0;
    SetLobbyEntryCount(2);
    for (int j = 0; j < 2; j++) SetLobbyEntry(j, LobbyEntry{"", 3, 1, 2, 1, 1, 1.0f});
    SetHostDpid(bobDpid);
    SetLinkSessionJoined(1);
    GridOrder g{2, {int32_t(bobDpid), int32_t(ann)}, {1, 0}};
    uint8_t wire[kGridOrderSize];
    WriteGridOrder(g, wire);
    ASSERT_EQ(ApplyGridOrder(wire), 1);
    BuildRoster();
    ASSERT_EQ(GetPlayerCount(), 2);
    EXPECT_EQ(GetPlayerGridIndex(0), 1);
    InitNetRace(1);

    // This machine's READY reaches the host: 13 bytes, the type and zeros.
    ASSERT_EQ(SendStartHandshake(), 1);
    bob.Expect("recv " + Hex(ann) + " 11" + std::string(24, '0'));
    // A car state cut short, then the host's GO with its seed.
    bob.Send("sendhex " + Hex(ann) + " u 1D000000" + std::string(32, '0'));
    bob.Send("sendhex " + Hex(ann) + " u 1000000004030201" + std::string(24, '0'));
    auto poll = [] { PollNetRace(); };
    auto end = Clock::now() + std::chrono::seconds(8);
    while (!IsStartAnswered(1) && Clock::now() < end) {
        PollNetRace();
        bob.Pump(10);
    }
    EXPECT_EQ(IsStartAnswered(1), 1);
    EXPECT_EQ(GetRaceSeed(), 0x01020304);
    EXPECT_EQ(AllPeersAnswered(), 1);
    end = Clock::now() + std::chrono::seconds(3);
    while (GetNetDropCount() < 1 && Clock::now() < end) {
        PollNetRace();
        bob.Pump(10);
    }
    EXPECT_EQ(GetNetDropCount(), 1);
    // A ping is answered with the low 16 bits of its sequence.
    bob.Send("sendhex " + Hex(ann) + " u 1700000034120100" + std::string(8, '0'));
    bob.Expect("recv " + Hex(ann) + " 1800341200000000", poll);
    bob.Send("quit");

    CloseLinkLayer();
    ResetRoster();
    InitNetRace(0);
    PlatformTestDplayReset();
    unsetenv("PLATFORM_DPLAY_SEEK");
    *gpGameInfo = saved;
}

} // namespace
