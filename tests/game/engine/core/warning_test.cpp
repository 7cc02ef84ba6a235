// The warning box over an open 8-bit display: seven palette entries and DAC entries are made readable
// for the box, and answering No puts the screen's colours back exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/game/fixtures/display_fixture.h"
#include "game/engine/display/vgapalette.h"
#include "platform/vga/vga.h"

namespace {

// An expected colour for one palette index, in 8-bit components.
struct Colour {
    int index, red, green, blue;
};
// The order matters: it is the order in which the entries are expected to reach the DAC.
const Colour kWarningColours[] = {{0, 0, 0, 0},         {249, 250, 0, 0},     {7, 192, 192, 192},
                                  {247, 160, 160, 160}, {248, 128, 128, 128}, {251, 255, 255, 0},
                                  {255, 255, 255, 255}};

PALETTEENTRY gPalette[256];
// The colours the screen shows before the warning. Kept at file level because the cleanup function
// takes no arguments and must still compare against them.
PALETTEENTRY gScreen[256];

std::vector<uint8_t> Dac() {
    // Copies all 256 x 3 = 768 component bytes, so a snapshot stays as it was while the registers
    // change.
    return std::vector<uint8_t>(&VgaRegisters()->dac[0][0], &VgaRegisters()->dac[0][0] + 768);
}

std::vector<PALETTEENTRY> DisplayPalette() {
    std::vector<PALETTEENTRY> entries(256);
    // Reads the DirectDraw palette, which is held apart from the DAC registers; the tests check
    // both.
    gpDisplayState->pPalette->GetEntries(0, 0, 256, entries.data());
    return entries;
}

bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    // Flags are compared too, since putting the palette back must restore them along with the
    // colours.
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue && a.peFlags == b.peFlags;
}

// Checks, inside the unwind after Yes, that the box was shown over the warning colours only.
int32_t CheckColoursDuringTheBox() {
    // An entry that differs from the screen counts as changed, and also as wrong unless it holds
    // the warning colour for its index. The DAC check below can only add to wrong.
    std::vector<PALETTEENTRY> now = DisplayPalette();
    int changed = 0, wrong = 0;
    for (int i = 0; i < 256; i++) {
        if (Same(now[i], gScreen[i])) continue;
        changed++;
        bool warning = false;
        for (const Colour& c : kWarningColours)
            if (c.index == i && now[i].peRed == c.red && now[i].peGreen == c.green && now[i].peBlue == c.blue)
                warning = true;
        if (!warning) wrong++;
    }
    for (const Colour& c : kWarningColours)
        if (VgaRegisters()->dac[c.index][0] != c.red || VgaRegisters()->dac[c.index][2] != c.blue) wrong++;
    // The counts go to stderr because this runs in a process about to exit, where the parent can
    // see only the output and the exit code.
    std::fprintf(stderr, "changed %d wrong %d\n", changed, wrong);
    return 1;
}

struct WarningOverDisplay : DisplayMachine {
    void SetUp() override {
        DisplayMachine::SetUp();
        PlatformDisplayMachine m = Machine(1);
        StandardModes(m.aDrivers[0], 8);
        PlatformDDrawConfigure(m);
        // A failed open stops the setup here, before the palette pointer is used.
        ASSERT_EQ(OpenDisplay(gPalette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 1), 1);
        ASSERT_NE(gpDisplayState->pPalette, nullptr);
        // Components are cut to 8 bits: entry 100 becomes (100, 155, 44), as 300 - 256 = 44. None
        // of the seven warning colours matches the ramp at its own index, so exactly seven entries
        // must change.
        for (int i = 0; i < 256; i++)
            gScreen[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 3), gPalette[i].peFlags};
        SetDisplayPalette(gScreen);
    }
};

} // namespace

TEST_F(WarningOverDisplay, NoPutsTheScreenBack) {
    // Supplies the answer to the message box, so it has to be set before the warning is reported.
    setenv("PLATFORM_MSGBOX", "no", 1);
    std::vector<uint8_t> dacBefore = Dac();
    std::vector<PALETTEENTRY> paletteBefore = DisplayPalette();
    // Recording starts after the display is set up, so the writes examined below begin with the
    // warning's own.
    VgaRecordWrites(1);
    PlatformDDrawClearTrace();
    testing::internal::CaptureStderr();
    ReportWarning("KdSaveFile() : Could not create file c:\\game\\BREVANOX.CFG");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Run-Time Warning!] KdSaveFile() : Could not create "
                                                      "file c:\\game\\BREVANOX.CFG\nDo you want to quit?\n");
    EXPECT_EQ(Dac(), dacBefore);
    std::vector<PALETTEENTRY> paletteAfter = DisplayPalette();
    for (int i = 0; i < 256; i++) EXPECT_TRUE(Same(paletteAfter[i], paletteBefore[i])) << i;

    // The warning colours went to the DAC one entry at a time, in their order.
    std::vector<int> indexes;
    // Port 0x3C8 selects the DAC entry to write next, so its values are palette indexes. Putting
    // the colours back may write more of them, hence only the first seven are compared.
    for (int i = 0; i < VgaRecordedWriteCount(); i++)
        if (VgaRecordedWrites()[i].port == 0x3C8) indexes.push_back(VgaRecordedWrites()[i].value);
    ASSERT_GE(indexes.size(), 7u);
    EXPECT_EQ(std::vector<int>(indexes.begin(), indexes.begin() + 7),
              (std::vector<int>{0, 249, 7, 247, 248, 251, 255}));
    // The flip brings the GDI surface to the front, without which a message box could stay hidden
    // behind the game's page.
    EXPECT_GE(PlatformDDrawTraceCountOf("FlipToGDISurface"), 1);
}

TEST_F(WarningOverDisplay, YesUnwindsOverTheWarningColoursAndExits) {
    setenv("PLATFORM_MSGBOX", "yes", 1);
    // The block runs in a child process, so neither the exit nor the pushed cleanup reaches this
    // one. The cleanup reads the palette, so the display must still be open when it runs. The
    // pattern allows other lines before the counts.
    EXPECT_EXIT(
        {
            PushCleanup(CheckColoursDuringTheBox, 0);
            ReportWarning("Cannot create file");
        },
        testing::ExitedWithCode(1),
        "\\[Run-Time Warning!\\] Cannot create file\nDo you want to quit\\?\n(.*\n)*changed 7 wrong 0\n");
}

// Uses no fixture, so no display is open and the warning must cope without a palette. With
// recording on, a single port write would make the count differ from 0.
TEST(WarningWithoutDisplay, TouchesNoPortAndNoPalette) {
    setenv("PLATFORM_MSGBOX", "no", 1);
    VgaReset();
    VgaRecordWrites(1);
    EXPECT_EQ(gpDisplayState->pDirectDraw, nullptr);
    testing::internal::CaptureStderr();
    ReportWarning("Cannot create file");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(VgaRecordedWriteCount(), 0);
}
