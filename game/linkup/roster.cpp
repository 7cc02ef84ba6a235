#include "game/linkup/roster.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/linkup/linklayer.h"
#include "platform/bytes.h"
#include "platform/extensions.h"

namespace {

static_assert(sizeof(GridOrder) == kGridOrderSize);
static_assert(offsetof(GridOrder, aGridSlot) == 36);

// A waiting room's entries: each listed player with no car yet, none listed.
struct LobbyList {
    LobbyEntry entries[kLobbyEntryRows]{};
    int32_t count = 0;
};

// What a front end's start clears: whether this race's grid is drawn, whether a roster was built.
struct RosterFlags {
    int32_t gridOrderFixed = 0;
    int32_t rosterValid = 0;
};

// A session's players and flags as this machine knows them, cleared when it leaves its session.
struct RosterSession {
    RosterEntry roster[kRosterRows]{};
    int32_t rosterCount = 0;
    GridOrder gridOrder{};
    int32_t linkSessionLost = 0;
    int32_t lobbyPolling = 0;
    int32_t linkSessionJoined = 0;
    DPID hostDpid = 0;
};

LobbyList sLobby;
RosterFlags sFlags;
RosterSession sSession;

} // namespace
constinit const LobbyEntry (&gLobbyEntries)[kLobbyEntryRows] = sLobby.entries;
constinit const int32_t& gLobbyEntryCount = sLobby.count;

namespace {

bool ValidRow(int32_t row) {
    return row >= 0 && row < kRosterRows;
}

void CopyName(char out[kRosterNameRoom], const char* name) {
    std::memset(out, 0, kRosterNameRoom);
    if (!name) return;
    for (int32_t i = 0; i < kRosterNameRoom - 1 && name[i]; ++i) out[i] = name[i];
}

// The grid order's position of a DPID, -1 when it is not there.
int32_t GridPosition(int32_t dpid) {
    for (int32_t p = 0; p < sSession.gridOrder.nCount && p < kRosterRows; ++p)
        if (sSession.gridOrder.aDpid[p] == dpid) return p;
    return -1;
}

bool IsValidGridOrder(const GridOrder& g) {
    if (g.nCount < 1 || g.nCount > kRosterRows) return false;
    bool local = false;
    uint32_t slots = 0;
    for (int32_t p = 0; p < g.nCount; ++p) {
        if (g.aDpid[p] == 0 || g.aGridSlot[p] >= g.nCount) return false;
        for (int32_t q = 0; q < p; ++q)
            if (g.aDpid[q] == g.aDpid[p]) return false;
        slots |= 1u << g.aGridSlot[p];
        local = local || static_cast<DPID>(g.aDpid[p]) == GetLocalDpid();
    }
    return local && slots == (1u << g.nCount) - 1;
}

} // namespace

int32_t ReadGridOrder(const uint8_t* bytes, uint32_t size, GridOrder* out) {
    ByteReader r(bytes, size);
    GridOrder g{};
    r.I32(g.nCount);
    for (int32_t& id : g.aDpid) r.I32(id);
    r.Bytes(g.aGridSlot, kRosterRows);
    if (!r.ok()) return 0;
    *out = g;
    return 1;
}

void WriteGridOrder(const GridOrder& order, uint8_t out[kGridOrderSize]) {
    StoreU32(out, static_cast<uint32_t>(order.nCount));
    for (int32_t p = 0; p < kRosterRows; ++p)
        StoreU32(out + 4 + 4 * p, static_cast<uint32_t>(order.aDpid[p]));
    std::memcpy(out + 36, order.aGridSlot, kRosterRows);
}

void BuildRoster() {
    const DPID local = GetLocalDpid();
    const bool host = gpGameInfo && gpGameInfo->bLinkHost;
    int32_t count = 0;
    int32_t next = 1;
    bool localSeen = false;
    for (int32_t j = 0; j < sLobby.count && j < kLobbyEntryRows; ++j) {
        const LobbyEntry& e = sLobby.entries[j];
        if (!e.bReady) continue;
        const DPID id = GetListedPlayerId(j);
        int32_t row;
        if (id == local && !localSeen) {
            row = 0;
            localSeen = true;
        } else {
            // Row 0 stays the local player's even when the list holds too many others.
            if (next >= kRosterRows) continue;
            row = next++;
        }
        RosterEntry& r = sSession.roster[row];
        r = RosterEntry{};
        r.nDpid = static_cast<int32_t>(id);
        r.nCar = e.nCar;
        r.nGearbox = e.nGearbox;
        r.nSensitivity = e.nSensitivity;
        CopyName(r.szName, e.szName);
        r.fFactor = e.fFactor;
        r.bActive = 1;
        r.bPaused = 0;
        if (host) sSession.gridOrder.aDpid[row] = r.nDpid;
        ++count;
    }
    sSession.gridOrder.nCount = count;
    sSession.rosterCount = count;
    sFlags.rosterValid = 1;
    if (host) DrawGridOrder();
    AssignGridIndices();
}

