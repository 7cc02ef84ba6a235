/*
 * Does 16.16 arithmetic that saturates or goes through lookup tables. BuildTrigTables fills one
 * private block, shown to other code as read-only references, and must run before the lookups
 * because the tables start as zeros. FixedSqrt reads the root table, NormaliseFixed divides by its
 * answer, and AngleBetweenVectors combines that with the arcsine table.
 */
#include "game/engine/maths/fixed.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "platform/extensions.h"

namespace {

// Filled by BuildTrigTables at start (and alike again at each race load), constant after.
struct TrigTables {
    std::array<int32_t, SIN_TABLE_SIZE> sin{};
    std::array<int32_t, TAN_TABLE_SIZE> tan{};
    std::array<uint16_t, SQRT_TABLE_SIZE> sqrt{};
    std::array<int16_t, ASIN_TABLE_SIZE> asin{};
    std::array<int16_t, ATAN_TABLE_SIZE> atan{};
};
TrigTables sTables;

} // namespace
constinit const std::array<int32_t, SIN_TABLE_SIZE>& gSinTable = sTables.sin;
constinit const std::array<int32_t, TAN_TABLE_SIZE>& gTanTable = sTables.tan;
constinit const std::array<uint16_t, SQRT_TABLE_SIZE>& gSqrtTable = sTables.sqrt;
constinit const std::array<int16_t, ASIN_TABLE_SIZE>& gAsinTable = sTables.asin;
constinit const std::array<int16_t, ATAN_TABLE_SIZE>& gAtanTable = sTables.atan;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Radians in 16.16 become angle units through this factor (not 4096 / 2 pi = 651.9).
constexpr int32_t kRadiansToAngle = 651;

int32_t Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncates twice, so a right angle becomes 102943 in 16.16 and then 1022 units.
int16_t RadiansToAngle(double radians) {
    return static_cast<int16_t>((static_cast<int32_t>(65536.0 * radians) * kRadiansToAngle) >> 16);
}

} // namespace

// 2.0 (0x20000) gives 0x8000, which is 0.5. Only 1, 2 and -1 have quotients beyond int32.
int32_t ReciprocalFixed(int32_t v) {
    if (v == 0) return INT32_MAX;
    return Saturate((int64_t{1} << 32) / v);
}

int32_t DivFixed(int32_t a, int32_t b) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    return Saturate(int64_t{a} * 65536 / b);
}

int32_t RandomWholeBelow(int32_t n) {
    // The random factor stays below 1.0 (at most 65534 / 65536), so a positive n is never reached:
    // n = 10 gives at most 9.
    return MulFixed((crt::rand() & 0x7FFF) * 2, n);
}

int32_t RandomOneTo(int32_t n) {
    // Drawn before n is tested, so the random sequence advances by one whatever n is.
    const int32_t r = crt::rand();
    // A range of no numbers would divide by zero; the smallest answer stands in for it.
    if (n <= 0) return 1;
    return r % n + 1;
}

void BuildTrigTables() {
    for (int i = 0; i < SIN_TABLE_SIZE; ++i) {
        const double angle = static_cast<double>(static_cast<float>(i)) / 4096.0 * (2.0 * kPi);
        sTables.sin[i] = static_cast<int32_t>(65536.0 * std::sin(angle));
        // At the two right angles the tangent is too large for int32, so the cast would be
        // undefined.
        if (i == 1024 || i == 3072)
            sTables.tan[i] = TAN_INFINITE;
        else
            sTables.tan[i] = static_cast<int32_t>(65536.0 * std::tan(angle));
    }
    for (int i = 0; i < SQRT_TABLE_SIZE; ++i)
        sTables.sqrt[i] = static_cast<uint16_t>(65536.0 * std::sqrt((16.0 * i + 8.0) / 65536.0));
    for (int i = 0; i < ASIN_TABLE_SIZE; ++i) sTables.asin[i] = RadiansToAngle(std::asin(i / 4095.0));
    for (int i = 0; i < ATAN_TABLE_SIZE; ++i) sTables.atan[i] = RadiansToAngle(std::atan(i / 511.0));
}

int32_t FixedSqrt(uint32_t s) {
    if (s == 0) return 0;
    // Makes the scale even so that its root is a whole shift. 4.0 (0x40000) gives e = 4 and index
    // 1024; the table's 32775 shifted left by 2 is 131100, about 2.0004.
    int e = std::bit_width(s) - 1 - 15;
    if (e & 1) ++e;
    const int shift = e + 4;
    const uint32_t index = shift >= 0 ? s >> shift : s << -shift;
    const uint32_t r = gSqrtTable[index & (SQRT_TABLE_SIZE - 1)];
    return static_cast<int32_t>(e >= 0 ? r << (e / 2) : r >> (-e / 2));
}

int32_t NormaliseFixed(int32_t* out, const int32_t* v) {
    // The sum of squares wraps beyond 256.0, as it always has.
    const uint32_t squares = static_cast<uint32_t>(MulFixed(v[0], v[0])) +
                             static_cast<uint32_t>(MulFixed(v[1], v[1])) +
                             static_cast<uint32_t>(MulFixed(v[2], v[2]));
    const int32_t length = FixedSqrt(squares);
    // Components all below 256 raw units square to zero and end here too.
    if (length == 0) {
        out[0] = out[1] = out[2] = 0;
        return 0;
    }
    const int32_t q = ReciprocalFixed(length);
    const int32_t n[3] = {MulFixed(v[0], q), MulFixed(v[1], q), MulFixed(v[2], q)};
    out[0] = n[0], out[1] = n[1], out[2] = n[2];
    return length;
}

int32_t AngleBetweenVectors(const int32_t* dir, const int32_t* v) {
    int32_t n[3];
    NormaliseFixed(n, v);
    int32_t c = WrapAdd(WrapAdd(MulFixed(n[0], dir[0]), MulFixed(n[1], dir[1])), MulFixed(n[2], dir[2]));
    const int32_t side = WrapAdd(MulFixed(WrapNeg(n[2]), dir[0]), MulFixed(n[0], dir[2]));
    // Rounding can push the cosine past 1.0; it is mirrored back, so 0x10010 becomes 0xFFF0.
    if (c > FIXED_ONE)
        c = WrapAdd(2 * FIXED_ONE, WrapNeg(c));
    else if (c < -FIXED_ONE)
        c = WrapAdd(-2 * FIXED_ONE, WrapNeg(c));
    const int64_t magnitude = std::llabs(int64_t{c});
    int32_t a = gAsinTable[static_cast<size_t>(magnitude < 0xFFFF ? magnitude : 0xFFFF) >> 4];
    if (c < 0) a = -a;
    // A quarter turn less the arcsine is the arccosine, and side gives the sign: a cosine of 0
    // answers 1024 or -1024.
    return side <= 0 ? ANGLE_QUARTER - a : a - ANGLE_QUARTER;
}
