// The Direct3D set-up on the stand-ins: the device and texture-format choice, the Z buffer, viewports
// and default states, the projections and view rectangles, the background colour, and the release.
#include <gtest/gtest.h>

#include <cmath>

#include "game/engine/display/displayenum.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"
#include "tests/game/fixtures/render3d_fixture.h"
#include "tools/makedisc/bmpwriter.h"
#include "game/engine/render/renderersetup.h"

namespace {

using Renderer = RendererMachine;

// Arguments are channel widths in bits, in the order red, green, blue, alpha, so Format(5, 6, 5,
// 0) is 16-bit 5:6:5 without alpha, whose green mask is 0x07E0.
DDPIXELFORMAT Format(int r, int g, int b, int a) {
    return PlatformD3DTextureFormat(r, g, b, a);
}
// Four zero widths ask for the palettised format. The format test reads DDPF_PALETTEINDEXED8 back
// from the flags to tell it from an RGB one.
DDPIXELFORMAT Pal8() {
    return PlatformD3DTextureFormat(0, 0, 0, 0);
}

// One machine per row: the fields up to profiles describe what is offered, while device and
// hardware are the expected outcome of InitRenderer3D.
struct DeviceCase {
    const char* what;
    const char* mode;
    int card, bits8, bits16;
    int32_t flags;
    int profiles; // 2: HAL and Ramp, 1: Ramp alone, 0: none, -1: a Ramp that refuses 8-bit targets
    int device;   // 2 HAL, 1 Ramp, 0 none
    int hardware; // what the display chose: its driver's 3D card in use
};

// Each row opens its own display, runs the set-up and compares the result. Only the first row ends
// with the HAL device: it alone has a card, mode 0, no display flags and a HAL profile together.
// Changing one of these drops the choice to Ramp, and with no usable profile to no device.
TEST_F(Renderer, TakesTheHardwareDeviceElseRamp) {
    const DeviceCase cases[] = {
        {"3D card, 16-bit race display", "0", 1, 0, 1, 0, 2, 2, 1},
        {"no card, 16-bit display", "0", 0, 0, 1, DISPLAY_FORCE_16BIT, 2, 1, 0},
        {"3D card, 8-bit front end", "0", 1, 1, 1, DISPLAY_2D_ONLY, 2, 1, 0},
        {"render mode 1 on a 3D card", "1", 1, 0, 1, DISPLAY_FORCE_16BIT, 2, 1, 0},
        {"a card whose driver offers no hardware device", "0", 1, 0, 1, DISPLAY_FORCE_16BIT, 1, 1, 0},
        {"no device offered at all", "0", 1, 0, 1, DISPLAY_FORCE_16BIT, 0, 0, 0},
        {"no device for an 8-bit target", "0", 0, 1, 0, DISPLAY_2D_ONLY, -1, 0, 0},
    };
    for (const DeviceCase& c : cases) {
        // The mode is set again for each row, so the "1" of the fourth row does not carry over
        // into the rows after it.
        RenderMode(c.mode);
        // For profiles 0 the list stays empty but its address is still passed to Open, so the
        // machine offers no device instead of falling back on the default list.
        std::vector<PlatformD3DProfile> profiles;
        if (c.profiles == 2) profiles = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
        if (c.profiles == 1) profiles = {PlatformD3DRampProfile()};
        // The Ramp profile is offered but with 8-bit targets refused. The row's display has 8 bits
        // only, so no device fits.
        if (c.profiles == -1) {
            profiles = {PlatformD3DRampProfile()};
            profiles[0].b8BitTarget = 0;
        }
        Open(c.card, c.bits8, c.bits16, c.flags, &profiles);
        // Read after Open and before the set-up, so the difference counts only the entries
        // InitRenderer3D pushes: two when a device is made, none when it is not.
        const int32_t level = GetCleanupCount();
        InitRenderer3D();
        const Render3DState* r = gpRender3DState;
        if (c.device == 0) {
            // Nothing is set up and nothing will be released.
            EXPECT_EQ(r->pDevice2, nullptr) << c.what;
            EXPECT_EQ(r->pDevice, nullptr) << c.what;
            EXPECT_EQ(r->pViewport2, nullptr) << c.what;
            EXPECT_EQ(r->pOpaqueFormat, nullptr) << c.what;
            EXPECT_EQ(r->pDirect3D2, nullptr) << c.what;
            EXPECT_EQ(GetCleanupCount(), level) << c.what;
            // The checks below need a device to ask, so a row without one ends here.
            continue;
        }
        // An ASSERT, because IsHal is handed the device next. A failure here leaves the whole
        // test, not just this row.
        ASSERT_NE(r->pDevice2, nullptr) << c.what;
        ASSERT_NE(r->pDevice, nullptr) << c.what;
        EXPECT_EQ(IsHal(r->pDevice), c.device == 2) << c.what;
        EXPECT_EQ(r->bHardware, c.hardware) << c.what;
        EXPECT_EQ(r->bZInVideoMemory, c.hardware) << c.what;
        EXPECT_EQ(GetCleanupCount(), level + 2) << c.what;
        // The Z buffer: 16 bits, the display's size, in video memory with the hardware device only.
        IDirectDrawSurface* z = gpDisplayState->ZBuffer.pSurface;
        ASSERT_NE(z, nullptr) << c.what;
        DDSURFACEDESC zd{};
        // DirectDraw expects the caller to fill in the structure's size before the call, which is
        // why the descriptions in these tests set dwSize first.
        zd.dwSize = sizeof zd;
        z->GetSurfaceDesc(&zd);
        EXPECT_EQ(zd.dwWidth, DWORD(gpDisplayState->nWidth)) << c.what;
        EXPECT_EQ(zd.ddpfPixelFormat.dwZBufferBitDepth, 16u) << c.what;
        EXPECT_NE(zd.ddsCaps.dwCaps & DDSCAPS_ZBUFFER, 0u) << c.what;
        EXPECT_EQ((zd.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0, c.hardware == 1) << c.what;
        DDSCAPS zcaps{DDSCAPS_ZBUFFER};
        // Starts as null so that a failed lookup shows up as a mismatch with z and skips the
        // release.
        IDirectDrawSurface* attached = nullptr;
        gpDisplayState->Back.pSurface->GetAttachedSurface(&zcaps, &attached);
        EXPECT_EQ(attached, z) << c.what;
        // GetAttachedSurface adds a reference to the surface it returns. Without this release the
        // Z buffer would outlive the display by one count.
        if (attached) attached->Release();
    }
}

// A list of formats offered by the hardware device, in order, and the positions in it of the two
// that should be taken.
struct FormatCase {
    const char* what;
    const char* mode;
    std::vector<DDPIXELFORMAT> offered;
    int opaque; // index of the offered format taken, -1 for an all-zero record
    int alpha;  // index, -1 for none
};

// Each row offers its list through a HAL profile and compares the chosen records byte for byte.
// The order of the list matters: the later of two 5:6:5 formats wins, and a 4:4:4:4 replaces an
// earlier 3:3:2:8 but is not replaced by a later one. A palettised format beats RGB whether RGB
// comes before or after it.
TEST_F(Renderer, ChoosesTheOpaqueAndAlphaFormats) {
    DDPIXELFORMAT second565 = Format(5, 6, 5, 0);
    second565.dwFourCC = 0x32; // tells the two 5:6:5 formats apart
    // Palettised with the alpha flag on top, to show that the palette flag alone does not make a
    // candidate.
    DDPIXELFORMAT palAlpha = Pal8();
    palAlpha.dwFlags |= DDPF_ALPHAPIXELS;
    // The format itself is an ordinary 5:5:5. What makes the card square-only is the capability
    // bit set in the loop for the row with "square" in its name.
    DDPIXELFORMAT square = Format(5, 5, 5, 0);
    // Indices count from 0. In the first row 0 and 2 mean that 5:6:5 becomes the opaque format and
    // 4:4:4:4 the alpha one, while the 1:5:5:5 between them is passed over.
    const FormatCase cases[] = {
        {"the card's own list", "0", {Format(5, 6, 5, 0), Format(5, 5, 5, 1), Format(4, 4, 4, 4)}, 0, 2},
        {"3328 then 4444", "0", {Format(3, 3, 2, 8), Format(4, 4, 4, 4)}, -1, 1},
        {"4444 then 3328: a 4444 sticks", "0", {Format(4, 4, 4, 4), Format(3, 3, 2, 8)}, -1, 0},
        {"3328 alone", "0", {Format(5, 5, 5, 0), Format(3, 3, 2, 8)}, 0, 1},
        {"two 5:6:5: the second", "0", {Format(5, 6, 5, 0), second565}, 1, -1},
        {"palettised before RGB", "0", {Format(5, 6, 5, 0), Pal8(), Format(5, 5, 5, 0)}, 1, -1},
        {"palettised with alpha is no candidate", "0", {palAlpha, Format(5, 5, 5, 0)}, 1, -1},
        {"1555 outside mode 3 is no alpha format", "0", {Format(5, 5, 5, 1), Format(5, 6, 5, 0)}, 1, -1},
        {"4:4:4 without alpha is ignored", "0", {Format(4, 4, 4, 0)}, -1, -1},
        {"mode 3 on 16 bits: no opaque format, 1555 taken",
         "3",
         {Pal8(), Format(5, 6, 5, 0), Format(5, 5, 5, 1)},
         -1,
         2},
        {"mode 3: 4444 still sticks", "3", {Format(4, 4, 4, 4), Format(5, 5, 5, 1)}, -1, 0},
        {"nothing offered", "0", {}, -1, -1},
        {"a square-only card chooses alike", "0", {square, Format(4, 4, 4, 4)}, 0, 1},
    };
    for (const FormatCase& c : cases) {
        RenderMode(c.mode);
        // A fresh profile for each row keeps one row's formats and capability bits out of the
        // next.
        PlatformD3DProfile hal = PlatformD3DHalProfile();
        // The row's name switches the capability on, and the same search gives the expected answer
        // of IsSquareTextureOnly below. Renaming a row can therefore change what it tests.
        if (std::string(c.what).find("square") != std::string::npos)
            hal.Hw.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
        // The row's list takes the place of the profile's own: the count comes from the row, 0 for
        // "nothing offered", and the formats keep their order because the choice depends on it.
        hal.nFormats = static_cast<int>(c.offered.size());
        for (size_t i = 0; i < c.offered.size(); ++i) hal.aFormats[i] = c.offered[i];
        std::vector<PlatformD3DProfile> profiles = {hal, PlatformD3DRampProfile()};
        OpenRace(&profiles);
        const Render3DState* r = gpRender3DState;
        // The list belongs to the HAL profile only. Had the Ramp device been taken, the row would
        // say nothing about these formats.
        ASSERT_TRUE(IsHal(r->pDevice)) << c.what;
        ASSERT_NE(r->pOpaqueFormat, nullptr) << c.what;
        const TextureFormat& o = *r->pOpaqueFormat;
        // With no usable format the opaque pointer is still set and leads to an all-zero record,
        // unlike the alpha pointer, which is null in that case.
        if (c.opaque < 0) {
            TextureFormat zero{};
            EXPECT_EQ(std::memcmp(&o, &zero, sizeof zero), 0) << c.what;
        } else {
            const DDPIXELFORMAT& f = c.offered[size_t(c.opaque)];
            // The whole pixel format is compared, dwFourCC included, which is what lets the row
            // with two 5:6:5 formats see which one was kept.
            EXPECT_EQ(std::memcmp(&o.Desc.ddpfPixelFormat, &f, sizeof f), 0) << c.what;
            EXPECT_EQ(o.Desc.ddsCaps.dwCaps, DWORD(DDSCAPS_TEXTURE)) << c.what; // the whole description
            const bool pal = (f.dwFlags & DDPF_PALETTEINDEXED8) != 0;
            EXPECT_EQ(o.bPalettized, pal) << c.what;
            // The bit count is filled in for the palettised format only. An RGB record has 0 here
            // and is described by its channel widths and shifts.
            EXPECT_EQ(o.byBitCount, pal ? 8 : 0) << c.what;
            EXPECT_EQ(o.byAlphaBits, 0) << c.what;
            // Blue sits lowest, green above its five bits and red above green: red starts at bit
            // 11 for 5:6:5 and at bit 10 for 5:5:5. The green width is read from the record
            // because both kinds occur.
            if (!pal) {
                EXPECT_EQ(o.byRedBits, 5) << c.what;
                EXPECT_EQ(o.byBlueBits, 5) << c.what;
                EXPECT_EQ(o.byBlueShift, 0) << c.what;
                EXPECT_EQ(o.byGreenShift, 5) << c.what;
                EXPECT_EQ(o.byRedShift, 5 + o.byGreenBits) << c.what;
            }
        }
        if (c.alpha < 0) {
            EXPECT_EQ(r->pAlphaFormat, nullptr) << c.what;
        } else {
            ASSERT_NE(r->pAlphaFormat, nullptr) << c.what;
            const DDPIXELFORMAT& f = c.offered[size_t(c.alpha)];
            EXPECT_EQ(std::memcmp(&r->pAlphaFormat->Desc.ddpfPixelFormat, &f, sizeof f), 0) << c.what;
            // Alpha lies above the three colours, so its shift is the sum of their widths: 4 + 4 +
            // 4 = 12 for 4:4:4:4, 5 + 5 + 5 = 15 for 1:5:5:5 and 3 + 3 + 2 = 8 for 3:3:2:8.
            EXPECT_EQ(r->pAlphaFormat->byAlphaShift,
                      r->pAlphaFormat->byRedBits + r->pAlphaFormat->byGreenBits + r->pAlphaFormat->byBlueBits)
                << c.what;
        }
        // The capabilities were probed on the new device.
        EXPECT_EQ(IsSquareTextureOnly(), std::string(c.what).find("square") != std::string::npos) << c.what;
        // The texture manager makes its textures in the same two formats.
        EXPECT_EQ(GetOpaqueTextureFormat(), r->pOpaqueFormat) << c.what;
        // The pointers are compared, not the contents: both sides must use the same record, and
        // both must have null where no alpha format was taken.
        EXPECT_EQ(GetAlphaTextureFormat(), r->pAlphaFormat) << c.what;
    }
}

// The counterpart of the mode 3 row above. On a 16-bit display mode 3 takes no opaque format even
// when a palettised one is offered, while on an 8-bit display the palettised format stays.
TEST_F(Renderer, ModeThreeOnTheEightBitFrontEndKeepsThePalettisedFormat) {
    RenderMode("3");
    Open(0, 1, 0, DISPLAY_2D_ONLY);
    InitRenderer3D();
    ASSERT_NE(gpRender3DState->pOpaqueFormat, nullptr);
    EXPECT_EQ(gpRender3DState->pOpaqueFormat->bPalettized, 1);
    EXPECT_EQ(gpRender3DState->pOpaqueFormat->byBitCount, 8);
}

// A new renderer starts with the cockpit in the ordinary passes and no track grid to search.
TEST_F(Renderer, ClearsTheCockpitAndGridFlags) {
    Open(1, 0, 1, 0);
    // Both flags are made nonzero between Open and InitRenderer3D, so the zeros checked afterwards
    // can only come from the set-up. OpenRace would not leave this gap.
    SetCockpitLast(1);
    BuildVisibilityGrid();
    // Proves that the grid really counted as built. Otherwise the last check would pass without
    // the set-up clearing anything.
    ASSERT_EQ(gTrackGrid.build.bBuilt, 1);
    InitRenderer3D();
    EXPECT_EQ(gSceneDraw.cockpitLast, 0);
    EXPECT_EQ(gTrackGrid.build.bBuilt, 0);
}

// Runs the set-up on three machines and checks the render states twice: by reading them back from
// the device and by their place in the trace. The machines differ in subpixel correction, in
// shading, flat only for Ramp on 16 bits, and in stippling.
TEST_F(Renderer, SetsTheDefaultStatesOfEachDevice) {
    struct {
        const char* what;
        int card, bits8, bits16;
        int32_t flags;
        DWORD subpixel, shade;
        int stipple; // the Ramp device stipples, the virtual card blends
    } cases[] = {
        {"hardware", 1, 0, 1, 0, TRUE, D3DSHADE_GOURAUD, 0},
        {"Ramp on 16 bits", 0, 0, 1, DISPLAY_FORCE_16BIT, FALSE, D3DSHADE_FLAT, 1},
        {"Ramp on 8 bits", 0, 1, 0, DISPLAY_2D_ONLY, FALSE, D3DSHADE_GOURAUD, 1},
    };
    for (const auto& c : cases) {
        Open(c.card, c.bits8, c.bits16, c.flags);
        // Emptied after Open, so positions and counts below cover the set-up alone.
        PlatformD3DClearTrace();
        InitRenderer3D();
        ASSERT_NE(gpRender3DState->pDevice2, nullptr) << c.what;
        // Listed in the order the set-up must use. The order is part of the test, so a state moved
        // in InitRenderer3D has to move here too.
        const struct {
            D3DRENDERSTATETYPE state;
            DWORD value;
        } states[] = {
            {D3DRENDERSTATE_ZENABLE, TRUE},
            {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
            {D3DRENDERSTATE_SPECULARENABLE, FALSE},
            {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},
            {D3DRENDERSTATE_SUBPIXEL, c.subpixel},
            {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST},
            {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST},
            {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
            {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
            {D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP},
            {D3DRENDERSTATE_SHADEMODE, c.shade},
        };
        // Set in this order, each once; the stipple state only where the device can stipple.
        int at = -1;
        // Here at is the trace position of the state before, starting at -1 so that the first may
        // stand at position 0. Each state must be found further on than the last.
        for (const auto& s : states) {
            EXPECT_EQ(RenderState(s.state), s.value) << c.what << " " << s.state;
            const std::string line = PlatformD3DStateLine(s.state, s.value);
            int found = PlatformD3DTraceFind(line.c_str());
            EXPECT_GT(found, at) << c.what << " " << line;
            at = found;
        }
        // The line is built without a value, so this counts settings of the stipple state: one on
        // the Ramp device and none on the hardware device.
        EXPECT_EQ(PlatformD3DTraceCountOf(PlatformD3DStateLine(D3DRENDERSTATE_STIPPLEDALPHA).c_str()),
                  c.stipple)
            << c.what;
        EXPECT_EQ(RenderState(D3DRENDERSTATE_STIPPLEDALPHA), DWORD(c.stipple)) << c.what;
    }
}

// Both viewports cover the 320x240 screen after the set-up, and the second is the one the device
// draws through.
TEST_F(Renderer, MakesTwoViewportsOverTheWholeScreen) {
    OpenRace();
    const Render3DState* r = gpRender3DState;
    ASSERT_NE(r->pViewport, nullptr);
    ASSERT_NE(r->pViewport2, nullptr);
    IDirect3DViewport2* current = nullptr;
    r->pDevice2->GetCurrentViewport(&current);
    EXPECT_EQ(current, r->pViewport2);
    // GetCurrentViewport hands back a counted reference, which has to be given up here or the
    // viewport would not be freed with the renderer.
    if (current) current->Release();
    // Zeroed first and then filled by FillViewportDesc, so the record can be compared as a block
    // of bytes.
    D3DVIEWPORT expected{};
    FillViewportDesc(&expected, 0, 0, 320, 240);
    EXPECT_EQ(std::memcmp(&r->FullViewport, &expected, sizeof expected), 0);
    // The casts bring two interface pointers to the common base type, which the braced list needs
    // to hold them both.
    for (IDirect3DViewport* v :
         {static_cast<IDirect3DViewport*>(r->pViewport), static_cast<IDirect3DViewport*>(r->pViewport2)}) {
        D3DVIEWPORT got{};
        got.dwSize = sizeof got;
        v->GetViewport(&got);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof expected), 0);
    }
}

TEST_F(Renderer, FillsViewportDescriptionsForOneToFourViews) {
    // The race's layouts on a 640x480 screen: one view, two stacked, three (one above, two below) and
    // four quarters. Expected values worked from the formulas: scales half the size, maxima 1.0.
    struct Rect {
        int16_t x, y, w, h;
    };
    // Stacked or neighbouring views leave a gap of two pixels: 239 + 2 + 239 = 480 lines and 319 +
    // 2 + 319 = 640 columns, which is why the second view starts at 241 or 321.
    const std::vector<std::vector<Rect>> layouts = {
        {{0, 0, 640, 480}},
        {{0, 0, 640, 239}, {0, 241, 640, 239}},
        {{0, 0, 640, 239}, {0, 241, 319, 239}, {321, 241, 319, 239}},
        {{0, 0, 319, 239}, {321, 0, 319, 239}, {0, 241, 319, 239}, {321, 241, 319, 239}},
    };
    for (size_t n = 0; n < layouts.size(); ++n) {
        ViewRecord views[4];
        // Filled with a pattern that is no expected value, so a field that SetViewRect leaves
        // unwritten is noticed, the zero depth limits included.
        std::memset(views, 0xA5, sizeof views);
        for (size_t i = 0; i < layouts[n].size(); ++i) {
            const Rect& rc = layouts[n][i];
            // The order is x, y, width, height. The last two are sizes, not the right and bottom
            // edges.
            const int16_t rect[4] = {rc.x, rc.y, rc.w, rc.h};
            SetViewRect(&views[i], rect);
            const ViewRecord& v = views[i];
            EXPECT_EQ(v.nX, rc.x);
            EXPECT_EQ(v.nY, rc.y);
            EXPECT_EQ(v.nWidth, rc.w);
            EXPECT_EQ(v.nHeight, rc.h);
            // The size of D3DVIEWPORT: eleven fields of four bytes each.
            EXPECT_EQ(v.Viewport.dwSize, 44u);
            EXPECT_EQ(v.Viewport.dwX, DWORD(rc.x));
            EXPECT_EQ(v.Viewport.dwY, DWORD(rc.y));
            EXPECT_EQ(v.Viewport.dwWidth, DWORD(rc.w));
            EXPECT_EQ(v.Viewport.dwHeight, DWORD(rc.h));
            // Half the size is kept as a fraction: a view 319 wide has the scale 159.5, where
            // integer division would give 159.
            EXPECT_FLOAT_EQ(v.Viewport.dvScaleX, rc.w / 2.0f);
            EXPECT_FLOAT_EQ(v.Viewport.dvScaleY, rc.h / 2.0f);
            EXPECT_FLOAT_EQ(v.Viewport.dvMaxX, rc.w / (2 * (rc.w / 2.0f)));
            EXPECT_FLOAT_EQ(v.Viewport.dvMaxY, rc.h / (2 * (rc.h / 2.0f)));
            EXPECT_EQ(v.Viewport.dvMinZ, 0.0f);
            EXPECT_EQ(v.Viewport.dvMaxZ, 0.0f);
        }
    }
    // Left uninitialised on purpose, so the 1.0 read below must have been written. Worked by the
    // formula above, a zero width would give 0 / 0.
    D3DVIEWPORT empty;
    FillViewportDesc(&empty, 0, 0, 0, 0);
    EXPECT_EQ(empty.dvMaxX, 1.0f); // no division by an empty size
}

// Draws a quad as large as clip space through a view in the lower right quarter and samples pixels
// on both sides of its edges.
TEST_F(Renderer, DrawsEachViewInsideItsRectangle) {
    OpenRace();
    // Clearing goes through the first viewport and drawing through the second. The first is set to
    // the full screen so that the clear reaches the whole Z buffer; with depth testing on by
    // default, old depths could reject the quad.
    gpRender3DState->pViewport->SetViewport(&gpRender3DState->FullViewport);
    D3DRECT all = {0, 0, 320, 240};
    gpRender3DState->pViewport->Clear(1, &all, D3DCLEAR_ZBUFFER);
    ViewRecord view;
    const int16_t rect[4] = {160, 120, 160, 120};
    SetViewRect(&view, rect);
    gpRender3DState->pViewport2->SetViewport(&view.Viewport);
    // A screen-filling triangle pair in clip space lands only inside the view.
    D3DMATRIX identity{};
    // With an identity projection in place of the default one, the vertex coordinates -1 and 1 are
    // the edges of clip space.
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    gpRender3DState->pDevice2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity);
    // Culling is switched off so that the winding of the strip cannot make the quad vanish.
    gpRender3DState->pDevice2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Vertices carrying their own colour, so no lighting is involved: opaque white becomes 0xFFFF
    // on the 16-bit screen.
    D3DLVERTEX v[4] = {{-1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {-1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}};
    gpRender3DState->pDevice->BeginScene();
    gpRender3DState->pDevice2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, v, 4, 0);
    gpRender3DState->pDevice->EndScene();
    // Two points inside, one of them the last pixel of the screen, then one pixel left of the view
    // at 159 and one line above it at 119.
    EXPECT_EQ(Pixel(200, 180), 0xFFFFu);
    EXPECT_EQ(Pixel(319, 239), 0xFFFFu);
    EXPECT_EQ(Pixel(159, 180), 0u);
    EXPECT_EQ(Pixel(200, 119), 0u);
}

TEST_F(Renderer, DefaultProjectionHasTheExactFixedValues) {
    OpenRace();
    // Worked from near 1.0, far 5000.0, scale 0.7: x 1.4, y 1.75, q = 5000 / 4999, truncated x 65536.
    const double q = 5000.0 / 4999.0;
    // Values in 16.16, four to a row. 1.4 * 65536 = 91750.4 is cut to 91750, and 1.75 gives 114688
    // exactly. Element 11 holds 1.0 and element 14 the depth offset.
    const int32_t expected[16] = {
        int32_t(1.4 * 65536), 0, 0, 0, 0, int32_t(1.75 * 65536), 0, 0, 0, 0, int32_t(q * 65536), 65536, 0, 0,
        int32_t(-q * 65536),  0};
    EXPECT_EQ(expected[0], 91750);
    EXPECT_EQ(expected[10], 65549);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gpRender3DState->Projection[i], expected[i]) << i;
    D3DMATRIX device{};
    gpRender3DState->pDevice2->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &device);
    for (int i = 0; i < 16; ++i) {
        // The expected integers have lost up to 1/65536, about 1.5e-5, by truncation, so the
        // device's floats are compared with a tolerance. The engine's own copy of the matrix must
        // equal the device's exactly.
        EXPECT_NEAR(device.m[i / 4][i % 4], expected[i] / 65536.0, 1e-4) << i;
        EXPECT_EQ(gProjectionMatrix[i], device.m[i / 4][i % 4]) << i;
    }
    // The default projection leaves the far matrix empty. SetProjection is what fills it, as the
    // next tests show.
    int32_t zero[16] = {};
    EXPECT_EQ(std::memcmp(gpRender3DState->FarProjection, zero, sizeof zero), 0);
}

