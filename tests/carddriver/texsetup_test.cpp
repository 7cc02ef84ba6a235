#include "setupfixture.h"
#include "carddriver/texcoords.h"

#include <cmath>

namespace {

// The worked example: P = vertex 3 (10, 42), Q = vertex 2 (74, 10), R = vertex 1 (10, 10), so k1 = -1/64,
// k2 = 0 and the 32 lines from P to R give -1/32: a plane of p, q, r steps (q - r) / 64 per pixel and
// (p - r) / -32 per line. With ExampleOne's depth, colours and fog, so the other packets are the
// untextured ones.
std::vector<D3DTLVERTEX> Example() {
    return {TexV(10, 10, 0.5f, 0, 0, 0.25f, 0xFF000000, 0x00000000),
            TexV(74, 10, 0.25f, 1, 0, 0.5f, 0xFFFF0000, 0x80000000),
            TexV(10, 42, 1.0f, 0, 1, 0.75f, 0xFF00FF00, 0xFF000000)};
}
// NormaliseQ takes vertex 3's rhw 1.0: Q = 1, 0.25, 0.5; S = 64 u Q = 0, 16, 0 and T = 32 v Q = 32, 0, 0.
// S: 0, 16/64 = 0.25 per pixel, 0; T: 32, 0, 32/-32 = -1 per line (12.20); Q: 1.0, -0.25/64 per pixel,
// 0.5/-32 per line (2.30).
const Words kPerspTexture = {0x03FE8070, 0,          0x00040000, 0,          0x02000000,
                             0,          0xFFF00000, 0x40000000, 0xFFC00000, 0xFF000000};
// Affine: S = 0, 64, 0 steps 1.0 per pixel; T as above.
const Words kAffineTexture = {0x007E8070, 0, 0x00100000, 0, 0x02000000, 0, 0xFFF00000};
// As in the untextured example (see there), with the texture command 0x12000 + 0x40.
const Words kGouraud = {0x01FF80F0, 0, 0x0001FE00, 0, 0x007F8000, 0, 0xFFFC0400, 0, 0, 0};
const Words kFlat = {253, 0xFF000000};
const Words kDepth = {0x0FC08130, 0x0000BFFF, 0x40000000, 0x000000FF, 0xFF000000, 0xFFFFFC00, 0x04000000};
const Words kFog = {0x007080D0, 0x003FC000, 0x00008000, 0xFFFE0200};
Words Edges(DWORD command) {
    return {0x00FF8000, 0x000A0000, 0, 0x000A0000, 0x00020000, 0x002A0000, 0xFFFF0000, 0x20, command};
}

struct Member {
    const char* name;
    SetupRoutine routine;
    bool perspective, gouraud, depth, fog;
};
const Member kMembers[] = {
    {"SetupSolidAffineFlat", SetupSolidAffineFlat, false, false, false, false},
    {"SetupSolidAffineFlatFog", SetupSolidAffineFlatFog, false, false, false, true},
    {"SetupSolidAffineFlatZ", SetupSolidAffineFlatZ, false, false, true, false},
    {"SetupSolidAffineFlatZFog", SetupSolidAffineFlatZFog, false, false, true, true},
    {"SetupSolidAffineGouraud", SetupSolidAffineGouraud, false, true, false, false},
    {"SetupSolidAffineGouraudFog", SetupSolidAffineGouraudFog, false, true, false, true},
    {"SetupSolidAffineGouraudZ", SetupSolidAffineGouraudZ, false, true, true, false},
    {"SetupSolidAffineGouraudZFog", SetupSolidAffineGouraudZFog, false, true, true, true},
    {"SetupSolidPerspFlat", SetupSolidPerspFlat, true, false, false, false},
    {"SetupSolidPerspFlatFog", SetupSolidPerspFlatFog, true, false, false, true},
    {"SetupSolidPerspFlatZ", SetupSolidPerspFlatZ, true, false, true, false},
    {"SetupSolidPerspFlatZFog", SetupSolidPerspFlatZFog, true, false, true, true},
    {"SetupSolidPerspGouraud", SetupSolidPerspGouraud, true, true, false, false},
    {"SetupSolidPerspGouraudFog", SetupSolidPerspGouraudFog, true, true, false, true},
    {"SetupSolidPerspGouraudZ", SetupSolidPerspGouraudZ, true, true, true, false},
    {"SetupSolidPerspGouraudZFog", SetupSolidPerspGouraudZFog, true, true, true, true},
};

struct TexSetupTest : SetupTest {
    void SetUp() override {
        SetupTest::SetUp();
        ctx->dwCullState = 1;
        ctx->dwVariantFlags = VF_SOLID | VF_TEXTURED;
        ctx->dwRenderCommand = RC_BASE | RC_TEXTURE;
        ctx->fTexWidth = 64;
        ctx->fTexHeight = 32;
    }
    Words Texture(const Words& w) {
        auto at = std::find(w.begin(), w.end(), kHeaderTexPersp);
        if (at == w.end()) at = std::find(w.begin(), w.end(), kHeaderTexAffine);
        if (at == w.end()) return {};
        return Words(at, at + (*at == kHeaderTexPersp ? 10 : 7));
    }
};

} // namespace

