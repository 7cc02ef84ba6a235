// The pause menu in a headless race: its pages by mode and round, the keys of a PLATFORM_INPUT
// script moving through them, the volumes, the quit of each mode, ending qualifying, restarting, and
// the race timers moved on by the paused span when it closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/car/ghost.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

// What the menu tells link-up play, recorded over the registered table.
struct LinkCalls {
    std::vector<int32_t> pauses; // SendPause's arguments in order
    int32_t polls = 0;
};
LinkCalls gLink;
LinkMessageHooks gLinkTable;
PresentationTables gHooks;
int32_t gRaisedSeen;
void (*gRunMenu)();

struct FrameCase;

class PauseMenu : public RaceHarness {
protected:
    // Each case's page over a race of its players, shot and checked against its checksum.
    void CheckFrames(const std::vector<FrameCase>& cases);
    void SetUp() override {
        RaceHarness::SetUp();
        savedInfo = *gpGameInfo;
        script.path = std::string(BREVANOX_BUILD_DIR) + "/pausemenu-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        gLink = LinkCalls{};
    }
    void TearDown() override {
        if (linkInstalled) SetLinkMessageHooks(savedLink);
        // A quit confirmed in a case's last frames is left for a frame that never runs: the next
        // case's race would leave at its first.
        ResetPauseMenu();
        script.Drop();
        RaceHarness::TearDown();
        // They lived in the race's heap, gone with the race: this program's other tests draw without.
        SetRaceFonts(nullptr, nullptr);
        *gpGameInfo = savedInfo;
    }

    // A key pressed at frame n and let go at the next; frames count from the script's start.
    struct Press {
        int frame;
        const char* key;
    };
    void UseScript(const std::vector<Press>& presses) {
        std::ostringstream lines;
        // Keys a left race never saw let go are up again.
        for (const char* key : {"UP", "DOWN", "LEFT", "RIGHT", "RETURN", "ESCAPE"})
            lines << "0 key UP " << key << "\n";
        for (const Press& p : presses)
            lines << p.frame << " key DOWN " << p.key << "\n" << p.frame + 1 << " key UP " << p.key << "\n";
        lines << "100000 key UP SPACE\n";
        script.Use(lines.str());
        PlatformFramePresented(); // counts from the frame the race stands at
    }
    // Into the race proper with the lights out.
    void Race(const RaceSettings& settings = RaceSettings{}) {
        Start(settings);
        ASSERT_TRUE(RunUntil(
            [] {
                PlatformTestClockJump(PlatformCountsFromMilliseconds(1000));
                return Phase() == RACE_ON || Phase() == ROLL_START;
            },
            100));
        Frames(3);
    }
    // The menu opened as Escape opens it, the script's keys then read from its next frame.
    void OpenWithKeys(const std::vector<Press>& presses, int32_t page = kPausePageMain, int32_t escape = 1) {
        RequestPause(page, 0, escape);
        Frame();
        ASSERT_EQ(GetRacePaused(), 1);
        UseScript(presses);
    }
    void InstallLinkRecorder() {
        savedLink = &LinkMessages();
        gLinkTable = LinkMessages();
        gLinkTable.SendPause = [](int32_t on) { gLink.pauses.push_back(on); };
        gLinkTable.PollNetRace = [] { gLink.polls++; };
        SetLinkMessageHooks(&gLinkTable);
        linkInstalled = 1;
    }
    static std::string Line(int32_t n) { return GetRaceTextLine(n); }
    static std::vector<std::string> Items(int32_t page, std::string* title = nullptr) {
        const char* heading = nullptr;
        PauseItem items[kPauseMaxItems];
        const int32_t n = GetPauseItems(page, &heading, items);
        if (title) *title = heading ? heading : "";
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i) out.push_back(items[i].szText);
        return out;
    }

    InputScript script;
    GameInfo savedInfo{};
    const LinkMessageHooks* savedLink = nullptr;
    int linkInstalled = 0;
};

