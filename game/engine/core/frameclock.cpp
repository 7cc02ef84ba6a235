#include "game/engine/core/frameclock.h"

#include "platform/win32.h"

uint32_t gCountsPerTick = 0;
uint32_t gFrameClockMark = 0;
int32_t gFrameClockRestart = 0;
int32_t gFrameDelta = 0x10000;
int32_t gFrameDeltaInverse = 0x10000;
int32_t gFrameTwoSteps = 0;

namespace {

constexpr int32_t kOne = 0x10000;

int (*sHalfRateOn)() = nullptr;
// The delta and inverse as measured, before the half-rate toggle: a frame of no counts keeps them.
int32_t sMeasuredDelta = kOne;
int32_t sMeasuredInverse = kOne;

int HalfRate() {
    return sHalfRateOn != nullptr && sHalfRateOn() != 0;
}

// 2^32 / delta; deltas of one or two raw units would not fit, so the quotient stops at int32's end.
int32_t Inverse(int32_t delta) {
    const int64_t q = (int64_t{1} << 32) / delta;
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

void Publish() {
    gFrameDelta = sMeasuredDelta;
    gFrameDeltaInverse = sMeasuredInverse;
    if (HalfRate()) {
        gFrameDelta =
            gFrameDelta * 2 > FRAME_DELTA_HALF_RATE_LIMIT ? FRAME_DELTA_HALF_RATE_LIMIT : gFrameDelta * 2;
        gFrameDeltaInverse /= 2;
    }
}

uint32_t ReadCounterLow() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.u.LowPart;
}

} // namespace

void SetFrameClockHalfRateQuery(int (*halfRateOn)()) {
    sHalfRateOn = halfRateOn;
}

void InitFrameClockFrom(uint32_t frequencyLow) {
    gCountsPerTick = frequencyLow / 25;
    gFrameClockRestart = 1;
    // The race's first frame steps before its first update: it takes one tick, not the length of
    // the last frame of whatever ran before.
    sMeasuredDelta = kOne;
    sMeasuredInverse = kOne;
    Publish();
}

void InitFrameClock() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    InitFrameClockFrom(frequency.u.LowPart);
}

void UpdateFrameClockFrom(uint32_t reading) {
    if (gFrameClockRestart) {
        gFrameClockMark = reading;
        sMeasuredDelta = kOne;
        sMeasuredInverse = kOne;
        gFrameClockRestart = 0;
        Publish();
        return;
    }
    const uint32_t elapsed = reading - gFrameClockMark;
    gFrameClockMark = reading;
    // A counter of fewer than 25 counts a second has no counts per tick: each count is taken as one.
    const uint64_t perTick = gCountsPerTick != 0 ? gCountsPerTick : 1;
    const uint64_t d = (uint64_t{elapsed} << 16) / perTick;
    // A frame too short to measure (no counts at all, headless or on a fast counter) took no time
    // that could be scaled by: the last delta stands rather than a zero one.
    if (d == 0) {
        gFrameTwoSteps = 0;
        Publish();
        return;
    }
    if (d <= static_cast<uint64_t>(FRAME_DELTA_LIMIT)) {
        sMeasuredDelta = static_cast<int32_t>(d);
        gFrameTwoSteps = 0;
    } else if (d <= static_cast<uint64_t>(FRAME_DELTA_HALF_RATE_LIMIT)) {
        sMeasuredDelta = static_cast<int32_t>(d / 2);
        gFrameTwoSteps = 1;
    } else {
        sMeasuredDelta = FRAME_DELTA_LIMIT;
        gFrameTwoSteps = 1;
    }
    sMeasuredInverse = Inverse(sMeasuredDelta);
    Publish();
}

void UpdateFrameClock() {
    UpdateFrameClockFrom(ReadCounterLow());
}

int32_t SetFixedFrameRate(int framesPerSecond) {
    switch (framesPerSecond) {
    case 30:
        gFrameDelta = 0xD555, gFrameDeltaInverse = 0x13333;
        break;
    case 20:
        gFrameDelta = 0x14000, gFrameDeltaInverse = 0xCCCC;
        break;
    case 15:
        gFrameDelta = 0x1AAAA, gFrameDeltaInverse = 0x9999;
        break;
    default:
        gFrameDelta = kOne, gFrameDeltaInverse = kOne;
        break;
    }
    if (HalfRate()) {
        gFrameDelta *= 2;
        gFrameDeltaInverse /= 2;
    }
    return gFrameDeltaInverse;
}
