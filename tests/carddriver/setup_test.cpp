#include "setupfixture.h"
#include "carddriver/wireframe.h"

namespace {

// The Gouraud-Z example: vertex 3's sy snaps to 42; P = 3 (10, 42), Q = 2 (74, 10), R = 1 (10, 10).
// The area is -64 * 32 = -2048, so k1 = dyPR * -1/2048 = -1/64 and k2 = dyQR * -1/2048 = 0; the
// reciprocal of the 32 lines from P to R is -1/32. A plane of values p, q, r then starts at p, steps
// -k1 (q - r) = (q - r) / 64 per pixel and (p - r) * -1/32 per line.
std::vector<D3DTLVERTEX> ExampleOne() {
    return {V(10, 10, 0.25f, 0xFF000000, 0x00000000), V(74, 10, 0.5f, 0xFFFF0000, 0x80000000),
            V(10, 41.6f, 0.75f, 0xFF00FF00, 0xFF000000)};
}
// In 8.15: red (0, 255, 0) is 0, 255/64 = 3.984375 = 0x1FE00, 0; green (255, 0, 0) is 255 = 0x7F8000,
// 0, -255/32 = -7.96875 = 0xFFFC0400; blue is 0 throughout.
const Words kOneGouraud = {0x01FF80F0, 0, 0x0001FE00, 0, 0x007F8000, 0, 0xFFFC0400, 0, 0, 0};
// The flat colour is record vertex 1's, opaque black.
const Words kOneFlat = {253, 0xFF000000};
// Depth (0.75, 0.5, 0.25) times 65535 in 32.32: start 49151.25 = 0xBFFF.40000000; per pixel
// 0.25 * 65535 / 64 = 255.99609375 = 0xFF.FF000000; per line -0.5 * 65535 / 32 = -1023.984375 =
// 0xFFFFFC00.04000000.
const Words kOneDepth = {0x0FC08130, 0x0000BFFF, 0x40000000, 0x000000FF, 0xFF000000, 0xFFFFFC00, 0x04000000};
// Fog of P 255, Q 128, R 0: start 255, 2.0 per pixel, -7.96875 per line.
const Words kOneFog = {0x007080D0, 0x003FC000, 0x00008000, 0xFFFE0200};
// In 16.16: the long edge starts at P.sx 10 and steps (10 - 10) / 32 = 0 per line, the short edge
// starts at 10 and steps (10 - 74) * -1/32 = 2; P's line 42, 32 lines to Q, the triangle command
// 0x10000 + 0x40; Q and R share a line, so there is no second half.
const Words kOneEdges = {0x00FF8000, 0x000A0000, 0,    0x000A0000, 0x00020000,
                         0x002A0000, 0xFFFF0000, 0x20, 0x10040};

} // namespace

TEST_F(SetupTest, WorkedGouraudZExample) {
    auto verts = ExampleOne();
    EXPECT_EQ(Run(SetupSolidGouraudZ, verts, {{0, 1, 2, 0}}), Cat({kOneGouraud, kOneDepth, kOneEdges}));
    EXPECT_EQ(verts[2].sy, 42.0f);
    EXPECT_EQ(verts[0].sy, 10.0f);
}

TEST_F(SetupTest, WorkedTwoHalfEdges) {
    std::vector<D3DTLVERTEX> verts = {V(10, 10), V(50, 30), V(20, 50)};
    // P (20, 50), Q (50, 30), R (10, 10): the long edge at 20 = 0x140000 steps (20 - 10) * -1/40 =
    // -0.25 per line, the short edge (20 - 50) * -1/20 = 1.5 for the 20 lines to Q; from Q at 50 =
    // 0x320000 the second half steps (50 - 10) * -1/20 = -2 for 20 lines.
    const Words edges = {0x00FF8000, 0x00140000, 0xFFFFC000, 0x00140000, 0x00018000, 0x00320000, 0xFFFF0000,
                         20,         0x10040,    0x040C8000, 0x00320000, 0xFFFE0000, 20};
    Words words = Run(SetupSolidGouraud, verts, {{0, 1, 2, 0}});
    ASSERT_GE(words.size(), edges.size());
    EXPECT_EQ(Words(words.end() - long(edges.size()), words.end()), edges);
}

