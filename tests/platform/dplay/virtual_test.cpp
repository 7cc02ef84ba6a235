// The DirectPlay stand-in on the virtual network: sessions, players, messages, loss and order,
// migration, partitions and refusals.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "platform/win32.h"
#include "tests/platform/dplay/machines.h"

namespace {

// Runs several DirectPlay objects in one process over a simulated network and checks what each of
// them hears. Most tests follow one cycle: the fixture's Session builds a host and its guests, a
// node acts, PlatformTestDplayRun moves the network's time on, and Drain empties a node's receive
// queue into a list to compare. Nothing sent can be expected in a queue until time has run, and a
// queue not drained beforehand still holds the notices of the joining. Link settings, injected
// failures and the trace are shared by all nodes of a test, so tests set or clear them before the
// part they measure.
TEST_F(VirtualNetwork, ThreeMachinesMeetTalkAndPart) {
    Session(2);
    // Session counts the guests, so Session(2) leaves three nodes, with the host at index 0 and
    // the guests after it in joining order.
    Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
    std::vector<Received> ga = a.Drain(), gb = b.Drain(), gc = c.Drain();
    // Every machine hears of the others' players, never of its own.
    EXPECT_EQ(SystemIds(ga, DPSYS_CREATEPLAYERORGROUP), (std::vector<DPID>{b.player, c.player}));
    // Only the host's list is compared in order, since it sees b join and then c. A guest's
    // notices are compared as a set, so their order is left open.
    std::vector<DPID> createdAtB = SystemIds(gb, DPSYS_CREATEPLAYERORGROUP);
    EXPECT_EQ(std::set<DPID>(createdAtB.begin(), createdAtB.end()), (std::set<DPID>{a.player, c.player}));
    EXPECT_EQ(SystemIds(gc, DPSYS_CREATEPLAYERORGROUP).size(), 2u);
    std::set<DPID> ids{a.player, b.player, c.player};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(0), 0u);
    for (Node* n : nodes) {
        std::vector<DPID> listed = n->Players();
        EXPECT_EQ(std::set<DPID>(listed.begin(), listed.end()), ids);
    }

    // Recipient 0 addresses everyone. It reaches each player under that player's own id, which is
    // why b finds its own id in the to field below.
    ASSERT_EQ(a.Say(0, "to all"), DP_OK);
    ASSERT_EQ(b.Say(c.player, "to c", DPSEND_GUARANTEED), DP_OK);
    PlatformTestDplayRun(50);
    ga = a.Drain();
    gb = b.Drain();
    gc = c.Drain();
    EXPECT_TRUE(ga.empty()); // no loop back of a broadcast
    ASSERT_EQ(gb.size(), 1u);
    EXPECT_EQ(gb[0].from, a.player);
    EXPECT_EQ(gb[0].to, b.player);
    EXPECT_EQ(gb[0].Text(), "to all");
    ASSERT_EQ(gc.size(), 2u);
    EXPECT_EQ(gc[0].Text(), "to all");
    EXPECT_EQ(gc[1].from, b.player);
    EXPECT_EQ(gc[1].Text(), "to c");

