/*
 * Builds fixed-point words by splitting a float's bits into exponent and mantissa and shifting the
 * mantissa as an integer. ScaledMagnitude yields the unsigned magnitude or reports it out of
 * range, and Convert adds sign and saturation for the single-word converters, which differ in
 * fraction width and limit. No state is kept between calls.
 */
#include "carddriver/converters.h"

#include <cstring>

namespace {

// trunc(|v| * 2^fraction) when |v| < 2^limitLog2; answers 0 (saturate) otherwise.
bool ScaledMagnitude(DWORD bits, int fraction, int limitLog2, uint64_t& out) {
    int e = int(bits >> 23 & 0xFF);
    if (e == 0xFF || e - 127 >= limitLog2) return false;
    out = 0;
    if (e == 0) return true; // zero and denormals are below every step
    uint64_t mant = (bits & 0x7FFFFF) | 0x800000;
    // The mantissa already carries 23 fraction bits, so only the difference is shifted: 1.5 at 14
    // bits gives -9, and 0xC00000 >> 9 is 0x6000, or 24576.
    int shift = e - 127 + fraction - 23;
    if (shift >= 0)
        out = mant << shift;
    else if (shift > -64)
        out = mant >> -shift;
    return true;
}

DWORD Convert(float v, int fraction, int limitLog2, DWORD maxValue, DWORD minValue) {
    DWORD bits = FloatBits(v);
    uint64_t m;
    if (!ScaledMagnitude(bits, fraction, limitLog2, m)) return bits >> 31 ? minValue : maxValue;
    return bits >> 31 ? DWORD(0 - uint32_t(m)) : DWORD(m);
}

} // namespace

DWORD FloatBits(float v) {
    DWORD b;
    memcpy(&b, &v, 4);
    return b;
}

DWORD FloatToFixed14(float v) {
    // Limit plus fraction is 23, so the result fits a sign-extended 24-bit word.
    return Convert(v, 14, 9, 0x7FFFFF, 0xFF800000);
}
DWORD FloatToFixed15(float v) {
    return Convert(v, 15, 8, 0x7FFFFF, 0xFF800000);
}
DWORD FloatToFixed16(float v) {
    return Convert(v, 16, 15, 0x7FFFFFFF, 0x80000000);
}
DWORD FloatToFixed20(float v) {
    return Convert(v, 20, 11, 0x7FFFFFFF, 0x80000000);
}
DWORD FloatToFixed22(float v) {
    return Convert(v, 22, 1, 0x7FFFFF, 0xFF800000);
}

void FloatToFixed32Pair(float v, DWORD out[2]) {
    DWORD bits = FloatBits(v);
    uint64_t m;
    if (!ScaledMagnitude(bits, 16, 31, m)) {
        out[0] = bits >> 31 ? 0x80000000 : 0x7FFFFFFF;
        out[1] = bits >> 31 ? 0 : 0xFFFF0000;
        return;
    }
    uint64_t fixed = m << 16; // 32.32 at 16-bit fraction granularity
    // Negating the joined 64 bits carries the borrow between words: -1.5 becomes 0xFFFFFFFE and
    // 0x80000000.
    if (bits >> 31) fixed = 0 - fixed;
    out[0] = DWORD(fixed >> 32);
    out[1] = DWORD(fixed);
}

void DivideFloat(float a, float b, float* out) {
    *out = a / b;
}

// Inputs 0 and 1 both give 0, and 5 gives 3; the 64-bit shift lets inputs above 2^31 reach 32.
DWORD CeilLog2(DWORD n) {
    DWORD k = 0;
    while (k < 32 && (uint64_t(1) << k) < n) k++;
    return k;
}

DWORD FloatToQWord(float v) {
    DWORD bits = FloatBits(v);
    int e = int(bits >> 23 & 0xFF);
    if (e == 0 || e == 0xFF) return 0;
    uint64_t mant = (bits & 0x7FFFFF) | 0x800000;
    int shift = e - 127 - 23 + 30;
    uint32_t m = 0;
    if (shift >= 32)
        m = 0; // every bit of the integer lies above the low 32
    else if (shift >= 0)
        m = uint32_t(mant << shift);
    else if (shift > -32)
        m = uint32_t(mant >> -shift);
    return bits >> 31 ? DWORD(0 - m) : DWORD(m);
}
