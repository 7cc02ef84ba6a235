/*
 * Squares ground distance for the listener, widening to 64 bits first so neither the subtraction
 * nor the squares can overflow; height (index 1) is skipped.
 */
#include "game/presentation/listener.h"

namespace {
int64_t LimitedAxis(int32_t a, int32_t b) {
    int64_t d = int64_t{a} - b;
    if (d < 0) d = -d;
    return d > kListenerAxisLimit ? kListenerAxisLimit : d;
}
} // namespace

int32_t GroundDistanceSquared(const int32_t* a, const int32_t* b) {
    const int64_t dx = LimitedAxis(a[0], b[0]), dz = LimitedAxis(a[2], b[2]);
    // At most 2 x 80.0^2 = 12800.0: inside the 16.16 range.
    return static_cast<int32_t>((dx * dx + dz * dz) >> 16);
}
