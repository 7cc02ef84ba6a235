// The own vertex pipeline: lit colours, screen coordinates and outcodes worked from the formulas, every
// near-plane case with its index list, new vertices and winding, the buffer limits, the group draws as
// the Direct3D stand-in sees them, and the same quad through the own pipeline and through Direct3D.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/game/fixtures/d3dscene.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/lights.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/vertexpipe.h"
#include "game/engine/render/testing.h"

namespace {

// X = x, Y = y, Z = z, W = z: clip coordinates read straight off the vertex.
constexpr float kDepthIsW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Everything not named here starts at zero, the normal and the transform flags included, so a
// lighting test sets its own normal afterwards. The default colour is an opaque mid grey.
MeshVertex Vertex(float x, float y, float z, uint32_t colour = 0xFF808080, float u = 0, float v = 0) {
    MeshVertex m{};
    m.x = x, m.y = y, m.z = z;
    m.u = u, m.v = v;
    m.dwColour = colour;
    return m;
}

void UseMatrix(const float* m) {
    SetWorldViewProjMatrix(m);
}

// With the fixture's rectangle 10, 20, 200, 100 the centre is (110, 70) and the half sizes are 100
// and 50, so a vertex lands at sx = 110 + 100 * X / W and sy = 70 - 50 * Y / W. The sign of the
// second term turns y up into y down.
void MapScreen(int16_t x, int16_t y, int16_t w, int16_t h) {
    ViewRecord view{};
    view.nX = x, view.nY = y, view.nWidth = w, view.nHeight = h;
    SetScreenMapping(view);
}

// Matrices, screen mapping, near distance, ambient and light slots are global renderer state, so
// SetUp puts each value the tests rely on back to a known one. With kDepthIsW a vertex's z is also
// its W, which lets a test place it before or behind the near distance of 1 directly.
struct Pipeline : ::testing::Test {
    LightSlot light{};
    void SetUp() override {
        BuildTrigTables();
        SetWorldMatrix(kIdentity);
        UseMatrix(kDepthIsW);
        MapScreen(10, 20, 200, 100);
        SetNearDistance(1.0f);
        gpRender3DState->byAmbientRed = gpRender3DState->byAmbientGreen = gpRender3DState->byAmbientBlue = 0;
        SetLightSlot(0, &light);
    }
    // Slot 0 holds the address of the fixture's own light member, so it must be emptied before the
    // fixture goes away.
    void TearDown() override { SetLightSlot(0, nullptr); }
    // Writes into the slot already registered in SetUp; the new colour takes effect without
    // another SetLightSlot because the slot refers to this object. The direction points toward the
    // light: a normal equal to it is fully lit.
    void Light(float r, float g, float b, const float* dir) {
        light.Desc.dcvColor = {r, g, b, 1.0f};
        SetLightDirection(dir);
    }
};

// The lit share k of a normal whose dot product with the light is d: the arcsine table's angle,
// 1024 a right angle, falling off linearly.
double ShareOf(double d) {
    // The dot product goes to 16.16 and its size is capped at 65535, so d = 1 (65536) still
    // indexes entry 4095 and not one beyond. For d = 0.7071, D is 46341 and the index 2896; an
    // angle of 512 there gives a share of 1 - 512 / 1024 = 0.5.
    long D = std::lround(d * 65536);
    long m = std::min(std::labs(D), 65535L);
    int a = gAsinTable[size_t(m / 16)];
    if (D < 0) a = -a;
    // A negative dot product makes 1024 - a larger than a right angle; holding it at 1024 gives a
    // share of 0, so a surface turned away receives no light instead of a negative amount.
    int angle = std::min(1024 - a, 1024);
    return 1.0 - angle / 1024.0;
}
// One colour byte: group colour c times the light's share plus ambient, rounded, then held to
// 0..255. With c = 200, no light and ambient 51 it is 200 * 0.2 = 40, or 0x28; with c = 255, light
// 2 and ambient 255 it is 765, held at 255.
uint32_t Channel(double c, double l, double k, double ambient) {
    long v = std::lround(c * (l * k + ambient / 255.0));
    return v > 255 ? 255u : v < 0 ? 0u : uint32_t(v);
}

struct LightCase {
    const char* name;
    float normal[3];
    float light[3];      // colour
    uint8_t ambient[3];  // bytes
    uint8_t colour[4];   // group colour
    double dot;          // normal . direction toward the light
    uint32_t handWorked; // 0: only the formula
};

// At 45 degrees the share is one half, so 200, 100, 50 become 100, 50, 25, which is 0x64, 0x32,
// 0x19, while alpha 128 stays 0x80. At a right angle and facing away the result is the same, since
// only ambient is left: 200 * 51 / 255 and 100 * 102 / 255 both give 40, and blue has no ambient.
TEST_F(Pipeline, LightsEachVertexByTheAngleToTheLight) {
    const float up[3] = {0, 1, 0};
    const float r = std::sqrt(0.5f);
    const LightCase cases[] = {
        {"toward the light", {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {200, 100, 50, 255}, 1.0, 0xFFC86432},
        {"45 degrees: half the light", {r, r, 0}, {1, 1, 1}, {0, 0, 0}, {200, 100, 50, 128}, r, 0x80643219},
        {"right angle: ambient only",
         {1, 0, 0},
         {1, 1, 1},
         {51, 102, 0},
         {200, 100, 50, 255},
         0.0,
         0xFF282800},
        {"away: ambient only", {0, -1, 0}, {1, 1, 1}, {51, 102, 0}, {200, 100, 50, 255}, -1.0, 0xFF282800},
        {"bright light saturates",
         {0, 1, 0},
         {2, 2, 2},
         {255, 255, 255},
         {255, 255, 255, 255},
         1.0,
         0xFFFFFFFF},
        {"coloured light", {0, 0.8f, 0.6f}, {0.5f, 0.25f, 1}, {10, 20, 30}, {255, 128, 64, 255}, 0.8, 0},
    };
    for (const auto& c : cases) {
        Light(c.light[0], c.light[1], c.light[2], up);
        gpRender3DState->byAmbientRed = c.ambient[0];
        gpRender3DState->byAmbientGreen = c.ambient[1];
        gpRender3DState->byAmbientBlue = c.ambient[2];
        MeshVertex v = Vertex(0, 0, 0);
        v.nx = c.normal[0], v.ny = c.normal[1], v.nz = c.normal[2];
        LightVertices(&v, c.colour, 1);
        const double k = ShareOf(c.dot);
        // Packed as alpha, red, green, blue from the top byte down. Alpha is the group's own and
        // takes no part in the lighting.
        const uint32_t expected = uint32_t(c.colour[3]) << 24 |
                                  Channel(c.colour[0], c.light[0], k, c.ambient[0]) << 16 |
                                  Channel(c.colour[1], c.light[1], k, c.ambient[1]) << 8 |
                                  Channel(c.colour[2], c.light[2], k, c.ambient[2]);
        EXPECT_EQ(v.dwColour, expected) << c.name;
        // The formula reads its angle from gAsinTable, so a wrong table could shift both sides of
        // the check above alike. The colours worked by hand do not depend on the table.
        if (c.handWorked) {
            EXPECT_EQ(v.dwColour, c.handWorked) << c.name;
        }
    }
}

TEST_F(Pipeline, LightTurnsNormalsByTheWorldMatrix) {
    // A quarter turn about z takes the object's x axis to world y, where the light is.
    const float up[3] = {0, 1, 0};
    Light(1, 1, 1, up);
    // Rows are the images of the object's axes: x goes to (0, 1, 0) and y to (-1, 0, 0). The
    // translation 5, 6, 7 must not touch a normal; added in, it would turn the first one into (5,
    // 7, 7).
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    SetWorldMatrix(turn);
    MeshVertex v[2] = {Vertex(0, 0, 0), Vertex(0, 0, 0)};
    v[0].nx = 1; // turned toward the light
    v[1].ny = 1; // turned to world -x: a right angle
    const uint8_t colour[4] = {100, 100, 100, 255};
    LightVertices(v, colour, 2);
    EXPECT_EQ(v[0].dwColour, 0xFF646464u);
    EXPECT_EQ(v[1].dwColour, 0xFF000000u);
}

TEST_F(Pipeline, NegativeLightGivesNoColourRatherThanWhite) {
    const float up[3] = {0, 1, 0};
    // The sum is 200 * (-1 * 1 + 0) = -200. It has to be held at 0 before it is packed, since a
    // negative number cut down to a byte or capped only from above would come out as some other
    // colour. Alpha remains 255.
    Light(-1, -1, -1, up);
    MeshVertex v = Vertex(0, 0, 0);
    v.ny = 1;
    const uint8_t colour[4] = {200, 200, 200, 255};
    LightVertices(&v, colour, 1);
    EXPECT_EQ(v.dwColour, 0xFF000000u);
}

// The matrix has no zero entries, so a swapped row and column or a dropped term shows up. By hand
// X = 2.725, Y = -0.375, Z = 2.43 and W = 3.15, which puts the vertex near (196.5, 76.0) at depth
// 0.771, inside the view, so the outcode is 0.
TEST_F(Pipeline, TransformsToTheViewsScreenRectangle) {
    const float m[16] = {1.5f, 0.25f, 0.1f,  0.05f, -0.5f, 2,     0.2f,  0.1f,
                         0.3f, 0.4f,  1.01f, 1,     0.7f,  -0.2f, -0.5f, 0.2f};
    UseMatrix(m);
    MeshVertex v = Vertex(0.5f, -0.75f, 3, 0x80112233, 0.25f, 0.75f);
    D3DTLVERTEX out{};
    ASSERT_EQ(TransformVertices(&out, &v, 1), 0);
    const double x = 0.5, y = -0.75, z = 3;
    // Vertices are row vectors: the translation sits in m[12] to m[15], and each result takes
    // every fourth entry.
    const double X = x * m[0] + y * m[4] + z * m[8] + m[12];
    const double Y = x * m[1] + y * m[5] + z * m[9] + m[13];
    const double Z = x * m[2] + y * m[6] + z * m[10] + m[14];
    const double W = x * m[3] + y * m[7] + z * m[11] + m[15];
    EXPECT_NEAR(out.sx, 10 + 100 + 100 * X / W, 1e-4);
    EXPECT_NEAR(out.sy, 20 + 50 - 50 * Y / W, 1e-4);
    EXPECT_NEAR(out.sz, Z / W, 1e-6);
    EXPECT_NEAR(out.rhw, 1 / W, 1e-6);
    EXPECT_EQ(out.color, 0x80112233u);
    // Direct3D reads the fog factor of a transformed vertex from the specular alpha, so 0xFF there
    // means no fog, and the zero colour adds no highlight.
    EXPECT_EQ(out.specular, 0xFF000000u);
    EXPECT_EQ(out.tu, 0.25f);
    EXPECT_EQ(out.tv, 0.75f);
    // The clip coordinates are kept in the vertex undivided. Cutting an edge needs them in this
    // form, because a division by W means nothing for an end at or behind the eye.
    EXPECT_NEAR(v.afTransformed[0], X, 1e-5);
    EXPECT_NEAR(v.afTransformed[1], Y, 1e-5);
    EXPECT_NEAR(v.afTransformed[2], Z, 1e-5);
    EXPECT_NEAR(v.afTransformed[3], W, 1e-5);
    EXPECT_EQ(OutcodeOf(v), 0);
}

struct OutcodeCase {
    float x, y, w;
    uint8_t code;
};

// Left is tested only when right fails, and below only when above fails. That decides the codes
// behind the eye: with W = -1, x = 0 exceeds W and counts as right, although it is also less than
// -W; x = -3 does not exceed W, so it falls through to left, while y = 0 still counts as above.
TEST_F(Pipeline, OutcodesTestRightAndAboveFirst) {
    const OutcodeCase cases[] = {
        {0, 0, 1, 0},
        {2, 0, 1, kOutRight},
        {-2, 0, 1, kOutLeft},
        {0, 2, 1, kOutAbove},
        {0, -2, 1, kOutBelow},
        {2, 2, 1, kOutRight | kOutAbove},
        {-2, -2, 1, kOutLeft | kOutBelow},
        {1, 1, 1, 0},                                   // X = W lies inside
        {-1, -1, 1, 0},                                 // so does X = -W
        {1.0001f, 0, 1, kOutRight},                     // one 16.16 unit past W
        {0, 0, 0.25f, kOutBehind},                      // not above 0.25
        {0, 0, 0.25f + 1 / 65536.f, 0},                 // just above
        {0, 0, 0.5f, 0},                                // between 0.25 and the near distance: not flagged
        {0, 0, -1, kOutBehind | kOutRight | kOutAbove}, // behind the eye even 0 exceeds W
        {-3, 0, -1, kOutBehind | kOutLeft | kOutAbove},
    };
    for (const auto& c : cases) {
        MeshVertex v = Vertex(c.x, c.y, c.w);
        // The low byte starts as 0x5A so that an outcode merely added to the old bits would show;
        // it must be replaced. The upper 24 bits belong to other uses and must survive.
        v.dwTransformFlags = 0xABCDEF00u | 0x5Au;
        D3DTLVERTEX out{};
        // A marker no case here produces, so the check below can tell an untouched output from a
        // written one.
        out.sx = -7;
        const int32_t behind = TransformVertices(&out, &v, 1);
        EXPECT_EQ(OutcodeOf(v), c.code) << c.x << " " << c.y << " " << c.w;
        EXPECT_EQ(v.dwTransformFlags >> 8, 0xABCDEFu) << "only the lowest byte is the outcode";
        EXPECT_EQ(behind, (c.code & kOutBehind) ? 1 : 0);
        if (c.code & kOutBehind) {
            EXPECT_EQ(out.sx, -7) << "a vertex behind leaves its output alone";
        }
    }
}

// The answer is one flag for the whole run, raised here by the middle vertex and not lost when the
// last one is in front. The second call covers the first vertex alone and must answer 0, so
// nothing carries over from the call before.
TEST_F(Pipeline, AnswersOneWhenAnyVertexIsBehind) {
    MeshVertex v[3] = {Vertex(0, 0, 2), Vertex(0, 0, 0.1f), Vertex(0, 0, 3)};
    D3DTLVERTEX out[3];
    EXPECT_EQ(TransformVertices(out, v, 3), 1);
    EXPECT_EQ(TransformVertices(out, v, 1), 0);
}

// Signed area of a screen triangle (y down): its sign is the winding.
double Area(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c) {
    return (double(b.sx) - a.sx) * (double(c.sy) - a.sy) - (double(b.sy) - a.sy) * (double(c.sx) - a.sx);
}

double Det(const MeshVertex* v) {
    // The columns are X, Y and W; Z is skipped because it has no bearing on the winding. With
    // three positive Ws the determinant is their product times twice the triangle's area after
    // division, and unlike that area it stays usable when some W is zero or negative.
    auto at = [&](int i, int k) { return double(v[i].afTransformed[k == 2 ? 3 : k]); };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

struct ClipCase {
    const char* name;
    float z[3];
    float dx; // shifts the triangle sideways
    std::vector<uint16_t> indices;
    std::vector<std::pair<int, int>> edges; // the new vertices' front and back ends
};

// With i2 behind, vertex 3 is cut on edge 0-2 and vertex 4 on edge 1-2. The part in front is the
// four-sided 0, 1, 4, 3, split into 0, 1, 3 and 4, 3, 1. With two behind only a corner is left,
// one triangle with two new vertices.
TEST_F(Pipeline, ClipsAtTheNearPlaneKeepingTheWinding) {
    // Two distances are at work. A vertex is flagged behind at W of 0.25 or less, but edges are
    // cut at the near distance of 1. Hence 0.5, 2, 2 passes whole, since nothing is flagged, while
    // 0.5, -1, -1 vanishes, since its one unflagged vertex is short of the near plane. The
    // triangle shifted by -10 has the left bit in all three outcodes and is dropped before any
    // edge is cut.
    const ClipCase cases[] = {
        {"none behind", {2, 2, 2}, 0, {0, 1, 2}, {}},
        {"i2 behind", {2, 2, -1}, 0, {0, 1, 3, 4, 3, 1}, {{0, 2}, {1, 2}}},
        {"i1 behind", {2, -1, 2}, 0, {0, 3, 2, 3, 4, 2}, {{0, 1}, {2, 1}}},
        {"i0 behind", {-1, 2, 2}, 0, {3, 1, 2, 3, 2, 4}, {{1, 0}, {2, 0}}},
        {"only i0 in front", {2, -1, 0.25f}, 0, {0, 3, 4}, {{0, 1}, {0, 2}}},
        {"only i1 in front", {-1, 2, -1}, 0, {3, 1, 4}, {{1, 0}, {1, 2}}},
        {"only i2 in front", {-1, -1, 3}, 0, {3, 4, 2}, {{2, 0}, {2, 1}}},
        {"all behind", {-1, -1, -1}, 0, {}, {}},
        {"the one in front is not past the near plane", {0.5f, -1, -1}, 0, {}, {}},
        {"between 0.25 and near: neither flagged nor clipped", {0.5f, 2, 2}, 0, {0, 1, 2}, {}},
        {"wholly left, though crossing the near plane", {2, -1, 2}, -10, {}, {}},
    };
    const uint32_t colours[3] = {0xFF0000AA, 0xFF00BB00, 0xFFCC0000};
    const float px[3] = {-1, 1, 0}, py[3] = {-1, -1, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshVertex v[3], ref[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = Vertex(px[i] + c.dx, py[i], c.z[i], colours[i], 0.1f * i, 1 - 0.2f * i);
            // The reference has no sideways shift and W = 2 throughout, so it is in front
            // whichever case is being run.
            ref[i] = Vertex(px[i], py[i], 2);
        }
        // The pieces lie in the triangle's plane, so their winding is the sign of its homogeneous
        // determinant, matched to the screen through the same triangle wholly in front.
        D3DTLVERTEX refOut[3];
        TransformVertices(refOut, ref, 3);
        std::vector<D3DTLVERTEX> out(8);
        TransformVertices(out.data(), v, 3);
        // The reference supplies only the sign between a determinant and a screen area. Its Det is
        // 8 and its screen area -5000, because y points down on the screen, so a clipped piece
        // must have an area of the opposite sign to Det(v).
        const double winding = Area(refOut[0], refOut[1], refOut[2]) * Det(ref) * Det(v);
        ASSERT_NE(winding, 0);
        const uint16_t in[3] = {0, 1, 2};
        // Filled with an index no vertex has, so an entry left unwritten cannot pass for a real
        // one.
        std::vector<uint16_t> outIndices(12, 0xFFFF);
        // Both counts go in and come back changed: indexCount enters as the length of the input
        // list and returns as that of the output list, and vertexCount grows by the new vertices,
        // which are appended to the output right after the group's own.
        uint32_t indexCount = 3;
        int32_t vertexCount = 3;
        ClipTrianglesNear(out.data(), v, outIndices.data(), in, indexCount, vertexCount);
        ASSERT_EQ(indexCount, c.indices.size());
        EXPECT_EQ(std::vector<uint16_t>(outIndices.begin(), outIndices.begin() + indexCount), c.indices);
        EXPECT_EQ(vertexCount, 3 + int(c.edges.size()));
        for (size_t n = 0; n < c.edges.size(); ++n) {
            const MeshVertex& f = v[c.edges[n].first];
            const MeshVertex& b = v[c.edges[n].second];
            // The share of the way from the front end to the back end at which W reaches the near
            // distance 1. From W = 2 to W = -1 it is 1 / 3, so edge 0-2 is cut at X = -1 + 1 / 3 =
            // -0.667, shown at sx = 43.3.
            const double t = (f.afTransformed[3] - 1.0) / (f.afTransformed[3] - b.afTransformed[3]);
            const double X = f.afTransformed[0] + (b.afTransformed[0] - f.afTransformed[0]) * t;
            const double Y = f.afTransformed[1] + (b.afTransformed[1] - f.afTransformed[1]) * t;
            const D3DTLVERTEX& o = out[3 + n];
            // No division by W here: a new vertex lies on the near plane, where W is 1. For the
            // same reason its rhw is 1, and its depth is the nearest, 0.
            EXPECT_NEAR(o.sx, 10 + 100 + 100 * X, 1e-4);
            EXPECT_NEAR(o.sy, 20 + 50 - 50 * Y, 1e-4);
            EXPECT_EQ(o.sz, 0.0f);
            EXPECT_EQ(o.rhw, 1.0f);
            EXPECT_EQ(o.color, b.dwColour) << "coloured like the vertex behind";
            EXPECT_EQ(o.specular, 0xFF000000u);
            EXPECT_NEAR(o.tu, f.u + (b.u - f.u) * t, 1e-6);
            EXPECT_NEAR(o.tv, f.v + (b.v - f.v) * t, 1e-6);
        }
        // Written as i + 2 < indexCount because the count is unsigned and can be 0; indexCount - 2
        // would wrap round to a huge number.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
            const double area = Area(out[outIndices[i]], out[outIndices[i + 1]], out[outIndices[i + 2]]);
            EXPECT_GT(area * winding, 0) << "triangle " << i / 3;
        }
    }
}

TEST_F(Pipeline, ClipUsesTheNearDistanceForNewVertices) {
    SetNearDistance(0.5f);
    MeshVertex v[3] = {Vertex(-1, -1, 2), Vertex(1, -1, 2), Vertex(0, 1, -2)};
    // Sized for exactly the three vertices plus the two that one cut triangle can add; the six
    // indices below are its two pieces.
    D3DTLVERTEX out[5];
    TransformVertices(out, v, 3);
    const uint16_t in[3] = {0, 1, 2};
    uint16_t outIndices[6];
    uint32_t indexCount = 3;
    int32_t vertexCount = 3;
    ClipTrianglesNear(out, v, outIndices, in, indexCount, vertexCount);
    ASSERT_EQ(indexCount, 6u);
    // Edge 0-2 meets W = 0.5 at t = 1.5 / 4: X = -1 + 1 * 0.375, shown at X / 0.5.
    EXPECT_EQ(out[3].rhw, 2.0f);
    // This comes to -15, left of the view's edge at 10. Clipping at the near plane does not trim
    // the sides, so new vertices may lie outside the view rectangle.
    EXPECT_NEAR(out[3].sx, 110 + 100 * (-0.625 / 0.5), 1e-4);
}

TEST_F(Pipeline, EmptyIndexListLeavesTheCountsAlone) {
    // Vertex 0 is behind, so it is the empty list, and not a lack of anything to clip, that leaves
    // the counts as they were.
    MeshVertex v[3] = {Vertex(0, 0, -1), Vertex(1, 0, 2), Vertex(0, 1, 2)};
    D3DTLVERTEX out[3];
    TransformVertices(out, v, 3);
    const uint16_t in[1] = {0};
    uint16_t outIndices[1] = {0};
    uint32_t indexCount = 0;
    int32_t vertexCount = 3;
    ClipTrianglesNear(out, v, outIndices, in, indexCount, vertexCount);
    EXPECT_EQ(indexCount, 0u);
    EXPECT_EQ(vertexCount, 3);
}

TEST_F(Pipeline, ClipReadsOnlyWholeTriangles) {
    // Four indices: one triangle and a stray index, held in exactly four entries.
    std::vector<MeshVertex> v = {Vertex(-1, -1, 2), Vertex(1, -1, 2), Vertex(0, 1, -1)};
    std::vector<D3DTLVERTEX> out(5);
    TransformVertices(out.data(), v.data(), 3);
    std::vector<uint16_t> in = {0, 1, 2, 0};
    std::vector<uint16_t> outIndices(12);
    uint32_t indexCount = 4;
    int32_t vertexCount = 3;
    ClipTrianglesNear(out.data(), v.data(), outIndices.data(), in.data(), indexCount, vertexCount);
    // The one whole triangle has a single vertex behind and becomes two pieces, 6 indices with 2
    // new vertices. The fourth index adds nothing to either count.
    EXPECT_EQ(indexCount, 6u);
    EXPECT_EQ(vertexCount, 5);
}

TEST_F(Pipeline, ClipLeavesOutTrianglesNamingVerticesPastTheGroup) {
    std::vector<MeshVertex> v = {Vertex(-1, -1, 2), Vertex(1, -1, 2), Vertex(0, 1, -1)};
    std::vector<D3DTLVERTEX> out(5);
    TransformVertices(out.data(), v.data(), 3);
    // Index 7 is not below the group's 3 vertices. The faulty triangle stands first to show that
    // the clipper goes on to the next one, and that it used up no new vertices: the cut still
    // numbers its own from 3.
    std::vector<uint16_t> in = {0, 1, 7, 0, 1, 2};
    std::vector<uint16_t> outIndices(12);
    uint32_t indexCount = 6;
    int32_t vertexCount = 3;
    ClipTrianglesNear(out.data(), v.data(), outIndices.data(), in.data(), indexCount, vertexCount);
    EXPECT_EQ(indexCount, 6u);
    EXPECT_EQ(std::vector<uint16_t>(outIndices.begin(), outIndices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 3, 4, 3, 1}));
}

TEST_F(Pipeline, ClipStopsAtTheEndOfTheVertexBuffer) {
    // 996 vertices leave room for two clipped triangles' new vertices, not three.
    std::vector<MeshVertex> v(996, Vertex(0, 0, 2));
    v[0] = Vertex(-1, -1, 2), v[1] = Vertex(1, -1, 2), v[2] = Vertex(0, 1, -1);
    std::vector<D3DTLVERTEX> tl(kTLVertexBufferSize);
    std::vector<uint16_t> clipped(kClipIndexBufferSize);
    TransformVertices(tl.data(), v.data(), 996);
    // The same triangle named again is cut again, with two fresh vertices each time; cuts are not
    // shared between triangles. The counts run 996, 998, 1000, and the third would need 1002.
    std::vector<uint16_t> in = {0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 4, 5};
    uint32_t indexCount = uint32_t(in.size());
    int32_t vertexCount = 996;
    ClipTrianglesNear(tl.data(), v.data(), clipped.data(), in.data(), indexCount, vertexCount);
    EXPECT_EQ(vertexCount, kTLVertexBufferSize);
    // Two cut triangles give 6 indices each and the uncut last one gives 3. The third is left out
    // whole, without ending the loop, so what follows it is still considered.
    ASSERT_EQ(indexCount, 15u);
    EXPECT_EQ(std::vector<uint16_t>(clipped.begin() + 12, clipped.begin() + 15),
              (std::vector<uint16_t>{3, 4, 5}))
        << "a triangle needing no new vertex still fits";
}

TEST_F(Pipeline, ClipStopsAtTheEndOfTheIndexBuffer) {
    // The fourth vertex is behind but named by no triangle, so nothing is cut and vertexCount
    // stays 4; the index buffer alone sets the limit.
    std::vector<MeshVertex> v = {Vertex(-1, -1, 2), Vertex(1, -1, 2), Vertex(0, 1, 2), Vertex(0, 0, -1)};
    std::vector<D3DTLVERTEX> tl(kTLVertexBufferSize);
    std::vector<uint16_t> clipped(kClipIndexBufferSize);
    TransformVertices(tl.data(), v.data(), 4);
    std::vector<uint16_t> in;
    for (int t = 0; t < 340; ++t) in.insert(in.end(), {0, 1, 2});
    uint32_t indexCount = uint32_t(in.size());
    int32_t vertexCount = 4;
    ClipTrianglesNear(tl.data(), v.data(), clipped.data(), in.data(), indexCount, vertexCount);
    // 340 triangles ask for 1020 indices. 999 is 333 whole ones; the list ends on a whole
    // triangle, never with one or two indices of the next.
    EXPECT_EQ(indexCount, 999u);
    EXPECT_EQ(vertexCount, 4);
}

// Mesh drawing through the stand-in.

struct TestMesh {
    // The groups' vertices and indices lie one group after another in these vectors, and the
    // records only point into them. Add the groups first and call Object() or Static() afterwards,
    // since a growing vector moves its storage and leaves the pointers stale.
    std::vector<MeshVertex> verts;
    std::vector<D3DVERTEX> device;
    std::vector<uint16_t> indices;
    MeshRecord record{};
    MeshHeader header{};