void DrawGridOrder() {
    if (sFlags.gridOrderFixed) return;
    const int32_t count = sSession.rosterCount;
    if (count <= 0 || count > kRosterRows) return;
    int32_t slots[kRosterRows];
    for (int32_t& slot : slots) slot = -1;
    (void)(crt::rand() % count); // thrown away, as every machine's generator did before
    for (int32_t i = 0; i < count; ++i) {
        int32_t r;
        bool used;
        do {
            r = crt::rand() % count;
            used = false;
            for (int32_t k = 0; k < count; ++k) used = used || slots[k] == r;
        } while (used);
        slots[i] = r;
    }
    for (int32_t i = 0; i < count; ++i)
        if (sSession.roster[i].bActive) sSession.gridOrder.aGridSlot[i] = static_cast<uint8_t>(slots[i]);
    sFlags.gridOrderFixed = 1;
}

void AssignGridIndices() {
    for (int32_t p = 0; p < sSession.gridOrder.nCount && p < kRosterRows; ++p)
        for (int32_t row = 0; row < sSession.rosterCount; ++row)
            if (sSession.roster[row].bActive && sSession.roster[row].nDpid == sSession.gridOrder.aDpid[p]) {
                sSession.roster[row].nGridIndex = p;
                break;
            }
}

void CopyGridOrder(uint8_t out[kGridOrderSize]) {
    WriteGridOrder(sSession.gridOrder, out);
}

int32_t ApplyGridOrder(const uint8_t bytes[kGridOrderSize]) {
    GridOrder g{};
    if (!ReadGridOrder(bytes, kGridOrderSize, &g) || !IsValidGridOrder(g)) return 0;
    sSession.gridOrder = g;
    sFlags.rosterValid = 1;
    return 1;
}

const GridOrder& GetGridOrder() {
    return sSession.gridOrder;
}

int32_t GetPlayerCount() {
    return sSession.rosterCount;
}

int32_t IsRosterDpid(DPID id) {
    for (int32_t row = 0; row < sSession.rosterCount; ++row)
        if (static_cast<DPID>(sSession.roster[row].nDpid) == id) return 1;
    return 0;
}

int32_t FindRosterRow(DPID id) {
    for (int32_t row = 0; row < sSession.rosterCount; ++row)
        if (static_cast<DPID>(sSession.roster[row].nDpid) == id) return row;
    return 0;
}

int32_t GetPlayerDpid(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nDpid : 0;
}
const char* GetPlayerName(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].szName : "";
}
int32_t GetPlayerCar(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nCar : 0;
}
int32_t GetPlayerGearbox(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nGearbox : 0;
}
int32_t GetPlayerSensitivity(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nSensitivity : 2;
}
int32_t GetPlayerGridIndex(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nGridIndex : 0;
}
int32_t GetPlayerFinishTime(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].nFinishTime : 0;
}
int32_t IsPlayerActiveHuman(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].bActive : 0;
}
int32_t IsPlayerPaused(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].bPaused : 0;
}
float GetPlayerFactor(int32_t row) {
    return ValidRow(row) ? sSession.roster[row].fFactor : 0.0f;
}
void SetPlayerFinishTime(int32_t row, int32_t time) {
    if (ValidRow(row)) sSession.roster[row].nFinishTime = time;
}
void SetPlayerPaused(int32_t row, int32_t paused) {
    if (ValidRow(row)) sSession.roster[row].bPaused = paused;
}
void MarkPlayerInactive(int32_t row) {
    if (ValidRow(row)) sSession.roster[row].bActive = 0;
}
void MarkPlayerActive(int32_t row) {
    if (ValidRow(row)) sSession.roster[row].bActive = 1;
}

int32_t GetPlayerGridSlot(int32_t row) {
    if (!ValidRow(row)) return 0;
    const int32_t p = GridPosition(sSession.roster[row].nDpid);
    return p < 0 ? 0 : sSession.gridOrder.aGridSlot[p];
}

void ResetRosterFinishTimes() {
    for (RosterEntry& r : sSession.roster) r.nFinishTime = 0;
}

void SetHostDpid(DPID id) {
    sSession.hostDpid = id;
}
DPID GetHostDpid() {
    return sSession.hostDpid;
}
void ResetLinkRosterFlags() {
    sFlags = RosterFlags{};
}
void SetLobbyPolling(int32_t on) {
    sSession.lobbyPolling = on ? 1 : 0;
}
int32_t IsLobbyPolling() {
    return sSession.lobbyPolling;
}
void SetLinkSessionJoined(int32_t on) {
    sSession.linkSessionJoined = on ? 1 : 0;
}
int32_t IsLinkSessionJoined() {
    return sSession.linkSessionJoined;
}
void SetLinkSessionLost() {
    sSession.linkSessionLost = 1;
}
int32_t IsLinkSessionLost() {
    return sSession.linkSessionLost;
}
void ClearLinkSessionLost() {
    sSession.linkSessionLost = 0;
}
int32_t IsGridOrderFixed() {
    return sFlags.gridOrderFixed;
}
int32_t IsRosterValid() {
    return sFlags.rosterValid;
}

void ResetRoster() {
    sLobby = LobbyList{};
    sFlags = RosterFlags{};
    sSession = RosterSession{};
}

void ResetLobbyEntries() {
    sLobby = LobbyList{};
}

void SetLobbyEntryCount(int32_t count) {
    sLobby.count = count < 0 ? 0 : count < kLobbyEntryRows ? count : kLobbyEntryRows;
}

void SetLobbyEntry(int32_t row, const LobbyEntry& entry) {
    if (row >= 0 && row < kLobbyEntryRows) sLobby.entries[row] = entry;
}
