// Matrix and vector operations, row vectors (p' = p x M). Expected values worked by hand.
#include "game/engine/maths/matrices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/engine/maths/fixed.h"

namespace {

constexpr int32_t One = 0x10000;

// Rows: x axis, y axis, z axis, translation. A turn about y by a quarter, moved to (10, 20, 30).
const int32_t kTurnAndMove[16] = {0,   0, -One, 0, 0,        One,      0,        0,
                                  One, 0, 0,    0, 10 * One, 20 * One, 30 * One, One};

void ExpectNearIdentity(const float* m, float tolerance, const char* what) {
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m[k], (k % 5 == 0) ? 1.0f : 0.0f, tolerance) << what << " [" << k << "]";
}

} // namespace

TEST(VectorTimesMatrix, RoundsToTheNearestUnitWhereMulFixedTruncates) {
    // A matrix that is not symmetric, so the transposed product differs.
    const int32_t m[16] = {0x8000, 2 * One, 0,    0, 0,        One,      0,        0,
                           One,    0,       -One, 0, 99 * One, 99 * One, 99 * One, One};
    struct Case {
        int32_t v[3];
        int32_t times[3];
        int32_t transposed[3];
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 2, 0}, {0, 0, 1}},    // 0.5 raw rounds to even 0; MulFixed would also give 0
        {{3, 0, 0}, {2, 6, 0}, {2, 0, 3}},    // 1.5 raw rounds to 2; MulFixed gives 1
        {{-1, 0, 0}, {0, -2, 0}, {0, 0, -1}}, // -0.5 rounds to 0; MulFixed gives -1
        {{One, One, One}, {0x18000, 3 * One, -One}, {0x28000, One, 0}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // no translation either way
    };
    for (const Case& c : cases) {
        int32_t out[3];
        VectorTimesMatrix(out, c.v, m);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.times[k]) << c.v[0] << " component " << k;
        MatrixTimesVector(out, c.v, m);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.transposed[k]) << c.v[0] << " component " << k;
    }
    // Results beyond the int32 range stop at its ends instead of converting out of range.
    const int32_t big[16] = {INT32_MAX, 0, 0, 0, INT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, One};
    const int32_t v[3] = {INT32_MAX, INT32_MAX, 0};
    int32_t out[3];
    VectorTimesMatrix(out, v, big);
    EXPECT_EQ(out[0], INT32_MAX);
}

TEST(VectorTimesMatrix, MayWriteOverItsInput) {
    int32_t v[3] = {One, 2 * One, 3 * One};
    VectorTimesMatrix(v, v, kTurnAndMove); // x -> -z, z -> x
    EXPECT_EQ(v[0], 3 * One);
    EXPECT_EQ(v[1], 2 * One);
    EXPECT_EQ(v[2], -One);
    MatrixTimesVector(v, v, kTurnAndMove); // and back
    EXPECT_EQ(v[0], One);
    EXPECT_EQ(v[1], 2 * One);
    EXPECT_EQ(v[2], 3 * One);
}

TEST(FixedTransforms, UseMulFixedProductsAndWrappingSums) {
    const int32_t p[3] = {One, 2 * One, -3};
    int32_t out[4];
    TransformPointFixed(out, p, kTurnAndMove);
    // x' = MulFixed(-3, One) + 10, y' = 2 + 20, z' = -1 + 30
    EXPECT_EQ(out[0], -3 + 10 * One);
    EXPECT_EQ(out[1], 22 * One);
    EXPECT_EQ(out[2], 29 * One);
    RotateVectorFixed(out, p, kTurnAndMove);
    EXPECT_EQ(out[0], -3);
    EXPECT_EQ(out[1], 2 * One);
    EXPECT_EQ(out[2], -One);
    TransformPointHomogeneous(out, p, kTurnAndMove);
    EXPECT_EQ(out[2], 29 * One);
    EXPECT_EQ(out[3], One);

    // A projection-like column 3: w' = z.
    int32_t proj[16];
    SetIdentityFixed(proj);
    proj[11] = One;
    proj[15] = 0;
    const int32_t q[3] = {5, 6, 7 * One};
    TransformPointHomogeneous(out, q, proj);
    EXPECT_EQ(out[3], 7 * One);

    // Sums wrap in 32 bits: 2^30 + 2^30 + 2^30 (raw) after the product by 1.0 each.
    int32_t sum[16] = {One, 0, 0, 0, One, 0, 0, 0, One, 0, 0, 0, 0, 0, 0, One};
    const int32_t large[3] = {1 << 30, 1 << 30, 1 << 30};
    TransformPointFixed(out, large, sum);
    EXPECT_EQ(out[0], int32_t(0xC0000000u));
}