    // Only the player goes here; b's machine stays in the session. The others still get a player
    // notice for it.
    ASSERT_EQ(b.dp->DestroyPlayer(b.player), DP_OK);
    EXPECT_EQ(b.dp->DestroyPlayer(a.player), DPERR_INVALIDPLAYER); // not b's own
    PlatformTestDplayRun(50);
    EXPECT_EQ(SystemIds(a.Drain(), DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{b.player});
    EXPECT_EQ(SystemIds(c.Drain(), DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{b.player});

    ASSERT_EQ(c.dp->Close(), DP_OK);
    PlatformTestDplayRun(50);
    std::vector<Received> after = a.Drain();
    EXPECT_EQ(SystemIds(after, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{c.player});
    EXPECT_EQ(CountSystem(after, DPSYS_SESSIONLOST), 0); // a goodbye is not a loss
    // Closing took c's player away and b's was destroyed earlier, so the host is left with its own
    // alone.
    EXPECT_EQ(a.Players(), std::vector<DPID>{a.player});
}

// A machine that releases its object and at once joins the session again on a new one (of the same
// machine number): the others hear its old player go, and each message reaches the new one once.
TEST_F(VirtualNetwork, AMachineThatLeavesAndJoinsAgainHearsEachMessageOnce) {
    Session(2);
    Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
    for (Node* n : nodes) n->Drain();
    // The rejoining object must get the same machine number, or the test would not show that the
    // state kept for the old link is out of the way.
    const int machine = c.Machine();
    const DPID old = c.player;
    c.Release();
    c.Create();
    ASSERT_EQ(c.Machine(), machine);
    std::vector<Listed> found = c.Seek();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(c.Join(found[0].desc.guidInstance), DP_OK);
    ASSERT_EQ(c.AddPlayer("Again"), DP_OK);
    PlatformTestDplayRun(50);
    // The new player needs a fresh id. With a reused one, the notices for the old player's going
    // and the new one's coming could not be told apart.
    ASSERT_NE(c.player, old);
    for (Node* n : {&a, &b}) {
        std::vector<Received> got = n->Drain();
        EXPECT_EQ(SystemIds(got, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{old});
        EXPECT_EQ(SystemIds(got, DPSYS_CREATEPLAYERORGROUP), std::vector<DPID>{c.player});
        std::vector<DPID> listed = n->Players();
        EXPECT_EQ(std::set<DPID>(listed.begin(), listed.end()),
                  (std::set<DPID>{a.player, b.player, c.player}));
    }
    c.Drain();
    ASSERT_EQ(a.Say(0, "to all"), DP_OK);
    ASSERT_EQ(b.Say(0, "guaranteed to all", DPSEND_GUARANTEED), DP_OK);
    ASSERT_EQ(a.Say(c.player, "to c", DPSEND_GUARANTEED), DP_OK);
    PlatformTestDplayRun(50);
    std::vector<std::string> texts;
    for (const Received& r : c.Drain()) texts.push_back(r.Text());
    // Two senders and both kinds of message are mixed here, so only the set of texts and their
    // number are compared. A message delivered twice would show as a fourth entry.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"guaranteed to all", "to all", "to c"}));
    // Nor does anything reach the new one later, when the old links would have timed out.
    PlatformTestDplayRun(2500);
    EXPECT_TRUE(c.Drain().empty());
    EXPECT_EQ(a.Players().size(), 3u);
}

TEST_F(VirtualNetwork, GuaranteedStaysWholeAndOrderedWhileUnguaranteedSuffers) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    b.Drain();
    // The counts at the end of the test show what these settings do to unguaranteed messages: some
    // are lost, some doubled and some overtaken.
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{20, 30, 25, 20, 30, 77});
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(a.Say(0, "g" + std::to_string(i), DPSEND_GUARANTEED), DP_OK);
        ASSERT_EQ(a.Say(0, "u" + std::to_string(i)), DP_OK);
        // Time moves in 30 short steps of 5 while sending goes on, so new messages meet older ones
        // still under way instead of all leaving at one instant.
        if (i % 10 == 0) PlatformTestDplayRun(5);
    }
    // Lets the delayed and resent packets land before the single drain that everything is judged
    // by.
    PlatformTestDplayRun(500);
    std::vector<int> guaranteed, unguaranteed;
    for (const Received& r : b.Drain()) {
        EXPECT_EQ(r.from, a.player);
        // The first letter picks the list and the rest is the number, so "g17" puts 17 into
        // guaranteed.
        std::string t = r.Text();
        (t[0] == 'g' ? guaranteed : unguaranteed).push_back(std::stoi(t.substr(1)));
    }
    std::vector<int> all(300);
    for (int i = 0; i < 300; i++) all[i] = i;
    // Equality with 0 to 299 rules out loss, doubling and reordering in one check.
    EXPECT_EQ(guaranteed, all);
    // The set strips the duplicates. What it lacks of 300 was lost, and what the list has beyond
    // it arrived twice. Fewer than 290 distinct numbers means at least 11 never came.
    std::set<int> distinct(unguaranteed.begin(), unguaranteed.end());
    EXPECT_LT(distinct.size(), 290u);                                       // lost
    EXPECT_GT(unguaranteed.size(), distinct.size());                        // duplicated
    // Equal neighbours still count as sorted, so a duplicate alone does not satisfy this; a lower
    // number must have come after a higher one.
    EXPECT_FALSE(std::is_sorted(unguaranteed.begin(), unguaranteed.end())); // reordered
    EXPECT_GE(PlatformTestDplayTraceFind("packet lost"), 0);
}

// Unguaranteed messages go numbered: as a link ends, each side's trace counts the ones it knows went
// missing (the numbers it never saw), the late ones that filled a gap and what it sent.
TEST_F(VirtualNetwork, AnEndingLinkTellsWhatWentMissing) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    b.Drain();
    // The losses are counted from the trace further down, so lines from the session's start must
    // not be in it.
    PlatformTestDplayClearTrace();
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{10, 0, 20, 10, 30, 91});
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(a.Say(0, "u" + std::to_string(i)), DP_OK);
        ASSERT_EQ(a.Say(0, "g" + std::to_string(i), DPSEND_GUARANTEED), DP_OK);
        PlatformTestDplayRun(4);
    }
    // A last one through a clean link: every loss lies before a number that came.
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{10, 0, 0, 0, 0, 0});
    // A receiver can only know of a gap once a higher number arrives. Without this message, losses
    // at the very end would be in the trace but not in b's count.
    ASSERT_EQ(a.Say(0, "last"), DP_OK);
    PlatformTestDplayRun(100);
    // The line names the direction, so packets lost on the way from b to a are not counted.
    const std::string lostLine =
        "machine " + std::to_string(a.Machine()) + " to " + std::to_string(b.Machine()) + " packet lost";
    int lost = 0;
    for (int i = 0; i < PlatformTestDplayTraceCount(); i++)
        lost += std::string(PlatformTestDplayTraceLine(i)).find(lostLine) != std::string::npos;
    int arrived = 0;
    // Counts everything that is not guaranteed, "last" and the duplicates included, to match the
    // received figure of the link.
    for (const Received& r : b.Drain()) arrived += r.Text()[0] != 'g';
    // With few or no losses the comparison of missing with lost would prove little, so a fair
    // share of the 200 must be gone.
    ASSERT_GT(lost, 20);

    // Releasing b ends the link, and that is when each side writes its totals. The run afterwards
    // gives a time to hear of it and write its own line.
    b.Release();
    PlatformTestDplayRun(100);
    // Yields an empty string when the line is not in the trace. The sscanf below then matches
    // nothing, and the assertion fails with the text shown.
    auto ending = [](int machine) {
        const int at =
            PlatformTestDplayTraceFind(("dplay " + std::to_string(machine) + ": link to machine").c_str());
        return at < 0 ? std::string() : std::string(PlatformTestDplayTraceLine(at));
    };
    // The number after "dplay" is one above the machine number here: dplay 2 is b on machine 1 and
    // dplay 1 is a on machine 0.
    const std::string atB = ending(2), atA = ending(1);
    unsigned sent = 0, received = 0, missing = 0, late = 0, resent = 0;
    // A result of 5 means all the numbers were read, so a change in the line's wording fails here
    // before any value is compared.
    ASSERT_EQ(
        std::sscanf(atB.c_str(),
                    "dplay 2: link to machine 0 ends: unguaranteed %u sent, %u received, %u missing, %u "
                    "late; guaranteed %u resent",
                    &sent, &received, &missing, &late, &resent),
        5)
        << atB;
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(received, unsigned(arrived)); // duplicates too
    // A late message fills its gap and is no longer missing, so this figure must equal the losses
    // in the trace exactly.
    EXPECT_EQ(missing, unsigned(lost));
    EXPECT_GT(late, 10u);  // held back behind later ones
    EXPECT_EQ(resent, 0u); // the virtual network loses no guaranteed packet
    ASSERT_EQ(std::sscanf(atA.c_str(), "dplay 1: link to machine 1 ends: unguaranteed %u sent, %u received",
                          &sent, &received),
              2)
        << atA;
    // The 200 from the loop and the one called "last".
    EXPECT_EQ(sent, 201u);
    EXPECT_EQ(received, 0u);
}

