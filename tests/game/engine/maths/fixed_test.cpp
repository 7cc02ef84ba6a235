// Fixed-point operations and lookup tables. Expected values are worked by hand (or on a calculator)
// from the formulas: products shifted right by 16, table entries truncated toward zero.
#include "game/engine/maths/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "platform/win32/runtime.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// FNV-1a over the entries as 32-bit little-endian words.
template <typename Table> uint32_t Checksum(const Table& table) {
    uint32_t h = 2166136261u;
    for (auto v : table) {
        const uint32_t w = static_cast<uint32_t>(static_cast<int32_t>(v));
        for (int k = 0; k < 4; ++k) h = (h ^ ((w >> (8 * k)) & 0xFF)) * 16777619u;
    }
    return h;
}

struct ExpectedTables {
    std::array<int32_t, 4096> sine, tangent;
    std::array<uint16_t, 4096> root;
    std::array<int16_t, 4096> asin;
    std::array<int16_t, 512> atan;
};

// The tables as the formulas define them: 65536 f(x) truncated; angles as (65536 rad truncated) x 651 >> 16.
ExpectedTables FromFormulas() {
    ExpectedTables t{};
    for (int i = 0; i < 4096; ++i) {
        const double x = double(float(i)) / 4096.0 * 2.0 * kPi;
        t.sine[i] = int32_t(65536.0 * std::sin(x));
        t.tangent[i] = (i == 1024 || i == 3072) ? 0x7FFFFFFF : int32_t(65536.0 * std::tan(x));
        t.root[i] = uint16_t(65536.0 * std::sqrt((16.0 * i + 8.0) / 65536.0));
        t.asin[i] = int16_t((int32_t(65536.0 * std::asin(i / 4095.0)) * 651) >> 16);
    }
    for (int i = 0; i < 512; ++i) t.atan[i] = int16_t((int32_t(65536.0 * std::atan(i / 511.0)) * 651) >> 16);
    return t;
}

} // namespace

TEST(TrigTables, MatchTheirFormulasEntryByEntry) {
    BuildTrigTables();
    const ExpectedTables t = FromFormulas();
    EXPECT_EQ(Checksum(gSinTable), Checksum(t.sine));
    EXPECT_EQ(Checksum(gTanTable), Checksum(t.tangent));
    EXPECT_EQ(Checksum(gSqrtTable), Checksum(t.root));
    EXPECT_EQ(Checksum(gAsinTable), Checksum(t.asin));
    EXPECT_EQ(Checksum(gAtanTable), Checksum(t.atan));
    for (int i = 0; i < 4096; i += 37) {
        EXPECT_EQ(gSinTable[i], t.sine[i]) << i;
        EXPECT_EQ(gTanTable[i], t.tangent[i]) << i;
        EXPECT_EQ(gSqrtTable[i], t.root[i]) << i;
        EXPECT_EQ(gAsinTable[i], t.asin[i]) << i;
    }
    for (int i = 0; i < 512; i += 7) EXPECT_EQ(gAtanTable[i], t.atan[i]) << i;
}

// Kept from the first run, after the spot values below had been checked and the same sums
// computed apart from this code: a host whose libm rounds
// differently would build other tables and desynchronise link-up races and ghosts.
TEST(TrigTables, AreTheSameOnEveryHost) {
    BuildTrigTables();
    EXPECT_EQ(Checksum(gSinTable), 980977370u);
    EXPECT_EQ(Checksum(gTanTable), 3916613301u);
    EXPECT_EQ(Checksum(gSqrtTable), 3431824953u);
    EXPECT_EQ(Checksum(gAsinTable), 1915834742u);
    EXPECT_EQ(Checksum(gAtanTable), 943008382u);
}

