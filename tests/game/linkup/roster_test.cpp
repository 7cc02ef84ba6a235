// The roster and the grid order: built from the waiting room's entries on the virtual network.
#include <gtest/gtest.h>

#include <set>

#include "tests/game/linkup/linkup_fixture.h"

namespace {

using Roster = LinkRace;

TEST_F(Roster, TheHostListsItselfFirstAndDrawsAPermutationOnce) {
    Meet(2, true);
    const GridOrder g = GetGridOrder();
    ASSERT_EQ(g.nCount, 3);
    EXPECT_EQ(static_cast<DPID>(g.aDpid[0]), GetLocalDpid());
    EXPECT_EQ(GetPlayerDpid(0), static_cast<int32_t>(GetLocalDpid()));
    EXPECT_STREQ(GetPlayerName(0), "Ann");
    // The others in the list's order, each with its own entry's choices.
    int32_t next = 1;
    for (int32_t j = 0; j < GetListedPlayerCount(); j++) {
        if (GetListedPlayerId(j) == GetLocalDpid()) {
            EXPECT_EQ(GetPlayerCar(0), 10 + j);
            continue;
        }
        EXPECT_EQ(GetPlayerDpid(next), static_cast<int32_t>(GetListedPlayerId(j)));
        EXPECT_EQ(g.aDpid[next], static_cast<int32_t>(GetListedPlayerId(j)));
        EXPECT_EQ(GetPlayerCar(next), 10 + j);
        EXPECT_EQ(GetPlayerGearbox(next), j % 2);
        EXPECT_EQ(GetPlayerSensitivity(next), 1 + j % 3);
        EXPECT_STREQ(GetPlayerName(next), GetListedPlayerShortName(j));
        next++;
    }
    std::set<int32_t> slots, cars;
    for (int32_t row = 0; row < 3; row++) {
        EXPECT_EQ(GetPlayerGridIndex(row), row); // car k is the host's row k
        EXPECT_EQ(IsPlayerActiveHuman(row), 1);
        slots.insert(GetPlayerGridSlot(row));
        cars.insert(GetPlayerGridIndex(row));
    }
    EXPECT_EQ(slots, (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(IsGridOrderFixed(), 1);
    EXPECT_EQ(IsRosterValid(), 1);
    // A second draw in the same race keeps the first grid.
    crt::srand(12345);
    DrawGridOrder();
    for (int32_t p = 0; p < 3; p++) EXPECT_EQ(GetGridOrder().aGridSlot[p], g.aGridSlot[p]);
    // The wire form: 44 bytes, little-endian.
    uint8_t wire[kGridOrderSize];
    CopyGridOrder(wire);
    EXPECT_EQ(LoadI32(wire), 3);
    EXPECT_EQ(LoadU32(wire + 4), GetLocalDpid());
    EXPECT_EQ(wire[36 + 2], g.aGridSlot[2]);
    // Unknown players: row 0 and slot 0.
    EXPECT_EQ(IsRosterDpid(0x7777), 0);
    EXPECT_EQ(FindRosterRow(0x7777), 0);
    ResetLinkRosterFlags();
    EXPECT_EQ(IsGridOrderFixed(), 0);
    EXPECT_EQ(IsRosterValid(), 0);
}

TEST_F(Roster, AClientDrivesTheCarOfItsPositionInTheHostsOrder) {
    Meet(3, false); // the host's order: host, this machine, the rest; slots reversed
    const GridOrder& g = GetGridOrder();
    for (int32_t row = 0; row < 4; row++) {
        int32_t position = -1;
        for (int32_t p = 0; p < 4; p++)
            if (g.aDpid[p] == GetPlayerDpid(row)) position = p;
        EXPECT_EQ(GetPlayerGridIndex(row), position) << row;
        EXPECT_EQ(GetPlayerGridSlot(row), 3 - position) << row;
    }
    EXPECT_EQ(GetPlayerGridIndex(0), 1);
    EXPECT_EQ(GetPlayerGridIndex(FindRosterRow(GetHostDpid())), 0);
}

TEST_F(Roster, HostileGridOrdersAreRefused) {
    Meet(2, false);
    const GridOrder kept = GetGridOrder();
    const int32_t local = static_cast<int32_t>(GetLocalDpid());
    const int32_t a = GetPlayerDpid(1), b = GetPlayerDpid(2);
    const struct {
        const char* name;
        GridOrder g;
    } cases[] = {
        {"no players", {0, {local}, {0}}},
        {"count below 0", {-3, {local}, {0}}},
        {"count 9", {9, {local, a, b, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7}}},
        {"slot past the count", {3, {a, local, b}, {0, 1, 3}}},
        {"slot 200", {3, {a, local, b}, {0, 200, 1}}},
        {"slots repeated", {3, {a, local, b}, {0, 1, 1}}},
        {"a zero player", {3, {a, 0, local}, {0, 1, 2}}},
        {"a player twice", {3, {a, local, a}, {0, 1, 2}}},
        {"this machine missing", {2, {a, b}, {0, 1}}},
    };
    for (const auto& c : cases) {
        uint8_t wire[kGridOrderSize];
        WriteGridOrder(c.g, wire);
        EXPECT_EQ(ApplyGridOrder(wire), 0) << c.name;
        EXPECT_EQ(std::memcmp(&GetGridOrder(), &kept, sizeof kept), 0) << c.name;
    }
    GridOrder one{1, {local}, {0}};
    uint8_t wire[kGridOrderSize];
    WriteGridOrder(one, wire);
    EXPECT_EQ(ApplyGridOrder(wire), 1);
    // A waiting room claiming more entries than it holds builds at most eight rows.
    SetLobbyEntryCount(100);
    BuildRoster();
    EXPECT_LE(GetPlayerCount(), kRosterRows);
    // Nothing to draw for an empty roster.
    ResetRoster();
    DrawGridOrder();
    EXPECT_EQ(IsGridOrderFixed(), 0);
    EXPECT_EQ(GetPlayerGridSlot(0), 0);
}

TEST_F(Roster, AfterARaceThatLostItsSessionTheNextOneSends) {
    Meet(1, true);
    SetLinkSessionLost();
    SendStartHandshake();
    EXPECT_TRUE(Sent(NET_GO).empty());
    ClearLinkSessionLost(); // the way back to the front end
    InitNetRace(1);
    EXPECT_EQ(SendStartHandshake(), 1);
    EXPECT_EQ(Sent(NET_GO).size(), 1u);
    // Neither does a machine without a player in a session.
    SetLinkSessionJoined(0);
    Advance(501);
    SendStartHandshake();
    EXPECT_TRUE(Sent(NET_GO).empty());
}

} // namespace