TEST_F(VirtualNetwork, JoinDisabledAndOtherApplicationsAreHidden) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    Node& other = Add();
    // A session under another application's id shares the network, so the search has to filter by
    // application and not just list whoever answers.
    const GUID otherApp{9, 9, 9, {9}};
    ASSERT_EQ(other.Host("Other", DPSESSION_MIGRATEHOST, 8, otherApp), DP_OK);
    Node& c = Add();
    int timedOut = 0;
    std::vector<Listed> found = c.Seek(&timedOut);
    ASSERT_EQ(found.size(), 1u);
    // The search ends with one callback that reports the timeout, counted apart from the sessions
    // found.
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(found[0].name, "Alpha");
    EXPECT_EQ(found[0].desc.dwCurrentPlayers, 2u);
    GUID instance = found[0].desc.guidInstance;
    // Clears the joining notices, so that the changed description is the only message b can hold
    // below.
    b.Drain();

    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE | DPSESSION_JOINDISABLED;
    d.dwMaxPlayers = 8;
    d.lpszSessionNameA = const_cast<char*>("Alpha racing");
    // The refused attempt must not send anything either: b's queue later holds one message, from
    // the host's change.
    EXPECT_EQ(b.dp->SetSessionDesc(&d, 0), DPERR_ACCESSDENIED); // only the host
    ASSERT_EQ(a.dp->SetSessionDesc(&d, 0), DP_OK);
    PlatformTestDplayRun(50);
    std::vector<Received> got = b.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Word(0), DWORD(DPSYS_SETSESSIONDESC));
    // The name is read from byte 84, so the message must reach at least that far. The layout is a
    // 4-byte type and then an 80-byte description, which puts its size at 4, its flags at 8 and
    // the text at 4 + 80 = 84.
    ASSERT_GE(got[0].bytes.size(), 84u);
    EXPECT_EQ(got[0].Word(4), 80u);
    EXPECT_EQ(got[0].Word(8), d.dwFlags);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].bytes.data() + 84), "Alpha racing");

    EXPECT_TRUE(c.Seek().empty());
    // The instance is known from the earlier search, so hiding the session is not enough; the join
    // itself has to be refused.
    EXPECT_EQ(c.Join(instance), DPERR_ACCESSDENIED);
    d.dwFlags &= ~DWORD(DPSESSION_JOINDISABLED);
    ASSERT_EQ(a.dp->SetSessionDesc(&d, 0), DP_OK);
    ASSERT_EQ(c.Seek().size(), 1u);
    // The description set by the host leaves guidInstance zero, yet the id found at the start
    // still joins: changing the description does not change the session's identity.
    EXPECT_EQ(c.Join(instance), DP_OK);
}

