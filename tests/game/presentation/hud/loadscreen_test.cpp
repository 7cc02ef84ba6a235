// The loading screen's texts from the game state, its number formats, its bar and its wait for the
// window's focus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/engine/core/gameinfo.h"
#include "game/presentation/hud/loadscreen.h"
#include "game/race/car/ghost.h"
#include "game/race/car/testing.h"
#include "game/race/session/shellhooks.h"
#include "game/race/state/racestate.h"
#include "tests/game/fixtures/temp_disc.h"

namespace {

// Checks the loading screen from plain arithmetic up to shared state. The number tests call
// converters that write through pointers or into a caller's buffer and need no fixture. The
// fixture's tests fill gpGameInfo first and then call BuildLoadingTexts, which draws on its track,
// laps, lap record and ghost setting and refills the texts. The last test drives gLoadProgress,
// which SetLoadProgressTotal resets and StepLoadProgress advances, through shell hooks that stand
// in for the window.
TEST(LoadingNumbers, TrackLengthsAndGhostTimes) {
    int32_t whole = 0, hundredths = 0;
    ConvertTrackLength(0, 3624, &whole, &hundredths);
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(hundredths, 26) << "3624 x 1000 / 1600 = 2265";
    ConvertTrackLength(1, 3624, &whole, &hundredths);
    EXPECT_EQ(whole, 3);
    EXPECT_EQ(hundredths, 62);
    struct Case {
        uint32_t ms;
        int32_t m, s, h;
    };
    // Hundredths are cut, not rounded: 83456 ms leaves 456 ms, shown as 45. From an hour on the
    // time stays at 59:59.99. 21474837 is the first value whose product with 100 no longer fits a
    // signed 32-bit integer.
    const Case kCases[] = {{83456, 1, 23, 45},    {59999, 0, 59, 99},     {3599999, 59, 59, 99},
                           {3600000, 59, 59, 99}, {21474837, 59, 59, 99}, {0xFFFFFFFFu, 59, 59, 99},
                           {0, 0, 0, 0}};
    for (const Case& c : kCases) {
        int32_t m = -1, s = -1, h = -1;
        SplitGhostTime(c.ms, &m, &s, &h);
        EXPECT_EQ(m, c.m) << c.ms;
        EXPECT_EQ(s, c.s) << c.ms;
        EXPECT_EQ(h, c.h) << c.ms;
    }
}

TEST(LoadingNumbers, TheRecordLineAndTheBar) {
    char line[kLoadTextSize];
    FormatRecordLine(line, sizeof line, "ANNA", 1, 5, 7);
    EXPECT_STREQ(line, "ANNA 1:05.07");
    FormatRecordLine(line, sizeof line, "ANNA", 0, 5, 7);
    EXPECT_STREQ(line, "ANNA 5.07") << "under a minute";
    int16_t r[4];
    // The full bar at 640 x 480 is 257 wide, so 5 of 10 steps give 257 x 5 / 10 = 128. Other sizes
    // scale each figure and cut it: at 512 wide, 257 x 512 / 640 = 205.
    LoadProgressBarRect(5, 10, 640, 480, r);
    EXPECT_EQ(r[0], 32);
    EXPECT_EQ(r[1], 289);
    EXPECT_EQ(r[2], 128);
    EXPECT_EQ(r[3], 15);
    LoadProgressBarRect(30, 10, 640, 480, r);
    EXPECT_EQ(r[2], 257) << "more steps than the total: full, never longer";
    LoadProgressBarRect(10, 10, 320, 240, r);
    EXPECT_EQ(r[0], 16);
    EXPECT_EQ(r[1], 144);
    EXPECT_EQ(r[2], 128);
    EXPECT_EQ(r[3], 7);
    LoadProgressBarRect(10, 10, 512, 384, r);
    EXPECT_EQ(r[0], 25);
    EXPECT_EQ(r[1], 231);
    EXPECT_EQ(r[2], 205);
    EXPECT_EQ(r[3], 12);
    EXPECT_STREQ(LoadingPackName(320), "DATA\\LOADLOW.BFP");
    EXPECT_STREQ(LoadingPackName(512), "DATA\\LOADMED.BFP");
    EXPECT_STREQ(LoadingPackName(640), "DATA\\LOADHIGH.BFP");
}

class LoadingTextsOf : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        SetDefaultGameInfo(gpGameInfo);
        // A single race without a ghost makes text 7 show the track's lap record; the time trial
        // further down changes both settings.
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->bGhost = 0;
    }
    std::string Text(int i) const { return texts.aText[i].szText; }
    LoadingTexts texts;
};

