// The hot fixed-point operations: every car, prop and vertex of a race frame goes through them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"

namespace {

// DoNotOptimize on a and b makes the compiler assume both may have changed, so the product can be
// neither folded to a constant nor moved out of the loop.
void BM_MulFixed(benchmark::State& state) {
    int32_t a = 0x18000, b = 0x12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        int32_t r = MulFixed(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MulFixed);

void BM_FixedSqrt(benchmark::State& state) {
    BuildTrigTables();
    uint32_t s = 0x12345678;
    for (auto _ : state) {
        // The seed wraps modulo 2^32, so successive passes take roots of different values; this
        // step is part of the measured time.
        s = s * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(FixedSqrt(s));
    }
}
BENCHMARK(BM_FixedSqrt);

void BM_SinCos(benchmark::State& state) {
    BuildTrigTables();
    int angle = 0;
    for (auto _ : state) {
        // One pass takes a sine and a cosine of the same angle, so the figure is for the pair.
        angle += 77;
        benchmark::DoNotOptimize(SinOf(angle));
        benchmark::DoNotOptimize(CosOf(angle));
    }
}
BENCHMARK(BM_SinCos);

void BM_NormaliseVector(benchmark::State& state) {
    BuildTrigTables();
    int32_t v[3] = {0x30000, -0x18000, 0x7000}, n[3];
    for (auto _ : state) {
        // v is made opaque before the call and n is kept alive after it, so the work stays in the
        // loop.
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(NormaliseFixed(n, v));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_NormaliseVector);

void BM_VectorTimesMatrix(benchmark::State& state) {
    BuildTrigTables();
    int32_t m[16];
    SetIdentityFixed(m);
    RotateMatrixY(m, 300);
    int32_t v[3] = {0x30000, -0x18000, 0x7000}, out[3];
    for (auto _ : state) {
        VectorTimesMatrix(out, v, m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VectorTimesMatrix);

void BM_MultiplyMatrixFixed(benchmark::State& state) {
    BuildTrigTables();
    int32_t a[16], b[16], out[16];
    SetIdentityFixed(a);
    SetIdentityFixed(b);
    // The two rotations are about different axes, and the product goes to a third array, so every
    // pass multiplies the same pair.
    RotateMatrixX(a, 100);
    RotateMatrixZ(b, 900);
    for (auto _ : state) {
        MultiplyMatrixFixed(out, a, b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrixFixed);

void BM_MultiplyMatrixFloat(benchmark::State& state) {
    float a[16], b[16], out[16];
    SetIdentityFloat(a);
    SetIdentityFloat(b);
    // One element of each matrix is moved off the identity.
    a[1] = 0.5f, b[14] = 3.0f;
    for (auto _ : state) {
        MultiplyMatrixFloat(out, a, b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrixFloat);

} // namespace