TEST(FloatTransforms, ConvertTheirPointsAsNamed) {
    const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1};
    float out[3];
    const int32_t zero[3] = {0, 0, 0};
    TransformIntPointByFloat(out, zero, m);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 9.0f);

    const int32_t ints[3] = {1, 2, 3};
    TransformIntPointByFloat(out, ints, m); // unscaled: (2 + 7, 6 + 8, 12 + 9)
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], 14.0f);
    EXPECT_EQ(out[2], 21.0f);

    const int32_t fixed[3] = {One, 0x8000, -2 * One};
    TransformFixedPointByFloat(out, fixed, m); // (1, 0.5, -2) first
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], 9.5f);
    EXPECT_EQ(out[2], 1.0f);

    const float f[3] = {1.0f, 0.5f, -2.0f};
    TransformPointFloat(out, f, m);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], 9.5f);
    EXPECT_EQ(out[2], 1.0f);

    TransformFixedPointToFloat(out, fixed, kTurnAndMove); // (-2 + 10, 0.5 + 20, -1 + 30)
    EXPECT_EQ(out[0], 8.0f);
    EXPECT_EQ(out[1], 20.5f);
    EXPECT_EQ(out[2], 29.0f);

    int32_t identity[16];
    SetIdentityFixed(identity);
    TransformPackedPointToFloat(out, int32_t(0xFFFF0002u), -4, identity); // x 2, y -1, z -4 raw
    EXPECT_EQ(out[0], 2.0f / 65536.0f);
    EXPECT_EQ(out[1], -1.0f / 65536.0f);
    EXPECT_EQ(out[2], -4.0f / 65536.0f);
}

TEST(MultiplyMatrixFixed, MultipliesAllSixteenElements) {
    int32_t scale[16];
    SetIdentityFixed(scale);
    scale[0] = 2 * One;
    scale[15] = 0x8000;
    int32_t out[16];
    MultiplyMatrixFixed(out, kTurnAndMove, scale);
    // Column 0 doubles, column 3 halves, the rest is kept.
    const int32_t expected[16] = {0,       0, -One, 0, 0,        One,      0,        0,
                                  2 * One, 0, 0,    0, 20 * One, 20 * One, 30 * One, 0x8000};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], expected[k]) << k;
    MultiplyMatrixFixed(out, out, scale); // in place
    EXPECT_EQ(out[8], 4 * One);
    EXPECT_EQ(out[15], 0x4000);
}

TEST(RotateMatrix, TurnsEveryRowByTheTableSineAndCosine) {
    BuildTrigTables();
    struct Case {
        char axis;
        int angle;
        int32_t row0[3];
        int32_t row3[3];
    };
    // Identity with translation (1, 2, 3) turned; s and c from the tables (46340 at 512).
    const Case cases[] = {
        {'x', 1024, {One, 0, 0}, {One, 3 * One, -2 * One}},
        {'y', 1024, {0, 0, One}, {-3 * One, 2 * One, One}},
        {'z', 1024, {0, -One, 0}, {2 * One, -One, 3 * One}},
        {'z', 1024 + 4096, {0, -One, 0}, {2 * One, -One, 3 * One}}, // wraps at a full turn
        {'z', -3072, {0, -One, 0}, {2 * One, -One, 3 * One}},
        {'z',
         512,
         {46340, -46340, 0},
         {MulFixed(One, 46340) + MulFixed(2 * One, 46340), MulFixed(2 * One, 46340) - MulFixed(One, 46340),
          3 * One}},
    };
    for (const Case& c : cases) {
        int32_t m[16];
        SetIdentityFixed(m);
        m[12] = One, m[13] = 2 * One, m[14] = 3 * One;
        if (c.axis == 'x') RotateMatrixX(m, c.angle);
        if (c.axis == 'y') RotateMatrixY(m, c.angle);
        if (c.axis == 'z') RotateMatrixZ(m, c.angle);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m[k], c.row0[k]) << c.axis << c.angle << " row 0 [" << k << "]";
            EXPECT_EQ(m[12 + k], c.row3[k]) << c.axis << c.angle << " row 3 [" << k << "]";
        }
        EXPECT_EQ(m[15], One);
    }
}

