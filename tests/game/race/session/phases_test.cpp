// The race phases frame by frame through the harness on the virtual clock: their timed transitions,
// the speech wait and the commentary that ends early, the results path of a single race and of a
// championship meeting up to the next meeting's load, the stage failure, and the session set-ups and
// championship bookkeeping the handlers run (the round advance, the stage rewards, the restart).
// Finishes are scripted: the computer drivers do not race cars to the line here.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/engine/display/displayenum.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/core/heap.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/engine/render/scenenode.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/session/phases.h"
#include "game/race/session/raceframe.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/track/soundhooks.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "game/race/state/racestate.h"
#include "game/race/session/racetick.h"
#include "game/race/session/raceload.h"
#include "game/race/session/results.h"
#include "game/race/session/testing.h"
#include "platform/d3d/testing.h"
#include "platform/extensions.h"
#include "platform/win32/clock.h"
#include "platform/win32/keyboard.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/stagewriter.h"
#include "tools/makedisc/stagewriter.h"

namespace {

PresentationTables gHooks;
LinkMessageHooks gLinkHooks;
std::vector<int32_t> gCommentaryKinds;
std::vector<intptr_t> gCommentaryValues; // the last commentary's values
std::string gSpeechFile;                 // the stream a commentary plays; none when empty
int32_t gStageDialogAnswer;              // the phase the end-of-round dialog continues to, 0 for none
std::vector<int32_t> gNetInits;          // InitNetRace's arguments

// The commentary streams a real file when one is set, so speech stays busy while it plays.
int32_t StreamingCommentary(int32_t kind, const intptr_t values[kPhraseValues]) {
    gCommentaryKinds.push_back(kind);
    gCommentaryValues.assign(values, values + kPhraseValues);
    if (gSpeechFile.empty()) return 0;
    AllocSpeechStreams();
    return StartSpeechStream(gSpeechFile.c_str(), 0, 100, 0, 0, 0, 64);
}

void AnsweringStageDialog() {
    if (gStageDialogAnswer) RequestRacePhase(static_cast<int16_t>(gStageDialogAnswer));
}

void RecordNetInit(int32_t flags) {
    gNetInits.push_back(flags);
}

std::vector<uint32_t> gFinishTimesSent; // the race clock at each send
int32_t gHandshakesCleared;
void RecordFinishTime(int32_t) {
    gFinishTimesSent.push_back(gRace.raceClock);
}
void RecordHandshakeCleared() {
    ++gHandshakesCleared;
}

constexpr uint32_t kSecondMs = 1000;

class Phases : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        ASSERT_EQ(InitSound(10), 1);
        gHooks = recorder.Base();
        gHooks.sound.PlayCommentary = StreamingCommentary;
        gHooks.dialogs.RunStageEndDialog = AnsweringStageDialog;
        recorder.Install(gHooks);
        gCommentaryKinds.clear();
        gSpeechFile.clear();
        gStageDialogAnswer = 0;
    }
    void TearDown() override {
        gSpeechFile.clear();
        FreeSpeechStreams(); // their buffers are in the race's heap
        RaceHarness::TearDown();
    }

    // A raw 8-bit speech file of the given length in the CD folder; answers its game path.
    std::string SpeechOf(uint32_t ms) {
        const std::string name = "SPEECH" + std::to_string(ms) + ".RAW";
        std::ofstream(root + "/cd/" + name, std::ios::binary)
            << std::string(size_t(kSpeechRate) * ms / 1000, char(0x80));
        return "c:\\cd\\" + name;
    }

    // A championship meeting: race (1-25) in round, player 1 in car 0 with points.
    void StartMeeting(int32_t race, int16_t round, int32_t points, int32_t pending = 0) {
        RaceSettings s;
        s.nGameMode = CHAMPIONSHIP;
        s.bNoQualify = 0;
        s.bChampStartPending = pending;
        Start(s);
        GameInfo* info = gpGameInfo;
        info->nChampRace = race;
        info->ChampInfo.bChampInProgress = 1;
        info->ChampInfo.nChampTrack = 1;
        Frame();
        info->ChampInfo.nRound = round;
        std::memset(info->ChampInfo.anChampPoints, 0, sizeof info->ChampInfo.anChampPoints);
        info->ChampInfo.anChampPoints[gRace.playerCar[0]] = static_cast<int16_t>(points);
    }

    // The cars finish in index order, a second apart.
    static void ScriptFinish() {
        for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
            SetFinishOrder(car, car);
            gDriverRecord[car].nFinishTime = 30000 + 100 * car;
        }
        SetFinishedCount(gRace.raceData.nCars);
    }

    // The clock moves on by ms between two frames, as over a long wait with nothing else to see.
    static void Pass(uint32_t ms) { PlatformTestClockJump(PlatformCountsFromMilliseconds(ms)); }

    // Requests the phase and runs until it is current; answers the clock then.
    uint32_t Enter(int16_t phase) {
        RequestRacePhase(phase);
        EXPECT_TRUE(RunUntilPhase(phase, 3)) << phase;
        return gRace.raceClock;
    }

    // Runs until the phase changes from the current one; answers the milliseconds it took from
    // since, and the phase reached in *next.
    uint32_t UntilChange(uint32_t since, int16_t* next, int limit = 1500) {
        const int16_t from = Phase();
        RunUntil([from] { return Phase() != from; }, limit);
        *next = Phase();
        return gRace.raceClock - since;
    }
};