TEST_F(VirtualNetwork, TheNinthPlayerIsRefused) {
    // Seven guests and the host make 8 players, the number at which this session is full.
    Session(7);
    Node& late = Add();
    EXPECT_TRUE(late.Seek().empty()); // a full session is not offered
    Node& first = *nodes[0];
    std::vector<Listed> all;
    // The host still answers; a join by its instance is refused.
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kTestApplication;
    // The call with DPESC_TIMEDOUT describes no session, so s is read only without that flag. The
    // name is left empty because only the description is used.
    auto cb = [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
        if (!(flags & DPESC_TIMEDOUT)) static_cast<std::vector<Listed>*>(ctx)->push_back(Listed{*s, ""});
        return TRUE;
    };
    ASSERT_EQ(late.dp->EnumSessions(&d, 0, cb, &all, 0), DP_OK);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].desc.dwCurrentPlayers, 8u);
    EXPECT_EQ(late.Join(all[0].desc.guidInstance), DPERR_ACCESSDENIED);
    EXPECT_EQ(first.Players().size(), 8u);
    Node& host = *nodes[0];
    DPID second = 0;
    DPNAME n{sizeof n, 0, nullptr, nullptr};
    // The limit counts players and not machines, so the host cannot add a second one of its own to
    // a full session.
    EXPECT_EQ(host.dp->CreatePlayer(&second, &n, nullptr, nullptr, 0, 0), DPERR_CANTCREATEPLAYER);
}

TEST_F(VirtualNetwork, MigrationPicksTheSameSurvivorEverywhere) {
    Session(3);
    Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2], &d = *nodes[3];
    for (Node* n : nodes) n->Drain();
    // A killed machine says no goodbye. The others learn of it only through the timeout, which the
    // run of 2500 outlasts.
    PlatformTestDplayKill(a.Machine());
    PlatformTestDplayRun(2500);
    for (Node* n : {&b, &c, &d}) {
        std::vector<Received> got = n->Drain();
        EXPECT_EQ(SystemIds(got, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{a.player});
        // Only the machine that takes over is told of it by DPSYS_HOST; the others see just the
        // old host's player go.
        EXPECT_EQ(CountSystem(got, DPSYS_HOST), n == &b ? 1 : 0); // the first to join
        EXPECT_EQ(CountSystem(got, DPSYS_SESSIONLOST), 0);
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(n->dp->GetCaps(&caps, 0), DP_OK);
        // Compared both ways, so that c and d must also not claim to be host.
        EXPECT_EQ((caps.dwFlags & DPCAPS_ISHOST) != 0, n == &b);
        // Each survivor is asked about b's player as well, which shows that they all agree on the
        // new host and not only that b thinks so.
        ASSERT_EQ(n->dp->GetPlayerCaps(b.player, &caps, 0), DP_OK);
        EXPECT_TRUE(caps.dwFlags & DPCAPS_ISHOST);
    }
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DPSESSION_JOINDISABLED;
    desc.lpszSessionNameA = const_cast<char*>("Beta");
    // The right to change the description moves with the host role: c is still refused, while b,
    // once a guest itself, now succeeds.
    EXPECT_EQ(c.dp->SetSessionDesc(&desc, 0), DPERR_ACCESSDENIED);
    ASSERT_EQ(b.dp->SetSessionDesc(&desc, 0), DP_OK);
    PlatformTestDplayRun(50);
    EXPECT_EQ(CountSystem(c.Drain(), DPSYS_SETSESSIONDESC), 1);
    EXPECT_EQ(CountSystem(d.Drain(), DPSYS_SETSESSIONDESC), 1);
}