// Each member's packets in the order colour, depth, fog, edges, built from the family's table; the
// flat members without depth then rewrite tag 252 directly.
TEST_F(SetupTest, GoldenWordsOfEachSolidRoutine) {
    struct Member {
        const char* name;
        SetupRoutine routine;
        bool gouraud, depth, fog, endWrite;
    } members[] = {
        {"SetupSolidFlat", SetupSolidFlat, false, false, false, true},
        {"SetupSolidFlatFog", SetupSolidFlatFog, false, false, true, true},
        {"SetupSolidFlatZ", SetupSolidFlatZ, false, true, false, false},
        {"SetupSolidFlatZFog", SetupSolidFlatZFog, false, true, true, false},
        {"SetupSolidGouraud", SetupSolidGouraud, true, false, false, false},
        {"SetupSolidGouraudFog", SetupSolidGouraudFog, true, false, true, false},
        {"SetupSolidGouraudZ", SetupSolidGouraudZ, true, true, false, false},
        {"SetupSolidGouraudZFog", SetupSolidGouraudZFog, true, true, true, false},
    };
    for (const Member& m : members) {
        auto verts = ExampleOne();
        Words expected = Cat({m.gouraud ? kOneGouraud : kOneFlat, m.depth ? kOneDepth : Words{},
                              m.fog ? kOneFog : Words{}, kOneEdges});
        EXPECT_EQ(Run(m.routine, verts, {{0, 1, 2, 0}}), expected) << m.name;
        const auto& trace = ChipModelTrace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back().direct == 1 && trace.back().tag == 252, m.endWrite) << m.name;
        if (m.endWrite) {
            EXPECT_EQ(trace.back().value, Shadow(ctx, SH_252));
            // With no records only the end-of-call write goes out.
            ChipModelClearTrace();
            D3DINSTRUCTION none{D3DOP_TRIANGLE, 8, 0};
            m.routine(ctx, &none, verts.data(), nullptr);
            ASSERT_EQ(ChipModelTrace().size(), 1u);
            EXPECT_EQ(ChipModelTrace()[0].tag, 252);
        }
    }
}

TEST_F(SetupTest, FillSetupTablesMapsTheSolidMembers) {
    struct Row {
        DWORD index;
        SetupRoutine routine;
    } rows[] = {
        {0x100, SetupSolidFlat},
        {0x101, SetupSolidGouraud},
        {0x102, SetupSolidFlatZ},
        {0x103, SetupSolidGouraudZ},
        {0x108, SetupSolidFlatFog},
        {0x109, SetupSolidGouraudFog},
        {0x10A, SetupSolidFlatZFog},
        {0x10B, SetupSolidGouraudZFog},
        {0x11B, SetupSolidGouraudZFog},
        {0x1C5, SetupSolidGouraud},
        {0x121, SetupSolidAffineGouraud},
        {0x120, SetupSolidAffineFlat},
        {0x12A, SetupSolidAffineFlatZFog},
        {0x131, SetupSolidPerspGouraud},
        {0x13B, SetupSolidPerspGouraudZFog},
        {0x136, SetupSolidPerspFlatZ},
        {0x1E9, SetupSolidAffineGouraudFog},
        {0x320, SetupPointFill},
        {0x300, SetupPointFill},
        {0x200, SetupPointFill},
        {0x000, SetupWireFlat},
        {0x013, SetupWireGouraudZ},
        {0x009, SetupWireGouraudFog},
        {0x0C6, SetupWireFlatZ},
        {0x030, SetupWirePerspFlat},
        {0x03B, SetupWirePerspGouraudZFog},
        {0x02A, SetupWireAffineFlatZFog},
        {0x021, SetupWireAffineGouraud},
    };
    for (const Row& r : rows) EXPECT_EQ(ctx->apfnTriangleTable[r.index], r.routine) << std::hex << r.index;
    for (int j = 0; j < kSetupTableEntries; j++) {
        EXPECT_EQ(ctx->apfnPointTable[j], nullptr);
        EXPECT_EQ(ctx->apfnLineTable[j], SetupLines);
    }
    EXPECT_EQ(ctx->dwVariantFlags, 0x121u);
    EXPECT_EQ(ctx->pfnTriangleSetup, ctx->apfnTriangleTable[0x121]);
}

