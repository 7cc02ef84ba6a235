// The collision surface: heights and normals from the triangle under a point, the caches, the grid
// descent, and every kind of malformed item refused before anything is read past it.
#include "game/race/track/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/engine/maths/fixed.h"
#include "game/race/state/carrecords.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

// One world unit in 16.16 fixed point.
constexpr int32_t One = 0x10000;

// Scales world units to fixed point and drops what lies below 1/65536. Quarters and halves such as
// 70.25 convert exactly.
Point3 V(double x, double y, double z) {
    return {int32_t(x * One), int32_t(y * One), int32_t(z * One)};
}

// A quad from (x0, z0) to (x1, z1) as two triangles wound as the surface wants them.
void AddQuad(std::vector<Point3>& v, std::vector<std::array<uint16_t, 4>>& t, double x0, double z0, double x1,
             double z1, std::function<double(double, double)> height, uint16_t code) {
    // The quad gets four vertices of its own, even where it meets another quad. Corner a is (x0,
    // z0), a + 1 is (x0, z1), a + 2 is (x1, z0) and a + 3 is (x1, z1). The triangles share the
    // diagonal from a + 1 to a + 2, and their corner order makes both normals point up.
    const uint16_t a = uint16_t(v.size());
    v.push_back(V(x0, height(x0, z0), z0));
    v.push_back(V(x0, height(x0, z1), z1));
    v.push_back(V(x1, height(x1, z0), z0));
    v.push_back(V(x1, height(x1, z1), z1));
    t.push_back({a, uint16_t(a + 1), uint16_t(a + 2), code});
    t.push_back({uint16_t(a + 3), uint16_t(a + 2), uint16_t(a + 1), code});
}

// Two quads over one level-0 cell: flat at height 2 for x 0-8, then rising 0.5 along x up to x 16.
SurfaceImage TwoQuads(uint16_t width = 1, int32_t leafLimit = 64) {
    // Triangles 0 and 1 are the flat quad with code 0, triangles 2 and 3 the slope with code 0x82.
    // The slope is y = x / 2 - 2, which gives 2 at x 8, so the quads meet without a step. With the
    // default limit the four triangles stay in one leaf; a limit of 0 makes the builder split.
    std::vector<Point3> v;
    std::vector<std::array<uint16_t, 4>> t;
    AddQuad(
        v, t, 0, 0, 8, 8, [](double, double) { return 2.0; }, 0);
    AddQuad(
        v, t, 8, 0, 16, 8, [](double x, double) { return x / 2 - 2; }, 0x82);
    return BuildSurfaceImage(0, 0, width, 1, v, t, leafLimit);
}

// Keeps the encoded item in a member, so the bytes outlive Bind and last until TearDown has freed
// the surface.
struct Surface : testing::Test {
    void SetUp() override { BuildTrigTables(); }
    void TearDown() override { FreeCollisionSurface(); }
    void Bind(const SurfaceImage& image) {
        item = EncodeCollisionSurface(image);
        ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);
    }
    int32_t Height(double x, double z, uint16_t* cache, int32_t* normal = nullptr, uint16_t* code = nullptr) {
        // The y passed in is an arbitrary 12345: the answer must come from x and z alone. Callers
        // that don't want the normal or the code leave them null and get locals instead.
        const int32_t p[3] = {int32_t(x * One), 12345, int32_t(z * One)};
        int32_t n[3];
        uint16_t c;
        const int32_t h = SurfaceHeightAt(p, normal ? normal : n, code ? code : &c, cache);
        return h;
    }
    std::vector<uint8_t> item;
};