TEST_F(TexSetupTest, WorkedExampleAndItsAffineTwin) {
    auto verts = Example();
    EXPECT_EQ(Run(SetupSolidPerspFlat, verts, {{0, 1, 2, 0}}), Cat({kFlat, kPerspTexture, Edges(0x12040)}));
    verts = Example();
    EXPECT_EQ(Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}}), Cat({kFlat, kAffineTexture, Edges(0x12040)}));
}

// Each member's packets in the order colour, depth, texture, fog, edges, and nothing after the last
// record, not even for the flat members.
TEST_F(TexSetupTest, GoldenWordsOfEachTexturedRoutine) {
    for (const Member& m : kMembers) {
        auto verts = Example();
        Words expected =
            Cat({m.gouraud ? kGouraud : kFlat, m.depth ? kDepth : Words{},
                 m.perspective ? kPerspTexture : kAffineTexture, m.fog ? kFog : Words{}, Edges(0x12040)});
        EXPECT_EQ(Run(m.routine, verts, {{0, 1, 2, 0}}), expected) << m.name;
        EXPECT_EQ(ChipModelTrace().back().direct, 0) << m.name;
        ExpectNothingWithoutRecords(m.routine, verts, m.name);
    }
}

// Specular goes to the fog unit as 1 - luminance: black 1.0 (0x400000), white 0; the colour packet
// stays the diffuse colour, and the command gains the fog unit's bit.
TEST_F(TexSetupTest, SpecularThroughTheFogUnit) {
    EXPECT_EQ(FloatToFixed22(SpecularFogFactor(0x00000000)), 0x400000u);
    EXPECT_EQ(FloatToFixed22(SpecularFogFactor(0xFF000000)), 0x400000u); // the fog byte plays no part
    EXPECT_EQ(FloatToFixed22(SpecularFogFactor(0x00FFFFFF)), 0u);
    EXPECT_NEAR(SpecularFogFactor(0x00800000), 1.0 - 128 * 0.299 / 255, 1e-7);

    ctx->dwVariantFlags |= VF_SPECULAR;
    auto verts = Example();
    verts[0].specular = 0x00FFFFFF; // the record's first vertex: white
    verts[1].specular = 0x00000000;
    verts[2].specular = 0x00FFFFFF;
    Words flat = Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}});
    EXPECT_EQ(flat, Cat({kFlat, kAffineTexture, {0x007080D0, 0, 0, 0}, Edges(0x12040 + 0x4000)}));
    EXPECT_EQ(flat.back() - ctx->dwRenderCommand, 0x4040u);

    verts = Example();
    verts[1].specular = 0x00FFFFFF; // vertex Q white, P and R black: F = 1, 0, 1
    Words gouraud = Run(SetupSolidPerspGouraud, verts, {{0, 1, 2, 0}});
    // 1.0 at P, (0 - 1) / 64 per pixel, 0 per line.
    EXPECT_EQ(gouraud, Cat({kGouraud,
                            kPerspTexture,
                            {0x007080D0, 0x400000, FloatToFixed22(-1.0f / 64), 0},
                            Edges(0x16040)}));

    // The untextured routine adds the same specular colour into its colour instead.
    ctx->dwVariantFlags &= ~VF_TEXTURED;
    verts = Example();
    verts[0].specular = 0x00101010;
    Words plain = Run(SetupSolidFlat, verts, {{0, 1, 2, 0}});
    EXPECT_EQ(plain[1], 0xFE101010u); // at seven bits per byte
}

