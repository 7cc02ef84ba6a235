// Link-up play against failing and hostile machines: guests whose process stops (SIGSTOP) in the
// waiting room or at the race's start, and linkpeer as a guest that floods the lobby and the race and
// claims the host's place. The host keeps its session, its role and its car throughout and races on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/game/e2e/linksession.h"

using namespace e2e;

namespace {

using LinkHostile = LinkSession;

// driverecord lets go of the throttle while its car is this far off its aim (the real clock's late
// frames would put it into the outer wall now and then).
constexpr const char* kLift = "DRIVERECORD_LIFT=0.08";

// The DPID of the roster's row 0 in a trace: the machine's own player.
std::string OwnDpid(const std::string& log) {
    const std::vector<std::string> rows = Lines(log, "roster row 0 dpid ");
    return rows.empty() ? "" : rows[0].substr(18, 8);
}

// The DPID of the player the machine created (its trace names it before any roster).
std::string CreatedPlayer(const std::string& log) {
    const std::string key = ": CreatePlayer ";
    const size_t at = log.find(key);
    return at == std::string::npos ? "" : log.substr(at + key.size(), 8);
}

// The roster row that holds the DPID in a trace, -1 when none does.
int RowOf(const std::string& log, const std::string& dpid) {
    for (const std::string& line : Lines(log, "roster row "))
        if (line.find("dpid " + dpid) != std::string::npos) return std::stoi(line.substr(11));
    return -1;
}

// The results come in two pages: driverecord's key turns the first, one more ends them.
void ThroughTheResults(const Machine& m) {
    const size_t results = WaitFor(m, "phase 10 -> 13\n", 120000);
    if (WaitFor(m, "WM_KEYDOWN 0x20 ", 30000, results) != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Keys(m, {"SPACE"});
    }
}

} // namespace

// A guest stops in the waiting room: the host's session drops it as silent, the host stays in its
// room, and starts the race alone.
TEST_F(LinkHostile, AGuestStoppedInTheWaitingRoomLeavesTheHostInIt) {
    ASSERT_TRUE(StartHost(150));
    StartGuest(guest, 150);
    ToLobby({&guest});
    const size_t inRoom = HostToRoom();
    kill(guest.child.pid, SIGSTOP);
    const size_t dropped = WaitFor(host, " left (silent)\n", kStepMs, inRoom);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(host.Log().find("screen 51 -> ", inRoom), std::string::npos) << "the host left its room";
    Keys(host, {"RETURN"}); // START RACE
    WaitFor(host, "screen 51 -> 7\n", kStepMs, dropped);
    const size_t hostOn = WaitFor(host, "phase 9 -> 6\n", kStepMs, dropped);
    LeaveAndQuit(host, hostOn);
    const GameRun h = FinishMachine(host, 30000);
    ExpectCleanEnd(h, "host");
    kill(guest.child.pid, SIGKILL);
    kill(guest.child.pid, SIGCONT);
    FinishMachine(guest, 10000);
    EXPECT_EQ(h.log.find("session lost"), std::string::npos) << h.log;
    EXPECT_EQ(RosterCars(h.log).size(), 1u) << h.log;
}

