// Fonts made from font files written by the sample-disc builder: kerning, the name-strip spacing,
// line breaking of the blit and overlay forms, both blit colour modes (the colour mode through the
// front end's hook, the keyed mode in pixels), fitted text, overlay positions and refused files.
#include "game/engine/display/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/engine/core/heap.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/textures.h"
#include "tests/game/fixtures/scene_fixture.h"
#include "tools/makedisc/fontwriter.h"

namespace {

// Glyphs 'A' and 'V' and 'W' of width 10 in a 64x16 picture: ink (index 1) with a one-pixel hole
// at (2, 2) of each glyph.
FontSpec SmallFont() {
    FontSpec f;
    f.lineHeight = 12;
    f.spaceWidth = 4;
    f.letterSpacing = 1;
    f.picture = MakeBmpPicture(64, 16, 8, {0x000000, 0xFFFFFF}, [](int x, int y) {
        const int gx = x % 16;
        return uint32_t(x < 48 && gx < 10 && y < 12 && !(gx == 2 && y == 2));
    });
    f.glyphs = {{'A', 0, 0, 10, 12}, {'V', 16, 0, 10, 12}, {'W', 32, 0, 10, 12}};
    return f;
}

struct HookCall {
    SurfaceRecord *source, *target;
    Rect16 sourceRect, targetRect;
    const uint8_t* table;
    int32_t colour, unused;
};
std::vector<HookCall> gHookCalls;
int32_t RecordMaskBlend(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                        const Rect16* targetRect, const uint8_t* table, int32_t colour, int32_t unused) {
    gHookCalls.push_back({source, target, *sourceRect, *targetRect, table, colour, unused});
    return 1;
}
const uint8_t kBlendTable[4] = {1, 2, 3, 4};
const uint8_t* gTestBlendTable = kBlendTable;

class Fonts : public SceneMachine {
protected:
    void SetUp() override {
        SceneMachine::SetUp();
        DisableKerning();
        EndPlateText();
        SetTwoToneFontNext(0);
        gHookCalls.clear();
        SetFontMaskBlend(nullptr, nullptr);
    }
    // The renderer on a 640x480 16-bit display of a 3D card.
    void Open640() {
        if (GetDisplayCleanupLevel() > 0) LeaveExclusiveMode();
        ResetDisplayModule();
        ResetDisplayDeviceCache();
        PlatformDDrawReset();
        PlatformD3DReset();
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        StandardModes(m.aDrivers[0], 16);
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, 2, nullptr, 0, 0, 60, 0), 1);
        ASSERT_EQ(gpDisplayState->nWidth, 640);
        InitRenderer3D();
        CreateBlitFontBank(4);
        CreateOverlayFontBank(4);
    }
    Font* Blit(const FontSpec& spec) {
        const std::vector<uint8_t> file = EncodeFontFile(spec);
        Font* f = AddBlitFont(file.data(), uint32_t(file.size()));
        EXPECT_NE(f, nullptr);
        return f;
    }
    SurfaceRecord* Target(uint8_t red, uint8_t green, uint8_t blue) {
        SurfaceRecord* t = CreateSurfaceRecord(200, 100, 16, SURFACE_SYSTEM);
        EXPECT_NE(t, nullptr);
        const uint8_t rgb[3] = {red, green, blue};
        FillSurfaceRect(t, &t->Rect, rgb);
        return t;
    }
};

