#include "setupfixture.h"
#include "carddriver/texcoords.h"
#include "carddriver/wireframe.h"

#include <cmath>

namespace {

Words Line(DWORD x, DWORD dx, DWORD y, DWORD dy, DWORD count, DWORD command) {
    return {0x00F38000, x, dx, y, dy, count, command};
}

struct WireTest : SetupTest {
    void SetUp() override {
        SetupTest::SetUp();
        ctx->dwCullState = 1;
        ctx->dwVariantFlags = 0;
        ctx->dwRenderCommand = RC_BASE;
        ctx->fTexWidth = 64;
        ctx->fTexHeight = 32;
    }
    Words Lines(std::vector<D3DTLVERTEX>& verts, const std::vector<D3DLINE>& lines) {
        ctx->dwRunVertices = DWORD(verts.size());
        D3DINSTRUCTION in{D3DOP_LINE, sizeof(D3DLINE), WORD(lines.size())};
        ChipModelClearTrace();
        SetupLines(ctx, &in, verts.data(), reinterpret_cast<const BYTE*>(lines.data()));
        EXPECT_EQ(ChipModelOverflows(), 0);
        EXPECT_EQ(ChipModelApertureFaults(), 0);
        EXPECT_EQ(ChipModelPacketOpen(), 0);
        return ChipModelStream();
    }
};

// The textured example: vertex 1 to vertex 2 runs along x over 64 pixels (r = 1/64); with a depth of
// 0.25 to 0.5, black to red and fog 0 to 128 on that edge.
std::vector<D3DTLVERTEX> TexturedExample() {
    return {TexV(10, 10, 0.5f, 0, 0, 0.25f, 0xFF000000, 0x00000000),
            TexV(74, 10, 0.25f, 1, 0, 0.5f, 0xFFFF0000, 0x80000000), TexV(10, 42, 1.0f, 0, 1)};
}
// NormaliseQ picks vertex 3: Q = 0.5 and 0.25 on the edge, S = 0 and 16, so dS = 0.25, dQ = -1/256.
const Words kPerspTexture = {0x03FE8070, 0, 0, 0x00040000, 0, 0, 0, 0x20000000, 0, 0xFFC00000};
const Words kAffineTexture = {0x007E8070, 0, 0, 0x00100000, 0, 0, 0};
// Red 0 rising 255/64 = 3.984375 a step.
const Words kLineColour = {0x016D80F0, 0, 0x0001FE00, 0, 0, 0, 0};
// z 16383.75 rising 255.99609375 a step.
const Words kLineDepth = {0x0CC08130, 0x00003FFF, 0xC0000000, 0x000000FF, 0xFF000000};
// Fog 0 rising 2.0 a step (14 fraction bits).
const Words kLineFog = {0x007080D0, 0, 0, 0x00008000};
const Words kFlatBlack = {253, 0xFF000000};

struct Member {
    const char* name;
    SetupRoutine routine;
    bool textured, perspective, gouraud, depth, fog;
};
const Member kMembers[] = {
    {"SetupWireFlat", SetupWireFlat, false, false, false, false, false},
    {"SetupWireFlatFog", SetupWireFlatFog, false, false, false, false, true},
    {"SetupWireFlatZ", SetupWireFlatZ, false, false, false, true, false},
    {"SetupWireFlatZFog", SetupWireFlatZFog, false, false, false, true, true},
    {"SetupWireGouraud", SetupWireGouraud, false, false, true, false, false},
    {"SetupWireGouraudFog", SetupWireGouraudFog, false, false, true, false, true},
    {"SetupWireGouraudZ", SetupWireGouraudZ, false, false, true, true, false},
    {"SetupWireGouraudZFog", SetupWireGouraudZFog, false, false, true, true, true},
    {"SetupWireAffineFlat", SetupWireAffineFlat, true, false, false, false, false},
    {"SetupWireAffineFlatFog", SetupWireAffineFlatFog, true, false, false, false, true},
    {"SetupWireAffineFlatZ", SetupWireAffineFlatZ, true, false, false, true, false},
    {"SetupWireAffineFlatZFog", SetupWireAffineFlatZFog, true, false, false, true, true},
    {"SetupWireAffineGouraud", SetupWireAffineGouraud, true, false, true, false, false},
    {"SetupWireAffineGouraudFog", SetupWireAffineGouraudFog, true, false, true, false, true},
    {"SetupWireAffineGouraudZ", SetupWireAffineGouraudZ, true, false, true, true, false},
    {"SetupWireAffineGouraudZFog", SetupWireAffineGouraudZFog, true, false, true, true, true},
    {"SetupWirePerspFlat", SetupWirePerspFlat, true, true, false, false, false},
    {"SetupWirePerspFlatFog", SetupWirePerspFlatFog, true, true, false, false, true},
    {"SetupWirePerspFlatZ", SetupWirePerspFlatZ, true, true, false, true, false},
    {"SetupWirePerspFlatZFog", SetupWirePerspFlatZFog, true, true, false, true, true},
    {"SetupWirePerspGouraud", SetupWirePerspGouraud, true, true, true, false, false},
    {"SetupWirePerspGouraudFog", SetupWirePerspGouraudFog, true, true, true, false, true},
    {"SetupWirePerspGouraudZ", SetupWirePerspGouraudZ, true, true, true, true, false},
    {"SetupWirePerspGouraudZFog", SetupWirePerspGouraudZFog, true, true, true, true, true},
};

} // namespace

