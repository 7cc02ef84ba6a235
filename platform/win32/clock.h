// The one clock behind the performance counter, the tick count and the runtime's millisecond clock.
// PLATFORM_CLOCK=real reads CLOCK_MONOTONIC; PLATFORM_CLOCK=virtual keeps a counter of its own that
// every reading advances by a small fixed step, that Sleep advances without sleeping, and that a wait
// for a message jumps to the next scripted event, so a run repeats exactly on any machine. Both count
// from 0 at the first use, at 1,193,182 counts a second.
#pragma once
#include <cstdint>

constexpr uint64_t kPlatformCounterFrequency = 1193182;
// Advance of the virtual clock at each reading unless a test sets another: about 84 microseconds.
constexpr uint64_t kPlatformVirtualStep = 100;

int PlatformClockIsVirtual();
// A reading, as the programs see it (the virtual clock steps on).
uint64_t PlatformClockRead();
// The clock now, without stepping it: for the platform's own bookkeeping.
uint64_t PlatformClockPeek();
// Lets the clock reach `counts`: the virtual clock jumps there, the real one is waited for.
void PlatformClockWaitUntil(uint64_t counts);

inline uint64_t PlatformCountsFromMilliseconds(uint64_t ms) {
    return ms * kPlatformCounterFrequency / 1000u;
}
inline uint64_t PlatformMillisecondsFromCounts(uint64_t counts) {
    return counts / kPlatformCounterFrequency * 1000u +
           counts % kPlatformCounterFrequency * 1000u / kPlatformCounterFrequency;
}
