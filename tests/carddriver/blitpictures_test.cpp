// Blits end to end through the deliverable: copies, fills and keyed copies at 8, 16 and 32 bits,
// checked pixel for pixel against the source and the untouched rest of the card's memory.
#include "pngshot.h"
#include "platform/ddk.h"
#include "platform/ddk/testing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
// One repeated byte makes the untouched pixel easy to name at each depth: 0x5A, 0x5A5A or
// 0x5A5A5A5A.
constexpr BYTE kBackground = 0x5A;

// A test calls Start before it makes surfaces, since bpp and bytes set their place, depth and
// pixel size. Surfaces belong to that start, so they are made again after the next one.
struct BlitPictures : ::testing::Test {
    void* lib = nullptr;
    DRIVERINITPROC init = nullptr;
    int bpp = 0;
    DWORD bytes = 0;

    void SetUp() override {
        ResetStandIns();
        lib = dlopen(BREVANOX_BUILD_DIR "/lib/libzkhal.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        init = reinterpret_cast<DRIVERINITPROC>(dlsym(lib, "DriverInit"));
        ASSERT_NE(init, nullptr);
    }
    void TearDown() override {
        HalCallerStop();
        DisplayDriverStop();
    }
    // May be called many times in one test: the previous caller is stopped first, and the whole
    // card memory is filled again so that no earlier blit shows in the next check.
    void Start(int bits) {
        HalCallerStop();
        ASSERT_EQ(DisplayDriverStart(init, kW, kH, bits), 1u);
        HalCallerStart(&DisplayDriverShared()->ddHalInfo);
        bpp = bits;
        bytes = DWORD(bits / 8);
        BYTE* fb = DisplayDriverFrameBuffer();
        for (DWORD i = 0; i < kDisplayCardMemory; i++) fb[i] = kBackground;
    }
    HalSurface* Primary() { return HalCallerCardSurface(0, kW, kH, bpp, DDSCAPS_PRIMARYSURFACE); }
    // Placed right behind the primary's pixels, which end at byte 307200 at 8 bits and 1228800 at
    // 32 bits; `after` moves it further on.
    HalSurface* Offscreen(int width, int height, DWORD after = 0) {
        return HalCallerCardSurface(DWORD(kW * kH) * bytes + after, width, height, bpp,
                                    DDSCAPS_OFFSCREENPLAIN);
    }
    // Puts the pixel together from its bytes, lowest first, so one function serves all depths; Put
    // is its reverse.
    DWORD Get(HalSurface* s, int x, int y) {
        const BYTE* p = HalSurfaceBytes(s) + y * s->gbl.lPitch + DWORD(x) * bytes;
        DWORD v = 0;
        for (DWORD i = 0; i < bytes; i++) v |= DWORD(p[i]) << (8 * i);
        return v;
    }
    void Put(HalSurface* s, int x, int y, DWORD v) {
        BYTE* p = HalSurfaceBytes(s) + y * s->gbl.lPitch + DWORD(x) * bytes;
        for (DWORD i = 0; i < bytes; i++) p[i] = BYTE(v >> (8 * i));
    }
    // A fixed hash of the position, so a run repeats exactly and a copy shifted by a pixel or a
    // row does not match. Unsigned overflow wraps by design, and the shift leaves the top seven
    // bits zero.
    static DWORD Pattern(int x, int y) { return DWORD(x * 2654435761u ^ y * 40503u) * 2246822519u >> 7; }
    void Paint(HalSurface* s, DWORD mask) {
        for (int y = 0; y < s->gbl.wHeight; y++)
            for (int x = 0; x < s->gbl.wWidth; x++) Put(s, x, y, Pattern(x, y) & mask);
    }
    // 32 bits are handled apart because shifting by the full width is undefined.
    DWORD Mask() const { return bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1; }
    DWORD BackgroundPixel() const { return 0x5A5A5A5A & Mask(); }
    static bool Inside(const RECT& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    // Also requires that the chip model counted no faults or overflows, so a blit that ends in the
    // right picture by a wrong access still fails.
    void Blt(DDHAL_BLTDATA d) {
        ASSERT_EQ(CallBlt(d), 1);
        EXPECT_EQ(d.ddRVal, DD_OK);
        EXPECT_EQ(ChipModelPixelFaults(), 0);
        EXPECT_EQ(ChipModelOverflows(), 0);
    }
    // Every pixel of the primary surface: inside the rectangle the expected value, outside the background.
    template <class F> void CheckPrimary(HalSurface* p, const RECT& r, F expected, const char* what) {
        // Counts every wrong pixel but prints the first four, which keeps a blit gone wholly wrong
        // readable. The expected value is asked for just inside the rectangle, so the callers may
        // subtract its corner without a range check.
        int wrong = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                DWORD want = Inside(r, x, y) ? expected(x, y) : BackgroundPixel();
                if (Get(p, x, y) != want && wrong++ < 4)
                    ADD_FAILURE() << what << " at " << bpp << " bits: (" << x << ", " << y << ") " << std::hex
                                  << Get(p, x, y) << " wanted " << want;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
};

TEST_F(BlitPictures, UnalignedCopiesEqualTheSourceRectangle) {
    struct Case {
        LONG srcLeft, destLeft;
    };
    // The offsets mix equal and different alignments of the two sides. At 8 bits {0, 0} reads from
    // column 100 and writes from column 10, which are 0 and 2 past a multiple of four, while {1,
    // 3} uses 101 and 13, both 1 past.
    const Case cases[] = {{0, 0}, {1, 3}, {3, 1}, {2, 7}, {5, 4}, {6, 6}};
    for (int bits : {8, 16, 32})
        for (const Case& c : cases) {
            Start(bits);
            HalSurface* src = Offscreen(kW, 64);
            HalSurface* dest = Primary();
            Paint(src, Mask());
            // Both rectangles are 45 by 17, so moving a destination pixel by the difference of the
            // corners gives its source pixel.
            const RECT d{c.destLeft + 10, 33, c.destLeft + 10 + 45, 50};
            const RECT r{c.srcLeft + 100, 7, c.srcLeft + 100 + 45, 24};
            Blt(HalBltData(dest, d, src, r, DDBLT_ROP, SRCCOPY));
            CheckPrimary(
                dest, d, [&](int x, int y) { return Get(src, x - d.left + r.left, y - d.top + r.top); },
                "copy");
        }
}

// From the primary into a surface after it: the source lies before the destination in memory.
TEST_F(BlitPictures, CopiesFromASourceBeforeTheDestination) {
    for (int bits : {8, 16, 32}) {
        Start(bits);
        HalSurface* src = Primary();
        HalSurface* dest = Offscreen(kW, 64);
        Paint(src, Mask());
        const RECT d{13, 9, 13 + 45, 9 + 17}, r{102, 300, 102 + 45, 300 + 17};
        Blt(HalBltData(dest, d, src, r, DDBLT_ROP, SRCCOPY));
        // CheckPrimary walks the primary, which is the source here, so the offscreen surface is
        // compared in its own loop. It was not painted and must still hold the background around
        // the copy.
        int wrong = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < kW; x++) {
                const DWORD want =
                    Inside(d, x, y) ? Get(src, x - d.left + r.left, y - d.top + r.top) : BackgroundPixel();
                wrong += Get(dest, x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << bits << " bits";
    }
}

TEST_F(BlitPictures, FillsBlacknessAndWhitenessCoverTheRectangleOnly) {
    for (int bits : {8, 16, 32})
        for (bool offscreen : {false, true}) {
            struct Fill {
                DWORD flags, value, pixel;
            };
            const DWORD all = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
            // Cut to the depth: 0x17 at 8 bits, 0x8E17 at 16 and 0x00C38E17 at 32.
            const DWORD colour = 0x00C38E17 & all;
            // Value is a colour or a raster operation, as the flags say; pixel is what the
            // rectangle must hold afterwards.
            const Fill fills[] = {
                {DDBLT_COLORFILL, colour, colour}, {DDBLT_ROP, BLACKNESS, 0}, {DDBLT_ROP, WHITENESS, all}};
            for (const Fill& f : fills) {
                Start(bits);
                // The blit-mode fill on a surface laid over the primary's memory after the fill boundary.
                HalSurface* dest = offscreen ? Offscreen(kW, kH / 2) : Primary();
                const RECT r{3, 5, 3 + 57, 5 + 21};
                Blt(HalBltData(dest, r, nullptr, {}, f.flags, f.value));
                int wrong = 0;
                // Covers the whole destination, 480 rows of the primary or 240 of the offscreen
                // surface, so a fill that spills over an edge is counted.
                for (int y = 0; y < dest->gbl.wHeight; y++)
                    for (int x = 0; x < kW; x++) {
                        DWORD want = Inside(r, x, y) ? f.pixel : BackgroundPixel();
                        wrong += Get(dest, x, y) != want;
                    }
                EXPECT_EQ(wrong, 0) << bits << " bits, offscreen " << offscreen << ", value " << f.value;
                EXPECT_EQ(ChipModelPixelFaults(), 0);
            }
        }
}

TEST_F(BlitPictures, KeyedCopiesLeaveTheKeysPixels) {
    for (int bits : {8, 16}) {
        Start(bits);
        HalSurface* src = Offscreen(700, 40); // a pitch the engine takes in two pieces
        HalSurface* dest = Primary();
        // The keys differ from the background (0x3D against 0x5A, 0x1234 against 0x5A5A), so a key
        // pixel copied by mistake is noticed. At 16 bits the mask keeps the top bit of the painted
        // pixels clear.
        const DWORD mask = bits == 8 ? 0xFF : 0x7FFF, key = bits == 8 ? 0x3D : 0x1234;
        Paint(src, mask);
        // Puts the key on every fifth diagonal, so each row switches often between copied and
        // skipped pixels: 6 in each 30-row column of the rectangle, 366 in all.
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 700; x++)
                if ((x + y) % 5 == 0) Put(src, x, y, key);
        const RECT d{17, 9, 17 + 61, 9 + 30}, r{613, 3, 613 + 61, 33};
        DDHAL_BLTDATA b = HalBltData(dest, d, src, r, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, SRCCOPY);
        // The low and high ends of the key range are equal, so exactly one value is left out.
        b.bltFX.ddckSrcColorkey = {key, key};
        Blt(b);
        CheckPrimary(
            dest, d,
            [&](int x, int y) {
                DWORD v = Get(src, x - d.left + r.left, y - d.top + r.top);
                // A painted pixel that happens to equal the key is expected to be skipped as well.
                return v == key ? BackgroundPixel() : v;
            },
            "keyed copy");
        if (bits == 16) WriteShot("blit_keyed_16", HalSurfaceBytes(dest), kW, kH, kW * 2);
    }
}

} // namespace
