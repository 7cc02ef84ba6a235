/*
 * Compares the raw bytes of the two record tables inside GameInfo with an image built by hand from
 * offsets, so a changed default and a moved field both show. GoldenTables builds the expected
 * bytes and Tables cuts the same range, 828 to 1487, out of a live GameInfo. One test resets the
 * tables directly, the other through SetDefaultGameInfo with and without the registered reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/frontend/recordtables.h"

namespace {

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    // Lowest byte first, as a little-endian machine holds the field in memory.
    for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(std::vector<uint8_t>& image, size_t at, const char* text) {
    // No terminator is copied; the zero-filled image supplies it and the rest of the name field.
    std::memcpy(&image[at], text, std::strlen(text));
}

// The two tables as the configuration file holds them (828-1483), written field by field.
std::vector<uint8_t> GoldenTables() {
    // 660 bytes: 9 scores of 24 are 216, 10 lap records of 44 are 440, and the flag takes the last
    // 4.
    std::vector<uint8_t> g(1488 - 828, 0);
    const struct {
        const char* name;
        uint32_t points, rounds, icons;
    } scores[9] = {{"DORMAND", 225, 24, 0x6F}, {"HOLSK", 225, 23, 0x1B}, {"ORV", 171, 18, 0x0A},
                   {"VEDE", 144, 15, 0x06},    {"KELM", 114, 12, 0x02},  {"GORR", 83, 9, 0x02},
                   {"WYNDE", 62, 7, 0x01},     {"IXA", 30, 4, 0x00},     {"BASK", 6, 2, 0x00}};
    for (size_t i = 0; i < 9; i++) {
        const size_t at = 24 * i;
        PutText(g, at, scores[i].name);
        Put32(g, at + 12, scores[i].points);
        Put32(g, at + 16, scores[i].rounds);
        Put32(g, at + 20, scores[i].icons);
    }
    const char* holders[10] = {"KELM", "ORV",  "BASK",  "WYNDE", "ZUV",
                               "IXA",  "GORR", "HOLSK", "VEDE",  "QUASTMER"};
    const uint32_t cars[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
    for (size_t i = 0; i < 10; i++) {
        // Lap records follow the 216 bytes of scores. Bytes 28 to 43 of each record are never
        // written here, so they are expected to be zero.
        const size_t at = 216 + 44 * i;
        Put32(g, at, 9);
        Put32(g, at + 4, 59);
        Put32(g, at + 8, 990);
        PutText(g, at + 12, holders[i]);
        Put32(g, at + 24, cars[i]);
    }
    return g; // bNewLapRecord (1484) stays 0
}

std::vector<uint8_t> Tables(const GameInfo& info) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
    return std::vector<uint8_t>(p + 828, p + 1488);
}

TEST(RecordTableDefaults, ResetGivesTheDefaultRowsByteForByte) {
    GameInfo info;
    // A fill other than zero shows any byte the reset leaves out, such as the tail of a short
    // name.
    std::memset(&info, 0xA5, sizeof info);
    ResetRecordTables(&info);
    EXPECT_EQ(Tables(info), GoldenTables());
    // Nothing outside the tables is touched.
    EXPECT_EQ(info.ChampInfo.nRound, static_cast<int16_t>(0xA5A5));
    EXPECT_EQ(info.abyReserved2[0], 0xA5);
}

TEST(RecordTableDefaults, TheRecordsDefaultsResetThroughTheRegisteredTables) {
    GameInfo info{};
    SetRecordTablesReset(nullptr); // the engine alone empties the tables
    info.aLapRecords[3].nMinutes = 7;
    info.bNewLapRecord = 1;
    SetDefaultGameInfo(&info);
    EXPECT_EQ(Tables(info), std::vector<uint8_t>(1488 - 828, 0));

    RegisterRecordTables();
    std::memset(&info, 0, sizeof info);
    info.bNewLapRecord = 1;
    SetDefaultGameInfo(&info);
    EXPECT_EQ(Tables(info), GoldenTables());
    // The registration outlives this test, so it is taken back for those that follow.
    SetRecordTablesReset(nullptr);
}

} // namespace
