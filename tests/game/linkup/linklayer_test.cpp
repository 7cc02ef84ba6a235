// The link layer over the virtual network: its tables, the messages it takes, the session description
// it keeps and its byte counters. The other machines are DirectPlay objects the test drives itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/linkup/linklayer.h"
#include "platform/dplay.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/game/linkup/remote_machines.h"

namespace {

// A bare DirectPlay pointer and the id of the player made last. There is no destructor, so the
// copies a growing vector makes leave the reference count alone; the fixture's TearDown does the
// one Release.
struct Peer {
    IDirectPlay3A* dp = nullptr;
    DPID player = 0;
    void Create() { CreateVirtualDirectPlay(&dp); }
    void Host(const char* name, DWORD max = 8) { CreateGameSession(dp, name, max); }
    // DPNAME holds the short name before the long one, the reverse of the parameters here. A
    // further call overwrites player, so after several calls Send goes out from the last player
    // made.
    void AddPlayer(const char* longName, const char* shortName) {
        DPNAME n{sizeof n, 0, const_cast<char*>(shortName), const_cast<char*>(longName)};
        ASSERT_EQ(dp->CreatePlayer(&player, &n, nullptr, nullptr, 0, 0), DP_OK);
    }
    // Takes whatever is queued, system messages included, so a test can look for notices such as a
    // player leaving. It stops at the first Receive that does not answer DP_OK, and the bound of
    // 1000 ends the loop even if the queue keeps filling.
    std::vector<std::vector<uint8_t>> Drain() {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
        for (int i = 0; i < 1000; i++) {
            DPID from = 0, to = 0;
            // Receive writes the message's real size back here, so the full capacity has to be set
            // again for the next call.
            DWORD size = kDirectPlayMaxMessage;
            if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) break;
            out.emplace_back(buffer.begin(), buffer.begin() + size);
        }
        return out;
    }
};

// The link layer is reached through free functions and keeps its state between cases, so SetUp and
// TearDown bring it back to a known start. Tests add peers, let the layer join or host, then run
// the virtual network by hand: what one machine sends is looked for on another after
// PlatformTestDplayRun.
struct LinkLayer : ::testing::Test {
    void SetUp() override {
        PlatformTestClockSetVirtual(1, 5000000);
        UseVirtualLink();
        StopLinkStats();
    }
    void TearDown() override {
        // The layer closes first, while the network and the peers still exist; the network is
        // reset after the last peer has been released.
        CloseLinkLayer();
        for (Peer& p : peers) p.dp->Release();
        PlatformTestDplayReset();
        PlatformTestClockSetVirtual(0, 0);
    }
    // The reference points into the vector, so another AddPeer can leave it dangling when the
    // storage grows. A test that keeps one across further calls reserves the room beforehand.
    Peer& AddPeer() {
        peers.emplace_back();
        peers.back().Create();
        return peers.back();
    }
    // The layer opens the first provider; a peer hosts and the layer joins it with its player.
    void JoinPeer(Peer& host) {
        // The order matters: OpenProvider and JoinSession take row numbers of the lists that the
        // enumeration before them filled. The count of one makes row 0 certain to be the host's
        // session.
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(EnumerateSessions(), DP_OK);
        ASSERT_EQ(GetSessionCount(), 1);
        ASSERT_EQ(JoinSession(0), 1);
        DPID id = 0;
        ASSERT_EQ(CreateDirectPlayPlayer("Layer", "Layer", &id, nullptr), 1);
        EXPECT_EQ(id, GetLocalDpid());
        // Lets news of the join reach the host and throws it away, so that a later Drain shows
        // just what the test itself caused.
        PlatformTestDplayRun(50);
        host.Drain();
    }
    std::vector<Peer> peers;
};