// The matrix of SetProjection, worked in 64-bit integers.
void ExpectedProjection(int32_t out[16], int32_t scale, int32_t nearDistance, int32_t farDistance,
                        int mirrorX, int mirrorY) {
    // The products need 64 bits: a far distance of 5000 is already 327680000 in 16.16 and is
    // multiplied by 65536 again. The range is used as a divisor, so near and far must differ.
    const int64_t range = int64_t{farDistance} - nearDistance;
    const int64_t q = int64_t{farDistance} * 65536 / range;
    // The shift brings the product of two 16.16 numbers back to 16.16. For near 1.0 and far 5000.0
    // it is -5000.0, and divided by the range 4999.0 it gives q2 = -65549, the negative of q.
    const int64_t product = (-int64_t{farDistance} * nearDistance) >> 16;
    const int64_t q2 = product * 65536 / range;
    // Horizontal is twice the scale and vertical 2.5 times, 0x28000 being 2.5 in 16.16. For 45875
    // that is 91750 and 114687, the half lost in the shift.
    int64_t sx = int64_t{scale} * 2, sy = (int64_t{scale} * 0x28000) >> 16;
    // Negated after the shift, which rounds down: -114687 keeps the size of the unmirrored value,
    // where shifting a negative product would give -114688.
    if (mirrorX) sx = -sx;
    if (mirrorY) sy = -sy;
    std::memset(out, 0, 16 * sizeof(int32_t));
    out[0] = int32_t(sx);
    out[5] = int32_t(sy);
    out[10] = int32_t(q);
    out[11] = 65536;
    out[14] = int32_t(q2);
}

