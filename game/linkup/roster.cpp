#include "game/linkup/roster.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/linkup/linklayer.h"
#include "platform/bytes.h"
#include "platform/extensions.h"

namespace {

static_assert(sizeof(GridOrder) == kGridOrderSize);
static_assert(offsetof(GridOrder, aGridSlot) == 36);

// A session's players as this machine knows them, reset by assignment when
// this machine leaves its session.
struct RosterState {
    LobbyEntry lobbyEntries[kLobbyEntryRows]{};
    int32_t lobbyEntryCount = 0;
    RosterEntry roster[kRosterRows]{};
    int32_t rosterCount = 0;
    GridOrder gridOrder{};
    int32_t gridOrderFixed = 0;
    int32_t rosterValid = 0;
    int32_t linkSessionLost = 0;
    int32_t lobbyPolling = 0;
    int32_t linkSessionJoined = 0;
    DPID hostDpid = 0;
};
RosterState s;

} // namespace
constinit const LobbyEntry (&gLobbyEntries)[kLobbyEntryRows] = s.lobbyEntries;
constinit const int32_t& gLobbyEntryCount = s.lobbyEntryCount;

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
    for (int32_t p = 0; p < s.gridOrder.nCount && p < kRosterRows; ++p)
        if (s.gridOrder.aDpid[p] == dpid) return p;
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
    for (int32_t j = 0; j < s.lobbyEntryCount && j < kLobbyEntryRows; ++j) {
        const LobbyEntry& e = s.lobbyEntries[j];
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
        RosterEntry& r = s.roster[row];
        r = RosterEntry{};
        r.nDpid = static_cast<int32_t>(id);
        r.nCar = e.nCar;
        r.nGearbox = e.nGearbox;
        r.nSensitivity = e.nSensitivity;
        CopyName(r.szName, e.szName);
        r.fFactor = e.fFactor;
        r.bActive = 1;
        r.bPaused = 0;
        if (host) s.gridOrder.aDpid[row] = r.nDpid;
        ++count;
    }
    s.gridOrder.nCount = count;
    s.rosterCount = count;
    s.rosterValid = 1;
    if (host) DrawGridOrder();
    AssignGridIndices();
}

void DrawGridOrder() {
    if (s.gridOrderFixed) return;
    const int32_t count = s.rosterCount;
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
        if (s.roster[i].bActive) s.gridOrder.aGridSlot[i] = static_cast<uint8_t>(slots[i]);
    s.gridOrderFixed = 1;
}

void AssignGridIndices() {
    for (int32_t p = 0; p < s.gridOrder.nCount && p < kRosterRows; ++p)
        for (int32_t row = 0; row < s.rosterCount; ++row)
            if (s.roster[row].bActive && s.roster[row].nDpid == s.gridOrder.aDpid[p]) {
                s.roster[row].nGridIndex = p;
                break;
            }
}

void CopyGridOrder(uint8_t out[kGridOrderSize]) {
    WriteGridOrder(s.gridOrder, out);
}

int32_t ApplyGridOrder(const uint8_t bytes[kGridOrderSize]) {
    GridOrder g{};
    if (!ReadGridOrder(bytes, kGridOrderSize, &g) || !IsValidGridOrder(g)) return 0;
    s.gridOrder = g;
    s.rosterValid = 1;
    return 1;
}

const GridOrder& GetGridOrder() {
    return s.gridOrder;
}

int32_t GetPlayerCount() {
    return s.rosterCount;
}

int32_t IsRosterDpid(DPID id) {
    for (int32_t row = 0; row < s.rosterCount; ++row)
        if (static_cast<DPID>(s.roster[row].nDpid) == id) return 1;
    return 0;
}

int32_t FindRosterRow(DPID id) {
    for (int32_t row = 0; row < s.rosterCount; ++row)
        if (static_cast<DPID>(s.roster[row].nDpid) == id) return row;
    return 0;
}

