// Link-up play between game processes on one machine: each game its own installation, state and
// run-time folders, on the real clock, headless, driven by live input written when its trace shows the
// screen or phase a step waits for, its DirectPlay stand-in on a free port of 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/e2e/linksession.h"

using namespace e2e;

namespace {

using LinkRun = LinkSession;

std::vector<unsigned> Held(const std::string& log) {
    std::vector<unsigned> spans;
    for (const std::string& line : Lines(log, "netrace: held "))
        spans.push_back(unsigned(std::stoul(line.substr(14))));
    return spans;
}

// The local car's lap time as the race was left.
unsigned OwnLapTime(const std::string& log) {
    const std::vector<std::string> rows = Lines(log, "netrace: row 0 ");
    if (rows.empty()) return 0;
    return unsigned(std::stoul(rows[0].substr(rows[0].find("lap time ") + 9)));
}

// A guest on the link-up device that joins and stays in the garage while the host starts the race.
void JoinToGarage(const Machine& slow) {
    Step(slow, "screen 16 -> 19\n", {"RETURN"});
    Step(slow, "EnumSessions found", {"RETURN"});
    Step(slow, "screen 21 -> 5\n", {"RETURN"});
    WaitFor(slow, "screen 5 -> 4\n", kStepMs);
}

// After the start it chooses its car: the waiting room finds the race gone ("THE RACE HAS STARTED
// WITHOUT YOU", which waits for a key on a still screen) and it quits from the main menu.
void LeftBehind(const Machine& slow) {
    Keys(slow, {"RETURN"});
    WaitFor(slow, "screen 4 -> 51\n", kStepMs);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Keys(slow, {"RETURN"});
    Step(slow, "screen 51 -> 2\n", {"DOWN", "DOWN", "DOWN", "RETURN"});
}

// The trace's drops (lines that start with prefix) of messages from the player.
size_t Drops(const std::string& log, const std::string& prefix, const std::string& dpid) {
    size_t n = 0;
    for (const std::string& line : Lines(log, prefix)) n += line.find("from " + dpid) != std::string::npos;
    return n;
}

} // namespace

