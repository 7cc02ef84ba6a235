/*
 * Checks how the driver turns a surface's width and pixel format into chip codes, and what its
 * create and destroy callbacks do with them. The first test covers the width arithmetic alone. The
 * others run on the emulated card and follow a surface from the format analysis through the
 * question whether it may exist to its creation, where codes, pitch and format are stored in a
 * per-surface record. A callback that returns 1 has handled the request, while 0 leaves the
 * surface to DirectDraw. The last tests cover records across re-creation, destruction and a
 * failing heap, and widths that three codes can't express.
 */
#include "driverfixture.h"
#include "carddriver/contexts.h"
#include "carddriver/surfaces.h"

namespace {

// The three width codes of one pitch, with 0 for an unused slot. Wrapping the array gives it a
// by-value comparison, so a single EXPECT_EQ checks all three in order.
struct Codes {
    DWORD c[3];
    bool operator==(const Codes&) const = default;
};
// Lets a failed comparison print the codes as numbers; without it GoogleTest would dump the raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Codes& c) {
    return o << c.c[0] << "," << c.c[1] << "," << c.c[2];
}

const DDPIXELFORMAT k555 = HalFormat(16, 0x7C00, 0x3E0, 0x1F);
const DDPIXELFORMAT k565 = HalFormat(16, 0xF800, 0x7E0, 0x1F);
// This format and the next are both 8 bits deep, so only the masks tell them apart: here red has
// three bits, there it has two and the top bit is alpha.
const DDPIXELFORMAT k332 = HalFormat(8, 0xE0, 0x1C, 0x3);
const DDPIXELFORMAT k8Other = HalFormat(8, 0x60, 0x1C, 0x3, 0x80);
const DDPIXELFORMAT k24 = HalFormat(24, 0xFF0000, 0xFF00, 0xFF);
const DDPIXELFORMAT k32 = HalFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPIXELFORMAT k4 = HalFormat(4, 0, 0, 0);

// The result points at the live record, so a test can change it through this pointer. It is null
// for a surface that has no record.
SurfaceHwInfo* Info(HalSurface* s) {
    return SurfaceInfo(&s->lcl);
}

} // namespace

// 512-pixel codes first, then 32, 64, 128, 256; widened by 32 while more than three are needed.
TEST(Surfaces, SplitPartialProducts) {
    // Codes 1 to 5 stand for 32, 64, 128, 256 and 512 pixels. 800 is 512 + 32 + 256, hence 5, 1,
    // 4. 480 would need 32 + 64 + 128 + 256, one code too many, so it grows by 32 to 512 and takes
    // a single 5. A remainder below 32 is dropped: 1567 still counts as 1536, while 1568 needs a
    // fourth code and is reported as not found.
    struct Row {
        DWORD width;
        Codes codes;
        int found;
    } rows[] = {
        {640, {5, 3, 0}, 1},  {800, {5, 1, 4}, 1},  {1024, {5, 5, 0}, 1}, {1280, {5, 5, 4}, 1},
        {352, {1, 2, 4}, 1},  {480, {5, 0, 0}, 1},  {31, {0, 0, 0}, 1},   {0, {0, 0, 0}, 1},
        {1536, {5, 5, 5}, 1}, {1567, {5, 5, 5}, 1}, {1568, {5, 5, 5}, 0}, {4095, {5, 5, 5}, 0},
    };
    for (const Row& r : rows) {
        Codes got{};
        EXPECT_EQ(FindPartialProducts(r.width, got.c), r.found) << r.width;
        EXPECT_EQ(got, r.codes) << r.width;
        // This variant returns no verdict, so the codes must match even where the search failed:
        // 1568 still leaves 5, 5, 5.
        Codes split{};
        SplitPartialProducts(r.width, split.c);
        EXPECT_EQ(split, r.codes) << r.width;
    }
    // The first code sits in the lowest three bits and the second starts at bit 3, so 5 and 3 pack
    // to 5 + 24 = 29.
    DWORD codes[3] = {5, 3, 0};
    EXPECT_EQ(PackProducts(codes), 5u | 3u << 3);
}

