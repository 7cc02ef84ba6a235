// The blitter's register programs: widths, alignment, fills on each side of the fill boundary, the
// keyed copy, the mode cache and which blits the driver takes.
#include "carddriver/blitter.h"
#include "carddriver/chipowner.h"
#include "driverfixture.h"

namespace {

constexpr int kW = 640, kH = 480;

// The card is started here at 16 bits, but a case can call Start again to move to another depth.
// Surfaces must be made after that call: their byte offsets and pixel sizes come from bpp at the
// moment they are created.
struct BlitTest : FreshCard {
    SharedDriverData* sd = nullptr;
    int bpp = 16;
    void Start(int bits) {
        // sd is null only before the first start, so SetUp does not stop a card that was never
        // started, while a later Start stops the running one first.
        if (sd) StopCard();
        bpp = bits;
        sd = StartCard(kW, kH, bits);
    }
    void SetUp() override {
        FreshCard::SetUp();
        Start(16);
    }
    void TearDown() override { StopCard(); }
    DWORD Bytes() const { return DWORD(bpp / 8); }
    HalSurface* Primary() { return HalCallerCardSurface(0, kW, kH, bpp, DDSCAPS_PRIMARYSURFACE); }
    // An off-screen surface after the displayed one, at or above the fill boundary.
    HalSurface* Offscreen(int width = kW, int height = 64, int bits = 0, DWORD extra = 0) {
        // The offset is in bytes, so it moves with the depth: 640 x 480 at 16 bits puts the
        // surface at 614400, the first byte after the displayed one. extra moves it further on, so
        // that several surfaces need not overlap.
        HalSurface* s = HalCallerCardSurface(DWORD(kW * kH) * Bytes() + extra, width, height,
                                             bits ? bits : bpp, DDSCAPS_OFFSCREENPLAIN);
        // Only a surface given its own pixel size is marked as having its own format; otherwise it
        // goes by the display's.
        if (bits) s->gbl.dwGlobalFlags |= DDRAWISURFGBL_OWNFORMAT;
        return s;
    }
    // The last value written directly to a tag since the trace was cleared, or -1.
    static long long Last(int tag) {
        // The type is wider than a register, so that -1 for "not written" stays different from a
        // written 0xFFFFFFFF, which a whiteness fill sends.
        long long v = -1;
        for (const ChipWrite& w : ChipModelTrace())
            if (w.tag == tag && w.direct) v = w.value;
        return v;
    }
    static int Writes(int tag) {
        int n = 0;
        // Counts direct and packet writes alike, where Last looks at direct ones only.
        for (const ChipWrite& w : ChipModelTrace()) n += w.tag == tag;
        return n;
    }
    // InitBlitRegisters runs: its first two writes, which no owner's restore writes in a row.
    static int InitRuns() {
        const auto& t = ChipModelTrace();
        int n = 0;
        // The bound is written as i + 1 < size because size() - 1 would wrap round on an empty
        // trace.
        for (size_t i = 0; i + 1 < t.size(); i++) n += t[i].tag == 338 && t[i + 1].tag == 305;
        return n;
    }
    // Clearing the trace first makes Last, Writes and InitRuns speak of this one blit. The data is
    // taken by value, so the driver's result is visible to the caller only through rval.
    int Blt(DDHAL_BLTDATA d, HRESULT* rval = nullptr) {
        ChipModelClearTrace();
        int answer = CallBlt(d);
        if (rval) *rval = d.ddRVal;
        EXPECT_EQ(ChipModelOverflows(), 0);
        return answer;
    }
};

TEST(BltWidth, TableBoundaries) {
    struct Case {
        DWORD width, code, rounded;
    };
    // Each step of the table is tried just below and exactly on its width: 447 still rounds down
    // to 416, 448 stays 448. Below 32 both results are 0, and widths past 1536 stay at the last
    // entry.
    const Case cases[] = {{0, 0, 0},          {31, 0, 0},          {32, 0x001, 32},     {63, 0x001, 32},
                          {447, 0x05C, 416},  {448, 0x09C, 448},   {511, 0x09C, 448},   {512, 0x0DC, 512},
                          {1000, 0x0E5, 896}, {1535, 0x12D, 1280}, {1536, 0x16D, 1536}, {9999, 0x16D, 1536},
                          {320, 0x09B, 320},  {640, 0x0E4, 640},   {800, 0x065, 800},   {1024, 0x125, 1024}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetBltWidthCode(c.width), c.code) << c.width;
        EXPECT_EQ(RoundBltWidth(c.width), c.rounded) << c.width;
    }
}