// Three equal rhw: every Q 1.0, the S and T words those of the affine member.
TEST_F(TexSetupTest, EqualWeightsGiveTheAffineWords) {
    auto verts = Example();
    for (auto& v : verts) v.rhw = 0.3f;
    Words persp = Texture(Run(SetupSolidPerspFlat, verts, {{0, 1, 2, 0}}));
    verts = Example();
    Words affine = Texture(Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}}));
    ASSERT_EQ(persp.size(), 10u);
    EXPECT_EQ(Words(persp.begin() + 1, persp.begin() + 7), Words(affine.begin() + 1, affine.end()));
    EXPECT_EQ(Words(persp.begin() + 7, persp.end()), (Words{0x40000000, 0, 0}));
}

// A largest rhw that is no positive number has no Q to divide by: the triangle is textured as its
// affine twin would be.
TEST_F(TexSetupTest, NoPositiveLargestWeightDrawsAffine) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {0.0f, -1.0f, inf, nan}) {
        auto verts = Example();
        for (auto& v : verts) v.rhw = bad;
        Words persp = Texture(Run(SetupSolidPerspFlat, verts, {{0, 1, 2, 0}}));
        ASSERT_EQ(persp.size(), 10u) << bad;
        EXPECT_EQ(Words(persp.begin() + 1, persp.begin() + 7),
                  Words(kAffineTexture.begin() + 1, kAffineTexture.end()))
            << bad;
        EXPECT_EQ(Words(persp.begin() + 7, persp.end()), (Words{0x40000000, 0, 0})) << bad;
    }
}

TEST(TexCoords, WrapTexCoords) {
    struct Row {
        const char* what;
        float in[3], out[3];
    } rows[] = {
        {"the third is odd and not below the first", {0.2f, 0.1f, 0.9f}, {2.2f, 2.1f, 1.9f}},
        {"the third is odd and below the first", {0.9f, 0.8f, 0.1f}, {1.9f, 1.8f, 2.1f}},
        {"the second is odd and below the third", {0.9f, 0.1f, 0.8f}, {1.9f, 2.1f, 1.8f}},
        {"the second is odd and not below the third", {0.1f, 0.9f, 0.2f}, {2.1f, 1.9f, 2.2f}},
        {"the first is odd and below the second", {0.1f, 0.9f, 0.8f}, {2.1f, 1.9f, 1.8f}},
        {"the first is odd and not below the second", {0.9f, 0.1f, 0.2f}, {1.9f, 2.1f, 2.2f}},
        {"all three far: the first rule, the second is odd", {0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 3.0f}},
        {"exactly 0.5 is not far", {0.0f, 0.5f, 1.0f}, {1.0f, 1.5f, 2.0f}},
        {"pairwise close", {0.3f, 0.6f, 0.7f}, {1.3f, 1.6f, 1.7f}},
    };
    for (const Row& r : rows) {
        float c[3] = {r.in[0], r.in[1], r.in[2]};
        WrapTexCoords(c[0], c[1], c[2]);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(c[i], r.out[i]) << r.what << " " << i;
    }
}