TEST_F(LinkLayer, ListsAnswerMinusOneUntilFilledAndAfterClosing) {
    struct List {
        int32_t (*count)();
        const char* (*name)(int32_t);
    };
    // The player count stands twice because the player list has two name readers, short and long;
    // the same checks then run over the four pairs.
    const List lists[] = {{GetProviderCount, GetProviderName},
                          {GetSessionCount, GetSessionName},
                          {GetListedPlayerCount, GetListedPlayerShortName},
                          {GetListedPlayerCount, GetListedPlayerLongName}};
    for (const List& l : lists) {
        // Minus one means a list that was not filled, which a caller can tell from an enumeration
        // that found nothing.
        EXPECT_EQ(l.count(), -1);
        EXPECT_EQ(l.name(0), nullptr);
    }
    peers.reserve(2);
    Peer& host = AddPeer();
    host.Host("Alpha");
    host.AddPlayer("Hostess", "Host");
    JoinPeer(host);
    EXPECT_EQ(GetProviderCount(), 1);
    EXPECT_STREQ(GetProviderName(0), "VIRTUAL LINK");
    EXPECT_EQ(GetProviderName(1), nullptr);
    EXPECT_STREQ(GetSessionName(0), "Alpha");
    EXPECT_EQ(GetSessionName(1), nullptr);
    // Two rows: the host's player and the layer's own. Valid rows are 0 and 1, so row 2 is the
    // first that must answer null.
    ASSERT_EQ(GetListedPlayerCount(), 2);
    EXPECT_EQ(GetListedPlayerShortName(2), nullptr);
    EXPECT_EQ(IsLinkSessionOpen(), 1);
    EXPECT_EQ(CloseLinkLayer(), 1);
    EXPECT_EQ(IsLinkSessionOpen(), 0);
    for (const List& l : lists) {
        EXPECT_EQ(l.count(), -1);
        EXPECT_EQ(l.name(0), nullptr);
    }
    EXPECT_EQ(OpenProvider(0), 0); // the provider list is gone with it
    // The host hears the layer's player go.
    PlatformTestDplayRun(50);
    int destroyed = 0;
    // The type is a little-endian 32-bit number whose value fits its first byte. Twelve bytes
    // cover the type, the player type and the id, so anything shorter cannot be this notice.
    for (auto& m : host.Drain())
        if (m.size() >= 12 && m[0] == DPSYS_DESTROYPLAYERORGROUP) destroyed++;
    EXPECT_EQ(destroyed, 1);
}

TEST_F(LinkLayer, PlayerRowsAndIds) {
    Peer& host = AddPeer();
    host.Host("Alpha");
    host.AddPlayer("Hostess", "Host");
    JoinPeer(host);
    ASSERT_EQ(GetListedPlayerCount(), 2);
    struct Case {
        DPID id;
        int32_t row;
    };
    // The listing order is not taken for granted. With two rows, 1 - hostRow is the other one:
    // host in row 0 puts the local player in row 1, and the reverse.
    int32_t hostRow = GetListedPlayerId(0) == host.player ? 0 : 1;
    // Id 0 maps to the row that stands for all players, while an unknown id such as 0xDEAD falls
    // back to row 0. A result of 0 therefore does not prove that the player was found.
    const Case cases[] = {
        {0, kAllPlayersRow}, {host.player, hostRow}, {GetLocalDpid(), 1 - hostRow}, {0xDEAD, 0}};
    for (const Case& c : cases) EXPECT_EQ(FindListedPlayer(c.id), c.row) << std::hex << c.id;
    EXPECT_EQ(GetListedPlayerId(kAllPlayersRow), 0u);
    EXPECT_STREQ(GetListedPlayerLongName(hostRow), "Hostess");
    EXPECT_STREQ(GetListedPlayerShortName(hostRow), "Host");
    EXPECT_EQ(FindHostPlayer(), host.player);
    // Destroying the local player also refreshes the list, which drops from two rows to one
    // without a new enumeration by the test.
    EXPECT_EQ(DestroyLocalPlayer(GetLocalDpid()), 1);
    EXPECT_EQ(GetListedPlayerCount(), 1);
    EXPECT_EQ(DestroyLocalPlayer(host.player), 0); // not this machine's
}

