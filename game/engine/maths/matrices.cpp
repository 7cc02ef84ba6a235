/*
 * Transforms points and multiplies, turns and inverts 4x4 matrices in fixed point and in float,
 * with the translation in elements 12 to 14. Transforms, products and inverses are worked out in
 * locals before the output is written, so the output may be one of the inputs. The renderer's
 * current transforms sit in one private block that other code reads through constant references.
 * The Load functions store a matrix and recompute the products that depend on it, while the Set
 * functions store their one matrix and nothing else.
 */
#include "game/engine/maths/matrices.h"

#include <cmath>
#include <cstring>

#include "game/engine/maths/fixed.h"

#define IDENTITY_FLOAT                                                                                       \
    { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }
namespace {

// The renderer's current transforms for the program's life; the renderer's reset makes them the identity.
struct Transforms {
    float world[16] = IDENTITY_FLOAT;
    float view[16] = IDENTITY_FLOAT;
    float projection[16] = IDENTITY_FLOAT;
    float worldView[16] = IDENTITY_FLOAT;
    float worldViewProj[16] = IDENTITY_FLOAT;
};
Transforms sTransforms;

} // namespace
#undef IDENTITY_FLOAT
constinit const float (&gWorldMatrix)[16] = sTransforms.world;
constinit const float (&gViewMatrix)[16] = sTransforms.view;
constinit const float (&gProjectionMatrix)[16] = sTransforms.projection;
constinit const float (&gWorldViewMatrix)[16] = sTransforms.worldView;
constinit const float (&gWorldViewProjMatrix)[16] = sTransforms.worldViewProj;

namespace {

int32_t Add3(int32_t a, int32_t b, int32_t c) {
    return WrapAdd(WrapAdd(a, b), c);
}

// Nearest whole unit; sums beyond the int32 range stop at its ends.
int32_t RoundToFixed(double v) {
    // Under the default rounding mode ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

constexpr double kToFloat = 1.0 / 65536.0;
constexpr float kToFloatF = 1.0f / 65536.0f;

// p x M with translation, MulFixed products; the result in 16.16.
void TransformFixed(int32_t* out, const int32_t* p, const int32_t* m, int withTranslation) {
    int32_t r[3];
    for (int c = 0; c < 3; ++c) {
        r[c] = Add3(MulFixed(p[0], m[c]), MulFixed(p[1], m[4 + c]), MulFixed(p[2], m[8 + c]));
        if (withTranslation) r[c] = WrapAdd(r[c], m[12 + c]);
    }
    std::memcpy(out, r, sizeof r);
}

void TransformFloat(float* out, float x, float y, float z, const float* m) {
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    std::memcpy(out, r, sizeof r);
}

} // namespace

// Sums in double and rounds once at the end, so small parts survive that MulFixed would drop: a
// vector of (1, 1, 1) raw units against a column of 0x8000 sums to 1.5 and gives 2, where three
// MulFixed products give 0. Large results saturate. The translation is not used.
void VectorTimesMatrix(int32_t* out, const int32_t* v, const int32_t* m) {
    int32_t r[3];
    for (int c = 0; c < 3; ++c) {
        const double sum = (v[0] * kToFloat) * (m[c] * kToFloat) + (v[1] * kToFloat) * (m[4 + c] * kToFloat) +
                           (v[2] * kToFloat) * (m[8 + c] * kToFloat);
        r[c] = RoundToFixed(sum * 65536.0);
    }
    std::memcpy(out, r, sizeof r);
}

// Takes the dot product with the rows instead of the columns, which is multiplying by the
// transpose. For a pure rotation that is the inverse, so this undoes VectorTimesMatrix apart from
// rounding.
void MatrixTimesVector(int32_t* out, const int32_t* v, const int32_t* m) {
    int32_t r[3];
    for (int row = 0; row < 3; ++row) {
        const int32_t* a = m + 4 * row;
        const double sum = (v[0] * kToFloat) * (a[0] * kToFloat) + (v[1] * kToFloat) * (a[1] * kToFloat) +
                           (v[2] * kToFloat) * (a[2] * kToFloat);
        r[row] = RoundToFixed(sum * 65536.0);
    }
    std::memcpy(out, r, sizeof r);
}

void TransformPointFixed(int32_t* out, const int32_t* p, const int32_t* m) {
    TransformFixed(out, p, m, 1);
}

void RotateVectorFixed(int32_t* out, const int32_t* p, const int32_t* m) {
    TransformFixed(out, p, m, 0);
}

// Treats the point's fourth component as 1.0 and writes four values, so out needs room for four
// even though p has three.
void TransformPointHomogeneous(int32_t* out, const int32_t* p, const int32_t* m) {
    int32_t r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = WrapAdd(Add3(MulFixed(p[0], m[c]), MulFixed(p[1], m[4 + c]), MulFixed(p[2], m[8 + c])),
                       m[12 + c]);
    std::memcpy(out, r, sizeof r);
}

void TransformPointFloat(float* out, const float* p, const float* m) {
    TransformFloat(out, p[0], p[1], p[2], m);
}

// Scales the point to real units first, so the matrix's translation must be in whole units too: a
// coordinate of 0x10000 enters as 1.0.
void TransformFixedPointByFloat(float* out, const int32_t* p, const float* m) {
    TransformFloat(out, static_cast<float>(p[0]) * kToFloatF, static_cast<float>(p[1]) * kToFloatF,
                   static_cast<float>(p[2]) * kToFloatF, m);
}

// Takes the integers at face value, so 0x10000 enters as 65536.0 here.
void TransformIntPointByFloat(float* out, const int32_t* p, const float* m) {
    TransformFloat(out, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), m);
}