    // Groups of (first vertex, vertex count, index count), with texture 10 + g and material 20 + g.
    void AddGroup(std::vector<MeshVertex> v, std::vector<uint16_t> i) {
        // nGroups is still the number of the group being added while the handles are derived from
        // it, so it is raised last.
        MaterialGroup& g = record.Object.aGroup[record.Object.nGroups];
        g.hTexture = 10 + record.Object.nGroups;
        g.hMaterial = 20 + record.Object.nGroups;
        g.abyColour[0] = g.abyColour[1] = g.abyColour[2] = g.abyColour[3] = 255;
        g.nVerts = int16_t(v.size());
        g.nIndices = int16_t(i.size());
        for (const auto& m : v) device.push_back({m.x, m.y, m.z, m.nx, m.ny, m.nz, m.u, m.v});
        verts.insert(verts.end(), v.begin(), v.end());
        // Indices stay relative to their own group's first vertex, which is why several groups can
        // use kQuadIndices unchanged.
        indices.insert(indices.end(), i.begin(), i.end());
        record.Object.nGroups++;
    }
    // Sets up a header with this one mesh for the node and sky draws. The reference and its
    // pointers are good only as long as this TestMesh lives and is not added to.
    MeshHeader& Object() {
        record.Object.pVerts = verts.data();
        record.Object.pDeviceVerts = device.data();
        record.Object.pIndices = indices.data();
        record.Object.nVerts = uint32_t(verts.size());
        record.Object.nIndices = uint32_t(indices.size());
        header.apMesh[0] = &record;
        header.byCount = 1;
        return header;
    }
    MeshRecord& Static() {
        // The groups are taken out before record.Static is cleared and put back afterwards, so the
        // order holds even where the two layouts share storage.
        MeshObjectLayout object = record.Object;
        record.Static = {};
        std::memcpy(record.Static.aGroup, object.aGroup, sizeof object.aGroup);
        record.Static.nGroups = object.nGroups;
        record.Static.pVerts = verts.data();
        record.Static.pIndices = indices.data();
        record.Static.nVerts = uint32_t(verts.size());
        while (indices.size() % 3) indices.push_back(0);
        // Padding to whole faces may have moved the vector, so the pointer is taken again. The
        // padding keeps a short last group inside the mesh: 14 indices become 15 and so 5 faces,
        // where rounding down to 4 would cover only 12.
        record.Static.pIndices = indices.data();
        record.Static.nFaces = uint32_t(indices.size() / 3);
        return record;
    }
};

std::vector<MeshVertex> Quad(float z) {
    return {Vertex(-1, -1, z), Vertex(1, -1, z), Vertex(1, 1, z), Vertex(-1, 1, z)};
}
const std::vector<uint16_t> kQuadIndices = {0, 2, 1, 0, 3, 2}; // clockwise on the screen

std::vector<std::string> Trace() {
    std::vector<std::string> lines;
    for (int i = 0; i < PlatformD3DTraceCount(); ++i) lines.push_back(PlatformD3DTraceLine(i));
    return lines;
}

// The device must be open before the view can be mapped to its full width and height. The pipeline
// switch is global, so TearDown turns it off again before the scene is closed.
struct MeshDraw : D3DScene {
    void SetUp() override {
        D3DScene::SetUp();
        BuildTrigTables();
        Open(IID_IDirect3DHALDevice);
        SetWorldMatrix(kIdentity);
        UseMatrix(kDepthIsW);
        MapScreen(0, 0, int16_t(width), int16_t(height));
        SetNearDistance(1.0f);
        SetOwnVertexPipeline(1);
    }
    void TearDown() override {
        SetOwnVertexPipeline(0);
        D3DScene::TearDown();
    }
};

// The numbers in a draw line are primitive type 4, a triangle list, vertex type 3, already
// transformed and lit, then the vertex and index counts. The crossing group therefore draws 5
// vertices, 3 of its own and 2 new. A group that ends up with nothing to draw still sets its
// material and texture.
TEST_F(MeshDraw, StaticMeshDrawsEachGroupOnceWithItsMaterial) {
    TestMesh mesh;
    mesh.AddGroup(Quad(2), kQuadIndices);
    mesh.AddGroup({Vertex(0, 0, -1), Vertex(1, 0, -1), Vertex(0, 1, -1)}, {0, 1, 2});  // wholly behind
    mesh.AddGroup({Vertex(-1, -1, 2), Vertex(1, -1, 2), Vertex(0, 1, -1)}, {0, 1, 2}); // crosses
    mesh.AddGroup({Vertex(-1, -1, 2), Vertex(1, -1, 2)}, {0, 1});                      // no whole face
    DrawStaticMesh(mesh.Static());
    const std::vector<std::string> expected = {
        "SetLightState 1 20",
        "SetRenderState 1 10",
        "DrawIndexedPrimitive 4 3 4 6 tex=10 mat=20",
        "SetLightState 1 21",
        "SetRenderState 1 11",
        "SetLightState 1 22",
        "SetRenderState 1 12",
        "DrawIndexedPrimitive 4 3 5 6 tex=12 mat=22",
        "SetLightState 1 23",
        "SetRenderState 1 13",
    };
    EXPECT_EQ(Trace(), expected);
}

TEST_F(MeshDraw, GroupsBeyondTheBuffersOrTheMeshAreLeftOut) {
    TestMesh mesh;
    // One vertex more than the transformed vertex buffer takes. This group sets its states but is
    // not drawn, whereas the last one, whose indices lie outside the mesh, does not even set its
    // states.
    std::vector<MeshVertex> big(1001, Vertex(0, 0, 2));
    mesh.AddGroup(big, {0, 1, 2});
    mesh.AddGroup(Quad(2), kQuadIndices);
    mesh.AddGroup(Quad(2), kQuadIndices);
    MeshRecord& record = mesh.Static();
    record.Static.nFaces = 3; // the last group's indices are not in the mesh
    DrawStaticMesh(record);
    const std::vector<std::string> expected = {
        "SetLightState 1 20",
        "SetRenderState 1 10",
        "SetLightState 1 21",
        "SetRenderState 1 11",
        "DrawIndexedPrimitive 4 3 4 6 tex=11 mat=21",
    };
    EXPECT_EQ(Trace(), expected);
}

TEST_F(MeshDraw, TrianglesNamingVerticesPastTheGroupAreLeftOut) {
    TestMesh mesh;
    mesh.AddGroup(Quad(2), {0, 2, 1, 0, 9, 2});
    DrawStaticMesh(mesh.Static());
    // Only the triangle naming vertex 9 goes: 3 indices are left and the vertex count is still 4.
    // Nothing lies behind here, so the index check must hold for groups that need no cutting too.
    EXPECT_EQ(Trace().back(), "DrawIndexedPrimitive 4 3 4 3 tex=10 mat=20");
    EXPECT_EQ(std::vector<uint16_t>(gVertexPipe.clipIndices, gVertexPipe.clipIndices + 3),
              (std::vector<uint16_t>{0, 2, 1}));
}

// The Z-buffer lines a dash mesh's draw is wrapped in, when it is.
std::vector<std::string> DashTrace(bool toggles) {
    std::vector<std::string> expected = {
        "SetLightState 1 20", "SetRenderState 1 10", "DrawIndexedPrimitive 4 3 4 6 tex=10 mat=20",
        "SetLightState 1 21", "SetRenderState 1 11", "DrawIndexedPrimitive 4 3 4 6 tex=11 mat=21",
    };
    // The toggles enclose the whole mesh, one pair before the first group and one after the last,
    // not a pair per group. Both states have to be back on at the end for whatever is drawn next.
    if (toggles) {
        expected.insert(expected.begin(), {PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, FALSE),
                                           PlatformD3DStateLine(D3DRENDERSTATE_ZWRITEENABLE, FALSE)});
        expected.insert(expected.end(), {PlatformD3DStateLine(D3DRENDERSTATE_ZENABLE, TRUE),
                                         PlatformD3DStateLine(D3DRENDERSTATE_ZWRITEENABLE, TRUE)});
    }
    return expected;
}