TEST_F(CardTest, AnalyseSurfaceFormat) {
    // The depth code alone does not give the pixel size: 5:6:5 shares 0 with the 8-bit formats.
    // Likewise 24-bit and 32-bit surfaces get identical codes, although only the latter is
    // accepted as a texture further down.
    struct Row {
        const char* what;
        const DDPIXELFORMAT* format; // null: the display's 5:5:5
        DWORD depth, texel;
    } rows[] = {
        {"3:3:2", &k332, 0, 5},       {"other 8-bit", &k8Other, 0, 9}, {"5:5:5", &k555, 1, 1},
        {"5:6:5", &k565, 0, 0},       {"24-bit", &k24, 2, 0},          {"32-bit", &k32, 2, 0},
        {"display's", nullptr, 1, 1},
    };
    for (const Row& r : rows) {
        HalSurface* s = HalCallerNewSurface(64, 64, DDSCAPS_TEXTURE, r.format);
        s->gbl.ddpfSurface.dwRBitMask = 0x12345678; // never read for a surface without its own format
        // Replaces the junk mask for rows with their own format. Only the last row keeps it, and
        // there the masks must come from the screen's format instead.
        if (r.format) s->gbl.ddpfSurface = *r.format;
        SurfaceHwInfo info{};
        AnalyseSurfaceFormat(&info, &s->lcl);
        EXPECT_EQ(info.dwDepthCode, r.depth) << r.what;
        EXPECT_EQ(info.dwTexelFormat, r.texel) << r.what;
        const DDPIXELFORMAT& f = r.format ? *r.format : sd->ddpfScreen;
        EXPECT_EQ(info.adwColorMasks[0], f.dwRBitMask) << r.what;
        EXPECT_EQ(info.adwColorMasks[3], f.dwRGBAlphaBitMask) << r.what;
    }
    // The primary surface is the display's format whatever it carries; a format without RGB adds nothing.
    HalSurface* primary = HalCallerNewSurface(640, 480, DDSCAPS_PRIMARYSURFACE, &k332);
    SurfaceHwInfo info{};
    AnalyseSurfaceFormat(&info, &primary->lcl);
    // The 3:3:2 format it carries would have given 5.
    EXPECT_EQ(info.dwTexelFormat, 1u);
    DDPIXELFORMAT z = HalZFormat(16);
    HalSurface* zs = HalCallerNewSurface(64, 64, DDSCAPS_ZBUFFER, &z);
    SurfaceHwInfo none{};
    AnalyseSurfaceFormat(&none, &zs->lcl);
    EXPECT_EQ(none.adwColorMasks[0], 0u);
}

TEST_F(CardTest, CanCreateSurface) {
    // A flag is set only together with its field, so a row without a z depth or format looks like
    // a request that left it out.
    auto desc = [](DWORD caps, DWORD width, DWORD zDepth = 0, const DDPIXELFORMAT* pf = nullptr) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = width;
        d.dwHeight = 64;
        d.ddsCaps.dwCaps = caps;
        d.dwZBufferBitDepth = zDepth;
        if (zDepth) d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
        if (pf) d.ddpfPixelFormat = *pf, d.dwFlags |= DDSD_PIXELFORMAT;
        return d;
    };
    const DDPIXELFORMAT z16 = HalZFormat(16);
    // Texture widths are rounded up to 32 before the search. 1537 becomes 1568 and is refused,
    // although the search alone would drop the remainder and accept it. A 4-bit texture counts
    // half its width, so 3072 becomes 1536 and just fits.
    struct Row {
        const char* what;
        DDSURFACEDESC desc;
        BOOL different;
        HRESULT result;
    } rows[] = {
        {"16-bit z in video memory", desc(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 640, 16), FALSE, DD_OK},
        {"24-bit z anywhere", desc(DDSCAPS_ZBUFFER, 640, 24), FALSE, DD_OK},
        {"24-bit z in video memory", desc(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 640, 24), FALSE,
         DDERR_INVALIDPIXELFORMAT},
        {"a format of its own without RGB", desc(DDSCAPS_ZBUFFER, 640, 16, &z16), TRUE,
         DDERR_INVALIDPIXELFORMAT},
        {"an RGB format of its own", desc(DDSCAPS_OFFSCREENPLAIN, 640, 0, &k565), TRUE, DD_OK},
        {"a 5:5:5 texture", desc(DDSCAPS_TEXTURE, 256, 0, &k555), TRUE, DD_OK},
        {"an 8-bit texture", desc(DDSCAPS_TEXTURE, 256, 0, &k332), TRUE, DD_OK},
        {"a 32-bit texture", desc(DDSCAPS_TEXTURE, 256, 0, &k32), TRUE, DD_OK},
        // The texture unit reads no 24-bit texels and no 16-bit layout but 5:5:5.
        {"a 24-bit texture", desc(DDSCAPS_TEXTURE, 256, 0, &k24), TRUE, DDERR_INVALIDPIXELFORMAT},
        {"a 5:6:5 texture", desc(DDSCAPS_TEXTURE, 256, 0, &k565), TRUE, DDERR_INVALIDPIXELFORMAT},
        // The widest pitch with three codes is 1536.
        {"a texture 1536 wide", desc(DDSCAPS_TEXTURE, 1536), FALSE, DD_OK},
        {"a texture 1537 wide", desc(DDSCAPS_TEXTURE, 1537), FALSE, DDERR_INVALIDPIXELFORMAT},
        {"a 4-bit texture 3072 wide", desc(DDSCAPS_TEXTURE, 3072, 0, &k4), TRUE, DD_OK},
        {"a plain surface 2048 wide", desc(DDSCAPS_OFFSCREENPLAIN, 2048), FALSE, DD_OK},
    };
    for (const Row& r : rows) {
        // Starts at a value that no row expects, so a callback that leaves the result unwritten
        // fails the check.
        HRESULT rval = 1;
        EXPECT_EQ(CallCanCreateSurface(r.desc, r.different, &rval), 1) << r.what;
        EXPECT_EQ(rval, r.result) << r.what;
    }
}

