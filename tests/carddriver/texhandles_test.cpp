#include "driverfixture.h"
#include "carddriver/contexts.h"
#include "carddriver/renderstates.h"
#include "carddriver/setup.h"
#include "carddriver/surfaces.h"
#include "carddriver/texhandles.h"

#include <vector>

namespace {

const DDPIXELFORMAT k555 = HalFormat(16, 0x7C00, 0x3E0, 0x1F);
const DDPIXELFORMAT k1555 = HalFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
const DDPIXELFORMAT k332 = HalFormat(8, 0xE0, 0x1C, 0x3);

struct TexTest : CardTest {
    RenderContext* ctx = nullptr;
    void SetUp() override {
        CardTest::SetUp();
        ctx = LookupContext(Create(Target(), nullptr, 1));
        ASSERT_NE(ctx, nullptr);
    }
    DWORD Texture(HalSurface* s, HRESULT expect = DD_OK) {
        DWORD handle = 0;
        HRESULT rval = 1;
        EXPECT_EQ(CallTextureCreate(ctx->dwCtxHandle, s, &handle, &rval), 1);
        EXPECT_EQ(rval, expect);
        return handle;
    }
    static HalSurface* Keyed(HalSurface* s, DWORD key) {
        s->lcl.dwFlags |= DDRAWISURF_HASCKEYSRCBLT;
        s->lcl.ddckCKSrcBlt = {key, key};
        return s;
    }
    // One render-state batch; answers what the chip took.
    std::vector<TraceWord> Batch(const std::vector<std::pair<DWORD, DWORD>>& pairs) {
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter w{exe, 0};
        for (const auto& p : pairs) w.State(p.first, p.second);
        ChipModelClearTrace();
        HRESULT rval = 1;
        EXPECT_EQ(CallRenderState(ctx->dwCtxHandle, exe, 0, DWORD(pairs.size()), &rval), 1);
        EXPECT_EQ(ChipModelOverflows(), 0);
        return Trace();
    }
    std::vector<DWORD> KeysSent(const std::vector<TraceWord>& trace) {
        std::vector<DWORD> keys;
        for (const TraceWord& w : trace)
            if (w.tag == 180) keys.push_back(w.value);
        return keys;
    }
};

} // namespace

TEST_F(TexTest, ValidTextureHandleZeroAndEmptyHandles) {
    HalSurface* s = HalCallerCreateTexture(64, 32); // the display's 5:5:5
    ASSERT_NE(s, nullptr);
    DWORD h = Texture(s);
    EXPECT_EQ(h, 1u);
    const DWORD base = s->cardOffset / 2;
    // Pitch 128 bytes, 64 texels: code 2 (64); 64 x 32 is 2^6 x 2^5; the initial 0x1100B of tag 206 keeps
    // its address bits 0x8 and 0x2 and the size is replaced; 0x31 of tag 178 takes format 1; tag 252's
    // diffuse bit is set for MODULATE; no colour key.
    const std::vector<TraceWord> loaded = {{176, base, false},
                                           {112, 1, true},
                                           {208, 1, true},
                                           {177, 2 | 1u << 19, true},
                                           {206, 0xB | 6u << 9 | 5u << 13, true},
                                           {178, 0x31, true},
                                           {252, 3, true},
                                           {179, 0, false}};
    EXPECT_EQ(Batch({{D3DRENDERSTATE_TEXTUREHANDLE, h}}), loaded);
    EXPECT_EQ(ctx->fTexWidth, 64.0f);
    EXPECT_EQ(ctx->fTexHeight, 32.0f);
    EXPECT_TRUE(ctx->dwRenderCommand & RC_TEXTURE);
    EXPECT_TRUE(ctx->dwVariantFlags & VF_TEXTURED);
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidAffineGouraud);

    // Handle 0 takes it off and, with specular enabled, the highlight back on.
    Batch({{D3DRENDERSTATE_FOGENABLE, 1}});
    EXPECT_FALSE(ctx->dwVariantFlags & VF_SPECULAR);
    Batch({{D3DRENDERSTATE_FOGENABLE, 0}});
    ctx->dwVariantFlags &= ~VF_SPECULAR;
    const std::vector<TraceWord> off = {{112, 0, true}, {206, 0xAC0A, true}, {208, 0, true}};
    EXPECT_EQ(Batch({{D3DRENDERSTATE_TEXTUREHANDLE, 0}}), off);
    EXPECT_TRUE(ctx->dwVariantFlags & VF_SPECULAR);
    EXPECT_FALSE(ctx->dwRenderCommand & RC_TEXTURE);
    EXPECT_EQ(ctx->pfnTriangleSetup, SetupSolidGouraud);

    // An empty handle, one past the table and the initial 0xFFFFFFFF change nothing.
    for (DWORD empty : {5u, 999u, 1000u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(Batch({{D3DRENDERSTATE_TEXTUREHANDLE, empty}}).empty()) << empty;
        EXPECT_FALSE(ctx->dwVariantFlags & VF_TEXTURED) << empty;
    }
}

