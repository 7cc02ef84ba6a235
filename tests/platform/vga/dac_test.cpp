/*
 * Drives the emulated VGA through its ports: nine colour components written from entry 254 run on
 * into entries 255 and 0 and read back unchanged, and two successive status reads differ in bit 3.
 */
#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/vga.h"

TEST(VgaDac, WritesAndReadsBackWithAutoIncrement) {
    VgaReset();
    outp(0x3C8, 254);
    const int values[] = {192, 250, 255, 1, 2, 3, 4, 5, 6};
    for (int v : values) outp(0x3C9, v);
    // The ninth component wrapped the index from 255 to 0.
    EXPECT_EQ(VgaRegisters()->dac[254][0], 192);
    EXPECT_EQ(VgaRegisters()->dac[255][2], 3);
    EXPECT_EQ(VgaRegisters()->dac[0][2], 6);
    outp(0x3C7, 254);
    for (int v : values) EXPECT_EQ(inp(0x3C9), v);
}

TEST(VgaStatus, RetraceBitToggles) {
    VgaReset();
    int a = inp(0x3DA) & 8, b = inp(0x3DA) & 8;
    EXPECT_NE(a, b);
}
