#include "platform/win32/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/core.h"
#include "platform/win32/testing.h"

namespace {

struct Clock {
    int ready;
    int isVirtual;
    uint64_t virtualCounts;
    uint64_t step;
    uint64_t realStart;
};
Clock gClock;

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

Clock& TheClock() {
    if (!gClock.ready) {
        const char* mode = std::getenv("PLATFORM_CLOCK");
        gClock.isVirtual = mode && std::strcmp(mode, "virtual") == 0;
        gClock.step = kPlatformVirtualStep;
        gClock.realStart = MonotonicNanoseconds();
        gClock.ready = 1;
    }
    return gClock;
}

uint64_t RealCounts(const Clock& c) {
    unsigned __int128 ns = MonotonicNanoseconds() - c.realStart;
    return static_cast<uint64_t>(ns * kPlatformCounterFrequency / 1000000000u);
}

} // namespace

int PlatformClockIsVirtual() {
    return TheClock().isVirtual;
}

uint64_t PlatformClockRead() {
    Clock& c = TheClock();
    if (!c.isVirtual) return RealCounts(c);
    c.virtualCounts += c.step;
    return c.virtualCounts;
}

uint64_t PlatformClockPeek() {
    Clock& c = TheClock();
    return c.isVirtual ? c.virtualCounts : RealCounts(c);
}

void PlatformClockWaitUntil(uint64_t counts) {
    Clock& c = TheClock();
    if (c.isVirtual) {
        if (counts > c.virtualCounts) c.virtualCounts = counts;
        return;
    }
    for (;;) {
        uint64_t now = RealCounts(c);
        if (now >= counts) return;
        uint64_t ns = (counts - now) * 1000000000u / kPlatformCounterFrequency + 1;
        timespec ts{static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
        nanosleep(&ts, nullptr);
    }
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = static_cast<LONGLONG>(PlatformClockRead());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kPlatformCounterFrequency;
    return TRUE;
}

DWORD GetTickCount() {
    return static_cast<DWORD>(PlatformMillisecondsFromCounts(PlatformClockRead()));
}

void Sleep(DWORD milliseconds) {
    PlatformClockWaitUntil(PlatformClockPeek() + PlatformCountsFromMilliseconds(milliseconds));
}

void PlatformTestClockSetVirtual(int isVirtual, uint64_t start) {
    Clock& c = TheClock();
    c.isVirtual = isVirtual;
    c.virtualCounts = start;
    c.step = kPlatformVirtualStep;
    c.realStart = MonotonicNanoseconds();
}

void PlatformTestClockSetStep(uint64_t step) {
    TheClock().step = step;
}

void PlatformTestClockJump(uint64_t counts) {
    TheClock().virtualCounts += counts;
}