TEST_F(LinkLayer, ListsStopAtTheirRowsWithNamesCutTerminatedAndPrintable) {
    // Sixty characters, longer than the name limits tested below, with a control character at 3
    // and a byte above ASCII at 4. Both must come out as spaces.
    std::string sixty(60, 'N');
    sixty[3] = '\x01';
    sixty[4] = '\xE9';
    std::vector<std::string> providerNames(12, sixty);
    std::vector<const char*> names;
    for (auto& s : providerNames) names.push_back(s.c_str());
    PlatformTestDplaySetProviders(names.data(), 12);
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    // Twelve providers are offered and ten rows kept. Row 9 is the last, and its name shows the
    // cut at 50 characters with the two odd bytes blanked.
    ASSERT_EQ(GetProviderCount(), 10);
    std::string cut = sixty.substr(0, 50);
    cut[3] = cut[4] = ' ';
    EXPECT_EQ(GetProviderName(9), cut);

    peers.reserve(11);
    // Eleven sessions overrun the ten rows by one. The limit of 20 players leaves room for the 18
    // that the joined session is to hold.
    for (int i = 0; i < 11; i++) AddPeer().Host(sixty.c_str(), 20);
    ASSERT_EQ(OpenProvider(0), 1);
    ASSERT_EQ(EnumerateSessions(), DP_OK);
    ASSERT_EQ(GetSessionCount(), 10);
    EXPECT_EQ(std::string(GetSessionName(9)), cut);
    ASSERT_EQ(JoinSession(0), 1);
    DPID id = 0;
    ASSERT_EQ(CreateDirectPlayPlayer(sixty.c_str(), sixty.c_str(), &id, nullptr), 1);
    // The joined host holds 17 players of its own: 18 in all.
    Peer* joined = nullptr;
    // Row 0 need not be the first peer made, so the joined host is found by asking which peer
    // knows the layer's new player id. The question is put again after the network has run, since
    // the news may arrive only then.
    for (Peer& p : peers) {
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        p.Drain();
        if (p.dp->GetPlayerCaps(id, &caps, 0) == DP_OK) joined = &p;
    }
    PlatformTestDplayRun(50);
    for (Peer& p : peers) {
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        if (p.dp->GetPlayerCaps(id, &caps, 0) == DP_OK) joined = &p;
    }
    ASSERT_NE(joined, nullptr);
    for (int i = 0; i < 17; i++) joined->AddPlayer(sixty.c_str(), sixty.c_str());
    PlatformTestDplayRun(50);
    ASSERT_EQ(EnumeratePlayers(), DP_OK);
    // Eighteen players are in the session and the list stops at 17. Long names are cut at 25
    // characters and short ones at 15, so the two blanked bytes fall inside both.
    ASSERT_EQ(GetListedPlayerCount(), 17);
    for (int32_t row = 0; row < 17; row++) {
        EXPECT_EQ(std::string(GetListedPlayerLongName(row)), cut.substr(0, 25));
        EXPECT_EQ(std::string(GetListedPlayerShortName(row)), cut.substr(0, 15));
    }
}

// A time-out ends the listing: it adds no row though a description comes with it, and it answers stop,
// so DirectPlay does not wait and list the sessions again.
TEST_F(LinkLayer, TheTimeOutEndsTheSessionListingWithoutARow) {
    AddPeer().Host("Alpha");
    PlatformTestDplaySetTimedOutRounds(2);
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    ASSERT_EQ(OpenProvider(0), 1);
    // Cleared here so that the count below covers this one EnumSessions call; a listing begun
    // again would show up as a second trace entry.
    PlatformTestDplayClearTrace();
    ASSERT_EQ(EnumerateSessions(), DP_OK);
    EXPECT_EQ(GetSessionCount(), 1);
    EXPECT_STREQ(GetSessionName(0), "Alpha");
    EXPECT_EQ(GetSessionName(1), nullptr);
    int listings = 0;
    for (int at = PlatformTestDplayTraceFind("EnumSessions found"); at >= 0;
         at = PlatformTestDplayTraceFind("EnumSessions found", at + 1))
        listings++;
    EXPECT_EQ(listings, 1);
}