// Host and guest from the first start through the lobby to a race: the guest pauses for 3 s and then
// leaves through the pause menu, the host races on alone and leaves; both quit from the main menu.
TEST_F(LinkRun, HostAndGuestRaceThePauseAndTheLeaving) {
    const std::string every = "PLATFORM_SHOT_EVERY=25";
    ASSERT_TRUE(StartHost(200, {"PLATFORM_SHOTS=" + (host.root / "shots").string(), every}));
    StartGuest(guest, 200, {"PLATFORM_SHOTS=" + (guest.root / "shots").string(), every});
    // A second guest stays in the garage through the start.
    Machine& slow = AddGuest("slow", "SLOWD");
    StartGuest(slow, 200);
    // The host chooses its car and stays on the track page until the guest waits in the room.
    ToLobby({&guest}, {&slow});
    JoinToGarage(slow);
    HostToRoom();

    // Both load, shake hands and race from the lights with the throttle held.
    StartRace({&host, &guest});
    const size_t hostOn = WaitFor(host, "phase 9 -> 6\n", kStepMs);
    const auto hostRacing = std::chrono::steady_clock::now();
    WaitFor(guest, "phase 9 -> 6\n", kStepMs);
    LeftBehind(slow);
    const GameRun s = FinishMachine(slow, 30000);
    ExpectCleanEnd(s, "slow");
    EXPECT_EQ(LinkPath(s.log), (std::vector<std::string>{
                                   "screen 16 -> 19", "screen 19 -> 23", "screen 23 -> 21", "screen 21 -> 5",
                                   "screen 5 -> 4", "screen 4 -> 51", "screen 51 -> 2", "screen 2 -> 52"}));
    EXPECT_EQ(s.log.find("roster row "), std::string::npos) << "the slow guest never raced";

    // The guest pauses for 3 s; both hold their race for as long.
    Keys(guest, {"ESCAPE"});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Keys(guest, {"ESCAPE"});
    const size_t hostHeld = WaitFor(host, "netrace: held ", kStepMs, hostOn);
    WaitFor(guest, "netrace: held ", kStepMs);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // The guest leaves at once through the pause menu's last item; the host races on.
    const size_t guestBack = LeaveRace(guest);
    Quit(guest, guestBack - 14);
    WaitFor(host, "netrace: row 1 left, car 1 to the computer\n", kStepMs, hostHeld);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const size_t hostBack = LeaveRace(host, hostOn);
    const double raced =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - hostRacing).count();
    Quit(host, hostBack - 14);

    const GameRun g = FinishMachine(guest, 30000);
    const GameRun h = FinishMachine(host, 30000);
    ExpectCleanEnd(h, "host");
    ExpectCleanEnd(g, "guest");

    // The screens of both flows, in order.
    std::vector<std::string> hostPath = ScreenPath(h.log), guestPath = ScreenPath(g.log);
    EXPECT_EQ(hostPath, (std::vector<std::string>{
                            "screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2", "screen 2 -> 11",
                            "screen 11 -> 18", "screen 18 -> 16", "screen 16 -> 19", "screen 19 -> 20",
                            "screen 20 -> 5", "screen 5 -> 17", "screen 17 -> 4", "screen 4 -> 6",
                            "screen 6 -> 51", "screen 51 -> 7", "screen 0 -> 2", "screen 2 -> 52"}));
    EXPECT_EQ(guestPath, (std::vector<std::string>{"screen 0 -> 35", "screen 35 -> 36", "screen 36 -> 2",
                                                   "screen 2 -> 11", "screen 11 -> 18", "screen 18 -> 16",
                                                   "screen 16 -> 19", "screen 19 -> 23", "screen 23 -> 21",
                                                   "screen 21 -> 5", "screen 5 -> 4", "screen 4 -> 51",
                                                   "screen 51 -> 7", "screen 0 -> 2", "screen 2 -> 52"}));

    // The same roster on both: every player drives the same car index.
    const auto hostCars = RosterCars(h.log), guestCars = RosterCars(g.log);
    EXPECT_EQ(hostCars.size(), 2u) << h.log;
    EXPECT_EQ(hostCars, guestCars);
    // Each received the other's car states and controls.
    EXPECT_GT(Handled(h.log, 29), 0u);
    EXPECT_GT(Handled(g.log, 29), 0u);
    EXPECT_GT(Handled(h.log, 18), 0u);
    EXPECT_GT(Handled(g.log, 18), 0u);
    EXPECT_GT(Handled(h.log, 27), 0u) << "the guest's pause";

    // Both held for the guest's pause, and the host's lap time leaves it out.
    for (const GameRun* run : {&h, &g}) {
        const std::vector<unsigned> held = Held(run->log);
        ASSERT_GE(held.size(), 1u) << run->log;
        EXPECT_GT(held[0], 2000u);
        EXPECT_LT(held[0], 6000u);
    }
    const unsigned lap = OwnLapTime(h.log);
    EXPECT_GT(lap, 2000u) << h.log;
    EXPECT_LT(double(lap), raced - 2000.0) << "the pause counted in the lap";
    // The link layer closed as each left the race.
    EXPECT_LT(h.log.find(": Close\n", hostHeld), hostBack);
    EXPECT_LT(g.log.find(": Close\n"), guestBack);

    // Both saved their configuration at the quit: link-up, the names, the host flag.
    const std::string hostCfg = ReadAll(host.root / "install" / "BREVANOX.CFG");
    const std::string guestCfg = ReadAll(guest.root / "install" / "BREVANOX.CFG");
    ASSERT_EQ(hostCfg.size(), 1620u);
    ASSERT_EQ(guestCfg.size(), 1620u);
    EXPECT_EQ(Int32At(hostCfg, 4), 3);
    EXPECT_EQ(Int32At(guestCfg, 4), 3);
    EXPECT_EQ(hostCfg.substr(176, 6), std::string("HOSTA\0", 6));
    EXPECT_EQ(guestCfg.substr(176, 7), std::string("GUESTB\0", 7));
}

