// Double buffering end to end: two frames drawn by Direct3D into the back buffer, cleared by the
// blitter and flipped through the callbacks; the picture the chip shows after each blank is the frame
// just flipped to.
#include "picturefixture.h"

namespace {

struct FlipPictures : PictureTest {
    HalSurface* front = nullptr; // the record DirectDraw holds for the shown surface; primary renders
    void SetUp() override {
        PictureTest::SetUp();
        // Past the render target and the z-buffer.
        front = HalCallerCardSurface(3 * kW * kH * 2, kW, kH, 16, DDSCAPS_FLIP | DDSCAPS_VIDEOMEMORY);
        ASSERT_GE(front->gbl.fpVidMem, z->gbl.fpVidMem + DWORD(kW * kH * 2));
    }
    const BYTE* Shown() {
        return DisplayDriverFrameBuffer() + ChipModelDisplayedBase() * 4 * sd->dwScreenBaseUnit;
    }
    WORD ShownPixel(int x, int y) {
        const BYTE* p = Shown() + (y * kW + x) * 2;
        return WORD(p[0] | p[1] << 8);
    }
    void Clear(WORD colour) {
        DDHAL_BLTDATA b =
            HalBltData(primary, {0, 0, kW, kH}, nullptr, {}, DDBLT_COLORFILL | DDBLT_WAIT, colour);
        ASSERT_EQ(CallBlt(b), 1);
        ASSERT_EQ(b.ddRVal, DD_OK);
    }
    // A solid square and a textured one, each frame in its own place.
    void Frame(float x, DWORD colour, DWORD texture) {
        States({{kTextureHandle, 0}});
        Square(x, 100, 80, 1, colour);
        States({{kTextureHandle, texture}});
        Square(x, 250, 80, 1);
    }
    void FlipAndWaitForTheBlank() {
        HRESULT rval;
        ASSERT_EQ(CallFlip(front, primary, &rval), 1);
        ASSERT_EQ(rval, DD_OK);
        DdkClockAdvance(kPerformanceFrequency / 60 + 1);
    }
};

TEST_F(FlipPictures, EachBlankShowsTheFrameJustFlippedTo) {
    const DWORD checker =
        Texture(16, 16, [](int x, int y) { return WORD((x / 4 + y / 4) % 2 ? 0x7FFF : 0x001F); });
    const WORD background = 0x0842, red = 0x7C00, green = 0x03E0;

    Clear(background);
    Frame(100, 0xFFFF0000, checker);
    const DWORD firstMemory = primary->gbl.fpVidMem;
    FlipAndWaitForTheBlank();
    EXPECT_EQ(front->gbl.fpVidMem, firstMemory); // the records were exchanged
    EXPECT_EQ(ShownPixel(140, 140), red);
    EXPECT_EQ(ShownPixel(101, 251), 0x001F);
    EXPECT_EQ(ShownPixel(122, 252), 0x7FFF);
    EXPECT_EQ(ShownPixel(400, 140), background);
    WriteShot("flip_frame1", Shown(), kW, kH, kW * 2);

    // The next frame goes to the other buffer; its first primitive sends the new target base first.
    Clear(background);
    States({{kTextureHandle, 0}});
    ChipModelClearTrace();
    Square(400, 100, 80, 1, 0xFF00FF00);
    // The owner's restore writes registers directly; the first word through the FIFO is the base.
    const ChipWrite* first = nullptr;
    for (const ChipWrite& w : ChipModelTrace())
        if (!w.direct && !first) first = &w;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, kTagTargetBase);
    EXPECT_EQ(first->value, (primary->gbl.fpVidMem - sd->dwFrameBufferBase) / 2);
    States({{kTextureHandle, checker}});
    Square(400, 250, 80, 1);
    HRESULT rval;
    ASSERT_EQ(CallFlip(front, primary, &rval), 1);
    ASSERT_EQ(rval, DD_OK);
    EXPECT_EQ(ShownPixel(140, 140), red); // until the blank the first frame stays
    DdkClockAdvance(kPerformanceFrequency / 60 + 1);
    EXPECT_EQ(ShownPixel(440, 140), green);
    EXPECT_EQ(ShownPixel(140, 140), background);
    EXPECT_EQ(ShownPixel(401, 251), 0x001F);
    WriteShot("flip_frame2", Shown(), kW, kH, kW * 2);
}

} // namespace