// Checks what one SetProjection call changes: the near and far matrices, the mirror flag, the
// culling side, the near distance, the device's transform and the grid's level-of-detail limits.
TEST_F(Renderer, ProjectionFollowsScaleDistancesAndMirrors) {
    OpenRace();
    struct {
        int32_t scale, nearDistance, farDistance;
        int mirrorX, mirrorY;
    } cases[] = {
        {45875, 65536, 5000 << 16, 0, 0},
        {65536, 32768, 1000 << 16, 1, 0},
        {0x14000, 3 << 16, 600 << 16, 0, 1},
        {0x8000, 1 << 16, 2500 << 16, 1, 1},
    };
    for (const auto& c : cases) {
        // The third argument, 12345, has no part in the expected matrices. A result that depended
        // on it would fail the comparison.
        SetProjection(c.scale, c.nearDistance, 12345, c.farDistance, c.mirrorX, c.mirrorY);
        int32_t expected[16], far[16];
        ExpectedProjection(expected, c.scale, c.nearDistance, c.farDistance, c.mirrorX, c.mirrorY);
        // The far matrix has a fixed far distance of 2000.0, whatever the caller passes, also in
        // the rows where that is beyond the view's own 1000.0 or 600.0.
        ExpectedProjection(far, c.scale, c.nearDistance, 2000 << 16, c.mirrorX, c.mirrorY);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(gpRender3DState->Projection[i], expected[i]) << c.farDistance << " " << i;
            EXPECT_EQ(gpRender3DState->FarProjection[i], far[i]) << c.farDistance << " " << i;
        }
        const bool mirrored = c.mirrorX || c.mirrorY;
        EXPECT_EQ(gRender3DSettings.projectionMirrored, mirrored ? 1 : 0);
        // A mirror reverses the winding of the triangles on screen, so the side to cull has to
        // change together with the flag.
        EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), DWORD(mirrored ? D3DCULL_CW : D3DCULL_CCW));
        EXPECT_EQ(gRender3DSettings.nearDistance, c.nearDistance / 65536.0f);
        D3DMATRIX device{};
        gpRender3DState->pDevice2->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &device);
        // Exact equality is possible because dividing by 65536, a power of two, adds no rounding.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(device.m[i / 4][i % 4], expected[i] / 65536.0f) << i;
        // The grid's outer level-of-detail limits follow the far distance in 64-unit cells.
        const int32_t f = int32_t((c.farDistance / 65536.0 + 150.0) / 64.0 + 0.5);
        int32_t lod[4];
        GetLodDistances(lod);
        EXPECT_EQ(lod[0], 0x20000);
        EXPECT_EQ(lod[1], 0x30000);
        // Worked for 1000.0: (1000 + 150) / 64 + 0.5 = 18.47, cut to 18, so the limits are 17 and
        // 18 cells. The two limits before these stay at 2 and 3 cells.
        EXPECT_EQ(lod[2], (f - 1) << 16) << c.farDistance;
        EXPECT_EQ(lod[3], f << 16) << c.farDistance;
        if (c.farDistance == 5000 << 16) {
            EXPECT_EQ(lod[2], 79 << 16);
            EXPECT_EQ(lod[3], 80 << 16);
        }
    }
    // Far equal to near has no depth range: the projection stays as it was.
    int32_t before[16];
    std::memcpy(before, gpRender3DState->Projection, sizeof before);
    // The range would be zero and is a divisor. Scale and mirror differ from the last row on
    // purpose, so a call that did write the matrix would be seen.
    SetProjection(65536, 100 << 16, 0, 100 << 16, 1, 0);
    EXPECT_EQ(std::memcmp(before, gpRender3DState->Projection, sizeof before), 0);
}

