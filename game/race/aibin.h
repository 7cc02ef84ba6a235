// The computer drivers' data file. Today the personality of each car's computer driver, which the
// grid reads (qualifying class, launch range, name), and the grip bonus target of the computer cars,
// which the AI-line preparation may override; the file itself is not read yet, so both stay at 0.
#pragma once
#include <cstdint>

constexpr int32_t kAiBlockDrivers = 16;
constexpr int32_t kDriverNameSize = 16;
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

extern AiDriverEntry gAiDrivers[kAiBlockDrivers];
extern int32_t gAiGrip; // 16.16

void SetAiGrip(int32_t grip);
