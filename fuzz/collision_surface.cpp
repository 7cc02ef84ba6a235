// The track's collision surface: any bytes are bound or refused, and a bound surface answers every
// query from inside its own tables, its caches staying on triangles that exist.
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = (BuildTrigTables(), 1);
    (void)tables;
    // The item alone on the heap, so that a read past it is seen.
    const std::vector<uint8_t> item(data, data + size);
    if (!ReadCollisionSurface(item.data(), item.size())) {
        const int32_t triangles = GetSurfaceTriangleCount();
        FUZZ_CHECK(triangles > 0);
        for (int32_t t = 0; t < triangles && t < 64; ++t) {
            const SurfaceTriangle tri = GetSurfaceTriangle(t);
            const SurfaceVertex a = GetSurfaceVertex(tri.a), b = GetSurfaceVertex(tri.b),
                                c = GetSurfaceVertex(tri.c);
            const int32_t centre[3] = {int32_t((int64_t{a.x} + b.x + c.x) / 3), 0,
                                       int32_t((int64_t{a.z} + b.z + c.z) / 3)};
            const int32_t corner[3] = {a.x, 0, a.z};
            for (const int32_t* p : {centre, corner}) {
                uint16_t cache = uint16_t(t * 7919), code = 0;
                int32_t normal[3];
                SurfaceHeightAt(p, normal, &code, &cache);
                FUZZ_CHECK(cache < triangles);
                FindSurfaceTriangle(p, &cache);
                FUZZ_CHECK(cache < triangles);
            }
        }
    }
    FreeCollisionSurface();
    return 0;
}
