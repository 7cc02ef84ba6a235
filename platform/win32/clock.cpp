/*
 * Provides the Win32 timing calls from a single clock that is either real or virtual. Every call
 * goes through TheClock, whose first use picks the mode and sets the zero point. Readings meant
 * for the program use PlatformClockRead, which moves virtual time on, while waits compute their
 * target from PlatformClockPeek.
 */
#include "platform/win32/clock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/core.h"
#include "platform/win32/testing.h"

namespace {

// Atomic, so that a stand-in's own thread (audio) may read the clock while the program runs.
struct Clock {
    std::atomic<int> isVirtual{0};
    std::atomic<uint64_t> virtualCounts{0};
    std::atomic<uint64_t> step{kPlatformVirtualStep};
    std::atomic<uint64_t> realStart{0};
};

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

Clock& TheClock() {
    static Clock* clock = [] {
        Clock* c = new Clock; // kept to the end: a late reading from anywhere still finds it
        const char* mode = std::getenv("PLATFORM_CLOCK");
        // Any value but "virtual", or none, selects the real clock.
        c->isVirtual = mode && std::strcmp(mode, "virtual") == 0;
        c->realStart = MonotonicNanoseconds();
        return c;
    }();
    return *clock;
}

uint64_t RealCounts(const Clock& c) {
    // 128 bits are needed: nanoseconds times 1193182 would overflow 64 bits after about 4.3 hours.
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
    uint64_t step = c.step;
    // fetch_add returns the old count, so adding the step gives this reading's own value, and
    // concurrent readers get different ones.
    return c.virtualCounts.fetch_add(step) + step;
}

uint64_t PlatformClockPeek() {
    Clock& c = TheClock();
    return c.isVirtual ? c.virtualCounts.load() : RealCounts(c);
}

void PlatformClockWaitUntil(uint64_t counts) {
    Clock& c = TheClock();
    if (c.isVirtual) {
        uint64_t now = c.virtualCounts;
        // A failed exchange reloads now, so the loop ends if another thread has already passed the
        // target; time is never set back here.
        while (counts > now && !c.virtualCounts.compare_exchange_weak(now, counts)) {
        }
        return;
    }
    for (;;) {
        uint64_t now = RealCounts(c);
        if (now >= counts) return;
        // The extra nanosecond makes up for the division rounding down: one count is 838 + 1 ns. A
        // sleep cut short by a signal just goes round again.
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
    // On the virtual clock each call adds 100 counts by default, so a polling loop sees a new
    // millisecond about every 12 calls.
    return static_cast<DWORD>(PlatformMillisecondsFromCounts(PlatformClockRead()));
}

void Sleep(DWORD milliseconds) {
    PlatformClockWaitUntil(PlatformClockPeek() + PlatformCountsFromMilliseconds(milliseconds));
}

// Also restores the default step, so PlatformTestClockSetStep has to come afterwards. start
// applies to the virtual clock alone; the real one restarts at 0.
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