TEST(TexCoords, NormaliseQPicksTheLargestOnTies) {
    struct Row {
        float w[3], q[3];
    } rows[] = {
        {{1.0f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.25f}}, {{0.5f, 1.0f, 0.25f}, {0.5f, 1.0f, 0.25f}},
        {{0.25f, 0.5f, 1.0f}, {0.25f, 0.5f, 1.0f}}, {{1.0f, 0.5f, 1.0f}, {1.0f, 0.5f, 1.0f}},
        {{0.5f, 0.5f, 0.25f}, {1.0f, 1.0f, 0.5f}},  {{0.5f, 0.25f, 0.5f}, {1.0f, 0.5f, 1.0f}},
        {{0.25f, 0.5f, 0.5f}, {0.5f, 1.0f, 1.0f}},  {{2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Row& r : rows) {
        float q[3];
        NormaliseQ(r.w[0], r.w[1], r.w[2], q);
        for (int i = 0; i < 3; i++) EXPECT_EQ(q[i], r.q[i]) << r.w[0] << " " << r.w[1] << " " << r.w[2];
    }
}

// S from 2048 texels on saturates; a Q step of 2 or more goes out modulo 2^32.
TEST_F(TexSetupTest, SaturatedSAndWrappedQ) {
    ctx->fTexWidth = 1024;
    auto verts = Example();
    for (auto& v : verts) v.tu = 2.5f; // S = 2560 everywhere
    Words affine = Texture(Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}}));
    ASSERT_EQ(affine.size(), 7u);
    EXPECT_EQ(affine[1], 0x7FFFFFFFu);
    EXPECT_EQ(affine[2], 0u);

    // A thin triangle: Q from 1 at P to 0.01 at R over one line, so Q changes by -0.99 per line and
    // across a 0.25-pixel-wide row by about 3.96 per pixel.
    std::vector<D3DTLVERTEX> thin = {TexV(10, 10, 0.01f, 0, 0), TexV(10.25f, 10, 1.0f, 0, 0),
                                     TexV(10, 11, 1.0f, 0, 0)};
    Words persp = Texture(Run(SetupSolidPerspFlat, thin, {{0, 1, 2, 0}}));
    ASSERT_EQ(persp.size(), 10u);
    EXPECT_EQ(persp[7], 0x40000000u);
    const float step = 4.0f * (1.0f - 0.01f); // k1 = -4 from the area of -1/4
    EXPECT_EQ(persp[8], DWORD(uint64_t(double(step) * 1073741824.0))) << "modulo 2^32, not saturated";
    struct Row {
        float q;
        DWORD word;
    } rows[] = {{1.0f, 0x40000000}, {-1.0f, 0xC0000000},
                {2.0f, 0x80000000}, {4.0f, 0},
                {5.0f, 0x40000000}, {-0.25f, 0xF0000000},
                {1e20f, 0},         {std::numeric_limits<float>::infinity(), 0}};
    for (const Row& r : rows) EXPECT_EQ(FloatToQWord(r.q), r.word) << r.q;
}

// WRAPU and WRAPV move the coordinates before they are scaled.
TEST_F(TexSetupTest, WrapFlagsMoveTheCoordinates) {
    auto verts = Example();
    verts[2].tu = 0.2f, verts[1].tu = 0.1f, verts[0].tu = 0.9f; // at P, Q, R: 2.2, 2.1, 1.9 after wrapping
    ctx->dwVariantFlags |= VF_WRAPU;
    Words w = Texture(Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}}));
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[1], FloatToFixed20(64 * 2.2f));
    const float s[3] = {64 * 2.2f, 64 * 2.1f, 64 * 1.9f};
    EXPECT_EQ(w[2], FloatToFixed20(0.0f * (s[0] - s[2]) - (-1.0f / 64) * (s[1] - s[2])));
    EXPECT_EQ(w[4], 0x02000000u); // T of P untouched without WRAPV

    // v = 1, 0, 0 at P, Q, R: the one at P is odd and not below Q's, so Q and R are raised; then all
    // get 1.0: T = 64 everywhere.
    ctx->dwVariantFlags = (ctx->dwVariantFlags & ~VF_WRAPU) | VF_WRAPV;
    verts = Example();
    w = Texture(Run(SetupSolidAffineFlat, verts, {{0, 1, 2, 0}}));
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(Words(w.begin() + 4, w.end()), (Words{0x04000000, 0, 0}));
}