TEST(InvertMatrix, ZeroRotationGivesTheIdentity) {
    int32_t fixed[16] = {};
    fixed[12] = 5 * One;
    fixed[15] = One;
    int32_t out[16];
    InvertMatrixFixed(out, fixed);
    int32_t identity[16];
    SetIdentityFixed(identity);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], identity[k]) << k;

    float f[16] = {};
    f[13] = 3.0f;
    float fout[16];
    InvertMatrixFloat(fout, f);
    ExpectNearIdentity(fout, 0.0f, "float");
}

TEST(InvertMatrix, UndoesARotationAndTranslation) {
    BuildTrigTables();
    int32_t m[16];
    SetIdentityFixed(m);
    RotateMatrixY(m, 300);
    RotateMatrixX(m, 700);
    m[12] = 10 * One, m[13] = -4 * One, m[14] = 0x28000;
    int32_t inverse[16], product[16];
    InvertMatrixFixed(inverse, m);
    MultiplyMatrixFixed(product, m, inverse);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], (k % 5 == 0) ? One : 0, 64) << k;
    EXPECT_EQ(inverse[3], 0);
    EXPECT_EQ(inverse[15], One);

    float f[16], finv[16], fprod[16];
    for (int k = 0; k < 16; ++k) f[k] = float(m[k]) / 65536.0f;
    InvertMatrixFloat(finv, f);
    MultiplyMatrixFloat(fprod, f, finv);
    ExpectNearIdentity(fprod, 1e-5f, "float");
    InvertMatrixFloat(f, f); // in place
    for (int k = 0; k < 16; ++k) EXPECT_EQ(f[k], finv[k]) << k;
}

TEST(InvertMatrix, TinyDeterminantSaturatesTheReciprocal) {
    // det = 2 raw units: 2^32 / 2 does not fit in int32, so the reciprocal stops at its end.
    int32_t m[16];
    SetIdentityFixed(m);
    m[0] = 2;
    int32_t out[16];
    InvertMatrixFixed(out, m);
    EXPECT_EQ(out[0], INT32_MAX);
    EXPECT_EQ(out[5], MulFixed(2, INT32_MAX)); // cofactor of 2 raw units times the saturated reciprocal
}

TEST(RendererTransforms, StartAsTheIdentity) {
    for (const float* m :
         {gWorldMatrix, gViewMatrix, gProjectionMatrix, gWorldViewMatrix, gWorldViewProjMatrix})
        ExpectNearIdentity(m, 0.0f, "start");
}

TEST(RendererTransforms, LoadsKeepTheProductsInStep) {
    ResetTransforms();
    const float world[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 5, 6, 7, 1};
    const float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    const float projection[16] = {1.4f, 0, 0, 0, 0, 1.75f, 0, 0, 0, 0, 1.0002f, 1, 0, 0, -1.0002f, 0};
    SetWorldMatrix(world);

    float worldView[16], all[16];
    LoadViewTransform(view);
    MultiplyMatrixFloat(worldView, world, view);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(gWorldViewMatrix[k], worldView[k]) << k;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(gWorldViewProjMatrix[k], worldView[k]) << k; // projection still identity

    LoadProjectionTransform(projection);
    MultiplyMatrixFloat(all, worldView, projection);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(gViewMatrix[k], view[k]) << k;
        EXPECT_EQ(gProjectionMatrix[k], projection[k]) << k;
        EXPECT_EQ(gWorldViewProjMatrix[k], all[k]) << k;
    }
    // A point through the products equals the point through each matrix in turn.
    const float p[3] = {1, 2, 3};
    float a[3], b[3];
    TransformPointFloat(a, p, world);
    TransformPointFloat(a, a, view);
    TransformPointFloat(b, p, gWorldViewMatrix);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(a[k], b[k]) << k;
    // The next test finds the transforms as the program starts.
    ResetTransforms();
}