// Which records are sent: equal lines, culling, record order on equal lines, flat colour.
TEST_F(SetupTest, SortAndCull) {
    struct Case {
        const char* what;
        std::vector<D3DTLVERTEX> verts;
        DWORD cull;
        bool sent;
        DWORD flatColour; // tag 253 when sent
    } cases[] = {
        {"one line", {V(0, 10.2f), V(50, 9.8f), V(20, 10)}, 1, false, 0},
        {"clockwise drawn", {V(10, 10), V(74, 10), V(10, 42)}, 3, true, 0xFF808080},
        {"counter-clockwise culled", {V(10, 10), V(10, 42), V(74, 10)}, 3, false, 0},
        {"CW culls the same", {V(10, 10), V(10, 42), V(74, 10)}, 2, false, 0},
        {"counter-clockwise with culling off",
         {V(10, 10, .5f, 0xFF112233), V(10, 42), V(74, 10)},
         1,
         true,
         0xFF332211},
        {"zero area culled", {V(10, 10), V(20, 20), V(30, 30)}, 3, false, 0},
        {"zero area sent with culling off", {V(10, 10), V(20, 20), V(30, 30)}, 1, true, 0xFF808080},
        {"flat colour is record vertex 1",
         {V(10, 40, .5f, 0xFF0000FF), V(74, 10), V(10, 10)},
         1,
         true,
         0xFFFF0000},
    };
    for (const Case& c : cases) {
        auto verts = c.verts;
        ctx->dwCullState = c.cull;
        Words w = Run(SetupSolidFlatZ, verts, {{0, 1, 2, 0}});
        EXPECT_EQ(!w.empty(), c.sent) << c.what;
        if (c.sent && !w.empty()) {
            EXPECT_EQ(w[0], 253u) << c.what;
            EXPECT_EQ(w[1], c.flatColour) << c.what;
            EXPECT_EQ(ChipModelPacketOpen(), 0);
        }
    }
    // Two vertices on the bottom line, equal lines keep record order: P is the record's first of them.
    ctx->dwCullState = 1;
    std::vector<D3DTLVERTEX> bottom = {V(30, 40), V(60, 40), V(45, 10)};
    Words w = Run(SetupSolidFlat, bottom, {{0, 1, 2, 0}});
    const Words edges = {0x00FF8000, 0x001E0000, FloatToFixed16((30.0f - 45.0f) * ReciprocalTable[30]),
                         0x001E0000, 0,          0x00280000,
                         0xFFFF0000, 0,          0x10040,
                         0x040C8000, 0x003C0000, FloatToFixed16((60.0f - 45.0f) * ReciprocalTable[30]),
                         30};
    ASSERT_EQ(w.size(), 2 + edges.size());
    EXPECT_EQ(Words(w.begin() + 2, w.end()), edges);
}

