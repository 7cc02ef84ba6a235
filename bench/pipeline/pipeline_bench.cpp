// The own vertex pipeline on a car-sized mesh: four groups of 12 x 12 vertices (242 triangles each)
// lit, transformed and, where the car crosses the near plane, clipped. Counted in vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/engine/maths/fixed.h"
#include "game/engine/render/lights.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/vertexpipe.h"
#include "game/engine/render/testing.h"

namespace {

constexpr int kSide = 12;
constexpr int kGroups = 4;

// Vertices lie group after group, kSide * kSide to each, while the indices count from their own
// group's first vertex. A reader must offset both arrays by the group.
struct CarMesh {
    std::vector<MeshVertex> verts;
    std::vector<uint16_t> indices;
};

// A curved shell of kSide x kSide vertices per group, about 4 units long, its front at depth zOffset.
CarMesh MakeCar(float zOffset) {
    CarMesh car;
    for (int g = 0; g < kGroups; ++g) {
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                MeshVertex v{};
                // Dividing by kSide - 1 makes s and t reach exactly 1 on the last column and row.
                const float s = float(i) / (kSide - 1), t = float(j) / (kSide - 1);
                v.x = -1.0f + 2.0f * s;
                v.y = 0.2f * float(g) + 0.5f * std::sin(3.14159f * s);
                v.z = zOffset + 4.0f * t;
                v.nx = std::cos(3.14159f * s);
                v.ny = std::sin(3.14159f * s);
                v.u = s, v.v = t;
                car.verts.push_back(v);
            }
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                // The corners of one grid cell: the first cell has a = 0, b = 1, c = 12, d = 13
                // and gives triangles (0, 12, 1) and (1, 12, 13).
                const uint16_t a = uint16_t(j * kSide + i), b = uint16_t(a + 1), c = uint16_t(a + kSide),
                               d = uint16_t(c + 1);
                for (uint16_t n : {a, c, b, b, c, d}) car.indices.push_back(n);
            }
    }
    return car;
}

void SetUpView() {
    BuildTrigTables();
    ViewRecord screen{};
    screen.nWidth = 640, screen.nHeight = 480;
    SetScreenMapping(screen);
    SetNearDistance(1.0f);
    const float lightDirection[3] = {0.0f, 0.7071f, -0.7071f};
    SetLightDirection(lightDirection);
    gpRender3DState->byAmbientRed = gpRender3DState->byAmbientGreen = gpRender3DState->byAmbientBlue = 60;
    // A 90-degree perspective with W = z, near 1, far 1000.
    float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000.0f / 999.0f, 1, 0, 0, -1000.0f / 999.0f, 0};
    // The matrix holds the projection alone, so mesh coordinates are already view coordinates.
    // Depth after the divide runs from 0 at z = 1 to 1000 / 1000 = 1 at z = 1000.
    SetWorldViewProjMatrix(p);
}

// Runs each group through lighting, transform and, only when TransformVertices returns nonzero,
// clipping. All groups share one output buffer, each overwriting the one before.
void RunCar(benchmark::State& state, float zOffset) {
    SetUpView();
    CarMesh car = MakeCar(zOffset);
    const uint8_t colour[4] = {200, 40, 40, 255};
    const int perGroup = kSide * kSide;
    const int indicesPerGroup = int(car.indices.size()) / kGroups;
    std::vector<D3DTLVERTEX> tl(kTLVertexBufferSize);
    std::vector<uint16_t> clipped(kClipIndexBufferSize);
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            MeshVertex* v = car.verts.data() + g * perGroup;
            LightVertices(v, colour, perGroup);
            if (TransformVertices(tl.data(), v, perGroup)) {
                // The counts are set afresh for each group, so nothing carries over from the
                // previous clip.
                uint32_t ic = uint32_t(indicesPerGroup);
                int32_t vc = perGroup;
                ClipTrianglesNear(tl.data(), v, clipped.data(), car.indices.data() + g * indicesPerGroup, ic,
                                  vc);
                benchmark::DoNotOptimize(ic);
            }
        }
        benchmark::DoNotOptimize(tl.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroups * perGroup);
}

// Depths run from 6 to 10, wholly beyond the near distance of 1.
void BM_CarInFront(benchmark::State& state) {
    RunCar(state, 6.0f);
}
// Depths run from -1 to 3. Row 5 lies at about 0.82 and row 6 at about 1.18, so the cells between
// them straddle the near plane in every group.
void BM_CarAcrossNearPlane(benchmark::State& state) {
    RunCar(state, -1.0f);
}

} // namespace

BENCHMARK(BM_CarInFront);
BENCHMARK(BM_CarAcrossNearPlane);
