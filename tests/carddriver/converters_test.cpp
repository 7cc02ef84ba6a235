/*
 * Checks the driver's pure conversions against values worked out beforehand: floats to fixed
 * point, depth pairs, small lookup tables and packed colours. The tests call the functions
 * directly and need no card, fixture or order between them.
 */
#include "carddriver/setup.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
// Negating it flips just the sign bit, so -kNaN reaches the negative limit and kNaN the positive
// one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Values worked by hand: value x 2^fraction truncated toward zero, saturated by sign at the limit.
TEST(Converters, SingleWordConverters) {
    struct Case {
        // Results are two's complement in a DWORD. The 14, 15 and 22 bit forms saturate at 24
        // signed bits, the 16 and 20 bit forms at 32. So FloatToFixed15 holds -256 up to just
        // under 256: 3.984375 x 32768 = 130560 = 0x1FE00, while 256.0 is clamped to 0x7FFFFF.
        DWORD (*convert)(float);
        float in;
        DWORD out;
    } cases[] = {
        {FloatToFixed15, 255.0f, 0x7F8000},
        {FloatToFixed15, 3.984375f, 0x0001FE00},
        {FloatToFixed15, -7.96875f, 0xFFFC0400},
        {FloatToFixed15, 256.0f, 0x7FFFFF},
        {FloatToFixed15, -256.5f, 0xFF800000},
        {FloatToFixed15, 255.99998f, 0x7FFFFF},
        {FloatToFixed15, 1e-6f, 0},
        {FloatToFixed15, -1e-6f, 0},
        {FloatToFixed15, -0.0f, 0},
        {FloatToFixed15, kNaN, 0x7FFFFF},
        {FloatToFixed15, -kNaN, 0xFF800000},
        {FloatToFixed15, kInf, 0x7FFFFF},
        {FloatToFixed15, -kInf, 0xFF800000},
        {FloatToFixed15, 1.00001f, 0x8000},
        {FloatToFixed15, -1.00001f, 0xFFFF8000},
        {FloatToFixed14, 255.0f, 0x3FC000},
        {FloatToFixed14, 2.0f, 0x8000},
        {FloatToFixed14, -7.96875f, 0xFFFE0200},
        {FloatToFixed14, 511.9f, 0x7FF999},
        {FloatToFixed14, 512.0f, 0x7FFFFF},
        {FloatToFixed14, -600.0f, 0xFF800000},
        {FloatToFixed16, 10.0f, 0x000A0000},
        {FloatToFixed16, -0.25f, 0xFFFFC000},
        {FloatToFixed16, 1.5f, 0x00018000},
        {FloatToFixed16, -2.0f, 0xFFFE0000},
        {FloatToFixed16, 32768.0f, 0x7FFFFFFF},
        {FloatToFixed16, -32768.0f, 0x80000000},
        {FloatToFixed16, 32767.99f, 0x7FFFFD80},
        {FloatToFixed16, 1.0f / 131072, 0},
        {FloatToFixed16, -kInf, 0x80000000},
        {FloatToFixed16, kNaN, 0x7FFFFFFF},
        {FloatToFixed20, 1.0f, 0x00100000},
        {FloatToFixed20, -0.5f, 0xFFF80000},
        {FloatToFixed20, 2048.0f, 0x7FFFFFFF},
        {FloatToFixed20, -3000.0f, 0x80000000},
        {FloatToFixed22, 1.0f, 0x400000},
        {FloatToFixed22, -1.0f, 0xFFC00000},
        {FloatToFixed22, 1.9999999f, 0x7FFFFF},
        {FloatToFixed22, 2.0f, 0x7FFFFF},
        {FloatToFixed22, -2.5f, 0xFF800000},
        {FloatToFixed22, 1e-7f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
}

TEST(Converters, DepthPairs) {
    struct Case {
        float in;
        // hi is the integer part rounded down, lo the fraction in its upper 16 bits. -1023.984375
        // is -1024 + 0.015625, giving 0xFFFFFC00 and 0x0400 / 65536. Bits below 1/65536 are cut
        // toward zero first, so -1/131072 gives 0, 0 and not a hi of -1.
        DWORD hi, lo;
    } cases[] = {
        {49151.25f, 0x0000BFFF, 0x40000000},
        {255.99609375f, 0x000000FF, 0xFF000000},
        {-1023.984375f, 0xFFFFFC00, 0x04000000},
        {-1.0f, 0xFFFFFFFF, 0},
        {-0.5f, 0xFFFFFFFF, 0x80000000},
        {1.0f / 65536, 0, 0x00010000},
        {1.0f / 131072, 0, 0},
        {-1.0f / 131072, 0, 0},
        {2147483648.0f, 0x7FFFFFFF, 0xFFFF0000},
        {-2147483648.0f, 0x80000000, 0},
        {kInf, 0x7FFFFFFF, 0xFFFF0000},
        {-kNaN, 0x80000000, 0},
        {65535.0f, 0x0000FFFF, 0},
    };
    for (const Case& c : cases) {
        DWORD w[2];
        FloatToFixed32Pair(c.in, w);
        EXPECT_EQ(w[0], c.hi) << c.in;
        EXPECT_EQ(w[1], c.lo) << c.in;
    }
}

TEST(Converters, SmallHelpersAndTables) {
    // 0 shares the answer of 1, and the last input needs 32, one more than a 32-bit shift can
    // reach.
    const DWORD logs[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {256, 8}, {257, 9}, {0x80000001u, 32}};
    for (const auto& l : logs) EXPECT_EQ(CeilLog2(l[0]), l[1]) << l[0];
    float q = 0;
    DivideFloat(1.0f, 3.0f, &q);
    EXPECT_EQ(q, 1.0f / 3.0f);
    EXPECT_EQ(ReciprocalTable[0], 0.0f);
    // Entries hold -1/n, so entry 32 is -1/32; entry 0 has no reciprocal and holds 0.
    EXPECT_EQ(ReciprocalTable[32], -0.03125f);
    for (int n = 1; n < kReciprocalEntries; n++)
        EXPECT_NEAR(ReciprocalTable[n] * float(n), -1.0f, 2e-7f) << n;
    // Level k has 4(k + 1) bits set but level 0, which is empty.
    for (int k = 0; k < 16; k++) {
        int bits = 0;
        for (BYTE row : StipplePatterns[k]) bits += __builtin_popcount(row);
        // The counts run 0, 8, 12 and so on up to 64 at level 15, which skips 4.
        EXPECT_EQ(bits, k == 0 ? 0 : 4 * (k + 1)) << k;
    }
}

// Per colour byte the sum at seven bits; an overflowing byte reads 0xFE with the carry from below.
TEST(Converters, SpecularSumSaturates) {
    struct Case {
        // In the second case each colour byte adds 0x40 + 0x40 = 0x80, too big for seven bits, so
        // it reads 0xFE. Its carry sets bit 0 of the byte above: 0xFE, 0xFF, 0xFF from the bottom,
        // then 0x81.
        DWORD diffuse, specular, out;
    } cases[] = {
        {0xFF102030, 0x00010101, 0xFE102030}, {0x80808080, 0x00808080, 0x81FFFFFE},
        {0x00F01010, 0x00201010, 0x01FE2020}, {0x000000FF, 0x000000FF, 0x000001FE},
        {0x12345678, 0xFF000000, 0x12345678}, // the fog byte plays no part
    };
    for (const Case& c : cases) EXPECT_EQ(AddSpecular(c.diffuse, c.specular), c.out) << std::hex << c.diffuse;
    // Red and blue are equal here, so this case shows only that the other two bytes stay put; the
    // next one shows the exchange.
    EXPECT_EQ(SwapRedBlue(0xFF00FF00), 0xFF00FF00u);
    EXPECT_EQ(SwapRedBlue(0x80112233), 0x80332211u);
}