TEST(TrigTables, HoldTheValuesAtTheAnglesThatMatter) {
    BuildTrigTables();
    struct Entry {
        const char* table;
        int index;
        int32_t value;
    };
    const Entry entries[] = {
        {"sin", 0, 0},
        {"sin", 256, 25079},
        {"sin", 512, 46340},
        {"sin", 1024, 65536},
        {"sin", 2048, 0},
        {"sin", 3072, -65536},
        {"sin", 4095, -100}, // truncated toward zero
        {"tan", 0, 0},
        {"tan", 512, 65535},
        {"tan", 1023, 42722796},
        {"tan", 1024, 0x7FFFFFFF},
        {"tan", 1025, -42722796},
        {"tan", 2048, 0},
        {"tan", 3072, 0x7FFFFFFF},
        {"sqrt", 0, 724},
        {"sqrt", 1023, 32759},
        {"sqrt", 1024, 32775},
        {"sqrt", 4095, 65531},
        {"asin", 0, 0},
        {"asin", 2048, 340},
        {"asin", 4095, 1022}, // 651, not 651.9, a radian
        {"atan", 0, 0},
        {"atan", 256, 302},
        {"atan", 511, 511},
    };
    for (const Entry& e : entries) {
        const std::string name = e.table;
        const int32_t got = name == "sin"    ? gSinTable[e.index]
                            : name == "tan"  ? gTanTable[e.index]
                            : name == "sqrt" ? int32_t(gSqrtTable[e.index])
                            : name == "asin" ? int32_t(gAsinTable[e.index])
                                             : int32_t(gAtanTable[e.index]);
        EXPECT_EQ(got, e.value) << e.table << "[" << e.index << "]";
    }
}

TEST(TrigTables, SineAndCosineWrapAtAFullTurn) {
    BuildTrigTables();
    struct Case {
        int angle;
        int32_t sine, cosine;
    };
    const Case cases[] = {
        {0, 0, 65536},    {1024, 65536, 0}, {2048, 0, -65536},  {3072, -65536, 0},
        {4096, 0, 65536}, {5120, 65536, 0}, {-1024, -65536, 0}, {-4096 + 512, 46340, 46340},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SinOf(c.angle), c.sine) << c.angle;
        EXPECT_EQ(CosOf(c.angle), c.cosine) << c.angle;
    }
}

