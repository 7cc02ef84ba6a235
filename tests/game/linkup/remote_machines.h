// The other machines of a link-up race on the virtual network: one DirectPlay object that hosts the
// session and holds every remote player, and the in-race messages built field by field.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/linkup/linkup.h"
#include "platform/bytes.h"
#include "platform/dplay.h"
#include "platform/testing.h"
#include "tests/game/fixtures/virtual_link.h"

inline uint64_t LinkCounts(uint64_t ms) {
    return ms * 1193182u / 1000u; // the platform clock's rate
}

struct LinkMessage {
    DPID from, to;
    std::vector<uint8_t> bytes;
};

// The other machines' players, all on one DirectPlay object that also hosts the session.
struct RemoteMachines {
    IDirectPlay3A* dp = nullptr;
    std::vector<DPID> players;

    void Create() {
        ASSERT_NO_FATAL_FAILURE(CreateVirtualDirectPlay(&dp));
        ASSERT_NO_FATAL_FAILURE(CreateGameSession(dp, "Race"));
    }
    DPID Add(const char* name) {
        DPID id = 0;
        DPNAME n{sizeof n, 0, const_cast<char*>(name), const_cast<char*>(name)};
        EXPECT_EQ(dp->CreatePlayer(&id, &n, nullptr, nullptr, 0, 0), DP_OK);
        players.push_back(id);
        return id;
    }
    void Send(DPID from, DPID to, const std::vector<uint8_t>& m) {
        ASSERT_EQ(dp->Send(from, to, 0, const_cast<uint8_t*>(m.data()), static_cast<DWORD>(m.size())), DP_OK);
    }
    // Everything that arrived for the test's players (system messages left out).
    std::vector<LinkMessage> Drain() {
        std::vector<LinkMessage> out;
        std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
        for (int i = 0; i < 4000; i++) {
            DPID from = 0, to = 0;
            DWORD size = kDirectPlayMaxMessage;
            if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) break;
            if (from == DPID_SYSMSG) continue;
            out.push_back({from, to, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
        }
        return out;
    }
    void Release() {
        if (dp) dp->Release();
        dp = nullptr;
        players.clear();
    }
};

// A message of a type's length with fields at their offsets.
struct NetBytes {
    std::vector<uint8_t> bytes;
    explicit NetBytes(int32_t type) : bytes(NetMessageLength(type) ? NetMessageLength(type) : 4, 0) {
        bytes[0] = static_cast<uint8_t>(type);
    }
    NetBytes& U8(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    NetBytes& I32(size_t at, int32_t v) {
        StoreU32(bytes.data() + at, static_cast<uint32_t>(v));
        return *this;
    }
    NetBytes& U16(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    NetBytes& Size(size_t n) {
        bytes.resize(n);
        return *this;
    }
};