TEST_F(PauseMenu, PagesListTheirItemsByModeAndRound) {
    Race();
    GameInfo& info = *gpGameInfo;
    const GameInfo saved = info;
    struct Case {
        const char* what;
        int32_t mode;
        int16_t round, phase;
        std::vector<int32_t> lines; // of page 0's items
    };
    const Case cases[] = {
        {"single race", SINGLE_RACE, RACE_1, RACE_ON, {25, 26, 30}},
        {"single race qualifying", SINGLE_RACE, QUAL_1, ROLL_START, {25, 26, 27, 30}},
        {"championship second qualifying", CHAMPIONSHIP, QUAL_2, ROLL_START, {25, 26, 27, 29}},
        {"championship race", CHAMPIONSHIP, RACE_2, RACE_ON, {25, 26, 29}},
        {"championship finale", CHAMPIONSHIP, QUAL_1, CHAMP_FINALE, {25, 26, 29}},
        {"time trial", TIME_TRIAL, QUAL_1, ROLL_START, {25, 26, 28}},
        {"link-up", LINK_UP, RACE_1, RACE_ON, {25, 26, 30}},
    };
    for (const Case& c : cases) {
        info.nGameMode = c.mode;
        info.ChampInfo.nRound = c.round;
        info.ChampInfo.nState = c.phase;
        std::vector<std::string> want;
        for (int32_t l : c.lines) want.push_back(Line(l));
        std::string title;
        EXPECT_EQ(Items(kPausePageMain, &title), want) << c.what;
        EXPECT_EQ(title, Line(24)) << c.what;
        Items(kPausePageQuitQuestion, &title);
        EXPECT_EQ(title, Line(c.mode == TIME_TRIAL ? 123 : 125)) << c.what;
    }
    info.nGameMode = saved.nGameMode;
    info.ChampInfo = saved.ChampInfo;

    // The options: the volumes formatted, the switched-off effects and the race music's state.
    info.bEffectsOn = 1, info.nEffectsVolume = 70, info.nCdVolume = 40, info.bGameMusic = 1;
    const std::vector<std::string> on = {"EFFECTS 70", "MUSIC 40", Line(82), Line(35)};
    EXPECT_EQ(Items(kPausePageOptions), on);
    info.bEffectsOn = 0, info.bGameMusic = 0;
    const std::vector<std::string> off = {Line(32), "MUSIC 40", Line(34), Line(35)};
    EXPECT_EQ(Items(kPausePageOptions), off);
    const std::vector<std::string> again = {Line(36), Line(37)};
    std::string title;
    EXPECT_EQ(Items(kPausePageRaceAgain, &title), again);
    EXPECT_EQ(title, Line(38));
    EXPECT_EQ(Items(kPausePageValue, &title), (std::vector<std::string>{Line(85), Line(35)}));
    EXPECT_EQ(title, Line(84));
    EXPECT_TRUE(Items(kPausePageFocusLost).empty());
}

TEST_F(PauseMenu, EscapeRightAfterAResumeWaitsForTheLockout) {
    Race();
    UseScript({{2, "ESCAPE"}, {5, "ESCAPE"}, {7, "ESCAPE"}, {14, "ESCAPE"}});
    Frames(3);
    ASSERT_EQ(GetRacePaused(), 1) << "Escape opens the menu at the frame after";
    Frames(2);
    EXPECT_EQ(GetRacePaused(), 0) << "Escape in the menu resumes";
    EXPECT_EQ(gPlayerControls.pauseLockout, kPauseHoldOff);
    Frames(3);
    EXPECT_EQ(GetRacePaused(), 0) << "Escape during the lockout";
    EXPECT_EQ(recorder.Count("RequestPause", kPausePageMain), 1);
    Frames(6);
    EXPECT_EQ(gPlayerControls.pauseLockout, 0);
    Frames(2);
    EXPECT_EQ(GetRacePaused(), 1) << "Escape after the lockout";
}

// A restarted session takes Escape at once: the reset clears the hold-off of the resume before it.
TEST_F(PauseMenu, AResetMenuTakesEscapeWithoutTheLockout) {
    Race();
    UseScript({{2, "ESCAPE"}, {5, "ESCAPE"}, {7, "ESCAPE"}});
    Frames(5);
    ASSERT_EQ(GetRacePaused(), 0);
    ASSERT_EQ(gPlayerControls.pauseLockout, kPauseHoldOff);
    ResetPauseMenu();
    EXPECT_EQ(gPlayerControls.pauseLockout, 0);
    Frames(3);
    EXPECT_EQ(GetRacePaused(), 1) << "Escape two frames after the reset";
}