void TransformFixedPointToFloat(float* out, const int32_t* p, const int32_t* m) {
    int32_t r[3];
    TransformFixed(r, p, m, 1);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(r[c]) * kToFloatF;
}

void TransformPackedPointToFloat(float* out, int32_t xy, int16_t z, const int32_t* m) {
    const uint32_t packed = static_cast<uint32_t>(xy);
    // The low half is x and the high half y; the casts to int16_t bring back the signs, so
    // 0xFFFE0003 gives x = 3 and y = -2. They enter as raw units, and an identity matrix would
    // turn that 3 into 3 / 65536.
    const int32_t p[3] = {static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16), z};
    TransformFixedPointToFloat(out, p, m);
}

void FloatMatrixToFixed(int32_t* out, const float* m) {
    for (int i = 0; i < 16; ++i) out[i] = FloatToFixed(m[i]);
}

// With row vectors the product applies a first and then b, so swapping the arguments changes the
// result.
void MultiplyMatrixFixed(int32_t* out, const int32_t* a, const int32_t* b) {
    int32_t r[16];
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r[4 * row + c] = WrapAdd(Add3(MulFixed(a[4 * row], b[c]), MulFixed(a[4 * row + 1], b[4 + c]),
                                          MulFixed(a[4 * row + 2], b[8 + c])),
                                     MulFixed(a[4 * row + 3], b[12 + c]));
    std::memcpy(out, r, sizeof r);
}

void MultiplyMatrixFloat(float* out, const float* a, const float* b) {
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r[4 * row + c] = a[4 * row] * b[c] + a[4 * row + 1] * b[4 + c] + a[4 * row + 2] * b[8 + c] +
                             a[4 * row + 3] * b[12 + c];
    std::memcpy(out, r, sizeof r);
}

// Multiplies the turn on the right, so it acts after what m already does and swings the
// translation row round as well. A quarter turn (1024) takes +y to -z.
void RotateMatrixX(int32_t* m, int angle) {
    const int32_t s = SinOf(angle), c = CosOf(angle);
    for (int row = 0; row < 4; ++row) {
        int32_t* e = m + 4 * row;
        // Both old values are needed for both results, so they are saved before either is
        // overwritten.
        const int32_t y = e[1], z = e[2];
        e[1] = WrapAdd(MulFixed(y, c), MulFixed(z, s));
        e[2] = WrapSub(MulFixed(z, c), MulFixed(y, s));
    }
}

// Works like RotateMatrixX on the other pair of columns; a quarter turn takes +x to +z.
void RotateMatrixY(int32_t* m, int angle) {
    const int32_t s = SinOf(angle), c = CosOf(angle);
    for (int row = 0; row < 4; ++row) {
        int32_t* e = m + 4 * row;
        const int32_t x = e[0], z = e[2];
        e[0] = WrapSub(MulFixed(x, c), MulFixed(z, s));
        e[2] = WrapAdd(MulFixed(z, c), MulFixed(x, s));
    }
}

// Here a quarter turn takes +x to -y.
void RotateMatrixZ(int32_t* m, int angle) {
    const int32_t s = SinOf(angle), c = CosOf(angle);
    for (int row = 0; row < 4; ++row) {
        int32_t* e = m + 4 * row;
        const int32_t x = e[0], y = e[1];
        e[0] = WrapAdd(MulFixed(x, c), MulFixed(y, s));
        e[1] = WrapSub(MulFixed(y, c), MulFixed(x, s));
    }
}

void SetIdentityFixed(int32_t* m) {
    // Every fifth element (0, 5, 10 and 15) lies on the diagonal.
    for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? FIXED_ONE : 0;
}

