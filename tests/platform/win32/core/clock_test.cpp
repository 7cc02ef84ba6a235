#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"

namespace {

uint64_t Counter() {
    LARGE_INTEGER c;
    EXPECT_TRUE(QueryPerformanceCounter(&c));
    return uint64_t(c.QuadPart);
}

TEST(Clock, TheCounterRunsAtTheTimerFrequency) {
    LARGE_INTEGER f;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1193182);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(Clock, EveryVirtualReadingStepsTheOneClock) {
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(1193);
    EXPECT_EQ(Counter(), 1193u);
    EXPECT_EQ(Counter(), 2386u);
    // The tick count and the runtime clock read the same clock and step it too.
    EXPECT_EQ(GetTickCount(), 2u); // 3579 counts
    EXPECT_EQ(crt::clock(), 3);    // 4772 counts
    EXPECT_EQ(Counter(), 5965u);
    PlatformTestClockJump(1193182);
    EXPECT_EQ(Counter(), 1193182u + 7158u);
}

TEST(Clock, SleepOnTheVirtualClockPassesTimeWithoutWaiting) {
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(1);
    // An hour of sleep: the test would time out if it were real.
    Sleep(3600u * 1000u);
    EXPECT_EQ(Counter(), 3600ull * 1193182u + 1u);
    EXPECT_EQ(GetTickCount(), 3600u * 1000u);
}

TEST(Clock, TheLow32BitsWrapAndDifferencesStayTrue) {
    // Start just below 2^32 counts (an hour at this frequency).
    PlatformTestClockSetVirtual(1, 0xFFFFFF00u);
    PlatformTestClockSetStep(0x80);
    uint32_t before = uint32_t(Counter());
    uint32_t a = uint32_t(Counter());
    uint32_t b = uint32_t(Counter());
    EXPECT_LT(a, before); // the low part wrapped
    EXPECT_EQ(uint32_t(a - before), 0x80u);
    EXPECT_EQ(uint32_t(b - before), 0x100u);
    LARGE_INTEGER whole;
    QueryPerformanceCounter(&whole);
    EXPECT_EQ(whole.u.HighPart, 1);
}

TEST(Clock, TheRealClockNeverRunsBackwards) {
    PlatformTestClockSetVirtual(0, 0);
    uint64_t last = Counter();
    DWORD lastTick = GetTickCount();
    for (int i = 0; i < 1000; i++) {
        uint64_t now = Counter();
        DWORD tick = GetTickCount();
        ASSERT_GE(now, last);
        ASSERT_GE(tick, lastTick);
        last = now;
        lastTick = tick;
    }
}

// The game's frame wait: it polls the counter and the message queue until a frame period (a
// thirtieth of a second) has passed. Under the virtual clock the polls are exactly those of a busy
// wait and never rest; under the real clock the empty queue rests between polls, so a frame takes a
// few hundred polls at most where a busy wait takes many thousands.
TEST(Clock, AFrameWaitRestsBetweenEmptyPollsOnlyOnTheRealClock) {
    constexpr uint64_t kPeriod = 1193182 / 30;
    constexpr int kFrames = 3;
    for (int isVirtual : {1, 0}) {
        SCOPED_TRACE(isVirtual ? "virtual" : "real");
        PlatformTestResetWindows();
        PlatformTestClockSetVirtual(isVirtual, 0);
        uint64_t mark = Counter();
        int polls = 0;
        for (int frame = 0; frame < kFrames; frame++) {
            uint64_t now;
            do {
                now = Counter();
                MSG m;
                if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
                polls++;
            } while (now - mark < kPeriod);
            mark = now;
        }
        if (isVirtual) {
            // Each reading steps the clock by 100 counts: 398 readings a frame, whatever the machine.
            EXPECT_EQ(polls, kFrames * int((kPeriod + kPlatformVirtualStep - 1) / kPlatformVirtualStep));
            EXPECT_EQ(PlatformTestPollRests(), 0);
        } else {
            EXPECT_GE(PlatformTestPollRests(), kFrames);
            EXPECT_LT(polls, kFrames * 1000);
        }
    }
    PlatformTestResetWindows();
}

TEST(Clock, TheRuntimeRandomNumbersAreTheGamesOwn) {
    crt::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(crt::rand(), e);
    crt::srand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; i++) {
        int r = crt::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

} // namespace
