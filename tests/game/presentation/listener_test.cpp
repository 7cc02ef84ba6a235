// The listener's distances, worked by hand.
#include "game/presentation/listener.h"

#include <gtest/gtest.h>

namespace {

TEST(Listener, GroundDistanceSquaredLimitsEachAxisAndIgnoresHeight) {
    struct Case {
        int32_t a[3], b[3];
        int32_t expected;
    };
    constexpr int32_t One = 1 << 16;
    const Case cases[] = {
        {{0, 0, 0}, {3 * One, 0, 4 * One}, 25 * One},                        // 3-4-5
        {{0, 100 * One, 0}, {0, 0, 0}, 0},                                   // straight above
        {{One / 2, 0, 0}, {0, 0, 0}, One / 4},                               // fractions kept
        {{0, 0, 0}, {-200 * One, 0, 0}, 6400 * One},                         // x limited to 80.0
        {{INT32_MAX, 0, INT32_MIN}, {INT32_MIN, 0, INT32_MAX}, 12800 * One}, // both limited, no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(GroundDistanceSquared(c.a, c.b), c.expected);
}

} // namespace