void SetIdentityFloat(float* m) {
    for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

// Inverts the upper 3x3 part through cofactors and the determinant, and takes the fourth column to
// be 0, 0, 0, 1 without reading it. A scale of 2.0 with an x translation of 4.0 has cofactors of
// 4.0 and a determinant of 8.0, which gives a scale of 0.5 and a translation of -2.0.
void InvertMatrixFixed(int32_t* out, const int32_t* m) {
    const int32_t a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // Cofactor C(r,k) sits at inverse (k,r).
    const int32_t cof[9] = {
        WrapSub(MulFixed(e, i), MulFixed(f, h)), WrapSub(MulFixed(f, g), MulFixed(d, i)),
        WrapSub(MulFixed(d, h), MulFixed(e, g)), WrapSub(MulFixed(c, h), MulFixed(b, i)),
        WrapSub(MulFixed(a, i), MulFixed(c, g)), WrapSub(MulFixed(b, g), MulFixed(a, h)),
        WrapSub(MulFixed(b, f), MulFixed(c, e)), WrapSub(MulFixed(c, d), MulFixed(a, f)),
        WrapSub(MulFixed(a, e), MulFixed(b, d)),
    };
    const int32_t det = Add3(MulFixed(a, cof[0]), MulFixed(b, cof[1]), MulFixed(c, cof[2]));
    // The determinant is in raw units, so small scales also count as singular: a uniform 0.02
    // (1310 raw) gives a cofactor of 26 and a determinant of 0, and the answer is the identity.
    if (det == 0) {
        SetIdentityFixed(out);
        return;
    }
    // A determinant of one or two raw units has a reciprocal beyond int32: it saturates.
    const int32_t q = ReciprocalFixed(det);
    int32_t r[16];
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < 3; ++k) r[4 * row + k] = MulFixed(cof[3 * k + row], q);
        r[4 * row + 3] = 0;
    }
    // The inverse translation is the old one turned by the inverse 3x3 part and negated, so that
    // part must be finished first.
    for (int k = 0; k < 3; ++k)
        r[12 + k] =
            WrapSub(0, Add3(MulFixed(m[12], r[k]), MulFixed(m[13], r[4 + k]), MulFixed(m[14], r[8 + k])));
    r[15] = FIXED_ONE;
    std::memcpy(out, r, sizeof r);
}

void InvertMatrixFloat(float* out, const float* m) {
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float cof[9] = {
        e * i - f * h, f * g - d * i, d * h - e * g, c * h - b * i, a * i - c * g,
        b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d,
    };
    const float det = a * cof[0] + b * cof[1] + c * cof[2];
    // Only an exact zero counts as singular; a tiny determinant goes on and gives very large
    // elements.
    if (det == 0.0f) {
        SetIdentityFloat(out);
        return;
    }
    const float q = 1.0f / det;
    float r[16];
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < 3; ++k) r[4 * row + k] = cof[3 * k + row] * q;
        r[4 * row + 3] = 0.0f;
    }
    for (int k = 0; k < 3; ++k) r[12 + k] = -(m[12] * r[k] + m[13] * r[4 + k] + m[14] * r[8 + k]);
    r[15] = 1.0f;
    std::memcpy(out, r, sizeof r);
}

void LoadWorldTransform(const float* m) {
    Transforms& s = sTransforms;
    // memmove allows m to be the stored matrix itself, which callers can reach through the public
    // reference.
    std::memmove(s.world, m, sizeof s.world);
    // The order matters, because the full product is built from the world-view product just made.
    MultiplyMatrixFloat(s.worldView, s.world, s.view);
    MultiplyMatrixFloat(s.worldViewProj, s.worldView, s.projection);
}

void LoadViewTransform(const float* m) {
    Transforms& s = sTransforms;
    std::memmove(s.view, m, sizeof s.view);
    MultiplyMatrixFloat(s.worldView, s.world, s.view);
    MultiplyMatrixFloat(s.worldViewProj, s.worldView, s.projection);
}

void LoadProjectionTransform(const float* m) {
    Transforms& s = sTransforms;
    std::memmove(s.projection, m, sizeof s.projection);
    // The world-view product does not depend on the projection, so only the full product is
    // renewed.
    MultiplyMatrixFloat(s.worldViewProj, s.worldView, s.projection);
}

void ResetTransforms() {
    // Assigns in place, so the public references stay valid and show the identity.
    sTransforms = Transforms{};
}

// The two products keep their old values until LoadWorldTransform or LoadViewTransform next
// rebuilds them from this matrix.
void SetWorldMatrix(const float* m) {
    std::memmove(sTransforms.world, m, sizeof sTransforms.world);
}

// Replaces the full product directly; any of the three Load functions will overwrite it from the
// stored parts.
void SetWorldViewProjMatrix(const float* m) {
    std::memmove(sTransforms.worldViewProj, m, sizeof sTransforms.worldViewProj);
}