int32_t GetPlayerDpid(int32_t row) {
    return ValidRow(row) ? s.roster[row].nDpid : 0;
}
const char* GetPlayerName(int32_t row) {
    return ValidRow(row) ? s.roster[row].szName : "";
}
int32_t GetPlayerCar(int32_t row) {
    return ValidRow(row) ? s.roster[row].nCar : 0;
}
int32_t GetPlayerGearbox(int32_t row) {
    return ValidRow(row) ? s.roster[row].nGearbox : 0;
}
int32_t GetPlayerSensitivity(int32_t row) {
    return ValidRow(row) ? s.roster[row].nSensitivity : 2;
}
int32_t GetPlayerGridIndex(int32_t row) {
    return ValidRow(row) ? s.roster[row].nGridIndex : 0;
}
int32_t GetPlayerFinishTime(int32_t row) {
    return ValidRow(row) ? s.roster[row].nFinishTime : 0;
}
int32_t IsPlayerActiveHuman(int32_t row) {
    return ValidRow(row) ? s.roster[row].bActive : 0;
}
int32_t IsPlayerPaused(int32_t row) {
    return ValidRow(row) ? s.roster[row].bPaused : 0;
}
float GetPlayerFactor(int32_t row) {
    return ValidRow(row) ? s.roster[row].fFactor : 0.0f;
}
void SetPlayerFinishTime(int32_t row, int32_t time) {
    if (ValidRow(row)) s.roster[row].nFinishTime = time;
}
void SetPlayerPaused(int32_t row, int32_t paused) {
    if (ValidRow(row)) s.roster[row].bPaused = paused;
}
void MarkPlayerInactive(int32_t row) {
    if (ValidRow(row)) s.roster[row].bActive = 0;
}
void MarkPlayerActive(int32_t row) {
    if (ValidRow(row)) s.roster[row].bActive = 1;
}

int32_t GetPlayerGridSlot(int32_t row) {
    if (!ValidRow(row)) return 0;
    const int32_t p = GridPosition(s.roster[row].nDpid);
    return p < 0 ? 0 : s.gridOrder.aGridSlot[p];
}

void ResetRosterFinishTimes() {
    for (RosterEntry& r : s.roster) r.nFinishTime = 0;
}

void SetHostDpid(DPID id) {
    s.hostDpid = id;
}
DPID GetHostDpid() {
    return s.hostDpid;
}
void ResetLinkRosterFlags() {
    s.gridOrderFixed = 0;
    s.rosterValid = 0;
}
void SetLobbyPolling(int32_t on) {
    s.lobbyPolling = on ? 1 : 0;
}
int32_t IsLobbyPolling() {
    return s.lobbyPolling;
}
void SetLinkSessionJoined(int32_t on) {
    s.linkSessionJoined = on ? 1 : 0;
}
int32_t IsLinkSessionJoined() {
    return s.linkSessionJoined;
}
void SetLinkSessionLost() {
    s.linkSessionLost = 1;
}
int32_t IsLinkSessionLost() {
    return s.linkSessionLost;
}
void ClearLinkSessionLost() {
    s.linkSessionLost = 0;
}
int32_t IsGridOrderFixed() {
    return s.gridOrderFixed;
}
int32_t IsRosterValid() {
    return s.rosterValid;
}

void ResetRoster() {
    s = RosterState{};
}

void ResetLobbyEntries() {
    for (LobbyEntry& e : s.lobbyEntries) e = LobbyEntry{{}, -1, 1, 2, 0, 0, 1.0f};
    s.lobbyEntryCount = 0;
}

void SetLobbyEntryCount(int32_t count) {
    s.lobbyEntryCount = count < 0 ? 0 : count < kLobbyEntryRows ? count : kLobbyEntryRows;
}

void SetLobbyEntry(int32_t row, const LobbyEntry& entry) {
    if (row >= 0 && row < kLobbyEntryRows) s.lobbyEntries[row] = entry;
}