// ScaleProjection works on the current matrices instead of a remembered original, so two doublings
// make four times the start, in the near and the far matrix alike.
TEST_F(Renderer, ScalingTheProjectionAccumulates) {
    OpenRace();
    SetProjection(45875, 65536, 0, 5000 << 16, 0, 0);
    const int32_t sx = gpRender3DState->Projection[0], sy = gpRender3DState->Projection[5];
    const int32_t fx = gpRender3DState->FarProjection[0], fy = gpRender3DState->FarProjection[5];
    ScaleProjection(2 << 16, 2 << 16);
    ScaleProjection(2 << 16, 2 << 16);
    EXPECT_EQ(gpRender3DState->Projection[0], sx * 4);
    EXPECT_EQ(gpRender3DState->Projection[5], sy * 4);
    EXPECT_EQ(gpRender3DState->FarProjection[0], fx * 4);
    EXPECT_EQ(gpRender3DState->FarProjection[5], fy * 4);
    // The device is asked too, since every scaling has to be loaded there to affect drawing.
    D3DMATRIX device{};
    gpRender3DState->pDevice2->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &device);
    EXPECT_EQ(device.m[0][0], sx * 4 / 65536.0f);
    EXPECT_EQ(device.m[1][1], sy * 4 / 65536.0f);
    // 0x8000 is 0.5 and 0x10000 is 1.0, so x falls from four times to twice its start and y stays.
    // Doubling first means the halving loses no bits.
    ScaleProjection(0x8000, 0x10000); // zoom out in x only
    EXPECT_EQ(gpRender3DState->Projection[0], sx * 2);
    EXPECT_EQ(gpRender3DState->Projection[5], sy * 4);
}

