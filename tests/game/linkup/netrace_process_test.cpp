// The race's link protocol between this process and a linkpeer process over the UDP provider on
// 127.0.0.1: the handshake both ways, a malformed message dropped, a ping answered. Every wait is
// bounded; the peer is killed if it overruns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

struct Peer {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer;
    std::vector<std::string> lines;

    void Start() {
        std::filesystem::create_directories(std::string(BREVANOX_BUILD_DIR) + "/state");
        int toChild[2], fromChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(fromChild), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            setenv("PLATFORM_DPLAY_PORT", "0", 1);
            setenv("PLATFORM_DPLAY_TIMEOUT", "2000", 1);
            setenv("PLATFORM_VIDEO", "null", 1);
            setenv("PLATFORM_AUDIO", "null", 1);
            std::string log =
                std::string(BREVANOX_BUILD_DIR) + "/state/linkpeer-race-" + std::to_string(getpid()) + ".log";
            setenv("PLATFORM_LOG", log.c_str(), 1);
            std::string path = std::string(BREVANOX_BUILD_DIR) + "/bin/linkpeer";
            execl(path.c_str(), path.c_str(), "--seconds", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
    }
    void Send(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void Pump(int ms) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char chunk[4096];
        for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;)
            buffer.append(chunk, static_cast<size_t>(n));
        for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            lines.push_back(buffer.substr(0, nl));
            buffer.erase(0, nl + 1);
        }
    }
    // The first line that starts with `prefix` (taken), running `between` while it waits.
    template <typename F> std::string Expect(const std::string& prefix, F between, int ms = 8000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t i = 0; i < lines.size(); i++)
                if (lines[i].rfind(prefix, 0) == 0) {
                    std::string l = lines[i];
                    lines.erase(lines.begin() + static_cast<long>(i));
                    return l;
                }
            if (Clock::now() >= end) break;
            between();
            Pump(10);
        }
        std::string had;
        for (const std::string& l : lines) had += "  " + l + "\n";
        ADD_FAILURE() << "no \"" << prefix << "\" within " << ms << " ms; had:\n" << had;
        return "";
    }
    std::string Expect(const std::string& prefix) {
        return Expect(prefix, [] {});
    }
    ~Peer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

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
    Peer bob;
    bob.Start();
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
    ClearRoster();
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
    gLobbyEntryCount = 2;
    for (int j = 0; j < 2; j++) gLobbyEntries[j] = LobbyEntry{"", 3, 1, 2, 1, 1, 1.0f};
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
    ClearRoster();
    InitNetRace(0);
    PlatformTestDplayReset();
    unsetenv("PLATFORM_DPLAY_SEEK");
    *gpGameInfo = saved;
}

} // namespace
