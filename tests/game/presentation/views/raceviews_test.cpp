// The race view's own tables and choices, without a renderer: the split-screen layout, the message
// anchors, the start-light layout and its sprites, the message choice and its blink cycle, the
// championship hint, the link-up notices, and the copy of the cars into the scene.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/scenes.h"
#include "game/race/car/carload.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/car/recovery.h"
#include "game/race/session/grid.h"
#include "game/race/session/linknoticehooks.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceframe.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/track/aibin.h"
#include "game/race/track/testing.h"
#include "game/race/track/trackside.h"
#include "game/presentation/views/testing.h"
#include "game/race/state/testing.h"
#include "tests/game/fixtures/temp_disc.h"

namespace {

// The fixture gives each test a known starting state: its own display and render records, a single
// race for one player on a 640 by 480 screen, numbered message text, cleared driver records and a
// clock at 10000. Tests change the inputs first, then call a layout, choose or draw function, and
// read the results from globals such as gRaceLayout and gRaceMessages.
class RaceViews : public TempDisc {
protected:
    void SetUp() override {
        TempDisc::SetUp();
        // The game info is overwritten in place, so the whole record is copied. For the display
        // and render states only the global pointers are swapped, so saving the pointers is
        // enough. These saves must come before the first write below, and the swap before Screen,
        // which fills in the fixture's display.
        saved = *gpGameInfo;
        savedDisplay = gpDisplayState;
        savedRender = gpRender3DState;
        display = DisplayState{};
        gpDisplayState = &display;
        gpRender3DState = &render;
        render = Render3DState{};
        Screen(640, 480, 1, 0);
        gpGameInfo->nGameMode = SINGLE_RACE;
        // A race run earlier in the process leaves its finishing places and its fonts, which lived in
        // its heap: these views start from none.
        ClearPlayerFinishPlaces();
        SetRaceFonts(nullptr, nullptr);
        // Every line reads "L<n>", the format lines as the callers use them.
        std::string text;
        for (int i = 0; i < 129; ++i) {
            std::string line = "L" + std::to_string(i);
            if (i == 17 || i == 40 || i == 62 || i == 64 || i == 13) line += " %d";
            if (i == 83) line += " %s";
            text += line + "\r\n";
        }
        // A fatal failure here makes gtest skip the test body but still run TearDown, which puts
        // the globals back.
        ASSERT_EQ(SetRaceText(text.data(), uint32_t(text.size())), 1);
        ClearDriverRecords();
        for (int32_t car = 0; car < kWallContactRows; ++car) SetCarStuck(car, 0);
        SetPlayerCar(0, 0);
        ClearFinishStatus();
        SetRacePaused(0);
        SetRaceData(RaceData{});
        // The clock starts well above zero because it is unsigned and the start-light test sets it
        // back by up to 1600 ms. Starting from 0, that subtraction would wrap to a huge time.
        SetRaceClock(10000);
        ResetRaceView();
        ClearRaceMessages();
    }
    // The display and render pointers must be put back before the fixture is destroyed, since they
    // point at its members and would dangle afterwards.
    void TearDown() override {
        FreeRaceText();
        *gpGameInfo = saved;
        gpDisplayState = savedDisplay;
        gpRender3DState = savedRender;
        SetRacePaused(0);
        TempDisc::TearDown();
    }
    // Sets the inputs only. Nothing is laid out here, so a test must call the layout function it
    // checks after each change of size, player count or split.
    void Screen(int w, int h, int players, int split) {
        display.nWidth = w;
        display.nHeight = h;
        gpGameInfo->nLocalPlayers = players;
        gpGameInfo->nSplitLayout = split;
    }
    // Turns a null message into "(none)". Building a std::string from a null pointer is undefined,
    // and comparing two char pointers with EXPECT_EQ would compare addresses instead of text.
    static std::string Line(const char* text) { return text ? text : "(none)"; }

    GameInfo saved;
    DisplayState display;
    DisplayState* savedDisplay = nullptr;
    Render3DState render;
    Render3DState* savedRender = nullptr;
};

// A plain rectangle for the expected tables. The defaulted comparison lets one EXPECT_EQ check all
// four numbers at once.
struct R {
    int x, y, w, h;
    bool operator==(const R&) const = default;
};
// Lets gtest print the numbers when a comparison fails. It sits in the same namespace as R so that
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& o, const R& r) {
    return o << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}
// The two Of overloads bring the view record and the 16-bit rectangle, whose fields have different
// names, to the one type the tables use.
R Of(const ViewRecord& v) {
    return {v.nX, v.nY, v.nWidth, v.nHeight};
}
R Of(const Rect16& v) {
    return {v.x, v.y, v.width, v.height};
}

