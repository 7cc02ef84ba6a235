// The presentation scenes of a championship on the sample disc: the commentator's phrases that end
// the introductions, the qualifying and race result lists and the standings over a trackside camera
// by screen width and language, the badges of the software device after the scene, the after-race
// camera's hold and the finale's camera. The lists' frames are pinned by checksums of their pixels,
// checked by eye in their screenshots (BUILD/shots/scene-*.png).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/frameclock.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/sound/commentary.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/scenes.h"
#include "game/race/session/phases.h"
#include "game/race/session/results.h"
#include "game/race/session/testing.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/png.h"
#include "platform/ddraw/testing.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/racerun/racesetup.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/engine/core/testing.h"
#include "game/presentation/hud/testing.h"

namespace {

int32_t gVariant = 1; // the variant every phrase takes
int32_t FixedVariant(int32_t n) {
    return gVariant < n ? gVariant : n;
}

uint32_t Pixel(int x, int y) {
    return PlatformD3DPixelRgb(gpDisplayState->Back.pSurface, x, y);
}

// Near the picture's colour as the overlay pass shades a sprite (200 of 255).
bool Near(uint32_t p, uint32_t colour) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(p >> shift & 0xFF) - int(colour >> shift & 0xFF) * 200 / 255) > 24) return false;
    return true;
}

std::vector<int> gBadgeEndScenes; // the EndScene count of the frame at each badge drawn

void TraceBadge(int32_t, const Rect16&, const Rect16&, int32_t) {
    gBadgeEndScenes.push_back(PlatformD3DTraceCountOf("EndScene"));
}

class Scenes : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        ASSERT_EQ(InitSound(10), 1);
        SetPhraseRandom(FixedVariant);
        gVariant = 1;
    }
    void TearDown() override {
        SetPhraseRandom(nullptr);
        SetHudSpriteTrace(nullptr);
        FreeSpeechStreams();
        RaceHarness::TearDown();
    }

    // The race display in 16 bits (8 on the software device) at w x h.
    void Display(int w, int h) {
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
        if (w != 640) PlatformAddDisplayMode(m.aDrivers[0], w, h, 8, {60});
        PlatformAddDisplayMode(m.aDrivers[0], w, h, 16, {60});
        PlatformDDrawConfigure(m);
        ResetDisplayDeviceCache();
        ProbeDeviceCaps(nullptr);
    }

    // A championship meeting: race (1-25) in round, player 1 in car 0, in the language.
    void StartMeeting(int32_t race, int16_t round, int32_t language = 0, int32_t pending = 0) {
        RaceSettings s;
        s.nGameMode = CHAMPIONSHIP;
        s.bNoQualify = 0;
        s.bChampStartPending = pending;
        beforeRace = [language](GameInfo* info) { info->nLanguage = language; };
        Start(s);
        beforeRace = nullptr;
        GameInfo* info = gpGameInfo;
        info->nChampRace = race;
        info->ChampInfo.bChampInProgress = 1;
        info->ChampInfo.nChampTrack = 1;
        Frame();
        info->ChampInfo.nRound = round;
    }
    void Enter(int16_t phase) {
        RequestRacePhase(phase);
        ASSERT_TRUE(RunUntilPhase(phase, 3)) << phase;
    }
    // Milliseconds of the race clock until the phase changes from the current one.
    uint32_t UntilChange(int16_t* next, int limit = 1500) {
        const int16_t from = Phase();
        const uint32_t since = gRace.phaseTimers[0];
        RunUntil([from] { return Phase() != from; }, limit);
        *next = Phase();
        return gRace.raceClock - since;
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }

    // Qualifying places in reverse car order, except: cars 3 and 4 both in place 12 (the last such
    // is listed), nobody in place 13 (car 0 stands in), car 6 without a time.
    static void ScriptQualifying() {
        for (int32_t car = 0; car < 16; ++car) {
            DriverRecord& r = gDriverRecord[car];
            r.nGridPos = int16_t(15 - car);
            r.anQualTime[0] = 1;
            r.anQualTime[1] = int16_t(2 + car);
            r.anQualTime[2] = int16_t(3 * car);
        }
        gDriverRecord[3].nGridPos = 11;
        gDriverRecord[6].anQualTime[0] = 60;
    }
    static void ScriptFinish() {
        for (int32_t car = 0; car < gRace.raceData.nCars; ++car) {
            SetFinishOrder(car, car);
            DriverRecord& r = gDriverRecord[car];
            r.nFinishTime = 30000 + 100 * car + 7 * car;
            r.bRetired = 0;
            r.nWarnings = 0;
        }
        gDriverRecord[2].bRetired = 1;
        gDriverRecord[3].nWarnings = 6;
        SetFinishedCount(gRace.raceData.nCars);
    }
    static std::vector<std::string> Numbers() {
        std::vector<std::string> out;
        for (int i = 0; i < gScenes.results.nLines; ++i) out.push_back(gScenes.results.aLine[i].szNumber);
        return out;
    }
    static std::vector<std::string> Range(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
        return out;
    }
    // Lines one below the other, none over the next, inside the box.
    static void ExpectReadableLayout(const char* what) {
        const ResultList& l = gScenes.results;
        ASSERT_GT(l.nLines, 0) << what;
        EXPECT_EQ(l.nBoxTop, l.aLine[0].y - gSceneKept.layout.nBoxMargin) << what;
        const int32_t lineHeight =
            int32_t(int64_t{gRaceFontSecond->Header.nLineHeight} * 65536 / gpDisplayState->nHeight);
        for (int i = 1; i < l.nLines; ++i)
            EXPECT_GE(l.aLine[i].y - l.aLine[i - 1].y, lineHeight * 6 / 10) << what << " line " << i;
        EXPECT_GT(l.nBoxBottom, l.aLine[l.nLines - 1].y) << what;
        EXPECT_LT(l.nBoxBottom, 0x10000) << what << ": on the screen";
    }
};

