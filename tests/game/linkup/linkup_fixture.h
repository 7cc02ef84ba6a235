// A link-up race's machines on the virtual network: the game's link layer is this machine, and one
// DirectPlay object the test drives holds the other players. The roster is built from lobby entries
// the way the waiting room hands them over.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/linkup/linkup.h"
#include "game/race/session/beginrace.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/bytes.h"
#include "platform/dplay.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/runtime.h"
#include "tests/game/linkup/remote_machines.h"

struct LinkRace : testing::Test {
    void SetUp() override {
        static bool installed = false;
        if (!installed) {
            InstallSubsystemHooks();
            installed = true;
        }
        saved = *gpGameInfo;
        PlatformTestClockSetVirtual(1, 5000000);
        UseVirtualLink();
        StopLinkStats();
        ResetRoster();
        PlatformTestSetCalendarTime(0);
        gpGameInfo->nGameMode = LINK_UP;
        gpGameInfo->nLocalPlayers = 1;
        BeginRace();
    }
    void TearDown() override {
        CloseLinkLayer();
        remote.Release();
        ResetRoster();
        InitNetRace(0);
        PlatformTestDplayReset();
        PlatformTestSetCalendarTime(0);
        PlatformTestClockSetVirtual(0, 0);
        *gpGameInfo = saved;
    }

    // This machine ("Ann") and `others` remote players race; the host is this machine or the first
    // remote player; the remote players are Bob, Cid, ... unless named.
    void Meet(int others, bool localHost, uint32_t latencyMs = 0, const char* const* playerNames = nullptr) {
        PlatformDplayLinkSettings link{};
        link.latencyMs = latencyMs;
        PlatformTestDplaySetLink(link);
        remote.Create();
        const char* names[] = {"Bob", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal"};
        for (int i = 0; i < others; i++) remote.Add(playerNames ? playerNames[i] : names[i]);
        ASSERT_EQ(EnumerateProviders(), DP_OK);
        ASSERT_EQ(OpenProvider(0), 1);
        ASSERT_EQ(EnumerateSessions(), DP_OK);
        ASSERT_EQ(JoinSession(0), 1);
        DPID id = 0;
        ASSERT_EQ(CreateDirectPlayPlayer("Ann", "Ann", &id, nullptr), 1);
        PlatformTestDplayRun(50 + 2 * latencyMs);
        remote.Drain();
        ASSERT_EQ(EnumeratePlayers(), DP_OK);
        ASSERT_EQ(GetListedPlayerCount(), others + 1);
        SetLobbyEntryCount(GetListedPlayerCount());
        for (int j = 0; j < gLobby.count; j++) {
            LobbyEntry e = gLobby.entries[j];
            std::strncpy(e.szName, GetListedPlayerShortName(j), sizeof e.szName - 1);
            e.nCar = 10 + j;
            e.nGearbox = j % 2;
            e.nSensitivity = 1 + j % 3;
            e.bReady = 1;
            e.bStatusValid = 1;
            e.fFactor = 1.0f;
            SetLobbyEntry(j, e);
        }
        gpGameInfo->bLinkHost = localHost ? 1 : 0;
        SetHostDpid(localHost ? GetLocalDpid() : remote.players[0]);
        SetLinkSessionJoined(1);
        if (!localHost) {
            // The host's order: the host, then this machine, then the rest; slots reversed.
            GridOrder g{};
            g.nCount = others + 1;
            g.aDpid[0] = static_cast<int32_t>(remote.players[0]);
            g.aDpid[1] = static_cast<int32_t>(GetLocalDpid());
            for (int i = 1; i < others; i++) g.aDpid[i + 1] = static_cast<int32_t>(remote.players[i]);
            for (int p = 0; p < g.nCount; p++) g.aGridSlot[p] = static_cast<uint8_t>(g.nCount - 1 - p);
            uint8_t wire[kGridOrderSize];
            WriteGridOrder(g, wire);
            ASSERT_EQ(ApplyGridOrder(wire), 1);
        }
        crt::srand(7);
        BuildRoster();
        ASSERT_EQ(GetPlayerCount(), others + 1);
        SetRaceCars(others + 1);
        SetAllCarPlayers(-1);
        for (int32_t row = 0; row < GetPlayerCount(); row++) {
            const int32_t car = GetPlayerGridIndex(row);
            SetPlayerCar(row, car);
            SetCarPlayer(car, row);
            gDriverRecord[car].Control = HUMAN;
            gDriverRecord[car].nPlayerRow = static_cast<int8_t>(row);
            gDriverRecord[car].bActive = 1;
        }
        RefreshLinkStats();
        InitNetRace(1);
    }
    // The remote player of a roster row.
    DPID Dpid(int32_t row) { return static_cast<DPID>(GetPlayerDpid(row)); }
    int32_t Deliver(const NetBytes& m, DPID from) {
        return HandleNetMessage(m.bytes.data(), static_cast<uint32_t>(m.bytes.size()), from);
    }
    // The start handshake done by every machine: the records are armed.
    void Handshake() {
        ASSERT_EQ(SendStartHandshake(), 1);
        for (int32_t row = 1; row < GetPlayerCount(); row++)
            Deliver(NetBytes(Dpid(row) == GetHostDpid() ? NET_GO : NET_READY), Dpid(row));
        ASSERT_EQ(AllPeersAnswered(), 1);
        ArmLinkRecords();
    }
    void Advance(uint32_t ms) { PlatformTestClockJump(LinkCounts(ms)); }
    // The messages of a type that reached the remote players since the last look at that type
    // (20 ms of the clock run to carry them).
    std::vector<LinkMessage> Sent(int32_t type) {
        PlatformTestDplayRun(20);
        for (LinkMessage& m : remote.Drain()) pending.push_back(m);
        std::vector<LinkMessage> out, kept;
        for (LinkMessage& m : pending) (!m.bytes.empty() && m.bytes[0] == type ? out : kept).push_back(m);
        pending = kept;
        return out;
    }
    // A remote player that is not the host.
    DPID Client() {
        for (int32_t row = 1; row < GetPlayerCount(); row++)
            if (Dpid(row) != GetHostDpid()) return Dpid(row);
        return 0;
    }

    RemoteMachines remote;
    std::vector<LinkMessage> pending;
    GameInfo saved{};
};