void DrawTwoQuads(uint8_t dash) {
    TestMesh mesh;
    mesh.AddGroup(Quad(2), kQuadIndices);
    mesh.AddGroup(Quad(3), kQuadIndices);
    MeshHeader& header = mesh.Object();
    header.bDash = dash;
    // Cleared after the mesh is built and just before the draw, so a test can call this twice and
    // compare each trace by itself.
    PlatformD3DClearTrace();
    DrawMeshNode(header);
}

TEST_F(MeshDraw, DashMeshTurnsTheZBufferOffAroundItsGroups) {
    ASSERT_EQ(HasZBufferlessHsr(), 0);
    DrawTwoQuads(1);
    EXPECT_EQ(Trace(), DashTrace(true));
    DrawTwoQuads(0);
    EXPECT_EQ(Trace(), DashTrace(false));
}

// A device that removes hidden surfaces without a Z buffer.
struct ZBufferlessMeshDraw : MeshDraw {
    void SetUp() override {
        // Goes to D3DScene directly and not through MeshDraw::SetUp, which would open a device
        // with the ordinary profile. The capability has to be in the profile before Open for the
        // device to report it.
        D3DScene::SetUp();
        PlatformD3DProfile profiles[2] = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
        profiles[0].Hw.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
        Open(IID_IDirect3DHALDevice, profiles, 2);
        SetWorldMatrix(kIdentity);
        UseMatrix(kDepthIsW);
        MapScreen(0, 0, int16_t(width), int16_t(height));
        SetOwnVertexPipeline(1);
    }
};