TEST_F(PauseMenu, VolumesStopAtZeroAndOnlyTheEffectsSwitchOff) {
    Race();
    GameInfo& info = *gpGameInfo;
    info.nEffectsVolume = 10, info.bEffectsOn = 1, info.nCdVolume = 10, info.bCdMusicOn = 1;
    // Options, then Left twice on the effects, then Left on the music.
    OpenWithKeys({{1, "DOWN"}, {3, "RETURN"}, {5, "LEFT"}, {7, "LEFT"}, {9, "DOWN"}, {11, "LEFT"}});
    Frames(4);
    EXPECT_EQ(GetPausePage(), kPausePageOptions);
    EXPECT_EQ(GetPauseItem(), 1);
    Frames(2);
    EXPECT_EQ(info.nEffectsVolume, 0);
    EXPECT_EQ(info.bEffectsOn, 0);
    Frames(2);
    EXPECT_EQ(info.nEffectsVolume, 0);
    EXPECT_EQ(info.bEffectsOn, 0);
    Frames(4);
    EXPECT_EQ(info.nCdVolume, 0);
    EXPECT_EQ(info.bCdMusicOn, 1) << "the music stays on at 0";
    EXPECT_EQ(GetRacePaused(), 1);

    // Each step's answer is whether it clicks: nothing changes past the ends.
    info.nEffectsVolume = 10, info.bEffectsOn = 1;
    EXPECT_EQ(LowerEffectsVolume(), 1);
    EXPECT_EQ(LowerEffectsVolume(), 0);
    EXPECT_EQ(RaiseEffectsVolume(), 1);
    EXPECT_EQ(info.bEffectsOn, 1);
    EXPECT_EQ(info.nEffectsVolume, 10);
    info.nCdVolume = 0, info.bCdMusicOn = 0;
    EXPECT_EQ(LowerMusicVolume(), 0);
    EXPECT_EQ(RaiseMusicVolume(), 1);
    EXPECT_EQ(info.bCdMusicOn, 1);
    info.nCdVolume = 100;
    EXPECT_EQ(RaiseMusicVolume(), 0);
    EXPECT_EQ(info.nCdVolume, 100);
}

TEST_F(PauseMenu, QuitLeadsByModeToTheRaceAgainPageTheQuestionOrOut) {
    struct Case {
        const char* what;
        int32_t mode;
        int32_t page, item, escape;
    };
    const Case cases[] = {
        {"single race", SINGLE_RACE, kPausePageRaceAgain, 1, 1},
        {"championship", CHAMPIONSHIP, kPausePageQuitQuestion, 2, 0},
        {"time trial", TIME_TRIAL, kPausePageQuitQuestion, 2, 0},
    };
    for (const Case& c : cases) {
        RaceSettings s;
        s.nGameMode = c.mode;
        s.bNoQualify = c.mode == SINGLE_RACE;
        Race(s);
        const int32_t quitItem = static_cast<int32_t>(Items(kPausePageMain).size());
        std::vector<Press> keys;
        for (int32_t i = 1; i < quitItem; ++i) keys.push_back({2 * i - 1, "DOWN"});
        const int at = 2 * quitItem - 1;
        keys.push_back({at, "RETURN"});
        keys.push_back({at + 2, "ESCAPE"}); // not honoured at the question
        keys.push_back({at + 4, "RETURN"}); // the lit answer: back, or restart
        OpenWithKeys(keys);
        Frames(at + 1);
        EXPECT_EQ(GetPausePage(), c.page) << c.what;
        EXPECT_EQ(GetPauseItem(), c.item) << c.what;
        EXPECT_EQ(GetPauseAllowEscape(), c.escape) << c.what;
        Frames(2);
        if (c.escape) {
            EXPECT_EQ(GetRacePaused(), 0) << c.what << ": Escape backs out of the race-again page";
        } else {
            EXPECT_EQ(GetRacePaused(), 1) << c.what;
            EXPECT_EQ(GetPausePage(), c.page) << c.what;
            Frames(2);
            EXPECT_EQ(GetPausePage(), kPausePageMain) << c.what << ": \"no\" goes back";
            EXPECT_EQ(GetPauseAllowEscape(), 1) << c.what;
            EXPECT_EQ(GetPauseQuit(), 0) << c.what;
        }
        RequestLeaveRace();
        Frame();
        script.Drop();
    }
}