// Checks the views, the lines between them and the unused corners for each player count. Three
// players get two quarter views on top and a third centred below: on 640 by 480 it starts at x 160
// and is 320 wide, which leaves a grey strip 160 wide on either side.
TEST_F(RaceViews, ViewportsDividersAndCornersByPlayersAndSplit) {
    struct Case {
        int players, split, w, h;
        std::vector<R> views;
        std::vector<R> dividers; // pixels: from x, from y, to x, to y
        std::vector<R> grey;
    };
    // Split 0 puts two views side by side and split 1 stacks them, while the three-player rows
    // expect the same arrangement for both. In the 321 by 241 row the half sizes are 160 and 120
    // and the quarter width is 80, so the third view starts at x 80 and the right-hand strip at 80
    // + 160 = 240.
    const Case kCases[] = {
        {1, 0, 640, 480, {{0, 0, 640, 480}}, {}, {}},
        {2, 0, 640, 480, {{0, 0, 320, 480}, {320, 0, 320, 480}}, {{320, 0, 320, 480}}, {}},
        {2, 1, 512, 384, {{0, 0, 512, 192}, {0, 192, 512, 192}}, {{0, 192, 512, 192}}, {}},
        {3,
         0,
         640,
         480,
         {{0, 0, 320, 240}, {320, 0, 320, 240}, {160, 240, 320, 240}},
         {{160, 240, 160, 480}, {480, 240, 480, 480}, {0, 240, 640, 240}, {320, 0, 320, 240}},
         {{0, 240, 160, 240}, {480, 240, 160, 240}}},
        // Odd sizes halve and quarter by integer division.
        {3,
         1,
         321,
         241,
         {{0, 0, 160, 120}, {160, 0, 160, 120}, {80, 120, 160, 120}},
         {{80, 120, 80, 241}, {240, 120, 240, 241}, {0, 120, 321, 120}, {160, 0, 160, 120}},
         {{0, 120, 80, 120}, {240, 120, 80, 120}}},
        {4,
         0,
         320,
         240,
         {{0, 0, 160, 120}, {160, 0, 160, 120}, {0, 120, 160, 120}, {160, 120, 160, 120}},
         {{0, 120, 320, 120}, {160, 0, 160, 240}},
         {}},
    };
    for (const Case& c : kCases) {
        Screen(c.w, c.h, c.players, c.split);
        LayoutViewports();
        const std::string what =
            std::to_string(c.players) + "/" + std::to_string(c.split) + " " + std::to_string(c.w);
        for (size_t v = 0; v < c.views.size(); ++v)
            EXPECT_EQ(Of(gRaceLayout.viewports[v]), c.views[v]) << what << " view " << v;
        // The count is asserted before the loop because a mismatch would make the entries compared
        // below meaningless.
        ASSERT_EQ(gRaceLayout.split.nDividers, int(c.dividers.size())) << what;
        for (size_t d = 0; d < c.dividers.size(); ++d) {
            const auto& line = gRaceLayout.split.aDivider[d];
            // Here w and h of R hold the end point, not a size. The layout stores both points in
            // 16.16, so the pixel values are shifted up: x 320 is stored as 0x1400000.
            EXPECT_EQ((R{line[0][0], line[0][1], line[1][0], line[1][1]}),
                      (R{c.dividers[d].x << 16, c.dividers[d].y << 16, c.dividers[d].w << 16,
                         c.dividers[d].h << 16}))
                << what << " divider " << d << " in 16.16";
        }
        ASSERT_EQ(gRaceLayout.split.nGreyRects, int(c.grey.size())) << what;
        for (size_t g = 0; g < c.grey.size(); ++g)
            EXPECT_EQ(Of(gRaceLayout.split.aGreyRect[g]), c.grey[g]) << what;
        EXPECT_EQ(gRaceLayout.screenSize[0], c.w);
        EXPECT_EQ(gRaceLayout.screenSize[1], c.h);
    }
}

// The baseline is a level line, so both of its points are expected to share one y, while x0 and x1
// give its left and right ends.
TEST_F(RaceViews, TheLinkUpBaselineIsAFractionOfTheScreen) {
    struct Case {
        int w, h;
        int32_t x0, y, x1;
    };
    // Each factor is a fraction of the screen with 0x10000 as the whole, so multiplying by a size
    // in pixels gives a 16.16 position with no further shift. For 640 wide, 0x0AC0 * 640 is
    // 1761280, or 26.875 pixels, which the check on the whole part below reads as 26.
    const Case kCases[] = {
        {640, 480, 0x0AC0 * 640, 0xF958 * 480, 0xE666 * 640},
        {512, 384, 0x0BC6 * 512, 0xF999 * 384, 0xE666 * 512},
        {320, 240, 0x05E3 * 320, 0xFC6A * 240, 0xE666 * 320},
    };
    for (const Case& c : kCases) {
        Screen(c.w, c.h, 1, 1);
        LayoutViewports();
        EXPECT_EQ(gRaceLayout.split.aBaseline[0][0], c.x0) << c.w;
        EXPECT_EQ(gRaceLayout.split.aBaseline[0][1], c.y) << c.w;
        EXPECT_EQ(gRaceLayout.split.aBaseline[1][0], c.x1) << c.w;
        EXPECT_EQ(gRaceLayout.split.aBaseline[1][1], c.y) << c.w;
        EXPECT_EQ(gRaceLayout.split.aBaseline[0][0] >> 16, c.w == 640   ? 26
                                                           : c.w == 512 ? 23
                                                                        : 7)
            << "about 0.04 W";
    }
}