TEST_F(ZBufferlessMeshDraw, DashMeshLeavesTheZBufferAlone) {
    // Without this check the test would fail in a puzzling way if the capability were not picked
    // up, as the expected trace is that of a mesh with no dash flag.
    ASSERT_EQ(HasZBufferlessHsr(), 1);
    DrawTwoQuads(1);
    EXPECT_EQ(Trace(), DashTrace(false));
}

TEST_F(MeshDraw, MeshNodeIsLitBeforeItIsDrawn) {
    const float up[3] = {0, 1, 0};
    SetLightDirection(up);
    LightSlot light{};
    // Full white light on a normal facing it gives red and blue 255 whatever the ambient, and the
    // group's zero green keeps green at 0 whatever the ambient. The outcome is the same 0xFFFF00FF
    // in the mesh, in the transformed buffer and on the screen.
    light.Desc.dcvColor = {1, 1, 1, 1};
    SetLightSlot(0, &light);
    TestMesh mesh;
    std::vector<MeshVertex> quad = Quad(2);
    for (auto& v : quad) v.ny = 1;
    mesh.AddGroup(quad, kQuadIndices);
    mesh.record.Object.aGroup[0].abyColour[1] = 0;
    DrawMeshNode(mesh.Object());
    // The slot points at a local light, so it is emptied before the function returns.
    SetLightSlot(0, nullptr);
    EXPECT_EQ(mesh.verts[0].dwColour, 0xFFFF00FFu);
    EXPECT_EQ(gVertexPipe.tlVertices[0].color, 0xFFFF00FFu);
    EXPECT_EQ(Rgb(width / 2, height / 2), 0xFF00FFu);
}