TEST_F(Fonts, KerningTakesTheSmallestSumLessTwo) {
    Open640();
    struct Case {
        int8_t v[3], a[3];
        int32_t kerning;
    } cases[] = {
        {{1, 4, 4}, {0, 0, 0}, 1},   // smallest sum 1
        {{3, 4, 9}, {2, 2, 2}, 3},   // 5 gives 3
        {{2, 2, 2}, {0, 0, 0}, 0},   // 2 gives 0
        {{-1, 3, 0}, {0, 0, 0}, -1}, // below 2 as it is
    };
    for (const Case& c : cases) {
        FontSpec spec = SmallFont();
        std::copy(c.v, c.v + 3, spec.glyphs[1].after);
        std::copy(c.a, c.a + 3, spec.glyphs[0].before);
        Font* f = Blit(spec);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(GetKerning(f, 'A', 'V'), c.kerning);
        EXPECT_EQ(GetKerning(f, ' ', 'V'), 0);
        EXPECT_EQ(GetKerning(f, 'A', '?'), 0);
        EnableKerning();
        EXPECT_EQ(MeasureBlitText("AV", f), 22 - c.kerning);
        DisableKerning();
        EXPECT_EQ(MeasureBlitText("AV", f), 22);
        UnwindCleanups(1);
        CreateBlitFontBank(4);
    }
}

TEST_F(Fonts, NameStripSpacingByNameLength) {
    Open640();
    Font* f = Blit(SmallFont());
    struct Case {
        int32_t length, extra;
    } cases[] = {{3, 6}, {6, 6}, {7, 5}, {8, 4}, {9, 3}, {12, 3}};
    for (const Case& c : cases) {
        BeginPlateText(c.length);
        EXPECT_EQ(MeasureBlitText("AA A", f), 2 * (11 + c.extra) + 4 + 11 + c.extra) << c.length;
        EXPECT_EQ(MeasureOverlayText("AA A", f), 37) << c.length;
    }
    EndPlateText();
}

// Overlay glyphs are queued opaque in grey 200 for a colour above 0 and for -1, and dimmed ones in
// grey 50.
TEST_F(Fonts, OverlayGlyphsAreBrightOrDimGrey) {
    Open640();
    const std::vector<uint8_t> file = EncodeFontFile(SmallFont());
    std::vector<uint8_t> copy = file;
    Font* overlay = AddOverlayFont(copy.data(), uint32_t(copy.size()));
    ASSERT_NE(overlay, nullptr);
    const struct {
        int32_t colour;
        uint8_t grey;
    } kCases[] = {{1, 200}, {97, 200}, {-1, 200}, {0, 50}, {-2, 50}};
    for (const auto& c : kCases) {
        InitOverlayQueues();
        DrawOverlayTextLine(0, 0, "A", overlay, nullptr, c.colour);
        ASSERT_EQ(GetNearSpriteCount(), 1) << c.colour;
        const SpriteEntry* s = GetNearSprite(0);
        EXPECT_EQ(s->byRed, c.grey) << c.colour;
        EXPECT_EQ(s->byGreen, c.grey) << c.colour;
        EXPECT_EQ(s->byBlue, c.grey) << c.colour;
        EXPECT_EQ(s->byAlpha, 255) << c.colour;
    }
}

TEST_F(Fonts, CaretBreaksTheBlitFormOnlyAndWideTextsBreakAtTheLastFittingBlank) {
    Open640();
    Font* blit = Blit(SmallFont());
    const std::vector<uint8_t> file = EncodeFontFile(SmallFont());
    std::vector<uint8_t> copy = file;
    Font* overlay = AddOverlayFont(copy.data(), uint32_t(copy.size()));
    ASSERT_NE(overlay, nullptr);
    SurfaceRecord* target = Target(0, 0, 0);
    InitOverlayQueues();

    EXPECT_EQ(DrawBlitText(0, 0, "AV^WA", blit, target, 300), 2 * 15);
    EXPECT_EQ(gFonts.widestTextLine, 22);
    // The second line starts at the left edge below the first.
    EXPECT_NE(PlatformSurfacePixel(target->pSurface, 0, 15), 0u);
    EXPECT_EQ(DrawOverlayTextPixels(0, 0, "AV^WA", overlay, nullptr, 1), 15);
    EXPECT_EQ(GetNearSpriteCount(), 4);
    EXPECT_EQ(gFonts.widestTextLine, 4 * 11 + 4);
    // A text ending in '^' ends with an empty line.
    EXPECT_EQ(DrawBlitText(0, 0, "AV^", blit, target, 300), 2 * 15);

    // Words of 20 glyphs are 220 pixels: two fit in 640 with their blank, three do not.
    const std::string word(20, 'A');
    const std::string text = word + " " + word + " " + word + " " + word;
    EXPECT_EQ(DrawOverlayTextPixels(0, 0, text.c_str(), overlay, nullptr, 1), 2 * 15);
    EXPECT_EQ(gFonts.widestTextLine, 2 * 220 + 4);
    // A word wider than the display gets a line of its own.
    const std::string wide(70, 'W');
    EXPECT_EQ(DrawOverlayTextPixels(0, 0, ("A " + wide + " A").c_str(), overlay, nullptr, 1), 3 * 15);
    // A text far longer than a line buffer breaks all the same: 40 words of 44 pixels, 13 a line.
    std::string longText;
    for (int i = 0; i < 40; i++) longText += "AAAA ";
    EXPECT_EQ(DrawBlitText(0, 0, longText.c_str(), blit, target, 300), 4 * 15);
    EXPECT_EQ(gFonts.widestTextLine, 13 * 44 + 12 * 4);
}

