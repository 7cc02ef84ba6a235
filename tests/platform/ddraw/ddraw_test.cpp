// The DirectDraw stand-in through its own interfaces: drivers and modes, surfaces and blits,
// flip chains, memory pools, lost surfaces, palettes and the presented frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/testing.h"
#include "platform/vga.h"
#include "platform/win32/clock.h"
#include "tests/platform/ddraw/pngread.h"

namespace {

// Fixture holding both interfaces to one DirectDraw object. A test that needs other drivers or
// settings from the start calls PlatformDDrawConfigure first, then Open, then sets a display mode,
// and only then makes surfaces. The platform state is global, so it is reset both before and after
// each test.
struct DirectDraw : ::testing::Test {
    IDirectDraw* dd = nullptr;
    IDirectDraw2* dd2 = nullptr;
    void SetUp() override { PlatformDDrawReset(); }
    // Both pointers may be null here, because a test may never call Open or may have given the
    // object up itself. Such a test must set the pointers to null, or they would be released
    // twice. The reset then clears surfaces that a test left behind.
    void TearDown() override {
        if (dd2) dd2->Release();
        if (dd) dd->Release();
        PlatformDDrawReset();
    }
    // A null guid opens the default driver. The ASSERT macros only return from this helper, so
    // after a failure here the calling test still runs on, with dd or dd2 possibly null.
    void Open(GUID* guid = nullptr) {
        ASSERT_EQ(DirectDrawCreate(guid, &dd, nullptr), DD_OK);
        // QueryInterface adds its own reference, which is why dd and dd2 are released separately
        // in TearDown.
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd2)), DD_OK);
        ASSERT_EQ(dd2->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX),
                  DD_OK);
    }
    // Makes a plain surface of a given size and hands the reference to the caller. Failure is not
    // reported as a test failure here: the caller gets null and can read the reason through
    // result, which the out-of-memory tests rely on.
    IDirectDrawSurface* Offscreen(int w, int h, DWORD caps, HRESULT* result = nullptr) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface* s = nullptr;
        HRESULT hr = dd2->CreateSurface(&d, &s, nullptr);
        if (result) *result = hr;
        return s;
    }
    // Makes a primary with one back buffer. No width or height is passed, since the chain takes
    // its size from the current display mode, so SetDisplayMode has to come first. The checks are
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value.
    IDirectDrawSurface* FlipChain(IDirectDrawSurface** back) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        IDirectDrawSurface* primary = nullptr;
        EXPECT_EQ(dd2->CreateSurface(&d, &primary, nullptr), DD_OK);
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        EXPECT_EQ(primary->GetAttachedSurface(&caps, back), DD_OK);
        return primary;
    }
    // A 16-bit system-memory Z buffer of w by h.
    IDirectDrawSurface* ZBuffer(int w, int h) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.dwZBufferBitDepth = 16;
        d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface* z = nullptr;
        EXPECT_EQ(dd2->CreateSurface(&d, &z, nullptr), DD_OK);
        return z;
    }
};

// The two lists run in parallel: entry i of each describes the driver reported by the i-th
// callback.
struct Listed {
    std::vector<std::string> descriptions;
    std::vector<bool> nullGuid;
};

// The context pointer is the Listed that the test passed to DirectDrawEnumerateA. Returning
// DDENUMRET_OK asks for the next driver; DDENUMRET_CANCEL would end the listing early.
BOOL ListDriver(GUID* guid, char* description, char*, void* context) {
    auto* l = static_cast<Listed*>(context);
    l->descriptions.push_back(description);
    l->nullGuid.push_back(guid == nullptr);
    return DDENUMRET_OK;
}

// Starts from the default machine to keep settings such as the desktop size, then replaces its
// drivers. The order of the two calls fixes the indexes: the desktop card is driver 0 and the
// add-on is driver 1, which the tests use directly.
PlatformDisplayMachine TwoDrivers() {
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    // Dropping the default drivers first makes the new ones start at index 0.
    m.nDrivers = 0;
    int a = PlatformAddDisplayDriver(m, "Desktop card", "display", 1, 1u << 20, 0);
    int b = PlatformAddDisplayDriver(m, "3D add-on", "addon", 0, 4u << 20, 1);
    PlatformAddDisplayMode(m.aDrivers[a], 640, 480, 8, {60});
    PlatformAddDisplayMode(m.aDrivers[b], 640, 480, 16, {60, 72});
    // An empty rate list means the mode is offered without naming a refresh rate; it is then
    // listed with rate 0.
    PlatformAddDisplayMode(m.aDrivers[b], 320, 240, 16, {});
    return m;
}