// An introduction moves on when its speech ends, after 5.0 s when it started none, and at the
// latest after 16.0 s.
TEST_F(Phases, IntroductionsWaitForSpeechUpToTheirLimit) {
    struct Case {
        const char* what;
        uint32_t speechMs; // 0: no commentary plays
        uint32_t fromMs, toMs;
    };
    const Case kCases[] = {
        {"no commentary: the 5.0-s wait", 0, 5000, 5200},
        {"speech of 2 s", 2000, 2000, 2300},
        {"speech that outlasts the limit", 30000, 16000, 16200},
    };
    for (const Case& c : kCases) {
        gSpeechFile = c.speechMs ? SpeechOf(c.speechMs) : "";
        StartMeeting(1, QUAL_1, 0, 1);
        ASSERT_EQ(Phase(), CHAMP_INTRO) << c.what;
        const uint32_t from = gRace.phaseTimers[0];
        int16_t next = 0;
        const uint32_t took = UntilChange(from, &next);
        EXPECT_EQ(next, TEAM_INTRO) << c.what;
        EXPECT_GE(took, c.fromMs) << c.what;
        EXPECT_LE(took, c.toMs) << c.what;
        EXPECT_EQ(gCommentaryKinds.front(), 1) << c.what << ": started on the second frame";
        FreeSpeechStreams();
        RequestLeaveRace();
        Frame();
        gCommentaryKinds.clear();
    }
}

