// The race view as the race frame draws it: one view per local player in its rectangle of the
// split screen, each through the renderer's per-view hooks, the grey quarters beside a third
// player's view, and the start lights' go display ending 1.5 s after the lights go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/car/viewhooks.h"
#include "game/race/session/linknoticehooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "game/race/state/racestate.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "platform/ddraw/png.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/standin.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/hud/hud.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/display/fonts.h"
#include "game/engine/core/testing.h"
#include "game/presentation/hud/testing.h"
#include "game/presentation/views/testing.h"
#include "tests/game/fixtures/viewhook_recorder.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class RaceView : public RaceHarness {
protected:
    static Rect RectOf(const ViewRecord& v) { return {v.nX, v.nY, v.nWidth, v.nHeight}; }
    static Rect RectOf(const D3DVIEWPORT& v) {
        return {int(v.dwX), int(v.dwY), int(v.dwWidth), int(v.dwHeight)};
    }
    // How many pixels of the rectangle are near the colour.
    static int CountNear(int x0, int y0, int w, int h, std::array<int, 3> colour, int tolerance = 40) {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                std::array<int, 3> c = Shown(x, y);
                bool near = true;
                for (int k = 0; k < 3; k++) near = near && std::abs(c[k] - colour[k]) <= tolerance;
                n += near;
            }
        return n;
    }
    // Red, green and blue of the last presented frame at (x, y).
    static std::array<int, 3> Shown(int x, int y) {
        PlatformFrame f = PlatformLastFrame();
        const uint8_t* p = f.pRgb + (y * f.nWidth + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(RaceView, OneViewPerLocalPlayerInItsRectangle) {
    struct Case {
        int32_t players, split;
        std::vector<Rect> views;
    };
    const Case kCases[] = {
        {1, 0, {{0, 0, 640, 480}}},
        {2, 0, {{0, 0, 320, 480}, {320, 0, 320, 480}}},
        {2, 1, {{0, 0, 640, 240}, {0, 240, 640, 240}}},
        {3, 0, {{0, 0, 320, 240}, {320, 0, 320, 240}, {160, 240, 320, 240}}},
        {4, 0, {{0, 0, 320, 240}, {320, 0, 320, 240}, {0, 240, 320, 240}, {320, 240, 320, 240}}},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nLocalPlayers = c.players;
        s.nSplitLayout = c.split;
        Start(s);
        ViewHookRecorder::Install();
        Frame();
        const int presented = PlatformPresentedFrameCount();
        ViewHookRecorder::Clear();
        Frame();
        EXPECT_EQ(PlatformPresentedFrameCount(), presented + 1) << c.players;
        const int n = int(c.views.size());
        ASSERT_EQ(ViewHookRecorder::nCount, 3 * n)
            << c.players << ": before marking, after the matrices and after the track ground";
        for (int v = 0; v < n; v++) {
            EXPECT_EQ(RectOf(*ViewService().GetRaceViewport(v)), c.views[v]) << c.players << " view " << v;
            for (int k = 0; k < 3; k++) {
                const ViewHookCall& call = ViewHookRecorder::aCalls[3 * v + k];
                const int32_t hook = k == 0 ? kViewHookPrepare : k == 1 ? kViewHookQueue : kViewHookFlush;
                EXPECT_EQ(call.nHook, hook) << c.players;
                EXPECT_EQ(call.nViewIndex, v) << c.players;
                EXPECT_EQ(call.pCamera, ViewService().GetCameraRigNode(v, VIEW_CHASE)) << c.players;
                EXPECT_EQ(RectOf(call.Viewport), c.views[v]) << c.players << " view " << v;
            }
        }
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(RaceView, AThirdPlayersQuartersAreGrey) {
    for (int32_t players : {3, 4}) {
        RaceSettings s;
        s.nLocalPlayers = players;
        Start(s);
        Frames(2);
        for (int x : {80, 560}) {
            std::array<int, 3> corner = Shown(x, 360);
            if (players == 3) {
                for (int channel : corner) {
                    EXPECT_GE(channel, 38) << x;
                    EXPECT_LE(channel, 42) << x;
                }
            } else {
                const bool grey = corner[0] >= 38 && corner[0] <= 42 && corner[1] >= 38 && corner[1] <= 42;
                EXPECT_FALSE(grey) << x << ": four players leave no quarter uncovered";
            }
        }
        if (players == 3) {
            EXPECT_NE(Shown(320, 360), Shown(80, 360)) << "the third view itself is not covered";
        }
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(RaceView, TheGoDisplayEndsOneAndAHalfSecondsAfterTheLightsGo) {
    Start();
    Frame();
    SetTrafficLightState(3);
    StartPhaseTimer(1);
    int frame = 0;
    while (GetTrafficLightState() == 3 && frame < 100) {
        Frame();
        frame++;
    }
    EXPECT_EQ(GetTrafficLightState(), 4);
    // Past 1.5 s in steps of 1/16 s is 25/16 s: the 47th frame of 2/60 s.
    EXPECT_EQ(frame, 47);
    EXPECT_GT(GetPhaseTimerSeconds(1), 0x18000);
}

// Each view chooses one of the car's three models for itself and leaves the other views' bits alone.
TEST_F(RaceView, InARaceSceneEachViewShowsOneModelOfEachCar) {
    RaceSettings s;
    s.nLocalPlayers = 2;
    Start(s);
    Frame();
    SceneNode* root = GetRaceSceneRoot();
    ASSERT_NE(root, nullptr);
    SceneNode* high = CreateNode(root);
    SceneNode* medium = CreateNode(root);
    SceneNode* low = CreateNode(root);
    high->byViewTemplate = 0;
    medium->byViewTemplate = low->byViewTemplate = 15;
    SetCarModelNodes(1, high, medium, low); // the second player's car
    Frame();
    for (int v = 0; v < 2; ++v) {
        const int bit = 1 << v;
        const int shown =
            !!(high->byViewTemplate & bit) + !!(medium->byViewTemplate & bit) + !!(low->byViewTemplate & bit);
        EXPECT_EQ(shown, 1) << "view " << v;
    }
    EXPECT_EQ(high->byViewTemplate & 12, 0) << "views 2 and 3 untouched";
    EXPECT_EQ(medium->byViewTemplate & 12, 12);
    EXPECT_EQ(low->byViewTemplate & 12, 12);

    // Outside a race scene the views only note their calls.
    SetRaceSceneActive(0);
    high->byViewTemplate = medium->byViewTemplate = low->byViewTemplate = 0;
    Frame();
    EXPECT_EQ(high->byViewTemplate | medium->byViewTemplate | low->byViewTemplate, 0);
}

// The grid under the start lights: the gantry's two parts and the first row of red lamps, in the
// colours of the disc's pictures as the overlay pass shades its sprites (200 of 255).
class StartLightsShown : public RaceView {
protected:
    void Check(int w, int h, uint32_t golden) {
        ConfigureMachine(w, h);
        Start();
        ASSERT_TRUE(RunUntil([] { return GetTrafficLightState() == 2; }, 400)) << w;
        Frame();
        ShownFrameShot("race-lights-" + std::to_string(w));
        const StartLightLayout& s = gRaceLayout.startLights;
        ASSERT_EQ(gpDisplayState->nWidth, w);
        const int partA = std::min<int>(s.ScreenA.width, w - s.ScreenA.x);
        EXPECT_GT(CountNear(s.ScreenA.x, s.ScreenA.y, partA, s.ScreenA.height, kYellow),
                  partA * s.ScreenA.height / 4)
            << w << ": part A's stripes";
        ASSERT_NE(gStartLampTextureA, nullptr);
        const int lamp = gStartLampTextureA->pTextureSurface->Rect.width;
        for (int i = 0; i < 3; i++) {
            const int x = s.ScreenB.x + s.nLampX + i * s.nLampSpacing;
            EXPECT_GT(CountNear(x, s.ScreenB.y + s.nLampRow1, lamp, lamp, kRed), lamp * lamp / 2)
                << w << " lamp " << i;
            EXPECT_EQ(CountNear(x, s.ScreenB.y + s.nLampRow2, lamp, lamp, kGreen), 0)
                << w << ": no green yet";
        }
        EXPECT_EQ(ShownFrameChecksum(), golden) << w << ": golden frame";
        RequestLeaveRace();
        Frame();
    }
    static constexpr std::array<int, 3> kYellow = {0xAF, 0x96, 0x19};
    static constexpr std::array<int, 3> kRed = {0xAF, 0x0D, 0x0D};
    static constexpr std::array<int, 3> kGreen = {0x0D, 0xAF, 0x19};
};

TEST_F(StartLightsShown, At640) {
    Check(640, 480, 0xEBCB8059u);
}
TEST_F(StartLightsShown, At512) {
    Check(512, 384, 0xE47C7A92u);
}
TEST_F(StartLightsShown, At320) {
    Check(320, 240, 0xC3D65AA2u);
}

// Split screens: dark dividers between the views and grey corners beside a third player's view.
TEST_F(RaceView, DividersSplitTheViews) {
    struct Case {
        int players, split;
        std::vector<std::array<int, 2>> onLine;
        uint32_t golden;
    };
    const Case kCases[] = {
        {2, 0, {{320, 100}, {320, 400}}, 0x9749058Bu},
        {3, 0, {{320, 100}, {160, 300}, {480, 300}, {100, 240}, {600, 240}}, 0xB77C68F2u},
    };
    for (const Case& c : kCases) {
        RaceSettings settings;
        settings.nLocalPlayers = c.players;
        settings.nSplitLayout = c.split;
        Start(settings);
        Frames(3);
        ShownFrameShot("race-split-" + std::to_string(c.players));
        for (const auto& p : c.onLine) {
            const std::array<int, 3> colour = Shown(p[0], p[1]);
            for (int k = 0; k < 3; k++)
                EXPECT_LE(colour[k], 14) << c.players << ": (" << p[0] << ", " << p[1] << ")";
        }
        EXPECT_EQ(ShownFrameChecksum(), c.golden) << c.players << ": golden frame";
        RequestLeaveRace();
        Frame();
    }
}

// Once both players of a split screen have finished, each place shows at that player's anchor in
// the race font.
TEST_F(RaceView, TwoPlayersFinishingPlacesShowAtTheirAnchors) {
    RaceSettings settings;
    settings.nLocalPlayers = 2;
    Start(settings);
    Frames(3);
    PlaceCarAtFinish(0, -1, 1, 0);
    PlaceCarAtFinish(1, -1, 4, 0);
    Frames(2);
    ShownFrameShot("race-finish-places");
    ASSERT_NE(gRaceFontMain, nullptr) << "the race font was taken";
    // The sample font's glyphs are white, shaded to 200; each anchor's text starts at its height.
    for (int i = 0; i < 2; i++) {
        const int x = int(int64_t{gRaceLayout.messageAnchorX[i]} * 640 >> 16),
                  y = int(int64_t{gRaceLayout.messageAnchorY[i]} * 480 >> 16);
        EXPECT_GT(CountNear(x - 40, y, 80, 20, {0xC8, 0xC8, 0xC8}, 20), 40) << "player " << i;
    }
    EXPECT_EQ(ShownFrameChecksum(), 0x88B6B626u) << "golden frame";
    RequestLeaveRace();
    Frame();
}

// The frame's order on the device: the clear, then one scene with every view and the overlay pass,
// then the present.
TEST_F(RaceView, AFrameClearsThenDrawsOneSceneThenPresents) {
    RaceSettings settings;
    settings.nLocalPlayers = 2;
    Start(settings);
    Frames(2);
    ViewHookRecorder::Install();
    PlatformD3DClearTrace();
    const int presented = PlatformPresentedFrameCount();
    Frame();
    const int clear = PlatformD3DTraceFind("Clear");
    const int begin = PlatformD3DTraceFind("BeginScene");
    const int end = PlatformD3DTraceFind("EndScene");
    ASSERT_GE(clear, 0);
    EXPECT_LT(clear, begin);
    EXPECT_LT(begin, end);
    EXPECT_EQ(PlatformD3DTraceFind("BeginScene", begin + 1), -1) << "one scene a frame";
    EXPECT_EQ(ViewHookRecorder::nCount, 6) << "both views inside it";
    EXPECT_EQ(PlatformPresentedFrameCount(), presented + 1);
}

// The steps of one race frame in the order a frame takes them, as the device and the screen see
// them: the update, the clear, the scene of every view, then the overlay pass draws what the frame
// queued in the order it was queued (messages in the main font, the HUD's sprites on the card, the
// lap strip in the second font, the gantry, its lamps; the flare's top list last), the scene ends,
// the software device's HUD is blitted, a second update when the last frame was long, and the
// present. Paused, the update runs the menu alone and the menu is queued first; the HUD is held
// back with several players and the start lights with any; the flare is still drawn, last.
struct FrameStep {
    int32_t at; // the device's trace line the step came before
    std::string name;
};
std::vector<FrameStep> gSteps;
int gPresentedBefore;
PresentationTables gStepHooks;
void (*gAgeHudMessages)();

void NoteStep(const char* name) {
    const bool presented = PlatformPresentedFrameCount() != gPresentedBefore;
    gSteps.push_back({PlatformD3DTraceCount(), std::string(name) + (presented ? " after the present" : "")});
}
void NoteHud(int32_t, const Rect16&, const Rect16&, int32_t) {
    NoteStep("hud");
}
void NoteUpdate() {
    NoteStep("update");
    if (gAgeHudMessages) gAgeHudMessages();
}

TEST_F(RaceView, AFrameTakesItsStepsInOrder) {
    struct Case {
        const char* what;
        const char* mode;
        int32_t players, track;
        bool paused, twoSteps;
        std::vector<std::string> steps;
    };
    const Case kCases[] = {
        {"two on the card",
         "0",
         2,
         0,
         false,
         false,
         {"update", "clear", "hud", "begin scene", "scene", "lines", "main font", "hud sprites",
          "second font", "gantry", "lamps", "end scene", "present"}},
        {"two in software",
         "1",
         2,
         0,
         false,
         false,
         {"update", "clear", "begin scene", "scene", "lines", "main font", "second font", "gantry", "lamps",
          "end scene", "hud", "present"}},
        {"one in the sun on the card, a long last frame",
         "0",
         1,
         6,
         false,
         true,
         {"update", "clear", "hud", "begin scene", "scene", "hud sprites", "gantry", "lamps", "flare",
          "end scene", "update", "present"}},
        {"one paused in the sun",
         "0",
         1,
         6,
         true,
         false,
         {"clear", "hud", "begin scene", "scene", "filled rects", "main font", "second font", "hud sprites",
          "flare", "end scene", "present"}},
        {"two paused",
         "0",
         2,
         0,
         true,
         false,
         {"clear", "begin scene", "scene", "filled rects", "lines", "main font", "second font", "end scene",
          "present"}},
    };
    for (const Case& c : kCases) {
        RenderMode(c.mode);
        RaceSettings settings;
        settings.nLocalPlayers = c.players;
        settings.nTrack = c.track;
        Start(settings);
        ASSERT_TRUE(RunUntil([] { return GetTrafficLightState() == 2; }, 400)) << c.what;
        if (c.players > 1) PlaceCarAtFinish(1, -1, 3, 0); // the second player's place in the main font
        if (c.paused) {
            RequestPause(0, 0, 1);
            Frames(2);
        }
        const auto handle = [](TextureEntry* t) { return t ? t->hTexture : 0u; };
        const D3DTEXTUREHANDLE mainFont = handle(gRaceFontMain->pTexture),
                               secondFont = handle(gRaceFontSecond->pTexture),
                               gantry = handle(gStartGantryTexture), lampA = handle(gStartLampTextureA),
                               lampB = handle(gStartLampTextureB);
        std::vector<D3DTEXTUREHANDLE> flares;
        for (TextureEntry* t : gFlareTextures)
            if (t) flares.push_back(t->hTexture);
        EXPECT_EQ(flares.empty(), c.track != 6) << c.what << ": the sun's pictures in a sunny race alone";

        gStepHooks = recorder.Hooks();
        gAgeHudMessages = gStepHooks.hud.AgeHudMessages;
        gStepHooks.hud.AgeHudMessages = NoteUpdate;
        gStepHooks.Register();
        SetHudSpriteTrace(NoteHud);
        gSteps.clear();
        gPresentedBefore = PlatformPresentedFrameCount();
        PlatformD3DClearTrace();
        if (c.twoSteps) SetFrameTwoSteps(1);
        Frame();
        SetHudSpriteTrace(nullptr);
        recorder.Hooks().Register();

        std::vector<std::string> seen;
        auto add = [&](const std::string& name) {
            if (seen.empty() || seen.back() != name) seen.push_back(name);
        };
        size_t next = 0;
        const int lines = PlatformD3DTraceCount();
        for (int i = 0; i <= lines; i++) {
            while (next < gSteps.size() && gSteps[next].at <= i) add(gSteps[next++].name);
            if (i == lines) break;
            const std::string line = PlatformD3DTraceLine(i);
            unsigned type = 0, vertexType = 0, count = 0, texture = 0;
            if (line.rfind("Clear", 0) == 0) {
                add("clear");
            } else if (line == "BeginScene") {
                add("begin scene");
            } else if (line == "EndScene") {
                add("end scene");
            } else if (std::sscanf(line.c_str(), "DrawPrimitive %u %u %u tex=%u", &type, &vertexType, &count,
                                   &texture) == 4 &&
                       vertexType == D3DVT_TLVERTEX) {
                const bool flare = std::find(flares.begin(), flares.end(), texture) != flares.end();
                add(type == D3DPT_LINELIST                 ? "lines"
                    : type == D3DPT_TRIANGLELIST           ? "filled rects"
                    : texture == mainFont                  ? "main font"
                    : texture == secondFont                ? "second font"
                    : texture == gantry                    ? "gantry"
                    : texture == lampA || texture == lampB ? "lamps"
                    : flare                                ? "flare"
                                                           : "hud sprites");
            } else if (line.rfind("Draw", 0) == 0) {
                add("scene");
            }
        }
        if (PlatformPresentedFrameCount() == gPresentedBefore + 1) add("present");
        EXPECT_EQ(seen, c.steps) << c.what;
        RequestLeaveRace();
        Frame();
    }
}

// Link-up spectating and the send-level bar through a recording link table.
int gBars, gBarRow, gFiveSecondTick;
TEST_F(RaceView, ALinkUpPlayerWhoFinishedWatchesTheNextRosterRow) {
    RaceSettings settings;
    settings.nGameMode = LINK_UP;
    Start(settings);
    Frames(2);
    static LinkNoticeHooks link;
    static LinkRosterHooks roster;
    const LinkNoticeHooks* registered = &LinkNotices();
    const LinkRosterHooks* registeredRoster = &LinkRoster();
    link = *registered;
    roster = *registeredRoster;
    link.IsSendLevelBarVisible = [] { return int32_t{1}; };
    link.DrawSendLevelBar = [](int32_t row) {
        gBars++;
        gBarRow = row;
    };
    roster.IsFiveSecondTick = [] { return int32_t(gFiveSecondTick); };
    roster.NextRosterRow = [] { return int32_t{3}; };
    SetLinkNoticeHooks(&link);
    SetLinkRosterHooks(&roster);
    gBars = 0;
    gBarRow = -1;
    gFiveSecondTick = 1;
    Frame();
    EXPECT_EQ(gBars, 1) << "the bar every frame";
    EXPECT_EQ(gBarRow, 0);
    EXPECT_EQ(gRaceView.watchedRosterRow, 0) << "racing: the player's own view";
    PlaceCarAtFinish(0, -1, 2, 0);
    gFiveSecondTick = 0;
    Frame();
    EXPECT_EQ(gRaceView.watchedRosterRow, 0) << "no five-second tick yet";
    gFiveSecondTick = 1;
    Frame();
    EXPECT_EQ(gRaceView.watchedRosterRow, 3);
    // Without the HUD the bar is still drawn.
    SetHudShown(0);
    Frame();
    EXPECT_EQ(gBars, 4);
    SetHudShown(1);
    RequestLeaveRace();
    Frame();
    SetLinkNoticeHooks(registered);
    SetLinkRosterHooks(registeredRoster);
    // In any other race the watched row is 0.
    Start();
    SetWatchedRosterRow(5);
    Frames(2);
    EXPECT_EQ(gRaceView.watchedRosterRow, 0);
    RequestLeaveRace();
    Frame();
}

} // namespace
