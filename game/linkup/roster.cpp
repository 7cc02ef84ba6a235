/*
 * Keeps the players of a link-up session and the order they start in. BuildRoster turns the ready
 * entries of the waiting room's list into rows with the local player in row 0, so the same player
 * can have different rows on different machines. The grid order is therefore keyed by DPID: the
 * host fills it and draws the slots, ApplyGridOrder takes one in as bytes, and AssignGridIndices
 * links it back to the rows. All of it lives in one static record, so ResetRoster clears
 * everything at once.
 */
#include "game/linkup/roster.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/linkup/linklayer.h"
#include "platform/bytes.h"
#include "platform/extensions.h"

namespace {

static_assert(sizeof(GridOrder) == kGridOrderSize);
// A four-byte count and eight four-byte DPIDs come first, 4 + 8 * 4 = 36, the offset
// WriteGridOrder copies the slots to.
static_assert(offsetof(GridOrder, aGridSlot) == 36);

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

// The waiting room's list, the front end's flags and the session's players, which the roster's reset
// clears together.
struct RosterModule {
    LobbyList lobby{};
    RosterFlags flags{};
    RosterSession session{};
};
RosterModule s;

} // namespace
// ResetRoster and ResetLobbyEntries assign over the list in place, so this reference stays good
// across both.
constinit const LobbyList& gLobby = s.lobby;

namespace {

// Tests the table's bounds, not rosterCount: a row past the count passes and reads whatever the
// table holds there.
bool ValidRow(int32_t row) {
    return row >= 0 && row < kRosterRows;
}

void CopyName(char out[kRosterNameRoom], const char* name) {
    std::memset(out, 0, kRosterNameRoom);
    if (!name) return;
    // Stops one short of the room, so the zero fill above leaves a terminator even after a name
    // that was cut.
    for (int32_t i = 0; i < kRosterNameRoom - 1 && name[i]; ++i) out[i] = name[i];
}

// The grid order's position of a DPID, -1 when it is not there.
int32_t GridPosition(int32_t dpid) {
    for (int32_t p = 0; p < s.session.gridOrder.nCount && p < kRosterRows; ++p)
        if (s.session.gridOrder.aDpid[p] == dpid) return p;
    return -1;
}

// Accepts an order only when its DPIDs are non-zero and distinct, the local player is among them
// and the slots are a permutation of 0 to nCount - 1.
bool IsValidGridOrder(const GridOrder& g) {
    if (g.nCount < 1 || g.nCount > kRosterRows) return false;
    bool local = false;
    uint32_t slots = 0;
    for (int32_t p = 0; p < g.nCount; ++p) {
        if (g.aDpid[p] == 0 || g.aGridSlot[p] >= g.nCount) return false;
        for (int32_t q = 0; q < p; ++q)
            if (g.aDpid[q] == g.aDpid[p]) return false;
        // One bit per slot, the slot already checked to be below nCount. Slots 2, 0, 1 give 4 + 1
        // + 2 = 7 = (1 << 3) - 1; slots 0, 0, 1 give only 3 and are refused.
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
    // Checked once, after the last field; on failure the caller's order is left untouched. The
    // values themselves are judged by IsValidGridOrder.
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

// Ready entries B, local, C become rows 1, 0, 2. It overwrites the grid order's count on every
// machine but its DPIDs only on the host.
void BuildRoster() {
    const DPID local = GetLocalDpid();
    const bool host = gpGameInfo && gpGameInfo->bLinkHost;
    int32_t count = 0;
    int32_t next = 1;
    bool localSeen = false;
    for (int32_t j = 0; j < s.lobby.count && j < kLobbyEntryRows; ++j) {
        const LobbyEntry& e = s.lobby.entries[j];
        if (!e.bReady) continue;
        // Takes the list position j, not the row, since entries that are not ready are skipped.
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
        RosterEntry& r = s.session.roster[row];
        // Clears what an earlier player left in the row, such as a finish time.
        r = RosterEntry{};
        r.nDpid = static_cast<int32_t>(id);
        r.nCar = e.nCar;
        r.nGearbox = e.nGearbox;
        r.nSensitivity = e.nSensitivity;
        CopyName(r.szName, e.szName);
        r.fFactor = e.fFactor;
        r.bActive = 1;
        r.bPaused = 0;
        // On the host a player's grid position equals the row, which DrawGridOrder relies on when
        // it stores slots by row.
        if (host) s.session.gridOrder.aDpid[row] = r.nDpid;
        ++count;
    }
    s.session.gridOrder.nCount = count;
    s.session.rosterCount = count;
    s.flags.rosterValid = 1;
    // The draw reads rosterCount and bActive, so it has to follow the loop and the counts.
    if (host) DrawGridOrder();
    AssignGridIndices();
}

// Draws once: later calls keep the slots until the flags are reset. A count out of range returns
// without fixing anything, so a later call can still draw.
void DrawGridOrder() {
    if (s.flags.gridOrderFixed) return;
    const int32_t count = s.session.rosterCount;
    if (count <= 0 || count > kRosterRows) return;
    int32_t slots[kRosterRows];
    // -1 matches no draw, so slots not yet filled never count as used.
    for (int32_t& slot : slots) slot = -1;
    (void)(crt::rand() % count); // thrown away, as every machine's generator did before
    for (int32_t i = 0; i < count; ++i) {
        int32_t r;
        bool used;
        // Draws again until the slot is new. With three players, draws of 2, 2, 0, 1 give slots 2,
        // 0, 1. It can end because fewer than count slots are taken at each step.
        do {
            r = crt::rand() % count;
            used = false;
            for (int32_t k = 0; k < count; ++k) used = used || slots[k] == r;
        } while (used);
        slots[i] = r;
    }
    for (int32_t i = 0; i < count; ++i)
        if (s.session.roster[i].bActive) s.session.gridOrder.aGridSlot[i] = static_cast<uint8_t>(slots[i]);
    s.flags.gridOrderFixed = 1;
}

// Stores the position in the order, not the slot. ApplyGridOrder does not call this, so indices
// follow a newly applied order only after another call; a player not in the order keeps the old
// index.
void AssignGridIndices() {
    for (int32_t p = 0; p < s.session.gridOrder.nCount && p < kRosterRows; ++p)
        for (int32_t row = 0; row < s.session.rosterCount; ++row)
            if (s.session.roster[row].bActive &&
                s.session.roster[row].nDpid == s.session.gridOrder.aDpid[p]) {
                s.session.roster[row].nGridIndex = p;
                break;
            }
}

void CopyGridOrder(uint8_t out[kGridOrderSize]) {
    WriteGridOrder(s.session.gridOrder, out);
}

// All or nothing: a refused order leaves the current one and the flags as they were.
int32_t ApplyGridOrder(const uint8_t bytes[kGridOrderSize]) {
    GridOrder g{};
    if (!ReadGridOrder(bytes, kGridOrderSize, &g) || !IsValidGridOrder(g)) return 0;
    s.session.gridOrder = g;
    s.flags.rosterValid = 1;
    return 1;
}

const GridOrder& GetGridOrder() {
    return s.session.gridOrder;
}

int32_t GetPlayerCount() {
    return s.session.rosterCount;
}

// Players marked inactive still match, as their rows stay in place.
int32_t IsRosterDpid(DPID id) {
    for (int32_t row = 0; row < s.session.rosterCount; ++row)
        if (static_cast<DPID>(s.session.roster[row].nDpid) == id) return 1;
    return 0;
}

// An unknown id also gives 0, the local player's row; IsRosterDpid tells the two apart.
int32_t FindRosterRow(DPID id) {
    for (int32_t row = 0; row < s.session.rosterCount; ++row)
        if (static_cast<DPID>(s.session.roster[row].nDpid) == id) return row;
    return 0;
}

int32_t GetPlayerDpid(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nDpid : 0;
}
const char* GetPlayerName(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].szName : "";
}
int32_t GetPlayerCar(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nCar : 0;
}
int32_t GetPlayerGearbox(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nGearbox : 0;
}
int32_t GetPlayerSensitivity(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nSensitivity : 2;
}
int32_t GetPlayerGridIndex(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nGridIndex : 0;
}
int32_t GetPlayerFinishTime(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].nFinishTime : 0;
}
int32_t IsPlayerActiveHuman(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].bActive : 0;
}
int32_t IsPlayerPaused(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].bPaused : 0;
}
float GetPlayerFactor(int32_t row) {
    return ValidRow(row) ? s.session.roster[row].fFactor : 0.0f;
}
void SetPlayerFinishTime(int32_t row, int32_t time) {
    if (ValidRow(row)) s.session.roster[row].nFinishTime = time;
}
void SetPlayerPaused(int32_t row, int32_t paused) {
    if (ValidRow(row)) s.session.roster[row].bPaused = paused;
}
// The row and rosterCount stay, so the other players' row numbers do not shift.
void MarkPlayerInactive(int32_t row) {
    if (ValidRow(row)) s.session.roster[row].bActive = 0;
}
void MarkPlayerActive(int32_t row) {
    if (ValidRow(row)) s.session.roster[row].bActive = 1;
}

