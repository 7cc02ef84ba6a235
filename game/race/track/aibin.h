// The computer drivers' data file AIBIN.DAT, the first item of the configuration pack: 27 blocks of
// 16 driver personalities (one block per championship race and per difficulty of the other modes),
// the ten team names, the weather's grip and speed values of the computer cars and the three tables
// the drivers' random picks are drawn from. One block is loaded per race. The item is outside input:
// a short item or an out-of-range team or class refuses it; table lengths, launch ranges and names
// are brought within the format.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kAiBlocks = 27;
constexpr int32_t kAiBlockDrivers = 16;
constexpr int32_t kTeamNames = 10;
constexpr int32_t kTeamNameSize = 10;
constexpr int32_t kDriverNameSize = 16;
constexpr int32_t kPickTableMax = 100;
constexpr int32_t kAiClassMax = 8;

// 40 bytes on disk; entry i of the chosen block belongs to car i.
struct AiDriverEntry {
    char szName[kDriverNameSize];
    uint8_t byTeam; // 0-9
    uint8_t byReserved;
    uint8_t byClass;            // qualifying class 1-8, 0 counts as 1
    uint8_t byDecisionInterval; // decides every value + 1 ticks
    uint8_t byLaunchRange;      // launch delay 1 .. value ticks; at least 1
    uint8_t byPlusPicks;        // BRAKE_OVER draws from the plus table
    uint8_t byMinusPicks;       // BRAKE_OVER draws from the minus table
    uint8_t byBestOffsetPicks;
    uint8_t byOverOffsetPicks;
    uint8_t abyReserved[3];
    int32_t nThrottle;     // 16.16, 0-1.0
    int32_t nOvertakeBias; // 16.16 speed bias in the RED state while overtaking
    int32_t nRedBias;      // 16.16 speed bias in the RED state otherwise
};
static_assert(sizeof(AiDriverEntry) == 40);
static_assert(__builtin_offsetof(AiDriverEntry, byTeam) == 16);
static_assert(__builtin_offsetof(AiDriverEntry, byClass) == 18);
static_assert(__builtin_offsetof(AiDriverEntry, byLaunchRange) == 20);
static_assert(__builtin_offsetof(AiDriverEntry, byOverOffsetPicks) == 24);
static_assert(__builtin_offsetof(AiDriverEntry, nThrottle) == 28);
static_assert(__builtin_offsetof(AiDriverEntry, nOvertakeBias) == 32);
static_assert(__builtin_offsetof(AiDriverEntry, nRedBias) == 36);

// Offsets in the item.
constexpr size_t kAiBinTeamNames = 4;
constexpr size_t kAiBinWetBias = 104;
constexpr size_t kAiBinBlocks = 124;
constexpr size_t kAiBinBlockSize = sizeof(AiDriverEntry) * kAiBlockDrivers; // 640
constexpr size_t kAiBinTableLengths = kAiBinBlocks + kAiBinBlockSize * kAiBlocks;
constexpr size_t kAiBinTables = kAiBinTableLengths + 12;
static_assert(kAiBinTableLengths == 17404 && kAiBinTables == 17416);

// Filled by the race's load from AIBIN.DAT and kept until the next; the players' cars take the
// players' names over it and the AI line's preparation may set the grip.
struct AiBinLoad {
    AiDriverEntry drivers[kAiBlockDrivers]{};
    char teamNames[kTeamNames][kTeamNameSize]{};
    int16_t minusTable[kPickTableMax]{};
    int16_t plusTable[kPickTableMax]{};
    int16_t offsetTable[kPickTableMax]{};
    int32_t minusCount = 0, plusCount = 0, offsetCount = 0;
    int32_t grip = 0;      // 16.16; the AI-line preparation may override it
    int32_t speedBias = 0; // 16.16, taken from every computer driver's speed bias
};
extern const AiBinLoad& gAiBin;

// The block of the race: single race 24-26 by difficulty, a championship its race number, time trial
// and link-up 26. A block of 27 or more loads no drivers.
int32_t ChooseAiBinBlock();
// Checks the item and fills the loaded state from block and the weather (1-5). Answers null, or the
// fault and changes nothing.
const char* ReadAiBin(const void* item, size_t size, int32_t block, int32_t weather);
// Reads the current item of the open configuration pack; a bad or missing item is fatal. Then
// CopyPlayerNames.
void LoadAiBin();
// With the player-names toggle on, the cars that have a player take the players' names in car order.
void CopyPlayerNames();

void SetAiGrip(int32_t grip);
// Car's entry takes the name, cut to a player name's length; a car outside the block is passed over.
void NameAiDriver(int32_t car, const char* name);
