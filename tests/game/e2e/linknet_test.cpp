// Link-up play over a real network: host and guest each in a network namespace of its own, joined by a
// veth pair, the guest's namespace dropping a tenth of the UDP packets it sends (nftables) from the
// waiting room to the end. The menus go by live input; from the lights driverecord's steering loop
// drives each machine's car to the finish, skips the results, leaves the race and quits. It needs root
// (CAP_NET_ADMIN), ip and nft, and is skipped with the reason where any is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/game/e2e/linksession.h"

using namespace e2e;

namespace {

constexpr const char* kHostAddress = "10.75.0.1";
constexpr const char* kGuestAddress = "10.75.0.2";
constexpr const char* kHostPort = "47624";
// driverecord lets go of the throttle while its car is this far off its aim: the real clock's late
// frames would otherwise put it into the outer wall now and then.
constexpr const char* kLift = "DRIVERECORD_LIFT=0.08";
constexpr const char* kOwnPrefix = "bxnet-"; // this test's namespaces: bxnet-PID-h and bxnet-PID-g

std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// Runs a command to its end, killed after 10 s; its exit code (-1 when it could not run or was
// killed) and its standard output and error in said.
int Command(const fs::path& scratch, const std::vector<std::string>& words, std::string* said = nullptr) {
    ::child::Spawn spawn;
    spawn.argv = words;
    spawn.env = ::child::EnvironmentWith({});
    spawn.outPath = scratch.string();
    spawn.errToOut = true;
    const int code = ::child::WaitOrKill(::child::Start(spawn), 10000);
    if (said) *said = ReadAll(scratch);
    return code >= 128 ? -1 : code;
}

// The two namespaces and the veth pair between them, gone again with this (deleting a namespace
// deletes its end of the pair), and the namespaces a run killed before its end left behind.
struct Network {
    fs::path scratch;
    std::string ip, nft;
    std::string host, guest;
    std::vector<std::string> made;

    int Ip(const std::vector<std::string>& words, std::string* said) {
        std::vector<std::string> all = {ip};
        all.insert(all.end(), words.begin(), words.end());
        return Command(scratch, all, said);
    }

    // "" once made, else why the machine does not allow it.
    std::string Make(const Sandbox& box) {
        scratch = box.root / "command.out";
        if (geteuid() != 0) return "needs root (CAP_NET_ADMIN) for network namespaces";
        ip = Which("ip");
        nft = Which("nft");
        if (ip.empty()) return "no ip (iproute2)";
        if (nft.empty()) return "no nft (nftables)";
        ForgetStale();
        const std::string id = std::to_string(getpid());
        host = kOwnPrefix + id + "-h";
        guest = kOwnPrefix + id + "-g";
        const std::string hostEnd = "bxh" + id, guestEnd = "bxg" + id;
        std::string said;
        for (const std::string& ns : {host, guest}) {
            if (Ip({"netns", "add", ns}, &said) != 0) return "cannot make a network namespace: " + said;
            made.push_back(ns);
        }
        const std::vector<std::vector<std::string>> steps = {
            {"link", "add", hostEnd, "netns", host, "type", "veth", "peer", "name", guestEnd, "netns", guest},
            {"-n", host, "addr", "add", std::string(kHostAddress) + "/24", "dev", hostEnd},
            {"-n", guest, "addr", "add", std::string(kGuestAddress) + "/24", "dev", guestEnd},
            {"-n", host, "link", "set", "lo", "up"},
            {"-n", guest, "link", "set", "lo", "up"},
            {"-n", host, "link", "set", hostEnd, "up"},
            {"-n", guest, "link", "set", guestEnd, "up"},
            {"netns", "exec", guest, nft, "add", "table", "inet", "bxloss"},
            {"netns", "exec", guest, nft, "add", "chain", "inet", "bxloss", "out",
             "{ type filter hook output priority 0; policy accept; }"},
        };
        for (const auto& step : steps)
            if (Ip(step, &said) != 0) return "cannot set up the veth pair or nftables: " + said;
        return "";
    }

    // From now on the guest drops a tenth of the UDP packets it sends.
    bool Lossy() {
        std::string said;
        const int rc =
            Ip({"netns",   "exec", guest,    nft,      "add", "rule", "inet", "bxloss", "out",     "meta",
                "l4proto", "udp",  "numgen", "random", "mod", "100",  "<",    "10",     "counter", "drop"},
               &said);
        EXPECT_EQ(rc, 0) << said;
        return rc == 0;
    }

    // The packets the rule dropped.
    long Dropped() {
        std::string said;
        if (Ip({"netns", "exec", guest, nft, "list", "table", "inet", "bxloss"}, &said) != 0) return -1;
        const size_t at = said.find("counter packets ");
        return at == std::string::npos ? -1 : std::stol(said.substr(at + 16));
    }

    // Namespaces of runs whose process is gone.
    void ForgetStale() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/run/netns", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kOwnPrefix, 0) != 0) continue;
            const pid_t pid = pid_t(std::atol(name.c_str() + std::strlen(kOwnPrefix)));
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) Ip({"netns", "del", name}, nullptr);
        }
    }

    ~Network() {
        for (const std::string& ns : made) Ip({"netns", "del", ns}, nullptr);
    }
};