TEST_F(LinkLayer, ATwelveAndAnEightyFourByteMessageComeInOneLoop) {
    Peer& host = AddPeer();
    host.Host("Alpha");
    host.AddPlayer("Hostess", "Host");
    JoinPeer(host);
    // Empties the queue of what the join left behind, so the two messages sent next are the only
    // ones the polling loop can find.
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        DPID to = 0, from = 0;
        if (!ReceiveLinkMessage(&data, &size, &to, &from)) break;
    }
    std::vector<uint8_t> small(12, 0x11), large(84, 0x22);
    ASSERT_EQ(host.dp->Send(host.player, 0, DPSEND_GUARANTEED, small.data(), 12), DP_OK);
    ASSERT_EQ(host.dp->Send(host.player, 0, DPSEND_GUARANTEED, large.data(), 84), DP_OK);
    PlatformTestDplayRun(50);
    std::vector<uint32_t> sizes;
    std::vector<DPID> senders;
    // One call hands over at most one message, and calls on an empty queue answer 0. Ten polls are
    // more than two messages need, so an extra or repeated one would show in the lists.
    for (int i = 0; i < 10; i++) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        DPID to = 0, from = 0;
        if (ReceiveLinkMessage(&data, &size, &to, &from)) {
            sizes.push_back(size);
            senders.push_back(from);
            EXPECT_EQ(to, GetLocalDpid());
        }
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{12, 84}));
    EXPECT_EQ(senders, (std::vector<DPID>{host.player, host.player}));
}

TEST_F(LinkLayer, AnOversizeMessageDoesNotJamTheQueue) {
    Peer& host = AddPeer();
    host.Host("Alpha");
    host.AddPlayer("Hostess", "Host");
    JoinPeer(host);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    DPID to = 0, from = 0;
    while (ReceiveLinkMessage(&data, &size, &to, &from)) {
    }
    uint8_t text[5] = {'a', 'f', 't', 'e', 'r'};
    ASSERT_EQ(host.dp->Send(host.player, 0, DPSEND_GUARANTEED, text, 5), DP_OK);
    PlatformTestDplayRun(50);
    // A provider that passed a message larger than the buffer: it waits ahead of the real one.
    IDirectPlay3A* layerDp = PlatformTestDplayObject(2);
    // The host's object was created first and the layer's second, hence number 2; the check
    // against host.dp guards that assumption.
    ASSERT_NE(layerDp, nullptr);
    ASSERT_NE(layerDp, host.dp);
    PlatformTestDplayQueueOversize(layerDp, host.player, 30000);
    ASSERT_EQ(PlatformTestDplayQueued(layerDp), 2);
    // The answer is 0 although a message still waits: the oversize one is dropped and the queue
    // goes from 2 to 1. The next call delivers the five bytes, so a 0 does not always mean an
    // empty queue.
    EXPECT_EQ(ReceiveLinkMessage(&data, &size, &to, &from), 0);
    EXPECT_EQ(PlatformTestDplayQueued(layerDp), 1);
    ASSERT_EQ(ReceiveLinkMessage(&data, &size, &to, &from), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(data, text, 5), 0);
    EXPECT_EQ(from, host.player);
    EXPECT_EQ(ReceiveLinkMessage(&data, &size, &to, &from), 0);
}