// Each introduction moves on as soon as its phrase (of the sample disc's known length) has been
// spoken; a phrase whose file is missing leaves the 5.0-s wait.
TEST_F(Scenes, TheIntroductionsEndWithTheirPhrases) {
    struct Case {
        const char* what;
        int32_t variant;
        int16_t phase, next;
        uint32_t fromMs, toMs;
    };
    const Case kCases[] = {
        {"championship: SI3, 1.2 s", 3, CHAMP_INTRO, TEAM_INTRO, 1200, 1500},
        {"team: PIHO3, 0.6 s", 3, TEAM_INTRO, ROUND_INTRO, 600, 900},
        {"round: SRDO3, 0.8 s", 3, ROUND_INTRO, ROLL_START, 800, 1100},
        {"team: PIHO5 was never recorded", 5, TEAM_INTRO, ROUND_INTRO, 5000, 5300},
        {"round: SRDO8 was never recorded", 8, ROUND_INTRO, ROLL_START, 5000, 5300},
    };
    for (const Case& c : kCases) {
        gVariant = c.variant;
        StartMeeting(1, QUAL_1, 0, 1);
        ASSERT_EQ(Phase(), CHAMP_INTRO) << c.what;
        if (c.phase != CHAMP_INTRO) Enter(c.phase);
        int16_t next = 0;
        const uint32_t took = UntilChange(&next);
        EXPECT_EQ(next, c.next) << c.what;
        EXPECT_GE(took, c.fromMs) << c.what;
        EXPECT_LE(took, c.toMs) << c.what;
        FreeSpeechStreams();
        Leave();
    }
}