TEST_F(VirtualNetwork, ACutOffMachineLosesTheSession) {
    Session(2);
    Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
    for (Node* n : nodes) n->Drain();
    PlatformTestDplayIsolate(c.Machine(), 1);
    // Sending succeeds although nothing gets through, because c cannot tell that it is cut off
    // before the timeout.
    EXPECT_EQ(c.Say(0, "into the void"), DP_OK);
    PlatformTestDplayRun(1000);
    std::vector<Received> early = a.Drain();
    EXPECT_TRUE(early.empty()); // not yet timed out
    PlatformTestDplayRun(1500);
    std::vector<Received> gc = c.Drain();
    // From c's side both others fell silent. Losing everyone makes it a lost session and not a
    // migration, so c must not become host of an empty one.
    EXPECT_EQ(SystemIds(gc, DPSYS_DESTROYPLAYERORGROUP).size(), 2u);
    EXPECT_EQ(CountSystem(gc, DPSYS_SESSIONLOST), 1);
    EXPECT_EQ(CountSystem(gc, DPSYS_HOST), 0);
    for (Node* n : {&a, &b}) {
        std::vector<Received> got = n->Drain();
        EXPECT_EQ(SystemIds(got, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{c.player});
        // The host and b still reach each other, so for them c is just a player that left.
        EXPECT_EQ(CountSystem(got, DPSYS_SESSIONLOST), 0);
    }
}

// Whether its guests are killed or cut off, one at a time or all at once, the host keeps its session.
TEST_F(VirtualNetwork, AHostOutlivesItsSilentGuests) {
    for (int together : {0, 1}) {
        SCOPED_TRACE(together ? "all at once" : "one after the other");
        Session(2);
        Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
        for (Node* n : nodes) n->Drain();
        PlatformTestDplayKill(b.Machine());
        // In the first round b has already timed out before c is cut off. In the second both
        // silences run together and end in the same stretch of time.
        if (!together) PlatformTestDplayRun(2500);
        PlatformTestDplayIsolate(c.Machine(), 1);
        PlatformTestDplayRun(2500);
        std::vector<Received> got = a.Drain();
        const std::vector<DPID> gone = SystemIds(got, DPSYS_DESTROYPLAYERORGROUP);
        // Which guest is noticed first is left open, so the ids are compared as a set.
        EXPECT_EQ(std::set<DPID>(gone.begin(), gone.end()), (std::set<DPID>{b.player, c.player}));
        EXPECT_EQ(CountSystem(got, DPSYS_SESSIONLOST), 0);
        EXPECT_EQ(a.Players(), std::vector<DPID>{a.player});
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(a.dp->GetCaps(&caps, 0), DP_OK);
        EXPECT_TRUE(caps.dwFlags & DPCAPS_ISHOST);
        // The cut-off guest is the one that lost the session.
        EXPECT_EQ(CountSystem(c.Drain(), DPSYS_SESSIONLOST), 1);
        // Still open: a newcomer joins it.
        Node& late = Add();
        std::vector<Listed> found = late.Seek();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(late.Join(found[0].desc.guidInstance), DP_OK);
        // The next round starts from a bare network: the objects are released first, then the
        // nodes dropped, then the simulation reset and its provider and timeout set again.
        for (Node* n : nodes) n->Release();
        owned.clear();
        nodes.clear();
        PlatformTestDplayReset();
        const char* names[] = {"VIRTUAL LINK"};
        PlatformTestDplaySetProviders(names, 1);
        // Must stay below the 2500 that the runs above last, or no silent machine would be noticed
        // in time.
        PlatformTestDplaySetTimeout(2000);
    }
}

// A flood of unguaranteed messages fills the receive queue: it drops the flood and keeps the
// guaranteed messages and a player's leaving, and the trace counts what it dropped.
TEST_F(VirtualNetwork, AFullQueueKeepsGuaranteedAndSystemMessages) {
    Session(2);
    Node &a = *nodes[0], &b = *nodes[1], &c = *nodes[2];
    for (Node* n : nodes) n->Drain();
    PlatformTestDplayClearTrace();
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(b.Say(0, "flood"), DP_OK);
        // By now more than 1024 messages were sent, so the guaranteed one meets a queue already
        // full of the flood.
        if (i == 1500) {
            ASSERT_EQ(b.Say(a.player, "start", DPSEND_GUARANTEED), DP_OK);
        }
        // Delivers along the way, so the queue fills while b is still sending.
        if (i % 100 == 0) PlatformTestDplayRun(2);
    }
    ASSERT_EQ(c.dp->Close(), DP_OK);
    PlatformTestDplayRun(100);
    // The queue holds at most 1024 messages, and neither "start" nor the notice of c's leaving
    // makes it longer; each takes the place of a flood message.
    EXPECT_EQ(PlatformTestDplayQueued(a.dp), 1024);
    std::vector<Received> got = a.Drain();
    EXPECT_EQ(SystemIds(got, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{c.player});
    int starts = 0, floods = 0;
    for (const Received& r : got) {
        if (r.from == DPID_SYSMSG) continue;
        EXPECT_EQ(r.from, b.player);
        (r.Text() == "start" ? starts : floods)++;
    }
    EXPECT_EQ(starts, 1);
    // 1024 places less one for "start" and one for the notice of c's leaving.
    EXPECT_EQ(floods, 1022);
    const int full =
        PlatformTestDplayTraceFind("receive queue full: unguaranteed messages dropped, the first from");
    EXPECT_GE(full, 0);
    // Written only once there is room, so it is looked for after the drain. The number is 3000
    // sent less 1022 kept, which is 1978.
    const int room =
        PlatformTestDplayTraceFind("receive queue has room again: 1978 unguaranteed messages dropped");
    EXPECT_GT(room, full);

    // Guaranteed ones past 4 MiB waiting cut their sender off (which then no longer has a's player to
    // send to): 2049 bytes each, 2047 fit.
    const std::string big(2049, 'g');
    int said = 0;
    // Stops at the first refused send. Time runs only every 100 messages, so b gets a little
    // beyond 2047 before it notices, and 3000 only keeps a failing test from looping on.
    for (; said < 3000 && b.Say(a.player, big, DPSEND_GUARANTEED) == DP_OK; said++)
        if (said % 100 == 0) PlatformTestDplayRun(2);
    EXPECT_GT(said, 2047);
    EXPECT_LT(said, 3000);
    PlatformTestDplayRun(100);
    EXPECT_GE(PlatformTestDplayTraceFind("cut off: its guaranteed messages fill the receive queue"), 0);
    got = a.Drain();
    EXPECT_EQ(SystemIds(got, DPSYS_DESTROYPLAYERORGROUP), std::vector<DPID>{b.player});
    // The cut-off sender's waiting messages go with it; otherwise some 2000 of them would still be
    // here.
    EXPECT_LT(got.size(), 8u);
    EXPECT_EQ(a.Players(), std::vector<DPID>{a.player});
}

TEST_F(VirtualNetwork, SizesAndRecordsAreChecked) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    b.Drain();
    std::string big(kDirectPlayMaxMessage + 1, 'x');
    EXPECT_EQ(a.Say(0, big), DPERR_SENDTOOBIG);
    // Now exactly the limit, which is still allowed.
    big.pop_back();
    EXPECT_EQ(a.Say(b.player, big, DPSEND_GUARANTEED), DP_OK);
    // A player cannot write to itself, in line with broadcasts not coming back to their sender.
    EXPECT_EQ(a.Say(a.player, "self"), DPERR_INVALIDPLAYER);
    EXPECT_EQ(a.dp->Send(b.player, 0, 0, const_cast<char*>("x"), 1), DPERR_INVALIDPLAYER); // not a's
    PlatformTestDplayRun(50);
    // A short buffer leaves the message waiting and names its size.
    DPID from = 0, to = 0;
    std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
    // Goes in as the room in the buffer and comes back as the size needed.
    DWORD size = 100;
    EXPECT_EQ(b.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DPERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, kDirectPlayMaxMessage);
    // The refused Receive took nothing away, so the whole message is still there to be read.
    std::vector<Received> got = b.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), kDirectPlayMaxMessage);

    DPSESSIONDESC2 d{};
    // The in-memory records must state their own sizeof, as the other tests do. The 80 found in
    // the message about a changed description is refused here, and so are the wrong sizes for the
    // caps and the name below.
    d.dwSize = 80;
    EXPECT_EQ(b.dp->EnumSessions(
                  &d, 0, [](LPCDPSESSIONDESC2, LPDWORD, DWORD, LPVOID) -> BOOL { return 0; }, nullptr, 0),
              DPERR_INVALIDPARAMS);
    DPCAPS caps{};
    caps.dwSize = 36;
    EXPECT_EQ(b.dp->GetCaps(&caps, 0), DPERR_INVALIDPARAMS);
    DPNAME n{16, 0, nullptr, nullptr};
    DPID id = 0;
    EXPECT_EQ(b.dp->CreatePlayer(&id, &n, nullptr, nullptr, 0, 0), DPERR_INVALIDPARAMS);

    GUID unknown{1, 2, 3, {4}};
    LPDIRECTPLAY dp = nullptr;
    EXPECT_EQ(DirectPlayCreate(&unknown, &dp, nullptr), DPERR_UNAVAILABLE);
    EXPECT_EQ(dp, nullptr);
}