// The screen stays 640 by 480 throughout, so only the player count, split and mode vary. The
// values read as fractions with 0x10000 as the full width or height. With four players the anchors
// are the centres of the quarters, 0x4000 and 0xC000, and a lone player's anchor moves up from
// 0x8000 to 0x5999 in a link-up race.
TEST_F(RaceViews, MessageAnchorsAndSideTexts) {
    struct Case {
        int players, split, mode;
        std::vector<std::pair<int32_t, int32_t>> anchors;
        std::vector<std::pair<int32_t, int32_t>> side;
    };
    const Case kCases[] = {
        {1, 0, SINGLE_RACE, {{0x8000, 0x8000}}, {{0x1999, 0x2666}}},
        {1, 1, LINK_UP, {{0x8000, 0x5999}}, {{0x1999, 0x2666}}},
        {2, 0, SINGLE_RACE, {{0x3333, 0x6666}, {0xB333, 0x6666}}, {{0x1999, 0x6666}, {0x9999, 0x6666}}},
        {2, 1, SINGLE_RACE, {{0x7333, 0x3333}, {0x7333, 0xB333}}, {{0x3333, 0x3333}, {0x3333, 0xB333}}},
        {3,
         0,
         SINGLE_RACE,
         {{0x4000, 0x4000}, {0xC000, 0x4000}, {0x8000, 0xC000}},
         {{0x1999, 0x2666}, {0x9999, 0x2666}, {0x1999, 0xA666}}},
        {4,
         0,
         SINGLE_RACE,
         {{0x4000, 0x4000}, {0xC000, 0x4000}, {0x4000, 0xC000}, {0xC000, 0xC000}},
         {{0x1999, 0x2666}, {0x9999, 0x2666}, {0x1999, 0xA666}, {0x9999, 0xA666}}},
    };
    for (const Case& c : kCases) {
        Screen(640, 480, c.players, c.split);
        gpGameInfo->nGameMode = c.mode;
        LayoutMessageAnchors();
        for (size_t i = 0; i < c.anchors.size(); ++i) {
            EXPECT_EQ(gRaceLayout.messageAnchorX[i], c.anchors[i].first) << c.players << " player " << i;
            EXPECT_EQ(gRaceLayout.messageAnchorY[i], c.anchors[i].second) << c.players << " player " << i;
            EXPECT_EQ(GetSideTextX(int32_t(i)), c.side[i].first) << c.players << " player " << i;
            EXPECT_EQ(GetSideTextY(int32_t(i)), c.side[i].second) << c.players << " player " << i;
        }
        // Indexes on either side of the four player slots must return 0, whatever the player count
        // of the case.
        EXPECT_EQ(GetSideTextX(4), 0);
        EXPECT_EQ(GetSideTextY(-1), 0);
    }
}

TEST_F(RaceViews, StartLightLayoutByWidthDeviceAndPlayers) {
    // Piece B is the left part of the image and piece A carries on where it ends: in the first
    // case B starts at x 229 and is 256 wide, so A starts at 485. The lamp numbers depend on the
    // screen width alone in these cases: one set for 640 and 512, a smaller one for 320.
    struct Case {
        const char* what;
        int w, h, players, split, hardware;
        R sourceB, sourceA, screenB, screenA;
        int lampX, spacing, row1, row2;
    };
    // Without hardware, the stacked, three-player and four-player cases expect a single narrower
    // piece, 92 wide in the source, with A shrunk to 1 by 1. The one-player and side-by-side cases
    // keep both pieces even without hardware.
    const Case kCases[] = {
        {"640 one",
         640,
         480,
         1,
         0,
         1,
         {0, 0, 128, 64},
         {0, 64, 77, 64},
         {229, 50, 256, 128},
         {485, 50, 155, 128},
         11,
         49,
         2,
         63},
        {"512 side by side",
         512,
         384,
         2,
         0,
         0,
         {0, 0, 128, 64},
         {0, 64, 77, 64},
         {155, 40, 256, 128},
         {411, 40, 155, 128},
         11,
         49,
         2,
         63},
        {"320 one",
         320,
         240,
         1,
         0,
         0,
         {0, 0, 128, 64},
         {0, 64, 155, 64},
         {115, 25, 128, 64},
         {243, 25, 155, 64},
         6,
         24,
         1,
         32},
        {"640 stacked, hardware",
         640,
         480,
         2,
         1,
         1,
         {0, 0, 128, 64},
         {0, 64, 77, 64},
         {229, 200, 256, 128},
         {485, 200, 155, 128},
         11,
         49,
         2,
         63},
        {"512 three split 1, hardware",
         512,
         384,
         3,
         1,
         1,
         {0, 0, 128, 64},
         {0, 64, 77, 64},
         {155, 160, 256, 128},
         {411, 160, 155, 128},
         11,
         49,
         2,
         63},
        {"320 four, hardware",
         320,
         240,
         4,
         0,
         1,
         {0, 0, 128, 64},
         {0, 64, 155, 64},
         {115, 88, 128, 64},
         {243, 88, 155, 64},
         6,
         24,
         1,
         32},
        {"640 stacked, software",
         640,
         480,
         2,
         1,
         0,
         {0, 0, 92, 64},
         {0, 0, 1, 1},
         {229, 176, 184, 128},
         {0, 176, 1, 1},
         11,
         49,
         2,
         63},
        {"320 three, software",
         320,
         240,
         3,
         0,
         0,
         {0, 0, 92, 64},
         {0, 0, 1, 1},
         {115, 25, 92, 64},
         {0, 25, 1, 1},
         6,
         24,
         1,
         32},
        {"512 four, software",
         512,
         384,
         4,
         0,
         0,
         {0, 0, 92, 64},
         {0, 0, 1, 1},
         {155, 30, 184, 128},
         {0, 30, 1, 1},
         11,
         49,
         2,
         63},
    };
    for (const Case& c : kCases) {
        Screen(c.w, c.h, c.players, c.split);
        // The layout takes the hardware flag from the render state the fixture swapped in, so it
        // has to be set before the call.
        render.bHardware = c.hardware;
        LayoutRaceOverlays();
        const StartLightLayout& s = gRaceLayout.startLights;
        EXPECT_EQ(Of(s.SourceB), c.sourceB) << c.what;
        EXPECT_EQ(Of(s.SourceA), c.sourceA) << c.what;
        EXPECT_EQ(Of(s.ScreenB), c.screenB) << c.what;
        EXPECT_EQ(Of(s.ScreenA), c.screenA) << c.what;
        EXPECT_EQ(s.nLampX, c.lampX) << c.what;
        EXPECT_EQ(s.nLampSpacing, c.spacing) << c.what;
        EXPECT_EQ(s.nLampRow1, c.row1) << c.what;
        EXPECT_EQ(s.nLampRow2, c.row2) << c.what;
    }
}

