// The frame clock fed with counter readings. At 1,638,400 counts a second a tick is 65536 counts,
// so an elapsed count is the frame length in 16.16 ticks. Inverses are 2^32 / delta, worked by hand.
#include "game/engine/core/frameclock.h"
#include "game/engine/core/testing.h"

#include <gtest/gtest.h>

#include "platform/win32/core.h"

namespace {

constexpr uint32_t kFrequency = 1638400;

int HalfRateOn() {
    return 1;
}
int HalfRateOff() {
    return 0;
}

// Arms the clock, takes its first reading at start and measures one frame of the given length.
void MeasureOneFrame(uint32_t start, uint32_t elapsed) {
    InitFrameClockFrom(kFrequency);
    UpdateFrameClockFrom(start);
    UpdateFrameClockFrom(start + elapsed);
}

// Every test starts without the half-rate toggle.
class FrameClock : public ::testing::Test {
protected:
    void SetUp() override { SetFrameClockHalfRateQuery(nullptr); }
    void TearDown() override { SetFrameClockHalfRateQuery(nullptr); }
};

struct FrameCase {
    uint32_t elapsed;
    int32_t delta, inverse, twoSteps;
};

} // namespace

TEST_F(FrameClock, LimitsTheFrameAndAsksForASecondStep) {
    const FrameCase cases[] = {
        {0xD555, 0xD555, 0x13333, 0}, // 2/60 s: 0.833 ticks
        {0x10000, 0x10000, 0x10000, 0},
        {0x18000, 0x18000, 0xAAAA, 0},    // exactly 1.5: one step
        {0x18001, 0xC000, 0x15555, 1},    // one count more: halved (toward zero), two steps
        {0x30000, 0x18000, 0xAAAA, 1},    // 3.0 halved
        {0x30001, 0x18000, 0xAAAA, 1},    // beyond 3.0: 1.5
        {0xA0000, 0x18000, 0xAAAA, 1},    // 10 ticks
        {0xFFFFFFFF, 0x18000, 0xAAAA, 1}, // the longest frame the low 32 bits can tell
        {3, 3, 1431655765, 0},
        {2, 2, INT32_MAX, 0}, // 2^31 does not fit: the inverse stops at int32's end
        {1, 1, INT32_MAX, 0},
    };
    for (const FrameCase& c : cases) {
        MeasureOneFrame(1000, c.elapsed);
        EXPECT_EQ(gFrameClock.delta, c.delta) << c.elapsed;
        EXPECT_EQ(gFrameClock.deltaInverse, c.inverse) << c.elapsed;
        EXPECT_EQ(gFrameClock.twoSteps, c.twoSteps) << c.elapsed;
        EXPECT_EQ(gFrameClock.mark, 1000 + c.elapsed) << c.elapsed;
    }
}

TEST_F(FrameClock, CountsAcrossAWrapOfTheLowBits) {
    const uint32_t starts[] = {0xFFFFFFFFu, 0xFFFF8000u, 0xFFFFFFFFu - 0xD554u};
    for (uint32_t start : starts) {
        MeasureOneFrame(start, 0xD555); // the second reading lies past 2^32
        EXPECT_LT(gFrameClock.mark, start);
        EXPECT_EQ(gFrameClock.delta, 0xD555) << start;
        EXPECT_EQ(gFrameClock.deltaInverse, 0x13333) << start;
    }
}

TEST_F(FrameClock, FirstUpdateAfterInitReportsOneTick) {
    MeasureOneFrame(0, 0x50000); // a long frame sets the two-step flag
    ASSERT_EQ(gFrameClock.twoSteps, 1);
    ASSERT_EQ(gFrameClock.delta, 0x18000);
    InitFrameClockFrom(kFrequency);
    EXPECT_EQ(gFrameClock.measure.restart, 1);
    // The next race's first frame steps before the clock's first update: by one tick.
    EXPECT_EQ(gFrameClock.delta, 0x10000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x10000);
    UpdateFrameClockFrom(0x7FFFFFFF); // whatever time has passed since
    EXPECT_EQ(gFrameClock.delta, 0x10000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x10000);
    EXPECT_EQ(gFrameClock.twoSteps, 1); // kept
    EXPECT_EQ(gFrameClock.measure.restart, 0);
    EXPECT_EQ(gFrameClock.mark, 0x7FFFFFFFu);
    UpdateFrameClockFrom(0x7FFFFFFF + 0x8000u);
    EXPECT_EQ(gFrameClock.delta, 0x8000);
    EXPECT_EQ(gFrameClock.twoSteps, 0);
}