TEST_F(VirtualNetwork, FailuresByTestControl) {
    Node& a = Add();
    // Each of these arms one failure: the next such call returns the given error and the one after
    // it works as usual.
    PlatformTestDplayFail(PlatformDplayCall::Open, 1, DPERR_GENERIC);
    EXPECT_EQ(a.Host("Alpha"), DPERR_GENERIC);
    ASSERT_EQ(a.Host("Alpha"), DP_OK);
    PlatformTestDplayFail(PlatformDplayCall::CreatePlayer, 1, DPERR_CANTCREATEPLAYER);
    EXPECT_EQ(a.AddPlayer("Ann"), DPERR_CANTCREATEPLAYER);
    ASSERT_EQ(a.AddPlayer("Ann"), DP_OK);
    Node& b = Add();
    PlatformTestDplayFail(PlatformDplayCall::EnumSessions, 1, DPERR_GENERIC);
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    int calls = 0;
    EXPECT_EQ(b.dp->EnumSessions(
                  &d, 0,
                  [](LPCDPSESSIONDESC2, LPDWORD, DWORD, LPVOID ctx) -> BOOL {
                      ++*static_cast<int*>(ctx);
                      return TRUE;
                  },
                  &calls, 0),
              DPERR_GENERIC);
    // The failure comes before the search starts, so the callback is not run even though a's
    // session could be found.
    EXPECT_EQ(calls, 0);
    PlatformTestDplayFail(PlatformDplayCall::Send, 1, DPERR_GENERIC);
    EXPECT_EQ(a.Say(0, "x"), DPERR_GENERIC);
    // Puts a message longer than Send allows straight into the queue, to see what a reader with a
    // buffer of the usual size gets.
    PlatformTestDplayQueueOversize(a.dp, a.player, 30000);
    DPID from = 0, to = 0;
    std::vector<uint8_t> buffer(40000);
    DWORD size = kDirectPlayMaxMessage;
    EXPECT_EQ(a.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DPERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 30000u);
    EXPECT_EQ(PlatformTestDplayQueued(a.dp), 1);
    PlatformTestDplayFail(PlatformDplayCall::Receive, 1, DPERR_GENERIC);
    // The call above left 30000 here; the real room in the buffer is given again.
    size = 40000;
    EXPECT_EQ(a.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DPERR_GENERIC);
    // Neither the short buffer nor the injected error used the message up, so it is still
    // delivered whole.
    EXPECT_EQ(a.dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size), DP_OK);
    EXPECT_EQ(size, 30000u);
    EXPECT_GE(PlatformTestDplayTraceFind("Open failed"), 0);
}

