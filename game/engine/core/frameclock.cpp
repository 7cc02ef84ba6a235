#include "game/engine/core/frameclock.h"
#include "game/engine/core/testing.h"

#include "platform/win32.h"

namespace {

constexpr int32_t kOne = FRAME_DELTA_ONE;

// The clock and the race's query of its half-rate toggle, for the life of the process.
struct FrameClock {
    FrameClockShared shared;
    int (*halfRateOn)() = nullptr;
};
FrameClock s;

} // namespace

constinit const FrameClockShared& gFrameClock = s.shared;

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
    s.shared.delta = s.shared.measure.delta;
    s.shared.deltaInverse = s.shared.measure.inverse;
    if (HalfRate()) {
        s.shared.delta = s.shared.delta * 2 > FRAME_DELTA_HALF_RATE_LIMIT ? FRAME_DELTA_HALF_RATE_LIMIT
                                                                          : s.shared.delta * 2;
        s.shared.deltaInverse /= 2;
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
    s.shared.countsPerTick = frequencyLow / 25;
    // The race's first frame steps before its first update: it takes one tick, not the length of
    // the last frame of whatever ran before.
    s.shared.measure = FrameMeasure{};
    Publish();
}

void InitFrameClock() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    InitFrameClockFrom(frequency.u.LowPart);
}

void UpdateFrameClockFrom(uint32_t reading) {
    if (s.shared.measure.restart) {
        s.shared.mark = reading;
        s.shared.measure = FrameMeasure{.restart = 0};
        Publish();
        return;
    }
    const uint32_t elapsed = reading - s.shared.mark;
    s.shared.mark = reading;
    // A counter of fewer than 25 counts a second has no counts per tick: each count is taken as one.
    const uint64_t perTick = s.shared.countsPerTick != 0 ? s.shared.countsPerTick : 1;
    const uint64_t d = (uint64_t{elapsed} << 16) / perTick;
    // A frame too short to measure (no counts at all, headless or on a fast counter) took no time
    // that could be scaled by: the last delta stands rather than a zero one.
    if (d == 0) {
        s.shared.twoSteps = 0;
        Publish();
        return;
    }
    if (d <= static_cast<uint64_t>(FRAME_DELTA_LIMIT)) {
        s.shared.measure.delta = static_cast<int32_t>(d);
        s.shared.twoSteps = 0;
    } else if (d <= static_cast<uint64_t>(FRAME_DELTA_HALF_RATE_LIMIT)) {
        s.shared.measure.delta = static_cast<int32_t>(d / 2);
        s.shared.twoSteps = 1;
    } else {
        s.shared.measure.delta = FRAME_DELTA_LIMIT;
        s.shared.twoSteps = 1;
    }
    s.shared.measure.inverse = Inverse(s.shared.measure.delta);
    Publish();
}

void UpdateFrameClock() {
    UpdateFrameClockFrom(ReadCounterLow());
}

void SetFrameStep(int32_t delta, int32_t inverse) {
    s.shared.delta = delta;
    s.shared.deltaInverse = inverse;
}

void SetFrameTwoSteps(int on) {
    s.shared.twoSteps = on;
}

int32_t SetFixedFrameRate(int framesPerSecond) {
    switch (framesPerSecond) {
    case 30:
        s.shared.delta = 0xD555, s.shared.deltaInverse = 0x13333;
        break;
    case 20:
        s.shared.delta = 0x14000, s.shared.deltaInverse = 0xCCCC;
        break;
    case 15:
        s.shared.delta = 0x1AAAA, s.shared.deltaInverse = 0x9999;
        break;
    default:
        s.shared.delta = kOne, s.shared.deltaInverse = kOne;
        break;
    }
    if (HalfRate()) {
        s.shared.delta *= 2;
        s.shared.deltaInverse /= 2;
    }
    return s.shared.deltaInverse;
}