TEST_F(Renderer, BackgroundColourFillsClearedScreens) {
    OpenRace();
    const struct {
        uint32_t colour;
        // Red is the lowest byte of the colour. 0x0C59AD has red 173, green 89 and blue 12; cut to
        // 5, 6 and 5 bits these are 21, 22 and 1, and 21 << 11 | 22 << 5 | 1 = 0xAAC1.
        uint16_t pixel; // 5:6:5, worked by hand from the bytes
    } cases[] = {{0x0C59AD, 0xAAC1}, {100 | 180 << 8 | 208 << 16, 0x65BA}, {0, 0}, {0xFFFFFF, 0xFFFF}};
    for (const auto& c : cases) {
        IDirect3DMaterial2* previous = gpRender3DState->pBackgroundMaterial;
        // An extra reference keeps the old material alive across the change so its count can be
        // read. If the renderer has let go, this one is the last and the Release below returns 0.
        if (previous) previous->AddRef();
        SetBackgroundColour(c.colour);
        // The old background is let go.
        if (previous) {
            EXPECT_EQ(previous->Release(), 0u);
        }
        const Render3DState* r = gpRender3DState;
        ASSERT_NE(r->pBackgroundMaterial, nullptr);
        D3DMATERIAL m{};
        m.dwSize = sizeof m;
        r->pBackgroundMaterial->GetMaterial(&m);
        EXPECT_EQ(m.diffuse.r, float(c.colour & 0xFF) / 255.0f);
        EXPECT_EQ(m.diffuse.g, float(c.colour >> 8 & 0xFF) / 255.0f);
        EXPECT_EQ(m.diffuse.b, float(c.colour >> 16 & 0xFF) / 255.0f);
        EXPECT_EQ(m.diffuse.a, 0.0f);
        EXPECT_EQ(m.dwRampSize, 1u);
        EXPECT_EQ(m.hTexture, 0u);
        // A background belongs to a viewport, so the new material's handle has to be set on both
        // of them.
        for (IDirect3DViewport* v : {static_cast<IDirect3DViewport*>(r->pViewport),
                                     static_cast<IDirect3DViewport*>(r->pViewport2)}) {
            D3DMATERIALHANDLE h = 0;
            BOOL valid = FALSE;
            v->GetBackground(&h, &valid);
            EXPECT_EQ(h, r->hBackgroundMaterial);
        }
        // SetViewport takes a pointer to non-const, while r gives a const view of the state.
        r->pViewport->SetViewport(const_cast<D3DVIEWPORT*>(&r->FullViewport));
        D3DRECT all = {0, 0, 320, 240};
        // Clearing the target fills it with the viewport's background material, which turns the
        // colour into pixels that can be read.
        r->pViewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {160, 120}, {0, 239}, {319, 239}})
            EXPECT_EQ(Pixel(x, y), c.pixel) << std::hex << c.colour << " " << x << "," << y;
    }
    // The arguments are x, y, width and height and act on the first viewport, the one used for
    // clearing. The scale is half the width, 30 / 2 = 15.
    SetClearRect(10, 20, 30, 40);
    D3DVIEWPORT clear{};
    clear.dwSize = sizeof clear;
    gpRender3DState->pViewport->GetViewport(&clear);
    EXPECT_EQ(clear.dwX, 10u);
    EXPECT_EQ(clear.dwHeight, 40u);
    EXPECT_EQ(clear.dvScaleX, 15.0f);
}