// Textures get a pitch of three codes and a block of that pitch; others are DirectDraw's.
TEST_F(CardTest, CreateSurfacePlacesTexturesAndOwnZBuffers) {
    const DDPIXELFORMAT z16 = HalZFormat(16);
    // Codes count pixels and the pitch counts bytes. A 16-bit texture 100 wide is rounded up to
    // 128 pixels, code 3, which makes 256 bytes. The 4-bit one is halved to 50 and rounded up to
    // 64 single bytes, code 2.
    struct Row {
        const char* what;
        int width, height;
        DWORD caps;
        const DDPIXELFORMAT* format;
        DWORD pitch;
        Codes codes;
    } rows[] = {
        {"16-bit texture 100 wide", 100, 10, DDSCAPS_TEXTURE, nullptr, 256, {3, 0, 0}},
        {"4-bit texture, width halved", 100, 10, DDSCAPS_TEXTURE, &k4, 64, {2, 0, 0}},
        {"8-bit texture 480 wide", 480, 4, DDSCAPS_TEXTURE, &k332, 512, {5, 0, 0}},
        {"32-bit texture 64 wide", 64, 4, DDSCAPS_TEXTURE, &k32, 256, {2, 0, 0}},
        {"own 16-bit z-buffer 800 wide", 800, 6, DDSCAPS_ZBUFFER, &z16, 1600, {5, 1, 4}},
    };
    for (const Row& r : rows) {
        HalSurface* s = HalCallerNewSurface(r.width, r.height, r.caps, r.format);
        HRESULT rval = 1;
        EXPECT_EQ(CallCreateSurface(&s, 1, &rval), 1) << r.what;
        EXPECT_EQ(rval, DD_OK) << r.what;
        EXPECT_EQ(DWORD(s->gbl.lPitch), r.pitch) << r.what;
        // The block is requested as one line holding the whole surface: 256 x 10 = 2560 bytes for
        // the first row.
        EXPECT_EQ(s->gbl.dwBlockSizeX, r.pitch * DWORD(r.height)) << r.what;
        EXPECT_EQ(s->gbl.dwBlockSizeY, 1u) << r.what;
        EXPECT_EQ(s->cardBytes, r.pitch * DWORD(r.height)) << r.what;
        EXPECT_GE(s->cardOffset, DisplayDriverPrimaryBytes()) << r.what;
        EXPECT_EQ(s->cardOffset % 32, 0u) << r.what;
        ASSERT_NE(Info(s), nullptr) << r.what;
        Codes got = {
            {Info(s)->adwPitchProducts[0], Info(s)->adwPitchProducts[1], Info(s)->adwPitchProducts[2]}};
        EXPECT_EQ(got, r.codes) << r.what;
        EXPECT_TRUE(Info(s)->dwSurfFlags & SHI_PRODUCTS) << r.what;
    }
}

