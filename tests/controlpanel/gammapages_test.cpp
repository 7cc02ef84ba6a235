/*
 * Tests the desktop gamma and video chroma pages from their formulas up to the open dialog: level
 * and curve maths, stored settings, undo, reload messages and the pixel probe. Both pages use the
 * same state type, indexed by page in gGammaPages, while the levels live in gPaletteLevels under a
 * palette kind that depends on page and colour depth. The dialog tests build a GammaMachine, store
 * registry text, open a page, work its controls and read the outcome from the simulated palettes,
 * registers and registry. Settings must be stored before the page opens, because that is when it
 * reads them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "controlpanel/gammapages.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "controlpanel/server.h"
#include "controlpanel/settings.h"
#include "platform/win32/testing.h"
#include "tests/controlpanel/machine.h"

namespace {

// A square of 128 by 128 pixels, so one pixel covers two of the 256 palette values. Screen y grows
// downwards, which makes the bottom edge the value 0.
constexpr CurveBox kBox{85, 148, 213, 276};

std::string Product(const char* name) {
    char text[kRegTextSize];
    return ReadProductValue(name, text) ? text : "(none)";
}

void Store(const char* name, const char* text) {
    WriteProductValue(name, text);
}

// A gamma or chroma page in a sheet, on a chip whose extended window is at 0x0240 and whose two
// palettes hold plain ramps.
struct GammaMachine {
    // Built before the page and destroyed after the destructor's body has closed the sheet.
    TestMachine m;
    HWND page = nullptr;
    explicit GammaMachine(int bpp) {
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
        m.SetMode(1024, 768, bpp);
        KelvorSetExtendedBase(0x0240);
        // Comes after the new base is set, so that a base remembered from an earlier machine is
        // not used for this one.
        ForgetExtendedBase();
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) VgaRegisters()->dac[i][c] = uint8_t(i);
        // Steps of 8 end at 31 * 8 = 248, so this ramp stops short of 255.
        for (int i = 0; i < kSecondaryEntries; ++i)
            for (int c = 0; c < 3; ++c) KelvorSecondaryPalette()[i][c] = uint8_t(i * 8);
        // The language code is a global that moves the curve box, so it starts out empty on each
        // machine.
        gLanguageCode[0] = 0;
        PlatformTestClearBoxesAndBeeps();
    }
    // The sheet closes first, while the scripted message box answers are still in place.
    ~GammaMachine() {
        ShellSheetClose();
        PlatformTestScriptMessageBoxes(nullptr);
    }
    void Open(int templateId, DLGPROC proc) { page = OpenSheetPage(gModuleInstance, templateId, proc); }
    std::string Text(int id) const { return ItemText(page, id); }
    HWND Item(int id) const { return GetDlgItem(page, id); }
    // Writes the font entry that decides where the curve box lies. It has to be in place before
    // the layout settings are read.
    void WriteSystemIni(const char* fonts) {
        std::ofstream(m.root + "/windows/system.ini") << "[boot]\nfonts.fon=" << fonts << "\n";
    }
};

TEST(GammaMaths, ContrastIndex) {
    // Contrast stretches the distance from the middle index by 1 + level / 100. For level 100 and
    // index 200 that is 128 + 72 * 2 = 272, and for index 60 it is 128 - 68 * 2 = -8. Level -100
    // collapses every index to the middle. The result may fall outside the palette; the ramp
    // builders deal with that.
    const struct {
        int level, index, size, expect;
    } cases[] = {{0, 0, 256, 0},       {0, 100, 256, 100}, {0, 255, 256, 255},   {0, 31, 32, 31},
                 {100, 200, 256, 272}, {100, 60, 256, -8}, {-100, 17, 256, 128}, {50, 0, 256, -64},
                 {-50, 200, 256, 164}, {-30, 10, 32, 12},  {-30, 22, 32, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(ContrastIndex(c.level, c.index, c.size), c.expect) << c.level << " " << c.index;
}

// Worked by hand from the formulas: d rounded half away from zero, then added.
TEST(GammaMaths, BrightenAndDarkenByType) {
    // Both maxima, 63 and 255, are used because the ramp builders take the palette's maximum as a
    // parameter. Results never pass it: 40 + 31 would be 71 and becomes 63.
    const struct {
        int type, level, value, maximum, expect;
    } brighten[] = {
        {1, 64, 255, 255, 255}, // v = M: unchanged
        {1, 10, 100, 255, 120}, // d = 155 x 10 x 0.075 x 0.17578125 = 20.43
        {1, 64, 0, 63, 53},     // 63 x 0.84375 = 53.16
        {3, 40, 255, 255, 255}, // ln 256 - ln 256 adds 0
        {3, 10, 0, 255, 39},    // ln 256 x 7.03125 = 38.99
        {2, 1, 127, 255, 131},  // (20 - 0.25 x 0.00123) x 4 x 0.25 x 0.17578125 = 3.52
        {2, 64, 40, 63, 63},    // 40 + 31 capped at M
        {0, 64, 128, 255, 253}, // 255 x (128/255)^(1/13 x 0.17578125) - 128 = 124.63
        {0, 13, 64, 255, 96},   // k = 0.703125: 32.47
        {0, 1, 63, 63, 63},
    };
    for (const auto& c : brighten)
        EXPECT_EQ(BrightenValue(c.type, c.level, c.value, c.maximum), c.expect) << c.type << " " << c.level;
    // Levels are negative here and the comments give the change before rounding. In the second row
    // -249.53 rounds to -250, and 255 - 250 leaves 5.
    const struct {
        int type, level, value, maximum, expect;
    } darken[] = {
        {1, -10, 100, 255, 87},  // -13.18
        {3, -64, 255, 255, 5},   // -(ln 256) x 45 = -249.53
        {2, -1, 127, 255, 123},  // -3.52
        {0, -12, 200, 255, 192}, // 200 x (200/255)^0.17578125 - 200 = -8.36
        {0, -64, 30, 63, 16},    // -14.37
        {1, -64, 63, 63, 10},    // -53.16
    };
    for (const auto& c : darken)
        EXPECT_EQ(DarkenValue(c.type, c.level, c.value, c.maximum), c.expect) << c.type << " " << c.level;
}

TEST(GammaMaths, RoundingAndText) {
    // Halves go away from zero on both sides, so -2.5 gives -3, and a value too large for an int
    // is held at the largest one.
    const struct {
        double value;
        int expect;
    } rounds[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.5, -1},
                  {0.5, 1}, {0.0, 0},   {-7.2, -7},  {1e12, 2147483647}};
    for (const auto& r : rounds) EXPECT_EQ(RoundToNearest(r.value), r.expect) << r.value;
    // One optional minus sign, then digits up to the first other character. A plus sign, a leading
    // space or a second minus ends the number before it starts and gives 0; values beyond 32 bits
    // stop at the nearest limit.
    const struct {
        const char* text;
        int32_t value;
    } parses[] = {{"42", 42},
                  {"-17", -17},
                  {"-", 0},
                  {"12ab", 12},
                  {"", 0},
                  {"+5", 0},
                  {"--3", 0},
                  {" 7", 0},
                  {"99999999999", INT32_MAX},
                  {"-99999999999", INT32_MIN}};
    for (const auto& p : parses) EXPECT_EQ(ParseSignedDecimal(p.text), p.value) << p.text;
    char text[16];
    IntToText(-64, text, sizeof text);
    EXPECT_STREQ(text, "-64");
    int32_t numbers[4];
    // Reading stops at the x, so the 5 is not reached and the count is 3. The array is not
    // initialised here, so the 0 expected in its last slot has to be written by the call.
    EXPECT_EQ(ParseNumberList(" 3 -4\t70 x 5", numbers, 4), 3);
    EXPECT_EQ(numbers[2], 70);
    EXPECT_EQ(numbers[3], 0);
}

TEST(GammaMaths, LevelRamps) {
    PaletteRgb base[kPrimaryEntries], out[kPrimaryEntries];
    for (int i = 0; i < kPrimaryEntries; ++i) base[i][0] = base[i][1] = base[i][2] = uint8_t(i);
    ChannelLevels flat{};
    BuildPrimaryRamp(flat, base, 255, 0, out);
    EXPECT_EQ(std::memcmp(out, base, sizeof out), 0) << "level 0 everywhere is the base";
    // The first triple is brightness and the second contrast, each in the order red, green, blue.
    // Red thus tests contrast alone, green brightening and blue darkening.
    ChannelLevels levels{{0, 10, -10}, {100, 0, 0}};
    BuildPrimaryRamp(levels, base, 255, 0, out);
    EXPECT_EQ(out[200][0], 255) << "index 272 gives M";
    EXPECT_EQ(out[60][0], 0) << "index -8 gives 0";
    // 128 is the middle index, which contrast does not move.
    EXPECT_EQ(out[128][0], 128);
    EXPECT_EQ(out[128][1], BrightenValue(0, 10, 128, 255));
    EXPECT_EQ(out[128][2], DarkenValue(0, -10, 128, 255));
    // Type 0 raises a fraction of the maximum to a power, so black stays black at any brightness.
    EXPECT_EQ(out[0][1], 0);

    PaletteRgb small[kSecondaryEntries], smallOut[kSecondaryEntries];
    BuildIdentityRamp(small, kSecondaryEntries, 255);
    ChannelLevels contrast{{0, 0, 0}, {-50, 0, 100}};
    BuildSecondaryRamp(contrast, small, 255, 0, smallOut);
    EXPECT_EQ(smallOut[0][0], small[8][0]);
    // Entry 31 lies 15 above the middle, 16. Halving that distance is a change of -7.5, which
    // rounds to -8, so the entry comes from index 23 and not 24.
    EXPECT_EQ(smallOut[31][0], small[23][0]);
    EXPECT_EQ(smallOut[31][1], small[31][1]);
    EXPECT_EQ(smallOut[28][2], 255) << "16 + 24 is beyond the palette";
    EXPECT_EQ(smallOut[3][2], 0) << "16 - 26 is below it";
}

TEST(GammaMaths, CurveRamps) {
    // Runs from the lower left corner of the box to the upper right one, which is the unchanged
    // palette.
    CurveLine diagonal;
    DefaultCurveLine(kBox, &diagonal);
    EXPECT_EQ(diagonal.x1, 85);
    EXPECT_EQ(diagonal.y1, 276);
    EXPECT_EQ(diagonal.x2, 213);
    EXPECT_EQ(diagonal.y2, 148);
    // 64 pixels across and 128 up, so this line reaches the maximum half-way through the palette.
    const CurveLine steep{85, 276, 149, 148};    // slope 2
    const CurveLine falling{149, 212, 213, 276}; // slope -1, starting half-way up
    const CurveLine lines[3] = {diagonal, steep, falling};
    PaletteRgb out[kPrimaryEntries];
    CurvePrimaryRamp(lines, kBox.bottom, 255, out);
    for (int i : {0, 1, 77, 254, 255}) EXPECT_EQ(out[i][0], i) << "the diagonal is the identity";
    EXPECT_EQ(out[126][1], 252);
    // Entries are made in pairs. Entry 126 is 126 * 2 = 252 and entry 127 is that value plus one,
    // not the 254 the slope alone would give.
    EXPECT_EQ(out[127][1], 253);
    EXPECT_EQ(out[128][1], 255) << "f = 256 is capped";
    EXPECT_EQ(out[129][1], 255);
    // The line begins at x = 149, in the middle of the box, yet entry 0 already has its starting
    // height of 64 pixels * 2 = 128. Positions are therefore counted from the line's own first
    // point and not from the box's left edge.
    EXPECT_EQ(out[0][2], 128);
    EXPECT_EQ(out[1][2], 129);
    // At entry 130 the line has fallen 65 pixels from a height of 64, so f = 2 * (64 - 65) = -2.
    // The value is raised to 0 before the pair's second entry adds one, which is why 131 holds 1.
    EXPECT_EQ(out[130][2], 0) << "f = -2 gives 0 and 1";
    EXPECT_EQ(out[131][2], 1);

    PaletteRgb small[kSecondaryEntries];
    CurveSecondaryRamp(lines, kBox.bottom, 255, small);
    EXPECT_EQ(small[0][0], 0);
    EXPECT_EQ(small[30][0], 247);
    EXPECT_EQ(small[31][0], 255);
    EXPECT_EQ(small[15][1], 243);
    EXPECT_EQ(small[16][1], 255) << "260 capped at M";
    EXPECT_EQ(small[16][2], 4);
    EXPECT_EQ(small[17][2], 0) << "4 - 8 raised to 0";
    // With a maximum of 63 the same diagonal ends at 63, so the cap follows the parameter.
    CurveSecondaryRamp(lines, kBox.bottom, 63, small);
    EXPECT_EQ(small[31][0], 63);
}

TEST(GammaSettingsTable, WrittenAndReadBackThroughTheRegistryFile) {
    GammaMachine g(32);
    GammaPageState& s = gGammaPages[kGammaPage];
    // The box has to be known first, because the default lines set below are drawn between its
    // corners.
    ReadLayoutSettings(kGammaPage, &s.box);
    s.settings = GammaSettings{1, 1, 1, 2, PaletteKindForDepth(kGammaPage, 32)};
    gPaletteLevels[kPaletteKindPrimary] = ChannelLevels{{5, -7, 64}, {-64, 0, 12}};
    // Lines are stored as distances from the box's corners: 95 - 85, 276 - 266, 213 - 203 and 158
    // - 148 give "10 10 10 10". The RGB line below likewise gives 85 - 85 = 0, 276 - 200 = 76, 213
    // - 150 = 63 and 148 - 148 = 0.
    s.lines[0] = CurveLine{95, 266, 203, 158};
    for (int c = 1; c < kChannelCount; ++c) DefaultCurveLine(s.box, &s.lines[c]);
    s.lines[3] = CurveLine{85, 200, 150, 148};
    SaveGammaSettings();
    EXPECT_EQ(Product("GAMMA_ON/OFF"), "1");
    EXPECT_EQ(Product("GAMMA_CURVE_ON/OFF"), "1");
    EXPECT_EQ(Product("GAMMA_CorrectionType"), "1");
    EXPECT_EQ(Product("GAMMA_Channel"), "2");
    EXPECT_EQ(Product("GAMMA_PalBrightCtrls"), "5 -7 64");
    EXPECT_EQ(Product("GAMMA_PalContrastCtrls"), "-64 0 12");
    EXPECT_EQ(Product("GAMMA_Red_Line"), "10 10 10 10");
    EXPECT_EQ(Product("GAMMA_Green_Line"), "0 0 0 0");
    EXPECT_EQ(Product("GAMMA_RGB_Line"), "0 76 63 0");
    // Saving one page leaves the other page's names unwritten.
    EXPECT_EQ(Product("CHROMA_ON/OFF"), "(none)");
    // Saving leaves the page's lines in box coordinates: a second save writes the same offsets.
    EXPECT_EQ(s.lines[0].x1, 95);
    EXPECT_EQ(s.lines[0].y1, 266);
    EXPECT_EQ(s.lines[3].x2, 150);
    EXPECT_EQ(s.lines[3].y2, 148);
    SaveGammaSettings();
    EXPECT_EQ(Product("GAMMA_Red_Line"), "10 10 10 10");
    EXPECT_EQ(Product("GAMMA_RGB_Line"), "0 76 63 0");

    // The registry is read again from its file and the state in memory is wiped, so the values
    // checked below can only come from what was saved.
    PlatformRegistryReload();
    s.settings = GammaSettings{};
    gPaletteLevels[kPaletteKindPrimary] = ChannelLevels{};
    std::memset(s.lines, 0, sizeof s.lines);
    LoadGammaSettings();
    EXPECT_EQ(s.settings.nOn, 1);
    EXPECT_EQ(s.settings.nAdjustment, 1);
    EXPECT_EQ(s.settings.nCurveMode, 1);
    EXPECT_EQ(s.settings.nChannel, 2);
    EXPECT_EQ(gPaletteLevels[kPaletteKindPrimary].anBright[1], -7);
    EXPECT_EQ(gPaletteLevels[kPaletteKindPrimary].anContrast[0], -64);
    EXPECT_EQ(s.lines[0].x1, 95);
    EXPECT_EQ(s.lines[0].y2, 158);
    EXPECT_EQ(s.lines[3].y1, 200);
    EXPECT_EQ(s.lines[3].x2, 150);
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

TEST(GammaSettingsTable, WhatIsStoredIsCheckedAsItIsRead) {
    GammaMachine g(32);
    GammaPageState& s = gGammaPages[kChromaPage];
    const struct {
        // The four numbers are left, bottom, right and top distances in the chroma box, which
        // spans 85 to 213 across and 198 to 326 down. "3 4 5 6" gives 85 + 3, 326 - 4, 213 - 5 and
        // 198 + 6. A top distance of 129 would reach 327, one past the bottom edge, and the
        // default line is used.
        const char* line;
        CurveLine expect;
    } lines[] = {
        {"0 0 0 0", {85, 326, 213, 198}},    // the default diagonal of the chroma box
        {"", {85, 326, 213, 198}},           // missing as zeros
        {"10 0 118 0", {85, 326, 213, 198}}, // upright: refused
        {"20 0 118 0", {105, 326, 95, 198}}, // ends swapped: refused below
        {"-5 0 0 0", {85, 326, 213, 198}},   // left of the box
        {"0 0 0 129", {85, 326, 213, 198}},  // below it
        {"3 4 5 6", {88, 322, 208, 204}},
    };
    for (const auto& l : lines) {
        Store("CHROMA_ON/OFF", "1");
        Store("CHROMA_Blue_Line", l.line);
        Store("CHROMA_Channel", "7");
        // Out-of-range levels are clamped to -64 and 64, even when the number does not fit 32
        // bits.
        Store("CHROMA_PalBrightCtrls", "-100 65 99999999999");
        // One number where three are expected: the missing ones read as 0.
        Store("CHROMA_PalContrastCtrls", "12");
        LoadChromaSettings();
        CurveLine want = l.expect;
        // The row with swapped ends lists the points as the text gives them, 105 and 95. As the
        // second is not to the right of the first, the expected line becomes the default diagonal.
        if (want.x2 <= want.x1) DefaultCurveLine(s.box, &want);
        EXPECT_EQ(s.lines[2].x1, want.x1) << l.line;
        EXPECT_EQ(s.lines[2].y1, want.y1) << l.line;
        EXPECT_EQ(s.lines[2].x2, want.x2) << l.line;
        EXPECT_EQ(s.lines[2].y2, want.y2) << l.line;
        EXPECT_EQ(s.settings.nChannel, 3) << "an index beyond the list is the last one";
        const ChannelLevels& levels = gPaletteLevels[s.settings.nPaletteKind];
        EXPECT_EQ(levels.anBright[0], -64);
        EXPECT_EQ(levels.anBright[1], 64);
        EXPECT_EQ(levels.anBright[2], 64);
        EXPECT_EQ(levels.anContrast[0], 12);
        EXPECT_EQ(levels.anContrast[1], 0);
    }
    // A missing switch resets the whole page.
    TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "CHROMA_CURVE_ON/OFF", "1");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Removes only the on/off switch; curve mode, channel, levels and lines stay stored.
    RegDeleteValueA(key, "CHROMA_ON/OFF");
    RegCloseKey(key);
    Store("CHROMA_Blue_Line", "3 4 5 6");
    LoadChromaSettings();
    EXPECT_EQ(s.settings.nOn, 0);
    EXPECT_EQ(s.settings.nCurveMode, 0);
    EXPECT_EQ(s.settings.nChannel, 0);
    EXPECT_EQ(gPaletteLevels[s.settings.nPaletteKind].anBright[0], 0);
    // 88 would mean that the valid line "3 4 5 6" had been taken in spite of the missing switch.
    EXPECT_EQ(s.lines[2].x1, 85);
}

TEST(GammaUndo, FiftyChangesAreKept) {
    GammaMachine g(32);
    InitUndoList(kGammaPage);
    GammaPageState& s = gGammaPages[kGammaPage];
    // One change more than the list holds. Their x1 values run from 85 to 135, so dropping the
    // first leaves 86 as the oldest.
    for (int n = 0; n < 51; ++n)
        RecordCurveChange(kGammaPage, CurveLine{85 + n, 276, 213, 148}, 0, UNDO_FIRST_POINT);
    EXPECT_EQ(s.undo.count, kMaxUndoNodes);
    EXPECT_EQ(s.undo.oldest->x1, 86) << "the first change is dropped";
    EXPECT_EQ(s.undo.newest->x1, 135);
    // Misuse is reported, not followed.
    PlatformTestScriptMessageBoxes("ok,ok");
    UndoList empty{};
    EXPECT_EQ(TakeNewestUndo(&empty), nullptr);
    PushUndo(kGammaPage, &s.undo, nullptr);
    ASSERT_EQ(PlatformTestMessageBoxCount(), 2);
    EXPECT_STREQ(PlatformTestMessageBoxes()[0].text, "Empty queue");
    EXPECT_STREQ(PlatformTestMessageBoxes()[1].text, "Attempted to push a nonexistent node.");
    // Pushing a null node must leave the list as it was.
    EXPECT_EQ(s.undo.count, kMaxUndoNodes);
    // Every node of the pool taken: the next one cannot be made.
    PlatformTestClearBoxesAndBeeps();
    // The loop asks for a node only while a free one remains, so it raises no box itself. The one
    // box counted below belongs to the call after it.
    std::vector<UndoNode*> taken;
    while (UndoNode* node = s.freeNodes ? CreateUndoNode(kGammaPage) : nullptr) taken.push_back(node);
    EXPECT_EQ(CreateUndoNode(kGammaPage), nullptr);
    ASSERT_EQ(PlatformTestMessageBoxCount(), 1);
    EXPECT_STREQ(PlatformTestMessageBoxes()[0].text, "Exhausted memory.");
    // The nodes go back because the pool is part of the page's global state, which outlives this
    // test.
    for (UndoNode* node : taken) FreeUndoNode(kGammaPage, node);
}

// Drags on the page, then undo and redo in their order.
TEST(GammaUndo, UndoAndRedoFollowTheDrags) {
    GammaMachine g(32);
    // Correction and curve mode are stored as on before the page opens, so that it starts out
    // showing lines that can be dragged.
    Store("GAMMA_ON/OFF", "1");
    Store("GAMMA_CURVE_ON/OFF", "1");
    g.Open(175, GammaPageProc);
    GammaPageState& s = gGammaPages[kGammaPage];
    // The first move with the button held picks up the nearby end of the line, the second carries
    // it to the target, and releasing the button ends the drag.
    auto drag = [&](int fromX, int fromY, int toX, int toY) {
        SendMessageA(g.page, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(fromX, fromY));
        SendMessageA(g.page, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(toX, toY));
        SendMessageA(g.page, WM_LBUTTONUP, 0, MAKELONG(toX, toY));
    };
    drag(211, 150, 200, 160); // within 5 of the top-right end
    EXPECT_EQ(s.lines[0].x2, 200);
    EXPECT_EQ(s.lines[0].y2, 160);
    EXPECT_EQ(GetCapture(), nullptr);
    drag(87, 273, 300, 270); // the start stops one short of the end
    // The end point is at x = 200, so a drag to 300 stops at 199. The line stays at least one
    // pixel wide, which keeps its slope defined.
    EXPECT_EQ(s.lines[0].x1, 199);
    EXPECT_EQ(s.lines[0].y1, 270);
    // The DAC follows the line.
    PaletteRgb want[kPrimaryEntries];
    // The wanted ramp is computed from the lines as they now stand, so this checks that the page
    // wrote its palette during the drags.
    CurvePrimaryRamp(s.lines, s.box.bottom, 255, want);
    EXPECT_EQ(VgaRegisters()->dac[40][0], want[40][0]);
    EXPECT_EQ(VgaRegisters()->dac[41][1], want[41][1]);

    // Button 1007 undoes the newest change first: the start returns to 85 while the end keeps its
    // dragged place at 200.
    ShellClickButton(g.Item(1007));
    EXPECT_EQ(s.lines[0].x1, 85);
    EXPECT_EQ(s.lines[0].x2, 200);
    ShellClickButton(g.Item(1007));
    EXPECT_EQ(s.lines[0].x2, 213);
    EXPECT_EQ(PlatformTestBeepCount(), 0);
    ShellClickButton(g.Item(1007));
    EXPECT_EQ(PlatformTestBeepCount(), 1) << "nothing left to undo";
    // Button 1097 redoes in reverse order of the undos, so the end moves first and the start is
    // still waiting in the redo list.
    ShellClickButton(g.Item(1097));
    EXPECT_EQ(s.lines[0].x2, 200);
    EXPECT_EQ(s.lines[0].x1, 85);
    // A new change empties the redo list.
    ShellClickButton(g.Item(1006));
    EXPECT_EQ(s.lines[0].x2, 213);
    // The reset by button 1006 counted as a new change, so the waiting start point is gone and the
    // second beep reports an empty redo list.
    ShellClickButton(g.Item(1097));
    EXPECT_EQ(PlatformTestBeepCount(), 2);
    ShellClickButton(g.Item(1007));
    EXPECT_EQ(s.lines[0].x2, 200) << "the reset is undone";
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
}

TEST(GammaReload, TheToolsMessagesReadTheSwitchKindAndLevels) {
    const struct {
        // At 16 bits the two pages trade palettes: gamma uses kind 2 and chroma kind 1. At the
        // other depths listed it is the other way round.
        int bpp, gammaKind, chromaKind;
    } depths[] = {{16, 2, 1}, {32, 1, 2}, {24, 1, 2}, {8, 1, 2}};
    for (const auto& d : depths) {
        GammaMachine g(d.bpp);
        // Filling both kinds with 9 shows which one a reload overwrites, and that values missing
        // from the registry are set to 0 and not left alone.
        gPaletteLevels[1] = gPaletteLevels[2] = ChannelLevels{{9, 9, 9}, {9, 9, 9}};
        gGammaEnabled = 0;
        Store("GAMMA_ON/OFF", "1");
        Store("GAMMA_CorrectionType", "1");
        Store("GAMMA_PalBrightCtrls", "3 -4 70");
        // Sent without a page or window, so the handler has to work from the registry alone.
        NotifyWindowProc(nullptr, gToolGammaMsg, 0, 0);
        const GammaPageState& gamma = gGammaPages[kGammaPage];
        EXPECT_EQ(gamma.settings.nPaletteKind, d.gammaKind) << d.bpp;
        EXPECT_EQ(gamma.settings.nOn, 1);
        EXPECT_EQ(gamma.settings.nAdjustment, 1);
        EXPECT_EQ(gPaletteLevels[d.gammaKind].anBright[2], 64) << "clamped";
        EXPECT_EQ(gPaletteLevels[d.gammaKind].anBright[1], -4);
        EXPECT_EQ(gPaletteLevels[d.gammaKind].anContrast[0], 0) << "missing reads as zeros";
        EXPECT_EQ(gGammaEnabled, 0) << "the information page's switch stays as read at creation";
        NotifyWindowProc(nullptr, gToolChromaMsg, 0, 0);
        const GammaPageState& chroma = gGammaPages[kChromaPage];
        EXPECT_EQ(chroma.settings.nPaletteKind, d.chromaKind);
        EXPECT_EQ(chroma.settings.nOn, 0);
        // Nothing is stored for chroma, so its reload gives zeros where gamma read 1.
        EXPECT_EQ(chroma.settings.nAdjustment, 0);
        EXPECT_EQ(gPaletteLevels[d.chromaKind].anBright[0], 0);
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    }
}

TEST(GammaReload, TheCurveBoxFollowsFontsAndLanguage) {
    const struct {
        const char* fonts;
        const char* language;
        // Starting from 85 and 148, the 8514 fonts move the box by 60 and 50. Thai adds 15 to the
        // top with the other fonts but only 5 with these, giving 163 and 203. Font name and
        // language code match in either case.
        int left, top;
    } cases[] = {{nullptr, "", 85, 148},
                 {"8514SYS.FON", "", 145, 198},
                 {"vgasys.fon", "tha", 85, 163},
                 {"8514sys.fon", "THA", 145, 203},
                 {nullptr, "enu", 85, 148}};
    for (const auto& c : cases) {
        GammaMachine g(32);
        if (c.fonts) g.WriteSystemIni(c.fonts);
        // Set after the machine is built, since its constructor empties the code.
        std::snprintf(gLanguageCode, sizeof gLanguageCode, "%s", c.language);
        ReloadGammaState();
        ReloadChromaState();
        const CurveBox& gamma = gGammaPages[kGammaPage].box;
        EXPECT_EQ(gamma.left, c.left) << c.language;
        EXPECT_EQ(gamma.top, c.top) << c.language;
        EXPECT_EQ(gamma.right, c.left + 128);
        EXPECT_EQ(gamma.bottom, c.top + 128);
        // The chroma box lies 50 pixels lower in all of these layouts, with the same left edge.
        EXPECT_EQ(gGammaPages[kChromaPage].box.top, c.top + 50);
        EXPECT_EQ(gGammaPages[kChromaPage].box.left, c.left);
    }
    // The code is global, so it is emptied for the tests that follow.
    gLanguageCode[0] = 0;
}

// A level step writes the palette the maths gives, into the palette of the depth.
TEST(GammaPage, ALevelStepWritesTheDac) {
    const struct {
        int bpp, templateId;
        DLGPROC proc;
        bool secondary;
        // Register 0xE0 holds one two-bit field for each page, gamma in bits 0 and 1, chroma in
        // bits 2 and 3. The field reads 0 for no palette, 1 for the primary and 2 for the
        // secondary.
        int selectShift;
    } cases[] = {{16, 175, GammaPageProc, true, 0},
                 {32, 175, GammaPageProc, false, 0},
                 {16, 180, ChromaPageProc, false, 2},
                 {32, 180, ChromaPageProc, true, 2}};
    for (const auto& c : cases) {
        GammaMachine g(c.bpp);
        const char* prefix = c.templateId == 175 ? "GAMMA_" : "CHROMA_";
        Store((std::string(prefix) + "ON/OFF").c_str(), "1");
        // Channel 1 is green, so the steps below must change column 1 of the palette and leave the
        // others.
        Store((std::string(prefix) + "Channel").c_str(), "1");
        g.Open(c.templateId, c.proc);
        const int page = c.templateId == 175 ? kGammaPage : kChromaPage;
        EXPECT_TRUE(IsWindowEnabled(g.Item(1026)));
        EXPECT_EQ(KelvorExtendedRegister(0xE0) >> c.selectShift & 3, c.secondary ? 2 : 1);
        EXPECT_EQ(KelvorExtendedRegister(0xE0) & 0x30, 0x10);
        PaletteRgb base[kPrimaryEntries];
        // Copied before stepping: the wanted ramp is built from the palette the page found, not
        // from one it has already changed.
        std::memcpy(base, gGammaPages[page].base, sizeof base);
        // A page step is 8 and a line step 1, so 3 * 8 - 1 gives the 23 expected in the text box
        // and on the bar.
        for (int step = 0; step < 3; ++step) ShellScrollBarAction(g.Item(1026), SB_PAGERIGHT, 0);
        ShellScrollBarAction(g.Item(1026), SB_LINELEFT, 0);
        EXPECT_EQ(g.Text(1039), "23");
        EXPECT_EQ(GetScrollPos(g.Item(1026), SB_CTL), 23);
        ChannelLevels levels{{0, 23, 0}, {0, 0, 0}};
        PaletteRgb want[kPrimaryEntries];
        if (c.secondary) {
            BuildSecondaryRamp(levels, base, 255, 0, want);
            for (int i = 0; i < kSecondaryEntries; ++i) {
                ASSERT_EQ(KelvorSecondaryPalette()[i][1], want[i][1]) << i;
                ASSERT_EQ(KelvorSecondaryPalette()[i][0], base[i][0]) << i;
            }
            // Shows that the step had an effect; without it, a ramp left unchanged on both sides
            // could pass.
            EXPECT_NE(want[8][1], base[8][1]);
        } else {
            BuildPrimaryRamp(levels, base, 255, 0, want);
            for (int i = 0; i < kPrimaryEntries; ++i) ASSERT_EQ(VgaRegisters()->dac[i][1], want[i][1]) << i;
            EXPECT_NE(want[100][1], base[100][1]);
        }
        // A typed level is clamped and written back; RGB takes all three channels.
        ShellChooseListItem(g.Item(1011), 3);
        ShellTypeText(g.Item(1039), "-90");
        EXPECT_EQ(g.Text(1039), "-64");
        const ChannelLevels& now = gPaletteLevels[gGammaPages[page].settings.nPaletteKind];
        EXPECT_EQ(now.anBright[0], -64);
        EXPECT_EQ(now.anBright[2], -64);
        // Off selects no palette.
        ShellClickButton(g.Item(1077));
        EXPECT_EQ(KelvorExtendedRegister(0xE0) >> c.selectShift & 3, 0);
        EXPECT_FALSE(IsWindowEnabled(g.Item(1026)));
        EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    }
}

TEST(GammaPage, AtEightBitsTheControlsAreOffAndABoxSaysSo) {
    const struct {
        int templateId;
        DLGPROC proc;
        const char* caption;
    } cases[] = {{175, GammaPageProc, "Desktop Gamma Control"},
                 {180, ChromaPageProc, "Video Chroma  Control"}};
    for (const auto& c : cases) {
        GammaMachine g(8);
        // Both switches are stored as on, so it is the depth and not the setting that turns the
        // controls off.
        Store("GAMMA_ON/OFF", "1");
        Store("CHROMA_ON/OFF", "1");
        PlatformTestScriptMessageBoxes("ok");
        g.Open(c.templateId, c.proc);
        for (int id : {1026, 1039, 1011, 1076, 1077, 1048, 1078, 1004, 1007})
            EXPECT_FALSE(IsWindowEnabled(g.Item(id))) << id;
        ASSERT_EQ(PlatformTestMessageBoxCount(), 1);
        const PlatformMessageBoxRecord& box = PlatformTestMessageBoxes()[0];
        EXPECT_STREQ(box.text, "Not available for 4bpp/8bpp.");
        EXPECT_STREQ(box.caption, c.caption);
        EXPECT_EQ(box.type & MB_ICONERROR, unsigned(MB_ICONERROR));
        EXPECT_EQ(g.Text(1076), "On") << "the labels are set all the same";
        // The fixture filled the DAC with a plain ramp, so entry 100 still holding 100 means that
        // nothing was written.
        EXPECT_EQ(VgaRegisters()->dac[100][0], 100) << "the DAC is left alone";
    }
}

// Opened at 8 bits the page reads nothing, so its Apply writes nothing; once the depth allows it the
// stored settings come in.
TEST(GammaPage, ApplyAtEightBitsKeepsTheStoredSettings) {
    GammaMachine g(8);
    Store("GAMMA_ON/OFF", "1");
    Store("GAMMA_PalBrightCtrls", "5 5 5");
    // The -9 levels in memory differ from the stored 5s, so an Apply that wrote out memory would
    // be seen in the registry.
    gPaletteLevels[1] = gPaletteLevels[2] = ChannelLevels{{-9, -9, -9}, {0, 0, 0}};
    gGammaPages[kGammaPage].settings.nOn = 0;
    PlatformTestScriptMessageBoxes("ok,ok");
    g.Open(175, GammaPageProc);
    NotifyPage(g.page, PSN_APPLY);
    EXPECT_EQ(Product("GAMMA_PalBrightCtrls"), "5 5 5");
    EXPECT_EQ(Product("GAMMA_ON/OFF"), "1");
    g.m.SetMode(1024, 768, 32);
    // SetMode changes the machine but does not tell the page. This message makes it look at the
    // depth again, switch its controls on and read the stored settings.
    SendMessageA(g.page, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(g.Item(1026)));
    EXPECT_EQ(g.Text(1039), "5");
    EXPECT_EQ(gPaletteLevels[kPaletteKindPrimary].anBright[2], 5);
    NotifyPage(g.page, PSN_APPLY);
    EXPECT_EQ(Product("GAMMA_PalBrightCtrls"), "5 5 5");
    // This value was not stored at the start. Its presence shows that Apply writes the settings
    // once they have been loaded.
    EXPECT_EQ(Product("GAMMA_CorrectionType"), "0");
}

// A top-level window that counts what is broadcast to it.
int gBroadcasts;
LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == gGammaChangedMsg || message == gChromaChangedMsg)
        gBroadcasts += message == gGammaChangedMsg ? 1 : 100;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(GammaPage, ApplySavesAndTellsEveryWindowAndCancelReloads) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Listener;
    wc.lpszClassName = "GammaListener";
    // Registered once, before the loop; both passes create their listener from this class.
    RegisterClassA(&wc);
    const struct {
        int templateId;
        DLGPROC proc;
        const char* bright;
        int broadcasts;
    } cases[] = {{175, GammaPageProc, "GAMMA_PalBrightCtrls", 1},
                 {180, ChromaPageProc, "CHROMA_PalBrightCtrls", 100}};
    for (const auto& c : cases) {
        GammaMachine g(32);
        HWND listener = CreateWindowExA(0, "GammaListener", "listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
        Store(c.templateId == 175 ? "GAMMA_ON/OFF" : "CHROMA_ON/OFF", "1");
        g.Open(c.templateId, c.proc);
        // Taken after opening, so that marks made while the page sets itself up do not count.
        const int changedAtOpen = ShellWindowChangedCount(ShellSheetFrame());
        ShellScrollBarAction(g.Item(1026), SB_LINERIGHT, 0);
        // Cleared just before Apply, so that the count covers only what Apply sends.
        gBroadcasts = 0;
        NotifyPage(g.page, PSN_APPLY);
        EXPECT_EQ(Product(c.bright), "1 0 0");
        EXPECT_EQ(gBroadcasts, c.broadcasts);
        EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), changedAtOpen + 2) << "the step and Apply";
        // Cancel reads the stored settings again and writes their palette.
        ShellScrollBarAction(g.Item(1026), SB_PAGERIGHT, 0);
        EXPECT_EQ(g.Text(1039), "9");
        NotifyPage(g.page, PSN_RESET);
        EXPECT_EQ(g.Text(1039), "1");
        const int page = c.templateId == 175 ? kGammaPage : kChromaPage;
        EXPECT_EQ(gPaletteLevels[gGammaPages[page].settings.nPaletteKind].anBright[0], 1);
        // Removed within the pass, so that the next one counts with its own listener alone.
        DestroyWindow(listener);
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    }
}

// The probe follows posted mouse moves until a key goes to another window.
TEST(PixelProbe, ShowsThePixelUnderTheMouseUntilAKey) {
    GammaMachine g(32);
    std::vector<COLORREF> screen(1024 * 768);
    // Red and green are the low bytes of x and y, so the colour the probe reads also proves which
    // pixel it came from. Blue is a constant 7.
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) screen[size_t(y) * 1024 + x] = RGB(x & 0xFF, y & 0xFF, 7);
    PlatformSetScreenPicture(1024, 768, screen.data());
    Store("GAMMA_ON/OFF", "1");
    g.Open(175, GammaPageProc);
    // Painted beforehand, because the sample's surroundings are checked against the button face
    // colour at the end.
    ShellPaintPage(g.page);
    POINT origin{0, 0};
    ClientToScreen(g.page, &origin);
    const int hooksBefore = PlatformTestHookCallCount();
    // The input is queued before the button is clicked, since the probe runs inside the click and
    // takes its messages from the queue. Of the three moves the last, to (30, 41), decides the
    // values shown.
    PostMessageA(g.page, WM_MOUSEMOVE, 0, MAKELONG(10, 20));
    PostMessageA(g.page, WM_MOUSEMOVE, 0, MAKELONG(10, 20));
    PostMessageA(g.page, WM_MOUSEMOVE, 0, MAKELONG(30, 41));
    PostMessageA(g.page, WM_CHAR, 'a', 0); // dropped: for the page, not a move
    // Addressed to a scroll bar and not to the page, which is what ends the probe. Without it the
    // click below would have nothing to stop it.
    PostMessageA(g.Item(1026), WM_KEYDOWN, VK_SPACE, 0);
    ShellClickButton(g.Item(1008));
    EXPECT_EQ(g.Text(1044), std::to_string(origin.x + 30));
    EXPECT_EQ(g.Text(1045), std::to_string(origin.y + 41));
    EXPECT_EQ(g.Text(1041), std::to_string((origin.x + 30) & 0xFF));
    EXPECT_EQ(g.Text(1042), std::to_string((origin.y + 41) & 0xFF));
    EXPECT_EQ(g.Text(1043), "7");
    EXPECT_EQ(g.Text(1050), " ");
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(PlatformTestLiveHookCount(), 0);
    // Three moves, one character and one key make five.
    EXPECT_EQ(PlatformTestHookCallCount() - hooksBefore, 5) << "each input event went through the hook";
    EXPECT_EQ(PlatformTestQueuedMessages(), 0);
    // The sample: 40 x 25 at the page's left + 205 and bottom - 45, filled with the colour, outlined black.
    int w = 0, h = 0;
    const COLORREF* picture = PlatformWindowPicture(g.page, &w, &h);
    ASSERT_NE(picture, nullptr);
    // The sample's 25 rows run from top to top + 24, which is why the black outline is looked for
    // in those two rows. Its 40 columns end at left + 39, so left + 40 must still have the
    // background colour.
    const int left = 205, top = h - 45;
    EXPECT_EQ(picture[size_t(top + 12) * w + left + 20],
              RGB((origin.x + 30) & 0xFF, (origin.y + 41) & 0xFF, 7));
    EXPECT_EQ(picture[size_t(top) * w + left + 20], RGB(0, 0, 0));
    EXPECT_EQ(picture[size_t(top + 24) * w + left + 20], RGB(0, 0, 0));
    EXPECT_EQ(picture[size_t(top + 12) * w + left + 40], GetSysColor(COLOR_BTNFACE)) << "right edge excluded";
    EXPECT_EQ(picture[size_t(top) * w + left], GetSysColor(COLOR_BTNFACE)) << "the corner is outside";
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
}

} // namespace
