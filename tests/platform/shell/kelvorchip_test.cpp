/*
 * Checks the emulated Kelvor chip by programming it through outp and inp, as a driver would, and
 * comparing with what the chip's own accessors report. The chip and VGA state belongs to the whole
 * process, so each test starts with VgaReset and KelvorChipInstall. The tests cover the timing
 * lock, the signature with its access log, and the movable extended window with its second
 * palette.
 */
#include <gtest/gtest.h>

#include "platform/vga.h"
#include "platform/vga/kelvorchip.h"
#include "platform/vga/vga.h"

namespace {

void WriteCrtc(int index, int value) {
    outp(0x3D4, index);
    outp(0x3D5, value);
}
int ReadCrtc(int index) {
    outp(0x3D4, index);
    return inp(0x3D5);
}

TEST(KelvorChip, RegisterElevenLocksTheTimingRegisters) {
    VgaReset();
    KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
    // Known zeros make a refused write visible: the register still reads 0x00.
    for (int i = 0; i <= 0x18; ++i) KelvorSetCrtcRegister(i, 0x00);
    // Bit 7 of register 0x11 protects registers 0x00 to 0x07. Register 0x07 lets bit 4 through, so
    // 0xFF arrives as 0x10.
    WriteCrtc(0x11, 0x80);
    const struct {
        int index, write, read;
    } kCases[] = {
        {0x00, 0x5F, 0x00}, {0x04, 0x55, 0x00}, {0x06, 0xFF, 0x00},
        {0x07, 0xFF, 0x10}, // only the line-compare bit gets through
        {0x08, 0x12, 0x12}, {0x10, 0xEA, 0xEA}, {0x18, 0xFF, 0xFF},
    };
    for (const auto& c : kCases) {
        WriteCrtc(c.index, c.write);
        EXPECT_EQ(ReadCrtc(c.index), c.read) << c.index;
    }
    WriteCrtc(0x11, 0x00); // unlocked
    WriteCrtc(0x04, 0x55);
    EXPECT_EQ(ReadCrtc(0x04), 0x55);
    WriteCrtc(0x07, 0xFF);
    EXPECT_EQ(ReadCrtc(0x07), 0xFF);
}

TEST(KelvorChip, TheSignatureIsReadOnlyAndEveryAccessIsLogged) {
    VgaReset();
    KelvorChipInstall('A', 'B');
    outp(0x3C4, 0x11);
    outp(0x3C5, 'Z');
    EXPECT_EQ(inp(0x3C5), 'A');
    outp(0x3C4, 0x12);
    EXPECT_EQ(inp(0x3C5), 'B');
    // Reads and refused writes are logged too, so the dropped 'Z' has its entry. The assertion
    // also keeps the loop below within the log.
    ASSERT_EQ(KelvorPortAccessCount(), 5);
    const KelvorPortAccess expected[] = {
        {0x3C4, 0x11, 1}, {0x3C5, 'Z', 1}, {0x3C5, 'A', 0}, {0x3C4, 0x12, 1}, {0x3C5, 'B', 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(KelvorPortAccesses()[i].port, expected[i].port) << i;
        EXPECT_EQ(KelvorPortAccesses()[i].value, expected[i].value) << i;
        EXPECT_EQ(KelvorPortAccesses()[i].write, expected[i].write) << i;
    }
    KelvorChipRemove();
    outp(0x3C4, 0x11);
    EXPECT_EQ(inp(0x3C5), 0);
}

// The extended window answers at the base the tests gave the chip; a window served before answers
// as plain VGA once the chip reports another.
TEST(KelvorChip, TheExtendedWindowIsServedWhereTheChipSaysOnly) {
    VgaReset();
    KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
    KelvorSetExtendedBase(0x0240);
    EXPECT_EQ(KelvorSequencerRegister(0x1E), 0x40);
    EXPECT_EQ(KelvorSequencerRegister(0x1F), 0x02);
    KelvorSetSequencerRegister(0x1D, 0x38);
    // The port's offset from the base picks the register: 0x0242 is base 0x0240 plus 2, hence
    // 0xE2. After the move, 0x0303 is 0x0300 plus 3, hence 0xE3.
    outp(0x0242, 0x5A);
    EXPECT_EQ(KelvorExtendedRegister(0xE2), 0x5A);
    EXPECT_EQ(inp(0x0242), 0x5A);
    KelvorSetExtendedBase(0x0300);
    outp(0x0242, 0x11);
    EXPECT_EQ(KelvorExtendedRegister(0xE2), 0x5A) << "the old window is gone";
    EXPECT_EQ(inp(0x0242), 0xFF);
    outp(0x0303, 0x22);
    EXPECT_EQ(KelvorExtendedRegister(0xE3), 0x22);
    // Bit 5 of 0xE0 sends the DAC ports to the secondary palette, whose index wraps at 32.
    KelvorSetExtendedRegister(0xE0, 0x20);
    // Index 33 wraps to entry 1. The three data writes fill its components in turn, so the last
    // value, 9, lands in [1][2] while the main palette's entry 33 keeps its 0.
    outp(0x3C8, 33);
    for (int v : {7, 8, 9}) outp(0x3C9, v);
    EXPECT_EQ(KelvorSecondaryPalette()[1][2], 9);
    EXPECT_EQ(VgaRegisters()->dac[33][2], 0);
    KelvorSetExtendedRegister(0xE0, 0x00);
    outp(0x3C8, 33);
    for (int v : {7, 8, 9}) outp(0x3C9, v);
    EXPECT_EQ(VgaRegisters()->dac[33][2], 9);
    KelvorChipRemove();
}

} // namespace