TEST_F(VirtualNetwork, HostilePacketsAreDroppedAndTheSessionGoesOn) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    a.Drain();
    // Each packet has a different fault, so that each reason can be found in the trace afterwards.
    std::vector<std::vector<uint8_t>> hostile = {
        {0x42, 0x58},                                                    // truncated header
        {0x42, 0x58, 0x44, 0x50, 2, 9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},    // wrong version
        {0x42, 0x58, 0x44, 0x50, 1, 7, 40, 0, 1, 2},                     // body shorter than its length
        {0x42, 0x58, 0x44, 0x50, 1, 7, 5, 0, 1, 0, 0, 0, 70},            // a name past its room
        {0x42, 0x58, 0x44, 0x50, 1, 9, 0, 0, 1, 0, 0x7F, 0, 0, 0, 0, 0}, // forged sender
        {0x42, 0x58, 0x44, 0x50, 1, 77, 0, 0},                           // unknown kind
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},                                 // garbage
    };
    std::vector<uint8_t> oversize = {0x42, 0x58, 0x44, 0x50, 1, 9, 0, 0};
    // Carries b's real player id, so the sender is not what is wrong with this packet; its size
    // is.
    for (int i = 0; i < 4; i++) oversize.push_back(reinterpret_cast<const uint8_t*>(&b.player)[i]);
    oversize.resize(oversize.size() + 4 + kDirectPlayMaxMessage + 1, 0);
    hostile.push_back(oversize);
    for (const auto& p : hostile)
        PlatformTestDplaySendRaw(b.dp, p.data(), static_cast<uint32_t>(p.size()), 1);
    ASSERT_EQ(b.Say(0, "still here", DPSEND_GUARANTEED), DP_OK);
    PlatformTestDplayRun(50);
    std::vector<Received> got = a.Drain();
    // Exactly one message means that none of the bad packets came through as one, and that they
    // did not cost b its place in the session.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Text(), "still here");
    for (const char* why : {"truncated header", "wrong version", "length mismatch", "bad body",
                            "forged sender", "unknown kind", "not a session packet", "oversize"})
        EXPECT_GE(PlatformTestDplayTraceFind(why), 0) << why;
}

