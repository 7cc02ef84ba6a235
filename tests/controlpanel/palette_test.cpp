/*
 * Checks how the palette, level and extended-register routines drive a simulated display chip:
 * registers are preset directly, one routine is called, then registers, palette tables and the
 * port log are read back. The Chip fixture fixes colour depth and extended base first and clears
 * the log last, so the log starts with the test's own accesses. Input status reads go through
 * gStatus, which one test fills with scripted answers and then empties again. The extended base
 * and the palette bases are kept between calls, so tests forget the one or mark the other stale
 * before they count on a fresh read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controlpanel/palette.h"
#include "controlpanel/pagestate.h"
#include "tests/controlpanel/machine.h"

namespace {

// Input status as a test scripts it: the scripted answers in turn, then the plain VGA toggle.
struct StatusScript {
    std::vector<int> answers;
    size_t next = 0;
    int reads = 0;
    // Length of the port log when the status was last read. Zero means that no logged access had
    // happened before the waiting ended.
    int logAtLastRead = 0;
};
StatusScript gStatus;
int ReadStatus(unsigned short) {
    ++gStatus.reads;
    gStatus.logAtLastRead = KelvorPortAccessCount();
    if (gStatus.next < gStatus.answers.size()) return gStatus.answers[gStatus.next++];
    // Odd reads give 0x09 (bits 0 and 3 set) and even reads 0x00, so a loop waiting for either
    // level ends within two reads once the script has run out.
    return (gStatus.reads & 1) ? 0x09 : 0x00;
}
// The hook stays in place for the rest of the process, so the flag keeps a repeated run from
// installing it twice.
void HookStatusOnce() {
    static bool hooked = false;
    if (!hooked) VgaHookPorts(0x3DA, 0x3DA, ReadStatus, nullptr);
    hooked = true;
}

// The order in the constructor matters: depth and base are set, the remembered base is dropped,
// and only then is the log cleared, so set-up accesses cannot show up in WritesTo.
struct Chip {
    TestMachine m;
    explicit Chip(int bpp) {
        PlatformSetDeviceCaps(BITSPIXEL, bpp);
        KelvorSetExtendedBase(0x0240);
        // The code under test remembers the base after its first look. Without this a base found
        // by an earlier test could be used in place of 0x0240.
        ForgetExtendedBase();
        KelvorClearPortLog();
    }
    // The values written to one port, in order.
    static std::vector<int> WritesTo(uint16_t port) {
        std::vector<int> out;
        for (int i = 0; i < KelvorPortAccessCount(); ++i)
            if (KelvorPortAccesses()[i].port == port && KelvorPortAccesses()[i].write)
                out.push_back(KelvorPortAccesses()[i].value);
        return out;
    }
};

TEST(ExtendedRegisters, ReachedThroughTheBankedWindowWithTheIndexPutBack) {
    Chip chip(32);
    // A recognisable index is left selected, so the later checks can tell whether the register
    // access put it back.
    outp(0x3C4, 0x07);
    EXPECT_EQ(ReadExtendedBase(), 0x0240);
    WriteExtReg(0xE5, 0x5A);
    EXPECT_EQ(KelvorExtendedRegister(0xE5), 0x5A);
    EXPECT_EQ(KelvorSequencerRegister(0x1D), 0x39);
    // The window needs no index of its own: register 0xE5 goes out directly on 0x0241, just as the
    // palette tests find 0xE0 on 0x0240.
    EXPECT_EQ(Chip::WritesTo(0x0241), std::vector<int>{0x5A});
    EXPECT_EQ(inp(0x3C4), 0x07) << "the sequencer index is restored";
    KelvorSetExtendedRegister(0xE7, 0x21);
    EXPECT_EQ(ReadExtReg(0xE7), 0x21);
    EXPECT_EQ(KelvorSequencerRegister(0x1D), 0x39);
    EXPECT_EQ(inp(0x3C4), 0x07);
    // The base is kept: moving the chip's report changes nothing until it is forgotten.
    KelvorSetSequencerRegister(0x1E, 0x80);
    EXPECT_EQ(ReadExtendedBase(), 0x0240);
    // Ports beside the window answer as plain VGA.
    EXPECT_EQ(inp(0x0244), 0xFF);
}

// Each transfer writes the control register twice, before and after the entries. From 0x05 at 32
// bits, bit 4 is added to give 0x15, and bit 5 on top routes the transfer to the secondary palette
// as 0x35. The closing write always drops bit 5, which gives 0x15 again.
TEST(ExtendedRegisters, PaletteTransfersBracketTheControlRegister) {
    const struct {
        int bpp;
        bool secondary;
        int during, after;
    } cases[] = {
        {32, false, 0x15, 0x15}, // the mode bit above 8 bits, bit 5 masked off
        {32, true, 0x35, 0x15},
        {8, false, 0x05, 0x05},
        {8, true, 0x25, 0x05},
    };
    for (const auto& c : cases) {
        Chip chip(c.bpp);
        KelvorSetExtendedRegister(0xE0, 0x05);
        // Zeroed so that a primary write straying into the secondary palette is seen: it would
        // leave 3 / 2 = 1 here.
        KelvorSecondaryPalette()[3][1] = 0;
        PaletteRgb entries[kPrimaryEntries];
        // Halving gives values that can be told apart in both palettes: entry 31 holds 15 and
        // entry 255 holds 127.
        for (int i = 0; i < kPrimaryEntries; ++i)
            entries[i][0] = entries[i][1] = entries[i][2] = uint8_t(i / 2);
        const int before = int(VgaRegisters()->dac[3][1]);
        if (c.secondary)
            WriteSecondaryPalette(entries);
        else
            WritePrimaryPalette(entries);
        EXPECT_EQ(Chip::WritesTo(0x0240), (std::vector<int>{c.during, c.after})) << c.bpp << c.secondary;
        EXPECT_EQ(KelvorExtendedRegister(0xE0), c.after);
        if (c.secondary) {
            EXPECT_EQ(KelvorSecondaryPalette()[31][2], 15);
            EXPECT_EQ(VgaRegisters()->dac[3][1], before) << "the primary palette is untouched";
        } else {
            EXPECT_EQ(VgaRegisters()->dac[255][2], 127);
            EXPECT_EQ(KelvorSecondaryPalette()[3][1], 0);
        }
        // Read back through the same routing.
        PaletteRgb back[kPrimaryEntries] = {};
        if (c.secondary)
            ReadSecondaryPalette(back);
        else
            ReadPrimaryPalette(back);
        // Entry 21 exists in both palettes and holds 21 / 2 = 10, so one check serves both
        // directions of routing.
        EXPECT_EQ(back[21][0], 10);
    }
}

// The gamma selection sits in bits 0-1 of the control register and the chroma selection in bits
// 2-3; each change leaves the other field alone. Chroma 2 on 0x03 gives 0x03 | 2 << 2 = 0x0B, and
// the mode bit above 8 bits makes it 0x1B. At 8 bits gamma takes 1 but not 2, and chroma takes 2
// but not 1; a refused selection answers 0 and writes nothing.
TEST(ExtendedRegisters, PaletteSelectionPerPage) {
    const struct {
        int bpp, page, control, selection;
        int answer;
        int written; // -1: nothing written
    } cases[] = {
        {32, PAGE_GAMMA, 0x07, 3, 0, 0x14}, // 3 counts as 0
        {32, PAGE_CHROMA, 0x03, 2, 2, 0x1B}, {16, PAGE_GAMMA, 0x0C, 2, 2, 0x1E},
        {8, PAGE_GAMMA, 0x00, 2, 0, -1}, // refused at 8 bits
        {8, PAGE_CHROMA, 0x00, 1, 0, -1},    {8, PAGE_GAMMA, 0x08, 1, 1, 0x09},
        {8, PAGE_CHROMA, 0x01, 2, 2, 0x09},
    };
    for (const auto& c : cases) {
        Chip chip(c.bpp);
        KelvorSetExtendedRegister(0xE0, uint8_t(c.control));
        KelvorClearPortLog();
        EXPECT_EQ(SetPaletteSelect(c.page, c.selection), c.answer) << c.bpp << " " << c.selection;
        std::vector<int> writes = Chip::WritesTo(0x0240);
        if (c.written < 0)
            EXPECT_TRUE(writes.empty());
        else
            EXPECT_EQ(writes, std::vector<int>{c.written});
        EXPECT_EQ(GetPaletteSelect(c.page), c.answer);
    }
}

// Waiting ends at the first status with bit 0 or bit 3 set. 0x06, 0xF6 and 0x80 have neither, so
// they cost another read however many other bits are set.
TEST(DacEntries, WaitForBlankingOrRetraceFirst) {
    HookStatusOnce();
    const struct {
        std::vector<int> answers;
        int reads;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x08}, 4}, {{0x01}, 1}, {{0x06, 0xF6, 0x09}, 3}, {{0x00, 0x80, 0x01}, 3}};
    for (const auto& c : cases) {
        Chip chip(32);
        gStatus = StatusScript{c.answers};
        const PaletteRgb rgb = {1, 2, 3};
        WriteDacEntry(7, rgb);
        EXPECT_EQ(gStatus.reads, c.reads);
        // No DAC port was touched before the last status read.
        EXPECT_EQ(gStatus.logAtLastRead, 0);
        EXPECT_EQ(Chip::WritesTo(0x3C8), std::vector<int>{7});
        EXPECT_EQ(Chip::WritesTo(0x3C9), (std::vector<int>{1, 2, 3}));
    }
    // The hook remains installed, so later tests must find the toggle and zeroed counters here,
    // not the leftovers of the last case.
    gStatus = StatusScript{};
}

// An entry is index * maximum / (count - 1), rounded to nearest. With 32 entries up to 63, index
// 15 gives 30.48, so 30, and index 16 gives 32.52, so 33; with 256 entries up to 63, index 2 gives
// 0.49, so 0.
TEST(Palettes, IdentityRamps) {
    const struct {
        int count, maximum, index, value;
    } cases[] = {{256, 255, 0, 0},   {256, 255, 200, 200}, {256, 63, 2, 0},  {256, 63, 3, 1},
                 {256, 63, 128, 32}, {256, 63, 255, 63},   {32, 255, 1, 8},  {32, 255, 3, 25},
                 {32, 255, 31, 255}, {32, 63, 1, 2},       {32, 63, 15, 30}, {32, 63, 16, 33},
                 {32, 63, 31, 63}};
    for (const auto& c : cases) {
        PaletteRgb ramp[kPrimaryEntries];
        BuildIdentityRamp(ramp, c.count, c.maximum);
        EXPECT_EQ(ramp[c.index][0], c.value) << c.count << " " << c.maximum << " " << c.index;
        EXPECT_EQ(ramp[c.index][2], c.value);
    }
    // Above 8 bits the reset writes the ramp; at 8 bits the base palette as it was read.
    {
        Chip chip(32);
        PaletteRgb base[kSecondaryEntries], out[kSecondaryEntries];
        MarkPaletteBaseStale();
        ResetSecondaryPalette(base, out);
        EXPECT_EQ(KelvorSecondaryPalette()[3][0], 25);
        EXPECT_EQ(out[31][1], 255);
    }
    {
        Chip chip(8);
        // Entry 1 gets 63 - 1 = 62, far from the 0 or 1 an identity ramp would hold there, so
        // finding 62 proves that the base palette was used.
        for (int i = 0; i < 256; ++i) VgaRegisters()->dac[i][0] = uint8_t(63 - i % 64);
        PaletteRgb base[kPrimaryEntries], out[kPrimaryEntries];
        MarkPaletteBaseStale();
        ResetPrimaryPalette(base, out);
        EXPECT_EQ(base[1][0], 62);
        EXPECT_EQ(out[1][0], 62);
        EXPECT_EQ(VgaRegisters()->dac[1][0], 62);
        // Read since the last preparation: not read again.
        VgaRegisters()->dac[1][0] = 5;
        ResetPrimaryPalette(base, out);
        EXPECT_EQ(out[1][0], 62);
    }
}

// Each register carries one three-bit level in bits 3-5, and the packed value holds them in bits
// 0-2, 3-5 and 6-8. The surrounding bits, such as 0xC0 and 0x07 in 0xE5, must survive a write.
TEST(ChannelLevels, NineBitsInThreeRegisters) {
    Chip chip(32);
    KelvorSetExtendedRegister(0xE5, 0xC0 | 5 << 3 | 0x07);
    KelvorSetExtendedRegister(0xE6, 0x81 | 2 << 3);
    KelvorSetExtendedRegister(0xE7, 7 << 3);
    EXPECT_EQ(GetChannelLevels(), 5 | 2 << 3 | 7 << 6);
    SetChannelLevels(1 | 4 << 3 | 3 << 6);
    EXPECT_EQ(KelvorExtendedRegister(0xE5), 0xC0 | 1 << 3 | 0x07);
    EXPECT_EQ(KelvorExtendedRegister(0xE6), 0x81 | 4 << 3);
    EXPECT_EQ(KelvorExtendedRegister(0xE7), 3 << 3);
    int percent[3];
    // Percentages are cut off, not rounded: 128 * 100 / 255 is 50.2 and gives 50, and 2 * 100 /
    // 255 is 0.78 and gives 0.
    const PaletteRgb rgb = {255, 128, 2};
    GetLevelsPercent(rgb, percent);
    EXPECT_EQ(percent[0], 100);
    EXPECT_EQ(percent[1], 50);
    EXPECT_EQ(percent[2], 0);
}

// A file that cannot be opened yields an empty string, so a missing dump fails at the comparison
// of the heading.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PaletteDump, TheSecondaryPaletteAsText) {
    Chip chip(8);
    for (int i = 0; i < kSecondaryEntries; ++i) {
        KelvorSecondaryPalette()[i][0] = uint8_t(i);
        KelvorSecondaryPalette()[i][1] = uint8_t(2 * i);
        // Blue starts above 63 on purpose, so the six-bit mask used at 8 bits shows: 100 & 63 = 36
        // in the first line.
        KelvorSecondaryPalette()[i][2] = uint8_t(100 + i);
    }
    KelvorSetExtendedRegister(0xE0, 0x01);
    const std::string path = chip.m.root + "/secondary.txt";
    ASSERT_TRUE(DumpSecondaryPalette(path.c_str()));
    std::string text = ReadText(path);
    const std::string head = "Orvane Semiconductor\nDUMP of Secondary Palette...\n\nPixel Depth = 8\n"
                             "Color Index Range = 0 to 64\nENTRY -> RED  GREEN BLUE\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n   0  ->    0    0   36\n   1  ->    1    2   37\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  31  ->   31   62    3\n"), std::string::npos) << text; // 131 masked with 63
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + kSecondaryEntries);
    EXPECT_EQ(KelvorExtendedRegister(0xE0), 0x01) << "the selection is put back";

    // The depth changes under the same fixture because the dump takes it at the time of the call.
    // At 32 bits the value 200 is printed unmasked.
    PlatformSetDeviceCaps(BITSPIXEL, 32);
    VgaRegisters()->dac[255][0] = 200;
    ASSERT_TRUE(DumpPrimaryPalette(path.c_str()));
    text = ReadText(path);
    EXPECT_NE(text.find("DUMP of Primary Palette...\n\nPixel Depth = 32\nColor Index Range = 0 to 255\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n 255  ->  200"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + kPrimaryEntries);
    // The folder does not exist, so the file cannot be created and the dump has to report failure.
    EXPECT_FALSE(DumpPrimaryPalette((chip.m.root + "/no/such/folder/x.txt").c_str()));
}

} // namespace