TEST_F(BlitTest, CopyCarriesTheAlignmentDifferenceAndAnExtraWord) {
    struct Case {
        int bits;
        LONG srcLeft, destLeft, width;
        DWORD align, extra;
    };
    const Case cases[] = {
        {8, 1, 3, 10, 2, 1}, {8, 3, 1, 10, 6, 1}, {8, 4, 8, 8, 0, 0},  {16, 1, 2, 6, 7, 1},
        {16, 2, 5, 4, 1, 1}, {16, 2, 4, 6, 0, 0}, {32, 3, 7, 5, 0, 0},
    };
    for (const Case& c : cases) {
        Start(c.bits);
        HalSurface* src = Offscreen();
        HalSurface* dest = Primary();
        const RECT d{c.destLeft, 10, c.destLeft + c.width, 14}, r{c.srcLeft, 20, c.srcLeft + c.width, 24};
        HRESULT rval;
        ASSERT_EQ(Blt(HalBltData(dest, d, src, r, DDBLT_ROP, SRCCOPY), &rval), 1);
        EXPECT_EQ(rval, DD_OK);
        // For 8, 16 and 32 bits s is 0, 1 and 2. The shift w from pixels to 32-bit words is then
        // 2, 1 and 0, and the mask m of a pixel's place within its word is 3, 1 and 0.
        const DWORD s = DWORD(c.bits) / 16, w = 2 - s, m = 3u >> s;
        // The field is the destination's place in its word less the source's, modulo 8. At 8 bits,
        // source 1 and destination 3 give 2; source 3 and destination 1 give -2, stored as 6.
        EXPECT_EQ(Last(336) >> 20 & 7, c.align) << c.bits << " " << c.srcLeft;
        // The mask removes bits 20 to 22, the alignment checked above. 0x0E4 is the width code of
        // a 640 pixel pitch.
        EXPECT_EQ(Last(336) & 0xFF8FFFFF, 0x80200u | 0x0E4) << c.bits;
        EXPECT_EQ(Last(0), (DWORD(d.left) >> w) << 16);
        // The right edge is rounded up to whole words, and one more is added whenever the
        // alignments differ. At 8 bits, left 3 and width 10 end at 13: (13 + 3) >> 2 is 4, plus 1
        // makes 5.
        EXPECT_EQ(Last(2), (((DWORD(d.right) + m) >> w) + c.extra) << 16) << c.bits << " " << c.srcLeft;
        // Tags 0 and 2 count whole words, so the exact pixel edges go out separately in tag 42.
        EXPECT_EQ(Last(42), DWORD(d.left) << 16 | DWORD(d.right));
        EXPECT_EQ(Last(4), 10u << 16);
        EXPECT_EQ(Last(6), 4u);
        EXPECT_EQ(Last(347), s);
        EXPECT_EQ(Last(342), 0u);
        // The distance from destination to source in pixels, with both left edges rounded down to
        // a word: ten lines down plus the source surface's start. For 16 bits with source 2 and
        // destination 5 it is 6400 + 307200 - 4 + 2 = 313598.
        const DWORD delta = 10 * kW + DWORD(kW * kH) - (DWORD(d.left) & ~m) + (DWORD(r.left) & ~m);
        EXPECT_EQ(Last(337), delta) << c.bits;
        EXPECT_EQ(Last(7), 0x40);
    }
}

// A source before the destination in memory: the offsets' difference is negative in pixels, not the
// byte difference wrapped and then shifted.
TEST_F(BlitTest, CopyFromASourceAtALowerOffset) {
    struct Case {
        int bits;
        DWORD delta;
    };
    // Source (1, 20) on the primary, destination (5, 10) on a surface 640 x 480 pixels after it: 10
    // lines down, 307200 pixels back, less the destination's word column and plus the source's.
    const Case cases[] = {
        {8, 10 * 640 - 307200u - 4 + 0}, {16, 10 * 640 - 307200u - 4 + 0}, {32, 10 * 640 - 307200u - 5 + 1}};
    for (const Case& c : cases) {
        Start(c.bits);
        HalSurface* src = Primary();
        HalSurface* dest = Offscreen();
        const RECT d{5, 10, 21, 14}, r{1, 20, 17, 24};
        HRESULT rval;
        ASSERT_EQ(Blt(HalBltData(dest, d, src, r, DDBLT_ROP, SRCCOPY), &rval), 1);
        EXPECT_EQ(rval, DD_OK);
        EXPECT_EQ(Last(337), c.delta) << c.bits;
        // The destination's base is also in pixels, so it is 307200 at each depth although the
        // byte offset differs.
        EXPECT_EQ(Last(342), DWORD(kW * kH)) << c.bits;
    }
}