// Goes from row to DPID to grid position to slot. The fallback 0 is also a real slot.
int32_t GetPlayerGridSlot(int32_t row) {
    if (!ValidRow(row)) return 0;
    const int32_t p = GridPosition(s.session.roster[row].nDpid);
    return p < 0 ? 0 : s.session.gridOrder.aGridSlot[p];
}

void ResetRosterFinishTimes() {
    for (RosterEntry& r : s.session.roster) r.nFinishTime = 0;
}

void SetHostDpid(DPID id) {
    s.session.hostDpid = id;
}
DPID GetHostDpid() {
    return s.session.hostDpid;
}
// Lets the host's next BuildRoster draw a new grid; the players and the order itself remain.
void ResetLinkRosterFlags() {
    s.flags = {};
}
void SetLobbyPolling(int32_t on) {
    s.session.lobbyPolling = on ? 1 : 0;
}
int32_t IsLobbyPolling() {
    return s.session.lobbyPolling;
}
void SetLinkSessionJoined(int32_t on) {
    s.session.linkSessionJoined = on ? 1 : 0;
}
int32_t IsLinkSessionJoined() {
    return s.session.linkSessionJoined;
}
void SetLinkSessionLost() {
    s.session.linkSessionLost = 1;
}
int32_t IsLinkSessionLost() {
    return s.session.linkSessionLost;
}
void ClearLinkSessionLost() {
    s.session.linkSessionLost = 0;
}
int32_t IsGridOrderFixed() {
    return s.flags.gridOrderFixed;
}
int32_t IsRosterValid() {
    return s.flags.rosterValid;
}

void ResetRoster() {
    s = {};
}

void ResetLobbyEntries() {
    s.lobby = {};
}

// Clamped to the table, so loops over the list stay inside it.
void SetLobbyEntryCount(int32_t count) {
    s.lobby.count = count < 0 ? 0 : count < kLobbyEntryRows ? count : kLobbyEntryRows;
}

void SetLobbyEntry(int32_t row, const LobbyEntry& entry) {
    if (row >= 0 && row < kLobbyEntryRows) s.lobby.entries[row] = entry;
}