TEST_F(LinkLayer, CountersStatsAndLatency) {
    EXPECT_EQ(GetLinkLatency(), 0u);
    StopLinkStats();
    // While counting is stopped neither a direct count nor a send adds bytes, so the total stays
    // 0.
    CountLinkBytes(kLinkSent, 500);
    SendLinkMessage("x", 1, 0, 0);
    EXPECT_EQ(GetLinkStats().direction[kLinkSent].nBytes, 0u);
    EXPECT_EQ(GetLinkStats().bCounting, 0);

    StartLinkStats();
    uint32_t start = GetLinkStats().direction[kLinkSent].nStartTick;
    CountLinkBytes(kLinkSent, 3000000);
    CountLinkBytes(kLinkSent, 2000000); // 5 MB: nBytes x 1000 passes 32 bits
    CountLinkBytes(kLinkReceived, 250);
    // The refresh stamps both directions at once; jump the clock a second first.
    PlatformTestClockJump(LinkCounts(1000));
    RefreshLinkStats();
    const LinkDirection& sent = GetLinkStats().direction[kLinkSent];
    uint32_t span = sent.nLastTick - start;
    ASSERT_GE(span, 1000u);
    // With a span of 1000 ticks, 5,000,000 x 1000 / 1000 gives 5,000,000 bytes a second. A 32-bit
    // product would wrap to 705,032,704 and give 705,032, which the lower bound on the next line
    // also catches.
    EXPECT_EQ(sent.nBytesPerSecond, uint32_t(uint64_t(5000000) * 1000 / span));
    EXPECT_GT(sent.nBytesPerSecond, 4900000u);
    EXPECT_EQ(GetLinkStats().direction[kLinkReceived].nBytesPerSecond, uint32_t(250ull * 1000 / span));

    // Holding freezes the totals: the 7 bytes are not added. As sent is a reference into the live
    // statistics, the check reads the current value.
    HoldLinkStats();
    CountLinkBytes(kLinkSent, 7);
    EXPECT_EQ(sent.nBytes, 5000000u);

    std::vector<std::string> texts;
    // DrawLinkStats takes a plain function, and a lambda that captures cannot become one. The
    // static pointer gives the lambda its way to the local list.
    static std::vector<std::string>* sTexts;
    sTexts = &texts;
    DrawLinkStats([](int32_t x, int32_t y, const char* text) {
        sTexts->push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    });
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "6553,3276 SEND");
    EXPECT_EQ(texts[1], "6553,6553 BPS " + std::to_string(sent.nBytesPerSecond));
    EXPECT_EQ(texts[2], "6553,26214 RECEIVE");
    EXPECT_EQ(texts[3].substr(0, 15), "6553,29491 BPS ");
}

TEST_F(LinkLayer, StatsAcrossTheTickCountWrap) {
    // Starts 200 ticks before the counter's top. A jump of 500 carries it past zero to about 299,
    // and the unsigned difference still gives 500, so 1000 bytes make a rate of 2000 a second.
    PlatformTestClockSetVirtual(1, LinkCounts(0xFFFFFFFFull - 200));
    StartLinkStats();
    CountLinkBytes(kLinkReceived, 1000);
    PlatformTestClockJump(LinkCounts(500));
    RefreshLinkStats();
    const LinkDirection& d = GetLinkStats().direction[kLinkReceived];
    EXPECT_LT(d.nLastTick, d.nStartTick); // wrapped
    uint32_t span = d.nLastTick - d.nStartTick;
    EXPECT_NEAR(span, 500u, 2u);
    EXPECT_EQ(d.nBytesPerSecond, 1000u * 1000u / span);
}

TEST_F(LinkLayer, LatencyComesFromTheFirstRefresh) {
    Peer& host = AddPeer();
    host.Host("Alpha");
    host.AddPlayer("Hostess", "Host");
    PlatformTestDplaySetLink(PlatformDplayLinkSettings{30, 0, 0, 0, 0, 1});
    JoinPeer(host);
    // Joining does not read the latency; it stays 0 until the refresh, which then reports the 30
    // set for the link above.
    EXPECT_EQ(GetLinkLatency(), 0u);
    RefreshLinkStats();
    EXPECT_EQ(GetLinkLatency(), 30u);
    EXPECT_EQ(GetLinkMaxBufferSize(), kLinkReceiveBufferSize);
}

// Lays out the message as 32-bit DirectPlay does: a 4-byte type, the 80-byte description, then the
// name from offset 84. The last resize sets the length exactly, so 83 cuts into the description
// and 84 + 200 leaves off the name's terminator.
std::vector<uint8_t> SessionDescMessage(DWORD flags, DWORD maxPlayers, const std::string& name, size_t size) {
    std::vector<uint8_t> m(84 + name.size() + 1, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(m.data() + at, &v, 4); };
    put(0, DPSYS_SETSESSIONDESC);
    put(4, 80);
    put(8, flags);
    put(44, maxPlayers);
    put(56, 0xDEADBEEF); // a pointer of the sender's: meaningless here
    if (!name.empty()) std::memcpy(m.data() + 84, name.data(), name.size());
    m.resize(size);
    return m;
}

