// Fixed-point mathematics: 16.16 values (0x10000 is 1.0), angles of 4096 units a turn, the lookup
// tables built once at start, the square root through its table, the angle between two vectors and
// the runtime's random numbers. Vectors are int32[3] and matrices int32[16] (row-major, row vectors);
// the matrix family lives in matrices.h.
#pragma once
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

constexpr int32_t FIXED_ONE = 0x10000;
constexpr int ANGLE_TURN = 4096;
constexpr int ANGLE_MASK = 4095;
constexpr int ANGLE_QUARTER = 1024;

constexpr int SIN_TABLE_SIZE = 4096;
constexpr int TAN_TABLE_SIZE = 4096;
constexpr int SQRT_TABLE_SIZE = 4096;
constexpr int ASIN_TABLE_SIZE = 4096;
constexpr int ATAN_TABLE_SIZE = 512;
constexpr int32_t TAN_INFINITE = 0x7FFFFFFF; // the tangent at a right angle

extern const std::array<int32_t, SIN_TABLE_SIZE>& gSinTable;    // 65536 sin(2 pi i / 4096)
extern const std::array<int32_t, TAN_TABLE_SIZE>& gTanTable;    // 65536 tan(2 pi i / 4096)
extern const std::array<uint16_t, SQRT_TABLE_SIZE>& gSqrtTable; // root of the middle of step i of [0, 1.0)
extern const std::array<int16_t, ASIN_TABLE_SIZE>& gAsinTable;  // arcsine of i / 4095 in angle units
extern const std::array<int16_t, ATAN_TABLE_SIZE>& gAtanTable;  // arctangent of i / 511 in angle units

// Sums, differences and negations of 16.16 values wrap in 32 bits on purpose, through unsigned
// arithmetic so overflow stays defined.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// The 64-bit product shifted right by 16 (toward minus infinity), low 32 bits.
inline int32_t MulFixed(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b) >> 16);
}

// A float as 16.16, truncated toward zero and held to the int32 range (NaN gives the lowest value).
inline int32_t FloatToFixed(float v) {
    const double fixed = static_cast<double>(v) * 65536.0;
    if (!(fixed > -2147483648.0)) return INT32_MIN;
    if (fixed >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(fixed);
}
// The same, rounded to the nearest 16.16 step (halves away from zero).
inline int32_t RoundFloatToFixed(float v) {
    const double fixed = std::round(static_cast<double>(v) * 65536.0);
    if (!(fixed > -2147483648.0)) return INT32_MIN;
    return fixed >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(fixed);
}

// 2^32 / v. The quotient saturates to the int32 range; 0 answers 0x7FFFFFFF.
int32_t ReciprocalFixed(int32_t v);
// a / b in 16.16, saturated to the int32 range; a zero b answers the largest value of a's sign (0 for 0).
int32_t DivFixed(int32_t a, int32_t b);

inline int32_t SinOf(int angle) {
    return gSinTable[static_cast<unsigned>(angle) & ANGLE_MASK];
}
inline int32_t CosOf(int angle) {
    return gSinTable[(static_cast<unsigned>(angle) + ANGLE_QUARTER) & ANGLE_MASK];
}

// A random whole number 0 to n - 1: MulFixed of (rand & 0x7FFF) x 2 and n.
int32_t RandomWholeBelow(int32_t n);
// The runtime's rand modulo n, plus 1 (1 to n). n of 0 or less answers 1.
int32_t RandomOneTo(int32_t n);

// Fills the five tables; the result is always the same.
void BuildTrigTables();

// Square root of an unsigned 16.16 value through gSqrtTable.
int32_t FixedSqrt(uint32_t s);

// Each component times 2^32 / length, the length from FixedSqrt; a zero length gives (0, 0, 0).
// Answers the length. out may be v.
int32_t NormaliseFixed(int32_t* out, const int32_t* v);

// The signed angle from v to the unit vector dir, -2048..2048: 0 when they point the same way.
int32_t AngleBetweenVectors(const int32_t* dir, const int32_t* v);