// Counts the sprites queued for each light state and then checks when state 3 gives way to state
// 4. The textures and surfaces are locals with just enough filled in to have a size.
TEST_F(RaceViews, StartLightSpritesByStateAndTheGoDisplaysEnd) {
    InitOverlayQueues();
    SurfaceRecord gantrySurface{}, lampSurface{};
    gantrySurface.Rect = {0, 0, 256, 128};
    lampSurface.Rect = {0, 0, 32, 32};
    TextureEntry gantry{}, lampA{}, lampB{};
    gantry.pTextureSurface = &gantrySurface;
    lampA.pTextureSurface = lampB.pTextureSurface = &lampSurface;
    SetStartLightTextures(&gantry, &lampA, &lampB);
    LayoutRaceOverlays();
    struct Case {
        int state, paused;
        int sprites;
        int after; // the state once drawn
    };
    // State 1 queues two sprites, states 2 and 3 queue five, and states 0 and 4 queue none. The
    // last row repeats state 2 while paused and expects nothing drawn and the state kept.
    const Case kCases[] = {{0, 0, 0, 0}, {1, 0, 2, 1}, {2, 0, 5, 2},
                           {3, 0, 5, 3}, {4, 0, 0, 4}, {2, 1, 0, 2}};
    for (const Case& c : kCases) {
        // Emptying the queue for each case makes the count below that case's own. The phase timer
        // is also restarted just before drawing, so no time has passed and state 3 must stay 3
        // here.
        InitOverlayQueues();
        SetRacePaused(c.paused);
        SetTrafficLightState(c.state);
        StartPhaseTimer(1);
        DrawStartLights();
        EXPECT_EQ(GetNearSpriteCount(), c.sprites) << c.state;
        EXPECT_EQ(GetTrafficLightState(), c.after) << c.state;
    }
    SetRacePaused(0);
    // State 3 ends only once phase timer 1 is past 1.5 s.
    SetTrafficLightState(3);
    const uint32_t now = gRace.raceClock;
    // Makes the timer look as if it began earlier: the clock is set back, the timer started, and
    // the clock returned to its old value. With the clock at 10000, 1600 starts the timer at 8400,
    // so no real waiting is needed.
    const auto startTimerAgo = [now](uint32_t ms) {
        SetRaceClock(now - ms);
        StartPhaseTimer(1);
        SetRaceClock(now);
    };
    // Exactly 1500 ms must not end the state, which pins the comparison as strictly greater. The
    // 1600 ms step then crosses it.
    startTimerAgo(1500);
    DrawStartLights();
    EXPECT_EQ(GetTrafficLightState(), 3) << "exactly 1.5 s";
    startTimerAgo(1600);
    DrawStartLights();
    EXPECT_EQ(GetTrafficLightState(), 4);
    // The textures live in this function's frame, so the pointers must be cleared before it
    // returns.
    SetStartLightTextures(nullptr, nullptr, nullptr);
}

// The result lists' gaps by screen width and language (0 English, 1 French, 2 German, 3 Italian,
// 4 Spanish): the title gap and box margin by width alone; the line gap on 640 negative in English
// only; on 320 the tighter gap in German and Spanish, and on the standings in French and Italian too.
TEST_F(RaceViews, ResultLineGapsByWidthAndLanguage) {
    struct Case {
        int32_t width, language;
        int32_t title, margin, line, standings;
    };
    // The gaps read as signed fractions with 0x10000 as one: 0x0A3D is about 0.04, 0x051F about
    // 0.02 and -0x03D7 about -0.015. The last two columns differ only in the 320 rows for French
    // and Italian, where the standings use 0x051F in place of 0x08F6.
    const Case kCases[] = {
        {640, 0, 0x0A3D, 0x051F, -0x03D7, -0x03D7}, {640, 1, 0x0A3D, 0x051F, 0x051F, 0x051F},
        {640, 2, 0x0A3D, 0x051F, 0x051F, 0x051F},   {512, 0, 0x0A3D, 0x051F, 0x0041, 0x0041},
        {512, 3, 0x0A3D, 0x051F, 0x0041, 0x0041},   {320, 0, 0x0CCD, 0x08F6, 0x08F6, 0x08F6},
        {320, 1, 0x0CCD, 0x08F6, 0x08F6, 0x051F},   {320, 2, 0x0CCD, 0x08F6, 0x051F, 0x051F},
        {320, 3, 0x0CCD, 0x08F6, 0x08F6, 0x051F},   {320, 4, 0x0CCD, 0x08F6, 0x051F, 0x051F},
    };
    for (const Case& c : kCases) {
        // LayoutSceneOverlays is given the width but not the language, so the language must be in
        // the game info before the call.
        gpGameInfo->nLanguage = c.language;
        LayoutSceneOverlays(c.width);
        const std::string what = std::to_string(c.width) + " wide, language " + std::to_string(c.language);
        EXPECT_EQ(gSceneKept.layout.nTitleGap, c.title) << what;
        EXPECT_EQ(gSceneKept.layout.nBoxMargin, c.margin) << what;
        EXPECT_EQ(gSceneKept.layout.nLineGap, c.line) << what;
        EXPECT_EQ(gSceneKept.layout.nStandingsLineGap, c.standings) << what;
    }
}