TEST_F(CardTest, SurfaceListsLeftToDirectDrawRecordsAndHeap) {
    // A primary and its back buffer: both get records with the codes of their width; DirectDraw
    // places them.
    HalSurface* list[2] = {HalCallerNewSurface(640, 480, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP),
                           HalCallerNewSurface(640, 480, DDSCAPS_FLIP)};
    HRESULT rval = 1;
    EXPECT_EQ(CallCreateSurface(list, 2, &rval), 0);
    EXPECT_EQ(rval, DD_OK);
    for (HalSurface* s : list) {
        ASSERT_NE(Info(s), nullptr);
        EXPECT_EQ(Info(s)->adwPitchProducts[0], 5u);
        EXPECT_EQ(Info(s)->adwPitchProducts[1], 3u);
        EXPECT_EQ(Info(s)->dwTexelFormat, 1u);
    }
    EXPECT_EQ(list[1]->cardOffset, DisplayDriverPrimaryBytes());

    // A surface created again over its record keeps it, cleared.
    SurfaceHwInfo* first = Info(list[1]);
    // Plants a flag that creation does not set, so that finding SHI_PRODUCTS alone afterwards
    // proves the record was cleared.
    first->dwSurfFlags |= SHI_KEY_SENT;
    // Taken while both records exist. Creating again must leave the count alone, and destroying
    // must lower it by exactly one.
    int blocks = DdkHeapLiveBlocks();
    CallCreateSurface(&list[1], 1, &rval);
    EXPECT_EQ(Info(list[1]), first);
    EXPECT_EQ(first->dwSurfFlags, SHI_PRODUCTS);
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks);

    // Destroying frees the record and leaves the memory to DirectDraw.
    EXPECT_EQ(CallDestroySurface(list[1], &rval), 0);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(list[1]->gbl.dwReserved1, 0u);
    EXPECT_EQ(DdkHeapLiveBlocks(), blocks - 1);

    // The heap running out part-way stops the list: the first surface has its record, nothing is placed.
    HalSurface* textures[3] = {HalCallerNewSurface(64, 64, DDSCAPS_TEXTURE),
                               HalCallerNewSurface(64, 64, DDSCAPS_TEXTURE),
                               HalCallerNewSurface(64, 64, DDSCAPS_TEXTURE)};
    // With this setting the first texture gets its record and the second does not; the third must
    // then be left without one too.
    DdkHeapFailAfter(2);
    EXPECT_EQ(CallCreateSurface(textures, 3, &rval), 0);
    EXPECT_EQ(rval, E_OUTOFMEMORY);
    EXPECT_NE(Info(textures[0]), nullptr);
    EXPECT_EQ(Info(textures[1]), nullptr);
    EXPECT_EQ(Info(textures[2]), nullptr);
    EXPECT_EQ(textures[0]->cardBytes, 0u);
    // Ends the forced failure so that it does not reach later allocations.
    DdkHeapFailAfter(0);
}

// A texture too wide for any pitch that reaches CreateSurface anyway is left to DirectDraw, not
// widened for ever; a screen that wide gets no context.
TEST_F(CardTest, WidthsWithoutAPitchAreRefused) {
    // 1600 is 1536 + 64, and widening only moves further from what three codes can reach.
    HalSurface* wide = HalCallerNewSurface(1600, 2, DDSCAPS_TEXTURE);
    HRESULT rval = 1;
    EXPECT_EQ(CallCreateSurface(&wide, 1, &rval), 0);
    EXPECT_EQ(rval, DD_OK);
    // The record itself exists; the clear flag marks that it holds no usable pitch codes.
    EXPECT_FALSE(Info(wide)->dwSurfFlags & SHI_PRODUCTS);

    for (int width : {1600, 1568}) {
        DisplayDriverSetMode(width, 600, 16);
        int blocks = DdkHeapLiveBlocks();
        Create(Target(), nullptr, 1, DDERR_UNSUPPORTED);
        // The refused context must give back whatever it allocated and leave no hardware context
        // bit set.
        EXPECT_EQ(DdkHeapLiveBlocks(), blocks) << width;
        EXPECT_EQ(sd->adwBlitState[kBlitStateHwContextBits], 0u) << width;
    }
    // The widest mode that three codes can express, 3 x 512, gets a context, and the refusals
    // before it have not used up the first handle.
    DisplayDriverSetMode(1536, 600, 16);
    EXPECT_EQ(Create(Target(), nullptr, 1), 1u);
}
