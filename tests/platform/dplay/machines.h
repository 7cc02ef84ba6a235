// Machines of the virtual network for the DirectPlay stand-in's tests: each a DirectPlay object driven
// through the public calls, on the virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dplay.h"
#include "platform/testing.h"

// Wraps DirectPlay objects as machines that host, seek, join, add players and exchange messages in
// one process. VirtualNetwork puts clock and network into a known state, then Add or Session
// creates the nodes. A joiner passes the instance GUID found by Seek to Join, and AddPlayer stores
// the id that Say sends from. What arrives is pulled out with Drain and sorted by SystemIds and
// CountSystem. The application GUID here is shared by Host, Seek and Join, so they mean the same
// application by default.
inline const GUID kTestApplication = {0x11112222, 0x3333, 0x4444, {5, 5, 6, 6, 7, 7, 8, 8}};

struct Received {
    DPID from, to;
    std::vector<uint8_t> bytes;
    // Reads four bytes in the machine's own byte order, through memcpy because the offset may be
    // unaligned. A message too short gives 0: Word(8) needs at least 12 bytes.
    uint32_t Word(size_t at) const {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

struct Listed {
    DPSESSIONDESC2 desc;
    std::string name;
};

struct Node {
    IDirectPlay3A* dp = nullptr;
    DPID player = 0;

    // Asks for the IDirectPlay3A interface and drops the first one, leaving dp as the reference
    // the node owns. A failed ASSERT leaves this method but not its caller.
    void Create(int provider = 0) {
        LPDIRECTPLAY first = nullptr;
        ASSERT_EQ(
            DirectPlayCreate(const_cast<GUID*>(PlatformTestDplayProviderGuid(provider)), &first, nullptr),
            DP_OK);
        ASSERT_EQ(first->QueryInterface(IID_IDirectPlay3A, reinterpret_cast<void**>(&dp)), S_OK);
        first->Release();
    }
    // Clearing dp makes a second call harmless, so a test may release a machine early and TearDown
    // can still go over all nodes.
    void Release() {
        if (dp) dp->Release();
        dp = nullptr;
    }
    int Machine() const { return PlatformTestDplayMachineOf(dp); }

    HRESULT Host(const char* name, DWORD flags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE, DWORD max = 8,
                 const GUID& app = kTestApplication) {
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = flags;
        d.guidApplication = app;
        d.dwMaxPlayers = max;
        d.lpszSessionNameA = const_cast<char*>(name);
        return dp->Open(&d, DPOPEN_CREATE);
    }

    std::vector<Listed> Seek(int* timedOutCalls = nullptr) {
        struct Context {
            std::vector<Listed> list;
            int timedOut = 0;
        } c;
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.guidApplication = kTestApplication;
        auto cb = [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID ctx) -> BOOL {
            auto* c = static_cast<Context*>(ctx);
            // On a time-out there is no session to read; it is counted, and FALSE ends the
            // enumeration.
            if (flags & DPESC_TIMEDOUT) {
                c->timedOut++;
                return FALSE;
            }
            c->list.push_back(Listed{*s, s->lpszSessionNameA});
            // The name was copied into the std::string just before, so the kept description must
            // not hold on to the callback's pointer.
            c->list.back().desc.lpszSessionNameA = nullptr;
            return TRUE;
        };
        EXPECT_EQ(dp->EnumSessions(&d, 0, cb, &c, DPENUMSESSIONS_AVAILABLE), DP_OK);
        if (timedOutCalls) *timedOutCalls = c.timedOut;
        return c.list;
    }

    HRESULT Join(const GUID& instance) {
        DPSESSIONDESC2 d{};
        d.dwSize = sizeof d;
        d.guidInstance = instance;
        d.guidApplication = kTestApplication;
        return dp->Open(&d, DPOPEN_JOIN);
    }

    HRESULT AddPlayer(const char* name) {
        DPNAME n{sizeof n, 0, const_cast<char*>(name), const_cast<char*>(name)};
        // The new id lands in `player`, so this must succeed before Say has a sender. The one name
        // serves as both short and long name.
        return dp->CreatePlayer(&player, &n, nullptr, nullptr, 0, 0);
    }

    HRESULT Say(DPID to, const std::string& text, DWORD flags = 0) {
        return dp->Send(player, to, flags, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()));
    }

    // Empties the queue until Receive reports anything but DP_OK; the loop limit keeps a queue
    // that never runs dry from hanging the test.
    std::vector<Received> Drain() {
        std::vector<Received> out;
        std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
        for (int i = 0; i < 100000; i++) {
            DPID from = 0, to = 0;
            // Receive takes the buffer's capacity in `size` and returns the message length there,
            // so it is set again for each message.
            DWORD size = kDirectPlayMaxMessage;
            if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) break;
            out.push_back(Received{from, to, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
        }
        return out;
    }

    std::vector<DPID> Players() {
        std::vector<DPID> ids;
        auto cb = [](DPID id, DWORD, LPCDPNAME, DWORD, LPVOID ctx) -> BOOL {
            static_cast<std::vector<DPID>*>(ctx)->push_back(id);
            return TRUE;
        };
        dp->EnumPlayers(nullptr, cb, &ids, 0);
        return ids;
    }
};

// The system messages of a type, with the DPID at +8 where they carry one.
inline std::vector<DPID> SystemIds(const std::vector<Received>& got, DWORD type) {
    std::vector<DPID> ids;
    for (const Received& r : got)
        if (r.from == DPID_SYSMSG && r.Word(0) == type) ids.push_back(r.Word(8));
    return ids;
}

// Also works for types that carry no id, since SystemIds adds an entry for each match, whatever
// Word(8) reads.
inline int CountSystem(const std::vector<Received>& got, DWORD type) {
    return static_cast<int>(SystemIds(got, type).size());
}

// The clock is made virtual before the network is reset. On the way out the nodes release their
// objects first, while the network and the virtual clock they ran on are still in place.
struct VirtualNetwork : ::testing::Test {
    void SetUp() override {
        PlatformTestClockSetVirtual(1, 1000000);
        PlatformTestDplayReset();
        const char* names[] = {"VIRTUAL LINK"};
        PlatformTestDplaySetProviders(names, 1);
        PlatformTestDplaySetTimeout(2000);
    }
    void TearDown() override {
        for (Node* n : nodes) n->Release();
        PlatformTestDplayReset();
        PlatformTestClockSetVirtual(0, 0);
    }
    // The nodes live on the heap, so the returned reference stays valid when later calls make the
    // vectors grow.
    Node& Add() {
        owned.emplace_back(std::make_unique<Node>());
        nodes.push_back(owned.back().get());
        owned.back()->Create();
        return *owned.back();
    }
    // A host and `joiners` machines that joined it, each with one player.
    void Session(int joiners) {
        Node& h = Add();
        ASSERT_EQ(h.Host("Alpha"), DP_OK);
        ASSERT_EQ(h.AddPlayer("Ann"), DP_OK);
        for (int i = 0; i < joiners; i++) {
            Node& n = Add();
            std::vector<Listed> found = n.Seek();
            // Exactly one session must be visible, so Session expects a network where nobody else
            // hosts this application. On a fresh fixture nodes[0] is the host and nodes[1] the
            // first joiner, with player P0.
            ASSERT_EQ(found.size(), 1u);
            ASSERT_EQ(n.Join(found[0].desc.guidInstance), DP_OK);
            // Time here is virtual, so the network is run explicitly after the join and again
            // after the player is created, before the next machine comes in.
            PlatformTestDplayRun(50);
            ASSERT_EQ(n.AddPlayer(("P" + std::to_string(i)).c_str()), DP_OK);
            PlatformTestDplayRun(50);
        }
    }
    std::vector<std::unique_ptr<Node>> owned;
    std::vector<Node*> nodes;
};
