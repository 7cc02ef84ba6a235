// Pictures drawn end to end: the deliverable loaded as the display driver loads it, surfaces and
// textures made through its callbacks, everything drawn through RenderState and RenderPrimitive only.
#pragma once
#include "pngshot.h"
#include "platform/ddk.h"
#include "platform/ddk/testing.h"

#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline constexpr int kW = 640, kH = 480;
inline constexpr DWORD kTextureHandle = 1, kTextureAddress = 3, kTexturePerspective = 4, kShadeMode = 9,
                       kSrcBlend = 19, kDestBlend = 20, kTextureMapBlend = 21, kCullMode = 22,
                       kAlphaBlend = 27, kSpecular = 29;

using TexelFn = std::function<WORD(int, int)>;

// Pixel, Fill and Shot count from the start of the frame buffer and ignore primary->gbl.fpVidMem,
// which a flip exchanges. A test that flips finds the shown buffer itself, as FlipPictures does in
// ShownPixel.
struct PictureTest : ::testing::Test {
    void* lib = nullptr;
    SharedDriverData* sd = nullptr;
    HalSurface* primary = nullptr;
    HalSurface* z = nullptr;
    DWORD ctx = 0;
    std::vector<HalSurface*> made; // surfaces created through the library, destroyed in TearDown