TEST_F(DirectDraw, DriversComeInOrderAndTheirGuidsOpenThem) {
    PlatformDDrawConfigure(TwoDrivers());
    Listed l;
    ASSERT_EQ(DirectDrawEnumerateA(ListDriver, &l), DD_OK);
    ASSERT_EQ(l.descriptions, (std::vector<std::string>{"Desktop card", "3D add-on"}));
    // The first driver is reported with a null GUID, as DirectDraw does for the primary display
    // driver, so only the second can be opened by an explicit GUID from the listing.
    EXPECT_EQ(l.nullGuid, (std::vector<bool>{true, false}));
    GUID second = PlatformDDrawMachine().aDrivers[1].Guid;
    Open(&second);
    EXPECT_EQ(PlatformDirectDrawDriver(dd2), 1);
    // Two interface pointers are held at this point, yet only one object is counted.
    EXPECT_EQ(PlatformDDrawObjectCount(), 1);
    // One object behind both interfaces: the last release answers 0.
    EXPECT_EQ(dd2->Release(), 1u);
    // Cleared so that TearDown does not release the same reference again.
    dd2 = nullptr;
    EXPECT_EQ(dd->Release(), 0u);
    dd = nullptr;
    EXPECT_EQ(PlatformDDrawObjectCount(), 0);
}

// Turns each mode into text such as "640x480x16@72", so that a whole listing, with its order, can
// be compared in one check.
HRESULT ListMode(DDSURFACEDESC* d, void* context) {
    auto* out = static_cast<std::vector<std::string>*>(context);
    out->push_back(std::to_string(d->dwWidth) + "x" + std::to_string(d->dwHeight) + "x" +
                   std::to_string(d->ddpfPixelFormat.dwRGBBitCount) + "@" + std::to_string(d->dwRefreshRate));
    return DDENUMRET_OK;
}

TEST_F(DirectDraw, ModesAreListedOncePerRefreshRateWhenAsked) {
    PlatformDDrawConfigure(TwoDrivers());
    GUID second = PlatformDDrawMachine().aDrivers[1].Guid;
    Open(&second);
    std::vector<std::string> modes;
    dd2->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &modes, ListMode);
    // The rates {60, 72} give two entries for 640x480, while the mode without rates still appears
    // once, as @0. The desktop card's 8-bit mode is absent because only the opened driver's modes
    // are listed.
    EXPECT_EQ(modes, (std::vector<std::string>{"640x480x16@60", "640x480x16@72", "320x240x16@0"}));
    modes.clear();
    dd2->EnumDisplayModes(0, nullptr, &modes, ListMode);
    // Without the flag the two 640x480 entries fold into one, and its rate is reported as 0
    // instead of either real rate.
    EXPECT_EQ(modes, (std::vector<std::string>{"640x480x16@0", "320x240x16@0"}));
}

TEST_F(DirectDraw, UnlistedModesAndRatesAreRefused) {
    PlatformDDrawConfigure(TwoDrivers());
    GUID second = PlatformDDrawMachine().aDrivers[1].Guid;
    Open(&second);
    struct Case {
        DWORD w, h, bits, rate;
        HRESULT hr;
    };
    const Case cases[] = {
        {640, 480, 16, 72, DD_OK},
        {640, 480, 16, 75, DDERR_INVALIDMODE},
        {640, 480, 16, 0, DD_OK},
        {320, 240, 16, 60, DDERR_INVALIDMODE}, // a mode offered without rates takes only "any"
        {320, 240, 16, 0, DD_OK},
        {640, 480, 8, 0, DDERR_INVALIDMODE},
        {800, 600, 16, 0, DDERR_INVALIDMODE},
    };
    // The order of the rows matters for the checks below. The last accepted row is 320x240 at rate
    // 0, and the two refused rows after it must leave that mode in place. The 8-bit row is refused
    // although the other driver offers that mode.
    for (const Case& c : cases)
        EXPECT_EQ(dd2->SetDisplayMode(c.w, c.h, c.bits, c.rate, 0), c.hr)
            << c.w << "x" << c.h << " @" << c.rate;
    PlatformDisplayNow now = PlatformDisplayState();
    EXPECT_EQ(now.nWidth, 320);
    EXPECT_EQ(now.nBits, 16);
    EXPECT_EQ(now.nDriver, 1);
    // Leaving exclusive mode gives the desktop back.
    dd2->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    EXPECT_EQ(PlatformDisplayState().nWidth, PlatformDDrawMachine().nDesktopWidth);
}