// The texel base counts texels from the frame buffer's start; the record is the surface's copy, or a
// fresh analysis for a surface without one.
TEST_F(TexTest, TexelBaseAndRecordCopy) {
    struct Row {
        int bits;
        DWORD offset, base;
    } rows[] = {{4, 0x10000, 0x20000}, {8, 0x10000, 0x10000}, {16, 0x10000, 0x8000}, {32, 0x10000, 0x4000}};
    for (const Row& r : rows) {
        HalSurface* s = HalCallerCardSurface(r.offset, 64, 64, r.bits, DDSCAPS_TEXTURE);
        s->lcl.dwFlags |= DDRAWISURF_HASPIXELFORMAT;
        DWORD h = Texture(s);
        ASSERT_NE(LookupTexHandle(h), nullptr);
        EXPECT_EQ(LookupTexHandle(h)->dwTexelBase, r.base) << r.bits;
    }
    HalSurface* own = HalCallerCreateTexture(100, 20, &k332);
    SurfaceInfo(&own->lcl)->adwColorMasks[1] = 0xABCD; // the copy takes the record as it is
    const TexHandleRecord* t = LookupTexHandle(Texture(own));
    EXPECT_EQ(t->shiTexInfo.dwTexelFormat, TEXEL_332);
    EXPECT_EQ(t->shiTexInfo.adwColorMasks[1], 0xABCDu);
    EXPECT_EQ(t->shiTexInfo.dwLog2Width, 7u);
    EXPECT_EQ(t->shiTexInfo.dwLog2Height, 5u);
    EXPECT_EQ(t->shiTexInfo.adwPitchProducts[0], 3u); // 128 texels
    EXPECT_EQ(t->wTexWidth, 100);
}

TEST(TexHandles, ColourKeyConversion) {
    auto format = [](DWORD depth, DWORD red) {
        SurfaceHwInfo f{};
        f.dwDepthCode = depth;
        f.adwColorMasks[0] = red;
        return f;
    };
    struct Row {
        const char* what;
        SurfaceHwInfo format;
        DWORD key, converted;
    } rows[] = {
        {"3:3:2 white", format(0, 0xE0), 0xFF, 0x00E0E0C0},
        {"3:3:2 5, 2, 1", format(0, 0xE0), 0xA9, 0x00A04040},
        {"other 8-bit white", format(0, 0x60), 0xFF, 0x80C0E0C0},
        {"other 8-bit alpha only", format(0, 0x60), 0x80, 0x80000000},
        {"5:5:5 white with alpha", format(1, 0x7C00), 0xFFFF, 0x80F8F8F8},
        {"5:5:5 red", format(1, 0x7C00), 0x7C00, 0x00F80000},
        {"5:5:5 1, 2, 3", format(1, 0x7C00), 1 << 10 | 2 << 5 | 3, 0x00081018},
        {"32-bit unchanged", format(2, 0xFF0000), 0x12345678, 0x12345678},
    };
    for (const Row& r : rows) EXPECT_EQ(ConvertColorKey(r.key, r.format), r.converted) << r.what;
}

// The key goes out once per surface and word; a surface of another format with the same raw key
// sends its own word, and the first surface's word goes out again after it.
TEST_F(TexTest, ColourKeySends) {
    HalSurface* a = Keyed(HalCallerCreateTexture(32, 32, &k555), 0xFC1F);
    HalSurface* alpha = Keyed(HalCallerCreateTexture(32, 32, &k1555), 0xFC1F);
    HalSurface* b = Keyed(HalCallerCreateTexture(32, 32, &k332), 0xFC1F);
    DWORD ha = Texture(a), halpha = Texture(alpha), hb = Texture(b);
    std::vector<TraceWord> w = Batch({{D3DRENDERSTATE_TEXTUREHANDLE, ha}});
    EXPECT_EQ(KeysSent(w), std::vector<DWORD>{0x00F800F8}); // no alpha mask: the top byte cleared
    EXPECT_EQ(w.back(), (TraceWord{180, 0x00F800F8, false}));
    EXPECT_EQ(w[w.size() - 2], (TraceWord{179, 3, false}));
    EXPECT_EQ(ctx->bColorKeyOn, 1u);
    EXPECT_EQ(ctx->dwLastColorKey, 0xFC1Fu);
    EXPECT_TRUE(SurfaceInfo(&a->lcl)->dwSurfFlags & SHI_KEY_SENT);

    struct Step {
        DWORD handle;
        std::vector<DWORD> sent;
    } steps[] = {
        {0, {}},
        {ha, {}},               // the same word again: not resent
        {halpha, {0x80F800F8}}, // with an alpha mask the alpha bit stays
        {hb, {0x0000E0C0}},     // 3:3:2 reads the low byte
        {ha, {0x00F800F8}},     // back to the first surface: its word, not the last raw key's
    };
    for (const Step& s : steps)
        EXPECT_EQ(KeysSent(Batch({{D3DRENDERSTATE_TEXTUREHANDLE, s.handle}})), s.sent) << s.handle;

    // A texture without a key turns keying off.
    DWORD plain = Texture(HalCallerCreateTexture(32, 32));
    w = Batch({{D3DRENDERSTATE_TEXTUREHANDLE, plain}});
    EXPECT_EQ(w.back(), (TraceWord{179, 0, false}));
    EXPECT_EQ(ctx->bColorKeyOn, 0u);
}