TEST_F(LinkLayer, SessionDescMessagesAreTakenWholeOrNotAtAll) {
    Peer& host = AddPeer();
    host.Host("Alpha");
    peers.reserve(2);
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    ASSERT_EQ(OpenProvider(0), 1);
    ASSERT_EQ(HostSession("Mine", 8), 1);
    EXPECT_STREQ(GetLinkSessionDesc().lpszSessionNameA, "Mine");
    EXPECT_EQ(GetLinkSessionDesc().dwFlags, DWORD(DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE));

    // 84 bytes, the type plus the description, is the least that is accepted. The flags stay 0x44,
    // which is MIGRATEHOST 0x04 with KEEPALIVE 0x40.
    std::vector<uint8_t> shortOne = SessionDescMessage(0x20, 4, "", 83);
    ApplySessionDescMessage(shortOne.data(), 83);
    EXPECT_EQ(GetLinkSessionDesc().dwFlags, 0x44u); // one byte short: ignored
    std::vector<uint8_t> other = SessionDescMessage(0x20, 4, "", 84);
    other[0] = 0x01;
    other[1] = 0x01; // DPSYS_HOST
    ApplySessionDescMessage(other.data(), 84);
    EXPECT_EQ(GetLinkSessionDesc().dwFlags, 0x44u);

    std::string longName(200, 'L');
    // The name runs to the very end of the message with no zero after it, so the reader must stop
    // at the message's size as well as at its own 50 characters.
    std::vector<uint8_t> longOne = SessionDescMessage(0x64, 6, longName, 84 + 200); // not terminated
    ApplySessionDescMessage(longOne.data(), static_cast<uint32_t>(longOne.size()));
    EXPECT_EQ(GetLinkSessionDesc().dwFlags, 0x64u);
    EXPECT_EQ(GetLinkSessionDesc().dwMaxPlayers, 6u);
    EXPECT_EQ(GetLinkSessionDesc().dwSize, sizeof(DPSESSIONDESC2));
    EXPECT_EQ(std::string(GetLinkSessionDesc().lpszSessionNameA), longName.substr(0, 50));
    // Offset 56 is the password pointer in the 32-bit layout. The sender's 0xDEADBEEF must not be
    // kept, because it is an address in another process.
    EXPECT_EQ(GetLinkSessionDesc().lpszPasswordA, nullptr);

    // Exactly 84 bytes is a whole message without a name: it is taken, and the earlier long name
    // gives way to an empty one.
    std::vector<uint8_t> exact = SessionDescMessage(0x44, 8, "", 84);
    ApplySessionDescMessage(exact.data(), 84);
    EXPECT_STREQ(GetLinkSessionDesc().lpszSessionNameA, "");
}

TEST_F(LinkLayer, AHostKeepsItsSessionNameAfterTheCallerClearsIt) {
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    ASSERT_EQ(OpenProvider(0), 1);
    char typed[32] = "Racer";
    ASSERT_EQ(HostSession(typed, 8), 1);
    std::memset(typed, 0, sizeof typed); // the text field clears at once
    DPID id = 0;
    ASSERT_EQ(CreateDirectPlayPlayer("Racer", "Racer", &id, nullptr), 1);
    peers.reserve(1);
    Peer& guest = AddPeer();
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kBrevanoxApplicationGuid;
    struct Found {
        GUID instance;
        std::string name;
    } found{};
    ASSERT_EQ(guest.dp->EnumSessions(
                  &d, 0,
                  [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
                      if (flags & DPESC_TIMEDOUT) return FALSE;
                      auto* f = static_cast<Found*>(ctx);
                      f->instance = s->guidInstance;
                      f->name = s->lpszSessionNameA;
                      return TRUE;
                  },
                  &found, DPENUMSESSIONS_AVAILABLE),
              DP_OK);
    EXPECT_EQ(found.name, "Racer");
    // Open finds the session to join by its instance GUID, which the listing callback copied out.
    d.guidInstance = found.instance;
    ASSERT_EQ(guest.dp->Open(&d, DPOPEN_JOIN), DP_OK);
    PlatformTestDplayRun(50);
    guest.Drain();
    ASSERT_EQ(SetSessionJoinable(0), 1);
    PlatformTestDplayRun(50);
    std::vector<std::vector<uint8_t>> got = guest.Drain();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_GT(got[0].size(), 84u);
    // Offset 8 is the low byte of the flags: 0x04 + 0x40 + 0x20 for closed joining makes 0x64. The
    // name follows at 84, and it must be the layer's own copy since the caller's buffer is already
    // zeroed.
    EXPECT_EQ(got[0][8], DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE | DPSESSION_JOINDISABLED);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].data() + 84), "Racer");
    ASSERT_EQ(SetSessionJoinable(1), 1);
    EXPECT_EQ(GetLinkSessionDesc().dwFlags, DWORD(DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE));
}