TEST_F(MeshDraw, WithoutTheOwnPipelineDirect3DGetsUntransformedVertices) {
    // Vertex type 1 in the trace is Direct3D's untransformed, unlit vertex. Groups go out with
    // their own counts, unclipped, and one without indices is still passed on as a draw of 0.
    SetOwnVertexPipeline(0);
    TestMesh mesh;
    mesh.AddGroup(Quad(2), kQuadIndices);
    mesh.AddGroup({Vertex(0, 0, 2), Vertex(1, 0, 2), Vertex(0, 1, 2)}, {});
    mesh.AddGroup(Quad(2), {0, 1, 2});
    DrawMeshNode(mesh.Object());
    const std::vector<std::string> expected = {
        "SetLightState 1 20", "SetRenderState 1 10", "DrawIndexedPrimitive 4 1 4 6 tex=10 mat=20",
        "SetLightState 1 21", "SetRenderState 1 11", "DrawIndexedPrimitive 4 1 3 0 tex=11 mat=21",
        "SetLightState 1 22", "SetRenderState 1 12", "DrawIndexedPrimitive 4 1 4 3 tex=12 mat=22",
    };
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(mesh.verts[0].dwColour, 0xFF808080u) << "not lit by the program";
}

TEST_F(MeshDraw, SkyLiesAtTheFarEndUnlit) {
    TestMesh mesh;
    mesh.AddGroup({Vertex(-1, -1, 2, 0xFF102030), Vertex(1, -1, 2, 0xFF405060), Vertex(0, 1, -1, 0xFF708090)},
                  {0, 1, 2});
    // If the sky were lit, this zero would remove the red from its vertices; they must keep the
    // colours they were given.
    mesh.record.Object.aGroup[0].abyColour[0] = 0;
    DrawSkyMesh(mesh.Object());
    EXPECT_EQ(Trace().back(), "DrawIndexedPrimitive 4 3 5 6 tex=10 mat=20");
    // The loop includes vertices 3 and 4, made by the clip, which gives its new vertices depth 0.
    // The sky depth therefore has to be written after clipping, or the cut edge would stand in
    // front of everything.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gVertexPipe.tlVertices[i].sz, kSkyDepth) << i;
    EXPECT_EQ(gVertexPipe.tlVertices[0].color, 0xFF102030u);
    EXPECT_EQ(gVertexPipe.tlVertices[3].color, 0xFF708090u);
    EXPECT_EQ(mesh.verts[1].dwColour, 0xFF405060u);
}

