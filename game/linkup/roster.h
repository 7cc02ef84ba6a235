// The players of a link-up race: one row each, the local player in row 0, and the host's grid order
// that gives every player the same car index and grid slot on every machine. Also the link flags
// the front end, the lobby and the race share.
#pragma once
#include <cstdint>

#include "platform/dplay.h"

constexpr int32_t kRosterRows = 8;
constexpr int32_t kLobbyEntryRows = 8;  // the session admits eight players
constexpr int32_t kRosterNameRoom = 16; // the player list's short name and its terminator
constexpr uint32_t kGridOrderSize = 44;

struct RosterEntry {
    int32_t nDpid;
    int32_t nCar;
    int32_t nGearbox;
    char szName[kRosterNameRoom];
    int32_t nGridIndex; // the car index the player drives
    int32_t nSensitivity;
    int32_t bActive; // a human still taking part
    int32_t bPaused;
    float fFactor;
    int32_t nFinishTime; // hundredths, 0 none
};

// On the wire (44 bytes, little-endian): +0 count, +4 eight DPIDs in the host's order, host first,
// +36 eight grid slots, one per position.
struct GridOrder {
    int32_t nCount;
    int32_t aDpid[kRosterRows];
    uint8_t aGridSlot[kRosterRows];
};

// What the waiting room knows of each listed player, in the player list's order; until its status
// arrives, no car.
struct LobbyEntry {
    char szName[kRosterNameRoom]{};
    int32_t nCar = -1;
    int32_t nGearbox = 1;
    int32_t nSensitivity = 2;
    int32_t bReady = 0;
    int32_t bStatusValid = 0;
    float fFactor = 1.0f;
};
// A waiting room's entries: each listed player with no car yet, none listed.
struct LobbyList {
    LobbyEntry entries[kLobbyEntryRows]{};
    int32_t count = 0;
};
// Read-only: the lobby writes it through the calls below.
extern const LobbyList& gLobby;
// Every entry to a waiting room's defaults (no car yet) and none listed.
void ResetLobbyEntries();
void SetLobbyEntryCount(int32_t count); // kept to 0-kLobbyEntryRows
void SetLobbyEntry(int32_t row, const LobbyEntry& entry);

void BuildRoster();
void DrawGridOrder();
void AssignGridIndices();
void CopyGridOrder(uint8_t out[kGridOrderSize]);
// A grid order from the host: taken only when it holds 1-8 distinct non-zero players, this machine
// among them, on a permutation of the first slots; 1 taken, 0 refused (nothing changes).
int32_t ApplyGridOrder(const uint8_t bytes[kGridOrderSize]);
int32_t ReadGridOrder(const uint8_t* bytes, uint32_t size, GridOrder* out);
void WriteGridOrder(const GridOrder& order, uint8_t out[kGridOrderSize]);
const GridOrder& GetGridOrder();

int32_t GetPlayerCount();
int32_t IsRosterDpid(DPID id);
int32_t FindRosterRow(DPID id); // 0 when none: test IsRosterDpid first
int32_t GetPlayerDpid(int32_t row);
const char* GetPlayerName(int32_t row);
int32_t GetPlayerCar(int32_t row);
int32_t GetPlayerGearbox(int32_t row);
int32_t GetPlayerSensitivity(int32_t row);
int32_t GetPlayerGridIndex(int32_t row);
int32_t GetPlayerFinishTime(int32_t row);
int32_t IsPlayerActiveHuman(int32_t row);
int32_t IsPlayerPaused(int32_t row);
float GetPlayerFactor(int32_t row);
void SetPlayerFinishTime(int32_t row, int32_t time);
void SetPlayerPaused(int32_t row, int32_t paused);
void MarkPlayerInactive(int32_t row);
void MarkPlayerActive(int32_t row);
int32_t GetPlayerGridSlot(int32_t row);
void ResetRosterFinishTimes();

void SetHostDpid(DPID id);
DPID GetHostDpid();
void ResetLinkRosterFlags();
void SetLobbyPolling(int32_t on);
int32_t IsLobbyPolling();
void SetLinkSessionJoined(int32_t on);
int32_t IsLinkSessionJoined();
void SetLinkSessionLost();
int32_t IsLinkSessionLost();
void ClearLinkSessionLost();
int32_t IsGridOrderFixed();
int32_t IsRosterValid();
// No rows, no grid, every flag clear and no lobby entries: a machine that never joined a session.
// Leaving a session ends here.
void ResetRoster();