TEST_F(Fonts, ColourModeGoesThroughTheFrontEndsHookAndKeyedModeBlitsWithBlackClear) {
    Open640();
    Font* f = Blit(SmallFont());
    SurfaceRecord* target = Target(255, 0, 0);
    // Without the hook the colour mode draws nothing.
    DrawBlitTextLine(5, 6, "AV", f, target, 7);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 5, 6), 0xF800u);
    SetFontMaskBlend(RecordMaskBlend, &gTestBlendTable);
    EXPECT_EQ(DrawBlitTextLine(5, 6, "AV", f, target, 7), 6 + 15);
    ASSERT_EQ(gHookCalls.size(), 2u);
    const HookCall& v = gHookCalls[1];
    EXPECT_EQ(v.source, f->pSurface);
    EXPECT_EQ(v.target, target);
    EXPECT_EQ((std::vector<int>{v.sourceRect.x, v.sourceRect.y, v.sourceRect.width, v.sourceRect.height}),
              (std::vector<int>{16, 0, 10, 12}));
    EXPECT_EQ((std::vector<int>{v.targetRect.x, v.targetRect.y, v.targetRect.width, v.targetRect.height}),
              (std::vector<int>{16, 6, 10, 12}));
    EXPECT_EQ(v.table, kBlendTable);
    EXPECT_EQ(v.colour, 7);
    EXPECT_EQ(v.unused, 1);

    // Keyed: ink white, the glyph's black hole and its surroundings keep the target's red.
    gHookCalls.clear();
    DrawBlitTextLine(5, 6, "A", f, target, 256);
    EXPECT_TRUE(gHookCalls.empty());
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 5, 6), 0xFFFFu);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 7, 8), 0xF800u);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 14, 17), 0xFFFFu);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 15, 6), 0xF800u);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 5, 18), 0xF800u);
}

TEST_F(Fonts, FittedTextNarrowsTheSecondFontAndRestoresIt) {
    Open640();
    Font* wide = Blit(SmallFont());
    Font* narrow = Blit(SmallFont());
    SurfaceRecord* target = Target(0, 0, 0);
    // "AAAA AAAA" measures 92 in both fonts; in 82 pixels each step takes 9.
    EXPECT_EQ(DrawBlitTextFitted(0, 82, 0, "AAAA AAAA", wide, narrow, target, 300, 0), 4);
    EXPECT_EQ(narrow->Header.nLetterSpacing, 1);
    EXPECT_EQ(narrow->Header.nSpaceWidth, 4);
    EXPECT_EQ(wide->Header.nLetterSpacing, 1);
    // Drawn with spacing -1 and blank 2: the second word starts at 4 x 9 + 2 = 38.
    EXPECT_NE(PlatformSurfacePixel(target->pSurface, 38, 0), 0u);
    EXPECT_EQ(PlatformSurfacePixel(target->pSurface, 37, 0), 0u);
    // Centred, a fitting text keeps the first font.
    gHookCalls.clear();
    SetFontMaskBlend(RecordMaskBlend, &gTestBlendTable);
    DrawBlitTextFitted(0, 200, 0, "AV", wide, narrow, target, 9, 1);
    ASSERT_EQ(gHookCalls.size(), 2u);
    EXPECT_EQ(gHookCalls[0].source, wide->pSurface);
    EXPECT_EQ(gHookCalls[0].targetRect.x, (200 - 22) / 2);
}