// A request for filtering is stored as the device's own answer to whether it can filter, so it may
// stay 0. Switching it off needs no such answer.
TEST_F(Renderer, FilteringIsAskedOnlyOfDevicesThatFilter) {
    OpenRace();
    SetFilteringRequest(1);
    EXPECT_EQ(gRender3DSettings.filteringRequested, CanFilterLinear());
    SetFilteringRequest(0);
    EXPECT_EQ(gRender3DSettings.filteringRequested, 0);
}

TEST_F(Renderer, LeavingTheDisplayReleasesEverything) {
    OpenRace();
    // Gives the renderer a background material, so that its release is covered as well.
    SetBackgroundColour(0x123456);
    const int32_t count = GetCleanupCount();
    InitRenderer3D(); // a second set-up adds no clean-up entries and leaks no device
    EXPECT_EQ(GetCleanupCount(), count);
    // Runs the clean-ups, which must leave null in every pointer checked below and no DirectDraw
    // surface alive.
    LeaveExclusiveMode();
    const Render3DState* r = gpRender3DState;
    EXPECT_EQ(r->pDevice2, nullptr);
    EXPECT_EQ(r->pDevice, nullptr);
    EXPECT_EQ(r->pViewport, nullptr);
    EXPECT_EQ(r->pViewport2, nullptr);
    EXPECT_EQ(r->pDirect3D, nullptr);
    EXPECT_EQ(r->pDirect3D2, nullptr);
    EXPECT_EQ(r->pOpaqueFormat, nullptr);
    EXPECT_EQ(r->pAlphaFormat, nullptr);
    EXPECT_EQ(r->pBackgroundMaterial, nullptr);
    EXPECT_EQ(GetOpaqueTextureFormat(), nullptr);
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
    // The next display gets a renderer of its own.
    OpenRace();
    EXPECT_NE(gpRender3DState->pDevice2, nullptr);
    EXPECT_TRUE(IsHal(gpRender3DState->pDevice));
}