TEST_F(PauseMenu, TheQuestionsYesAndTheRaceAgainPageLeaveOrRestart) {
    Race();
    // Race again: quit (item 2) leaves the race.
    OpenWithKeys({{1, "ESCAPE"}, {3, "DOWN"}, {5, "RETURN"}}, kPausePageRaceAgain, 0);
    Frames(2);
    EXPECT_EQ(GetRacePaused(), 1) << "no Escape on the race-again page";
    Frames(3);
    EXPECT_EQ(GetPauseQuit(), 1);
    Frame();
    EXPECT_EQ(gShell.inRace, 0) << "the race frame left the race";

    Race();
    // Restart raises the request, which the same frame's end takes: the session starts again.
    Frames(40);
    OpenWithKeys({{1, "RETURN"}}, kPausePageRaceAgain, 0);
    const int resets = Calls("RestartSession");
    int raised = 0;
    gpGameInfo->bNoQualify = 1;
    gHooks = recorder.Hooks();
    gRunMenu = gHooks.dialogs.RunPauseMenu;
    gHooks.dialogs.RunPauseMenu = [] {
        gRunMenu();
        gRaisedSeen |= gRace.restartRequested;
    };
    gHooks.Register();
    gRaisedSeen = 0;
    Frame();
    raised = gRaisedSeen;
    recorder.Hooks().Register();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(GetRacePaused(), 0);
    EXPECT_EQ(gRace.restartRequested, 0);
    EXPECT_EQ(Calls("RestartSession"), resets + 1) << "the race frame restarted the session";
    EXPECT_EQ(Phase(), TRAFFIC_LIGHTS);
}

TEST_F(PauseMenu, EndingQualifyingTimesTheCarsWithoutATime) {
    RaceSettings s;
    s.nGameMode = CHAMPIONSHIP;
    s.bNoQualify = 0;
    s.nLocalPlayers = 2;
    Race(s);
    ASSERT_EQ(gpGameInfo->ChampInfo.nRound, QUAL_1);
    int16_t* first = gDriverRecord[gRace.playerCar[0]].anQualTime;
    int16_t* second = gDriverRecord[gRace.playerCar[1]].anQualTime;
    first[0] = 1, first[1] = 23, first[2] = 45;
    second[0] = 0, second[1] = 0, second[2] = 50; // hundredths alone count as no time
    OpenWithKeys({{1, "DOWN"}, {3, "DOWN"}, {5, "RETURN"}});
    Frames(5);
    EXPECT_EQ(GetRacePaused(), 0);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 23);
    EXPECT_EQ(first[2], 45);
    EXPECT_EQ(second[0], 60);
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(second[2], 0);
    EXPECT_EQ(gRace.raceData.nState, WATCH);
    EXPECT_EQ(gRace.requestedState, END_QUALIFY);
}

// The hidden page of a lost focus takes no keys: only the focus coming back resumes.
TEST_F(PauseMenu, TheFocusLossPageTakesNoKeys) {
    Race();
    OpenWithKeys({{1, "RETURN"}, {3, "ESCAPE"}, {5, "DOWN"}}, kPausePageFocusLost, 0);
    Frames(6);
    EXPECT_EQ(GetRacePaused(), 1);
    EXPECT_EQ(GetPausePage(), kPausePageFocusLost);
    EXPECT_EQ(GetPauseItem(), 1);
    EXPECT_EQ(GetPauseQuit(), 0);
    ResumeRace();
    EXPECT_EQ(GetRacePaused(), 0);
    EXPECT_EQ(gPlayerControls.pauseLockout, kPauseHoldOff);
}