// Checks the priority of the messages by setting up pairs of conditions. The rules table lists
// them from highest to lowest priority, so its order is part of what is tested, and a new rule has
// to go in at its proper rank.
TEST_F(RaceViews, TheFirstMatchingRuleChoosesTheMessage) {
    SetPitLineCount(20);
    AiDriverEntry driver = gAiBin.drivers[3];
    // The name is stored in lower case while the expected text is in upper case, so the test also
    // covers the conversion.
    std::strncpy(driver.szName, "kesta vale", kDriverNameSize);
    SetAiDriver(3, driver);
    // One condition and the message it should give. The set function receives the player's record,
    // and a null main or second means that line must stay empty.
    struct Rule {
        const char* what;
        void (*set)(DriverRecord&);
        const char* main;
        const char* second;
        int steady;
    };
    // Values sit just past their limits where there is one: 81 ticks for slow progress and lap 3
    // for the best lap, against the 80 and 2 that must fail further down. The retired rule ignores
    // the record it is given and retires car 5 instead, and its text goes to the second line,
    // leaving the first empty.
    const Rule kRules[] = {
        {"countdown 1", [](DriverRecord& r) { r.nTimingMsgTicks = 5; }, "L2", nullptr, 0},
        {"countdown 2", [](DriverRecord& r) { r.nLapMsgTicks = 5; }, "L1", nullptr, 0},
        {"pit line", [](DriverRecord& r) { r.bInPitLane = 1, r.nPitPoint = 11; }, "L3", nullptr, 0},
        {"pit exit", [](DriverRecord& r) { r.bInPitLane = 1, r.nPitPoint = 12; }, "L51", nullptr, 1},
        {"stuck", [](DriverRecord&) { SetCarStuck(0, 1); }, "L88", nullptr, 0},
        {"warning", [](DriverRecord& r) { r.nWarningMsgTicks = 5, r.nWarnings = 2; }, "L4", "L20", 0},
        {"retired",
         [](DriverRecord&) { gDriverRecord[5].bActive = 1, RetireCar(5), gDriverRecord[5].nAiEntry = 3; },
         nullptr, "L83 KESTA VALE", 0},
        {"slow progress", [](DriverRecord& r) { r.nWrongWayTicks = 81, r.bWrongWayShown = 1; }, "L5", nullptr,
         0},
        {"best lap", [](DriverRecord& r) { r.nBestLapMsgTicks = 5, r.Lap = 3; }, "L6", nullptr, 0},
    };
    const int n = int(sizeof kRules / sizeof kRules[0]);
    // Undoes what the rules set, both in the driver records and in the stuck flag kept apart from
    // them, so that nothing carries over from one pair to the next.
    auto reset = [] {
        ClearDriverRecords();
        SetCarStuck(0, 0);
    };
    // Each rule alone, then with every later rule also met: the earlier one wins.
    for (int i = 0; i < n; ++i)
        for (int with = i; with < n; ++with) {
            reset();
            kRules[i].set(gDriverRecord[0]);
            if (with != i) kRules[with].set(gDriverRecord[0]);
            ChooseRaceMessage();
            const std::string what = std::string(kRules[i].what) + " with " + kRules[with].what;
            // Both pit rules write nPitPoint, so when they are combined the second write leaves 12
            // and the record simply describes the pit exit. The expected result is then rule 3's,
            // not the earlier rule's.
            if (with == i || (i == 2 && with == 3)) {
                // The pit line's two forms are one rule.
                const Rule& r = with == 3 && i == 2 ? kRules[3] : kRules[i];
                EXPECT_EQ(Line(gRaceMessages.first), Line(r.main)) << what;
                EXPECT_EQ(Line(gRaceMessages.second), Line(r.second)) << what;
                EXPECT_EQ(gRaceMessages.steady, r.steady) << what;
            } else {
                EXPECT_EQ(Line(gRaceMessages.first), Line(kRules[i].main)) << what;
                EXPECT_EQ(Line(gRaceMessages.second), Line(kRules[i].second)) << what;
            }
        }
    // Rules that need more than their flag.
    reset();
    gDriverRecord[0].nWrongWayTicks = 80;
    gDriverRecord[0].bWrongWayShown = 1;
    gDriverRecord[0].nBestLapMsgTicks = 5;
    gDriverRecord[0].Lap = 2;
    ChooseRaceMessage();
    EXPECT_EQ(gRaceMessages.first, nullptr) << "80 ticks and two laps are not enough";
    EXPECT_EQ(gRaceMessages.second, nullptr);
    // The stuck message is shown while the switch is off only.
    reset();
    SetCarStuck(0, 1);
    // With the switch at 1 the stuck car must give no message. It goes back to 0 at once so that
    // the following steps choose as before.
    SetStuckMessageSwitch(1);
    ChooseRaceMessage();
    EXPECT_EQ(gRaceMessages.first, nullptr);
    SetStuckMessageSwitch(0);
    // In a link-up race nothing is chosen once the player has finished.
    reset();
    // A pending countdown would normally give "L2", so an empty result shows that the finish stops
    // the choice. The same record is then tried again as a single race, which must give "L2".
    gDriverRecord[0].nTimingMsgTicks = 5;
    gpGameInfo->nGameMode = LINK_UP;
    PlaceCarAtFinish(0, -1, 3, 0);
    ChooseRaceMessage();
    EXPECT_EQ(gRaceMessages.first, nullptr);
    gpGameInfo->nGameMode = SINGLE_RACE;
    ChooseRaceMessage();
    EXPECT_EQ(Line(gRaceMessages.first), "L2") << "a single race still chooses";
}