TEST_F(LinkLayer, ShutdownReleasesDirectPlayThroughTheCleanUpStack) {
    int32_t level = GetCleanupCount();
    InitLinkLayer();
    ASSERT_EQ(GetCleanupCount(), level + 1);
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    ASSERT_EQ(OpenProvider(0), 1);
    ASSERT_EQ(HostSession("Alpha", 8), 1);
    IDirectPlay3A* dp = PlatformTestDplayObject(1);
    ASSERT_NE(dp, nullptr);
    // Unwinding to the saved level runs just the entry that InitLinkLayer pushed. That alone must
    // release the DirectPlay object, empty the provider list and mark the session closed.
    UnwindCleanups(level);
    EXPECT_EQ(PlatformTestDplayObject(1), nullptr); // released
    EXPECT_EQ(GetProviderCount(), -1);
    EXPECT_EQ(IsLinkSessionOpen(), 0);
}

TEST_F(LinkLayer, FailuresAnswerZeroAndChangeNoFlags) {
    ASSERT_EQ(EnumerateProviders(), DP_OK);
    EXPECT_EQ(OpenProvider(1), 0);
    EXPECT_EQ(HostSession("x", 8), 0); // no provider open
    EXPECT_EQ(JoinSession(0), 0);
    ASSERT_EQ(OpenProvider(0), 1);
    EXPECT_EQ(JoinSession(0), 0); // no session list
    // The failure is set for one call, so the same HostSession succeeds straight afterwards. This
    // shows that a failed Open leaves the provider usable and no half-open session behind.
    PlatformTestDplayFail(PlatformDplayCall::Open, 1, DPERR_GENERIC);
    EXPECT_EQ(HostSession("x", 8), 0);
    EXPECT_EQ(IsLinkSessionOpen(), 0);
    ASSERT_EQ(HostSession("x", 8), 1);
    PlatformTestDplayFail(PlatformDplayCall::CreatePlayer, 1, DPERR_CANTCREATEPLAYER);
    // A marker value: a failed creation must leave the caller's id untouched and the player list
    // unfilled, still answering -1.
    DPID id = 0x1234;
    EXPECT_EQ(CreateDirectPlayPlayer("a", "a", &id, nullptr), 0);
    EXPECT_EQ(id, 0x1234u);
    EXPECT_EQ(GetListedPlayerCount(), -1);
    ASSERT_EQ(CreateDirectPlayPlayer("a", "a", &id, nullptr), 1);
    PlatformTestDplayFail(PlatformDplayCall::Send, 1, DPERR_GENERIC);
    EXPECT_EQ(SendLinkMessage("hi", 2, 0, 0), 0);
    PlatformTestDplayFail(PlatformDplayCall::Receive, 1, DPERR_GENERIC);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    DPID to = 7, from = 7;
    EXPECT_EQ(ReceiveLinkMessage(&data, &size, &to, &from), 0);
    // The failed send and receive above did not close the session, so there is still one here to
    // close.
    EXPECT_EQ(CloseSession(), 1);
    EXPECT_EQ(IsLinkSessionOpen(), 0);
}

} // namespace
