/*
 * Checks the lap record table, the high score table and the letter codes that go with lap records.
 * The table tests work on the global game info, which the fixture clears and refills with default
 * rows before each test, so the expected names and times are those defaults. The code tests need
 * no such setup and use local buffers: a message is mixed with the key for its kind, then written
 * as letters behind a checksum. The last test joins both halves, going from a finished race's
 * state to the stored rows and the code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/frontend/recordtables.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/session/records.h"

namespace {

class RecordTables : public ::testing::Test {
protected:
    // The order matters: clearing after the reset would wipe the default rows. gDriverRecord lies
    // outside this structure and isn't reset here, so a test that reads it must fill it first.
    void SetUp() override {
        std::memset(gpGameInfo, 0, sizeof(GameInfo));
        ResetRecordTables(gpGameInfo);
    }
};

TEST_F(RecordTables, OnlyAStrictlyFasterLapReplacesTheRecord) {
    struct Case {
        int32_t minutes, seconds, ms;
        // The result expected from UpdateLapRecord, which bNewLapRecord must match: 1 when the lap
        // was stored, 0 when the default 9:59.990 stands.
        int32_t stored;
    } cases[] = {
        {9, 59, 990, 0}, // equal
        {9, 59, 991, 0}, // slower by a millisecond
        {10, 0, 0, 0},   // slower across the minute
        {9, 59, 989, 1}, // faster by a millisecond
        {1, 23, 450, 1},
    };
    for (const Case& c : cases) {
        // Refills the table for each case, as a stored lap would otherwise become the time the
        // next case has to beat.
        SetUp();
        const int32_t stored = UpdateLapRecord(4, "RENNA", 6, c.minutes, c.seconds, c.ms, "ENBYHSDNHU");
        const LapRecordEntry& row = gpGameInfo->aLapRecords[4];
        EXPECT_EQ(stored, c.stored) << c.minutes << ":" << c.seconds << "." << c.ms;
        EXPECT_EQ(gpGameInfo->bNewLapRecord, c.stored);
        EXPECT_STREQ(row.szName, c.stored ? "RENNA" : "ZUV");
        EXPECT_STREQ(row.szCode, c.stored ? "ENBYHSDNHU" : "");
        EXPECT_EQ(row.nCar, c.stored ? 6 : 4);
        EXPECT_EQ(row.nMilliseconds, c.stored ? c.ms : 990);
    }
}

TEST_F(RecordTables, LapRecordsStayInsideTheTableAndTheirFields) {
    // One second would beat a default time, so only the row number can cause the refusal; row 9 is
    // accepted below.
    EXPECT_EQ(UpdateLapRecord(10, "X", 0, 0, 1, 0, ""), 0);
    EXPECT_EQ(UpdateLapRecord(-1, "X", 0, 0, 1, 0, ""), 0);
    EXPECT_EQ(gpGameInfo->bNewLapRecord, 0);
    // A name and a code longer than their fields are cut and terminated; the bytes after stay.
    const std::string longName(40, 'N'), longCode(40, 'C');
    ASSERT_EQ(UpdateLapRecord(9, longName.c_str(), 1, 0, 30, 0, longCode.c_str()), 1);
    const LapRecordEntry& row = gpGameInfo->aLapRecords[9];
    EXPECT_EQ(std::string(row.szName), std::string(11, 'N'));
    EXPECT_EQ(std::string(row.szCode), std::string(15, 'C'));
    EXPECT_EQ(row.nCar, 1);
    EXPECT_EQ(gpGameInfo->bNewLapRecord, 1);
    // A crafted table cannot make the comparison overflow.
    LapRecordEntry far{}, near{};
    // Only the sign counts. Plain 32-bit subtraction of these minutes would overflow, typically
    // wrapping to -1 and reversing the order.
    far.nMinutes = INT32_MAX;
    near.nMinutes = INT32_MIN;
    EXPECT_GT(CompareLapTimes(far, near), 0);
    EXPECT_LT(CompareLapTimes(near, far), 0);
}

TEST_F(RecordTables, HighScoresEnterAboveEqualPointsAndDropTheLastRow) {
    HighScoreEntry* table = gpGameInfo->aHighScores;
    // Each stage's reward takes two bits of nIcons, stage 0 lowest: 3, 1, 2, 0 give 3 + 4 + 32 =
    // 0x27, so the row ends as 0x12345627.
    gpGameInfo->ChampInfo.abyStageReward[0] = 3;
    gpGameInfo->ChampInfo.abyStageReward[1] = 1;
    gpGameInfo->ChampInfo.abyStageReward[2] = 2;
    gpGameInfo->ChampInfo.abyStageReward[3] = 0;
    table[3].nIcons = 0x12345600; // the upper bits of the row are kept
    ASSERT_EQ(InsertHighScore(table, "MARO", 144, 16), 3);
    EXPECT_STREQ(table[3].szName, "MARO");
    EXPECT_EQ(table[3].nPoints, 144);
    EXPECT_EQ(table[3].nRounds, 16);
    EXPECT_EQ(table[3].nIcons, 0x12345600 | 3 | 1 << 2 | 2 << 4);
    EXPECT_STREQ(table[4].szName, "VEDE"); // the old row 3 moves down
    EXPECT_STREQ(table[8].szName, "IXA");  // BASK fell off
    EXPECT_STREQ(table[2].szName, "ORV");

    // TOP pushes every row down and IXA off the end, leaving WYNDE with 62 points in row 8. LAST
    // ties with that and takes its place, so 61 points no longer qualify.
    EXPECT_EQ(InsertHighScore(table, "TOP", 500, 24), 0);
    EXPECT_EQ(InsertHighScore(table, "LAST", 62, 7), 8); // equal to the last row's (WYNDE) points
    EXPECT_STREQ(table[8].szName, "LAST");

    // The copy covers the whole structure, so a refused score may not disturb anything outside the
    // table either.
    GameInfo before = *gpGameInfo;
    EXPECT_EQ(InsertHighScore(table, "LOW", 61, 2), -1);
    EXPECT_EQ(std::memcmp(&before, gpGameInfo, sizeof before), 0);
}

TEST(RecordCode, TimeTrialMessageGivesItsGoldenCode) {
    // Make 2 on circuit 5 with 1:23.45: make x 10 + circuit, minutes + 60, seconds, hundredths.
    const uint8_t message[kLapRecordMessage] = {25, 61, 23, 45};
    uint8_t encoded[kLapRecordMessage];
    // Each byte becomes itself minus the next one plus its key letter, modulo 256; the last has no
    // successor and only gets its letter.
    EncodeRecord(kLapRecordKind, message, kLapRecordMessage, encoded);
    // By hand from the key "BRIMVESTAL": (25 - 61 + 'B', 61 - 23 + 'R', 23 - 45 + 'I', 45 + 'M').
    EXPECT_EQ(encoded[0], 30);
    EXPECT_EQ(encoded[1], 120);
    EXPECT_EQ(encoded[2], 51);
    EXPECT_EQ(encoded[3], 122);
    char text[kRecordCodeSize];
    // Every byte gives two letters, the high nibble counted from 'A' and the low from 'K': 0x43
    // becomes "EN". The checksum and four bytes make ten letters.
    ASSERT_EQ(FormatRecordCode(encoded, kLapRecordMessage, text), 10);
    // Checksum 323 -> 0x43, then 0x1E, 0x78, 0x33, 0x7A.
    EXPECT_STREQ(text, "ENBYHSDNHU");
}

TEST(RecordCode, LettersAlternateBetweenTheirRanges) {
    const uint8_t extremes[][kLapRecordMessage] = {
        {0, 0, 0, 0}, {255, 255, 255, 255}, {0x0F, 0xF0, 0x80, 0x7F}};
    for (const auto& data : extremes) {
        char text[kRecordCodeSize];
        ASSERT_EQ(FormatRecordCode(data, kLapRecordMessage, text), 10);
        for (int p = 0; p < 10; ++p) {
            const char low = p % 2 ? 'K' : 'A', high = p % 2 ? 'Z' : 'P';
            EXPECT_GE(text[p], low) << text;
            EXPECT_LE(text[p], high) << text;
        }
        EXPECT_EQ(text[10], 0);
    }
}

TEST(RecordCode, LengthsThatDoNotFitTheTextGiveNoCode) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char text[kRecordCodeSize];
    std::memset(text, 'x', sizeof text);
    // Six bytes and the checksum fill 14 letters; a seventh byte would need 16 and the terminator.
    EXPECT_EQ(FormatRecordCode(data, 6, text), 14);
    EXPECT_EQ(std::strlen(text), 14u);
    // A refused length must still leave an empty string, which the 'x' filling makes visible. 1000
    // is far beyond the data, so it has to be rejected before it is used for reading.
    for (int32_t length : {7, 8, -1, 1000}) {
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(FormatRecordCode(data, length, text), 0) << length;
        EXPECT_EQ(text[0], 0);
    }
    EXPECT_EQ(FormatRecordCode(data, 0, text), 2); // the checksum alone
    EXPECT_STREQ(text, "AK");
}

TEST(RecordCode, DecodingUndoesEncodingForEveryKind) {
    const uint8_t data[kRecordCodeMaxData] = {0, 255, 17, 128, 99, 1};
    // Kinds outside 0 to 4 must yield usable keys too, even negative ones.
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 42, -7, 123456}) {
        RecordKey key;
        GetRecordKey(&key, kind);
        ASSERT_GT(key.nLength, 0);
        // The lengths run past the three-letter key of kind 1, so messages longer than their key
        // are covered.
        for (int32_t length = 1; length <= kRecordCodeMaxData; ++length) {
            uint8_t mixed[kRecordCodeMaxData], back[kRecordCodeMaxData];
            EncodeRecord(kind, data, length, mixed);
            MixWithKey(1, key, mixed, length, back);
            EXPECT_EQ(std::memcmp(back, data, size_t(length)), 0) << kind << " " << length;
            // In place as well.
            MixWithKey(0, key, data, length, mixed);
            // Decoding needs the plain value of the following byte, so working in place relies on
            // going from the last byte to the first.
            MixWithKey(1, key, mixed, length, mixed);
            EXPECT_EQ(std::memcmp(mixed, data, size_t(length)), 0) << kind << " " << length;
        }
    }
}

TEST(RecordCode, KeysHaveTheirLengthsAndOtherKindsDiffer) {
    const int32_t lengths[5] = {9, 3, 6, 10, 7};
    for (int32_t kind = 0; kind < 5; ++kind) {
        RecordKey key;
        GetRecordKey(&key, kind);
        EXPECT_EQ(key.nLength, lengths[kind]);
        for (int32_t i = 0; i < key.nLength; ++i) {
            EXPECT_GE(key.abyKey[i], 'A');
            EXPECT_LE(key.abyKey[i], 'Z');
        }
    }
    RecordKey a, b;
    GetRecordKey(&a, 5);
    GetRecordKey(&b, 6);
    EXPECT_EQ(a.nLength, 6);
    EXPECT_NE(std::memcmp(a.abyKey, b.abyKey, 6), 0);
    // Other modes only take the key off.
    const uint8_t data[3] = {10, 20, 30};
    uint8_t out[3];
    // Mode 2 leaves neighbouring bytes out of it. The result wraps to a byte: 10 less a key byte
    // of 65 would be 201.
    MixWithKey(2, a, data, 3, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], uint8_t(data[i] - a.abyKey[i]));
}

TEST(RecordCode, NibblesSplitAndJoin) {
    for (int v = 0; v < 256; ++v) {
        uint8_t high, low;
        SplitNibbles(uint8_t(v), &high, &low);
        EXPECT_EQ(high, v >> 4);
        EXPECT_EQ(low, v & 15);
        EXPECT_EQ(JoinNibbles(high, low), v);
    }
}

} // namespace

namespace {

TEST_F(RecordTables, HallOfFameEntersByModeUnlessTheToggleIsOn) {
    std::strcpy(gpGameInfo->aszPlayerName[0], "SOLA");
    gpGameInfo->nGameMode = TIME_TRIAL;
    gpGameInfo->aCarChoice[0].nCar = 2;
    gpGameInfo->nTrack = 5;
    // Time[2] holds hundredths, so 45 is stored as 450 milliseconds. Car 2 on track 5 gives the
    // message's first byte, 2 x 10 + 5 = 25.
    gDriverRecord[0].Time[0] = 1, gDriverRecord[0].Time[1] = 23, gDriverRecord[0].Time[2] = 45;
    gpGameInfo->abCheat[kCheatNoRecords] = 1;
    EnterHallOfFame();
    EXPECT_EQ(gpGameInfo->bNewLapRecord, 0);
    gpGameInfo->abCheat[kCheatNoRecords] = 0;
    EnterHallOfFame();
    const LapRecordEntry& row = gpGameInfo->aLapRecords[5];
    EXPECT_STREQ(row.szName, "SOLA");
    EXPECT_EQ(row.nCar, 2);
    EXPECT_EQ(row.nMinutes, 1);
    EXPECT_EQ(row.nSeconds, 23);
    EXPECT_EQ(row.nMilliseconds, 450);
    EXPECT_STREQ(row.szCode, "ENBYHSDNHU"); // the message 25, 61, 23, 45

    gpGameInfo->nGameMode = CHAMPIONSHIP;
    // Race number 25 is entered as 24 rounds. The points are looked up by the player's car, so the
    // 226 must sit at index 3.
    gpGameInfo->nChampRace = 25;
    SetPlayerCar(0, 3);
    gpGameInfo->ChampInfo.anChampPoints[3] = 226;
    EnterHallOfFame();
    EXPECT_STREQ(gpGameInfo->aHighScores[0].szName, "SOLA");
    EXPECT_EQ(gpGameInfo->aHighScores[0].nRounds, 24);
}

} // namespace