// Three machines; the host is killed in the race: the oldest guest becomes the host, tells the other,
// takes the lost host's car for the computer and sends its state; the two race on and leave normally.
TEST_F(LinkRun, TheOldestGuestTakesOverFromAKilledHost) {
    Machine& first = guest;
    Machine& second = AddGuest("second", "SECONDC");
    // The machine that looks for the session once the race has started comes to its link-up menus
    // with the others.
    Machine& late = AddGuest("late", "LATED");
    ASSERT_TRUE(StartHost(150));
    for (Machine* m : {&first, &second, &late}) StartGuest(*m, 150);
    ToLobby({&first, &second}, {&late});
    HostToRoom();
    StartRace({&host, &first, &second});
    for (const Machine* m : {&host, &first, &second}) WaitFor(*m, "phase 9 -> 6\n", kStepMs);
    // The session is closed to newcomers: a machine that looks now finds none.
    FindsNoSession(late);
    const GameRun l = FinishMachine(late, 30000);
    ExpectCleanEnd(l, "late");
    EXPECT_EQ(LinkPath(l.log), (std::vector<std::string>{
                                   "screen 16 -> 19", "screen 19 -> 23", "screen 23 -> 19", "screen 19 -> 16",
                                   "screen 16 -> 11", "screen 11 -> 2", "screen 2 -> 52"}));
    kill(host.child.pid, SIGKILL);
    const GameRun h = FinishMachine(host, 10000);
    EXPECT_EQ(h.exitCode, 128 + SIGKILL);
    EXPECT_NE(h.log.find("SetSessionDesc flags 00000064"), std::string::npos) << "closed to newcomers";

    WaitFor(first, "became the host\n", kStepMs);
    WaitFor(second, " to the computer\n", kStepMs);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (Machine* m : {&second, &first}) LeaveAndQuit(*m);
    const GameRun s = FinishMachine(second, 30000);
    const GameRun f = FinishMachine(first, 30000);
    ExpectCleanEnd(f, "first");
    ExpectCleanEnd(s, "second");

    // One roster on all three, three humans.
    const auto hostCars = RosterCars(h.log);
    ASSERT_EQ(hostCars.size(), 3u) << h.log;
    EXPECT_EQ(RosterCars(f.log), hostCars);
    EXPECT_EQ(RosterCars(s.log), hostCars);
    // The new host gave the lost host's car to the computer and told the other, which took it as its
    // host: its pings and car states kept coming after the take-over.
    const std::string hostDpid = Lines(h.log, "roster row 0 ")[0].substr(18, 8);
    const std::string car = hostCars.at(hostDpid);
    EXPECT_NE(f.log.find(" left, car " + car + " to the computer\n"), std::string::npos) << f.log;
    EXPECT_NE(s.log.find(" left, car " + car + " to the computer\n"), std::string::npos) << s.log;
    // Whether the new host's notice came before or after its own session reported the old host gone.
    const std::string firstDpid = Lines(f.log, "roster row 0 ")[0].substr(18, 8);
    EXPECT_NE(s.log.find("netrace: host is now " + firstDpid + "\n"), std::string::npos) << s.log;
    EXPECT_NE(f.log.find("netrace: host is now " + firstDpid + "\n"), std::string::npos) << f.log;
    EXPECT_GT(Handled(s.log, 23), 0u) << "the new host's pings (the old one pinged only the first guest)";
    EXPECT_GT(Handled(s.log, 29), 0u);
    const std::string fromHost = "netrace: computer car states from the host ";
    const size_t at = s.log.find(fromHost);
    ASSERT_NE(at, std::string::npos) << s.log;
    EXPECT_GT(std::stoul(s.log.substr(at + fromHost.size())), 0u)
        << "the new host's states of the lost host's car";
}

// A hostile machine in the session: linkpeer plays a ready status and every malformed lobby message
// with a random stream in the waiting room, and in the race the start answer and controls among every
// malformed race message and a random stream. Each game drops them all and races on.
TEST_F(LinkRun, HostileMessagesInTheLobbyAndTheRaceAreDropped) {
    ASSERT_TRUE(StartHost(150));
    StartGuest(guest, 150);
    ToLobby({&guest});

    LinkPeer peer(box, port, 120);
    auto say = [&](const std::string& line) { peer.Say(line); };
    auto heard = [&](const std::string& text) { return peer.Heard(text); };
    say("seek\njoin HOSTA\nplayer PEER\n");
    const std::string peerId = heard("player ");
    say("play lobby 3 7\n");
    const int lobbyBad = std::stoi("0" + heard("played "));
    // Its last messages may still be on the way when it says so (on a loaded machine a game saw
    // the race start with two of them unread): the race starts once both games dropped them all.
    for (const Machine* m : {&host, &guest}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
        while (Drops(m->Log(), "lobby: dropped ", peerId) < size_t(lobbyBad) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    HostToRoom();
    StartRace({&host, &guest});
    say("play race 12 9\n");
    WaitFor(host, "phase 9 -> 6\n", kStepMs);
    WaitFor(guest, "phase 9 -> 6\n", kStepMs);
    const int raceBad = std::stoi("0" + heard("played "));
    for (Machine* m : {&guest, &host}) LeaveAndQuit(*m);
    const GameRun p = peer.Finish();
    const GameRun g = FinishMachine(guest, 30000);
    const GameRun h = FinishMachine(host, 30000);
    ExpectCleanEnd(h, "host");
    ExpectCleanEnd(g, "guest");
    EXPECT_EQ(p.exitCode, 0) << p.err;

    // Every malformed message traced as dropped by both games; the three rosters agree.
    ASSERT_EQ(peerId.size(), 8u);
    EXPECT_GT(lobbyBad, 100);
    EXPECT_GT(raceBad, 200);
    for (const GameRun* run : {&h, &g}) {
        const size_t lobbyDrops = Drops(run->log, "lobby: dropped ", peerId);
        const size_t raceDrops = Drops(run->log, "netrace: dropped ", peerId);
        EXPECT_GE(lobbyDrops, size_t(lobbyBad)) << run->log;
        EXPECT_GE(raceDrops, size_t(raceBad));
    }
    const auto cars = RosterCars(h.log);
    EXPECT_EQ(cars.size(), 3u) << h.log;
    EXPECT_EQ(RosterCars(g.log), cars);
    EXPECT_EQ(cars.count(peerId), 1u);
}