// Fills the name to its last byte, so code that looked for a terminator would read past the
// record. The expected text is the prefix followed by exactly kDriverNameSize capitals.
TEST_F(RaceViews, ALongRetiredNameStaysInTheBufferAndTheTextStaysAsRead) {
    AiDriverEntry driver = gAiBin.drivers[3];
    std::memset(driver.szName, 'w', kDriverNameSize); // no NUL in the record
    SetAiDriver(3, driver);
    gDriverRecord[5].bActive = 1;
    RetireCar(5);
    gDriverRecord[5].nAiEntry = 3;
    ChooseRaceMessage();
    ASSERT_NE(gRaceMessages.second, nullptr);
    EXPECT_EQ(std::string(gRaceMessages.second), "L83 " + std::string(kDriverNameSize, 'W'));
    // Converting the stored line itself would also turn its "%s" into "%S" and spoil the format
    // for the next use.
    EXPECT_STREQ(GetRaceTextLine(83), "L83 %s") << "upper-cased in the buffer only";
    gDriverRecord[5].nAiEntry = -1;
    ChooseRaceMessage();
    EXPECT_EQ(std::string(gRaceMessages.second), "L83 ") << "an entry outside the table has no name";
}

// A cycle lasts 1000 ms, and the message is on while less than 660 ms of it have passed. The
// pending countdown keeps a message chosen, because an empty choice in RACE_ON would restart the
// cycle on each tick and the elapsed times could not build up.
TEST_F(RaceViews, TheBlinkCycleShowsTwoThirdsOfEachSecond) {
    gpGameInfo->ChampInfo.nState = RACE_ON;
    gDriverRecord[0].nTimingMsgTicks = 80;
    RestartMessageCycle();
    struct Step {
        uint32_t at; // ms after the start
        int on;
        uint32_t elapsed;
    };
    // The steps pair the last value on one side of each change with the first on the other. They
    // depend on running in order: the tick at 1000 starts a new cycle, so 1659 counts as 659 into
    // it and is on again.
    const Step kSteps[] = {{0, 1, 0},    {659, 1, 659},  {660, 0, 660}, {999, 0, 999},
                           {1000, 1, 0}, {1659, 1, 659}, {1660, 0, 660}};
    const uint32_t start = gRace.raceClock;
    for (const Step& s : kSteps) {
        SetRaceClock(start + s.at);
        TickMessageBlink();
        EXPECT_EQ(gRaceView.messageBlinkOn, s.on) << s.at;
        EXPECT_EQ(gRaceView.messageCycleElapsed, s.elapsed) << s.at;
    }
    EXPECT_EQ(Line(gRaceMessages.first), "L2") << "chosen as each cycle starts";
    // With nothing chosen in RACE_ON the cycle restarts every frame, so the choice is made again.
    gDriverRecord[0].nTimingMsgTicks = 0;
    // A full second later the old cycle is certainly over, so this tick chooses again and finds
    // nothing.
    SetRaceClock(gRace.raceClock + 1000);
    TickMessageBlink();
    EXPECT_EQ(gRaceMessages.first, nullptr);
    SetRaceClock(gRace.raceClock + 300);
    gDriverRecord[0].nLapMsgTicks = 80;
    TickMessageBlink();
    EXPECT_EQ(gRaceView.messageCycleElapsed, 0u);
    EXPECT_EQ(Line(gRaceMessages.first), "L1") << "picked up on the next frame";
    // Outside RACE_ON, or in a demonstration race, the cycle runs on.
    ClearRaceMessages();
    // Each pass lifts one of the two conditions for the constant restart: first the race is not in
    // RACE_ON, then it is but as a demonstration. With no message chosen in either, the elapsed
    // time must still reach 300.
    for (int demo : {0, 1}) {
        SetDemoRace(demo);
        gpGameInfo->ChampInfo.nState = demo ? RACE_ON : END_RACE;
        RestartMessageCycle();
        SetRaceClock(gRace.raceClock + 300);
        TickMessageBlink();
        EXPECT_EQ(gRaceView.messageCycleElapsed, 300u) << demo;
    }
}

TEST_F(RaceViews, TheChampionshipHintByShortfallAndRound) {
    gpGameInfo->nGameMode = CHAMPIONSHIP;
    struct Case {
        int race, round, points;
        int shown;
        const char* first;
        const char* second;
    };
    // The first line gives the points still missing: 38 against a target of 40 reads "L64 2". One
    // missing point has its own line without a number, 63 in the first round and 65 in the second.
    // The second line appears only in the second round, and its number falls as the shortfall
    // grows, from 10 at one point to 1 at fifteen, then vanishes at sixteen. A target already met
    // still returns 1, with both texts empty.
    const Case kCases[] = {
        {1, RACE_1, 0, 1, "L62 20", ""}, // target 20
        {1, RACE_1, 19, 1, "L63", ""},
        {1, RACE_1, 20, 1, "", ""},
        {4, RACE_2, 39, 1, "L65", "L40 10"}, // target 40
        {4, RACE_2, 38, 1, "L64 2", "L40 9"},
        {4, RACE_2, 33, 1, "L64 7", "L40 4"},
        {4, RACE_2, 32, 1, "L64 8", "L40 4"},
        {4, RACE_2, 29, 1, "L64 11", "L40 2"},
        {4, RACE_2, 25, 1, "L64 15", "L40 1"},
        {4, RACE_2, 24, 1, "L64 16", ""},
        {4, RACE_2, 45, 1, "", ""},
        {22, RACE_2, 0, 1, "L64 220", ""}, // target 220
        {23, RACE_2, 0, 0, "", ""},
    };
    for (const Case& c : kCases) {
        gpGameInfo->nChampRace = c.race;
        gpGameInfo->ChampInfo.nRound = int16_t(c.round);
        gpGameInfo->ChampInfo.anChampPoints[0] = int16_t(c.points);
        // The buffers are left uninitialised on purpose for the check: the empty strings expected
        // below hold only if the function terminates both, even for race 23, where it returns 0.
        char first[kRaceMessageSize], second[kRaceMessageSize];
        EXPECT_EQ(FormatChampionshipHint(first, second), c.shown) << c.race << " " << c.points;
        EXPECT_STREQ(first, c.first) << c.race << " " << c.points;
        EXPECT_STREQ(second, c.second) << c.race << " " << c.points;
    }
    gpGameInfo->nGameMode = SINGLE_RACE;
    char first[kRaceMessageSize], second[kRaceMessageSize];
    EXPECT_EQ(FormatChampionshipHint(first, second), 0);
}

