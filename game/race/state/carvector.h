// 16.16 vector arithmetic of the car physics: sums wrap through unsigned on purpose, products are
// MulFixed (64-bit, shifted right by 16), lengths come from the square-root table.
#pragma once
#include <cstdint>

#include "game/engine/maths/fixed.h"

inline void VecCopy(int32_t* out, const int32_t* v) {
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
}
inline void VecSet(int32_t* out, int32_t x, int32_t y, int32_t z) {
    out[0] = x, out[1] = y, out[2] = z;
}
inline void VecAdd(int32_t* out, const int32_t* a, const int32_t* b) {
    for (int i = 0; i < 3; ++i) out[i] = WrapAdd(a[i], b[i]);
}
inline void VecSub(int32_t* out, const int32_t* a, const int32_t* b) {
    for (int i = 0; i < 3; ++i) out[i] = WrapSub(a[i], b[i]);
}
// Each component times the 16.16 factor.
inline void VecScale(int32_t* out, const int32_t* v, int32_t k) {
    for (int i = 0; i < 3; ++i) out[i] = MulFixed(v[i], k);
}
// out += v x k
inline void VecAddScaled(int32_t* out, const int32_t* v, int32_t k) {
    for (int i = 0; i < 3; ++i) out[i] = WrapAdd(out[i], MulFixed(v[i], k));
}
inline int32_t VecDot(const int32_t* a, const int32_t* b) {
    return WrapAdd(WrapAdd(MulFixed(a[0], b[0]), MulFixed(a[1], b[1])), MulFixed(a[2], b[2]));
}
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x); out may be a or b.
inline void VecCross(int32_t* out, const int32_t* a, const int32_t* b) {
    const int32_t x = WrapSub(MulFixed(a[1], b[2]), MulFixed(a[2], b[1]));
    const int32_t y = WrapSub(MulFixed(a[2], b[0]), MulFixed(a[0], b[2]));
    const int32_t z = WrapSub(MulFixed(a[0], b[1]), MulFixed(a[1], b[0]));
    VecSet(out, x, y, z);
}
inline int32_t VecLength(const int32_t* v) {
    return FixedSqrt(static_cast<uint32_t>(VecDot(v, v)));
}
// v with its part along the unit vector n removed: v - n (n . v).
inline void VecRemoveAlong(int32_t* out, const int32_t* v, const int32_t* n) {
    const int32_t d = VecDot(n, v);
    for (int i = 0; i < 3; ++i) out[i] = WrapSub(v[i], MulFixed(n[i], d));
}
