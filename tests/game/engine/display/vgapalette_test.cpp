#include "game/engine/display/vgapalette.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing.h"

TEST(VgaPalette, DacEntryWritesIndexThenColours) {
    VgaReset();
    VgaRecordWrites(1);
    SetDacEntry(7, 192, 192, 192);
    std::vector<std::pair<int, int>> writes;
    for (int i = 0; i < VgaRecordedWriteCount(); i++)
        writes.push_back({VgaRecordedWrites()[i].port, VgaRecordedWrites()[i].value});
    EXPECT_EQ(writes,
              (std::vector<std::pair<int, int>>{{0x3C8, 7}, {0x3C9, 192}, {0x3C9, 192}, {0x3C9, 192}}));
}

TEST(VgaPalette, WholeTableRoundTrip) {
    VgaReset();
    uint8_t table[kDacBytes];
    for (int i = 0; i < kDacBytes; i++) table[i] = static_cast<uint8_t>(i * 7);
    WriteDac(table);
    EXPECT_EQ(VgaRegisters()->dac[255][2], static_cast<uint8_t>(767 * 7));
    uint8_t back[kDacBytes] = {};
    ReadDac(back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + kDacBytes), std::vector<uint8_t>(table, table + kDacBytes));
    BlackDac();
    ReadDac(back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + kDacBytes), std::vector<uint8_t>(kDacBytes, 0));
}