// The link-up notices, recorded in the order drawn.
std::string gLinkCalls;
int32_t gLinkFlags; // bit per condition: host lost, player left, session lost, new host, paused, finished
// The lambdas capture nothing, so their state has to be in the variables above. Both hook tables
// read the same flag word, each taking its own bits. The shift binds tighter than the mask, so
// gLinkFlags >> 4 & 1 is bit 4 as 0 or 1.
LinkMessageHooks RecordingLinkState() {
    LinkMessageHooks h{};
    h.IsHostLost = [] { return int32_t(gLinkFlags & 1); };
    h.IsAnyPlayerPaused = [] { return int32_t(gLinkFlags >> 4 & 1); };
    return h;
}
// Each drawing hook appends its word, so one string comparison checks both which notices were
// drawn and in what order. The name tags have no condition and come last, hence no trailing space.
LinkNoticeHooks RecordingLink() {
    LinkNoticeHooks h{};
    h.HasPlayerLeft = [] { return int32_t(gLinkFlags >> 1 & 1); };
    h.IsSessionLost = [] { return int32_t(gLinkFlags >> 2 & 1); };
    h.IsNewHostNotice = [] { return int32_t(gLinkFlags >> 3 & 1); };
    h.HasLocalPlayerFinished = [] { return int32_t(gLinkFlags >> 5 & 1); };
    h.ShowHostLostNotice = [] { gLinkCalls += "host "; };
    h.ShowPlayerLeftNotice = [] {
        gLinkCalls += "left ";
        return int32_t{1};
    };
    h.ShowSessionLostNotice = [] { gLinkCalls += "lost "; };
    h.ShowNewHostNotice = [] { gLinkCalls += "newhost "; };
    h.DrawPausedByText = [] { gLinkCalls += "paused "; };
    h.DrawToFinishList = [] { gLinkCalls += "tofinish "; };
    h.DrawPlayerNameTags = [] { gLinkCalls += "tags"; };
    return h;
}

TEST_F(RaceViews, LinkUpNoticesInTheirOrderWhileTheirConditionHolds) {
    // The tables are handed over by address. Static storage keeps those addresses valid for as
    // long as anything holds them, even if the test ended early.
    static LinkMessageHooks state;
    static LinkNoticeHooks link;
    state = RecordingLinkState();
    link = RecordingLink();
    SetLinkMessageHooks(&state);
    SetLinkNoticeHooks(&link);
    InitOverlayQueues();
    gpGameInfo->nGameMode = LINK_UP;
    gpGameInfo->ChampInfo.nState = RACE_ON;
    struct Case {
        int32_t flags;
        const char* calls;
    };
    // 63 sets all six bits and shows the full order. The last two rows split the bits between
    // them, 37 and 26, so each notice is seen both drawn and left out.
    const Case kCases[] = {
        {0, "tags"},
        {63, "host left lost newhost paused tofinish tags"},
        {1 | 4 | 32, "host lost tofinish tags"},
        {2 | 8 | 16, "left newhost paused tags"},
    };
    for (const Case& c : kCases) {
        gLinkFlags = c.flags;
        gLinkCalls.clear();
        DrawRaceMessages();
        EXPECT_EQ(gLinkCalls, c.calls) << c.flags;
    }
    SetRacePaused(1);
    gLinkFlags = 63;
    gLinkCalls.clear();
    DrawRaceMessages();
    EXPECT_EQ(gLinkCalls, "") << "nothing while paused";
    // Outside a link-up race no notice is asked for.
    SetRacePaused(0);
    // The flags are still 63 from the paused step, so an empty result here comes from the game
    // mode alone.
    gpGameInfo->nGameMode = SINGLE_RACE;
    DrawRaceMessages();
    EXPECT_EQ(gLinkCalls, "");
    SetLinkMessageHooks(nullptr);
    SetLinkNoticeHooks(nullptr);
}

// Each divider is queued as a line of two vertices, so three players with four dividers give 8,
// and one player gives 0. The queues are emptied before each draw so that the count covers a
// single frame.
TEST_F(RaceViews, DividersAreQueuedEveryFrameEvenWhilePaused) {
    for (int players : {1, 2, 3, 4}) {
        Screen(640, 480, players, 0);
        LayoutViewports();
        for (int paused : {0, 1}) {
            InitOverlayQueues();
            InitScreenLines();
            SetRacePaused(paused);
            DrawRaceMessages();
            EXPECT_EQ(GetScreenLineVertexCount(), 2 * gRaceLayout.split.nDividers)
                << players << " " << paused;
        }
    }
}