TEST_F(PauseMenu, AResumeMovesEveryTimerOnByThePause) {
    Race();
    Frames(40);
    const int32_t cars = gRace.raceData.nCars;
    ASSERT_GT(cars, 1);
    // Split clocks of the first positions, as race control writes them.
    for (int32_t s = 0; s < kSplitPoints; ++s)
        for (int32_t p = 0; p < kRacePositions; ++p) SetSplitClock(s, p, 1000u + 10u * uint32_t(p));
    SampleRaceClock(); // as the focus loss reads the clock before it opens the menu
    const uint32_t opened = gRace.raceClock;
    OpenPauseMenu(kPausePageMain, 0, 1);
    EXPECT_EQ(IsForceFeedbackEnabled(0), 0);
    std::vector<uint32_t> lapTimes, lapStarts;
    for (int32_t car = 0; car < cars; ++car) {
        lapTimes.push_back(gDriverRecord[car].nLapTime);
        lapStarts.push_back(gDriverRecord[car].nLapStart);
    }
    const uint32_t start = gRace.raceStartTime, timer = gRace.phaseTimers[0];
    const int16_t shown[3] = {gDriverRecord[gRace.playerCar[0]].Time[0],
                              gDriverRecord[gRace.playerCar[0]].Time[1],
                              gDriverRecord[gRace.playerCar[0]].Time[2]};
    PlatformTestClockJump(PlatformCountsFromMilliseconds(5000));
    SampleRaceClock();
    ASSERT_EQ(gRace.raceClock - opened, 5000u);
    ResumeRace();
    EXPECT_EQ(IsForceFeedbackEnabled(0), 1);
    EXPECT_EQ(gRace.raceStartTime, start + 5000);
    EXPECT_EQ(gRace.phaseTimers[0], timer + 5000);
    for (int32_t car = 0; car < cars; ++car) {
        // The lap runs on from its time at the pause: the race sees no pause at all.
        EXPECT_EQ(gDriverRecord[car].nLapStart, lapStarts[size_t(car)] + 5000) << car;
        EXPECT_EQ(gRace.raceClock - gDriverRecord[car].nLapStart, opened - lapStarts[size_t(car)]) << car;
    }
    for (int32_t s = 0; s < kSplitPoints; ++s)
        for (int32_t p = 0; p < kRacePositions; ++p)
            EXPECT_EQ(gRaceOrder.splitTable[s][p].nClock,
                      p < cars ? 6000u + 10u * uint32_t(p) : 1000u + 10u * uint32_t(p));
    Frame();
    EXPECT_EQ(gDriverRecord[gRace.playerCar[0]].Time[1], shown[1])
        << "the shown lap time runs on from the pause";
    EXPECT_LE(gDriverRecord[gRace.playerCar[0]].Time[2] - shown[2] +
                  100 * (gDriverRecord[gRace.playerCar[0]].Time[1] - shown[1]),
              10);
    EXPECT_EQ(shown[0], gDriverRecord[gRace.playerCar[0]].Time[0]);
}