TEST_F(Fonts, OverlayTextAtHalfTheWidthStartsAtTheMiddlePixel) {
    Open640();
    const std::vector<uint8_t> file = EncodeFontFile(SmallFont());
    std::vector<uint8_t> copy = file;
    // Glyph rectangles are in the picture's texels: the font texture keeps its size, as the race loads it.
    SetTextureFullSize(1);
    Font* f = AddOverlayFont(copy.data(), uint32_t(copy.size()));
    SetTextureFullSize(0);
    ASSERT_NE(f, nullptr);
    InitOverlayQueues();
    gpRender3DState->pDevice2->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
    ClearScreen3D();
    const uint32_t background = Rgb(0, 0);
    // y 0.25 of 480 is pixel 120; the answer is the next line as a fraction of the height.
    EXPECT_EQ(DrawOverlayText(32768, 16384, "A", f, nullptr, 1), (120 + 15) * 65536 / 480);
    gpRender3DState->pDevice->BeginScene();
    DrawOverlayPass();
    gpRender3DState->pDevice->EndScene();
    EXPECT_EQ(Rgb(319, 125), background);
    EXPECT_NE(Rgb(320, 125), background);
    EXPECT_NE(Rgb(329, 131), background);
    EXPECT_EQ(Rgb(330, 125), background);
    EXPECT_EQ(Rgb(322, 122), background); // the glyph's hole
}

TEST_F(Fonts, ScreenRectanglesInFractionsOfTheDisplay) {
    Open640();
    InitFilledRects();
    ClearScreen3D();
    const uint32_t background = Rgb(0, 0);
    // From (0.25, 0.5) of the display, a quarter of it each way: pixels 160-319 by 240-359.
    const int32_t position[2] = {16384, 32768}, size[2] = {16384, 16384};
    const uint8_t rgba[4] = {255, 255, 0, 255};
    FillScreenRect(position, size, rgba);
    EXPECT_EQ(GetFilledRectVertexCount(), 96); // subdivided
    gpRender3DState->pDevice->BeginScene();
    DrawOverlayPass();
    gpRender3DState->pDevice->EndScene();
    for (auto [x, y, inside] :
         {std::tuple{160, 240, 1}, {319, 359, 1}, {159, 240, 0}, {320, 300, 0}, {200, 360, 0}})
        EXPECT_EQ(Rgb(x, y) != background, inside == 1) << x << "," << y;
}