// Each player's DPID by its finishing place, from the roster and the finishing lines of a trace.
std::vector<std::string> FinishingOrder(const std::string& log) {
    std::map<int, std::string> dpidOfRow;
    for (const std::string& line : Lines(log, "roster row ")) {
        int row = -1;
        char dpid[9] = {};
        if (std::sscanf(line.c_str(), "roster row %d dpid %8s", &row, dpid) == 2) dpidOfRow[row] = dpid;
    }
    std::map<int, std::string> byPlace;
    for (const std::string& line : Lines(log, "player ")) {
        int player = 0, place = 0;
        if (std::sscanf(line.c_str(), "player %d finishes %d", &player, &place) == 2)
            byPlace[place] = dpidOfRow.count(player - 1) ? dpidOfRow[player - 1] : "?";
    }
    std::vector<std::string> order;
    for (const auto& [place, dpid] : byPlace) order.push_back(dpid);
    return order;
}

struct LinkEnd {
    unsigned sent = 0, received = 0, missing = 0, late = 0, resent = 0;
    bool found = false;
};

// What the stand-in's trace says the link to that machine lost as it ended.
LinkEnd LinkEnding(const std::string& log, int machine) {
    LinkEnd e;
    const std::string key = "link to machine " + std::to_string(machine) + " ends: ";
    const size_t at = log.find(key);
    if (at == std::string::npos) return e;
    e.found = std::sscanf(log.c_str() + at + key.size(),
                          "unguaranteed %u sent, %u received, %u missing, %u late; guaranteed %u resent",
                          &e.sent, &e.received, &e.missing, &e.late, &e.resent) == 5;
    return e;
}

// The machines in their namespaces, made only where the network can be: the skip comes first.
class LinkNet : public LinkSession {
protected:
    void SetUp() override {
        const std::string why = net.Make(box);
        if (!why.empty()) GTEST_SKIP() << why;
        began = std::chrono::steady_clock::now();
        LinkSession::SetUp();
        host.wrapper = {net.ip, "netns", "exec", net.host};
        guest.wrapper = {net.ip, "netns", "exec", net.guest};
        // The host's namespace is new: any port of it is free, and the guest starts with the host.
        address = kHostAddress;
        port = kHostPort;
    }

    Network net;
    std::chrono::steady_clock::time_point began;
};

} // namespace

TEST_F(LinkNet, HostAndGuestRaceToTheFinishOverALossyNetwork) {
    ASSERT_TRUE(StartHost(170, {std::string("PLATFORM_DPLAY_ADDRESS=") + kHostAddress, kLift}, "driverecord",
                          {(host.root / "drive.txt").string()}));
    StartGuest(guest, 170, {std::string("PLATFORM_DPLAY_ADDRESS=") + kGuestAddress, kLift}, "driverecord",
               {(guest.root / "drive.txt").string()});
    ToLobby({&guest});
    ASSERT_TRUE(net.Lossy());
    HostToRoom();
    StartRace({&host, &guest}, false);

    // The guest lets go of the throttle driverecord holds for the first 3 s of the race, so that the
    // two cars cross the line well apart.
    WaitFor(guest, "phase 9 -> 6\n", kStepMs);
    Live(guest, "+0 key UP UP\n+75 key DOWN UP\n");
    // The results come in two pages: driverecord's key turns the first, one more ends them.
    for (Machine* m : {&host, &guest}) {
        const size_t results = WaitFor(*m, "phase 10 -> 13\n", 120000);
        if (WaitFor(*m, "WM_KEYDOWN 0x20 ", 30000, results) != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Keys(*m, {"SPACE"});
        }
    }

    const GameRun h = FinishMachine(host, 60000);
    const GameRun g = FinishMachine(guest, 30000);
    const long dropped = net.Dropped();
    std::printf("the race over the lossy network took %.0f s; the guest's namespace dropped %ld packets\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), dropped);
    ExpectCleanEnd(h, "host");
    ExpectCleanEnd(g, "guest");

    // Both cars finished, in the same order on both machines.
    for (const GameRun* run : {&h, &g})
        EXPECT_NE(run->err.find("driverecord: the player's car finished"), std::string::npos) << run->err;
    const std::vector<std::string> order = FinishingOrder(h.log);
    EXPECT_EQ(order.size(), 2u) << h.log;
    EXPECT_EQ(FinishingOrder(g.log), order) << g.log;
    EXPECT_EQ(RosterCars(g.log), RosterCars(h.log));

    // The loss shows in the stand-in's trace: unguaranteed messages from the guest that never came, in
    // about the share the rule drops.
    EXPECT_GT(dropped, 0);
    const LinkEnd atHost = LinkEnding(h.log, 1), atGuest = LinkEnding(g.log, 0);
    ASSERT_TRUE(atHost.found) << h.log;
    ASSERT_TRUE(atGuest.found) << g.log;
    EXPECT_GT(atHost.received, 200u);
    EXPECT_GT(atHost.missing * 100, (atHost.received + atHost.missing) * 3);
    EXPECT_LT(atHost.missing * 100, (atHost.received + atHost.missing) * 20);
    // (ENet's own throttle may drop a few of the host's.)
    EXPECT_LT(atGuest.missing * 10, atHost.missing) << "the host's packets came";
    std::printf("host: %u of the guest's unguaranteed received, %u missing; guest: %u guaranteed resent\n",
                atHost.received, atHost.missing, atGuest.resent);
}
