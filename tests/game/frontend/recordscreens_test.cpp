/*
 * Checks the text of lap times, then walks the two lap record pages and the high score page by key
 * presses, and last writes and reads the high score file. The page tests share one path: Enter
 * sets the screen and lets the page roll in, Stand waits until it reads keys, and Press or Frame
 * moves it on. What was drawn is judged from the back buffer, by counting pixels of a row's colour
 * or by comparing checksums of two draws that differ in one field of info.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "game/frontend/recordscreens.h"

// The last digit of the milliseconds is dropped, not rounded: 345 gives 34 and 999 gives 99.
// Minutes keep their last digit only, so 12 shows as 2 and 10 as 0.
TEST(FormatLapTime, ShowsMinutesModTenAndHundredths) {
    const struct {
        int32_t minutes, seconds, milliseconds;
        const char* text;
    } cases[] = {
        {9, 59, 990, "9:59.99"}, {0, 5, 5, "0:05.00"},     {1, 2, 345, "1:02.34"},
        {10, 0, 0, "0:00.00"},   {12, 34, 567, "2:34.56"}, {0, 0, 999, "0:00.99"},
    };
    for (const auto& c : cases) {
        LapRecordEntry entry{};
        entry.nMinutes = c.minutes, entry.nSeconds = c.seconds, entry.nMilliseconds = c.milliseconds;
        char text[kLapTimeTextSize];
        FormatLapTime(text, &entry);
        EXPECT_STREQ(text, c.text) << c.minutes << " " << c.seconds << " " << c.milliseconds;
    }
}

TEST(FormatLapTime, FieldsFromAFileFitTheBuffer) {
    LapRecordEntry entry{};
    // Each place keeps its own sign, which makes the text longer than a normal time. INT_MIN % 10
    // is -8 for the minutes; the seconds give (INT_MIN / 10) % 10 = -4 and then -8; INT_MAX / 10 %
    // 100 is 64. That is ten characters and the terminator, which the buffer must hold.
    entry.nMinutes = INT_MIN, entry.nSeconds = INT_MIN, entry.nMilliseconds = INT_MAX;
    char text[kLapTimeTextSize];
    FormatLapTime(text, &entry);
    EXPECT_LT(std::strlen(text), size_t(kLapTimeTextSize));
    EXPECT_STREQ(text, "-8:-4-8.64");
}

#include <filesystem>
#include <fstream>

#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/frontend/recordtables.h"
#include "game/frontend/startup.h"
#include "game/race/session/records.h"
#include "tests/game/frontend/screen_fixture.h"

namespace {

class RecordScreens : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        // Language and tables are fixed here so that label texts and default rows are the same for
        // each test, whatever ran before.
        SetLanguage(ENGLISH);
        ResetRecordTables(info);
    }
    void Enter(int32_t id) {
        screen = id;
        // Marking the page not ready makes it roll in anew even when the screen is already the
        // current one, so a second Enter draws the page again from the present info.
        SetMenuPageReady(0);
        ASSERT_NO_FATAL_FAILURE(Stand());
    }
    // Until the page stands, then a frame with nothing held, as a player's hand leaves the key.
    void Stand() {
        ASSERT_NO_FATAL_FAILURE(UntilStanding());
        Frame();
    }
    // Pixels of a colour in rows y .. y + h of the back buffer, left of the car badges.
    static int CountIn(int y, int h, uint8_t colour) {
        int n = 0;
        for (int row = y; row < y + h && row < 480; row++)
            for (int x = 0; x < 33 + 518; x++) n += Pixel(Back(), x, row) == colour;
        return n;
    }
    static int LabelLine() { return gFrontEndFonts.pLabel->Header.nLineHeight; }
    // The back buffer's lap-record row i, 15 below the screen's top at the menu origin.
    static int LapRowY(int i) { return 15 + 109 + i * (2 * LabelLine() + 21); }
};

} // namespace

TEST_F(RecordScreens, ForwardToTheMainMenuAndBackByEscape) {
    Enter(SCREEN_LAP_RECORDS_1);
    Shot("records-laps-1");
    EXPECT_EQ(Press(VK_RETURN), SCREEN_LAP_RECORDS_2);
    // The next page has to stand before the following key, since a key pressed and let go during
    // the roll is not read.
    ASSERT_NO_FATAL_FAILURE(Stand());
    Shot("records-laps-2");
    EXPECT_EQ(Press(VK_RETURN), SCREEN_HIGH_SCORES);
    ASSERT_NO_FATAL_FAILURE(Stand());
    Shot("records-high-scores");
    EXPECT_EQ(Press(VK_RETURN), SCREEN_MAIN_MENU);
    EXPECT_EQ(GetTransitionDirection(), 1);

    Enter(SCREEN_HIGH_SCORES);
    EXPECT_EQ(Press(VK_ESCAPE), SCREEN_LAP_RECORDS_2);
    EXPECT_EQ(GetTransitionDirection(), -1);
    ASSERT_NO_FATAL_FAILURE(Stand());
    EXPECT_EQ(Press(VK_ESCAPE), SCREEN_LAP_RECORDS_1);
    ASSERT_NO_FATAL_FAILURE(Stand());
    EXPECT_EQ(Press(VK_ESCAPE), SCREEN_MAIN_MENU);
}

TEST_F(RecordScreens, AfterATimeTrialTheSecondPageLeadsToTheMainMenu) {
    // The front end is started again because InitFrontend picks the opening screen from the game
    // mode in info: after a time trial it answers the first lap record page.
    ReleaseFrontend();
    info->nGameMode = TIME_TRIAL;
    info->bAttractDemo = 0;
    ASSERT_EQ(InitFrontend(info, 0), SCREEN_LAP_RECORDS_1);
    ASSERT_EQ(IsRecordsAfterRace(), 1);
    Enter(SCREEN_LAP_RECORDS_1);
    EXPECT_EQ(Press(VK_RETURN), SCREEN_LAP_RECORDS_2);
    ASSERT_NO_FATAL_FAILURE(Stand());
    EXPECT_EQ(Press(VK_RETURN), SCREEN_MAIN_MENU);
    // Reaching the main menu clears the mark, and this is what sends the same key on the same page
    // to the high scores below.
    EXPECT_EQ(IsRecordsAfterRace(), 0);
    // Seen again from the main menu, the records go on to the high scores.
    Enter(SCREEN_LAP_RECORDS_2);
    EXPECT_EQ(Press(VK_RETURN), SCREEN_HIGH_SCORES);
}

TEST_F(RecordScreens, ANewLapRecordRowAndTheHiddenCircuit) {
    // The backdrop's own shades hold the row colours too: what counts is what the row adds.
    info->nTrack = 2;
    // The time of 1:02.345 beats the default 9:59.99 of row 2, so the table takes it and the new
    // record flag goes up.
    ASSERT_EQ(UpdateLapRecord(2, "ACE", 3, 1, 2, 345, ""), 1);
    ASSERT_EQ(info->bNewLapRecord, 1);
    const int h = 2 * LabelLine() + 21;
    Enter(SCREEN_LAP_RECORDS_1);
    Shot("records-new-lap");
    // Three counts are kept from the draw with the flag up, then the page is drawn again with only
    // the flag down. Row 2 must lose more than 20 pixels of colour A and gain more than 20 of
    // colour B, while row 1 keeps its count.
    const int lit = CountIn(LapRowY(2), h, kBlinkColourA), plain = CountIn(LapRowY(2), h, kBlinkColourB);
    const int otherLit = CountIn(LapRowY(1), h, kBlinkColourA);
    info->bNewLapRecord = 0;
    Enter(SCREEN_LAP_RECORDS_1);
    EXPECT_GT(lit, CountIn(LapRowY(2), h, kBlinkColourA) + 20) << "the new record's row in 97";
    EXPECT_LT(plain + 20, CountIn(LapRowY(2), h, kBlinkColourB));
    EXPECT_EQ(otherLit, CountIn(LapRowY(1), h, kBlinkColourA)) << "the other rows in 144";

    // Circuit 9 is the second page's last row only once unlocked.
    info->nTracksUnlocked = 8;
    Enter(SCREEN_LAP_RECORDS_2);
    const uint32_t locked = Checksum(Back());
    // Only the holder's name changes while the circuit is locked, so an equal checksum shows that
    // the row is not drawn. The same kind of change after unlocking must alter the picture, or the
    // first result would prove nothing.
    std::snprintf(info->aLapRecords[9].szName, sizeof info->aLapRecords[9].szName, "SOMEONE");
    Enter(SCREEN_LAP_RECORDS_2);
    EXPECT_EQ(Checksum(Back()), locked) << "nothing of circuit 9 is drawn";
    info->nTracksUnlocked = 9;
    Enter(SCREEN_LAP_RECORDS_2);
    const uint32_t unlocked = Checksum(Back());
    EXPECT_NE(unlocked, locked);
    std::snprintf(info->aLapRecords[9].szName, sizeof info->aLapRecords[9].szName, "ANOTHER");
    Enter(SCREEN_LAP_RECORDS_2);
    EXPECT_NE(Checksum(Back()), unlocked);
}

TEST_F(RecordScreens, TheTopHighScoreCyclesEverySixteenFrames) {
    Enter(SCREEN_HIGH_SCORES);
    const int top = 15 + 107;
    EXPECT_GT(CountIn(top, 30, kBlinkColourA), 0) << "drawn first in 97";
    // The steps sit on both sides of each change. The colour follows frame / 16 % 3: 0 is plain, 1
    // is kBlinkColourA and 2 is kFlashColour, so 48 is plain again and 64 gives 4 % 3 = 1.
    const struct {
        int frame;
        int32_t colour;
    } steps[] = {{15, kPlainColour}, {16, kBlinkColourA}, {31, kBlinkColourA}, {32, kFlashColour},
                 {47, kFlashColour}, {48, kPlainColour},  {64, kBlinkColourA}};
    // Enter has already run one frame after the page stood, so the count starts at 1 and not at 0.
    int at = 1; // the standing frame
    for (const auto& s : steps) {
        for (; at < s.frame; at++) ASSERT_EQ(Frame(), SCREEN_HIGH_SCORES);
        EXPECT_EQ(GetHighScoreTopColour(), s.colour) << s.frame;
    }

    // Frame 80 gives 80 / 16 = 5 and 5 % 3 = 2, the flash colour. No pixel of the earlier colour
    // may be left in the top row.
    for (; at < 80; at++) Frame();
    EXPECT_GT(CountIn(top, 30, kFlashColour), 0);
    EXPECT_EQ(CountIn(top, 30, kBlinkColourA), 0);
    EXPECT_GT(CountIn(top + 30, 30, kBlinkColourB), 0) << "the other rows stay";
}

TEST_F(RecordScreens, TheHighScoreFileIsTheTableByteForByte) {
    ASSERT_EQ(SaveHighScoreFile(info), 1);
    const std::filesystem::path file = disc + "/install/HI_SC_C.TAB";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Nine entries of 24 bytes: a name field of 12, then points, rounds and icons of 4 each. The
    // second entry's name therefore starts at byte 24.
    ASSERT_EQ(bytes.size(), 216u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("DORMAND\0", 8));
    // The cast matters where char is signed: 225 would otherwise compare as -31.
    EXPECT_EQ(uint8_t(bytes[12]), 225);
    EXPECT_EQ(uint8_t(bytes[16]), 24);
    EXPECT_EQ(uint8_t(bytes[20]), 0x6F);
    EXPECT_EQ(bytes.substr(24, 6), std::string("HOLSK\0", 6));

    // Read back by its bare name, an unterminated name ends within its field; other sizes are refused.
    std::string changed = bytes;
    // All 12 bytes of the name field are filled, so no terminator is left. The reader must end the
    // name itself, which leaves 11 letters.
    for (int i = 0; i < 12; i++) changed[size_t(i)] = 'X';
    HighScoreEntry table[kHighScoreCount] = {};
    ASSERT_EQ(ReadHighScoreTable(reinterpret_cast<const uint8_t*>(changed.data()), 216, table), 1);
    EXPECT_STREQ(table[0].szName, "XXXXXXXXXXX");
    EXPECT_EQ(table[8].nPoints, 6);
    EXPECT_EQ(ReadHighScoreTable(reinterpret_cast<const uint8_t*>(changed.data()), 215, table), 0);
    const std::filesystem::path was = std::filesystem::current_path();
    // The working directory belongs to the whole process and is put back at the end. Only EXPECT
    // checks stand in between, since a failed ASSERT would leave the test before the restore.
    std::filesystem::current_path(disc + "/install");
    info->aHighScores[0].nPoints = 1;
    EXPECT_EQ(LoadHighScoreFile(info), 1);
    EXPECT_EQ(info->aHighScores[0].nPoints, 225);
    std::filesystem::remove("HI_SC_C.TAB");
    EXPECT_EQ(LoadHighScoreFile(info), 0);
    std::filesystem::current_path(was);
}