TEST(MulFixed, ShiftsTheFullProductTowardMinusInfinity) {
    struct Case {
        int32_t a, b, product;
    };
    const Case cases[] = {
        {0x18000, 0x18000, 0x24000}, // 1.5 x 1.5 = 2.25
        {-1, 1, -1},                 // -1/65536 rounds down, not to 0
        {-3, 0x8000, -2},            // -1.5 raw units floor to -2
        {0x10000, -0x10000, -0x10000},
        {0, INT32_MIN, 0},
        {0x800000, 0x1000000, INT32_MIN}, // 128 x 256 = 2^31: the low 32 bits
        {0x1000000, 0x1000000, 0},        // 256 x 256 = 2^32 wraps to 0
        {INT32_MAX, INT32_MAX, -65536},   // (2^62 - 2^32 + 1) >> 16, low 32 bits
        {INT32_MIN, INT32_MIN, 0},        // 2^62 >> 16 = 2^46
        {INT32_MIN, 0x10000, INT32_MIN},
        {INT32_MAX, -0x10000, -INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(MulFixed(c.a, c.b), c.product) << c.a << " x " << c.b;
}

TEST(WrapArithmetic, WrapsAroundThe32BitRangeBothWays) {
    struct Case {
        int32_t a, b, sum, difference, negated;
    };
    constexpr Case cases[] = {
        {0x18000, 0x8000, 0x20000, 0x10000, -0x18000},
        {INT32_MAX, 1, INT32_MIN, INT32_MAX - 1, -INT32_MAX},
        {INT32_MIN, -1, INT32_MAX, INT32_MIN + 1, INT32_MIN}, // -INT32_MIN has no int32 value
        {INT32_MIN, INT32_MIN, 0, 0, INT32_MIN},
        {-0x10000, INT32_MAX, 0x7FFEFFFF, 0x7FFF0001, 0x10000},
        {0, INT32_MIN, INT32_MIN, INT32_MIN, 0},
    };
    static_assert(WrapAdd(INT32_MAX, 1) == INT32_MIN && WrapSub(INT32_MIN, 1) == INT32_MAX &&
                  WrapNeg(INT32_MIN) == INT32_MIN);
    for (const Case& c : cases) {
        EXPECT_EQ(WrapAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(WrapSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
        EXPECT_EQ(WrapNeg(c.a), c.negated) << "-" << c.a;
    }
}

TEST(ReciprocalAndDivide, SaturateInsteadOfOverflowing) {
    struct Case {
        int32_t v, reciprocal;
    };
    const Case reciprocals[] = {
        {0x10000, 0x10000}, {0x20000, 0x8000}, {-0x10000, -0x10000}, {3, 1431655765},
        {1, INT32_MAX},     {2, INT32_MAX},    {-1, INT32_MIN},      {0, INT32_MAX},
    };
    for (const Case& c : reciprocals) EXPECT_EQ(ReciprocalFixed(c.v), c.reciprocal) << c.v;

    struct DivCase {
        int32_t a, b, quotient;
    };
    const DivCase divisions[] = {
        {0x30000, 0x20000, 0x18000},
        {-0x10000, 0x30000, -0x5555},
        {0x10000, 0, INT32_MAX},
        {-5, 0, INT32_MIN},
        {0, 0, 0},
        {0x7FFF0000, 0x8000, INT32_MAX},
        {INT32_MIN, 0x8000, INT32_MIN},
    };
    for (const DivCase& c : divisions) EXPECT_EQ(DivFixed(c.a, c.b), c.quotient) << c.a << " / " << c.b;
}

TEST(FixedSqrt, AnswersWithinOneTableStep) {
    BuildTrigTables();
    struct Case {
        uint32_t s;
        int32_t root;
    };
    const Case cases[] = {
        {0, 0},
        {1, 256},               // index 1024, 32775 >> 7
        {0x10000, 65550},       // index 1024, 32775 << 1: 1.0 within one step
        {0x40000, 131100},      // 2.0 within one step
        {0x190000, 327728},     // 25.0: index 1600, 40966 << 3
        {0xFFFFFFFF, 16775936}, // index 4095, 65531 << 8
    };
    for (const Case& c : cases) EXPECT_EQ(FixedSqrt(c.s), c.root) << c.s;

    // One table step is at most 16 raw units at index 1024, plus the truncation, scaled by 2^(e/2).
    auto check = [](uint32_t s) {
        int e = int(std::log2(double(s))) - 15;
        if (e & 1) ++e;
        const double tolerance = 17.0 * std::ldexp(1.0, e / 2) + 1.0;
        EXPECT_NEAR(double(FixedSqrt(s)), 256.0 * std::sqrt(double(s)), tolerance) << s;
    };
    for (int k = 1; k < 32; ++k) {
        check((1u << k) - 1);
        check(1u << k);
        check((1u << k) + 1);
    }
    std::mt19937 generator(1234);
    for (int n = 0; n < 2000; ++n) check(generator() | 1u);
}

TEST(NormaliseFixed, MultipliesByTheReciprocalOfTheTableLength) {
    BuildTrigTables();
    struct Case {
        int32_t v[3];
        int32_t length;
        int32_t unit[3];
    };
    const Case cases[] = {
        {{3 << 16, 4 << 16, 0}, 327728, {39315, 52420, 0}}, // 5.0 within a step; q = 13105
        {{0, 0, -0x8000}, 32775, {0, 0, -65522}},
        {{256, 0, 0}, 256, {65536, 0, 0}}, // q = 2^24 exactly
        {{1, 0, 0}, 0, {0, 0, 0}},         // the square is below one raw unit
        {{0, 0, 0}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        int32_t out[3] = {7, 7, 7};
        EXPECT_EQ(NormaliseFixed(out, c.v), c.length) << c.v[0];
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.unit[k]) << c.v[0] << " component " << k;
        int32_t in[3] = {c.v[0], c.v[1], c.v[2]};
        NormaliseFixed(in, in);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(in[k], c.unit[k]) << "in place, " << c.v[0];
    }
}

TEST(AngleBetweenVectors, FoldsTheCosineAndSignsBySide) {
    BuildTrigTables();
    const int32_t dir[3] = {0x10000, 0, 0};
    struct Case {
        int32_t v[3];
        int32_t angle;
    };
    // Worked step by step: length, reciprocal, dot and side, fold, arcsine entry.
    const Case cases[] = {
        {{5 << 16, 0, 0}, 2},    // c = 65525, entry 4095 = 1022
        {{0, 0, 3 << 16}, 1024}, // c = 0, dir on the negative side
        {{0, 0, -3 << 16}, -1024},
        {{-2 << 16, 0, 0}, 2046}, // c = -65522: 1024 + 1022
        {{0, 0, 0}, 1024},        // no length: n = 0
        {{0, 1 << 16, 0}, 1024},
        {{256, 0, 0}, 2},               // c exactly 1.0: entry 0xFFFF >> 4
        {{260, 0, 0}, 116},             // c = 66560 above 1.0 folds to 64512, entry 4032
        {{-256, 0, 3 << 16}, 1024},     // c = -86, just below 0
        {{0x8000, 0, 0x8000}, 513},     // c = 46335, entry 2895 = 511
        {{-0x8000, 0, -0x8000}, -1535}, // side positive: -511 - 1024
    };
    for (const Case& c : cases) {
        const int32_t a = AngleBetweenVectors(dir, c.v);
        EXPECT_EQ(a, c.angle) << c.v[0] << "," << c.v[1] << "," << c.v[2];
        EXPECT_GE(a, -2048);
        EXPECT_LE(a, 2048);
    }
}

TEST(AngleBetweenVectors, StaysInRangeForAnyVector) {
    BuildTrigTables();
    std::mt19937 generator(99);
    const int32_t dirs[][3] = {{0x10000, 0, 0}, {0, 0, 0x10000}, {46340, 0, -46340}};
    for (const auto& dir : dirs) {
        for (int n = 0; n < 2000; ++n) {
            // Beyond 256.0 the sum of squares wraps, as it always has; the answer still stays in range.
            const int32_t v[3] = {int32_t(generator()), int32_t(generator()), int32_t(generator())};
            const int32_t a = AngleBetweenVectors(dir, v);
            EXPECT_GE(a, -2048);
            EXPECT_LE(a, 2048);
        }
    }
}

TEST(RandomOneTo, DrawsFromTheRuntimeGenerator) {
    // Seed 1 gives 41, 18467, 6334, 26500, ...
    crt::srand(1);
    struct Case {
        int32_t n, answer;
    };
    const Case cases[] = {
        {6, 6},  // 41 % 6 + 1
        {10, 8}, // 18467 % 10 + 1
        {1, 1},  // 6334 % 1 + 1
        {0, 1},  // no range: the smallest answer, and 26500 is still drawn
        {-3, 1}, // 19169
        {7, 3},  // 15724 % 7 + 1
    };
    for (const Case& c : cases) EXPECT_EQ(RandomOneTo(c.n), c.answer) << c.n;
    EXPECT_EQ(crt::rand(), 11478);
}

TEST(FloatToFixed, TruncatesAndHoldsToTheRange) {
    struct Case {
        float value;
        int32_t fixed;
    } cases[] = {{1.5f, 98304},           {-1.5f, -98304},   {1.0f / 131072, 0}, {-1.0f / 131072, 0},
                 {32767.0f, 32767 << 16}, {1e6f, INT32_MAX}, {-1e6f, INT32_MIN}, {std::nanf(""), INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(FloatToFixed(c.value), c.fixed) << c.value;
}