TEST_F(BlitTest, InitBlitRegistersWritesItsNineteenRegisters) {
    ChipModelSetTightFifo(1);
    ChipModelClearTrace();
    const int reads = ChipModelFreeReads();
    InitBlitRegisters();
    // The whole sequence is compared, so an added, missing or reordered write fails as well as a
    // wrong value.
    const std::vector<TraceWord> expected = {
        {338, 0, true}, {305, 0, true},        {308, 0, true},        {304, 0, true},     {272, 0, true},
        {280, 0, true}, {252, 0, true},        {258, 0, true},        {179, 3, true},     {113, 0, true},
        {116, 0, true}, {118, 0x100000, true}, {114, 0x100000, true}, {117, 0, true},     {343, 1, true},
        {261, 0, true}, {1, 0, true},          {3, 0, true},          {5, 0x10000, true},
    };
    EXPECT_EQ(Trace(), expected);
    // Waits for 8, 7, 2 and 3 entries, each climbing from none free.
    EXPECT_EQ(ChipModelFreeReads() - reads, 9 + 8 + 3 + 4);
    EXPECT_EQ(ChipModelOverflows(), 0);
}

TEST_F(BlitTest, FillsReplicateTheColourOnEachSideOfTheFillBoundary) {
    struct Case {
        int bits;
        bool offscreen;
        DWORD colour, word, command;
    };
    // The colour is repeated until it fills 32 bits: four times at 8 bits, twice at 16, once at
    // 32. Off-screen fills use the same command at each depth, while those on the displayed
    // surface have one for each depth.
    const Case cases[] = {
        {8, true, 0xAB, 0xABABABAB, 0x40},        {8, false, 0xAB, 0xABABABAB, 0x68},
        {16, true, 0x1234, 0x12341234, 0x40},     {16, false, 0x1234, 0x12341234, 0x58},
        {32, true, 0x00FF8040, 0x00FF8040, 0x40}, {32, false, 0x00FF8040, 0x00FF8040, 0x48},
    };
    for (const Case& c : cases) {
        Start(c.bits);
        HalSurface* dest = c.offscreen ? Offscreen() : Primary();
        ASSERT_EQ(Blt(HalBltData(dest, {5, 2, 21, 9}, nullptr, {}, DDBLT_COLORFILL, c.colour)), 1);
        EXPECT_EQ(Last(7), c.command) << c.bits << c.offscreen;
        // The two kinds of fill take their colour from different registers, 262 off-screen and 345
        // for the direct one.
        EXPECT_EQ(Last(c.offscreen ? 262 : 345), c.word) << c.bits << c.offscreen;
        EXPECT_EQ(Last(342), c.offscreen ? DWORD(kW * kH) : 0u);
        EXPECT_EQ(Last(6), 7u);
        // The left edge's place within its word goes into bits 20 and up for off-screen fills.
        // Left 5 gives 1 at 8 and 16 bits and 0 at 32, so tag 336 is 0x1800E4 or 0x800E4.
        const DWORD m = 3u >> (DWORD(c.bits) / 16);
        if (c.offscreen) {
            EXPECT_EQ(Last(336), 0x0E4 | (5 & m) << 20 | 0x80000) << c.bits;
            EXPECT_EQ(Last(261), 0x20); // the fill mode loaded
        } else {
            EXPECT_EQ(Last(336), 0x0E4u);
            // The direct fill sends its edges as plain pixels at each depth, not as words like the
            // unkeyed copy.
            EXPECT_EQ(Last(0), 5u << 16);
            EXPECT_EQ(Last(2), 21u << 16);
            EXPECT_EQ(Last(42), 0);
        }
    }
}

