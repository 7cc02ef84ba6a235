/*
 * Keeps the random seed and an optional test calendar time, and takes other times from
 * GetTickCount and the host.
 */
#include "platform/win32/runtime.h"

#include <ctime>

#include "platform/win32/core.h"
#include "platform/win32/testing.h"

namespace {
int64_t gTestCalendarTime; // 0: the host's
} // namespace

void PlatformTestSetCalendarTime(int64_t seconds) {
    gTestCalendarTime = seconds;
}

namespace crt {

static uint32_t gSeed = 1;

void srand(unsigned int seed) {
    gSeed = seed;
}

int rand() {
    // Unsigned arithmetic wraps at 32 bits. Seed 1 becomes 2745024, whose upper half gives 41.
    gSeed = gSeed * 214013u + 2531011u;
    return static_cast<int>((gSeed >> 16) & 0x7FFF);
}

long clock() {
    return static_cast<long>(GetTickCount());
}

long time() {
    if (gTestCalendarTime) return static_cast<long>(gTestCalendarTime);
    return static_cast<long>(std::time(nullptr));
}

} // namespace crt