TEST_F(DirectDraw, LockGivesATightPitchAndFlipShowsTheBackBuffer) {
    Open();
    ASSERT_EQ(dd2->SetDisplayMode(320, 240, 16, 60, 0), DD_OK);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = FlipChain(&back);
    ASSERT_NE(back, nullptr);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // 320 pixels of 2 bytes each make 640, so there is no padding at the end of a row.
    EXPECT_EQ(d.lPitch, 640);
    EXPECT_EQ(d.dwWidth, 320u);
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
    // The index counts 16-bit pixels, not bytes: row 10, column 5 is 10 * 320 + 5 = 3205. Using
    // the width as the row step is right only because the pitch was just checked to be tight.
    static_cast<uint16_t*>(d.lpSurface)[10 * 320 + 5] = 0xF800; // pure red
    // The lock is still held, so both a second Lock and a Flip must be refused until Unlock is
    // called.
    EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    back->Unlock(nullptr);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(PlatformSurfacePixel(primary, 5, 10), 0xF800u);
    // Flip swaps the contents, so the back buffer now holds what the primary showed before, which
    // was still 0 at this pixel.
    EXPECT_EQ(PlatformSurfacePixel(back, 5, 10), 0u);
    // The Flip that was refused while the surface was locked must not count as a presented frame.
    ASSERT_EQ(PlatformPresentedFrameCount(), 1);
    PlatformFrame f = PlatformLastFrame();
    ASSERT_EQ(f.nWidth, 320);
    // The presented frame has 3 bytes per pixel in the order red, green, blue, so pixel 3205
    // starts at byte 9615.
    const uint8_t* px = f.pRgb + (10 * 320 + 5) * 3;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    // The chain goes with its primary: both releases answer 0 and nothing is left.
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
}