// The same quad through the own pipeline and through Direct3D's transform.

std::vector<uint8_t> Coverage(D3DScene& s) {
    std::vector<uint8_t> mask(size_t(s.width * s.height));
    // A pixel counts as covered when it is not black, so this works only for a bright shape on a
    // surface cleared to black.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) mask[size_t(y * s.width + x)] = s.Rgb(x, y) != 0;
    return mask;
}

// Pixels of a that no pixel of b lies within one pixel of.
int Strays(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    // One pixel of slack allows for the two transforms rounding an edge differently. The count
    // looks in one direction only: an empty a has no strays whatever b holds, so the caller
    // compares both ways.
    int strays = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!a[size_t(y * w + x)]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && b[size_t(ny * w + nx)];
                }
            strays += !near;
        }
    return strays;
}

struct QuadCase {
    const char* name;
    float pitch; // radians about x
    float yaw;   // radians about y
    float at[3];
};

TEST_F(MeshDraw, OwnPipelineAndDirect3DCoverTheSamePixels) {
    // The tilted floor has corner depths from about -0.16 to 2.16. Its two nearest corners are at
    // or below 0.25, so they are flagged behind and the near clip really runs.
    const QuadCase cases[] = {
        {"facing the eye", 0.0f, 0.5f, {0.3f, 0.2f, 4.0f}},
        {"a floor crossing the near plane", 1.4f, 0.2f, {0.0f, -0.5f, 1.0f}},
    };
    const float nearW = 1.0f, farW = 100.0f;
    // Depth runs from 0 at the near plane to 1 at the far one: z = 1 gives Z = q - q = 0, and z =
    // 100 gives 99 * 100 / 99 = 100, divided by W = 100.
    const float q = farW / (farW - nearW);
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -nearW * q, 0};
    float identity[16];
    SetIdentityFloat(identity);
    D3DMATERIAL white{};
    white.dwSize = sizeof white;
    // White from emission alone makes the quad visible through Direct3D without a light. The own
    // pipeline gets its white from the full ambient set below, times the group's white colour.
    white.emissive = {1, 1, 1, 1};
    white.diffuse.a = 1;
    IDirect3DMaterial2* material = nullptr;
    ASSERT_EQ(d3d2->CreateMaterial(&material, nullptr), D3D_OK);
    material->SetMaterial(&white);
    D3DMATERIALHANDLE handle = 0;
    material->GetHandle(dev2, &handle);
    gpRender3DState->byAmbientRed = gpRender3DState->byAmbientGreen = gpRender3DState->byAmbientBlue = 255;
    SetNearDistance(nearW);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float cp = std::cos(c.pitch), sp = std::sin(c.pitch), cy = std::cos(c.yaw),
                    sy = std::sin(c.yaw);
        const float pitch[16] = {1, 0, 0, 0, 0, cp, sp, 0, 0, -sp, cp, 0, 0, 0, 0, 1};
        const float yaw[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
        float world[16];
        MultiplyMatrixFloat(world, pitch, yaw);
        // Put in after the two rotations are multiplied, so the position is not itself turned.
        world[12] = c.at[0], world[13] = c.at[1], world[14] = c.at[2];
        SetWorldMatrix(world);
        float combined[16];
        MultiplyMatrixFloat(combined, world, projection);
        // The own pipeline takes the finished product while Direct3D gets the three matrices
        // separately. The view is the identity, so world times projection is the same transform
        // for both.
        SetWorldViewProjMatrix(combined);
        SetTransform(D3DTRANSFORMSTATE_WORLD, world);
        SetTransform(D3DTRANSFORMSTATE_VIEW, identity);
        SetTransform(D3DTRANSFORMSTATE_PROJECTION, projection);

        TestMesh mesh;
        std::vector<MeshVertex> quad = {Vertex(-1, -1, 0), Vertex(-1, 1, 0), Vertex(1, 1, 0),
                                        Vertex(1, -1, 0)};
        for (auto& v : quad) v.nz = -1;
        mesh.AddGroup(quad, {0, 1, 2, 0, 2, 3});
        // Handle 0 selects no texture, so the white colour reaches the screen as it is; the
        // material must be the real one, since Direct3D takes the emission from it.
        mesh.record.Object.aGroup[0].hTexture = 0;
        mesh.record.Object.aGroup[0].hMaterial = handle;
        MeshHeader& header = mesh.Object();

        // The same mesh serves both passes. Lighting in the first changes only the colours in
        // verts, and the second draws from the separate device vertices, which it leaves as they
        // were.
        Clear();
        SetOwnVertexPipeline(1);
        DrawMeshNode(header);
        const std::vector<uint8_t> own = Coverage(*this);
        Clear();
        SetOwnVertexPipeline(0);
        DrawMeshNode(header);
        const std::vector<uint8_t> direct = Coverage(*this);

        int ownCount = 0, directCount = 0;
        for (size_t i = 0; i < own.size(); ++i) ownCount += own[i], directCount += direct[i];
        // Two empty pictures would have no strays and pass the comparison below, so both must
        // first show a fair number of pixels.
        EXPECT_GT(ownCount, 100);
        EXPECT_GT(directCount, 100);
        EXPECT_EQ(Strays(own, direct, width, height), 0);
        EXPECT_EQ(Strays(direct, own, width, height), 0);
    }
    material->Release();
}

} // namespace
