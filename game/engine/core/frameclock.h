// The frame clock: once per race frame, the length of the last frame in ticks of 1/25 s as the
// 16.16 frame delta by which every per-tick rate is scaled, its reciprocal, and the two-step flag
// that asks for a second update after a long frame. Measured from the performance counter.
#pragma once
#include <cstdint>

constexpr int32_t FRAME_DELTA_ONE = 0x10000;             // 1 tick
constexpr int32_t FRAME_DELTA_LIMIT = 0x18000;           // 1.5 ticks
constexpr int32_t FRAME_DELTA_HALF_RATE_LIMIT = 0x30000; // 3.0 ticks

// What each race's start sets: its first update takes the mark, and until a frame is measured the
// race steps by one tick. The delta and inverse are as measured, before the half-rate toggle; a
// frame of no counts keeps them.
struct FrameMeasure {
    int32_t restart = 1; // the next update is the first of a race
    int32_t delta = FRAME_DELTA_ONE;
    int32_t inverse = FRAME_DELTA_ONE;
};

// What the clock shows, for the life of the process: each race's start measures it afresh.
struct FrameClockShared {
    uint32_t countsPerTick = 0;             // low 32 bits of the counter frequency / 25
    uint32_t mark = 0;                      // low 32 bits of the counter at the previous update
    FrameMeasure measure{.restart = 0};     // no race has started yet
    int32_t delta = FRAME_DELTA_ONE;        // 16.16 ticks, at most 1.5 (3.0 at half rate)
    int32_t deltaInverse = FRAME_DELTA_ONE; // 1 / delta
    int32_t twoSteps = 0;                   // the last frame took more than 1.5 ticks
};
extern const FrameClockShared& gFrameClock;

void InitFrameClock();
void UpdateFrameClock();
// A fixed delta for 30, 20 or 15 frames a second (anything else 1.0); answers the inverse.
int32_t SetFixedFrameRate(int framesPerSecond);

// A step of the caller's choosing, as the simulation's tests and bench pin it; the next update
// measures again.
void SetFrameStep(int32_t delta, int32_t inverse);

// The half-rate reward toggle applies while this answers nonzero: the race installs a query of
// its toggle outside demonstration races. Null (the start) means off.
void SetFrameClockHalfRateQuery(int (*halfRateOn)());

// The clock's work on given counter values; InitFrameClock and UpdateFrameClock pass the
// platform's frequency and readings.
void InitFrameClockFrom(uint32_t frequencyLow);
void UpdateFrameClockFrom(uint32_t reading);