TEST_F(DirectDraw, FillsCopiesAndColourKeys) {
    Open();
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
    IDirectDrawSurface* dst = Offscreen(8, 4, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface* src = Offscreen(4, 2, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 7;
    ASSERT_EQ(dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    for (int x = 0; x < 4; ++x) {
        PlatformSetSurfacePixel(src, x, 0, uint32_t(x));
        PlatformSetSurfacePixel(src, x, 1, uint32_t(10 + x));
    }
    // The key is a range with both ends included: source pixels 0 and 1 are both transparent.
    DDCOLORKEY key{0, 1};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // The 4 by 2 source fits exactly into the lower right corner, as 4 + 4 = 8 and 2 + 2 = 4. In
    // row 2 the source values 0 and 1 are skipped and leave the fill colour 7, while 2 and 3 are
    // drawn. Row 3 holds 10 to 13, all outside the key, so it is copied whole.
    ASSERT_EQ(dst->BltFast(4, 2, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    const uint32_t row2[8] = {7, 7, 7, 7, 7, 7, 2, 3}, row3[8] = {7, 7, 7, 7, 10, 11, 12, 13};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(PlatformSurfacePixel(dst, x, 2), row2[x]) << x;
        EXPECT_EQ(PlatformSurfacePixel(dst, x, 3), row3[x]) << x;
    }
    // BltFast never clips: a rectangle reaching past the edge is refused and draws nothing.
    EXPECT_EQ(dst->BltFast(5, 0, src, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(PlatformSurfacePixel(dst, 5, 0), 7u);
    RECT bad{-1, 0, 2, 2};
    EXPECT_EQ(dst->Blt(&bad, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // A scaled Blt doubles each source pixel; the key is only used when asked for.
    RECT whole{0, 0, 8, 4};
    ASSERT_EQ(dst->Blt(&whole, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    const uint32_t scaled[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    // Row 1 of the target comes from source row 0, since both directions are doubled. Columns 0
    // and 1 now show 0 in place of the fill, which proves that the key still set on the source was
    // ignored.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PlatformSurfacePixel(dst, x, 1), scaled[x]) << x;
    EXPECT_EQ(PlatformSurfacePixel(dst, 7, 3), 13u);
    // A null key removes the one set earlier, so the keyed Blt that follows has nothing to work
    // with and is refused.
    EXPECT_EQ(src->SetColorKey(DDCKEY_SRCBLT, nullptr), DD_OK);
    EXPECT_EQ(dst->Blt(&whole, src, nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
    src->Release();
    dst->Release();
}

TEST_F(DirectDraw, VideoMemoryRunsOutAndUnplacedSurfacesFallBackToSystemMemory) {
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.aDrivers[0].nVideoMemory = 100000;
    m.aDrivers[0].nTextureMemory = 20000;
    PlatformDDrawConfigure(m);
    Open();
    dd2->SetDisplayMode(320, 240, 8, 0, 0);
    DDSCAPS video{DDSCAPS_VIDEOMEMORY}, texture{DDSCAPS_TEXTURE};
    DWORD total = 0, free = 0;
    ASSERT_EQ(dd2->GetAvailableVidMem(&video, &total, &free), DD_OK);
    EXPECT_EQ(total, 100000u);
    HRESULT hr;
    IDirectDrawSurface* a = Offscreen(320, 240, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, &hr);
    ASSERT_EQ(hr, DD_OK);
    dd2->GetAvailableVidMem(&video, &total, &free);
    // At 8 bits the surface takes 320 * 240 = 76800 bytes, leaving 23200, so a second one of the
    // same size cannot fit.
    EXPECT_EQ(free, 100000u - 76800u);
    EXPECT_EQ(Offscreen(320, 240, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
    // The same request without a named memory kind succeeds where the one before failed, and the
    // caps read back must tell which memory was really used.
    IDirectDrawSurface* b = Offscreen(320, 240, DDSCAPS_OFFSCREENPLAIN, &hr);
    ASSERT_EQ(hr, DD_OK);
    DDSCAPS got{};
    b->GetCaps(&got);
    EXPECT_TRUE(got.dwCaps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_FALSE(got.dwCaps & DDSCAPS_VIDEOMEMORY);
    // The texture pool is separate: 128x128 fits, a second one does not.
    IDirectDrawSurface* t = Offscreen(128, 128, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &hr);
    ASSERT_EQ(hr, DD_OK);
    EXPECT_EQ(Offscreen(128, 128, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
    dd2->GetAvailableVidMem(&texture, &total, &free);
    EXPECT_EQ(total, 20000u);
    // 128 * 128 = 16384 bytes leaves 3616 in the texture pool. The plain surface in video memory
    // has taken nothing from it.
    EXPECT_EQ(free, 20000u - 16384u);
    a->Release();
    dd2->GetAvailableVidMem(&video, &total, &free);
    EXPECT_EQ(free, 100000u);
    b->Release();
    t->Release();

    m.bTextureQueryFails = 1;
    // The new settings reach the DirectDraw object that is already open. Only the texture query is
    // made to fail; the one for video memory must go on working.
    PlatformDDrawConfigure(m);
    EXPECT_NE(dd2->GetAvailableVidMem(&texture, &total, &free), DD_OK);
    EXPECT_EQ(dd2->GetAvailableVidMem(&video, &total, &free), DD_OK);
}

TEST_F(DirectDraw, FocusLossLosesVideoMemoryUntilRestored) {
    Open();
    dd2->SetDisplayMode(320, 240, 16, 0, 0);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = FlipChain(&back);
    IDirectDrawSurface* video = Offscreen(16, 16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface* system = Offscreen(16, 16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    // A recognisable value, so that the check after Restore can tell cleared contents from kept
    // ones.
    PlatformSetSurfacePixel(video, 1, 1, 0x1234);
    PlatformDDrawLoseFocus();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    // A blit is refused when either side is lost. Here the target is lost and in the next check
    // the source is, with the system memory surface intact both times.
    EXPECT_EQ(back->BltFast(0, 0, system, nullptr, DDBLTFAST_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(system->BltFast(0, 0, video, nullptr, DDBLTFAST_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(PlatformPresentedFrameCount(), 0);
    // Restoring the primary restores its chain; the contents are gone.
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    // This surface is not part of the flip chain, so it needs a Restore of its own.
    EXPECT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(PlatformSurfacePixel(video, 1, 1), 0u);
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    video->Release();
    system->Release();
    back->Release();
    primary->Release();
}

TEST_F(DirectDraw, TheDisplayPaletteAndTheDacAreOneHardwarePaletteTheLatestWriteWins) {
    Open();
    dd2->SetDisplayMode(640, 480, 8, 0, 0);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd2->CreateSurface(&d, &primary, nullptr), DD_OK);
    IDirectDrawSurface* back = Offscreen(640, 480, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    PALETTEENTRY entries[256] = {};
    entries[3] = {10, 20, 30, 0x44};
    IDirectDrawPalette* texturePalette = nullptr;
    IDirectDrawPalette* display = nullptr;
    // Both palettes start from the same entries, so the only difference between them is that
    // display gets attached to the primary.
    ASSERT_EQ(dd2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &texturePalette, nullptr), DD_OK);
    ASSERT_EQ(dd2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &display, nullptr), DD_OK);
    ASSERT_EQ(primary->SetPalette(display), DD_OK);
    // Attaching the palette to the primary is enough to load the DAC: entry 3 now holds the green
    // value 20.
    EXPECT_EQ(VgaRegisters()->dac[3][1], 20);

    PALETTEENTRY blue{0, 0, 200, 0};
    texturePalette->SetEntries(0, 3, 1, &blue); // not on the screen: the DAC keeps its colour
    EXPECT_EQ(VgaRegisters()->dac[3][2], 30);
    PlatformSetSurfacePixel(back, 0, 0, 3);
    // Each blit to the primary presents a frame, and its colours are looked up at that moment. The
    // three blits in this test account for the frame count of 3 checked near the end.
    primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT);
    EXPECT_EQ(PlatformLastFrame().pRgb[2], 30);

    // Port 0x3C8 selects the DAC entry to write, and three writes to 0x3C9 then set its red, green
    // and blue. The red value 1 shows up in the frame unscaled.
    outp(0x3C8, 3); // a DAC write after the palette: it shows
    outp(0x3C9, 1);
    outp(0x3C9, 2);
    outp(0x3C9, 3);
    primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT);
    EXPECT_EQ(PlatformLastFrame().pRgb[0], 1);

    display->SetEntries(0, 3, 1, &blue); // and the palette again after it
    primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT);
    EXPECT_EQ(PlatformLastFrame().pRgb[2], 200);
    EXPECT_EQ(PlatformPresentedFrameCount(), 3);
    // Entries 250 to 256 would be needed, but the last one is 255, so the whole call is refused.
    EXPECT_EQ(display->SetEntries(0, 250, 7, entries), DDERR_INVALIDPARAMS);

    // A 16-bit surface takes no palette.
    IDirectDrawPalette* none = nullptr;
    // No palette was set on this surface, and the one attached to the primary is not handed on to
    // it by the blits.
    EXPECT_EQ(back->GetPalette(&none), DDERR_NOPALETTEATTACHED);
    back->Release();
    primary->Release();
    // The primary held a reference to the display palette as well. It was released first, so this
    // is the last reference and the answer is 0.
    EXPECT_EQ(display->Release(), 0u);
    EXPECT_EQ(texturePalette->Release(), 0u);
}

// One raw 16-bit pixel with the 8-bit colours it must be shown as. A nonzero rgb555 selects five
// bits for each colour; zero selects the layout with six bits of green.
struct MaskCase {
    int rgb555;
    uint16_t pixel;
    uint8_t r, g, b;
};

// The cases cover both ends of the scaling. A full field must give 255, not 248. The lowest step
// of six-bit green is about 255 / 63, so 4, and the lowest step of five-bit blue is about 255 /
// 31, so 8.
TEST_F(DirectDraw, SixteenBitFramesAreShownThroughThePrimaryMasks) {
    const MaskCase cases[] = {
        {0, 0xFFFF, 255, 255, 255}, {0, 0xF800, 255, 0, 0}, {0, 0x07E0, 0, 255, 0}, {0, 0x0020, 0, 4, 0},
        {1, 0x7FFF, 255, 255, 255}, {1, 0x7C00, 255, 0, 0}, {1, 0x03E0, 0, 255, 0}, {1, 0x0001, 0, 0, 8},
    };
    for (const MaskCase& c : cases) {
        // Each case needs a fresh machine, since the pixel layout is configured before the primary
        // is made. The case uses its own interface pointers, so dd and dd2 stay null and TearDown
        // has nothing to release after the resets.
        PlatformDDrawReset();
        PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
        m.aDrivers[0].bRgb555 = c.rgb555;
        PlatformDDrawConfigure(m);
        IDirectDraw* d1 = nullptr;
        IDirectDraw2* d2 = nullptr;
        DirectDrawCreate(nullptr, &d1, nullptr);
        d1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&d2));
        d2->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        d2->SetDisplayMode(320, 240, 16, 0, 0);
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* primary = nullptr;
        d2->CreateSurface(&d, &primary, nullptr);
        DDPIXELFORMAT f{};
        primary->GetPixelFormat(&f);
        EXPECT_EQ(f.dwGBitMask, c.rgb555 ? 0x03E0u : 0x07E0u);
        PlatformSetSurfacePixel(primary, 0, 0, c.pixel);
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = c.pixel;
        RECT one{0, 0, 1, 1};
        // The fill writes the value the pixel already has. It is done because a blit to the
        // primary presents a frame, which PlatformLastFrame then returns.
        primary->Blt(&one, nullptr, nullptr, DDBLT_COLORFILL, &fx);
        const uint8_t* px = PlatformLastFrame().pRgb;
        EXPECT_EQ(px[0], c.r) << std::hex << c.pixel;
        EXPECT_EQ(px[1], c.g) << std::hex << c.pixel;
        EXPECT_EQ(px[2], c.b) << std::hex << c.pixel;
        primary->Release();
        d2->Release();
        d1->Release();
    }
}

TEST_F(DirectDraw, VerticalBlankAnswersAsConfigured) {
    const struct {
        int vblank;
        HRESULT hr;
    } cases[] = {{VBLANK_OK, DD_OK}, {VBLANK_FAIL, DDERR_GENERIC}, {VBLANK_NOTIMPL, E_NOTIMPL}};
    for (const auto& c : cases) {
        PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
        m.nVblank = c.vblank;
        PlatformDDrawConfigure(m);
        // Opened on the first pass only. The later passes check that a changed vblank setting also
        // reaches an object that already exists.
        if (!dd) Open();
        EXPECT_EQ(dd2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), c.hr);
    }
}

TEST_F(DirectDraw, AShotFolderThatIsNotThereIsMade) {
    // The process id in the name keeps test runs going on at the same time apart, and removing the
    // folder first makes sure that it really is missing.
    const std::filesystem::path top =
        std::filesystem::path(BREVANOX_BUILD_DIR) / "state" / ("ddraw-new-shots-" + std::to_string(getpid()));
    std::filesystem::remove_all(top);
    const std::filesystem::path dir = top / "run" / "shots";
    setenv("PLATFORM_SHOTS", dir.c_str(), 1);
    // With a step of 1 the very first presented frame is written, so a single Flip is enough to
    // produce frame-000001.png.
    setenv("PLATFORM_SHOT_EVERY", "1", 1);
    Open();
    dd2->SetDisplayMode(320, 240, 16, 0, 0);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = FlipChain(&back);
    primary->Flip(nullptr, DDFLIP_WAIT);
    // The environment belongs to the whole process. Left set, these variables would make later
    // tests write shots too.
    unsetenv("PLATFORM_SHOTS");
    unsetenv("PLATFORM_SHOT_EVERY");
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000001.png"));
    std::filesystem::remove_all(top);
}

TEST_F(DirectDraw, ShotsAreWrittenEveryNthFrameAsPng) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ddraw-shots-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("PLATFORM_SHOTS", dir.c_str(), 1);
    // With a step of 2, frames 2 and 4 are written and frames 1 and 3 are not, counting from 1.
    setenv("PLATFORM_SHOT_EVERY", "2", 1);
    Open();
    dd2->SetDisplayMode(320, 240, 16, 0, 0);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = FlipChain(&back);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    for (int frame = 1; frame <= 4; ++frame) {
        // The blue fill covers the whole back buffer, which after a Flip still holds an older
        // frame with its yellow box.
        fx.dwFillColor = 0x001F; // blue
        back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        // Right and bottom are not part of the box: in frame 4 it covers columns 40 to 44 and rows
        // 20 to 24. That is why pixel (44, 24) is expected to be yellow and (45, 24) blue.
        RECT box{10 * frame, 20, 10 * frame + 5, 25};
        fx.dwFillColor = 0xFFE0; // yellow
        back->Blt(&box, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        primary->Flip(nullptr, DDFLIP_WAIT);
    }
    // Unset before the checks, because a failing ASSERT leaves the test at once and would skip
    // anything after it.
    unsetenv("PLATFORM_SHOTS");
    unsetenv("PLATFORM_SHOT_EVERY");
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000001.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000003.png"));
    ASSERT_TRUE(std::filesystem::exists(dir / "frame-000004.png"));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPng((dir / "frame-000004.png").string(), w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    ASSERT_EQ(rgb.size(), size_t(320 * 240 * 3));
    // Copies the 3 colour bytes of one pixel. It relies on the width of 320 and the buffer size
    // asserted just above, as it does no range check of its own.
    auto at = [&](int x, int y) {
        return std::vector<uint8_t>(rgb.begin() + (y * 320 + x) * 3, rgb.begin() + (y * 320 + x) * 3 + 3);
    };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(40, 20), (std::vector<uint8_t>{255, 255, 0}));
    EXPECT_EQ(at(44, 24), (std::vector<uint8_t>{255, 255, 0}));
    EXPECT_EQ(at(45, 24), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(30, 20), (std::vector<uint8_t>{0, 0, 255})); // the third frame's box is gone
    std::filesystem::remove_all(dir);
    back->Release();
    primary->Release();
}

TEST_F(DirectDraw, ZBuffersAttachToTheBackBufferAndTexturesKeepTheirFormat) {
    Open();
    dd2->SetDisplayMode(320, 240, 16, 0, 0);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = FlipChain(&back);
    IDirectDrawSurface* z = ZBuffer(320, 240);
    ASSERT_NE(z, nullptr);
    // Attaching makes the back buffer hold a reference to the Z buffer, which the Release answer
    // near the end of the test shows.
    ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
    EXPECT_EQ(back->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
    PlatformSurfaceView v;
    ASSERT_TRUE(PlatformGetSurfaceView(back, &v));
    EXPECT_EQ(v.pAttachedZ, z);
    ASSERT_TRUE(PlatformGetSurfaceView(z, &v));
    // 16 bits of depth for 320 columns make 640 bytes per row.
    EXPECT_EQ(v.nPitch, 640);

    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 64;
    d.dwHeight = 32;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    // A texture format with four bits each for alpha, red, green and blue. It differs from the
    // display's own 16-bit layout, so reading the alpha mask back shows that the surface did not
    // simply take over the display format.
    d.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    d.ddpfPixelFormat.dwRGBBitCount = 16;
    d.ddpfPixelFormat.dwRGBAlphaBitMask = 0xF000;
    d.ddpfPixelFormat.dwRBitMask = 0x0F00;
    d.ddpfPixelFormat.dwGBitMask = 0x00F0;
    d.ddpfPixelFormat.dwBBitMask = 0x000F;
    IDirectDrawSurface* t = nullptr;
    ASSERT_EQ(dd2->CreateSurface(&d, &t, nullptr), DD_OK);
    DDSURFACEDESC got{};
    got.dwSize = sizeof got;
    t->GetSurfaceDesc(&got);
    // 64 pixels of 2 bytes each. The pitch follows the texture's own format and width, not those
    // of the display.
    EXPECT_EQ(got.lPitch, 128);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
    // Only the bit count changes, so the refusal can come from nothing else in the description.
    d.ddpfPixelFormat.dwRGBBitCount = 12;
    IDirectDrawSurface* refused = nullptr;
    EXPECT_EQ(dd2->CreateSurface(&d, &refused, nullptr), DDERR_INVALIDPIXELFORMAT);
    t->Release();
    // One reference remains, and it goes away with the flip chain, which is why no surface is left
    // at the end although z is released only once here.
    EXPECT_EQ(z->Release(), 1u); // the back buffer still holds it
    back->Release();
    primary->Release();
    EXPECT_EQ(PlatformDDrawSurfaceCount(), 0);
}

} // namespace

namespace {

TEST_F(DirectDraw, AVerticalBlankWaitEndsAtTheStartOfTheNextRetrace) {
    // On the virtual clock the end of a wait can be compared with an exact tick, which real time
    // would not allow.
    PlatformTestClockSetVirtual(1, 1000);
    Open();
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 8, 60, 0), DD_OK);
    // The clock counts 1193182 ticks per second. The whole-number division gives 19886 ticks for a
    // frame at 60 Hz, so the two waits must end at 19886 and 39772.
    const uint64_t period = 1193182 / 60;
    ASSERT_EQ(dd2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(PlatformClockPeek(), period);
    // This wait begins exactly at the start of a retrace. It must run on for a full period and not
    // return at once.
    dd2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    EXPECT_EQ(PlatformClockPeek(), 2 * period);
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 8, 0, 0), DD_OK); // a mode listed without rates runs at 60 Hz
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 8, 75, 0), DD_OK);
    dd2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    // At 75 Hz a period is 15909 ticks. The remainder of 0 shows that retraces fall on multiples
    // of the period counted from clock zero, not from the moment the mode was set.
    EXPECT_EQ(PlatformClockPeek() % (1193182 / 75), 0u);
    // Turns the virtual clock off again, because the clock setting is shared with the tests that
    // run afterwards.
    PlatformTestClockSetVirtual(0, 0);
}

} // namespace

namespace {

TEST_F(DirectDraw, ABlitWithinOneSurfaceCopiesAsIfAtOnce) {
    Open();
    dd2->SetDisplayMode(640, 480, 16, 0, 0);
    IDirectDrawSurface* s = Offscreen(6, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    for (int x = 0; x < 6; ++x) PlatformSetSurfacePixel(s, x, 0, uint32_t(0x100 + x));
    RECT first{0, 0, 4, 1};
    // Columns 0 to 3 go to columns 1 to 4. Copying pixel by pixel from the left would read columns
    // that were already overwritten and spread 0x100 over all of them. Column 5 lies outside the
    // target and keeps 0x105.
    ASSERT_EQ(s->BltFast(1, 0, s, &first, DDBLTFAST_WAIT), DD_OK); // overlapping, to the right
    const uint32_t shifted[6] = {0x100, 0x100, 0x101, 0x102, 0x103, 0x105};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PlatformSurfacePixel(s, x, 0), shifted[x]) << x;
    s->Release();
}

} // namespace

// A Z buffer made after the surface it is attached to goes first when everything is reset; the
// reset must not release it a second time through its owner (AddressSanitizer watches this).
TEST_F(DirectDraw, ResetWithAnAttachedZBufferFreesEachSurfaceOnce) {
    Open();
    dd2->SetDisplayMode(320, 240, 16, 0, 0);
    IDirectDrawSurface* back = nullptr;
    // The returned primary is not kept, as the reset further down frees the whole chain.
    FlipChain(&back);
    IDirectDrawSurface* z = ZBuffer(320, 240);
    ASSERT_NE(z, nullptr);
    // The back buffer now holds a reference to a surface younger than itself, which is the
    // arrangement this test needs. The test's own reference to z is kept as well.
    ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
    PlatformDDrawReset();
    // Without this TearDown would call Release on an object that no longer exists.
    dd = nullptr; // the reset took the DirectDraw object too
    dd2 = nullptr;
    PlatformSurfaceView v;
    // The old pointer serves only to ask whether the surface is still known; the expected answer
    // is no.
    EXPECT_FALSE(PlatformGetSurfaceView(z, &v)) << "the Z buffer is gone with the rest";
}
