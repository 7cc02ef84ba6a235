/*
 * Checks the collision surface item, keeps pointers into it and works out one ground record per
 * triangle. A search goes from a point to its level-0 cell, down through split cells to a list of
 * triangles, and takes the first that contains the point. The height queries try the caller's
 * cached triangle before searching, and fall back on it when the search finds nothing. The item's
 * memory must stay in place while the surface is bound, and the lookups lean on the checks made at
 * load.
 */
#include "game/race/track/surface.h"

#include <array>
#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/carrecords.h"
#include "game/race/track/testing.h"
#include "platform/bytes.h"

// 16.16 height offsets between about -0.03 and 0.03, added to the ground under a fast car's corner
// on grass or gravel.
const int32_t gBumpTable[kBumpCount] = {655, -1310, -1966, 655,  -1310, 0,    -1310, -1966,
                                        655, -1310, 655,   1966, -1310, -655, 1966};
namespace {

// The pointers lead into the pack item itself; nothing here owns or copies the cells, vertices,
// triangles or indices.
struct CollisionSurface {
    int32_t nOriginX, nOriginZ;
    uint16_t anCellCount[kSurfaceLevels];
    const uint8_t* apCells[kSurfaceLevels];
    int32_t nVertices;
    const uint8_t* pVertices;
    int32_t nTriangles;
    const uint8_t* pTriangles;
    int32_t nIndices;
    const uint8_t* pIndices;
    // Level-0 cells along x, and rows of them along z.
    int32_t nWidth, nRows;
};

// Each triangle's corners in the ground plane and its planes, worked out once when the surface is
// bound: the ground search and the heights under the cars ask for them many times a tick.
struct GroundTriangle {
    int32_t ax, az, bx, bz, cx, cz;
    int32_t anNormal[3];
    int64_t nPlane;        // the unit normal's dot product with corner A
    int32_t nKx, nKz, nKy; // the corners' plane: height nKy - x * nKx - z * nKz
};
constexpr int32_t kMaxSurfaceTriangles = 0xFFFF; // the count is 16 bits on disk

// Filled by the surface's load and kept until the next; the free forgets the surface, the ground
// triangles stay as the last load made them.
struct SurfaceLoad {
    CollisionSurface surface{};
    std::array<GroundTriangle, kMaxSurfaceTriangles> ground{};
    char fault[160]{};
};

struct SurfaceState {
    SurfaceLoad load;
    uint16_t bumpIndex = 0; // the bump value the cars share; the race's begin starts the cycle again
};
SurfaceState sSurface;

// In 16.16 the shifts make cells 256, 64, 16, 4 and 1 units wide from level 0 to 4. The mask keeps
// the offset within the parent cell, so mask and shift together leave a number from 0 to 3 on each
// axis.
constexpr uint32_t kLevelMask[kSurfaceLevels] = {0, 0xFFFFFF, 0x3FFFFF, 0xFFFFF, 0x3FFFF};
constexpr int32_t kLevelShift[kSurfaceLevels] = {24, 22, 20, 18, 16};
constexpr int32_t kVertexReach = 0x40000000; // 16384.0: how far out in x and z a vertex may lie

// Like the three readers below, decodes a record straight from the item without testing the index;
// callers must stay within the counts.
SurfaceCell CellAt(const CollisionSurface& s, int32_t level, int32_t i) {
    const uint8_t* p = s.apCells[level] + 4 * size_t(i);
    return {LoadU16(p), LoadU16(p + 2)};
}
SurfaceVertex VertexAt(const CollisionSurface& s, int32_t i) {
    const uint8_t* p = s.pVertices + 12 * size_t(i);
    return {int32_t(LoadU32(p)), int32_t(LoadU32(p + 4)), int32_t(LoadU32(p + 8))};
}
SurfaceTriangle TriangleAt(const CollisionSurface& s, int32_t i) {
    const uint8_t* p = s.pTriangles + 8 * size_t(i);
    return {LoadU16(p), LoadU16(p + 2), LoadU16(p + 4), LoadU16(p + 6)};
}
uint16_t IndexAt(const CollisionSurface& s, int32_t i) {
    return LoadU16(s.pIndices + 2 * size_t(i));
}

void Diff(int32_t* out, const SurfaceVertex& b, const SurfaceVertex& a) {
    out[0] = WrapSub(b.x, a.x), out[1] = WrapSub(b.y, a.y), out[2] = WrapSub(b.z, a.z);
}

// The unit normal of the triangle's plane, from the normalised edges A->B and A->C.
void PlaneNormal(const SurfaceVertex& a, const SurfaceVertex& b, const SurfaceVertex& c, int32_t* n) {
    int32_t u[3], v[3];
    Diff(u, b, a);
    Diff(v, c, a);
    // Unit edges keep each product below at 1.0 or less, however large the triangle is.
    NormaliseFixed(u, u);
    NormaliseFixed(v, v);
    const int32_t w[3] = {WrapSub(MulFixed(u[1], v[2]), MulFixed(u[2], v[1])),
                          WrapSub(MulFixed(u[2], v[0]), MulFixed(u[0], v[2])),
                          WrapSub(MulFixed(u[0], v[1]), MulFixed(u[1], v[0]))};
    // The cross product of two unit edges is only as long as the sine of the angle between them,
    // so it has to be normalised again.
    NormaliseFixed(n, w);
}

// The up part of (B - A) x (C - A) without normalising, as the car's ground contact divides by it.
int32_t RawUp(const SurfaceVertex& a, const SurfaceVertex& b, const SurfaceVertex& c) {
    // With A at the origin, B one unit along z and C one unit along x this gives 1.0; with B and C
    // swapped it gives -1.0. The sign thus tells the winding.
    int32_t u[3], v[3];
    Diff(u, b, a);
    Diff(v, c, a);
    return WrapSub(MulFixed(u[2], v[0]), MulFixed(u[0], v[2]));
}

// Keeps the same plane in two forms: the unit normal and its dot product for SurfaceHeightAt,
// which also hands out the normal, and the slopes with nKy for the car corners, which then need no
// division.
GroundTriangle MakeGroundTriangle(const CollisionSurface& s, int32_t triangle) {
    const SurfaceTriangle t = TriangleAt(s, triangle);
    const SurfaceVertex a = VertexAt(s, t.a), b = VertexAt(s, t.b), c = VertexAt(s, t.c);
    GroundTriangle g{a.x, a.z, b.x, b.z, c.x, c.z, {}, 0, 0, 0, 0};
    int32_t* n = g.anNormal;
    PlaneNormal(a, b, c, n);
    // Summed in 64 bits, as three 16.16 products may together exceed 32.
    g.nPlane = int64_t{MulFixed(n[0], a.x)} + MulFixed(n[1], a.y) + MulFixed(n[2], a.z);
    int32_t u[3], v[3];
    Diff(u, b, a);
    Diff(v, c, a);
    const int32_t nx = WrapSub(MulFixed(u[1], v[2]), MulFixed(u[2], v[1]));
    const int32_t ny = RawUp(a, b, c);
    const int32_t nz = WrapSub(MulFixed(u[0], v[1]), MulFixed(u[1], v[0]));
    // CheckGeometry has already refused triangles whose up part is 0, so the reciprocal has a
    // divisor.
    const int32_t inverse = ReciprocalFixed(ny);
    g.nKx = MulFixed(nx, inverse), g.nKz = MulFixed(nz, inverse);
    // The height the plane would have at x 0, z 0. With corner A at x 10, y 2, z 0 and nKx 0.5 it
    // is 5 + 2 = 7, and at x 12 the plane then stands at 7 - 6 = 1.
    g.nKy = static_cast<int32_t>(static_cast<uint32_t>(MulFixed(g.nKx, a.x)) + static_cast<uint32_t>(a.y) +
                                 static_cast<uint32_t>(MulFixed(g.nKz, a.z)));
    return g;
}

// Looks at x and z only; the point's height plays no part. The triangle number is not tested here.
int32_t Inside(const int32_t* p, int32_t triangle) {
    const GroundTriangle& g = sSurface.load.ground[size_t(triangle)];
    const int32_t x = p[0], z = p[2];
    // Cheap rejection by the bounding box before the edge products.
    if ((x < g.ax && x < g.bx && x < g.cx) || (x > g.ax && x > g.bx && x > g.cx)) return 0;
    if ((z < g.az && z < g.bz && z < g.cz) || (z > g.az && z > g.bz && z > g.cz)) return 0;
    // Not negative when the point lies on the inner side of the edge. For corners (0,0), (0,1),
    // (1,0) in x, z and the point (0.25, 0.25) the three edges give 0.25, 0.5 and 0.25. The
    // opposite winding turns the signs, so such a triangle does not contain its own middle. Each
    // product is shifted before the addition, because two full products could overflow 64 bits
    // when summed.
    auto edge = [&](int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ) {
        return ((int64_t{x} - fromX) * (int64_t{toZ} - fromZ) >> 16) +
               ((int64_t{z} - fromZ) * (int64_t{fromX} - toX) >> 16);
    };
    // Zero counts as inside, so a point on a shared edge belongs to both triangles.
    return edge(g.ax, g.az, g.bx, g.bz) >= 0 && edge(g.bx, g.bz, g.cx, g.cz) >= 0 &&
           edge(g.cx, g.cz, g.ax, g.az) >= 0;
}

// All faults share one buffer, so an answered text lasts until the next fault.
template <typename... A> const char* Fault(const char* format, A... args) {
    std::snprintf(sSurface.load.fault, sizeof sSurface.load.fault, format, args...);
    return sSurface.load.fault;
}

// The item's header, its cell levels, vertices, triangles and index list and the grid's width, each
// within the item.
const char* ReadLayout(const uint8_t* base, size_t size, CollisionSurface& s) {
    ByteReader r(base, size);
    uint16_t reserved;
    if (!r.I32(s.nOriginX) || !r.I32(s.nOriginZ)) return Fault("Collision surface: no header");
    for (uint16_t& count : s.anCellCount)
        if (!r.U16(count)) return Fault("Collision surface: no header");
    // Two origins and five counts end at byte 18; this halfword must be consumed for the cells to
    // start at byte 20.
    if (!r.U16(reserved)) return Fault("Collision surface: no header");
    for (int32_t level = 0; level < kSurfaceLevels; ++level) {
        // The start is noted first, then the skip proves that the whole array fits in the item.
        // The arrays below follow the same pattern.
        s.apCells[level] = r.here();
        if (!r.Skip(4 * size_t(s.anCellCount[level])))
            return Fault("Collision surface: the level-%d cells run past the item", level);
    }
    uint32_t count;
    if (!r.U32(count)) return Fault("Collision surface: no vertex count");
    // Only the low half counts, in keeping with the 16-bit vertex numbers of the triangles.
    s.nVertices = int32_t(count & 0xFFFF);
    s.pVertices = r.here();
    if (!r.Skip(12 * size_t(s.nVertices)))
        return Fault("Collision surface: %d vertices run past the item", s.nVertices);
    if (!r.U32(count)) return Fault("Collision surface: no triangle count");
    // The mask also keeps the count within the fixed table of ground triangles.
    s.nTriangles = int32_t(count & 0xFFFF);
    s.pTriangles = r.here();
    if (!r.Skip(8 * size_t(s.nTriangles)))
        return Fault("Collision surface: %d triangles run past the item", s.nTriangles);
    uint16_t indices, width;
    if (!r.U16(indices)) return Fault("Collision surface: no index count");
    s.nIndices = indices;
    s.pIndices = r.here();
    if (!r.Skip(2 * size_t(indices)))
        return Fault("Collision surface: %d indices run past the item", s.nIndices);
    if (!r.U16(width)) return Fault("Collision surface: no grid width");
    s.nWidth = width;
    // Must come before the remainder below, which divides by the width.
    if (width == 0) return Fault("Collision surface: grid width 0");
    // With width 4, 12 cells make 3 rows, while 13 are refused.
    if (s.anCellCount[0] == 0 || s.anCellCount[0] % width)
        return Fault("Collision surface: %d level-0 cells are not whole rows of %d", s.anCellCount[0],
                     s.nWidth);
    s.nRows = s.anCellCount[0] / width;
    // A count of 0 is what the queries take to mean that nothing is bound.
    if (s.nTriangles == 0) return Fault("Collision surface: no triangles");
    return nullptr;
}

// A split cell's sixteen children lie in the next level, and a listing cell's triangles in the index.
const char* CheckCells(const CollisionSurface& s) {
    for (int32_t level = 0; level < kSurfaceLevels; ++level)
        for (int32_t i = 0; i < s.anCellCount[level]; ++i) {
            const SurfaceCell cell = CellAt(s, level, i);
            if (cell.nFirst == kSplitCell) {
                // The search's descent has no level limit of its own; this refusal is what ends it
                // at the last level.
                if (level == kSurfaceLevels - 1)
                    return Fault("Collision surface: level-4 cell %d is split", i);
                // A cell whose children start at 32 uses 32-47, so the next level needs at least
                // 48 cells.
                if (int32_t{cell.nSecond} + 15 >= s.anCellCount[level + 1])
                    return Fault("Collision surface: level-%d cell %d has children %d-%d of %d", level, i,
                                 cell.nSecond, cell.nSecond + 15, s.anCellCount[level + 1]);
                continue;
            }
            // Read as signed, as in the search: a count of 0 or below lists nothing, so its start
            // needs no check.
            const int32_t listed = static_cast<int16_t>(cell.nFirst);
            if (listed > 0 && int32_t{cell.nSecond} + listed > s.nIndices)
                return Fault("Collision surface: level-%d cell %d lists %d triangles from %d of %d", level, i,
                             listed, cell.nSecond, s.nIndices);
        }
    return nullptr;
}

// Every vertex near enough the centre, every index a triangle, every triangle's corners vertices and
// no triangle standing upright.
const char* CheckGeometry(const CollisionSurface& s) {
    // The inside test multiplies two differences of x or z in 64 bits: within 16384 units of the
    // world's centre no product can overflow.
    for (int32_t i = 0; i < s.nVertices; ++i) {
        const SurfaceVertex v = VertexAt(s, i);
        if (v.x < -kVertexReach || v.x > kVertexReach || v.z < -kVertexReach || v.z > kVertexReach)
            return Fault("Collision surface: vertex %d lies more than 16384 units out", i);
    }
    for (int32_t i = 0; i < s.nIndices; ++i)
        if (IndexAt(s, i) >= s.nTriangles)
            return Fault("Collision surface: index %d names triangle %d of %d", i, IndexAt(s, i),
                         s.nTriangles);
    for (int32_t i = 0; i < s.nTriangles; ++i) {
        const SurfaceTriangle t = TriangleAt(s, i);
        // Must precede the vertex reads, which do not test their index.
        if (t.a >= s.nVertices || t.b >= s.nVertices || t.c >= s.nVertices)
            return Fault("Collision surface: triangle %d names a vertex beyond %d", i, s.nVertices);
        const SurfaceVertex a = VertexAt(s, t.a), b = VertexAt(s, t.b), c = VertexAt(s, t.c);
        int32_t n[3];
        PlaneNormal(a, b, c, n);
        // Both up parts serve as divisors, the unit one in SurfaceHeightAt and the raw one in
        // MakeGroundTriangle. A tiny triangle can have a good unit normal while its raw products
        // round to 0, so testing one is not enough.
        if (n[1] == 0 || RawUp(a, b, c) == 0) return Fault("Collision surface: triangle %d is vertical", i);
    }
    return nullptr;
}

// The order matters: the later checks read through the pointers and counts that ReadLayout has
// proved to fit.
const char* Check(const uint8_t* base, size_t size, CollisionSurface& s) {
    if (const char* fault = ReadLayout(base, size, s)) return fault;
    if (const char* fault = CheckCells(s)) return fault;
    return CheckGeometry(s);
}

} // namespace

