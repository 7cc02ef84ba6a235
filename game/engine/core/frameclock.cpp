#include "game/engine/core/frameclock.h"
#include "game/engine/core/testing.h"

#include "platform/win32.h"

namespace {

constexpr int32_t kOne = 0x10000;

// What each race's start sets: its first update takes the mark, and until a frame is measured the
// race steps by one tick. The delta and inverse are as measured, before the half-rate toggle; a
// frame of no counts keeps them.
struct FrameMeasure {
    int32_t restart = 1; // the next update is the first of a race
    int32_t delta = kOne;
    int32_t inverse = kOne;
};

// The clock for the life of the process: each race's start measures it afresh.
struct FrameClock {
    uint32_t countsPerTick = 0;
    uint32_t mark = 0;
    FrameMeasure measure{.restart = 0}; // no race has started yet
    int32_t delta = kOne;
    int32_t deltaInverse = kOne;
    int32_t twoSteps = 0;
    int (*halfRateOn)() = nullptr;
};
FrameClock s;

} // namespace

constinit const uint32_t& gCountsPerTick = s.countsPerTick;
constinit const uint32_t& gFrameClockMark = s.mark;
constinit const int32_t& gFrameClockRestart = s.measure.restart;
constinit const int32_t& gFrameDelta = s.delta;
constinit const int32_t& gFrameDeltaInverse = s.deltaInverse;
constinit const int32_t& gFrameTwoSteps = s.twoSteps;

namespace {

int HalfRate() {
    return s.halfRateOn != nullptr && s.halfRateOn() != 0;
}

// 2^32 / delta; deltas of one or two raw units would not fit, so the quotient stops at int32's end.
int32_t Inverse(int32_t delta) {
    const int64_t q = (int64_t{1} << 32) / delta;
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

void Publish() {
    s.delta = s.measure.delta;
    s.deltaInverse = s.measure.inverse;
    if (HalfRate()) {
        s.delta = s.delta * 2 > FRAME_DELTA_HALF_RATE_LIMIT ? FRAME_DELTA_HALF_RATE_LIMIT : s.delta * 2;
        s.deltaInverse /= 2;
    }
}

uint32_t ReadCounterLow() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.u.LowPart;
}

} // namespace

void SetFrameClockHalfRateQuery(int (*halfRateOn)()) {
    s.halfRateOn = halfRateOn;
}

void InitFrameClockFrom(uint32_t frequencyLow) {
    s.countsPerTick = frequencyLow / 25;
    // The race's first frame steps before its first update: it takes one tick, not the length of
    // the last frame of whatever ran before.
    s.measure = FrameMeasure{};
    Publish();
}

void InitFrameClock() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    InitFrameClockFrom(frequency.u.LowPart);
}

void UpdateFrameClockFrom(uint32_t reading) {
    if (s.measure.restart) {
        s.mark = reading;
        s.measure = FrameMeasure{.restart = 0};
        Publish();
        return;
    }
    const uint32_t elapsed = reading - s.mark;
    s.mark = reading;
    // A counter of fewer than 25 counts a second has no counts per tick: each count is taken as one.
    const uint64_t perTick = s.countsPerTick != 0 ? s.countsPerTick : 1;
    const uint64_t d = (uint64_t{elapsed} << 16) / perTick;
    // A frame too short to measure (no counts at all, headless or on a fast counter) took no time
    // that could be scaled by: the last delta stands rather than a zero one.
    if (d == 0) {
        s.twoSteps = 0;
        Publish();
        return;
    }
    if (d <= static_cast<uint64_t>(FRAME_DELTA_LIMIT)) {
        s.measure.delta = static_cast<int32_t>(d);
        s.twoSteps = 0;
    } else if (d <= static_cast<uint64_t>(FRAME_DELTA_HALF_RATE_LIMIT)) {
        s.measure.delta = static_cast<int32_t>(d / 2);
        s.twoSteps = 1;
    } else {
        s.measure.delta = FRAME_DELTA_LIMIT;
        s.twoSteps = 1;
    }
    s.measure.inverse = Inverse(s.measure.delta);
    Publish();
}

void UpdateFrameClock() {
    UpdateFrameClockFrom(ReadCounterLow());
}

void SetFrameStep(int32_t delta, int32_t inverse) {
    s.delta = delta;
    s.deltaInverse = inverse;
}

void SetFrameTwoSteps(int on) {
    s.twoSteps = on;
}

int32_t SetFixedFrameRate(int framesPerSecond) {
    switch (framesPerSecond) {
    case 30:
        s.delta = 0xD555, s.deltaInverse = 0x13333;
        break;
    case 20:
        s.delta = 0x14000, s.deltaInverse = 0xCCCC;
        break;
    case 15:
        s.delta = 0x1AAAA, s.deltaInverse = 0x9999;
        break;
    default:
        s.delta = kOne, s.deltaInverse = kOne;
        break;
    }
    if (HalfRate()) {
        s.delta *= 2;
        s.deltaInverse /= 2;
    }
    return s.deltaInverse;
}
