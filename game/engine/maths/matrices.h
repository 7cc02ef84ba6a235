// 4x4 matrices and 3-vectors in 16.16 fixed point (int32[16], int32[3]) and in float (float[16],
// float[3]), row-major with row vectors: p' = p x M, rows 0-2 the axes, row 3 the translation.
// Every operation takes its output first and may write over its inputs.
// Also the renderer's current transforms, kept in step by the two load operations.
#pragma once
#include <cstdint>

// Rotation by the 3x3 part: out_c = sum v_k M(k,c), in double, rounded to whole 16.16 units.
void VectorTimesMatrix(int32_t* out, const int32_t* v, const int32_t* m);
// Rotation by the transposed 3x3 part: out_r = sum v_k M(r,k), same arithmetic.
void MatrixTimesVector(int32_t* out, const int32_t* v, const int32_t* m);

void TransformPointFixed(int32_t* out, const int32_t* p, const int32_t* m);       // p x M with translation
void RotateVectorFixed(int32_t* out, const int32_t* p, const int32_t* m);         // p x M, 3x3 part only
void TransformPointHomogeneous(int32_t* out, const int32_t* p, const int32_t* m); // x', y', z', w'
void TransformPointFloat(float* out, const float* p, const float* m);
void TransformFixedPointByFloat(float* out, const int32_t* p, const float* m);
void TransformIntPointByFloat(float* out, const int32_t* p, const float* m); // components unscaled
void TransformFixedPointToFloat(float* out, const int32_t* p, const int32_t* m);
// x and y are the low and high halves of xy, each a signed raw 16.16 value, as is z.
void TransformPackedPointToFloat(float* out, int32_t xy, int16_t z, const int32_t* m);

// A float matrix in 16.16, each element as FloatToFixed takes it.
void FloatMatrixToFixed(int32_t* out, const float* m);

void MultiplyMatrixFixed(int32_t* out, const int32_t* a, const int32_t* b); // out = A x B
void MultiplyMatrixFloat(float* out, const float* a, const float* b);       // out = A x B

// Right-multiply by a rotation about one axis, table sine and cosine, all four rows.
void RotateMatrixX(int32_t* m, int angle);
void RotateMatrixY(int32_t* m, int angle);
void RotateMatrixZ(int32_t* m, int angle);

void SetIdentityFixed(int32_t* m);
void SetIdentityFloat(float* m);

// Inverse of an affine matrix; a determinant of 0 gives the identity.
void InvertMatrixFixed(int32_t* out, const int32_t* m);
void InvertMatrixFloat(float* out, const float* m);

// The renderer's transforms, each the identity until set.
extern const float (&gWorldMatrix)[16];
extern const float (&gViewMatrix)[16];
extern const float (&gProjectionMatrix)[16];
extern const float (&gWorldViewMatrix)[16];     // world x view
extern const float (&gWorldViewProjMatrix)[16]; // world-view x projection

// Each load keeps the products in step.
void LoadWorldTransform(const float* m);
void LoadViewTransform(const float* m);
void LoadProjectionTransform(const float* m);
// Every transform the identity again.
void ResetTransforms();
// One matrix alone, the products left as they are: the vertex pipeline lights by the world and
// places by the combined one, and its tests and bench give each of their own.
void SetWorldMatrix(const float* m);
void SetWorldViewProjMatrix(const float* m);