const char* ReadCollisionSurface(const void* item, size_t size) {
    CollisionSurface s{};
    // A null item is given size 0, so the header read refuses it.
    if (const char* fault = Check(static_cast<const uint8_t*>(item), item ? size : 0, s)) return fault;
    // Reached only when every check has passed, so a refused item leaves the earlier surface
    // bound.
    sSurface.load.surface = s;
    // Entries beyond the new count keep older triangles; readers must stay below nTriangles.
    for (int32_t i = 0; i < s.nTriangles; ++i) sSurface.load.ground[size_t(i)] = MakeGroundTriangle(s, i);
    return nullptr;
}

int32_t BindCollisionSurface(const void* item, size_t size) {
    if (const char* fault = ReadCollisionSurface(item, size)) RefusePackItem(fault);
    return 1;
}

void ResetBumpCycle() {
    sSurface.bumpIndex = 0;
}

void SetBumpIndex(uint16_t index) {
    // An index past the table restarts the cycle, which keeps the lookup for the cars within
    // range.
    sSurface.bumpIndex = static_cast<uint16_t>(index < kBumpCount ? index : 0);
}
uint16_t BumpIndex() {
    return sSurface.bumpIndex;
}

void FreeCollisionSurface() {
    // With a count of 0 the search finds nothing and heights come out as flat ground at 0, so the
    // item's memory is no longer read.
    sSurface.load.surface = CollisionSurface{};
}