TEST_F(PauseMenu, LinkUpTellsThePauseAndShiftsNothing) {
    Race();
    InstallLinkRecorder();
    gpGameInfo->nGameMode = LINK_UP;
    const uint32_t start = gRace.raceStartTime;
    OpenPauseMenu(kPausePageMain, 0, 1);
    PlatformTestClockJump(PlatformCountsFromMilliseconds(5000));
    SampleRaceClock();
    RunPauseMenu();
    EXPECT_EQ(gLink.polls, 1) << "the link stays alive";
    ResumeRace();
    EXPECT_EQ(gLink.pauses, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(gRace.raceStartTime, start) << "link-up play shifts the timers itself";

    // Quit from page 0 leaves at once.
    OpenWithKeys({{1, "UP"}, {3, "RETURN"}});
    Frames(3);
    EXPECT_EQ(GetPauseQuit(), 1);
    gpGameInfo->nGameMode = SINGLE_RACE;
}

// The pages as a player sees them over the race, and the race-again table of two players: each
// frame was looked at (shots/pause-*.png) before its checksum was pinned.
struct FrameCase {
    const char* name;
    int32_t players, page, escape;
    uint32_t checksum;
};

void PauseMenu::CheckFrames(const std::vector<FrameCase>& cases) {
    // A race first: the first race of a process draws a few scene pixels of its own, so a frame
    // pinned here must not depend on whether other tests raced before it.
    Race();
    RequestLeaveRace();
    Frame();
    for (const FrameCase& c : cases) {
        RenderMode("2");
        RaceSettings s;
        s.nLocalPlayers = c.players;
        Race(s);
        std::snprintf(gpGameInfo->aszPlayerName[0], 10, "%s", "ANNA");
        std::snprintf(gpGameInfo->aszPlayerName[1], 10, "%s", "BERT");
        SetPlayerTally(0, 2, 24567);
        SetPlayerTally(1, 1, 19012); // the second player leads by 55.55 s
        RequestPause(c.page, 0, c.escape);
        Frames(3);
        ASSERT_EQ(GetPausePage(), c.page) << c.name;
        ShownFrameShot(std::string("pause-") + c.name);
        EXPECT_EQ(ShownFrameChecksum(), c.checksum) << c.name;
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(PauseMenu, FramesShowTheMainAndOptionsPagesOfOnePlayer) {
    CheckFrames({
        {"main-1", 1, kPausePageMain, 1, 4281451721u},
        {"options-1", 1, kPausePageOptions, 1, 1023376308u},
    });
}

TEST_F(PauseMenu, FramesShowThePagesOfFourPlayersAndTheRaceAgainTableOfTwo) {
    CheckFrames({
        {"main-4", 4, kPausePageMain, 1, 3215496999u},
        {"options-4", 4, kPausePageOptions, 1, 4195835905u},
        {"race-again-2", 2, kPausePageRaceAgain, 0, 3034224556u},
    });
}

TEST_F(PauseMenu, TheRaceAgainTableOrdersByTotalTime) {
    Race();
    GameInfo& info = *gpGameInfo;
    info.nLocalPlayers = 4;
    std::snprintf(info.aszPlayerName[0], 10, "%s", "ANNA");
    std::snprintf(info.aszPlayerName[1], 10, "%s", "BERT");
    std::snprintf(info.aszPlayerName[2], 10, "%s", "CARL");
    std::snprintf(info.aszPlayerName[3], 10, "%s", "DORA");
    struct Case {
        const char* what;
        int32_t totals[4];
        const char* shown[4];
        int32_t rows[4];
    };
    const Case cases[] = {
        {"by total, the leader whole",
         {12000, 6000, 9050, 600001},
         {"+1:00.00", "1:00.00", "+0:30.50", "+99:00.01"},
         {2, 0, 1, 3}},
        {"a total of 0 leads and shows whole",
         {0, 6000, 0, 7000},
         {"0:00.00", "+1:00.00", "0:00.00", "+1:10.00"},
         {0, 2, 1, 3}},
        {"equal totals each get a row",
         {5000, 5000, 5000, 4000},
         {"+0:10.00", "+0:10.00", "+0:10.00", "0:40.00"},
         {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        for (int p = 0; p < 4; ++p) SetPlayerTally(p, p, c.totals[p]);
        RaceAgainRow rows[kRaceAgainRows];
        ASSERT_EQ(BuildRaceAgainTable(rows), 4) << c.what;
        for (int p = 0; p < 4; ++p) {
            EXPECT_STREQ(rows[p].szName, info.aszPlayerName[p]) << c.what;
            EXPECT_EQ(rows[p].szWins, std::to_string(p)) << c.what;
            EXPECT_STREQ(rows[p].szTotal, c.shown[p]) << c.what << " " << p;
            EXPECT_EQ(rows[p].nRow, c.rows[p]) << c.what << " " << p;
        }
    }
    info.nLocalPlayers = 1;
}

// A time trial whose car the test drives along the racing line, crossing the line itself.
class PauseTimeTrial : public PauseMenu {
protected:
    void StartTrial() {
        RaceSettings s;
        s.nGameMode = TIME_TRIAL;
        Start(s);
        gpGameInfo->bGhost = 0;
        Frame();
        ASSERT_EQ(Phase(), ROLL_START);
        ASSERT_GT(gBoundLines.aiLineCount, 2);
        step = 0;
    }
    void DriveFrames(int n) {
        for (int i = 0; i < n; ++i) {
            PutCarOnRacingLine(step++);
            Frame();
        }
    }
    std::string GhostFile() const { return root + "/install/vxsaves/hartleig.lap"; }
    int32_t step = 0;
};

// Quitting a time trial through the quit question keeps a better lap as the ghost; "no" keeps nothing.
TEST_F(PauseTimeTrial, TheQuitQuestionsYesSavesABetterLapAndItsNoNothing) {
    for (int yes = 0; yes <= 1; ++yes) {
        StartTrial();
        DriveFrames(5);
        OnLapCompleted(&gDriverRecord[0]); // the first crossing starts the lap
        DriveFrames(30);
        OnLapCompleted(&gDriverRecord[0]);
        ASSERT_LT(gGhost.run.ghostBest, kNoGhostBest);
        // Page 0 of a time trial: continue, options, quit; the question lights "no".
        OpenWithKeys({{1, "DOWN"}, {3, "DOWN"}, {5, "RETURN"}, {7, yes ? "UP" : "SPACE"}, {9, "RETURN"}});
        Frames(11);
        EXPECT_EQ(std::filesystem::exists(GhostFile()), yes == 1) << yes;
        if (yes) {
            EXPECT_EQ(gShell.inRace, 0) << "the race was left";
            std::ifstream in(GhostFile(), std::ios::binary);
            const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
            GhostLapFile read{};
            EXPECT_EQ(ReadGhostLap(file.data(), file.size(), &read), nullptr) << "accepted";
            continue;
        }
        EXPECT_EQ(GetPausePage(), kPausePageMain) << "\"no\" goes back";
        RequestLeaveRace();
        Frame();
    }
}

} // namespace
