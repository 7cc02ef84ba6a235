#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "game/frontend/recordscreens.h"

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
    entry.nMinutes = INT_MIN, entry.nSeconds = INT_MIN, entry.nMilliseconds = INT_MAX;
    char text[kLapTimeTextSize];
    FormatLapTime(text, &entry);
    EXPECT_LT(std::strlen(text), size_t(kLapTimeTextSize));
    EXPECT_STREQ(text, "-8:-4-8.64");
}