int32_t GetSurfaceTriangleCount() {
    return sSurface.load.surface.nTriangles;
}

SurfaceTriangle GetSurfaceTriangle(int32_t triangle) {
    // An unknown number answers an all-zero record, which cannot be told from real data by its
    // values.
    if (triangle < 0 || triangle >= sSurface.load.surface.nTriangles) return {};
    return TriangleAt(sSurface.load.surface, triangle);
}

SurfaceVertex GetSurfaceVertex(int32_t vertex) {
    if (vertex < 0 || vertex >= sSurface.load.surface.nVertices) return {};
    return VertexAt(sSurface.load.surface, vertex);
}

int32_t PointInTriangle(const int32_t* point, int32_t triangle) {
    if (triangle < 0 || triangle >= sSurface.load.surface.nTriangles) return 0;
    return Inside(point, triangle);
}

// Answers 1 and stores the triangle in cache, or answers 0 and leaves cache as it was; the height
// queries depend on that.
int32_t FindSurfaceTriangle(const int32_t* point, uint16_t* cache) {
    const CollisionSurface& s = sSurface.load.surface;
    if (s.nTriangles == 0) return 0;
    // Widened to 64 bits, as the point and the origin may lie further apart than 32 bits can hold.
    const int64_t dx = int64_t{point[0]} - s.nOriginX, dz = int64_t{point[2]} - s.nOriginZ;
    if (dx < 0 || dz < 0 || (dx >> 24) >= s.nWidth || (dz >> 24) >= s.nRows) return 0;
    // With the origin at 0, a point at x 300, z 10 falls in column 1, row 0. It is 44 units into
    // that cell, so level 1 takes child 0 (44 / 64) and level 2 child 2 (44 / 16).
    SurfaceCell cell = CellAt(s, 0, int32_t((dz >> 24) * s.nWidth + (dx >> 24)));
    for (int32_t level = 1; cell.nFirst == kSplitCell; ++level) {
        const int32_t cx = int32_t((dx & kLevelMask[level]) >> kLevelShift[level]);
        const int32_t cz = int32_t((dz & kLevelMask[level]) >> kLevelShift[level]);
        cell = CellAt(s, level, cell.nSecond + cx + 4 * cz);
    }
    const int32_t listed = static_cast<int16_t>(cell.nFirst);
    // The first hit in list order is taken. Where triangles overlap in the ground plane, the order
    // in the item decides, not the point's height.
    for (int32_t k = 0; k < listed; ++k) {
        const uint16_t triangle = IndexAt(s, cell.nSecond + k);
        if (Inside(point, triangle)) {
            *cache = triangle;
            return 1;
        }
    }
    return 0;
}