// A guest stops as the race loads, before it answers the start: the host's session drops it as
// silent, the host gives its car to the computer and drives its own to the finish and its results.
TEST_F(LinkHostile, AGuestStoppedAtTheStartLeavesItsCarToTheComputer) {
    ASSERT_TRUE(StartHost(170, {kLift}, "driverecord", {(host.root / "drive.txt").string()}));
    StartGuest(guest, 150);
    ToLobby({&guest});
    const std::string guestDpid = CreatedPlayer(guest.Log());
    HostToRoom();
    StartRace({&guest}, false);
    kill(guest.child.pid, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    WaitFor(host, "phase 9 -> 6\n", kStepMs);
    std::printf("the host's lights ran %.1f s after the guest stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    ThroughTheResults(host);
    const GameRun h = FinishMachine(host, 60000);
    ExpectCleanEnd(h, "host");
    kill(guest.child.pid, SIGKILL);
    kill(guest.child.pid, SIGCONT);
    FinishMachine(guest, 10000);

    // Two in the race; the stopped guest's car went to the computer and the host's car finished.
    EXPECT_EQ(h.log.find("session lost"), std::string::npos) << h.log;
    const auto cars = RosterCars(h.log);
    ASSERT_EQ(cars.size(), 2u) << h.log;
    ASSERT_EQ(cars.count(guestDpid), 1u) << guestDpid << "\n" << h.log;
    EXPECT_NE(h.log.find("netrace: row " + std::to_string(RowOf(h.log, guestDpid)) + " left, car " +
                         cars.at(guestDpid) + " to the computer\n"),
              std::string::npos)
        << h.log;
    EXPECT_NE(h.err.find("driverecord: the player's car finished"), std::string::npos) << h.err;
    EXPECT_NE(h.log.find("player 1 finishes "), std::string::npos) << h.log;
}

// linkpeer joins as a guest and floods the host's car choice with 20,000 random statuses in 3 s, sends
// a lobby message of a type nobody knows into the waiting room, claims the host's place and car in the
// race, and floods the race while a guest leaves. The host stays, starts, keeps its role and its car
// and sees the guest leave; the guest keeps its host; the rosters agree.
TEST_F(LinkHostile, AGuestCannotEndTheLobbyOrTakeTheHostsPlace) {
    ASSERT_TRUE(StartHost(150));
    // The guest comes to its link-up menus meanwhile; it joins once the flood is over.
    StartGuest(guest, 150);
    std::thread guestToDevice([&] { ToHostOrJoin(guest); });
    EXPECT_EQ(HostToCars(host), port);
    WaitFor(host, "screen 17 -> 4\n", kStepMs);
    LinkPeer peer(box, port, 140);
    peer.Say("seek\njoin HOSTA\nplayer PEER\n");
    const std::string peerId = peer.Heard("player ");
    peer.Say("flood lobby 20000 3 11\n");
    EXPECT_EQ(peer.Heard("flooded "), "20000");
    Step(host, "screen 17 -> 4\n", {"RETURN"}); // the car, once the flood is over
    guestToDevice.join();
    ASSERT_EQ(peerId.size(), 8u);
    JoinToRoom(guest);
    // Its ready status for the newcomer (linkpeer answers no queries).
    peer.Say("sendhex all g 01000000000000000100000002000000010000000100000000000000FFFFFFFF0000803F\n");
    peer.Heard("sent");
    const size_t inRoom = HostToRoom();
    peer.Say("sendhex all g 04000000\n");
    peer.Heard("sent");
    WaitFor(host, "lobby: dropped type 4 size 4 from " + peerId + ": unknown type\n", kStepMs, inRoom);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(host.Log().find("screen 51 -> ", inRoom), std::string::npos) << "the host left its room";
    StartRace({&host, &guest});
    // The peer answers the start as a guest does, until the host's lights run.
    const std::string ready = "sendhex all u 11" + std::string(24, '0') + "\n";
    for (int i = 0; i < 120 && host.Log().find("phase 9 -> 6\n") == std::string::npos; i++) {
        peer.Say(ready);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const size_t hostOn = WaitFor(host, "phase 9 -> 6\n", kStepMs);
    WaitFor(guest, "phase 9 -> 6\n", kStepMs);

    // The peer says it is the new host and that the host is gone, again until both have read it: an
    // unguaranteed message may be lost (a loaded machine's full socket buffer), as a guest's are.
    const std::string hostDpid = OwnDpid(host.Log());
    ASSERT_EQ(hostDpid.size(), 8u);
    std::string gone = "16000000";
    for (int i = 0; i < 4; i++) gone += hostDpid.substr(6 - 2 * i, 2);
    const std::string goneRead =
        "netrace: dropped type 22 size 16 from " + peerId + ": a player gone not from the host\n";
    const std::string hostRead = "netrace: dropped type 26 size 11 from " + peerId +
                                 ": a new host while this machine hosts the race\n",
                      guestRead = "netrace: dropped type 26 size 11 from " + peerId +
                                  ": a new host while the host is in the session\n";
    auto bothRead = [&] {
        const std::string h = host.Log(), g = guest.Log();
        return h.find(hostRead, hostOn) != std::string::npos &&
               h.find(goneRead, hostOn) != std::string::npos && g.find(guestRead) != std::string::npos &&
               g.find(goneRead) != std::string::npos;
    };
    for (int i = 0; i < 120 && !bothRead(); i++) {
        peer.Say("sendhex all u 1A" + std::string(20, '0') + "\nsendhex all u " + gone +
                 std::string(16, '0') + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (const Machine* m : {&host, &guest}) WaitFor(*m, goneRead, kStepMs, m == &host ? hostOn : 0);

    // The peer floods the race while the guest leaves through its pause menu.
    peer.Say("flood race 40000 4 5\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    LeaveAndQuit(guest);
    const std::string guestDpid = OwnDpid(guest.Log());
    const int guestRow = RowOf(host.Log(), guestDpid);
    WaitFor(host, "netrace: row " + std::to_string(guestRow) + " left, car ", kStepMs, hostOn);
    peer.Heard("flooded ", 60000);
    LeaveAndQuit(host, hostOn);

    const GameRun p = peer.Finish();
    const GameRun g = FinishMachine(guest, 30000);
    const GameRun h = FinishMachine(host, 30000);
    ExpectCleanEnd(h, "host");
    ExpectCleanEnd(g, "guest");
    EXPECT_EQ(p.exitCode, 0) << p.err;

    // Three in one roster on both; nobody took the host's place or its car.
    const auto cars = RosterCars(h.log);
    EXPECT_EQ(cars.size(), 3u) << h.log;
    EXPECT_EQ(RosterCars(g.log), cars);
    EXPECT_EQ(cars.count(peerId), 1u);
    EXPECT_NE(h.log.find(hostRead), std::string::npos);
    EXPECT_NE(g.log.find(guestRead), std::string::npos);
    EXPECT_EQ(h.log.find("netrace: row 0 left"), std::string::npos) << "the host's own car";
    EXPECT_EQ(g.log.find("netrace: host is now"), std::string::npos) << g.log;
    EXPECT_EQ(h.log.find("THE RACE HAS STARTED WITHOUT YOU"), std::string::npos);
    // The flood filled the host's receive queue; the guest's leaving came through it.
    EXPECT_NE(h.log.find("receive queue full: unguaranteed messages dropped"), std::string::npos);
}

namespace {

// A DPID as a trace prints it (8 hex digits), as the wire carries it: little-endian.
std::string WireId(const std::string& id) {
    std::string out;
    for (int i = 0; i < 4; i++) out += id.substr(size_t(6 - 2 * i), 2);
    return out;
}

// 32-bit little-endian words as hex digits.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    char two[3];
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) {
            std::snprintf(two, sizeof two, "%02X", unsigned(w >> (8 * i) & 0xFF));
            out += two;
        }
    return out;
}

} // namespace

// linkpeer hosts the race and has the guest gone, as a host whose time-out found the guest slow or as
// one that says so untrue: the guest's player leaves the race as any other player would, its car goes
// to the computer and the race goes on. linkpeer then falls silent: the guest finds its host lost, leaves
// the race for the main menu and quits.
TEST_F(LinkHostile, AGuestTheHostHasGoneLeavesItsCarToTheComputer) {
    // linkpeer is the host; the host machine stays idle.
    LinkPeer peer(box, "1", 150);
    peer.Say("host HOSTP\n");
    port = peer.Heard("hosting ");
    ASSERT_FALSE(port.empty());
    peer.Say("player HOSTP\nhex 1\n");
    const std::string peerId = peer.Heard("player ");
    peer.Heard("hex 1");
    ASSERT_EQ(peerId.size(), 8u);
    StartGuest(guest, 150);
    GuestToRoom(guest);
    const std::string guestId = CreatedPlayer(guest.Log());
    ASSERT_EQ(guestId.size(), 8u);
    // The guest's ready status from its room (its statuses before it answered the host's queries).
    for (int i = 0; i < 20; i++) {
        const std::string status = peer.Heard("recv " + guestId + " 01000000");
        if (status.size() >= 32 && status.substr(24, 8) == "01000000") break;
    }
    // The host's own ready status, then its set-up five times: track 0, one lap, the host's car first.
    // type 1; car 0, gearbox 1, sensitivity 2, ready, valid, the host, track 0, factor 1.0
    peer.Say("sendhex all g " + Words({1, 0, 1, 2, 1, 1, 1, 0, 0x3F800000}) + "\n");
    peer.Heard("sent");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string setup = "sendhex all u 03000000000000000100000000000000" + std::string(16, '0') +
                              "02000000" + WireId(peerId) + WireId(guestId) + std::string(48, '0') + "0001" +
                              std::string(12, '0') + "\n";
    for (int i = 0; i < 5; i++) peer.Say(setup);
    WaitFor(guest, "screen 51 -> 7\n", kStepMs);
    Live(guest, "+0 key DOWN UP\n");
    // The host's GO until the guest's lights run.
    const std::string go = "sendhex all u 1000000001000000" + std::string(24, '0') + "\n";
    for (int i = 0; i < 240 && guest.Log().find("phase 9 -> 6\n") == std::string::npos; i++) {
        peer.Say(go);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const size_t racing = WaitFor(guest, "phase 9 -> 6\n", kStepMs);
    ASSERT_NE(racing, std::string::npos);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // The guest gone, said again until it has read it (it is not guaranteed).
    const std::string named = "netrace: the host has this machine gone\n";
    const std::string gone = "sendhex all u 16000000" + WireId(guestId) + std::string(16, '0') + "\n";
    for (int i = 0; i < 120 && guest.Log().find(named, racing) == std::string::npos; i++) {
        peer.Say(gone);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const size_t left = WaitFor(guest, "netrace: row 0 left, car 1 to the computer\n", kStepMs, racing);
    ASSERT_NE(left, std::string::npos);
    const size_t back = WaitFor(guest, "screen 0 -> 2\n", 2 * kStepMs, left);
    Live(guest, "+0 key UP UP\n");
    Quit(guest, back - 14);
    const GameRun g = FinishMachine(guest, 30000);
    const GameRun p = peer.Finish();
    ExpectCleanEnd(g, "guest");
    EXPECT_EQ(p.exitCode, 0) << p.err;

    // The two raced as the set-up said; the word named the guest once and the computer drove its car on.
    const auto cars = RosterCars(g.log);
    ASSERT_EQ(cars.size(), 2u) << g.log;
    EXPECT_EQ(cars.at(peerId), "0");
    EXPECT_EQ(cars.at(guestId), "1");
    EXPECT_EQ(Lines(g.log, "netrace: the host has this machine gone").size(), 1u) << g.log;
    EXPECT_EQ(Lines(g.log, "netrace: row 0 left").size(), 1u) << g.log;
    EXPECT_EQ(g.log.find("player 1 finishes "), std::string::npos) << "the player had left";
    EXPECT_GT(Handled(g.log, 22), 0u);
}

// linkpeer joins the real host's session and makes seven players beside its one: the session's eight
// places are taken and an eighth player of its is refused; a real guest that looks for a session finds
// none to join and quits. The host races alone: the silent players take no row.
TEST_F(LinkHostile, AMachineOfManyPlayersTakesAsManyOfTheEightPlaces) {
    ASSERT_TRUE(StartHost(150));
    StartGuest(guest, 150);
    std::thread guestToDevice([&] { ToHostOrJoin(guest); });
    EXPECT_EQ(HostToCars(host), port);
    Step(host, "screen 17 -> 4\n", {"RETURN"}); // the car
    LinkPeer peer(box, port, 140);
    peer.Say("seek\njoin HOSTA\n");
    EXPECT_FALSE(peer.Heard("joined ").empty());
    std::vector<std::string> extra;
    for (int i = 1; i <= 7; i++) {
        peer.Say("player MANY" + std::to_string(i) + "\n");
        extra.push_back(peer.Heard("player "));
        ASSERT_EQ(extra.back().size(), 8u) << "player " << i;
    }
    peer.Say("player MANY8\n");
    EXPECT_EQ(peer.Heard("player ").rfind("failed ", 0), 0u) << "the session is full";
    guestToDevice.join();
    FindsNoSession(guest);
    HostToRoom();
    StartRace({&host});
    const size_t hostOn = WaitFor(host, "phase 9 -> 6\n", kStepMs);
    LeaveAndQuit(host, hostOn);
    const GameRun p = peer.Finish();
    const GameRun g = FinishMachine(guest, 30000);
    const GameRun h = FinishMachine(host, 30000);
    ExpectCleanEnd(h, "host");
    ExpectCleanEnd(g, "guest");
    EXPECT_EQ(p.exitCode, 0) << p.err;

    EXPECT_EQ(LinkPath(g.log), (std::vector<std::string>{
                                   "screen 16 -> 19", "screen 19 -> 23", "screen 23 -> 19", "screen 19 -> 16",
                                   "screen 16 -> 11", "screen 11 -> 2", "screen 2 -> 52"}));
    EXPECT_EQ(g.log.find("roster row "), std::string::npos) << "the guest never raced";
    const auto cars = RosterCars(h.log);
    EXPECT_EQ(cars.size(), 1u) << h.log;
    for (const std::string& id : extra) EXPECT_EQ(cars.count(id), 0u) << id;
}