TEST_F(Surface, HeightsAndNormalsFollowTheTriangleUnderThePoint) {
    Bind(TwoQuads());
    // A slope of 0.5 along x has the normal (-0.5, 1) divided by the root of 1.25, which is
    // (-0.4472, 0.8944). Height at x 15 is 15 / 2 - 2 = 5.5. The point (12, 4) lies right on the
    // slope's diagonal, inside triangles 2 and 3, and the search settles on 2, the first listed.
    struct Case {
        double x, z, height;
        double nx, ny; // expected unit normal (nz is 0)
        uint16_t code, triangle;
    } cases[] = {
        {1, 1, 2, 0, 1, 0, 0},
        {7, 7, 2, 0, 1, 0, 1},
        {9, 1, 2.5, -0.4472, 0.8944, 0x82, 2},
        {15, 7, 5.5, -0.4472, 0.8944, 0x82, 3},
        {12, 4, 4, -0.4472, 0.8944, 0x82, 2},
    };
    for (const Case& c : cases) {
        uint16_t cache = 0, code = 0;
        int32_t normal[3];
        const int32_t h = Height(c.x, c.z, &cache, normal, &code);
        // Fixed-point rounding may cost a few steps, so heights may be off by 8/65536 and normals
        // by 16/65536.
        EXPECT_LE(std::abs(h - int32_t(c.height * One)), 8) << c.x << "," << c.z;
        EXPECT_LE(std::abs(normal[0] - int32_t(c.nx * One)), 16) << c.x;
        EXPECT_LE(std::abs(normal[1] - int32_t(c.ny * One)), 16) << c.x;
        EXPECT_EQ(normal[2], 0) << c.x;
        EXPECT_EQ(code, c.code) << c.x;
        EXPECT_EQ(cache, c.triangle) << c.x;
    }
}

TEST_F(Surface, APointOnASharedEdgeLiesInBothAndKeepsTheCachedOne) {
    Bind(TwoQuads());
    // The diagonal runs from (0, 8) to (8, 0), so (4, 4) is on it. The seam between the quads is x
    // 8, where triangle 0 has just its corner at z 0, so (8, 3) belongs to 1 and 2.
    const int32_t onDiagonal[3] = {4 * One, 0, 4 * One}, onSeam[3] = {8 * One, 0, 3 * One};
    EXPECT_TRUE(PointInTriangle(onDiagonal, 0));
    EXPECT_TRUE(PointInTriangle(onDiagonal, 1));
    EXPECT_TRUE(PointInTriangle(onSeam, 1));
    EXPECT_TRUE(PointInTriangle(onSeam, 2));
    EXPECT_FALSE(PointInTriangle(onSeam, 0));
    // The edges count as inside for both neighbours, so whichever triangle the cache names holds
    // the point and no search moves it. If the edges belonged to one side, a car on the seam would
    // see its cache change.
    for (uint16_t start : {uint16_t(0), uint16_t(1)}) {
        uint16_t cache = start;
        Height(4, 4, &cache);
        EXPECT_EQ(cache, start);
    }
    for (uint16_t start : {uint16_t(1), uint16_t(2)}) {
        uint16_t cache = start;
        EXPECT_LE(std::abs(Height(8, 3, &cache) - 2 * One), 8);
        EXPECT_EQ(cache, start);
    }
}

TEST_F(Surface, TheCacheIsTestedFirstAndASearchMovesIt) {
    // Triangle 4 is listed in no cell: only a cache can reach it.
    SurfaceImage image = TwoQuads();
    // Added after the builder has filed the cells, so no leaf lists it. It is flat at height 10,
    // well away from the two quads.
    image.vertices.push_back(V(20, 10, 0));
    image.vertices.push_back(V(20, 10, 8));
    image.vertices.push_back(V(28, 10, 0));
    const uint16_t n = uint16_t(image.vertices.size());
    image.triangles.push_back({uint16_t(n - 3), uint16_t(n - 2), uint16_t(n - 1), 3});
    Bind(image);
    uint16_t cache = 4, code = 0;
    int32_t normal[3];
    EXPECT_LE(std::abs(Height(21, 1, &cache, normal, &code) - 10 * One), 8) << "hit";
    EXPECT_EQ(cache, 4);
    EXPECT_EQ(code, 3);
    // The cache still names triangle 4, which does not hold (9, 1). The search finds triangle 2,
    // writes it back and gives 9 / 2 - 2 = 2.5.
    EXPECT_LE(std::abs(Height(9, 1, &cache) - (5 * One / 2)), 8) << "miss";
    EXPECT_EQ(cache, 2);
    // An index past the five triangles must not be used to read the table. It falls back to
    // triangle 0, which here already holds the point.
    uint16_t stale = 999;
    EXPECT_LE(std::abs(Height(1, 1, &stale) - 2 * One), 8) << "a cache beyond the list";
    EXPECT_EQ(stale, 0);
}

