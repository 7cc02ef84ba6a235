// The link-up flows of the whole-game runs: a quick configuration per machine, the steps from the first
// start to hosting or to the waiting room by live input, and what the traces tell of a link-up race.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/e2e/gamerun.h"

namespace e2e {

inline constexpr int kStepMs = 40000; // a step the machine waits for (child::Budget scales it with the load)
inline constexpr int kFramesToStand = 30;

// The trace's lines that start with prefix, in order.
inline std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

inline void PutInt32(std::string& s, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(uint32_t(v) >> (8 * i) & 0xFF);
}

// The sample disc's configuration after a first start that quit at once, made quick for a link-up run:
// link-up mode (the race menu highlights its item), one lap, 320x240 and low detail; host picks the
// host/join page's item, name is the player's name the name entry offers.
inline std::string LinkConfig(const Sandbox& box, int host, const std::string& name) {
    static std::string quitAtOnce;
    if (quitAtOnce.empty()) {
        const fs::path input = box.root / "quit.txt";
        {
            std::ofstream script(input);
            const Press kPresses[] = {{2, "SPACE"},  {30, "SPACE"}, {130, "RETURN"}, {190, "DOWN"},
                                      {200, "DOWN"}, {210, "DOWN"}, {220, "RETURN"}};
            for (const Press& p : kPresses)
                script << p.frame << " key DOWN " << p.key << "\n"
                       << p.frame + 2 << " key UP " << p.key << "\n";
        }
        GameRun run = RunGame(box, {box.Install(), box.Cd(), "4"},
                              {"PLATFORM_SECONDS=30", "PLATFORM_INPUT=" + input.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const fs::path cfg = box.root / "disc" / "install" / "BREVANOX.CFG";
        quitAtOnce = ReadAll(cfg);
        fs::remove(cfg);
    }
    std::string cfg = quitAtOnce;
    if (cfg.size() != 1620) {
        ADD_FAILURE() << "no configuration to start from";
        return "";
    }
    PutInt32(cfg, 4, 3);      // nGameMode: link-up
    cfg[22] = 0;              // the link-up race length: one lap
    PutInt32(cfg, 24, 1);     // nLaps
    PutInt32(cfg, 164, host); // bLinkHost
    PutInt32(cfg, 804, 0);    // nResolution: 320x240
    PutInt32(cfg, 808, 0);    // nDetail
    for (size_t i = 0; i < 10; i++) cfg[176 + i] = i < name.size() ? name[i] : '\0';
    return cfg;
}

// Waits for the trace line and presses the keys once the page it leads to stands.
inline size_t Step(const Machine& m, const std::string& line, const std::vector<std::string>& keys,
                   size_t from = 0) {
    const size_t at = WaitFor(m, line, kStepMs, from);
    if (at != std::string::npos) Keys(m, keys, kFramesToStand);
    return at;
}

// From the first start to the link-up device chosen: ENGLISH, START RACE, LINKUP GAME, the device.
// The title and the notice give way to a key held from the start, let go on the language page: a
// few seconds of the machine's start on the real clock.
inline void ToHostOrJoin(const Machine& m) {
    Live(m, "+0 key DOWN SPACE\n");
    if (WaitFor(m, "screen 0 -> 35\n", kStepMs) != std::string::npos) {
        Live(m, "+0 key UP SPACE\n");
        Keys(m, {"RETURN"}, kFramesToStand);
    }
    Step(m, "screen 36 -> 2\n", {"RETURN"});
    Step(m, "screen 2 -> 11\n", {"RETURN"});
    Step(m, "screen 18 -> 16\n", {"RETURN"});
}

// A UDP port of the address that is free as the machines start (the kernel's pick for a socket closed
// at once): the host is given it, so that its guests start meanwhile and come to their link-up menus
// while it comes to hosting.
inline std::string FreePort(const std::string& address = "127.0.0.1") {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t size = sizeof a;
    const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    if (s >= 0) close(s);
    EXPECT_TRUE(ok) << "no free port on " << address;
    return ok ? std::to_string(ntohs(a.sin_port)) : "";
}

// Hosts a session up to the car choice; answers the port its guests seek.
inline std::string HostToCars(const Machine& host, const std::string& address = "127.0.0.1") {
    ToHostOrJoin(host);
    Step(host, "screen 16 -> 19\n", {"RETURN"}); // HOST A NEW GAME
    Step(host, "screen 20 -> 5\n", {"RETURN"});  // the offered name
    const std::string port = MachinePort(host, kStepMs, address);
    Step(host, "screen 5 -> 17\n", {"RETURN"}); // CONTINUE
    return port;
}

// From the link-up device chosen, joins the first session found, up to the waiting room.
inline void JoinToRoom(const Machine& guest) {
    Step(guest, "screen 16 -> 19\n", {"RETURN"}); // JOIN GAME
    Step(guest, "EnumSessions found", {"RETURN"});
    Step(guest, "screen 21 -> 5\n", {"RETURN"}); // the offered name
    Step(guest, "screen 5 -> 4\n", {"RETURN"});  // the first car
    WaitFor(guest, "screen 4 -> 51\n", kStepMs);
}

// From the first start, joins the first session found, up to the waiting room.
inline void GuestToRoom(const Machine& guest) {
    ToHostOrJoin(guest);
    JoinToRoom(guest);
}

// A machine on the link-up device that looks for sessions and finds none it may join: "NO SESSIONS TO
// JOIN" (it waits for a key), back to host or join, and back out to the main menu and QUIT.
inline void FindsNoSession(const Machine& late) {
    Step(late, "screen 16 -> 19\n", {"RETURN"});
    // (The stand-in's count is of the answers, before the closed session is left out.)
    const size_t none = WaitFor(late, "EnumSessions found", kStepMs);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Keys(late, {"RETURN"});
    Step(late, "screen 23 -> 19\n", {"ESCAPE"}, none);
    Step(late, "screen 19 -> 16\n", {"ESCAPE"}, none);
    Step(late, "screen 16 -> 11\n", {"ESCAPE"}, none);
    Step(late, "screen 11 -> 2\n", {"DOWN", "DOWN", "DOWN", "RETURN"}, none);
}

// The screens from the link-up device on.
inline std::vector<std::string> LinkPath(const std::string& log) {
    std::vector<std::string> path = ScreenPath(log);
    const auto at = std::find(path.begin(), path.end(), "screen 16 -> 19");
    return std::vector<std::string>(at, path.end());
}

// Steps of machines that wait for nothing of each other, each on a thread of its own: a guest's
// first start and menus up to the link-up device take as long as the host's, and go by meanwhile.
inline void SideBySide(const std::vector<std::function<void()>>& steps) {
    std::vector<std::thread> threads;
    for (const std::function<void()>& s : steps) threads.emplace_back(s);
    for (std::thread& t : threads) t.join();
}

// DPID -> car index of the roster lines at the race's start.
inline std::map<std::string, std::string> RosterCars(const std::string& log) {
    std::map<std::string, std::string> cars;
    for (const std::string& line : Lines(log, "roster row ")) {
        std::istringstream in(line);
        std::string roster, row, n, dpid, id, car, index;
        in >> roster >> row >> n >> dpid >> id >> car >> index;
        cars[id] = index;
    }
    return cars;
}

inline unsigned Handled(const std::string& log, int type) {
    const std::string key = "netrace: type " + std::to_string(type) + " handled ";
    const size_t at = log.find(key);
    return at == std::string::npos ? 0 : unsigned(std::stoul(log.substr(at + key.size())));
}

inline void Quit(const Machine& m, size_t from) {
    Step(m, "screen 0 -> 2\n", {"DOWN", "DOWN", "DOWN", "RETURN"}, from);
}

// Leaves the race through the pause menu's last item once the menu is open: keys sent blind would
// land on the main menu if the race ended by itself meanwhile (a loaded machine, a lost session).
// The position past the race's "screen 0 -> 2" at or after from; a race that has ended already
// takes no keys (and no wait for a pause page that cannot come).
inline size_t LeaveRace(const Machine& m, size_t from = 0) {
    const std::string before = m.Log();
    const size_t mark = before.size();
    if (const size_t over = before.find("screen 0 -> 2\n", from); over != std::string::npos)
        return over + std::strlen("screen 0 -> 2\n");
    Live(m, "+0 key UP UP\n"); // the throttle's key moves in the menu once it is let go
    Keys(m, {"ESCAPE"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(::child::Budget(kStepMs));
    for (;;) {
        const std::string log = m.Log();
        if (log.find("pause page ", mark) != std::string::npos) {
            Keys(m, {"UP", "RETURN"}, 8);
            break;
        }
        if (log.find("screen 0 -> 2\n", mark) != std::string::npos || std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return WaitFor(m, "screen 0 -> 2\n", kStepMs, from);
}

// linkpeer as one machine of the session, driven by its script: say writes commands, heard waits for
// an answer and hands back the rest of its line, reading on from the last answer.
struct LinkPeer {
    Machine m;
    int input = -1;
    fs::path out;
    size_t seen = 0;

    LinkPeer(const Sandbox& box, const std::string& port, int seconds) : m(MakeMachine(box, "peer", "")) {
        int toPeer[2];
        EXPECT_TRUE(::child::Pipe(toPeer));
        out = box.root / "peer.out";
        const int said = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m.child = Start(box, "peer", {"--seconds", std::to_string(::child::Budget(seconds))},
                        {"PLATFORM_CLOCK=real", "PLATFORM_DPLAY_PORT=0", "PLATFORM_DPLAY_SEEK=" + port,
                         "XDG_STATE_HOME=" + (m.root / "state").string(),
                         "XDG_RUNTIME_DIR=" + (m.root / "runtime").string()},
                        toPeer[0], said, "linkpeer");
        close(toPeer[0]);
        close(said);
        input = toPeer[1];
    }
    ~LinkPeer() {
        if (input >= 0) close(input);
    }
    void Say(const std::string& line) {
        EXPECT_EQ(write(input, line.data(), line.size()), ssize_t(line.size()));
    }
    std::string Heard(const std::string& text, int timeoutMs = 30000) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(::child::Budget(timeoutMs));
        while (std::chrono::steady_clock::now() < end) {
            const std::string said = ReadAll(out);
            const size_t at = said.find(text, seen);
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
                seen = said.find('\n', at);
                return said.substr(at + text.size(), seen - at - text.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ADD_FAILURE() << "linkpeer never said " << text << "\n" << ReadAll(out);
        return std::string();
    }
    // Says quit and waits for its end.
    GameRun Finish() {
        Say("quit\n");
        close(input);
        input = -1;
        return FinishMachine(m, 30000);
    }
};

inline void ExpectCleanEnd(const GameRun& run, const std::string& name) {
    EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << name << "\n" << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << name << "\n" << run.err;
    EXPECT_NE(run.log.find("screen 2 -> 52\n"), std::string::npos) << name << " never quit";
}

} // namespace e2e