TEST_F(TexTest, SwapCreateAndDestroyAtTheCurrentHandle) {
    HalSurface* s1 = HalCallerCreateTexture(32, 32);
    HalSurface* s2 = HalCallerCreateTexture(64, 64);
    HalSurface* s3 = HalCallerCreateTexture(16, 16);
    DWORD h1 = Texture(s1), h2 = Texture(s2), h3 = Texture(s3);
    Batch({{D3DRENDERSTATE_TEXTUREHANDLE, h1}});
    HRESULT rval = 1;
    // Swapping two others sends nothing; swapping the current one reloads at once with the record that
    // now sits at the current handle.
    ChipModelClearTrace();
    EXPECT_EQ(CallTextureSwap(ctx->dwCtxHandle, h2, h3, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_TRUE(ChipModelTrace().empty());
    EXPECT_EQ(CallTextureSwap(ctx->dwCtxHandle, h1, h2, &rval), 1);
    ASSERT_FALSE(ChipModelTrace().empty());
    EXPECT_EQ(ChipModelTrace()[0].tag, 176);
    EXPECT_EQ(ChipModelTrace()[0].value, s3->cardOffset / 2);
    DDRAWI_DDRAWSURFACE_LCL* got = nullptr;
    CallTextureGetSurf(0, h1, &got, &rval);
    EXPECT_EQ(got, &s3->lcl);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(CallTextureSwap(ctx->dwCtxHandle, h1, 77, &rval), 1);
    EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD);

    // Destroying the current texture sends nothing; the next render-state call reloads, and with the
    // slot empty the texture unit keeps what it had.
    ChipModelClearTrace();
    CallTextureDestroy(ctx->dwCtxHandle, h1, &rval);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_TRUE(ChipModelTrace().empty());
    EXPECT_EQ(ctx->bTextureDirty, 1u);
    EXPECT_TRUE(Batch({}).empty());
    EXPECT_EQ(ctx->bTextureDirty, 0u);
    EXPECT_TRUE(ctx->dwVariantFlags & VF_TEXTURED);

    // A new texture that takes the current handle loads at the next render-state call.
    DWORD again = Texture(HalCallerCreateTexture(8, 8));
    EXPECT_EQ(again, h1);
    EXPECT_EQ(ctx->bTextureDirty, 1u);
    std::vector<TraceWord> w = Batch({});
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].tag, 176);
    EXPECT_EQ(ctx->fTexWidth, 8.0f);
}

TEST_F(TexTest, HandlesRunOutAt999) {
    HalSurface* s = HalCallerCreateTexture(8, 8);
    for (DWORD n = 1; n <= 999; n++) ASSERT_EQ(Texture(s), n);
    Texture(s, D3DHAL_OUTOFCONTEXTS);
    HRESULT rval = 1;
    DDRAWI_DDRAWSURFACE_LCL* got = nullptr;
    for (DWORD bad : {0u, 1000u, 0xFFFFFFFFu}) {
        CallTextureDestroy(ctx->dwCtxHandle, bad, &rval);
        EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD) << bad;
        CallTextureGetSurf(ctx->dwCtxHandle, bad, &got, &rval);
        EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD) << bad;
    }
    CallTextureDestroy(ctx->dwCtxHandle, 500, &rval);
    EXPECT_EQ(Texture(s), 500u);
    DWORD handle = 0;
    CallTextureCreate(77, s, &handle, &rval);
    EXPECT_EQ(rval, D3DHAL_CONTEXT_BAD);
}