TEST_F(SetupTest, BadRecordsAreSkipped) {
    ctx->dwCullState = 1;
    struct Case {
        const char* what;
        std::vector<D3DTLVERTEX> verts;
        D3DTRIANGLE tri;
    } cases[] = {
        {"index past the buffer", {V(10, 10), V(74, 10), V(10, 42)}, {0, 1, 3, 0}},
        {"negative y", {V(10, -10), V(74, 10), V(10, 42)}, {0, 1, 2, 0}},
        {"y past the snapping range", {V(10, 10), V(74, 9e6f), V(10, 42)}, {0, 1, 2, 0}},
        {"NaN y", {V(10, 10), V(74, std::numeric_limits<float>::quiet_NaN()), V(10, 42)}, {0, 1, 2, 0}},
        {"taller than the reciprocal table", {V(10, 0), V(74, 10), V(10, 2049)}, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        auto verts = c.verts;
        EXPECT_TRUE(Run(SetupSolidGouraudZ, verts, {c.tri}).empty()) << c.what;
    }
    std::vector<D3DTLVERTEX> tall = {V(10, 0), V(74, 10), V(10, 2048)};
    EXPECT_FALSE(Run(SetupSolidGouraudZ, tall, {{0, 1, 2, 0}}).empty());
}

TEST_F(SetupTest, GouraudWithBlendCarriesAlpha) {
    auto verts = ExampleOne();
    verts[1].color = 0x40FF0000; // Q's alpha 64
    ctx->dwVariantFlags |= VF_BLEND;
    Words w = Run(SetupSolidGouraud, verts, {{0, 1, 2, 0}});
    ASSERT_EQ(w.size(), 13u + kOneEdges.size());
    EXPECT_EQ(w[0], 0x0FFF80F0u);
    // Alpha 255 at P and R, 64 at Q: per pixel -(k1)(64 - 255) = -2.984375, per line 0.
    EXPECT_EQ(w[10], 0x007F8000u);
    EXPECT_EQ(w[11], FloatToFixed15(-2.984375f));
    EXPECT_EQ(w[12], 0u);
}

TEST_F(SetupTest, SpecularAddsToTheColour) {
    std::vector<D3DTLVERTEX> verts = {V(10, 40, .5f, 0xFF102030, 0x00F01010), V(74, 10), V(10, 10)};
    ctx->dwCullState = 1;
    ctx->dwVariantFlags |= VF_SPECULAR;
    Words w = Run(SetupSolidFlat, verts, {{0, 1, 2, 0}});
    ASSERT_GE(w.size(), 2u);
    // Red overflows: 0xFE, its carry lifts alpha from 0xFE to 0xFF.
    EXPECT_EQ(w[1], SwapRedBlue(0xFFFE3040u));
}

// The pattern goes out when the level of P changes, across triangles and calls; bit 0x1 of the command
// on every triangle while stippled alpha is on.
TEST_F(SetupTest, StippleLevels) {
    ctx->dwCullState = 1;
    ctx->dwVariantFlags |= VF_STIPPLED_ALPHA;
    ctx->dwStippleLevel = 16;
    auto tri = [](DWORD alpha) {
        return std::vector<D3DTLVERTEX>{V(10, 40, .5f, alpha << 24), V(74, 10), V(10, 10)};
    };
    struct Step {
        DWORD alpha;
        bool sent;
        int level;
    } steps[] = {{0x80, true, 8}, {0x8F, false, 8}, {0x10, true, 1},
                 {0x00, true, 0}, {0x00, false, 0}, {0xFF, true, 15}};
    for (const Step& s : steps) {
        auto verts = tri(s.alpha);
        Words w = Run(SetupSolidFlat, verts, {{0, 1, 2, 0}});
        auto header = std::find(w.begin(), w.end(), kHeaderStipple);
        EXPECT_EQ(header != w.end(), s.sent) << s.alpha;
        if (header != w.end()) {
            ASSERT_GE(w.end() - header, 9);
            for (int i = 0; i < 8; i++) EXPECT_EQ(header[1 + i], StipplePatterns[s.level][i]);
        }
        EXPECT_EQ(ctx->dwStippleLevel, DWORD(s.level));
        ASSERT_GE(w.size(), 1u);
        EXPECT_EQ(w.back(), 0x10041u);
    }
}