// The code is answered as stored, shade flag included; UpdateCarGroundHeights strips it for
// itself.
int32_t SurfaceHeightAt(const int32_t* point, int32_t* normal, uint16_t* code, uint16_t* cache) {
    const CollisionSurface& s = sSurface.load.surface;
    if (s.nTriangles == 0) {
        normal[0] = 0, normal[1] = FIXED_ONE, normal[2] = 0;
        *code = 0;
        return 0;
    }
    // The cache may come from a surface with more triangles, so it is brought into range before
    // use.
    if (*cache >= s.nTriangles) *cache = 0;
    // Off the surface the search leaves the cache alone, and the height is then read from the last
    // triangle's plane extended to the point.
    if (!Inside(point, *cache)) FindSurfaceTriangle(point, cache);
    const GroundTriangle& g = sSurface.load.ground[*cache];
    const int32_t* n = g.anNormal;
    normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
    *code = TriangleAt(s, *cache).nCode;
    // Solves the plane equation for y. On level ground at 3.0 the normal is (0, 1, 0) and nPlane
    // 3.0, so the dividend and the height are both 3.0.
    const int64_t dividend = g.nPlane - MulFixed(n[2], point[2]) - MulFixed(n[0], point[0]);
    const int64_t height = dividend * 65536 / n[1];
    // A steep triangle has a small up part and can give a height beyond 32 bits, which is clipped
    // rather than wrapped.
    return static_cast<int32_t>(height > INT32_MAX ? INT32_MAX : height < INT32_MIN ? INT32_MIN : height);
}