TEST_F(Surface, WhereNothingIsFoundTheCachedPlaneIsExtended) {
    // Two level-0 cells: the second is an empty leaf.
    Bind(TwoQuads(2));
    // Byte 8 is the low byte of the level-0 cell count, which confirms that the item really has
    // the second cell.
    ASSERT_EQ(item[8], 2);
    // A level-0 cell is 256 units wide, so the grid covers x 0 to 512 and z 0 to 256. X 300 falls
    // in the empty second cell, while the other points are off the grid on its four sides.
    struct Case {
        double x, z;
        const char* what;
    } cases[] = {{300, 4, "an empty leaf"},
                 {-5, 4, "left of the grid"},
                 {12, 300, "beyond the last row"},
                 {12, -1, "before the first row"},
                 {600, 4, "right of the grid"}};
    for (const Case& c : cases) {
        uint16_t cache = 2;
        const int32_t p[3] = {int32_t(c.x * One), 0, int32_t(c.z * One)};
        // A failed search returns 0 and leaves the cache alone. SurfaceHeightAt depends on that:
        // it goes on with the cached triangle's plane.
        EXPECT_EQ(FindSurfaceTriangle(p, &cache), 0) << c.what;
        EXPECT_EQ(cache, 2) << c.what;
        // The sloped plane y = x / 2 - 2, carried on under the point.
        EXPECT_LE(std::abs(Height(c.x, c.z, &cache) - int32_t((c.x / 2 - 2) * One)), One / 20) << c.what;
        EXPECT_EQ(cache, 2) << c.what;
    }
}

TEST_F(Surface, TheSearchDescendsThroughSplitCellsToLevelFour) {
    // Every cell holding a triangle splits, down to 1-unit cells.
    std::vector<Point3> v;
    std::vector<std::array<uint16_t, 4>> t;
    AddQuad(
        v, t, 100.5, 70.25, 102.5, 72.25, [](double, double z) { return z / 4; }, 1);
    const SurfaceImage image = BuildSurfaceImage(0, 0, 1, 1, v, t, 0);
    // Makes sure the builder did split down to level 4; otherwise the searches below would pass
    // without testing the descent.
    ASSERT_EQ(image.cells[0][0][0], kSplitCell);
    ASSERT_FALSE(image.cells[4].empty());
    Bind(image);
    // The quad's diagonal is x + z = 172.75: (101.4, 71.2) adds up to 172.6 and is in triangle 0,
    // (101.6, 71.4) to 173 and is in triangle 1. The point (100.2, 70.5) is in the same 1-unit
    // cell as part of triangle 0 but left of its edge, so a cell alone is no hit. The 9 is the
    // starting cache, which a miss must keep.
    struct Case {
        double x, z;
        int32_t found;
        uint16_t triangle;
    } cases[] = {{100.75, 70.5, 1, 0}, {102.25, 72, 1, 1},  {101.4, 71.2, 1, 0},
                 {101.6, 71.4, 1, 1},  {100.2, 70.5, 0, 9}, {103.5, 71, 0, 9}};
    for (const Case& c : cases) {
        uint16_t cache = 9;
        const int32_t p[3] = {int32_t(c.x * One), 0, int32_t(c.z * One)};
        EXPECT_EQ(FindSurfaceTriangle(p, &cache), c.found) << c.x << "," << c.z;
        EXPECT_EQ(cache, c.triangle) << c.x << "," << c.z;
    }
}