    // The library stays loaded from the first test on and keeps its own state; its contexts go in
    // TearDown. What it runs on starts afresh.
    void SetUp() override {
        ResetStandIns();
        lib = dlopen(BREVANOX_BUILD_DIR "/lib/libzkhal.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto init = reinterpret_cast<DRIVERINITPROC>(dlsym(lib, "DriverInit"));
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(DisplayDriverStart(init, kW, kH, 16), 1u);
        sd = DisplayDriverShared();
        HalCallerStart(&sd->ddHalInfo);
        HRESULT rval;
        primary = HalCallerNewSurface(kW, kH, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY);
        z = HalCallerNewSurface(kW, kH, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
        CallCreateSurface(&primary, 1, &rval);
        CallCreateSurface(&z, 1, &rval);
        // Listed before the context is checked, so TearDown destroys both even when SetUp stops
        // there.
        made = {primary, z};
        ASSERT_EQ(CallContextCreate(primary, z, 1, &ctx, &rval), 1);
        ASSERT_EQ(rval, DD_OK);
        // 1 is D3DCULL_NONE: triangles are drawn whichever way they wind.
        States({{kCullMode, 1}});
    }
    void TearDown() override {
        HRESULT rval;
        // gtest runs TearDown even after a fatal failure in SetUp, so ctx can still be 0 here.
        if (ctx) CallContextDestroy(ctx, &rval);
        // As an application closing down: the library keeps nothing of this test's surfaces.
        for (HalSurface* s : made) CallDestroySurface(s, &rval);
        HalCallerStop();
        DisplayDriverStop();
    }

    // Writes one record per pair, in order, and passes the number of pairs as the record count. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    void States(const std::vector<std::pair<DWORD, DWORD>>& pairs) {
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter w{exe, 0};
        for (const auto& p : pairs) w.State(p.first, p.second);
        HRESULT rval;
        ASSERT_EQ(CallRenderState(ctx, exe, 0, DWORD(pairs.size()), &rval), 1);
        ASSERT_EQ(rval, DD_OK);
    }
    // A 5:5:5 texture asked for, created and filled as an application would; answers its handle.
    DWORD Texture(int w, int h, const TexelFn& texel, DWORD key = 0xFFFFFFFF) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwWidth = DWORD(w);
        desc.dwHeight = DWORD(h);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
        // Starts as something other than DD_OK, so a callback that leaves it unwritten fails the
        // check.
        HRESULT rval = 1;
        // EXPECT rather than ASSERT, which gtest allows only in functions returning void.
        EXPECT_EQ(CallCanCreateSurface(desc, FALSE, &rval), 1);
        EXPECT_EQ(rval, DD_OK);
        HalSurface* s = HalCallerCreateTexture(w, h);
        EXPECT_NE(s, nullptr);
        if (!s) return 0;
        made.push_back(s);
        BYTE* bytes = HalSurfaceBytes(s);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Stored low byte first, with rows stepped by the surface's own pitch: 0x7C00
                // becomes 00 7C.
                WORD v = texel(x, y);
                bytes[y * s->gbl.lPitch + x * 2] = BYTE(v);
                bytes[y * s->gbl.lPitch + x * 2 + 1] = BYTE(v >> 8);
            }
        // 0xFFFFFFFF means no key, as no 16-bit texel can equal it. Low and high bounds are the
        // same, so one colour is keyed, and the record is complete before CallTextureCreate sees
        // it.
        if (key != 0xFFFFFFFF) {
            s->lcl.dwFlags |= DDRAWISURF_HASCKEYSRCBLT;
            s->lcl.ddckCKSrcBlt = {key, key};
        }
        DWORD handle = 0;
        EXPECT_EQ(CallTextureCreate(ctx, s, &handle, &rval), 1);
        EXPECT_EQ(rval, DD_OK);
        return handle;
    }
    static D3DTLVERTEX Vtx(float x, float y, float u, float v, float rhw = 1, DWORD colour = 0xFFFFFFFF,
                           DWORD specular = 0) {
        D3DTLVERTEX t{};
        t.sx = x, t.sy = y, t.sz = 0.5f, t.rhw = rhw, t.color = colour, t.specular = specular, t.tu = u,
        t.tv = v;
        return t;
    }
    // One primitive run of records of the given kind over the vertices.
    void Draw(BYTE op, const std::vector<D3DTLVERTEX>& verts, const void* records, WORD count, BYTE size) {
        // size is the bytes of one record and count the number of records; together they set how
        // much is copied from records. The indices inside the records refer to verts.
        HalSurface* tl = HalCallerBuffer(0);
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter{tl, 0}.Bytes(verts.data(), DWORD(verts.size() * sizeof(D3DTLVERTEX)));
        ExeWriter{exe, 0}.Bytes(records, DWORD(count) * size);
        D3DHAL_RENDERPRIMITIVEDATA d{};
        d.dwhContext = ctx;
        d.lpExeBuf = &exe->lcl;
        d.lpTLBuf = &tl->lcl;
        d.diInstruction = {op, size, count};
        EXPECT_EQ(CallRenderPrimitive(d), 1);
        EXPECT_EQ(d.ddrval, DD_OK);
        EXPECT_EQ(ChipModelPixelFaults(), 0);
        EXPECT_EQ(ChipModelOverflows(), 0);
    }
    // A quad: top-left, top-right, bottom-right, bottom-left, as two triangles.
    void Quad(const D3DTLVERTEX (&c)[4]) {
        std::vector<D3DTLVERTEX> verts = {c[0], c[1], c[2], c[3]};
        HalSurface* tl = HalCallerBuffer(0);
        HalSurface* exe = HalCallerBuffer(0);
        ExeWriter{tl, 0}.Bytes(verts.data(), DWORD(verts.size() * sizeof(D3DTLVERTEX)));
        ExeWriter w{exe, 0};
        // Both triangles share the diagonal from c[0] to c[2]. PerspectiveQuadFollowsSOverQ
        // computes its expected texels from this same split, so the two must change together.
        w.Triangle(0, 1, 2);
        w.Triangle(0, 2, 3);
        D3DHAL_RENDERPRIMITIVEDATA d{};
        d.dwhContext = ctx;
        d.lpExeBuf = &exe->lcl;
        d.lpTLBuf = &tl->lcl;
        // 8 is the size of one D3DTRIANGLE, four WORDs; 2 matches the two records written above.
        d.diInstruction = {D3DOP_TRIANGLE, 8, 2};
        EXPECT_EQ(CallRenderPrimitive(d), 1);
        EXPECT_EQ(d.ddrval, DD_OK);
        EXPECT_EQ(ChipModelPixelFaults(), 0);
        EXPECT_EQ(ChipModelOverflows(), 0);
    }
    // uv is the texture coordinate at the right and bottom edges. With uv 1, a 64-pixel square
    // over a 64-texel texture shows one texel per pixel.
    void Square(float x, float y, float size, float uv = 1, DWORD colour = 0xFFFFFFFF, DWORD specular = 0) {
        Quad({Vtx(x, y, 0, 0, 1, colour, specular), Vtx(x + size, y, uv, 0, 1, colour, specular),
              Vtx(x + size, y + size, uv, uv, 1, colour, specular),
              Vtx(x, y + size, 0, uv, 1, colour, specular)});
    }
    WORD Pixel(int x, int y) {
        const BYTE* p = DisplayDriverFrameBuffer() + (y * kW + x) * 2;
        return WORD(p[0] | p[1] << 8);
    }
    // Writes memory without going through the library, so it sets a background in any render state
    // and leaves the z-buffer alone.
    void Fill(WORD colour) {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                BYTE* p = DisplayDriverFrameBuffer() + (y * kW + x) * 2;
                p[0] = BYTE(colour), p[1] = BYTE(colour >> 8);
            }
    }
    void Shot(const char* name) { WriteShot(name, DisplayDriverFrameBuffer(), kW, kH, kW * 2); }
};