TEST_F(BlitTest, KeyedCopyWords) {
    struct Case {
        int bits;
        DWORD key, sent, format, destSize;
    };
    // A 16-bit key is spread to 32 bits as 1-5-5-5: each five-bit part is moved to the top of its
    // byte, so 0x7C00, with 31 in its highest part, becomes 0x00F80000. In 0x801F the top bit goes
    // to bit 31. The 8 and 32-bit keys are sent unchanged.
    const Case cases[] = {{16, 0x7C00, 0x00F80000, 1, 0x5},
                          {16, 0x801F, 0x800000F8, 1, 0x5},
                          {8, 0x3C, 0x3C, 0xE, 0x39},
                          {32, 0x00123456, 0x00123456, 0, 0x1}};
    for (const Case& c : cases) {
        Start(c.bits);
        HalSurface* src = Offscreen(700, 32); // a pitch the width table rounds down
        HalSurface* dest = Primary();
        DDHAL_BLTDATA d =
            HalBltData(dest, {8, 4, 40, 20}, src, {3, 5, 35, 21}, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, SRCCOPY);
        // Both ends of the key range are the same, so a single colour is keyed out.
        d.bltFX.ddckSrcColorkey = {c.key, c.key};
        ASSERT_EQ(Blt(d), 1);
        const DWORD ss = DWORD(c.bits) / 16;
        EXPECT_EQ(Last(180), c.sent) << c.bits;
        EXPECT_EQ(Last(178), c.format);
        EXPECT_EQ(Last(259), c.destSize);
        EXPECT_EQ(Last(177), 0x05Du | ss << 19); // 700 rounds to 672
        // What the rounding dropped from the pitch, 700 - 672 = 28 pixels, is sent here.
        EXPECT_EQ(Last(115), 28u << 20);
        // The source address uses the true pitch, not the rounded one: 5 lines of 700, the
        // surface's start at 307200 and column 3 make pixel 310703.
        EXPECT_EQ(Last(176), 700u * 5 + DWORD(kW * kH) + 3);
        EXPECT_EQ(Last(342), 0u);
        EXPECT_EQ(Last(336), 0x0E4u);
        EXPECT_EQ(Last(0), 8u << 16);
        EXPECT_EQ(Last(2), 40u << 16);
        EXPECT_EQ(Last(4), 4u << 16);
        EXPECT_EQ(Last(6), 16u);
        EXPECT_EQ(Last(7), 0x2040);
        EXPECT_EQ(Last(112), 1);
        EXPECT_EQ(Last(208), 7);
        EXPECT_EQ(Last(206), 0x15401);
    }
}

TEST_F(BlitTest, ModeCacheAcrossBlitsOwnersAndDriverInit) {
    HalSurface* src = Offscreen();
    HalSurface* dest = Primary();
    // The extra 81920 bytes are the size of src at 16 bits, so this surface begins where src ends.
    HalSurface* off = Offscreen(kW, 64, 0, DWORD(kW) * 64 * 2);
    auto copy = [&] { return Blt(HalBltData(dest, {0, 0, 8, 8}, src, {0, 0, 8, 8}, DDBLT_ROP, SRCCOPY)); };
    auto fill = [&] { return Blt(HalBltData(off, {0, 0, 8, 8}, nullptr, {}, DDBLT_COLORFILL, 7)); };
    // A reference into the shared data, so each check below reads the value as the driver last
    // left it.
    DWORD& mode = sd->adwBlitState[kBlitStateBlitMode];

    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(InitRuns(), 1); // the first claim runs InitBlitRegisters
    EXPECT_EQ(Last(118), 0x100000);
    EXPECT_EQ(Writes(112), 1); // the copy mode loaded
    EXPECT_EQ(mode, BLIT_MODE_COPY);
    EXPECT_EQ(sd->adwBlitState[kBlitStateRegsReady], 1u);

    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(Writes(112), 0);
    EXPECT_EQ(InitRuns(), 0);

    ASSERT_EQ(fill(), 1);
    EXPECT_EQ(Last(261), 0x20);
    EXPECT_EQ(mode, BLIT_MODE_FILL);
    ASSERT_EQ(fill(), 1);
    EXPECT_EQ(Writes(261), 0);

    // Another owner in between: the mode is unknown again, the registers set once are kept.
    EXPECT_EQ(SwitchChipOwner(OWNER_D3D), 1);
    ASSERT_EQ(fill(), 1);
    EXPECT_EQ(Last(261), 0x20);
    EXPECT_EQ(InitRuns(), 0);
    EXPECT_EQ(SwitchChipOwner(OWNER_D3D), 1);
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    EXPECT_EQ(mode, BLIT_MODE_FILL); // a switch by itself leaves the cache
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(Writes(112), 1);

    // A direct fill leaves the mode unknown.
    ASSERT_EQ(Blt(HalBltData(dest, {0, 0, 8, 8}, nullptr, {}, DDBLT_COLORFILL, 7)), 1);
    EXPECT_EQ(mode, BLIT_MODE_INVALID);

    // A new DriverInit: the next claim sets the blit registers up again.
    DisplayDriverSetMode(kW, kH, 16);
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(InitRuns(), 1);
}