// Qualifying results: all 16 on a 640 screen in English, 8 a page in French and always on 320 and 512;
// the car of each place, the time or "-:--.--" for 60 minutes.
TEST_F(Scenes, TheQualifyingResultsByWidthAndLanguage) {
    struct Case {
        const char* what;
        int w, h, language, page;
        int first, last;
    };
    const Case kCases[] = {
        {"640 English", 640, 480, 0, 1, 1, 16},
        {"640 English, page 2 shows the same", 640, 480, 0, 2, 1, 16},
        {"640 French, page 1", 640, 480, 1, 1, 1, 8},
        {"640 French, page 2", 640, 480, 1, 2, 9, 16},
        {"512 English", 512, 384, 0, 1, 1, 8},
        {"320 English, page 2", 320, 240, 0, 2, 9, 16},
        {"320 German", 320, 240, 2, 1, 1, 8},
    };
    for (const Case& c : kCases) {
        Display(c.w, c.h);
        StartMeeting(3, QUAL_2, c.language);
        ASSERT_EQ(gpDisplayState->nWidth, c.w) << c.what;
        Enter(SHOW_QUAL_RES);
        ScriptQualifying();
        SetResultPage(c.page);
        Frames(2);
        SetResultPage(c.page);
        Frame();
        EXPECT_EQ(Numbers(), Range(c.first, c.last)) << c.what;
        EXPECT_STREQ(gScenes.results.pszTitle, GetRaceTextLine(53)) << c.what;
        for (int i = 0; i < gScenes.results.nLines; ++i) {
            const ResultLine& l = gScenes.results.aLine[i];
            const int place = c.first + i;
            const int car = place == 12 ? 4 : place == 13 ? 0 : 16 - place;
            EXPECT_EQ(l.nCar, car) << c.what << " place " << place;
            EXPECT_EQ(l.nBadge, car / 2) << c.what;
            char name[kDriverNameSize + 1] = {};
            std::memcpy(name, gAiBin.drivers[car].szName, kDriverNameSize);
            for (char* p = name; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
            EXPECT_STREQ(l.szName, name) << c.what;
            char time[32];
            std::snprintf(time, sizeof time, "1:%02d.%02d", 2 + car, 3 * car);
            EXPECT_STREQ(l.szValue, car == 6 ? "-:--.--" : time) << c.what << " place " << place;
            EXPECT_EQ(l.nValueX, kResultValueX) << c.what;
        }
        ExpectReadableLayout(c.what);
        Leave();
    }
}

// After the race: the finishing order numbered, the winner's time at 0.7 and the others' gaps at
// 0.68, a retired car's mark and a disqualified car's; paged in French.
TEST_F(Scenes, TheAfterRaceList) {
    struct Case {
        const char* what;
        int language, page;
        int first, last;
    };
    const Case kCases[] = {{"English", 0, 1, 1, 16}, {"French, page 2", 1, 2, 9, 16}};
    for (const Case& c : kCases) {
        StartMeeting(4, RACE_2, c.language);
        ScriptFinish();
        Enter(AFTER_RACE);
        SetResultPage(c.page);
        Frame();
        EXPECT_STREQ(gScenes.results.pszTitle, GetRaceTextLine(57)) << c.what << ": the second race";
        EXPECT_EQ(Numbers(), Range(c.first, c.last)) << c.what;
        for (int i = 0; i < gScenes.results.nLines; ++i) {
            const ResultLine& l = gScenes.results.aLine[i];
            const int car = c.first - 1 + i;
            EXPECT_EQ(l.nCar, car) << c.what;
            EXPECT_EQ(l.nBadge, gCarBody[car].nCarType) << c.what;
            const int gap = 107 * car;
            char want[24];
            std::snprintf(want, sizeof want, "+%d:%02d.%02d", gap / 6000, gap % 6000 / 100, gap % 100);
            const char* value = car == 0   ? "5:00.00"
                                : car == 2 ? GetRaceTextLine(91)
                                : car == 3 ? GetRaceTextLine(18)
                                           : want;
            EXPECT_STREQ(l.szValue, value) << c.what << " car " << car;
            EXPECT_EQ(l.nValueX, car == 0 ? kResultWinnerX : kResultValueX) << c.what;
            // The race runner lists the same: the times the results hold, whether or not the car
            // had crossed the line (none has here), its gap the page's, and the page's marks.
            char runner[kRunnerTimeSize], leader[kRunnerTimeSize];
            RunnerTimeText(runner, gDriverRecord[car], 1);
            RunnerTimeText(leader, gDriverRecord[0], 1);
            int m = 0, s = 0, h = 0, lm = 0, ls = 0, lh = 0;
            if (car == 2 || car == 3) {
                EXPECT_STREQ(runner, car == 2 ? "out" : "dq") << c.what;
            } else if (std::sscanf(runner, "%d:%d.%d", &m, &s, &h) == 3 &&
                       std::sscanf(leader, "%d:%d.%d", &lm, &ls, &lh) == 3) {
                const int behind = (m * 60 + s) * 100 + h - ((lm * 60 + ls) * 100 + lh);
                std::snprintf(want, sizeof want, "+%d:%02d.%02d", behind / 6000, behind % 6000 / 100,
                              behind % 100);
                EXPECT_STREQ(car == 0 ? runner : want, l.szValue) << c.what << " car " << car;
            } else {
                ADD_FAILURE() << c.what << " car " << car << ": the runner lists " << runner;
            }
        }
        ExpectReadableLayout(c.what);
        Leave();
    }
}

// A link-up race lists all its cars under line 47, unpaged; the car of a player who left is
// skipped and the numbers close up behind it.
TEST_F(Scenes, ADepartedLinkPlayersCarLeavesNoGap) {
    static LinkRosterHooks link;
    link = LinkRoster();
    link.GetPlayerCount = [] { return int32_t{2}; };
    link.IsPlayerActiveHuman = [](int32_t row) { return int32_t{row != 1}; };
    StartMeeting(4, RACE_2, 1);
    ScriptFinish();
    Enter(AFTER_RACE);
    const LinkRosterHooks saved = LinkRoster();
    SetLinkRosterHooks(&link);
    gpGameInfo->nGameMode = LINK_UP;
    SetPlayerCar(1, 5);
    SetFrameTwoSteps(0);
    SetResultPage(1);
    DrawPresentationScene(GetTvCameraIndex(), 0, 0);
    gpGameInfo->nGameMode = CHAMPIONSHIP;
    static LinkRosterHooks back;
    back = saved;
    SetLinkRosterHooks(&back);
    EXPECT_STREQ(gScenes.results.pszTitle, GetRaceTextLine(47));
    EXPECT_EQ(Numbers(), Range(1, 15)) << "all cars of the race but the departed one, though French pages";
    for (int i = 0; i < gScenes.results.nLines; ++i)
        EXPECT_EQ(gScenes.results.aLine[i].nCar, i < 5 ? i : i + 1) << i;
    EXPECT_STREQ(gScenes.results.aLine[5].szNumber, "6") << "car 6 takes the place of car 5";
    Leave();
}

// The standings in championship order with the points; the human player's line carries the four
// stage-result images, 16 x 16 (8 x 8 on 320 screens).
TEST_F(Scenes, TheStandingsWithTheRewardImages) {
    struct Case {
        const char* what;
        int w, h;
        int side;
    };
    const Case kCases[] = {{"640", 640, 480, 16}, {"320", 320, 240, 8}};
    constexpr uint32_t kGold = 0xF0C020, kSilver = 0xC8C8D0, kBronze = 0xC07830;
    for (const Case& c : kCases) {
        Display(c.w, c.h);
        StartMeeting(7, RACE_2);
        ChampInfo& champ = gpGameInfo->ChampInfo;
        for (int car = 0; car < 16; ++car) champ.anChampPoints[car] = int16_t(100 - 5 * ((car + 5) % 16));
        SortStandings();
        const uint8_t rewards[4] = {3, 2, 1, 0};
        std::memcpy(champ.abyStageReward, rewards, 4);
        Enter(SHOW_CHAMP_RES);
        SetResultPage(1);
        Frames(2);
        EXPECT_STREQ(gScenes.results.pszTitle, GetRaceTextLine(58)) << c.what;
        int player = -1;
        for (int i = 0; i < gScenes.results.nLines; ++i) {
            const ResultLine& l = gScenes.results.aLine[i];
            EXPECT_EQ(l.nCar, gStandings[i]) << c.what;
            EXPECT_EQ(std::string(l.szValue), std::to_string(champ.anChampPoints[l.nCar])) << c.what;
            EXPECT_EQ(l.nRewardImages, l.nCar == gRace.playerCar[0]) << c.what;
            if (l.nRewardImages) player = i;
        }
        ASSERT_GE(player, 0) << c.what << ": car 0 is 6th of 8 shown";
        const int y = int(int64_t{gScenes.results.aLine[player].y} * c.h >> 16) +
                      int(int64_t{c.w <= 320 ? 0x0083 : 0x0419} * c.h >> 16) + c.side / 2;
        const int x0 = int(int64_t{0xC51E - (c.w <= 320 ? 0x0076 : 0)} * c.w >> 16) + c.side / 2;
        BackBufferShot(std::string("scene-") + "standings-" + std::string(c.what));
        EXPECT_TRUE(Near(Pixel(x0, y), kGold)) << c.what << ": stage 1 won, gold";
        const uint32_t silver =
            Pixel(int(int64_t{0xCCCD - (c.w <= 320 ? 0x76 : 0)} * c.w >> 16) + c.side / 2, y);
        const uint32_t bronze =
            Pixel(int(int64_t{0xD47B - (c.w <= 320 ? 0x76 : 0)} * c.w >> 16) + c.side / 2, y);
        EXPECT_TRUE(Near(silver, kSilver)) << c.what << std::hex << " " << silver;
        EXPECT_TRUE(Near(bronze, kBronze)) << c.what << std::hex << " " << bronze;
        EXPECT_FALSE(Near(Pixel(x0 + c.side, y), kGold)) << c.what << ": no wider than its side";
        Leave();
    }
}

// On the software device the badges of a list are blitted once the scene has ended; the card
// queues each at once, before the scene is drawn.
TEST_F(Scenes, TheSoftwareDeviceBlitsTheBadgesAfterTheScene) {
    for (const char* mode : {"1", "0"}) {
        RenderMode(mode);
        StartMeeting(3, QUAL_2);
        Enter(SHOW_QUAL_RES);
        Frame();
        gBadgeEndScenes.clear();
        SetHudSpriteTrace(TraceBadge);
        PlatformD3DClearTrace();
        Frame();
        SetHudSpriteTrace(nullptr);
        const bool software = mode[0] == '1';
        ASSERT_EQ(gBadgeEndScenes.size(), 16u) << mode;
        for (int at : gBadgeEndScenes) EXPECT_EQ(at, software ? 1 : 0) << mode;
        Leave();
    }
}

// After the race the camera stays 60 frames before the nearest is chosen again, and the count
// starts over whenever the choice changes. The scene is drawn with the cars standing.
TEST_F(Scenes, TheAfterRaceCameraHolds60Frames) {
    StartMeeting(4, RACE_2);
    ScriptFinish();
    Enter(AFTER_RACE);
    ASSERT_GT(GetTvCameraCount(), 2);
    // The player's car stands beside a camera.
    auto moveTo = [](int32_t camera) {
        const SceneNode* node = GetTvCameraNode(camera);
        for (int k = 0; k < 3; ++k)
            gCarBody[gRace.playerCar[0]].vPosition[k] = FloatToFixed(node->LocalMatrix[12 + k]);
    };
    auto draw = [](int n) {
        for (int i = 0; i < n; ++i) {
            SetFrameTwoSteps(0);
            DrawPresentationScene(GetTvCameraIndex(), 0, 0);
        }
    };
    const int32_t a = 1, b = 1 + GetTvCameraCount() / 2;
    moveTo(a);
    RestartAfterRaceHold();
    draw(1);
    ASSERT_EQ(gScenes.afterRaceHold.nCamera, a) << "the nearest";
    draw(kAfterRaceHoldFrames - 1);
    moveTo(b);
    draw(1);
    EXPECT_EQ(gScenes.afterRaceHold.nCamera, a) << "held for 60 frames";
    EXPECT_EQ(gScenes.afterRaceHold.nFrames, kAfterRaceHoldFrames);
    draw(1);
    EXPECT_EQ(gScenes.afterRaceHold.nCamera, b) << "then the nearest";
    EXPECT_EQ(gScenes.afterRaceHold.nFrames, 0) << "the count starts over";
    EXPECT_EQ(GetTvCameraIndex(), b);
    EXPECT_TRUE(gCameras.aimedSave.bValid && gCameras.aimedSave.pNode == GetTvCameraNode(b))
        << "pulled close";
    moveTo(a);
    draw(kAfterRaceHoldFrames);
    EXPECT_EQ(gScenes.afterRaceHold.nCamera, b) << "held again";
    draw(1);
    EXPECT_EQ(gScenes.afterRaceHold.nCamera, a);
    // A scene without a close-up puts the pulled camera back before it aims from it.
    ASSERT_TRUE(gCameras.aimedSave.bValid);
    const SceneNode* pulled = gCameras.aimedSave.pNode;
    const AimedCameraSave save = gCameras.aimedSave;
    Enter(END_RACE);
    draw(1);
    EXPECT_FALSE(gCameras.aimedSave.bValid);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(FloatToFixed(pulled->LocalMatrix[12 + k]), save.vPosition[k]) << k;
    Leave();
}

// The finale looks at car 0 through its nearest TV camera (choice 1, which its draw sets), through
// the first player's high chase (0), or at car 1 (any other).
TEST_F(Scenes, TheFinaleCameraByChoice) {
    StartMeeting(25, RACE_2);
    gCarBody[1].vPosition[0] += 200 << 16; // far from car 0, by another camera
    SetFrameTwoSteps(0);
    gpGameInfo->ChampInfo.nState = CHAMP_FINALE;
    struct Case {
        uint8_t choice;
        int32_t mode, car;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{0, 0, -1}, Case{2, 1, 1}}) {
        ForgetAimedCamera();
        ForceTvCameraChoice();
        SetFinaleCameraChoice(c.choice);
        DrawPresentationScene(0, 0, 0);
        EXPECT_EQ(GetTvCameraMode(), c.mode) << int(c.choice);
        if (c.car < 0) {
            EXPECT_FALSE(gCameras.aimedSave.bValid) << "no TV camera aimed";
            continue;
        }
        ForceTvCameraChoice();
        SceneNode* nearest = GetTvCameraNode(NearestTvCamera(c.car));
        EXPECT_TRUE(gCameras.aimedSave.bValid && gCameras.aimedSave.pNode == nearest) << int(c.choice);
        // The camera looks along its z row at the car.
        const float* m = nearest->LocalMatrix;
        const float to[3] = {float(gCarBody[c.car].vPosition[0]) / 65536 - m[12],
                             float(gCarBody[c.car].vPosition[1]) / 65536 - m[13],
                             float(gCarBody[c.car].vPosition[2]) / 65536 - m[14]};
        const float along = to[0] * m[8] + to[1] * m[9] + to[2] * m[10];
        const float length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        EXPECT_GT(along, 0.99f * length) << int(c.choice);
    }
    gpGameInfo->ChampInfo.nState = ROUND_INTRO;
    Leave();
}

