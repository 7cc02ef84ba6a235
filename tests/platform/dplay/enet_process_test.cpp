// The UDP provider between linkpeer processes on 127.0.0.1, each on a port of its own choosing. Every
// wait is bounded; a process that overruns is killed.
#include "tests/fixtures/linkpeer.h"

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A peer of these cases: it waits 3 s for sessions, seeks the host at `seek` (none: it hosts) and
// listens on `address` (none: any).
void Start(LinkpeerProcess& peer, const std::string& name, const std::string& seek,
           const std::string& address = "") {
    LinkpeerProcess::Settings settings = {{"PLATFORM_DPLAY_WAIT", "3000"}};
    if (!seek.empty()) settings.push_back({"PLATFORM_DPLAY_SEEK", seek});
    if (!address.empty()) settings.push_back({"PLATFORM_DPLAY_ADDRESS", address});
    peer.Start(name, 40, settings);
}

std::string Second(const std::string& line) {
    size_t at = line.find(' ');
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// A host and two joiners, each with its player; answers the three players' ids.
void Meet(LinkpeerProcess& a, LinkpeerProcess& b, LinkpeerProcess& c, std::string ids[3]) {
    Start(a, "a", "");
    a.Send("host Alpha");
    std::string port = Second(a.Expect("hosting "));
    ASSERT_FALSE(port.empty());
    ASSERT_NE(port, "0");
    a.Send("player Ann");
    ids[0] = Second(a.Expect("player "));
    LinkpeerProcess* joiners[2] = {&b, &c};
    const char* names[2] = {"b", "c"};
    for (int i = 0; i < 2; i++) {
        Start(*joiners[i], names[i], "127.0.0.1:" + port);
        joiners[i]->Send("seek");
        joiners[i]->Expect("session Alpha");
        joiners[i]->Send("join Alpha");
        std::string joined = joiners[i]->Expect("joined ");
        ASSERT_NE(Second(joined), port); // a port of its own
        joiners[i]->Send(std::string("player ") + (i ? "Cid" : "Bob"));
        ids[i + 1] = Second(joiners[i]->Expect("player "));
    }
    // Every machine hears of the others' players.
    a.Expect("create " + ids[1]);
    a.Expect("create " + ids[2]);
    b.Expect("create " + ids[0]);
    b.Expect("create " + ids[2]);
    c.Expect("create " + ids[0]);
    c.Expect("create " + ids[1]);
}

TEST(EnetProcesses, ThreeMachinesMeetTalkAndPart) {
    LinkpeerProcess a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    a.Send("send all u hello");
    a.Expect("sent");
    b.Expect("recv " + ids[0] + " hello");
    c.Expect("recv " + ids[0] + " hello");
    b.Send("send " + ids[2] + " g just for c");
    c.Expect("recv " + ids[1] + " just for c");
    c.Send("send all g from c");
    a.Expect("recv " + ids[2] + " from c");
    b.Expect("recv " + ids[2] + " from c");
    b.Send("destroy");
    a.Expect("destroy " + ids[1]);
    c.Expect("destroy " + ids[1]);
    c.Send("players");
    EXPECT_EQ(c.Expect("players "), "players 2 " + ids[0] + " " + ids[2]);
    EXPECT_EQ(a.Quit(), 0);
    b.Expect("destroy " + ids[0]);
    c.Expect("destroy " + ids[0]);
    b.Expect("host"); // the first to join hosts, though it has no player now
    // Nobody hears its own messages.
    EXPECT_EQ(a.Count("recv " + ids[0]), 0);
    EXPECT_EQ(b.Count("recv " + ids[1]), 0);
    EXPECT_EQ(c.Count("recv " + ids[2]), 0);
    EXPECT_EQ(c.Count("host"), 0);
    EXPECT_EQ(b.Count("lost") + c.Count("lost"), 0);
}

TEST(EnetProcesses, AKilledHostEndsInDestroyAndMigrationWithinTheTimeOut) {
    LinkpeerProcess a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    auto killed = Clock::now();
    a.Kill();
    b.Expect("destroy " + ids[0], 8000);
    b.Expect("host", 2000);
    c.Expect("destroy " + ids[0], 8000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    EXPECT_LT(took, 6000); // well within the game's 12 s host-lost rule
    EXPECT_EQ(c.Count("host"), 0);
    b.Send("caps");
    EXPECT_EQ(b.Expect("caps ").rfind("caps host 1", 0), 0u);
    // The new host's session description reaches the other survivor.
    b.Send("joinable 0");
    c.Expect("desc 00000064");
}

// A machine listens on the address it is given (another of the loopback's) and is found there; one
// given no address it can use cannot host. As a link ends, the trace counts what it lost.
TEST(EnetProcesses, TheListeningAddressIsASetting) {
    LinkpeerProcess a, b, bad;
    Start(a, "a", "", "127.0.0.2");
    a.Send("host Alpha");
    const std::string port = Second(a.Expect("hosting "));
    ASSERT_FALSE(port.empty());
    EXPECT_NE(a.Log().find("dplay: listening on 127.0.0.2:" + port + "\n"), std::string::npos) << a.Log();
    a.Send("player Ann");
    const std::string ann = Second(a.Expect("player "));
    Start(b, "b", "127.0.0.2:" + port);
    b.Send("seek");
    b.Expect("session Alpha");
    b.Send("join Alpha");
    b.Expect("joined ");
    b.Send("player Bob");
    b.Expect("player ");
    a.Send("send all u hello");
    b.Expect("recv " + ann + " hello");
    EXPECT_EQ(b.Quit(), 0);
    EXPECT_NE(b.Log().find("link to machine 0 ends: unguaranteed 0 sent, 1 received, 0 missing, 0 late"),
              std::string::npos)
        << b.Log();

    Start(bad, "bad", "", "nowhere");
    bad.Send("host Beta");
    bad.Expect("host failed");
    EXPECT_NE(bad.Log().find("dplay: cannot listen on nowhere: not an IPv4 address"), std::string::npos);
}

TEST(EnetProcesses, HandMadeBadPacketsAreDroppedAndTheOthersGoOn) {
    LinkpeerProcess a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    for (const char* kind : {"truncated", "oversize", "forged", "version", "garbage"}) {
        b.Send(std::string("raw ") + kind);
        b.Expect(std::string("raw ") + kind);
    }
    b.Send("send all g after the raw ones");
    a.Expect("recv " + ids[1] + " after the raw ones");
    c.Expect("recv " + ids[1] + " after the raw ones");
    EXPECT_EQ(a.Count("recv " + ids[0]), 0);
    EXPECT_EQ(c.Count("recv " + ids[0] + " forged"), 0);
    a.Send("send all g still hosting");
    c.Expect("recv " + ids[0] + " still hosting");
    for (LinkpeerProcess* p : {&a, &c}) {
        std::string log = p->Log();
        for (const char* why :
             {"truncated header", "oversize", "forged sender", "wrong version", "not a session packet"})
            EXPECT_NE(log.find(why), std::string::npos) << why << " in\n" << log;
    }
    EXPECT_EQ(b.Quit(), 0);
    a.Expect("destroy " + ids[1]);
}

} // namespace