// Raster operations the card does not draw are DirectDraw's to emulate or refuse: never reported done.
TEST_F(BlitTest, RasterOperationsTheCardCannotDrawGoBackToDirectDraw) {
    HalSurface* src = Offscreen();
    HalSurface* dest = Primary();
    const RECT a{4, 4, 20, 12};
    const DWORD rops[] = {0x00EE0086, 0x00550009, 0x005A0049, 0x00330008, 0x008800C6};
    for (DWORD rop : rops)
        for (DWORD wait : {0u, DWORD(DDBLT_WAIT)}) {
            // Each operation is tried with and without DDBLT_WAIT, since a wait for the chip would
            // also need it claimed.
            HRESULT rval;
            EXPECT_EQ(Blt(HalBltData(dest, a, src, a, DDBLT_ROP | wait, rop), &rval), DDHAL_DRIVER_NOTHANDLED)
                << std::hex << rop;
            EXPECT_NE(rval, DD_OK) << std::hex << rop;
            EXPECT_TRUE(ChipModelTrace().empty()) << std::hex << rop; // not even a claim of the chip
        }
}

TEST_F(BlitTest, WhichBlitsTheDriverTakes) {
    HalSurface* src = Offscreen();
    HalSurface* dest = Primary();
    // Its pitch is 320 pixels against the destination's 640, which is what gets the "copy between
    // pitches" row refused.
    HalSurface* narrow = Offscreen(320, 32, 0, DWORD(kW) * 64 * 2);
    const RECT a{4, 4, 20, 12};
    struct Case {
        const char* name;
        HalSurface* source;
        RECT rect;
        // rop holds the raster operation, or the colour for a plain DDBLT_COLORFILL: 0x0421 comes
        // out doubled as 0x04210421. With both flags set it is read as the operation.
        DWORD flags, rop;
        int answer;
        HRESULT rval;
        long long command, colour; // tag 7 and the direct fill's colour, -1: not written
    };
    const Case cases[] = {
        {"copy", src, a, DDBLT_ROP, SRCCOPY, 1, DD_OK, 0x40, -1},
        {"keyed", src, a, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, SRCCOPY, 1, DD_OK, 0x2040, -1},
        {"blackness", nullptr, a, DDBLT_ROP, BLACKNESS, 1, DD_OK, 0x58, 0},
        {"whiteness", nullptr, a, DDBLT_ROP, WHITENESS, 1, DD_OK, 0x58, 0xFFFFFFFF},
        {"colour fill", nullptr, a, DDBLT_COLORFILL, 0x0421, 1, DD_OK, 0x58, 0x04210421},
        {"rop wins over fill", nullptr, a, DDBLT_ROP | DDBLT_COLORFILL, BLACKNESS, 1, DD_OK, 0x58, 0},
        {"other rop", src, a, DDBLT_ROP, 0x005A0049, 0, 1, -1, -1},
        {"no rop, no fill", src, a, 0, 0, 0, 1, -1, -1},
        {"copy without a source", nullptr, a, DDBLT_ROP, SRCCOPY, 0, 1, -1, -1},
        {"copy between pitches", narrow, a, DDBLT_ROP, SRCCOPY, 0, 1, -1, -1},
        {"empty", src, {4, 4, 4, 12}, DDBLT_ROP, SRCCOPY, 1, DD_OK, -1, -1},
        {"inverted", nullptr, {20, 12, 4, 4}, DDBLT_COLORFILL, 5, 1, DD_OK, -1, -1},
    };
    for (const Case& c : cases) {
        HRESULT rval;
        // An empty or inverted rectangle counts as done: the answer is 1 with DD_OK, but no
        // command is written. Refused rows answer 0 and their result is not DD_OK.
        EXPECT_EQ(Blt(HalBltData(dest, c.rect, c.source, a, c.flags, c.rop), &rval), c.answer) << c.name;
        EXPECT_EQ(rval, c.rval) << c.name;
        EXPECT_EQ(Last(7), c.command) << c.name;
        EXPECT_EQ(Last(345), c.colour) << c.name;
        // Tag 392 is what SyncChip writes, so without DDBLT_WAIT no blit may wait for the chip to
        // drain.
        EXPECT_EQ(Writes(392), 0) << c.name;
    }
    // With DDBLT_WAIT a drawn blit returns after the chip drained, an undrawn one at once.
    EXPECT_EQ(Blt(HalBltData(dest, a, src, a, DDBLT_ROP | DDBLT_WAIT, SRCCOPY)), 1);
    EXPECT_EQ(Writes(392), 1);
    EXPECT_EQ(Blt(HalBltData(dest, {4, 4, 4, 4}, src, a, DDBLT_ROP | DDBLT_WAIT, SRCCOPY)), 1);
    EXPECT_EQ(Writes(392), 0);
}

} // namespace