TEST_F(RaceViews, TheSceneTakesTheCarsWheelsAndDirtyProps) {
    BuildTrigTables();
    SetRaceCars(2);
    // Nodes 0 and 1 stand for the two detail models, 2 to 5 for the wheels and 6 and 7 for the
    // steering nodes.
    SceneNode nodes[8]{};
    for (SceneNode& n : nodes) {
        n.nKind = NODE_GROUP;
        // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix, so each node
        // starts as the identity.
        for (int k = 0; k < 16; k += 5) n.BaseMatrix[k] = n.LocalMatrix[k] = 1.0f;
        n.nCell = 0;
    }
    SceneNode& high = nodes[0];
    SceneNode& medium = nodes[1];
    high.byViewTemplate = 1;
    medium.byViewTemplate = 2;
    // Car 1's node table is about to point at locals of this test, so the old one is kept and must
    // be put back before the function returns.
    CarNodes saved = gCarLoader.carNodes[1];
    CarNodes stagedNodes{};
    stagedNodes.apDetail[0] = &high;
    stagedNodes.apDetail[1] = &medium;
    for (int w = 0; w < 4; ++w) stagedNodes.apWheel[w] = &nodes[2 + w];
    stagedNodes.apSteer[0] = &nodes[6];
    stagedNodes.apSteer[1] = &nodes[7];
    SetCarNodes(1, stagedNodes);
    CarDrivetrain& d = gCarDrivetrain[1];
    d.nSteerAngle = 1024; // a quarter turn
    for (int w = 0; w < 4; ++w) d.anWheelSpin[w] = (w + 1) * 0x10000;
    CarBody& body = gCarBody[1];
    // This copy, taken before anything in the body changes, serves both as the reference for the
    // untouched fields and as the value restored at the end.
    const CarBody before = body;
    body.pRootNode = nullptr;
    body.vPosition[0] = 0x50000;
    gpGameInfo->ChampInfo.nState = RACE_ON;
    // Clearing the angles makes the values checked below the result of a single update.
    ClearWheelSpinAngles();
    UpdateSceneFromCars();
    // Each 0x10000 of spin turns the wheel back by 651 of 4096 steps in one update, and the mask
    // keeps the angle within 0 to 4095. The four wheels should therefore read 3445, 2794, 2143 and
    // 1492.
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(gRaceScene.wheelSpinAngle[1][w], (4096 - ((w + 1) * 651)) & 4095) << w;
    EXPECT_EQ(gRaceScene.scenePosition[1][0], 0x50000);
    EXPECT_EQ(gRaceScene.prevPose[1].vPosition[0], 0x50000);
    // Wheel 1 steered a quarter turn about Y: its forward row now points along -z or +z.
    EXPECT_NEAR(std::abs(nodes[2].LocalMatrix[2]), 1.0f, 1e-4f);
    EXPECT_EQ(nodes[2].bDirty, 1);
    // The medium model's second steering node is the first mirrored.
    for (int k = 0; k < 3; ++k) {
        // The first and third rows change sign and the middle one stays, which equals a further
        // half turn about Y. Negating just one row would turn the model inside out instead.
        EXPECT_FLOAT_EQ(nodes[7].LocalMatrix[k], -nodes[6].LocalMatrix[k]);
        EXPECT_FLOAT_EQ(nodes[7].LocalMatrix[4 + k], nodes[6].LocalMatrix[4 + k]);
        EXPECT_FLOAT_EQ(nodes[7].LocalMatrix[8 + k], -nodes[6].LocalMatrix[8 + k]);
    }
    // The physics' own previous-frame fields are not written.
    EXPECT_EQ(std::memcmp(body.vPrevPosition, before.vPrevPosition, sizeof body.vPrevPosition), 0);
    EXPECT_EQ(std::memcmp(body.vPrevForward, before.vPrevForward, sizeof body.vPrevForward), 0);
    EXPECT_EQ(std::memcmp(body.vPrevVelocity, before.vPrevVelocity, sizeof body.vPrevVelocity), 0);

    // No spin while paused or in the end-of-round phases.
    for (int phase : {ROUND_END, STAGE_FAILED}) {
        gpGameInfo->ChampInfo.nState = int16_t(phase);
        const int32_t spin = gRaceScene.wheelSpinAngle[1][0];
        UpdateSceneFromCars();
        EXPECT_EQ(gRaceScene.wheelSpinAngle[1][0], spin) << phase;
    }
    // The phase goes back to RACE_ON first, so the pause is the only thing that can hold the wheel
    // still.
    gpGameInfo->ChampInfo.nState = RACE_ON;
    SetRacePaused(1);
    const int32_t spin = gRaceScene.wheelSpinAngle[1][0];
    UpdateSceneFromCars();
    EXPECT_EQ(gRaceScene.wheelSpinAngle[1][0], spin) << "paused";
    SetRacePaused(0);

    // A prop takes its pose only while its node is dirty.
    SceneNode cone{};
    cone.nKind = NODE_GROUP;
    const int32_t savedCount = gTrackObjects.tumblingCount;
    const TumblingProp savedProp = gTrackObjects.tumbling[0];
    SetTumblingPropCount(1);
    TumblingProp& staged = PropsToStrike().tumbling[0];
    staged = TumblingProp{};
    staged.pNode = &cone;
    // The pose is in 16.16 and the node's matrix in floats, so 0x10000 must arrive as 1.0 and
    // 0x28000 as 2.5.
    staged.Pose[0] = staged.Pose[5] = staged.Pose[10] = 0x10000;
    staged.Pose[12] = 0x28000; // 2.5
    UpdateSceneFromCars();
    EXPECT_EQ(cone.LocalMatrix[12], 0.0f) << "clean: not posed";
    cone.bDirty = 1;
    UpdateSceneFromCars();
    EXPECT_EQ(cone.LocalMatrix[12], 2.5f);
    EXPECT_EQ(cone.LocalMatrix[0], 1.0f);
    // Since staged is a reference, this assignment writes the old prop back into the table, which
    // would otherwise keep a pointer to the local cone. The node table and the body are restored
    // for the same reason.
    staged = savedProp;
    SetTumblingPropCount(savedCount);
    SetCarNodes(1, saved);
    body = before;
}

} // namespace
