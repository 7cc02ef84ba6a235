#include "game/linkup/roster.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/linkup/linklayer.h"
#include "platform/bytes.h"
#include "platform/extensions.h"

LobbyEntry gLobbyEntries[kLobbyEntryRows];
int32_t gLobbyEntryCount;

namespace {

static_assert(sizeof(GridOrder) == kGridOrderSize);
static_assert(offsetof(GridOrder, aGridSlot) == 36);

RosterEntry gRoster[kRosterRows];
int32_t gRosterCount;
GridOrder gGridOrder;
int32_t gGridOrderFixed;
int32_t gRosterValid;
int32_t gLinkSessionLost;
int32_t gLobbyPolling;
int32_t gLinkSessionJoined;
DPID gHostDpid;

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
    for (int32_t p = 0; p < gGridOrder.nCount && p < kRosterRows; ++p)
        if (gGridOrder.aDpid[p] == dpid) return p;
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
    for (int32_t j = 0; j < gLobbyEntryCount && j < kLobbyEntryRows; ++j) {
        const LobbyEntry& e = gLobbyEntries[j];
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
        RosterEntry& r = gRoster[row];
        r = RosterEntry{};
        r.nDpid = static_cast<int32_t>(id);
        r.nCar = e.nCar;
        r.nGearbox = e.nGearbox;
        r.nSensitivity = e.nSensitivity;
        CopyName(r.szName, e.szName);
        r.fFactor = e.fFactor;
        r.bActive = 1;
        r.bPaused = 0;
        if (host) gGridOrder.aDpid[row] = r.nDpid;
        ++count;
    }
    gGridOrder.nCount = count;
    gRosterCount = count;
    gRosterValid = 1;
    if (host) DrawGridOrder();
    AssignGridIndices();
}

void DrawGridOrder() {
    if (gGridOrderFixed) return;
    const int32_t count = gRosterCount;
    if (count <= 0 || count > kRosterRows) return;
    int32_t slots[kRosterRows];
    for (int32_t& s : slots) s = -1;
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
        if (gRoster[i].bActive) gGridOrder.aGridSlot[i] = static_cast<uint8_t>(slots[i]);
    gGridOrderFixed = 1;
}

void AssignGridIndices() {
    for (int32_t p = 0; p < gGridOrder.nCount && p < kRosterRows; ++p)
        for (int32_t row = 0; row < gRosterCount; ++row)
            if (gRoster[row].bActive && gRoster[row].nDpid == gGridOrder.aDpid[p]) {
                gRoster[row].nGridIndex = p;
                break;
            }
}

void CopyGridOrder(uint8_t out[kGridOrderSize]) {
    WriteGridOrder(gGridOrder, out);
}

int32_t ApplyGridOrder(const uint8_t bytes[kGridOrderSize]) {
    GridOrder g{};
    if (!ReadGridOrder(bytes, kGridOrderSize, &g) || !IsValidGridOrder(g)) return 0;
    gGridOrder = g;
    gRosterValid = 1;
    return 1;
}

const GridOrder& GetGridOrder() {
    return gGridOrder;
}

int32_t GetPlayerCount() {
    return gRosterCount;
}

int32_t IsRosterDpid(DPID id) {
    for (int32_t row = 0; row < gRosterCount; ++row)
        if (static_cast<DPID>(gRoster[row].nDpid) == id) return 1;
    return 0;
}

int32_t FindRosterRow(DPID id) {
    for (int32_t row = 0; row < gRosterCount; ++row)
        if (static_cast<DPID>(gRoster[row].nDpid) == id) return row;
    return 0;
}

int32_t GetPlayerDpid(int32_t row) {
    return ValidRow(row) ? gRoster[row].nDpid : 0;
}
const char* GetPlayerName(int32_t row) {
    return ValidRow(row) ? gRoster[row].szName : "";
}
int32_t GetPlayerCar(int32_t row) {
    return ValidRow(row) ? gRoster[row].nCar : 0;
}
int32_t GetPlayerGearbox(int32_t row) {
    return ValidRow(row) ? gRoster[row].nGearbox : 0;
}
int32_t GetPlayerSensitivity(int32_t row) {
    return ValidRow(row) ? gRoster[row].nSensitivity : 2;
}
int32_t GetPlayerGridIndex(int32_t row) {
    return ValidRow(row) ? gRoster[row].nGridIndex : 0;
}
int32_t GetPlayerFinishTime(int32_t row) {
    return ValidRow(row) ? gRoster[row].nFinishTime : 0;
}
int32_t IsPlayerActiveHuman(int32_t row) {
    return ValidRow(row) ? gRoster[row].bActive : 0;
}
int32_t IsPlayerPaused(int32_t row) {
    return ValidRow(row) ? gRoster[row].bPaused : 0;
}
float GetPlayerFactor(int32_t row) {
    return ValidRow(row) ? gRoster[row].fFactor : 0.0f;
}
void SetPlayerFinishTime(int32_t row, int32_t time) {
    if (ValidRow(row)) gRoster[row].nFinishTime = time;
}
void SetPlayerPaused(int32_t row, int32_t paused) {
    if (ValidRow(row)) gRoster[row].bPaused = paused;
}
void MarkPlayerInactive(int32_t row) {
    if (ValidRow(row)) gRoster[row].bActive = 0;
}
void MarkPlayerActive(int32_t row) {
    if (ValidRow(row)) gRoster[row].bActive = 1;
}

int32_t GetPlayerGridSlot(int32_t row) {
    if (!ValidRow(row)) return 0;
    const int32_t p = GridPosition(gRoster[row].nDpid);
    return p < 0 ? 0 : gGridOrder.aGridSlot[p];
}

void ResetRosterFinishTimes() {
    for (RosterEntry& r : gRoster) r.nFinishTime = 0;
}

void SetHostDpid(DPID id) {
    gHostDpid = id;
}
DPID GetHostDpid() {
    return gHostDpid;
}
void ResetLinkRosterFlags() {
    gGridOrderFixed = 0;
    gRosterValid = 0;
}
void SetLobbyPolling(int32_t on) {
    gLobbyPolling = on ? 1 : 0;
}
int32_t IsLobbyPolling() {
    return gLobbyPolling;
}
void SetLinkSessionJoined(int32_t on) {
    gLinkSessionJoined = on ? 1 : 0;
}
int32_t IsLinkSessionJoined() {
    return gLinkSessionJoined;
}
void SetLinkSessionLost() {
    gLinkSessionLost = 1;
}
int32_t IsLinkSessionLost() {
    return gLinkSessionLost;
}
void ClearLinkSessionLost() {
    gLinkSessionLost = 0;
}
int32_t IsGridOrderFixed() {
    return gGridOrderFixed;
}
int32_t IsRosterValid() {
    return gRosterValid;
}

void ClearRoster() {
    for (RosterEntry& r : gRoster) r = RosterEntry{};
    gRosterCount = 0;
    gGridOrder = GridOrder{};
    gGridOrderFixed = gRosterValid = gLinkSessionLost = gLobbyPolling = gLinkSessionJoined = 0;
    gHostDpid = 0;
    for (LobbyEntry& e : gLobbyEntries) e = LobbyEntry{};
    gLobbyEntryCount = 0;
}