TEST_F(Renderer, TexturesAreMadeInTheChosenFormatAndGoWithTheRenderer) {
    OpenRace();
    // A 16x16 picture: red left half, blue right half.
    std::vector<uint8_t> bmp = EncodeBmp(
        MakeBmpPicture(16, 16, 8, {0x000000, 0xFF0000, 0x0000FF}, [](int x, int) { return x < 8 ? 1 : 2; }));
    TextureEntry* texture = LoadTexture(bmp.data(), uint32_t(bmp.size()), TEXTURE_CREATE);
    ASSERT_NE(texture, nullptr);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    texture->pTextureSurface->pSurface->GetSurfaceDesc(&desc);
    const DDPIXELFORMAT& chosen = gpRender3DState->pOpaqueFormat->Desc.ddpfPixelFormat;
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, chosen.dwRBitMask);
    EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, chosen.dwGBitMask);
    // Fixes the opaque format as 5:6:5. The pixel values at the end, 0xF800 for red and 0x001F for
    // blue, depend on it.
    EXPECT_EQ(chosen.dwGBitMask, 0x07E0u);

    // Drawn through the device with its handle, untransformed, across the whole screen.
    Render3DState* r = gpRender3DState;
    r->pViewport->SetViewport(&r->FullViewport);
    D3DRECT all = {0, 0, 320, 240};
    r->pViewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    r->pDevice2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity);
    r->pDevice2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Binds the texture by its handle; the quad drawn next takes its colours from it, the white
    // vertices leaving them unchanged.
    r->pDevice2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, texture->hTexture);
    // The last two numbers are the texture coordinates, 0 to 1 across the screen. Column 40 of 320
    // is 0.125, texel 2 of 16 and red; column 280 is 0.875, texel 14 and blue.
    D3DLVERTEX v[4] = {{-1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 1, 0},
                       {-1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 1},
                       {1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 1, 1}};
    r->pDevice->BeginScene();
    r->pDevice2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, v, 4, 0);
    r->pDevice->EndScene();
    EXPECT_EQ(Pixel(40, 120), 0xF800u);
    EXPECT_EQ(Pixel(280, 120), 0x001Fu);

    // Leaving the display takes the texture with the renderer.
    LeaveExclusiveMode();
    EXPECT_EQ(gTextureTable.count, 0);
    // The count alone would not show a stale pointer, so every slot is looked at, stopping at the
    // first that is not null.
    for (const TextureEntry* e : gTextureTable.entries) ASSERT_EQ(e, nullptr);
}