// The round introduction's title: the circuit's name and line 49 with the meeting's two races; a
// circuit outside the table keeps the name before it.
TEST_F(Scenes, TheRoundIntroductionTitle) {
    StartMeeting(5, QUAL_1);
    Enter(ROUND_INTRO);
    gpGameInfo->ChampInfo.nChampTrack = 3;
    SetFrameTwoSteps(0);
    DrawPresentationScene(0, 0, 0);
    EXPECT_STREQ(gScenes.titles.szRound, "TALLOW HILL  RACES 5 AND 6");
    gpGameInfo->ChampInfo.nChampTrack = 9;
    DrawPresentationScene(0, 0, 0);
    EXPECT_STREQ(gScenes.titles.szRound, "TALLOW HILL  RACES 5 AND 6") << "the previous name";
    gpGameInfo->ChampInfo.nChampTrack = -1;
    DrawPresentationScene(0, 0, 0);
    EXPECT_STREQ(gScenes.titles.szCircuit, "TALLOW HILL ");
    Leave();
}

// Golden frames, checked by eye in their screenshots.
TEST_F(Scenes, GoldenFrames) {
    struct Shot {
        const char* name;
        int language;
        int16_t phase;
        int page;
        uint32_t golden;
    };
    const Shot kShots[] = {
        {"qualifying-640-english", 0, SHOW_QUAL_RES, 1, 404391257u},
        {"qualifying-640-french-page-1", 1, SHOW_QUAL_RES, 1, 1174145683u},
        {"standings", 0, SHOW_CHAMP_RES, 1, 336609952u},
        {"round-intro", 0, ROUND_INTRO, 1, 2764563412u},
        {"after-race", 0, AFTER_RACE, 1, 3963824634u},
    };
    for (const Shot& c : kShots) {
        StartMeeting(c.phase == ROUND_INTRO ? 3 : 4, c.phase == AFTER_RACE ? RACE_2 : QUAL_2, c.language);
        if (c.phase == AFTER_RACE) ScriptFinish();
        if (c.phase == SHOW_CHAMP_RES) {
            ChampInfo& champ = gpGameInfo->ChampInfo;
            for (int car = 0; car < 16; ++car) champ.anChampPoints[car] = int16_t(100 - 5 * car);
            SortStandings();
            const uint8_t rewards[4] = {3, 2, 1, 0};
            std::memcpy(champ.abyStageReward, rewards, 4);
        }
        Enter(c.phase);
        if (c.phase == SHOW_QUAL_RES) ScriptQualifying();
        SetResultPage(c.page);
        if (c.phase == ROUND_INTRO) {
            // The phase draws its scene on its first frame only.
            for (int i = 0; i < 2; ++i) {
                SetFrameTwoSteps(0);
                DrawPresentationScene(ChooseStartCamera(gpGameInfo->nTrack), 0, 0);
            }
        } else {
            Frames(2);
        }
        BackBufferShot(std::string("scene-") + c.name);
        EXPECT_EQ(BackBufferChecksum(), c.golden) << c.name;
        Leave();
    }
}

} // namespace