TEST_F(Surface, MalformedItemsAreRefusedWithTheirFault) {
    using Image = std::function<void(SurfaceImage&)>;
    using Bytes = std::function<void(std::vector<uint8_t>&, const SurfaceImage&)>;
    // Offset of the vertex count: a 20-byte header, then 4 bytes for a cell of whichever level.
    // Two quads in one leaf give 24. Eight vertices of 12 bytes follow their 4-byte count, which
    // puts the triangle count at 124.
    auto cellBytes = [](const SurfaceImage& s) {
        size_t n = 0;
        for (const auto& level : s.cells) n += level.size();
        return 20 + 4 * n;
    };
    // A case spoils either the image before it is encoded or the bytes afterwards, and leaves the
    // other null. The vertical triangle comes from putting vertex 1 straight above vertex 0. The
    // distance limit is 0x40000000, which is 16384 units: 0x40000001 is one step over it, and
    // INT32_MIN covers the value whose sign can't be turned in 32 bits.
    struct Case {
        Image image;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {nullptr, [](auto& b, auto&) { b.resize(10); }, "no header"},
        {nullptr, [](auto& b, auto&) { b[8] = 0xFF, b[9] = 0x7F; }, "level-0 cells run past"},
        {nullptr, [&](auto& b, auto& s) { b[cellBytes(s)] = 0xFF; }, "vertices run past"},
        {nullptr, [&](auto& b, auto& s) { b[cellBytes(s) + 4 + 12 * s.vertices.size()] = 0xFF; },
         "triangles run past"},
        {nullptr, [](auto& b, auto& s) { b[b.size() - 4 - 2 * s.indices.size()] = 0xFF; },
         "indices run past"},
        {nullptr, [](auto& b, auto&) { b.resize(b.size() - 2); }, "no grid width"},
        {[](auto& s) { s.width = 0; }, nullptr, "grid width 0"},
        {[](auto& s) {
             // Three cells in a grid two wide leave the second row half filled.
             s.width = 2, s.cells[0].push_back(s.cells[0][0]), s.cells[0].push_back(s.cells[0][0]);
         },
         nullptr, "not whole rows"},
        {[](auto& s) {
             // A split cell needs 16 children, four by four, and level 1 is given one too few.
             s.cells[0][0] = {kSplitCell, 0}, s.cells[1].resize(15);
         },
         nullptr, "has children 0-15 of 15"},
        {[](auto& s) {
             // Level 4 is the deepest, so a split there would have no level to lead to.
             s.cells[4] = {{kSplitCell, 0}};
         },
         nullptr, "level-4 cell 0 is split"},
        {[](auto& s) { s.cells[0][0][0] = 5; }, nullptr, "lists 5 triangles from 0 of 4"},
        {[](auto& s) { s.indices[2] = 4; }, nullptr, "index 2 names triangle 4 of 4"},
        {[](auto& s) { s.triangles[3][1] = 8; }, nullptr, "triangle 3 names a vertex beyond 8"},
        {[](auto& s) {
             // The index list and the leaf are emptied too, so that the item is otherwise
             // consistent and the missing triangles are the fault reported.
             s.triangles.clear(), s.indices.clear(), s.cells[0][0] = {0, 0};
         },
         nullptr, "no triangles"},
        {[](auto& s) { s.vertices[1] = V(0, 8, 0); }, nullptr, "triangle 0 is vertical"},
        {[](auto& s) { s.vertices[5][0] = 0x40000001; }, nullptr, "vertex 5 lies more than 16384 units out"},
        {[](auto& s) { s.vertices[2][2] = INT32_MIN; }, nullptr, "vertex 2 lies more than 16384 units out"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so that one case's damage does not reach the next.
        SurfaceImage image = TwoQuads();
        if (c.image) c.image(image);
        std::vector<uint8_t> bytes = EncodeCollisionSurface(image);
        if (c.bytes) c.bytes(bytes, image);
        // Exactly the item's bytes on the heap, so the sanitizer sees any read past them.
        std::vector<uint8_t> exact(bytes);
        const char* fault = ReadCollisionSurface(exact.data(), exact.size());
        ASSERT_NE(fault, nullptr) << c.fault;
        EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << fault;
        // A refused item must leave nothing bound: these bytes are gone at the end of the loop
        // body, and a surface still reading them in place would be left with freed memory.
        EXPECT_EQ(GetSurfaceTriangleCount(), 0) << "nothing bound: " << c.fault;
    }
    std::vector<uint8_t> truncated = EncodeCollisionSurface(TwoQuads());
    truncated.pop_back();
    // BindCollisionSurface ends the program on a fault instead of returning it, so it runs in a
    // death test, which checks the exit code and the message. One byte less already cuts into the
    // grid width at the end.
    EXPECT_EXIT(BindCollisionSurface(truncated.data(), truncated.size()), testing::ExitedWithCode(1),
                "\\[Run-Time Error!\\] Collision surface: no grid width");
}

// The ground worked out straight from the stored tables, every vertex read where it lies: the leaf's
// triangles in list order, each plane from its three corners.
struct PlainGround {
    // Refers to the image without copying it, so the image must live as long as this does.
    const SurfaceImage& s;
    Point3 At(uint16_t vertex) const { return s.vertices[vertex]; }
    bool Inside(const int32_t* p, uint16_t triangle) const {
        const auto& t = s.triangles[triangle];
        const auto a = At(t[0]), b = At(t[1]), c = At(t[2]);
        auto edge = [&](const Point3& f, const Point3& to) {
            // Positive on the inner side of an edge. For the triangle (0, 0), (0, 8), (8, 0) the
            // point (2, 2) gives 16, 32 and 16, while (6, 6) gives -32 on the second edge. The
            // products are shifted down one by one, and a shift rounds down: raw products of 1 and
            // -1 give 0 + -1, so a point right on the line can fall outside. The surface must show
            // the same rounding.
            return ((int64_t{p[0]} - f[0]) * (int64_t{to[2]} - f[2]) >> 16) +
                   ((int64_t{p[2]} - f[2]) * (int64_t{f[0]} - to[0]) >> 16);
        };
        const int32_t x = p[0], z = p[2];
        if (x < std::min({a[0], b[0], c[0]}) || x > std::max({a[0], b[0], c[0]})) return false;
        if (z < std::min({a[2], b[2], c[2]}) || z > std::max({a[2], b[2], c[2]})) return false;
        return edge(a, b) >= 0 && edge(b, c) >= 0 && edge(c, a) >= 0;
    }
    int32_t Find(const int32_t* p, uint16_t* cache) const {
        // The differences are taken in 64 bits, since two far-apart 32-bit coordinates could
        // overflow.
        const int64_t dx = int64_t{p[0]} - s.originX, dz = int64_t{p[2]} - s.originZ;
        const int64_t rows = int64_t(s.cells[0].size()) / s.width;
        // A shift by 24 drops the 16 fraction bits and divides by 256 units. Off the grid the
        // cache is left as it was.
        if (dx < 0 || dz < 0 || (dx >> 24) >= s.width || (dz >> 24) >= rows) return 0;
        auto cell = s.cells[0][size_t((dz >> 24) * s.width + (dx >> 24))];
        for (int level = 1; cell[0] == kSplitCell; ++level) {
            const int shift = 24 - 2 * level; // each level's cells are a quarter as wide
            // A split cell's second value is the index of its first child, and two bits each of x
            // and z choose among the 16. For (100.75, 70.5) at level 1, 64-unit cells give 1 and
            // 1, so child 1 + 4 = 5; the deeper levels choose 2, 5 and 8.
            cell = s.cells[size_t(level)][cell[1] + ((dx >> shift) & 3) + 4 * ((dz >> shift) & 3)];
        }
        // In a leaf the first value is the number of triangles and the second the place of its
        // first index. The first triangle that holds the point wins, so list order decides on
        // shared edges. The count is taken as signed, so 0 or less lists nothing.
        for (int k = 0; k < int16_t(cell[0]); ++k)
            if (Inside(p, s.indices[size_t(cell[1] + k)])) return *cache = s.indices[size_t(cell[1] + k)], 1;
        return 0;
    }
    void Edges(uint16_t triangle, int32_t* u, int32_t* v) const {
        const auto& t = s.triangles[triangle];
        const auto a = At(t[0]), b = At(t[1]), c = At(t[2]);
        for (int i = 0; i < 3; ++i) u[i] = WrapSub(b[i], a[i]), v[i] = WrapSub(c[i], a[i]);
    }
    int32_t Height(const int32_t* p, int32_t* n, uint16_t* code, uint16_t* cache) const {
        // The range check has to come before Inside, which reads the table with this index. If the
        // search then fails too, the cache stays and its plane is extended.
        if (*cache >= s.triangles.size()) *cache = 0;
        if (!Inside(p, *cache)) Find(p, cache);
        const auto a = At(s.triangles[*cache][0]);
        int32_t u[3], v[3];
        Edges(*cache, u, v);
        // The edges are brought to unit length before the cross product, and the product once more
        // after it. Leaving out a step would change the last bits, and the test compares those.
        NormaliseFixed(u, u);
        NormaliseFixed(v, v);
        const int32_t w[3] = {WrapSub(MulFixed(u[1], v[2]), MulFixed(u[2], v[1])),
                              WrapSub(MulFixed(u[2], v[0]), MulFixed(u[0], v[2])),
                              WrapSub(MulFixed(u[0], v[1]), MulFixed(u[1], v[0]))};
        NormaliseFixed(n, w);
        *code = s.triangles[*cache][3];
        // Solves the plane for y: the normal times corner a, less its x and z parts at the point,
        // divided by the normal's y. On the slope with corner (8, 2, 0) and x 12 this is (-1.789 +
        // 5.367) / 0.8944 = 4. The sum is kept in 64 bits and clamped, as a steep plane carried
        // far can leave the 32-bit range. A vertical triangle would make n[1] zero, and the reader
        // refuses those.
        const int64_t d = int64_t{MulFixed(n[0], a[0])} + MulFixed(n[1], a[1]) + MulFixed(n[2], a[2]) -
                          MulFixed(n[2], p[2]) - MulFixed(n[0], p[0]);
        return int32_t(std::clamp<int64_t>(d * 65536 / n[1], INT32_MIN, INT32_MAX));
    }
    int32_t CornerHeight(const int32_t* p, uint16_t* cache) const {
        if (*cache >= s.triangles.size()) *cache = 0;
        if (!Inside(p, *cache)) Find(p, cache);
        const auto a = At(s.triangles[*cache][0]);
        int32_t u[3], v[3];
        Edges(*cache, u, v);
        // The way to a height for car corners: no unit lengths, but the plane's slopes. The cross
        // product's x and z parts are divided by its y part through one reciprocal. On triangle 2
        // the parts are -32, 64 and 0, so kx is -0.5 and kz is 0. It rounds differently from
        // Height, so the two can't stand in for each other.
        const int32_t inverse = ReciprocalFixed(WrapSub(MulFixed(u[2], v[0]), MulFixed(u[0], v[2])));
        const int32_t kx = MulFixed(WrapSub(MulFixed(u[1], v[2]), MulFixed(u[2], v[1])), inverse);
        const int32_t kz = MulFixed(WrapSub(MulFixed(u[0], v[1]), MulFixed(u[1], v[0])), inverse);
        // Height of the plane at x 0 and z 0, from which the point's own parts are then taken off:
        // -4 + 2 = -2 on triangle 2, and at x 12 the result is -2 + 6 = 4. Adding unsigned lets an
        // overflow wrap instead of being undefined.
        const int32_t h =
            int32_t(uint32_t(MulFixed(kx, a[0])) + uint32_t(a[1]) + uint32_t(MulFixed(kz, a[2])));
        return WrapSub(WrapSub(h, MulFixed(p[0], kx)), MulFixed(p[2], kz));
    }
};

// Over the sample oval: every triangle's corners, the points just beside them, its edges' middles
// and its centre, and a grid over the whole surface and past its edges (the gaps between triangles
// and the ground outside the grid), each asked with a cache of its own triangle, of the last answer
// and of a triangle far off. The answers are those of the plain search, to the last bit.
TEST_F(Surface, TheGroundAnswersAsThePlainSearchOfTheTables) {
    const SurfaceImage image = BuildSampleOval().surface;
    Bind(image);
    const PlainGround plain{image};
    std::vector<std::array<int32_t, 3>> points;
    for (const auto& t : image.triangles) {
        const auto a = plain.At(t[0]), b = plain.At(t[1]), c = plain.At(t[2]);
        // The offsets are one raw step, 1/65536 of a unit, which puts points just inside and just
        // outside the edges that meet at a corner.
        for (const auto& v : {a, b, c})
            for (const auto& [dx, dz] : {std::pair{0, 0}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}})
                points.push_back({v[0] + dx, 0, v[2] + dz});
        for (const auto& [f, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
            points.push_back({int32_t((int64_t{f[0]} + to[0]) / 2), 0, int32_t((int64_t{f[2]} + to[2]) / 2)});
        points.push_back(
            {int32_t((int64_t{a[0]} + b[0] + c[0]) / 3), 0, int32_t((int64_t{a[2]} + b[2] + c[2]) / 3)});
    }
    // Adds 121 by 63 points. The odd fractions keep them off whole units, where cell borders lie.
    for (int32_t x = -420; x <= 420; x += 7)
        for (int32_t z = -220; z <= 220; z += 7) points.push_back({x * One + 0x1234, 0, z * One + 0x5678});
    ASSERT_GT(points.size(), 20000u);
    const uint16_t far = uint16_t(image.triangles.size() / 2);
    uint16_t last = 0;
    int32_t found = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const int32_t* p = points[i].data();
        // The list of starts is made before the loop body runs, so last is what the previous point
        // left behind, not the result of the start just before.
        for (uint16_t start : {uint16_t(i / 15 % image.triangles.size()), last, far}) {
            uint16_t fast = start, slow = start;
            const int32_t hit = FindSurfaceTriangle(p, &fast);
            ASSERT_EQ(hit, plain.Find(p, &slow)) << p[0] << "," << p[2];
            ASSERT_EQ(fast, slow) << p[0] << "," << p[2];
            found += hit;
            int32_t n[3], m[3];
            uint16_t code = 0, plainCode = 0;
            // The search has moved both caches, so they are put back for SurfaceHeightAt to begin
            // from the same start.
            fast = slow = start;
            ASSERT_EQ(SurfaceHeightAt(p, n, &code, &fast), plain.Height(p, m, &plainCode, &slow))
                << p[0] << "," << p[2];
            ASSERT_EQ(fast, slow);
            ASSERT_EQ(code, plainCode);
            ASSERT_EQ(std::vector<int32_t>(n, n + 3), std::vector<int32_t>(m, m + 3));
            last = fast;
        }
    }
    EXPECT_GT(found, 0);
    // With three starts a point is counted up to three times. Staying above 0 and below that total
    // shows that both hits and misses were compared.
    EXPECT_LT(found, int32_t(points.size() * 3)); // some points lie on no triangle

    // A car's eight corners, each with its own cache.
    CarBody body{};
    CarDrivetrain drivetrain{};
    // Takes the points in groups of one car; a remainder too small for a whole car is left out.
    // The drivetrain lives outside the loop, so its caches carry over from one group to the next,
    // as they would from one position of a car to another.
    for (size_t i = 0; i + kCarCorners <= points.size(); i += kCarCorners) {
        uint16_t slow[kCarCorners];
        for (int k = 0; k < kCarCorners; ++k) {
            for (int j = 0; j < 3; ++j) body.avCorner[k][j] = points[i + size_t(k)][size_t(j)];
            // The caches are copied before UpdateCarGroundHeights moves them, so the plain search
            // begins at the same triangles.
            slow[k] = drivetrain.SurfaceCache[k];
        }
        UpdateCarGroundHeights(&body, &drivetrain);
        for (int k = 0; k < kCarCorners; ++k) {
            ASSERT_EQ(body.anGroundHeight[k], plain.CornerHeight(body.avCorner[k], &slow[k]))
                << i + size_t(k);
            ASSERT_EQ(drivetrain.SurfaceCache[k], slow[k]);
        }
    }
}

} // namespace
