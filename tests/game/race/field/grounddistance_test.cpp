// The ground-plane distance the computer drivers and race progress measure between two points: exact
// near by, halved to fit the square root far apart, and the largest distance there is for points
// farther apart than the 16.16 range holds (a track whose ground lies far out must not wrap it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/engine/maths/fixed.h"
#include "game/race/field/driver.h"

namespace {

constexpr int64_t One = 0x10000;

TEST(GroundDistance, NearFarAndBeyondTheRange) {
    BuildTrigTables();
    struct Case {
        const char* what;
        int64_t ax, az, bx, bz; // 16.16
        double units;           // 0: the largest distance
    } cases[] = {
        {"3 by 4", 0, 0, 3 * One, 4 * One, 5.0},
        {"y is left out", -2 * One, 7 * One, 1 * One, 3 * One, 5.0},
        {"30000 units along x", -15000 * One, 0, 15000 * One, 0, 30000.0},
        {"20000 units both ways", 0, 0, 20000 * One, -20000 * One, 28284.27},
        {"32767 units", 0, -16000 * One, 0, 16767 * One, 32767.0},
        {"35355 units: past the range", 0, 0, 25000 * One, 25000 * One, 0},
        {"40000 units both ways", -20000 * One, -20000 * One, 20000 * One, 20000 * One, 0},
        {"corner to corner of the world", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0},
        {"along the world's edge", INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t a[3] = {int32_t(c.ax), 123 * int32_t(One), int32_t(c.az)};
        const int32_t b[3] = {int32_t(c.bx), -77 * int32_t(One), int32_t(c.bz)};
        const int32_t there = GroundDistance(a, b), back = GroundDistance(b, a);
        EXPECT_EQ(there, back);
        if (c.units == 0) {
            EXPECT_EQ(there, INT32_MAX);
        } else {
            EXPECT_GT(there, 0);
            EXPECT_NEAR(there / 65536.0, c.units, c.units / 500);
        }
    }
}

} // namespace