TEST_F(Fonts, RefusedFontFiles) {
    Open640();
    const std::vector<uint8_t> good = EncodeFontFile(SmallFont());
    const size_t trailer = 1078 + 64 * 16;
    ASSERT_EQ(good.size(), trailer + 24 + 3 * 16);
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(at));
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"24 bits", with(28, {24, 0})},
        {"compressed", with(30, {1, 0, 0, 0})},
        {"negative glyph count", with(trailer + 1, {0x90})},
        {"glyphs past the end", with(trailer + 1, {4})},
        {"cut in the header",
         std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(trailer + 20))},
        {"cut in the glyphs", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"huge height", with(22, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"no width", with(18, {0, 0, 0, 0})},
        {"only the file header", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"huge space width", with(trailer + 8, {0, 0, 0, 0x48})},
        {"negative letter spacing", with(trailer + 12, {0, 0, 0, 0x80})},
    };
    for (const Case& c : cases) {
        const int32_t textures = gTextureTable.count, surfaces = PlatformDDrawSurfaceCount();
        EXPECT_EQ(AddBlitFont(c.file.data(), uint32_t(c.file.size())), nullptr) << c.what;
        // Through the file loader: the refused buffer is freed once, by the add.
        Put("cd/FONT.BMP", c.file);
        Font* font = reinterpret_cast<Font*>(1);
        EXPECT_EQ(LoadOverlayFontFile(&font, "FONT.BMP"), 1) << c.what;
        EXPECT_EQ(font, nullptr) << c.what;
        EXPECT_EQ(gTextureTable.count, textures) << c.what;
        EXPECT_EQ(PlatformDDrawSurfaceCount(), surfaces) << c.what;
    }
    EXPECT_EQ(gFonts.blitFontBank.nCount + gFonts.overlayFontBank.nCount, 0);
    // The sound file loads, and a full bank takes no more.
    Put("cd/FONT.BMP", good);
    Font* font = nullptr;
    for (int i = 0; i < 4; i++) EXPECT_EQ(LoadBlitFontFile(&font, "FONT.BMP"), 1);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(LoadBlitFontFile(&font, "FONT.BMP"), 1);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(FindGlyph(&gFonts.blitFontBank.pFonts[0], 'W')->nX, 32);
    // The same for overlay fonts; the file a full bank turns away goes back to the heap.
    for (int i = 0; i < 4; i++) EXPECT_EQ(LoadOverlayFontFile(&font, "FONT.BMP"), 1);
    EXPECT_NE(font, nullptr);
    const uint32_t used = GetHeapBytesUsed();
    EXPECT_EQ(LoadOverlayFontFile(&font, "FONT.BMP"), 1);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(GetHeapBytesUsed(), used);
}

} // namespace

namespace {

TEST_F(Fonts, TheSoftwareDevicesTwoToneFontTakesItsBrightAndDimMaterials) {
    for (int twoTone = 0; twoTone < 2; twoTone++) {
        OpenScene(0);
        CreateOverlayFontBank(2);
        InitOverlayQueues();
        ForgetTwoToneFont();
        SetTwoToneFontNext(twoTone);
        std::vector<uint8_t> file = EncodeFontFile(SmallFont());
        Font* f = AddOverlayFont(file.data(), uint32_t(file.size()));
        SetTwoToneFontNext(0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(gFonts.twoTone.texture, twoTone ? f->pTexture : nullptr);
        DrawOverlayTextLine(0, 0, "A", f, nullptr, 1);  // grey 200: bright
        DrawOverlayTextLine(0, 20, "A", f, nullptr, 0); // grey 50: dim
        PlatformD3DClearTrace();
        DrawNearSprites();
        std::vector<std::string> materials;
        for (int i = 0; i < PlatformD3DTraceCount(); i++)
            if (std::string(PlatformD3DTraceLine(i)).rfind("SetLightState 1 ", 0) == 0)
                materials.push_back(PlatformD3DTraceLine(i) + 16);
        ASSERT_EQ(materials.size(), 2u) << twoTone;
        if (twoTone) {
            EXPECT_EQ(materials[0], std::to_string(gFonts.twoTone.bright->hMaterial));
            EXPECT_EQ(materials[1], std::to_string(gFonts.twoTone.dim->hMaterial));
            // Diffuse, ambient and specular 255 bright, 100 dim.
            for (const auto& [slot, level] :
                 {std::pair{gFonts.twoTone.bright, 255}, std::pair{gFonts.twoTone.dim, 100}}) {
                D3DMATERIAL m{};
                m.dwSize = sizeof m;
                ASSERT_NE(slot->pMaterial, nullptr);
                slot->pMaterial->GetMaterial(&m);
                for (const D3DCOLORVALUE& v : {m.diffuse, m.ambient, m.specular})
                    EXPECT_TRUE(v.r == level / 255.0f && v.g == level / 255.0f && v.b == level / 255.0f)
                        << level << ": " << v.r;
                EXPECT_EQ(m.diffuse.a, 1.0f);
            }
        } else {
            // Without the two tones both glyphs take the texture's own material.
            EXPECT_EQ(materials[0], materials[1]);
        }
        Reset();
    }
}

} // namespace