// A key held down from a phase's entry: a skip the phase takes once its own gate is open. An
// introduction takes it at once, even in its first second.
TEST_F(Phases, AKeySkipsEachPhaseOnceItsGateIsOpen) {
    struct Case {
        const char* what;
        int16_t phase, next;
        uint32_t gateMs;
        int32_t race;
    };
    const Case kCases[] = {
        {"team introduction", TEAM_INTRO, ROUND_INTRO, 0, 1},
        {"end of qualifying after 1.0 s", END_QUALIFY, SHOW_QUAL_RES, 1000, 3},
        {"qualifying results", SHOW_QUAL_RES, TRAFFIC_LIGHTS, 0, 3},
        {"stage screen after 10.0 s", STAGE_RESULTS, NEXT_MEETING, 10000, 7},
        {"the last stage screen to the finale", STAGE_RESULTS, CHAMP_FINALE, 10000, 25},
        {"finale after 4.0 s", CHAMP_FINALE, LEAVE_AFTER_FAIL, 4000, 25},
    };
    constexpr int kSkipKey = 0x5A; // Z, bound to nothing
    for (const Case& c : kCases) {
        StartMeeting(c.race, c.phase == STAGE_RESULTS ? RACE_2 : QUAL_2, 300);
        const uint32_t entered = Enter(c.phase);
        KeyboardHostKey(kSkipKey, 1);
        int16_t next = 0;
        const uint32_t took = UntilChange(entered, &next, 400);
        KeyboardHostKey(kSkipKey, 0);
        EXPECT_EQ(next, c.next) << c.what;
        EXPECT_GE(took, c.gateMs) << c.what;
        EXPECT_LE(took, c.gateMs + 200) << c.what;
        if (gRace.reloadRace) Frame(); // the next meeting's teardown
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(Phases, TheChampionshipOpeningRunsItsThreeIntroductions) {
    StartMeeting(1, QUAL_1, 0, 1);
    std::vector<int16_t> seen{Phase()};
    RunUntil(
        [&] {
            if (Phase() != seen.back()) seen.push_back(Phase());
            return Phase() == ROLL_START;
        },
        800);
    EXPECT_EQ(seen, (std::vector<int16_t>{CHAMP_INTRO, TEAM_INTRO, ROUND_INTRO, ROLL_START}));
    EXPECT_EQ(gCommentaryKinds, (std::vector<int32_t>{1, 2, 3, 4}))
        << "the rolling start of the first qualifying";
    EXPECT_EQ(gViewEffectsOn, 1);
}

TEST_F(Phases, QualifyingEndsInTheResultsAndThenTheLights) {
    RaceSettings s;
    s.bNoQualify = 0;
    Start(s);
    Frame();
    ASSERT_EQ(Phase(), ROLL_START);
    const uint32_t ended = Enter(END_QUALIFY);
    int16_t next = 0;
    EXPECT_GE(UntilChange(ended, &next), 6000u);
    EXPECT_EQ(next, SHOW_QUAL_RES);
    EXPECT_EQ(gRaceOrder.counts.finishedCount, 1) << "for the results' first frame";
    const uint32_t shown = gRace.phaseTimers[0];
    Frame();
    EXPECT_EQ(gRaceOrder.counts.finishedCount, 0);
    Pass(39000);
    const uint32_t took = UntilChange(shown, &next);
    EXPECT_EQ(next, TRAFFIC_LIGHTS);
    EXPECT_GE(took, 40000u) << "one page of results in English at 640 x 480";
    EXPECT_LE(took, 40200u);
    EXPECT_EQ(gpGameInfo->ChampInfo.nRound, RACE_1);
}

TEST_F(Phases, ASingleRaceEndsInTheRaceOverMenu) {
    Start();
    Frames(2);
    ScriptFinish();
    const uint32_t ended = Enter(END_RACE);
    EXPECT_EQ(gPlayerRaceWins[0], 1);
    EXPECT_EQ(gPlayerRaceTime[0], 30000);
    EXPECT_EQ(gpGameInfo->ChampInfo.bPlayerHadWin, 1) << "car 0 won";
    int16_t next = 0;
    const uint32_t took = UntilChange(ended, &next);
    EXPECT_EQ(next, AFTER_RACE);
    EXPECT_GE(took, 5000u) << "speech counts as done after 5.0 s, then 4.0 s have passed too";
    EXPECT_LE(took, 5200u);
    const uint32_t results = gRace.phaseTimers[0];
    Pass(39000);
    ASSERT_TRUE(RunUntil([] { return GetRacePaused() != 0; }, 100));
    EXPECT_GE(gRace.raceClock - results, 40000u);
    EXPECT_EQ(GetPausePage(), kPausePageRaceAgain);
    EXPECT_EQ(Phase(), AFTER_RACE);
    EXPECT_EQ(gRace.raceClock - gRace.phaseTimers[0] < 100, true) << "timer 0 restarts with the menu";
}

// A link-up race sends this machine's finishing time four times a second while its result shows,
// and goes the single race's way to the race-over menu, without the qualifying or round phases.
TEST_F(Phases, ALinkUpRaceSendsItsFinishAndEndsInTheRaceOverMenu) {
    RaceSettings s;
    s.nGameMode = LINK_UP;
    Start(s);
    Frames(2);
    gLinkHooks = LinkMessages();
    gLinkHooks.SendFinishTime = RecordFinishTime;
    gLinkHooks.ClearStartHandshake = RecordHandshakeCleared;
    SetLinkMessageHooks(&gLinkHooks);
    gFinishTimesSent.clear();
    gHandshakesCleared = 0;
    ScriptFinish();
    const uint32_t ended = Enter(END_RACE);
    int16_t next = 0;
    const uint32_t took = UntilChange(ended, &next);
    EXPECT_EQ(next, AFTER_RACE);
    EXPECT_GE(took, 5000u);
    EXPECT_LE(took, 5200u);
    EXPECT_EQ(gHandshakesCleared, 1);
    EXPECT_EQ(gPlayerRaceWins[0], 1) << "the session's tallies, once";
    ASSERT_GE(gFinishTimesSent.size(), 19u);
    EXPECT_LE(gFinishTimesSent.size(), 21u);
    for (size_t i = 1; i < gFinishTimesSent.size(); ++i)
        EXPECT_GE(gFinishTimesSent[i] - gFinishTimesSent[i - 1], 200u)
            << i << ": 0.25 s of the timer's 1/16-s steps";
    Pass(39000);
    ASSERT_TRUE(RunUntil([] { return GetRacePaused() != 0; }, 100));
    EXPECT_EQ(GetPausePage(), kPausePageRaceAgain);
    InstallSubsystemHooks();
    recorder.Hooks().Register();
}

TEST_F(Phases, AMeetingEndsInTheNextMeetingsLoad) {
    StartMeeting(4, QUAL_2, 60);
    ASSERT_EQ(Phase(), ROUND_INTRO);
    int16_t next = 0;
    EXPECT_GE(UntilChange(gRace.phaseTimers[0], &next), 5000u) << "no commentary: the 5.0-s wait";
    EXPECT_EQ(next, ROLL_START);
    EXPECT_EQ(gCommentaryKinds, (std::vector<int32_t>{3, 5})) << "the round, then the second qualifying";
    // The qualifying and the race are scripted: the second race is over.
    gpGameInfo->ChampInfo.nRound = RACE_2;
    ScriptFinish();
    GameInfo* info = gpGameInfo;
    info->ChampInfo.anChampOrder[2] = 5;
    gStageDialogAnswer = NEXT_MEETING;
    Enter(END_RACE);
    const std::vector<int16_t> path = {AFTER_RACE, SHOW_CHAMP_RES, ROUND_END, NEXT_MEETING};
    std::vector<int16_t> seen;
    RunUntil(
        [&] {
            if (seen.empty() || Phase() != seen.back()) {
                seen.push_back(Phase());
                // The results lists wait 40.0 s for a skip.
                if (Phase() == AFTER_RACE || Phase() == SHOW_CHAMP_RES) Pass(39000);
            }
            return gRace.reloadRace == 1 || seen.size() > path.size() + 1;
        },
        800);
    seen.erase(seen.begin());
    EXPECT_EQ(seen, path);
    EXPECT_EQ(info->nChampRace, 5);
    EXPECT_EQ(info->ChampInfo.nChampTrack, 5) << "the order's circuit of the third meeting";
    static int loads;
    loads = 0;
    gHooks = PresentationTables::Registered();
    static void (*begin)();
    begin = gHooks.whole.BeginRace;
    gHooks.whole.BeginRace = [] {
        loads++;
        begin();
    };
    gHooks.Register();
    Frames(2);
    EXPECT_EQ(loads, 1) << "the next meeting is loaded without the front end";
    EXPECT_EQ(gShell.inRace, 1);
    EXPECT_EQ(Phase(), ROUND_INTRO);
    EXPECT_EQ(info->nTrack, 5);
    EXPECT_EQ(info->ChampInfo.nRound, QUAL_1);
}

TEST_F(Phases, AFailedStageLeavesTheRace) {
    // Meeting 3's first race: 60 points wanted, 43 is 17 short.
    StartMeeting(5, RACE_1, 43);
    ScriptFinish();
    Enter(AFTER_RACE);
    Pass(39000);
    ASSERT_TRUE(RunUntilPhase(STAGE_FAILED, 100));
    EXPECT_EQ(gpGameInfo->nChampRace, 5) << "no next session";
    const uint32_t failed = gRace.phaseTimers[0];
    int16_t next = 0;
    EXPECT_GE(UntilChange(failed, &next), 5000u);
    EXPECT_EQ(next, LEAVE_AFTER_FAIL);
    EXPECT_EQ(gCommentaryKinds.back(), 14);
    Frame();
    EXPECT_EQ(gShell.inRace, 0) << "back to the front end";
}

// The stage screen after meeting 3: the reward of the stage, the stage's backdrop in the display's
// width on both surfaces, the other cars' textures released.
TEST_F(Phases, TheStageScreenShowsTheStagesBackdrop) {
    StartMeeting(7, RACE_2, 200);
    ChampInfo& champ = gpGameInfo->ChampInfo;
    const uint8_t podium[3] = {3, 1, 0};
    std::memcpy(champ.byPodium, podium, 3);
    Enter(STAGE_RESULTS);
    EXPECT_EQ(champ.abyStageReward[0], 2);
    EXPECT_STREQ(gStagePictureName, "BACKDRPS\\COVER640.BMP");
    // The writer's stage 1 backdrop: pixel (80, 0) is its colour 0x2040A0, (0, 0) black.
    const uint16_t blue =
        gpDisplayState->byGreenBits == 6 ? uint16_t(4 << 11 | 16 << 5 | 20) : uint16_t(4 << 10 | 8 << 5 | 20);
    for (SurfaceRecord* s : {&gpDisplayState->Primary, &gpDisplayState->Back}) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const auto* row = static_cast<const uint16_t*>(d.lpSurface);
        EXPECT_EQ(row[80], blue);
        EXPECT_EQ(row[0], 0);
        s->pSurface->Unlock(nullptr);
    }
    static int raceFrames;
    raceFrames = 0;
    gHooks = PresentationTables::Registered();
    gHooks.views.DrawRaceFrame = [] {
        raceFrames++;
        return DrawRaceFrame();
    };
    gHooks.Register();
    const int presented = Calls("DrawPresentationScene");
    Frames(3);
    EXPECT_EQ(raceFrames + Calls("DrawPresentationScene"), presented) << "no race view is drawn";
    EXPECT_EQ(Phase(), STAGE_RESULTS) << "no time limit";
}

TEST_F(Phases, TheStageFailedMessageIsDrawnUnlessPaused) {
    StartMeeting(5, RACE_1, 0);
    // The race's two fonts from the disc's image pack.
    ASSERT_NE(gRaceFontMain, nullptr);
    ASSERT_NE(gRaceFontSecond, nullptr);
    const int32_t before = GetNearSpriteCount();
    DrawStageFailedMessage("STAGE FAILED");
    EXPECT_EQ(GetNearSpriteCount() - before, 11) << "a sprite a letter";
    OpenPauseMenu(0, 0, 1);
    DrawStageFailedMessage("STAGE FAILED");
    EXPECT_EQ(GetNearSpriteCount() - before, 11) << "nothing while paused";
}

// The finale after the last meeting: two cars on the centre line with the finale's models, the
// podium's team models, the text pages turning at 4, 8 and 12 s.
TEST_F(Phases, TheFinaleTakesItsModelsAndPages) {
    StartMeeting(25, RACE_2, 300);
    std::strcpy(gpGameInfo->aszPlayerName[0], "ACE");
    const int hidden = Calls("HideCarInViewport");
    Enter(CHAMP_FINALE);
    EXPECT_EQ(gRace.raceData.nCars, 2);
    EXPECT_EQ(gpGameInfo->bMirrorChampUnlocked, 1);
    EXPECT_EQ(gpGameInfo->aHighScores[0].nPoints, 300) << "the hall of fame";
    EXPECT_STREQ(gpGameInfo->aHighScores[0].szName, "ACE");
    for (int32_t i = 0; i < gBoundLines.aiLineCount; ++i) {
        const AiLinePoint& p = gBoundLines.aiLine[i];
        EXPECT_EQ(p.vBestPoint[0], (p.vLeftPoint[0] + p.vRightPoint[0]) / 2) << i;
        EXPECT_EQ(p.vOverPoint[2], p.vBestPoint[2]) << i;
    }
    for (int32_t car = 0; car < 2; ++car) {
        const CarBody& body = gCarBody[car];
        ASSERT_NE(body.pModelHigh, nullptr) << car;
        EXPECT_EQ(body.pModelMedium, body.pModelHigh) << car;
        EXPECT_EQ(body.pModelLow, body.pModelHigh) << car;
        EXPECT_NE(body.pTagNode, nullptr) << car << ": node 300";
        EXPECT_EQ(body.pModelHigh->pParent, body.pRootNode) << car;
        EXPECT_EQ(gDriverRecord[car].bFinished, 1) << car;
        EXPECT_EQ(gDriverRecord[car].Control, COMPUTER) << car;
    }
    int32_t children = 0;
    for (SceneNode* n = gCarBody[0].pRootNode->pChild; n; n = n->pNext) ++children;
    EXPECT_GE(children, 4) << "its own models, the finale car and the three podium teams";
    EXPECT_EQ(Calls("HideCarInViewport") - hidden, 14 * 4) << "cars 2-15 in every view";
    EXPECT_NE(gTextPages.pStart, nullptr) << "the pages read the finale's text";
    EXPECT_EQ(gTextPages.nLines, 0) << "no page yet";
    // The sample finale: two pages, then its "END" empties the page and starts the text again.
    const char* const kFirstLines[3] = {"CHAMPION", "THE TEAMS", ""};
    for (int32_t pages = 1; pages <= 3; ++pages) {
        Pass(3900);
        const std::string first = kFirstLines[pages - 1];
        RunUntil([&first] { return (gTextPages.nLines ? gTextPages.aszLines[0] : "") == first; }, 10);
        EXPECT_EQ(gTextPages.nLines ? gTextPages.aszLines[0] : "", first) << pages;
    }
    EXPECT_LT(GetPhaseTimerSeconds(0), 0x10000) << "the page steps start again";
    EXPECT_EQ(Phase(), CHAMP_FINALE);
}

// The stage packs come from the CD: a missing pack, one short of items or a damaged item is fatal
// with the pack's name, before anything is made from it.
TEST_F(Phases, DamagedStagePacksAreFatal) {
    const std::vector<BfpItem> sound = SampleFinaleItems();
    std::vector<BfpItem> finale = sound;
    finale[4].bytes.resize(40); // a team model cut short
    std::vector<BfpItem> backdrops = SampleBackdropItems();
    backdrops[9].bytes[0] = 'X'; // the last stage's picture at 640 is none
    struct Case {
        const char* what;
        std::string pack;
        std::vector<BfpItem> items; // none: the pack is removed
        int16_t phase;
        const char* message;
    };
    const Case kCases[] = {
        {"no finale pack", "CHAMPFIN.BFP", {}, CHAMP_FINALE, "DATA\\\\CHAMPFIN.BFP is missing or damaged"},
        {"a damaged model", "CHAMPFIN.BFP", finale, CHAMP_FINALE, "DATA\\\\CHAMPFIN.BFP has a damaged model"},
        {"no text pages", "CHAMPFIN.BFP", std::vector<BfpItem>(sound.begin(), sound.begin() + 10),
         CHAMP_FINALE, "DATA\\\\CHAMPFIN.BFP has too few items"},
        {"a damaged backdrop", "CSCREENS.BFP", backdrops, STAGE_RESULTS,
         "DATA\\\\CSCREENS.BFP has a damaged picture"},
        {"a short backdrop pack", "CSCREENS.BFP",
         std::vector<BfpItem>(backdrops.begin() + 1, backdrops.begin() + 2), STAGE_RESULTS,
         "DATA\\\\CSCREENS.BFP has too few items"},
    };
    for (const Case& c : kCases) {
        StartMeeting(25, RACE_2, 300);
        const std::string path = root + "/cd/DATA/" + c.pack;
        if (c.items.empty())
            std::filesystem::remove(path);
        else
            ASSERT_EQ(WriteBfpPack(root, "cd/DATA/" + c.pack, c.items), 1) << c.what;
        EXPECT_EXIT(Enter(c.phase), testing::ExitedWithCode(1), c.message) << c.what;
        RequestLeaveRace();
        Frame();
        ASSERT_EQ(WriteStagePacks(root), 1);
    }
}

// The end of a round: a stage short of its points fails until race 24; a stage end sets its reward
// before the dialog.
TEST_F(Phases, TheRoundEndChecksTheStage) {
    struct Case {
        const char* what;
        int32_t race, points;
        bool fails;
        uint8_t reward; // of the race's stage
    };
    const Case kCases[] = {
        {"meeting 2 on its target", 5, 40, false, 0},
        {"meeting 2 a point short", 5, 39, true, 0},
        {"a stage end sets the reward", 7, 60, false, 1},
        {"the last meeting never fails", 25, 0, false, 1},
    };
    for (const Case& c : kCases) {
        StartMeeting(c.race, RACE_2, c.points);
        ChampInfo& champ = gpGameInfo->ChampInfo;
        const uint8_t podium[3] = {1, 1, 2};
        std::memcpy(champ.byPodium, podium, 3);
        std::memset(champ.abyStageReward, 0, 4);
        const int dialogs = Calls("RunStageEndDialog");
        Enter(ROUND_END);
        Frame();
        EXPECT_EQ(Phase(), c.fails ? STAGE_FAILED : ROUND_END) << c.what;
        EXPECT_EQ(Calls("RunStageEndDialog") > dialogs, !c.fails) << c.what;
        const int32_t stage = c.race >= 7 ? (c.race - 7) / 6 : 0;
        EXPECT_EQ(champ.abyStageReward[stage], c.reward) << c.what;
        RequestLeaveRace();
        Frame();
    }
}

// The round advance as a table: the session after a meeting's first race, the stage failure, and
// the results after its second race.
TEST_F(Phases, AdvanceRoundByRoundAndStage) {
    struct Case {
        const char* what;
        int32_t mode, race;
        int16_t round;
        int32_t points;
        int16_t phase; // requested
        int32_t nextRace;
        int16_t nextRound;
        int16_t track; // nChampTrack after
    };
    // Order 0, 1, ..., 11 + 20: the circuit of meeting m is 20 + m - 1.
    const Case kCases[] = {
        {"single race: the race-over menu", SINGLE_RACE, 1, RACE_1, 0, PHASE_NONE, 1, RACE_1, 7},
        {"16 short after race 1 goes on", CHAMPIONSHIP, 5, RACE_1, 44, ROLL_START, 6, QUAL_2, 7},
        {"17 short fails the stage", CHAMPIONSHIP, 5, RACE_1, 43, STAGE_FAILED, 5, RACE_1, 7},
        {"from race 23 it never fails", CHAMPIONSHIP, 23, RACE_1, 0, ROLL_START, 24, QUAL_2, 7},
        {"after race 2 the standings", CHAMPIONSHIP, 6, RACE_2, 0, SHOW_CHAMP_RES, 7, RACE_2, 23},
        {"the last meeting keeps its circuit", CHAMPIONSHIP, 24, RACE_2, 0, SHOW_CHAMP_RES, 25, RACE_2, 7},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nGameMode = c.mode;
        Start(s);
        Frame();
        GameInfo* info = gpGameInfo;
        for (int16_t i = 0; i < 12; ++i) info->ChampInfo.anChampOrder[i] = static_cast<int16_t>(20 + i);
        info->nChampRace = c.race;
        info->ChampInfo.nRound = c.round;
        info->ChampInfo.nChampTrack = 7;
        info->ChampInfo.anChampPoints[gRace.playerCar[0]] = static_cast<int16_t>(c.points);
        RequestRacePhase(PHASE_NONE);
        AdvanceRound();
        EXPECT_EQ(gRace.requestedState, c.phase) << c.what;
        EXPECT_EQ(info->nChampRace, c.nextRace) << c.what;
        EXPECT_EQ(info->ChampInfo.nRound, c.nextRound) << c.what;
        EXPECT_EQ(info->ChampInfo.nChampTrack, c.track) << c.what;
        if (c.mode == SINGLE_RACE) {
            Frame();
            EXPECT_EQ(GetRacePaused(), 1) << c.what;
            EXPECT_EQ(GetPausePage(), kPausePageRaceAgain) << c.what;
        }
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(Phases, StageRewardByPodiumCounts) {
    struct Case {
        int32_t race;
        uint8_t podium[3];
        uint8_t before, after;
    };
    const Case kCases[] = {
        {7, {4, 0, 0}, 0, 3},  // four wins whatever else
        {13, {3, 1, 2}, 0, 2}, // four wins and seconds
        {19, {1, 1, 2}, 0, 1}, // four podiums
        {25, {1, 1, 1}, 2, 2}, // three podiums keep what the stage had
        {25, {0, 0, 0}, 0, 0},
    };
    Start();
    Frame();
    ChampInfo& champ = gpGameInfo->ChampInfo;
    for (const Case& c : kCases) {
        std::memcpy(champ.byPodium, c.podium, 3);
        std::memset(champ.abyStageReward, 0, 4);
        const int32_t stage = (c.race - 7) / 6;
        champ.abyStageReward[stage] = c.before;
        gpGameInfo->nChampRace = c.race;
        SetStageReward();
        for (int32_t s = 0; s < 4; ++s)
            EXPECT_EQ(champ.abyStageReward[s], s == stage ? c.after : 0) << c.race << " stage " << s;
    }
    gpGameInfo->nChampRace = 3; // no stage has ended: nothing is written
    SetStageReward();
    EXPECT_EQ(champ.abyStageReward[0], 0);
}

// The pause menu's restart: qualifying again on a rolling start, or the lights; a link-up race is
// set up again with its peers.
TEST_F(Phases, RestartSessionByMode) {
    gLinkHooks = LinkMessages();
    gLinkHooks.InitNetRace = RecordNetInit;
    struct Case {
        const char* what;
        int32_t mode, noQualify;
        int16_t phase, round;
        bool netInit;
    };
    const Case kCases[] = {
        {"with qualifying", SINGLE_RACE, 0, ROLL_START, QUAL_1, false},
        {"without", SINGLE_RACE, 1, TRAFFIC_LIGHTS, RACE_1, false},
        {"time trial", TIME_TRIAL, 1, ROLL_START, QUAL_1, false},
        {"link-up", LINK_UP, 1, TRAFFIC_LIGHTS, RACE_1, true},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nGameMode = c.mode;
        s.bNoQualify = c.noQualify;
        Start(s);
        Frames(3);
        gNetInits.clear();
        SetLinkMessageHooks(&gLinkHooks);
        SetPhaseCommentary(5);
        SetStartPeriod(100);
        gpGameInfo->ChampInfo.nState = RACE_ON;
        gpGameInfo->ChampInfo.nRound = RACE_2;
        RestartSession();
        EXPECT_EQ(Phase(), c.phase) << c.what;
        EXPECT_EQ(gRace.requestedState, c.phase) << c.what;
        EXPECT_EQ(gpGameInfo->ChampInfo.nRound, c.round) << c.what;
        EXPECT_EQ(gPhaseCommentary, 0) << c.what;
        EXPECT_EQ(gRace.startPeriod, 0) << c.what;
        EXPECT_EQ(IsPhaseEntryPending(TRAFFIC_LIGHTS), 1) << c.what;
        EXPECT_EQ(gNetInits, c.netInit ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << c.what;
        if (c.phase == ROLL_START) {
            EXPECT_EQ(gRace.qualifyingSession, 1) << c.what << ": placed for qualifying";
        }
        InstallSubsystemHooks();
        recorder.Hooks().Register();
        RequestLeaveRace();
        Frame();
    }
}

// The second race's start commentary marks a player more than 11 points below the meeting's
// expected points (20 a meeting): by the player's own points, whatever the leader holds.
TEST_F(Phases, TheSecondRaceStartMarksAPlayerBehindTheMeetingsPoints) {
    struct Case {
        int32_t race, points, leader;
        intptr_t behind;
    };
    // Race 4 is meeting 1's second (expected 40, marked below 29); race 2 meeting 0's (below 9).
    const Case kCases[] = {{4, 28, 0, 1}, {4, 29, 0, 0}, {4, 28, 300, 1}, {4, 35, 300, 0},
                           {2, 8, 0, 1},  {2, 9, 0, 0},  {24, 228, 0, 1}, {24, 229, 0, 0}};
    StartMeeting(4, RACE_2, 0);
    ChampInfo& champ = gpGameInfo->ChampInfo;
    const int32_t player = gRace.playerCar[0], rival = player == 3 ? 4 : 3;
    for (const Case& c : kCases) {
        gpGameInfo->nChampRace = c.race;
        champ.nRound = RACE_2;
        champ.anChampPoints[player] = static_cast<int16_t>(c.points);
        champ.anChampPoints[rival] = static_cast<int16_t>(c.leader);
        gCommentaryKinds.clear();
        PlayStartCommentary();
        ASSERT_EQ(gCommentaryKinds, std::vector<int32_t>{8}) << c.race << " " << c.points;
        EXPECT_EQ(gCommentaryValues[0], player / 2) << "the player's team";
        EXPECT_EQ(gCommentaryValues[1], c.behind) << c.race << " " << c.points << " leader " << c.leader;
    }
    champ.nRound = RACE_1;
    gCommentaryKinds.clear();
    PlayStartCommentary();
    EXPECT_EQ(gCommentaryKinds, std::vector<int32_t>{7});
}

// A meeting opens on one of two trackside cameras of its circuit, drawn at random; the bonus
// circuit and any other open on camera 0.
TEST_F(Phases, TheMeetingsOpeningShotIsOneOfTheCircuitsTwoCameras) {
    Start();
    Frame();
    ASSERT_GE(GetTvCameraCount(), 36);
    const int32_t kPairs[10][2] = {{16, 0}, {25, 17}, {25, 23}, {2, 18},  {35, 34},
                                   {16, 0}, {23, 9},  {21, 20}, {27, 14}, {0, 0}};
    for (int32_t circuit = 0; circuit < 10; ++circuit) {
        std::set<int32_t> seen;
        for (unsigned seed = 1; seed <= 16; ++seed) {
            crt::srand(seed);
            seen.insert(ChooseStartCamera(circuit));
        }
        EXPECT_EQ(seen, (std::set<int32_t>{kPairs[circuit][0], kPairs[circuit][1]})) << circuit;
    }
    EXPECT_EQ(ChooseStartCamera(10), 0);
    EXPECT_EQ(ChooseStartCamera(-1), 0);
}

// A device that hides surfaces without a Z buffer draws the opening shot again on every frame of the
// introduction: from the camera chosen on its first frame, with no further draw of the random numbers.
TEST_F(Phases, TheOpeningShotKeepsItsCameraWhereEachFrameIsDrawnAgain) {
    PlatformD3DProfile profiles[2] = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
    profiles[0].Hw.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    PlatformD3DSetProfiles(profiles, 2);
    StartMeeting(4, QUAL_2, 60);
    ASSERT_EQ(Phase(), ROUND_INTRO);
    ASSERT_EQ(HasZBufferlessHsr(), 1);
    std::vector<int32_t> shots;
    for (int i = 0; i < 40 && Phase() == ROUND_INTRO; ++i) {
        const RecordedCall* last = recorder.Last("DrawPresentationScene");
        if (last) shots.push_back(last->anArg[0]);
        recorder.Clear();
        Frame();
    }
    ASSERT_GE(shots.size(), 30u);
    const std::set<int32_t> cameras(shots.begin(), shots.end());
    EXPECT_EQ(cameras.size(), 1u) << "one camera for the whole introduction";
}

} // namespace