TEST_F(Renderer, ASecondSetUpKeepsSurfacesListedAndReleasesOldTextures) {
    OpenRace();
    // A plain surface that is no texture. It must survive the second set-up, while the texture
    // loaded below must not.
    SurfaceRecord* picture = CreateSurfaceRecord(32, 16, 16, 0);
    ASSERT_NE(picture, nullptr);
    std::vector<uint8_t> bmp =
        EncodeBmp(MakeBmpPicture(16, 16, 8, {0, 0xFFFFFF}, [](int x, int) { return x & 1; }));
    ASSERT_NE(LoadTexture(bmp.data(), uint32_t(bmp.size()), TEXTURE_CREATE), nullptr);
    const int surfaces = PlatformDDrawSurfaceCount();
    InitRenderer3D();
    // The picture stays listed, so leaving the display releases it; the texture is not forgotten but
    // released.
    EXPECT_EQ(FindSurfaceRecord(picture->pSurface), picture);
    EXPECT_EQ(gTextureTable.count, 0);
    EXPECT_EQ(PlatformDDrawSurfaceCount(), surfaces);
    // The final count shows that the picture was still on the list: a forgotten surface would
    // remain here.
    LeaveExclusiveMode();
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
}

// With no device made, each of these calls finds null device and viewport pointers. Apart from the
// mirror flag, the test passes by getting through them.
TEST_F(Renderer, WithoutADeviceLaterCallsAreHarmless) {
    std::vector<PlatformD3DProfile> none;
    Open(1, 0, 1, DISPLAY_FORCE_16BIT, &none);
    InitRenderer3D();
    ASSERT_EQ(gpRender3DState->pDevice2, nullptr);
    SetBackgroundColour(0x0C59AD);
    SetProjection(45875, 65536, 0, 5000 << 16, 1, 0);
    // The setting is recorded even though there is no device to load the projection into.
    EXPECT_EQ(gRender3DSettings.projectionMirrored, 1);
    ScaleProjection(2 << 16, 2 << 16);
    SetClearRect(0, 0, 10, 10);
    SetDefaultProjection();
    SetDeviceViewTransform(gViewMatrix);
    LeaveExclusiveMode();
}

} // namespace