TEST(DirectPlayProviders, TheUserSeesTheUdpProviderAlone) {
    // Runs without the fixture, so a provider list set by an earlier test has to be cleared here.
    PlatformTestDplayReset();
    std::vector<std::string> names;
    ASSERT_EQ(DirectPlayEnumerateA(
                  [](LPGUID g, LPSTR name, DWORD, DWORD, LPVOID ctx) -> BOOL {
                      // EXPECT and not ASSERT, as the fatal form returns without a value and would
                      // not compile in a callback that returns BOOL.
                      EXPECT_TRUE(*g == DPSPGUID_NETWORK_UDP);
                      static_cast<std::vector<std::string>*>(ctx)->push_back(name);
                      return TRUE;
                  },
                  &names),
              DP_OK);
    EXPECT_EQ(names, std::vector<std::string>{"NETWORK UDP connection"});
    LPDIRECTPLAY dp = nullptr;
    ASSERT_EQ(DirectPlayCreate(const_cast<GUID*>(&DPSPGUID_NETWORK_UDP), &dp, nullptr), DP_OK);
    IDirectPlay3A* dp3 = nullptr;
    EXPECT_EQ(dp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&dp3)), S_OK);
    // A successful QueryInterface adds a reference. It is given back here, so that the last
    // Release can reach 0.
    dp3->Release();
    GUID other{7, 0, 0, {0}};
    EXPECT_EQ(dp->QueryInterface(other, reinterpret_cast<void**>(&dp3)), E_NOINTERFACE);
    // The pointer still held the earlier interface, so this shows that a failed query sets it to
    // null.
    EXPECT_EQ(dp3, nullptr);
    EXPECT_EQ(dp->Release(), 0u);
}

} // namespace

namespace {

// A program that only pumps its messages keeps its session alive: the pump services the network.
TEST_F(VirtualNetwork, ThePumpServicesTheNetwork) {
    Session(1);
    Node &a = *nodes[0], &b = *nodes[1];
    b.Drain();
    // Delays each packet by 400, so the message is due between the second look below, at 399, and
    // the third, at 401.
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{400, 0, 0, 0, 0, 5});
    ASSERT_EQ(a.Say(0, "pumped", DPSEND_GUARANTEED), DP_OK);
    MSG msg{};
    // Even a look that removes nothing must service the network.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(PlatformTestDplayQueued(b.dp), 0); // still on its way
    Sleep(399);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(PlatformTestDplayQueued(b.dp), 0);
    Sleep(2);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(PlatformTestDplayQueued(b.dp), 1);
}

} // namespace