TEST(LineStep, Table) {
    struct Row {
        const char* what;
        float x1, y1, x2, y2;
        int drawn;
        float xStep, yStep;
        DWORD count;
    } rows[] = {
        {"horizontal", 10, 10, 30, 10, 1, 1.0f, 0.0f, 20},
        {"45 degrees is x-major", 10, 10, 15, 15, 1, 1.0f, 1.0f, 5},
        {"steep", 10, 10, 12, 18, 1, 0.25f, 1.0f, 8},
        {"steep upwards", 10, 18, 12, 10, 1, 0.25f, -1.0f, 8},
        {"right to left", 20, 10, 10, 15, 1, -1.0f, 0.5f, 10},
        {"10.7 long counts 10", 10, 10, 20.7f, 10, 1, 1.0f, 0.0f, 10},
        {"zero length", 10, 10, 10, 10, 0, 0, 0, 0},
        {"no finite end", 10, 10, std::nanf(""), 10, 0, 0, 0, 0},
        {"infinite end", 10, 10, 10, INFINITY, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        LineStep s{};
        ASSERT_EQ(MakeLineStep(r.x1, r.y1, r.x2, r.y2, &s), r.drawn) << r.what;
        if (!r.drawn) continue;
        EXPECT_EQ(s.xStep, r.xStep) << r.what;
        EXPECT_EQ(s.yStep, r.yStep) << r.what;
        EXPECT_EQ(s.count, r.count) << r.what;
    }
}

// All three edges of the worked triangle: edge 2 starts at vertex 3, the end with the smaller x.
TEST_F(WireTest, WorkedExample) {
    std::vector<D3DTLVERTEX> verts = {V(10, 10, 0.5f, 0xFF000000), V(50, 30, 0.5f, 0xFFFF0000),
                                      V(20, 50, 0.5f, 0xFF00FF00)};
    const Words expected = Cat({
        {0x016D80F0, 0, 0x00033000, 0, 0, 0, 0},
        Line(0x000A0000, 0x00010000, 0x000A0000, 0x00008000, 40, 0x10000),
        {0x016D80F0, 0, 0x00044000, 0x007F8000, 0xFFFBC000, 0, 0},
        Line(0x00140000, 0x00010000, 0x00320000, 0xFFFF5556, 30, 0x10000),
        {0x016D80F0, 0, 0, 0, 0x00033000, 0, 0},
        Line(0x000A0000, 0x00004000, 0x000A0000, 0x00010000, 40, 0x10000),
    });
    EXPECT_EQ(expected.size(), 42u);
    EXPECT_EQ(Run(SetupWireGouraud, verts, {{0, 1, 2, 0x700}}), expected);
}

TEST_F(WireTest, LineWithFogAndItsFlatTwin) {
    std::vector<D3DTLVERTEX> verts = {V(10, 10, 0.5f, 0xFF102030, 0x80000000),
                                      V(20, 15, 0.5f, 0xFF405060, 0xFF000000)};
    ctx->dwRenderCommand = 0x14000;
    const Words fog = {0x007080D0, 0x00202020, 0, 0x00032FFC};
    const Words line = Line(0x000A0000, 0x00010000, 0x000A0000, 0x00008000, 10, 0x14000);
    ctx->dwVariantFlags = VF_GOURAUD | VF_FOG;
    EXPECT_EQ(Lines(verts, {{0, 1}}),
              Cat({{0x016D80F0, 0x00080000, 0x00026666, 0x00100000, 0x00026666, 0x00180000, 0x00026666},
                   fog,
                   line}));
    ctx->dwVariantFlags = VF_FOG;
    EXPECT_EQ(Lines(verts, {{0, 1}}), Cat({{253, 0xFF302010}, fog, line}));
}

// Record order is kept: from right to left the X step is -1.0. Depth after colour; triangle bit off.
TEST_F(WireTest, LinesKeepTheirDirection) {
    std::vector<D3DTLVERTEX> verts = {V(20, 10, 0.25f, 0xFF000000), V(10, 15, 0.5f, 0xFF000000),
                                      V(20, 10, 0.5f)};
    ctx->dwVariantFlags = VF_ZBUFFER;
    ctx->dwRenderCommand = RC_BASE | RC_TRIANGLE;
    // z 16383.75 rising 16383.75 / 10 = 1638.375 a step.
    EXPECT_EQ(Lines(verts, {{0, 1}, {0, 2}}),
              Cat({kFlatBlack,
                   {0x0CC08130, 0x00003FFF, 0xC0000000, 0x00000666, 0x60000000},
                   Line(0x00140000, 0xFFFF0000, 0x000A0000, 0x00008000, 10, RC_BASE)}));
}

// Textured lines: wrap across the seam, q = rhw, the specular fog factor with the fog unit's bit, and
// the diffuse colour left alone.
TEST_F(WireTest, TexturedLines) {
    std::vector<D3DTLVERTEX> verts = {TexV(10, 10, 0.5f, 0.9f, 0.25f, 0.5f, 0xFF102030, 0x00000000),
                                      TexV(26, 10, 0.25f, 0.1f, 0.75f, 0.5f, 0xFF102030, 0x00FFFFFF)};
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    ctx->dwVariantFlags = VF_TEXTURED | VF_WRAPU | VF_SPECULAR | VF_GOURAUD;
    const Words colour = {0x016D80F0, 0x00080000, 0, 0x00100000, 0, 0x00180000, 0};
    // u 0.9 to 1.1: S 57.6 to 70.4 over 16 steps, 0.8 a step; v not wrapped: T 8 to 24, 1.0 a step.
    // F from 1.0 to 0: -1/16 a step.
    Words affine = Lines(verts, {{0, 1}});
    EXPECT_EQ(affine, Cat({{0x007E8070, FloatToFixed20(64 * 0.9f), 0,
                            FloatToFixed20((64 * 1.1f - 64 * 0.9f) / 16), 0x00800000, 0, 0x00100000},
                           {0x007080D0, 0x00400000, 0, 0xFFFC0000},
                           colour,
                           Line(0x000A0000, 0x00010000, 0x000A0000, 0, 16, RC_BASE | RC_TEXTURE | RC_FOG)}));
    // Perspective: S and T weighted by rhw, Q = rhw from 0.5 to 0.25; flat: both ends vertex 1's factor.
    ctx->dwVariantFlags = VF_TEXTURED | VF_PERSPECTIVE | VF_SPECULAR;
    Words persp = Lines(verts, {{0, 1}});
    const float s1 = 64 * 0.9f * 0.5f, s2 = 64 * 0.1f * 0.25f, t1 = 32 * 0.25f * 0.5f,
                t2 = 32 * 0.75f * 0.25f;
    EXPECT_EQ(persp,
              Cat({{0x03FE8070, FloatToFixed20(s1), 0, FloatToFixed20((s2 - s1) / 16), FloatToFixed20(t1), 0,
                    FloatToFixed20((t2 - t1) / 16), 0x20000000, 0, FloatToQWord(-0.25f / 16)},
                   {0x007080D0, 0x00400000, 0, 0},
                   {253, 0xFF302010},
                   Line(0x000A0000, 0x00010000, 0x000A0000, 0, 16, RC_BASE | RC_TEXTURE | RC_FOG)}));
}

// The textured example and its affine twin: edge 0x100 only.
TEST_F(WireTest, TexturedExampleAndItsAffineTwin) {
    ctx->dwVariantFlags = VF_TEXTURED;
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    const Words line = Line(0x000A0000, 0x00010000, 0x000A0000, 0, 64, RC_BASE | RC_TEXTURE);
    auto verts = TexturedExample();
    EXPECT_EQ(Run(SetupWirePerspFlat, verts, {{0, 1, 2, 0x100}}), Cat({kFlatBlack, kPerspTexture, line}));
    EXPECT_EQ(Run(SetupWireAffineFlat, verts, {{0, 1, 2, 0x100}}), Cat({kFlatBlack, kAffineTexture, line}));
}

// Each member's packets in the order colour, texture, depth, fog, line; nothing for no records.
TEST_F(WireTest, GoldenWordsOfEachMember) {
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE | RC_TRIANGLE;
    for (const Member& m : kMembers) {
        auto verts = TexturedExample();
        const Words expected = Cat({m.gouraud ? kLineColour : kFlatBlack,
                                    m.textured ? (m.perspective ? kPerspTexture : kAffineTexture) : Words{},
                                    m.depth ? kLineDepth : Words{}, m.fog ? kLineFog : Words{},
                                    Line(0x000A0000, 0x00010000, 0x000A0000, 0, 64, RC_BASE | RC_TEXTURE)});
        EXPECT_EQ(Run(m.routine, verts, {{0, 1, 2, 0x100}}), expected) << m.name;
        ExpectNothingWithoutRecords(m.routine, verts, m.name);
    }
}

// The specular colour: added into the colours of the untextured members, a fog factor per line in the
// textured ones, whose colours stay diffuse and whose command gains the fog unit.
TEST_F(WireTest, SpecularByFamily) {
    ctx->dwVariantFlags = VF_SPECULAR;
    auto verts = TexturedExample();
    verts[0].specular = 0x00101010;
    Words plain = Run(SetupWireFlat, verts, {{0, 1, 2, 0x100}});
    EXPECT_EQ(plain[1], 0xFE101010u);
    EXPECT_EQ(plain.back(), RC_BASE);

    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    verts = TexturedExample();
    verts[1].specular = 0x00FFFFFF; // F: 1.0 at vertex 1, 0 at vertex 2
    const Words line = Line(0x000A0000, 0x00010000, 0x000A0000, 0, 64, RC_BASE | RC_TEXTURE | RC_FOG);
    EXPECT_EQ(Run(SetupWireAffineGouraud, verts, {{0, 1, 2, 0x100}}),
              Cat({kLineColour, kAffineTexture, {0x007080D0, 0x00400000, 0, 0xFFFF0000}, line}));
    EXPECT_EQ(Run(SetupWireAffineFlat, verts, {{0, 1, 2, 0x100}}),
              Cat({kFlatBlack, kAffineTexture, {0x007080D0, 0x00400000, 0, 0}, line}));
    for (const auto& v : verts) EXPECT_EQ(v.sy, std::floor(v.sy)); // nothing written back
}

// Which records and edges are drawn.
TEST_F(WireTest, RecordsAndEdges) {
    auto lineCount = [](const Words& w) { return std::count(w.begin(), w.end(), kHeaderLine); };
    std::vector<D3DTLVERTEX> tri = {V(10, 10), V(50, 30), V(20, 50)};
    EXPECT_EQ(Run(SetupWireFlat, tri, {{0, 1, 2, 0}}), (Words{253, 0xFF808080})) << "no edge: flat pair only";
    EXPECT_TRUE(Run(SetupWireGouraud, tri, {{0, 1, 2, 0}}).empty()) << "no edge: nothing";

    ctx->dwCullState = 2;
    EXPECT_TRUE(Run(SetupWireFlat, tri, {{0, 2, 1, 0x700}}).empty()) << "negative area culled";
    std::vector<D3DTLVERTEX> line = {V(10, 10), V(20, 20), V(30, 30)};
    EXPECT_EQ(lineCount(Run(SetupWireFlat, line, {{0, 1, 2, 0x700}})), 3) << "zero area drawn";
    std::vector<D3DTLVERTEX> flat = {V(10, 10), V(50, 10), V(20, 10)};
    EXPECT_TRUE(Run(SetupWireFlat, flat, {{0, 1, 2, 0x700}}).empty()) << "three equal y skipped";

    // A degenerate first edge: the other two drawn, the pointer after the last word sent.
    std::vector<D3DTLVERTEX> twice = {V(10, 10), V(10, 10), V(20, 50)};
    ctx->pFifoNext = ctx->aFifoWindows[0].dwStart;
    Words w = Run(SetupWireGouraud, twice, {{0, 1, 2, 0x700}});
    EXPECT_EQ(lineCount(w), 2);
    EXPECT_EQ(ctx->pFifoNext, ctx->aFifoWindows[0].dwStart + 4 * DWORD(w.size()));
    // Last edge degenerate (vertex 3 on vertex 1).
    std::vector<D3DTLVERTEX> closing = {V(10, 10), V(20, 50), V(10, 10)};
    ctx->pFifoNext = ctx->aFifoWindows[0].dwStart;
    w = Run(SetupWireGouraud, closing, {{0, 1, 2, 0x700}});
    EXPECT_EQ(lineCount(w), 2);
    EXPECT_EQ(ctx->pFifoNext, ctx->aFifoWindows[0].dwStart + 4 * DWORD(w.size()));

    // A vertical edge starts at the edge's first vertex with X step 0 and carries dS.
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    std::vector<D3DTLVERTEX> vertical = {TexV(10, 40, 1, 0.5f, 0), TexV(10, 10, 1, 0, 0),
                                         TexV(30, 20, 1, 0, 0)};
    w = Run(SetupWireAffineFlat, vertical, {{0, 1, 2, 0x100}});
    EXPECT_EQ(w, Cat({{253, 0xFF808080},
                      {0x007E8070, 0x02000000, 0, FloatToFixed20(-32.0f * (1.0f / 30)), 0, 0, 0},
                      Line(0x000A0000, 0, 0x00280000, 0xFFFF0000, 30, RC_BASE | RC_TEXTURE)}));
}

// WRAPU with u = 0.1, 0.2, 0.9: vertices 1 and 2 raised, the first line from 2.1 to 2.2 texture widths;
// equal rhw gives the affine words and Q 1.0 with no change.
TEST_F(WireTest, WrapAndEqualWeights) {
    auto verts = TexturedExample();
    verts[0].tu = 0.1f, verts[1].tu = 0.2f, verts[2].tu = 0.9f;
    ctx->dwVariantFlags = VF_TEXTURED | VF_WRAPU;
    Words w = Run(SetupWireAffineFlat, verts, {{0, 1, 2, 0x100}});
    ASSERT_GE(w.size(), 9u);
    float u1 = 0.1f, u2 = 0.2f; // each raised twice, as the wrap rule adds
    u1 += 1.0f, u1 += 1.0f, u2 += 1.0f, u2 += 1.0f;
    EXPECT_NEAR(u1, 2.1f, 1e-6);
    EXPECT_EQ(w[3], FloatToFixed20(64 * u1));
    EXPECT_EQ(w[5], FloatToFixed20((64 * u2 - 64 * u1) / 64));

    ctx->dwVariantFlags = VF_TEXTURED;
    verts = TexturedExample();
    for (auto& v : verts) v.rhw = 0.3f;
    Words persp = Run(SetupWirePerspFlat, verts, {{0, 1, 2, 0x100}});
    Words affine = Run(SetupWireAffineFlat, verts, {{0, 1, 2, 0x100}});
    ASSERT_EQ(persp.size(), 2u + 10 + 7);
    EXPECT_EQ(Words(persp.begin() + 3, persp.begin() + 9), Words(affine.begin() + 3, affine.begin() + 9));
    EXPECT_EQ(Words(persp.begin() + 9, persp.begin() + 12), (Words{0x40000000, 0, 0}));
}

// Point fill: the colour-mode bracket around the records, fog before depth for vertex 1 and after it
// for the others, each point's own Q, and flat points in vertex 1's colour.
TEST_F(WireTest, PointFill) {
    std::vector<D3DTLVERTEX> verts = {TexV(10, 10, 0.5f, 0, 0, 0.25f, 0xFF000000, 0x80000000),
                                      TexV(74, 10, 0.25f, 1, 0, 0.5f, 0xFFFF0000, 0x40000000),
                                      TexV(10, 42, 1.0f, 0, 1, 0.75f, 0xFF00FF00, 0)};
    ctx->dwVariantFlags = VF_GOURAUD | VF_ZBUFFER | VF_FOG | VF_POINT;
    Shadow(ctx, SH_252) = 0x3;
    auto point = [](DWORD colour, DWORD x, DWORD y) {
        return Cat({{253, colour}, Line(x, 0, y, 0, 1, RC_BASE | RC_POINT)});
    };
    Words w = Run(SetupPointFill, verts, {{0, 1, 2, 0x500}});
    EXPECT_EQ(w, Cat({{252, 1},
                      {0x007080D0, 0x00200000, 0, 0},
                      {0x0FC08130, 0x00003FFF, 0xC0000000, 0, 0, 0, 0},
                      point(0xFF000000, 0x000A0000, 0x000A0000),
                      {0x0FC08130, 0x0000BFFF, 0x40000000, 0, 0, 0, 0},
                      {0x007080D0, 0, 0, 0},
                      point(0xFF00FF00, 0x000A0000, 0x002A0000)}));
    ASSERT_FALSE(ChipModelTrace().empty());
    EXPECT_EQ(ChipModelTrace().back().tag, 252);
    EXPECT_EQ(ChipModelTrace().back().direct, 1);
    EXPECT_EQ(ChipModelTrace().back().value, 0x3u);

    // Flat, vertex 1 not drawn: vertices 2 and 3 still take its colour; no bracket before.
    ctx->dwVariantFlags = VF_POINT;
    w = Run(SetupPointFill, verts, {{0, 1, 2, 0x600}});
    EXPECT_EQ(w, Cat({point(0xFF000000, 0x004A0000, 0x000A0000), point(0xFF000000, 0x000A0000, 0x002A0000)}));

    // Textured, perspective: S and T weighted by Q, and Q itself (0.25 at vertex 2) in 2.30.
    ctx->dwVariantFlags = VF_TEXTURED | VF_PERSPECTIVE | VF_POINT;
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    w = Run(SetupPointFill, verts, {{0, 1, 2, 0x200}});
    EXPECT_EQ(Words(w.begin(), w.begin() + 10),
              (Words{0x03FE8070, 0x01000000, 0, 0, 0, 0, 0, 0x10000000, 0, 0}));
    // Affine: Q 1.0.
    ctx->dwVariantFlags = VF_TEXTURED | VF_POINT;
    w = Run(SetupPointFill, verts, {{0, 1, 2, 0x200}});
    EXPECT_EQ(Words(w.begin(), w.begin() + 10),
              (Words{0x03FE8070, 0x04000000, 0, 0, 0, 0, 0, 0x40000000, 0, 0}));

    // Textured with the highlight: the specular sum goes into the point's colour, the fog unit gets
    // nothing and the command no fog bit. (0x10, 0x20, 0x30) + (0x20, 0x40, 0x60), red and blue swapped.
    ctx->dwVariantFlags = VF_TEXTURED | VF_SPECULAR | VF_POINT;
    verts[0].color = 0xFF102030, verts[0].specular = 0x00204060;
    w = Run(SetupPointFill, verts, {{0, 1, 2, 0x100}});
    ASSERT_EQ(w.size(), 10u + 2 + 7);
    EXPECT_EQ(
        Words(w.begin() + 10, w.end()),
        Cat({{253, 0xFE906030}, Line(0x000A0000, 0, 0x000A0000, 0, 1, RC_BASE | RC_TEXTURE | RC_POINT)}));
}

// Every wireframe member, every line state and point fill against a FIFO with exactly the room waited
// for; the largest members fill the window exactly and are never split at its end.
TEST_F(WireTest, EveryRoutineWaitsForTheWordsItWrites) {
    ChipModelSetTightFifo(1);
    ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
    std::vector<D3DTLVERTEX> verts = {TexV(10, 10, 0.5f, 0.1f, 0.2f, 0.2f, 0xFF102030, 0x80FFFFFF),
                                      TexV(50, 30, 0.25f, 0.9f, 0.3f, 0.4f, 0xFF405060, 0x40808080),
                                      TexV(20, 50, 1.0f, 0.5f, 0.8f, 0.6f, 0xFF708090, 0x00000000)};
    const std::vector<D3DTRIANGLE> tris(6, D3DTRIANGLE{0, 1, 2, 0x700});
    for (DWORD extra : {0u, VF_SPECULAR | VF_WRAPU | VF_WRAPV | VF_BLEND}) {
        for (const Member& m : kMembers) {
            SCOPED_TRACE(m.name);
            // The render states never leave specular on while fog and a texture are.
            ctx->dwVariantFlags = m.textured && m.fog ? extra & ~VF_SPECULAR : extra;
            Run(m.routine, verts, tris);
        }
        for (DWORD state = 0; state < 0x40; state++) {
            SCOPED_TRACE(state | extra);
            ctx->dwVariantFlags = state | extra;
            Lines(verts, {{0, 1}, {1, 2}, {2, 0}, {0, 0}});
            ctx->dwVariantFlags = state | extra | VF_POINT;
            Run(SetupPointFill, verts, tris);
        }
    }
    ctx->dwVariantFlags = VF_SPECULAR;
    Words w;
    for (DWORD at = ctx->aFifoWindows[0].dwStart; at < ctx->aFifoWindows[0].dwEnd; at += 4) {
        ctx->pFifoNext = at;
        w = Run(SetupWirePerspGouraudZ, verts, {{0, 1, 2, 0x700}});
        EXPECT_EQ(w.size() * 4, 396u) << std::hex << at;
    }
    // A point-filled record of three textured, Gouraud, depth and fog points takes 360 bytes: from
    // every place in the window it either fits or starts again at the window's start.
    ctx->dwVariantFlags = VF_POINT | VF_TEXTURED | VF_PERSPECTIVE | VF_GOURAUD | VF_ZBUFFER | VF_FOG;
    for (DWORD at = ctx->aFifoWindows[0].dwStart; at < ctx->aFifoWindows[0].dwEnd; at += 4) {
        ctx->pFifoNext = at;
        w = Run(SetupPointFill, verts, {{0, 1, 2, 0x700}});
        EXPECT_EQ(w.size() * 4, 8 + 360u) << std::hex << at; // the bracket pair and the record
    }
    EXPECT_GT(ChipModelFreeReads(), 1000);
}