TEST_F(FrameClock, FrameOfNoCountsKeepsTheLastDelta) {
    struct Case {
        uint32_t previous;
        int32_t delta, inverse;
    };
    const Case cases[] = {
        {0xD555, 0xD555, 0x13333},
        {0x20000, 0x10000, 0x10000}, // a halved frame stands, but no second step is asked for
    };
    for (const Case& c : cases) {
        MeasureOneFrame(500, c.previous);
        UpdateFrameClockFrom(500 + c.previous);
        EXPECT_EQ(gFrameClock.delta, c.delta) << c.previous;
        EXPECT_EQ(gFrameClock.deltaInverse, c.inverse) << c.previous;
        EXPECT_EQ(gFrameClock.twoSteps, 0) << c.previous;
    }
    // Straight after the first update the last delta is the one tick it reported.
    InitFrameClockFrom(kFrequency);
    UpdateFrameClockFrom(42);
    UpdateFrameClockFrom(42);
    EXPECT_EQ(gFrameClock.delta, 0x10000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x10000);
}

TEST_F(FrameClock, CounterTooFastToSeeACountKeepsTheLastDelta) {
    // 400,000 counts a tick: fewer than 7 counts measure 0 ticks in 16.16.
    InitFrameClockFrom(10000000);
    UpdateFrameClockFrom(0);
    UpdateFrameClockFrom(200000);
    EXPECT_EQ(gFrameClock.delta, 0x8000);
    UpdateFrameClockFrom(200006);
    EXPECT_EQ(gFrameClock.delta, 0x8000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x20000);
    UpdateFrameClockFrom(200013); // 7 counts: 1 raw unit
    EXPECT_EQ(gFrameClock.delta, 1);
    EXPECT_EQ(gFrameClock.deltaInverse, INT32_MAX);
}

TEST_F(FrameClock, HalfRateDoublesTheDeltaAndHalvesTheInverse) {
    SetFrameClockHalfRateQuery(HalfRateOn);
    const FrameCase cases[] = {
        {0xD555, 0x1AAAA, 0x9999, 0},                                 // 1.666 and 0.6
        {0x18000, 0x30000, 0x5555, 0},                                // 1.5 becomes 3.0
        {0x10000, 0x20000, 0x8000, 0}, {0x18001, 0x18000, 0xAAAA, 1}, // halved to 0.75, then doubled
        {0xA0000, 0x30000, 0x5555, 1}, {1, 2, INT32_MAX / 2, 0},
    };
    for (const FrameCase& c : cases) {
        MeasureOneFrame(7, c.elapsed);
        EXPECT_EQ(gFrameClock.delta, c.delta) << c.elapsed;
        EXPECT_EQ(gFrameClock.deltaInverse, c.inverse) << c.elapsed;
        EXPECT_EQ(gFrameClock.twoSteps, c.twoSteps) << c.elapsed;
    }
    // The first update's one tick is doubled too; a frame of no counts is not doubled again.
    InitFrameClockFrom(kFrequency);
    UpdateFrameClockFrom(0);
    EXPECT_EQ(gFrameClock.delta, 0x20000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x8000);
    UpdateFrameClockFrom(0);
    EXPECT_EQ(gFrameClock.delta, 0x20000);
    EXPECT_EQ(gFrameClock.deltaInverse, 0x8000);

    // Outside the toggle (a demonstration race answers 0) nothing is doubled.
    SetFrameClockHalfRateQuery(HalfRateOff);
    MeasureOneFrame(7, 0xD555);
    EXPECT_EQ(gFrameClock.delta, 0xD555);
    SetFrameClockHalfRateQuery(nullptr);
    MeasureOneFrame(7, 0xD555);
    EXPECT_EQ(gFrameClock.delta, 0xD555);
}

TEST_F(FrameClock, FixedFrameRates) {
    struct Case {
        int fps;
        int halfRate;
        int32_t delta, inverse;
    };
    const Case cases[] = {
        {30, 0, 0xD555, 0x13333},  {20, 0, 0x14000, 0xCCCC}, {15, 0, 0x1AAAA, 0x9999},
        {25, 0, 0x10000, 0x10000}, {0, 0, 0x10000, 0x10000}, {30, 1, 0x1AAAA, 0x9999},
        {15, 1, 0x35554, 0x4CCC}, // no 3.0 cap here
        {60, 1, 0x20000, 0x8000},
    };
    for (const Case& c : cases) {
        SetFrameClockHalfRateQuery(c.halfRate ? HalfRateOn : HalfRateOff);
        SetFrameTwoSteps(1);
        EXPECT_EQ(SetFixedFrameRate(c.fps), c.inverse) << c.fps;
        EXPECT_EQ(gFrameClock.delta, c.delta) << c.fps;
        EXPECT_EQ(gFrameClock.deltaInverse, c.inverse) << c.fps;
        EXPECT_EQ(gFrameClock.twoSteps, 1) << c.fps;
    }
}

TEST_F(FrameClock, MeasuresThePlatformCounter) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    InitFrameClock();
    EXPECT_EQ(gFrameClock.countsPerTick, uint32_t(frequency.QuadPart) / 25);
    UpdateFrameClock();
    EXPECT_EQ(gFrameClock.delta, 0x10000);
    UpdateFrameClock();
    EXPECT_GT(gFrameClock.delta, 0);
    EXPECT_LE(gFrameClock.delta, FRAME_DELTA_LIMIT);
    EXPECT_GE(gFrameClock.deltaInverse, 0xAAAA);
}