// For each corner finds the triangle beneath, stores its height and surface kind and roughens
// grass and gravel; the shaded corners are counted to set the car's light level at the end.
void UpdateCarGroundHeights(CarBody* body, CarDrivetrain* drivetrain) {
    const CollisionSurface& s = sSurface.load.surface;
    int32_t shaded = 0;
    for (int32_t k = 0; k < kCarCorners; ++k) {
        const int32_t* corner = body->avCorner[k];
        uint16_t code = 0;
        if (s.nTriangles == 0) {
            body->anGroundHeight[k] = 0; // nothing bound: flat ground at 0, as SurfaceHeightAt answers
        } else {
            // Each corner has its own cache, since the corners can stand on different triangles.
            uint16_t& cache = drivetrain->SurfaceCache[k];
            if (cache >= s.nTriangles) cache = 0;
            if (!Inside(corner, cache)) FindSurfaceTriangle(corner, &cache);
            const GroundTriangle& g = sSurface.load.ground[cache];
            body->anGroundHeight[k] =
                WrapSub(WrapSub(g.nKy, MulFixed(corner[0], g.nKx)), MulFixed(corner[2], g.nKz));
            code = TriangleAt(s, cache).nCode;
        }
        // The shade flag shares the value with the surface kind and has to come off before the
        // comparisons below.
        if (code & kShadedGround) {
            ++shaded;
            code = static_cast<uint16_t>(code & ~kShadedGround);
        }
        // A kind above gravel is treated as road, so later code sees only known kinds.
        if (code > SURFACE_GRAVEL) code = SURFACE_ROAD;
        // At or below this speed the ground stays even and the cycle does not advance.
        if ((code == SURFACE_GRASS || code == SURFACE_GRAVEL) && body->nSpeed > 0x8000) {
            body->anGroundHeight[k] =
                static_cast<int32_t>(static_cast<uint32_t>(body->anGroundHeight[k]) +
                                     static_cast<uint32_t>(gBumpTable[sSurface.bumpIndex]));
            // One index serves all cars and corners, so the bump a corner gets depends on how many
            // rough corners came before it; a different order of cars changes the heights.
            sSurface.bumpIndex =
                static_cast<uint16_t>(sSurface.bumpIndex >= kBumpCount - 1 ? 0 : sSurface.bumpIndex + 1);
        }
        drivetrain->abySurface[k] = static_cast<uint8_t>(code);
    }
    // Each shaded corner takes 31 off full light: two of them leave 255 - 62 = 193.
    if (body->pRootNode) body->pRootNode->byLightLevel = static_cast<uint8_t>(255 - 31 * shaded);
}