TEST_F(LoadingTextsOf, LengthLapsDistanceAndRecord) {
    GameInfo* info = gpGameInfo;
    info->nTrack = 3; // 1930 m
    info->nLaps = 10;
    LapRecordEntry& r = info->aLapRecords[3];
    r.nMinutes = 0;
    r.nSeconds = 48;
    r.nMilliseconds = 120;
    std::memcpy(r.szName, "ABCDEFGHIJKL", 12); // no terminator in the file
    BuildLoadingTexts(1, &texts);
    EXPECT_EQ(Text(1), "1.93KM");
    EXPECT_EQ(Text(3), "10");
    EXPECT_EQ(Text(5), "19.30KM");
    EXPECT_EQ(Text(7), "ABCDEFGHIJKL 48.12") << "the name cut at its field";
    EXPECT_EQ(texts.aText[7].y, 0xE8F5);
    BuildLoadingTexts(0, &texts);
    // Laps multiply the length already cut to hundredths: 1930 x 1000 / 1600 = 1206 is shown as
    // 1.20, and ten laps make 12.00, not 12.06.
    EXPECT_EQ(Text(1), "1.20 MILES");
    EXPECT_EQ(Text(5), "12.00 MILES");
    info->nLaps = 0;
    BuildLoadingTexts(1, &texts);
    EXPECT_EQ(Text(3), Text(5)) << "no lap count: line 78 for both";

    // A time trial against the ghost shows the ghost's lap, an hour or more as 59:59.99.
    info->nGameMode = TIME_TRIAL;
    info->bGhost = 1;
    SetStoredGhostBest(4000000);
    BuildLoadingTexts(1, &texts);
    EXPECT_NE(Text(7).find(" 59:59.99"), std::string::npos) << Text(7);
    EXPECT_EQ(Text(6).rfind("T.T ", 0), 0u);
}

// While the window has lost the focus the step waits, message by message, until it is back.
int gInactiveFor, gWaits, gPumps;
TEST_F(LoadingTextsOf, AStepWaitsWhileTheWindowIsInactive) {
    // The hooks capture nothing, so they count through globals; three waits bring gInactiveFor to
    // 0 and the window counts as active again.
    static RaceShellHooks shell{};
    shell.PumpMessages = [] { gPumps++; };
    shell.IsAppActive = [] { return int32_t(gInactiveFor <= 0); };
    shell.WaitForMessage = [] {
        gWaits++;
        gInactiveFor--;
        return int32_t{1};
    };
    SetRaceShellHooks(&shell);
    gInactiveFor = 3;
    gWaits = gPumps = 0;
    SetLoadProgressTotal(4);
    EXPECT_EQ(gLoadProgress.nCount, 0);
    StepLoadProgress();
    EXPECT_EQ(gPumps, 1);
    EXPECT_EQ(gWaits, 3);
    EXPECT_EQ(gLoadProgress.nCount, 1) << "and goes on once active";
    StepLoadProgress();
    EXPECT_EQ(gWaits, 3);
    // Two steps are done and ten more would make 12, but the count stops at the total of 4.
    for (int i = 0; i < 10; i++) StepLoadProgress();
    EXPECT_EQ(gLoadProgress.nCount, 4);
    // The hooks are global, so they are taken out before another test can step through these
    // counters.
    SetRaceShellHooks(nullptr);
}

} // namespace
