// The weather without a race: the choice of weather, sky variant, panel alpha and projection by
// circuit, championship meeting and cheats; the wind, the rain and sprite boxes and the lightning
// stepped over a scripted cursor of the effects' random tables; the sun test and the lens flare's
// sprites cut to their rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/presentation.h"
#include "game/presentation/views/sky.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "platform/extensions.h"

namespace {

// Runs the weather code with no device and no race, by setting globals, calling the weather and
// reading its state back. The fixture swaps in its own renderer state and fills the effects'
// random table with known values, so that the outcome of a draw can be worked out by hand. The
// usual path is to choose the weather, set up a box for a camera, set the drop velocity and then
// update once a frame. The getters for wind, box and lightning return references to live state, so
// tests copy it before a step they want to compare. Numbers are 16.16 fixed point, and a full turn
// is 4096.
constexpr int32_t One = 0x10000;

// Keeps the settings and the renderer pointer as they were found and gives each test a plain one:
// single race, circuit 0, sunny, one player, no cheats, hardware on.
class Weather : public testing::Test {
protected:
    void SetUp() override {
        // The wind takes its direction through the sine and cosine tables, so these are built
        // before a test steps it.
        BuildTrigTables();
        RegisterPresentationServices(); // the weather asks the race's table whether it is paused
        saved = *gpGameInfo;
        savedRenderer = gpRender3DState;
        renderer = Render3DState{};
        renderer.bHardware = 1;
        gpRender3DState = &renderer;
        GameInfo* info = gpGameInfo;
        info->nGameMode = SINGLE_RACE;
        info->nTrack = 0;
        info->nWeather = 1;
        info->nChampRace = 1;
        info->nLocalPlayers = 1;
        info->nSplitLayout = 0;
        info->nDetail = 2;
        info->bMirrorView = info->bUpsideDownView = 0;
        for (int32_t& c : info->abCheat) c = 0;
        SetDetailLevel();
        SetRacePaused(0);
        // 0x8000 is one half. With the whole table at one half, a test that sets no script of its
        // own still gets the same draws on each run.
        std::vector<int32_t> half(kEffectRandomCount, 0x8000);
        SetEffectRandomA(half.data(), kEffectRandomCount);
        SetEffectRandomCursor(0);
    }
    void TearDown() override {
        *gpGameInfo = saved;
        // The settings and the renderer go back before the weather is chosen again, so that the
        // choice is made from the old settings and does not write to this fixture's renderer,
        // which is about to be destroyed.
        gpRender3DState = savedRenderer;
        SetRacePaused(0);
        SelectWeatherAndHorizon();
        ForgetSunAndFlares();
    }

    // The weather of the settings, chosen anew.
    void Choose(int32_t weather, int32_t track = 0) {
        // Changes the weather and circuit alone; mode, cheats and players are read as they stand,
        // so a test sets those before calling.
        gpGameInfo->nWeather = weather;
        gpGameInfo->nTrack = track;
        SetDetailLevel();
        SelectWeatherAndHorizon();
    }

    // A camera at the point looking along z.
    static SceneNode Camera(float x, float y, float z) {
        SceneNode n{};
        // The entries 0, 5, 10 and 15 are the diagonal, which makes an identity matrix: no turn,
        // with the view along z. Entries 12 to 14 hold the position.
        for (int i = 0; i < 16; ++i) n.WorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        n.WorldMatrix[12] = x, n.WorldMatrix[13] = y, n.WorldMatrix[14] = z;
        return n;
    }

    // Puts the values at the front of the random table in the order they will be drawn. The list
    // is taken by value, so padding it to the table's length with one half leaves the caller's
    // copy alone, and the cursor goes back to 0.
    static void Script(std::vector<int32_t> values) {
        values.resize(kEffectRandomCount, 0x8000);
        SetEffectRandomA(values.data(), kEffectRandomCount);
        SetEffectRandomCursor(0);
    }

    // The textures handed over by the flare test are locals of that test, so the pointers to them
    // must not stay behind.
    static void ForgetSunAndFlares() { SetSunTextures(nullptr, {}); }

    GameInfo saved{};
    Render3DState* savedRenderer = nullptr;
    Render3DState renderer{};
};

TEST_F(Weather, TheChoiceFollowsCircuitMeetingAndCheats) {
    // In a case, cheat is an index into abCheat with -1 for none, and variant is the expected sky.
    struct Case {
        const char* what;
        int32_t track, weather, mode, champRace, cheat, hardware;
        int16_t state;
        int32_t variant, sunny, wet, snow, storm, alpha;
    };
    // Settings 1 to 5 are sunny, cloudy, rain, snow and storm; 0 or a number outside that range
    // gives the circuit's own. A championship ignores setting, circuit and cheats and goes by the
    // race: two races make a meeting, so race 11 is (11 - 1) / 2 = 5, the sixth, and race 25 lies
    // past the twelfth. The panel's alpha is 144 in dry weather, 112 in rain or snow and 96 in a
    // storm, but 128 on software whatever the weather.
    const Case kCases[] = {
        {"circuit 1's own weather", 1, 0, SINGLE_RACE, 1, -1, 1, WEATHER_STORM, 4, 0, 1, 0, 1, 96},
        {"circuit 5's own weather", 5, 0, SINGLE_RACE, 1, -1, 1, WEATHER_RAIN, 3, 0, 1, 0, 0, 112},
        {"circuit 4's own weather", 4, 0, SINGLE_RACE, 1, -1, 1, WEATHER_SUNNY, 0, 1, 0, 0, 0, 144},
        {"circuit 7's own weather", 7, 0, SINGLE_RACE, 1, -1, 1, WEATHER_SUNNY, 0, 1, 0, 0, 0, 144},
        {"circuit 0's own weather", 0, 0, SINGLE_RACE, 1, -1, 1, WEATHER_CLOUDY, 1, 0, 0, 0, 0, 144},
        {"circuit 2 cloudy", 2, 2, SINGLE_RACE, 1, -1, 1, WEATHER_CLOUDY, 2, 0, 0, 0, 0, 144},
        {"snow", 0, 4, SINGLE_RACE, 1, -1, 1, WEATHER_SNOW, 3, 0, 0, 1, 0, 112},
        {"snow on software", 0, 4, SINGLE_RACE, 1, -1, 0, WEATHER_SNOW, 3, 0, 0, 1, 0, 128},
        {"storm on software", 0, 5, SINGLE_RACE, 1, -1, 0, WEATHER_STORM, 4, 0, 1, 0, 1, 128},
        {"sun on software", 0, 1, SINGLE_RACE, 1, -1, 0, WEATHER_SUNNY, 0, 1, 0, 0, 0, 128},
        {"cheat 6 forces rain", 4, 1, SINGLE_RACE, 1, 6, 1, WEATHER_RAIN, 3, 0, 1, 0, 0, 112},
        {"cheat 7 forces rain", 0, 4, SINGLE_RACE, 1, 7, 1, WEATHER_RAIN, 3, 0, 1, 0, 0, 112},
        {"first meeting", 1, 5, CHAMPIONSHIP, 1, -1, 1, WEATHER_CLOUDY, 1, 0, 0, 0, 0, 144},
        {"first meeting, second race", 4, 1, CHAMPIONSHIP, 2, 6, 1, WEATHER_CLOUDY, 1, 0, 0, 0, 0, 144},
        {"first meeting, cheat 7", 0, 3, CHAMPIONSHIP, 1, 7, 1, WEATHER_CLOUDY, 1, 0, 0, 0, 0, 144},
        {"second meeting", 0, 1, CHAMPIONSHIP, 3, -1, 1, WEATHER_STORM, 4, 0, 1, 0, 1, 96},
        {"sixth meeting", 0, 1, CHAMPIONSHIP, 11, -1, 1, WEATHER_RAIN, 3, 0, 1, 0, 0, 112},
        {"after the table", 0, 1, CHAMPIONSHIP, 25, -1, 1, WEATHER_CLOUDY, 2, 0, 0, 0, 0, 144},
        {"weather beyond 5 is the circuit's", 1, 7, SINGLE_RACE, 1, -1, 1, WEATHER_STORM, 4, 0, 1, 0, 1, 96},
        {"weather below 0 is the circuit's", 5, -3, SINGLE_RACE, 1, -1, 1, WEATHER_RAIN, 3, 0, 1, 0, 0, 112},
    };
    for (const Case& c : kCases) {
        GameInfo* info = gpGameInfo;
        for (int32_t& t : info->abCheat) t = 0;
        if (c.cheat >= 0) info->abCheat[c.cheat] = 1;
        info->nGameMode = c.mode;
        info->nChampRace = c.champRace;
        renderer.bHardware = c.hardware;
        // Cleared before the choice, so that a value other than 0 afterwards must have been
        // written by it.
        renderer.Projection[0] = 0;
        Choose(c.weather, c.track);
        EXPECT_EQ(gRace.raceData.nRaceWeather, c.state) << c.what;
        EXPECT_EQ(GetHorizonIndex(), c.variant) << c.what;
        EXPECT_EQ(GetWeatherSunny(), c.sunny) << c.what;
        EXPECT_EQ(GetWeatherWet(), c.wet) << c.what;
        EXPECT_EQ(GetWeatherSnow(), c.snow) << c.what;
        EXPECT_EQ(GetWeatherStorm(), c.storm) << c.what;
        const uint8_t* panel = GetPanelColour();
        EXPECT_EQ(panel[0], 10) << c.what;
        EXPECT_EQ(panel[1], 10) << c.what;
        EXPECT_EQ(panel[2], 10) << c.what;
        EXPECT_EQ(panel[3], c.alpha) << c.what;
        EXPECT_NE(renderer.Projection[0], 0) << c.what << ": the projection is set";
        // With one player the far distance is 200 units in each case, whatever the weather,
        // circuit or renderer.
        EXPECT_EQ(GetRaceDetailLimits().nFarDistance, 200 << 16) << c.what;
    }
}

// Circuit 9 and the special skies are sunny, take their own variants and leave the projection and
// the panel as they were; A comes before B.
TEST_F(Weather, SpecialSkiesAndCircuitNineEndTheChoiceEarly) {
    struct Case {
        const char* what;
        int32_t track, weather, skyA, skyB, variant;
    };
    // Circuit 9 wins over a special sky: with sky B on it still takes variant 0.
    const Case kCases[] = {
        {"sky A on a rainy circuit", 5, 0, 1, 0, 5},
        {"sky B in a storm", 0, 5, 0, 1, 6},
        {"both skies", 1, 3, 1, 1, 5},
        {"circuit 9", 9, 5, 0, 0, 0},
        {"circuit 9 with sky B", 9, 3, 0, 1, 0},
    };
    for (const Case& c : kCases) {
        Choose(5, 0); // a storm before: the panel at 96
        // Fills the projection with a mark that the choice would overwrite if it went on to the
        // projection step.
        for (int32_t& p : renderer.Projection) p = 0x1234;
        gpGameInfo->abCheat[2] = c.skyA;
        gpGameInfo->abCheat[3] = c.skyB;
        Choose(c.weather, c.track);
        EXPECT_EQ(gRace.raceData.nRaceWeather, WEATHER_SUNNY) << c.what;
        EXPECT_EQ(GetHorizonIndex(), c.variant) << c.what;
        // Packs the four flags into one number, so that 1 means sunny and none of the others.
        EXPECT_EQ(GetWeatherSunny() + 2 * GetWeatherWet() + 4 * GetWeatherSnow() + 8 * GetWeatherStorm(), 1)
            << c.what;
        for (int32_t p : renderer.Projection)
            EXPECT_EQ(p, 0x1234) << c.what << ": the projection is untouched";
        // 96 is the storm's panel alpha from the choice before, still there because this one ended
        // before the panel was set.
        EXPECT_EQ(GetPanelColour()[3], 96) << c.what;
        // Cleared again because the next pass begins with a storm, which a sky cheat would turn
        // into sunshine.
        gpGameInfo->abCheat[2] = gpGameInfo->abCheat[3] = 0;
    }
}

TEST_F(Weather, ACloudyCircuitOfRandomKindDrawsItsVariant) {
    std::set<int32_t> seen;
    // Each seed is used twice: once to learn what RandomOneTo(2) gives and once for the real
    // choice. The two agree only as long as the choice makes that draw before it uses the
    // generator for something else.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        crt::srand(seed);
        const int32_t expected = RandomOneTo(2);
        crt::srand(seed);
        Choose(2, 4);
        EXPECT_EQ(GetHorizonIndex(), expected) << seed;
        seen.insert(GetHorizonIndex());
    }
    // Twelve seeds are enough to meet both variants, so the test would notice a circuit stuck on
    // one of them.
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2}));
}

// With two or more players the far plane is 0.7 of the detail's; two players' projection is halved
// across the long side of their views.
TEST_F(Weather, SplitScreenShortensTheFarPlaneAndScalesTheProjection) {
    struct Case {
        int32_t players, layout, track;
        int32_t scaleX, scaleY; // of the one-player projection, 16.16
    };
    // Two players halve the vertical scale in layout 0 and the horizontal one in layout 1. Three
    // or four keep both, and there the layout does not matter. Circuit 9 expects 0 because its
    // choice never reaches the projection.
    const Case kCases[] = {
        {1, 0, 0, One, One}, {2, 0, 0, One, One / 2}, {2, 1, 0, One / 2, One},
        {3, 0, 0, One, One}, {4, 1, 0, One, One},     {2, 1, 9, 0, 0},
    };
    Choose(1);
    // Entries 0 and 5 are the horizontal and vertical scales; the single player's values are the
    // measure for the cases below.
    const int32_t single[2] = {renderer.Projection[0], renderer.Projection[5]};
    for (const Case& c : kCases) {
        gpGameInfo->nLocalPlayers = c.players;
        gpGameInfo->nSplitLayout = c.layout;
        // Zeroed so that circuit 9 shows its untouched projection as 0 and the other cases cannot
        // pass on an old value.
        renderer.Projection[0] = renderer.Projection[5] = 0;
        Choose(1, c.track);
        // 0xB333 is just under 0.7, so 200 units become about 140. The shortening follows the
        // number of players even on circuit 9, where the projection is left alone.
        const int32_t far = c.players >= 2 ? MulFixed(200 << 16, 0xB333) : 200 << 16;
        EXPECT_EQ(GetRaceDetailLimits().nFarDistance, far) << c.players << " " << c.layout << " " << c.track;
        EXPECT_EQ(renderer.Projection[0], MulFixed(single[0], c.scaleX)) << c.players << " " << c.layout;
        EXPECT_EQ(renderer.Projection[5], MulFixed(single[1], c.scaleY)) << c.players << " " << c.layout;
    }
}

TEST_F(Weather, TheRandomTablesHoldTheirRangesAndOneCursor) {
    crt::srand(7);
    FillEffectRandomTables();
    const EffectRandomTables& t = GetEffectRandomTables();
    EXPECT_EQ(t.nCursor, 0);
    int negative = 0;
    for (int i = 0; i < kEffectRandomCount; ++i) {
        // 0x1999 is 0.1 and 0xCCCC is 0.8, so table A runs from 0.1 to 0.9. Table B has the same
        // range of sizes, with either sign.
        EXPECT_GE(t.anA[size_t(i)], 0x1999);
        EXPECT_LE(t.anA[size_t(i)], 0x1999 + 0xCCCC);
        const int32_t b = t.anB[size_t(i)] < 0 ? -t.anB[size_t(i)] : t.anB[size_t(i)];
        EXPECT_GE(b, 0x1999);
        EXPECT_LE(b, 0x1999 + 0xCCCC);
        negative += t.anB[size_t(i)] < 0;
    }
    // Both signs must turn up, but how many of each is left open.
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, kEffectRandomCount);
    // The fill's draws: A, B, then B's sign from the third.
    crt::srand(7);
    // Values in a braced list are evaluated from left to right, so r holds the three draws in the
    // order in which the fill made them.
    const int32_t r[3] = {crt::rand(), crt::rand(), crt::rand()};
    EXPECT_EQ(t.anA[0], int32_t(int64_t(r[0]) * 0xCCCC / 32767) + 0x1999);
    const int32_t b0 = int32_t(int64_t(r[1]) * 0xCCCC / 32767) + 0x1999;
    // An even third draw makes the entry negative, an odd one leaves it positive.
    EXPECT_EQ(t.anB[0], r[2] % 2 == 0 ? -b0 : b0);
    // Taking as many values as the table holds gives them back in order and brings the cursor
    // round to its start.
    for (int i = 0; i < kEffectRandomCount; ++i) EXPECT_EQ(TakeEffectRandomA(), t.anA[size_t(i)]);
    EXPECT_EQ(GetEffectRandomTables().nCursor, 0) << "36 wraps to 0";
}

// A lull, then a gust from the scripted values, then the next lull; each call moves the strength by
// at most 0x147 and the direction by at most 11; a box's set-up resets the wind; a pause stops it.
TEST_F(Weather, TheWindGustsAndTurnsOverTheCursor) {
    struct Case {
        int32_t weather;
        int32_t strength; // of the gust drawn from 0.6
    };
    // The scripted gust is 0.6 x 0.5 = 0.3, or 0x4CCC. Rain doubles it, while snow and storm halve
    // it.
    const Case kCases[] = {{1, 0x4CCC}, {3, 2 * 0x4CCC}, {4, 0x4CCC / 2}, {5, 0x4CCC / 2}};
    for (const Case& c : kCases) {
        Choose(c.weather);
        SceneNode camera = Camera(0, 0, 0);
        // Calm 30 -> 50, gust 80; then the gust: direction 0.25 turn, strength 0.6 x 0.5, gust and
        // calm lengths 50 + 50 x 0.4 and 50 + 50 x 0.2; then the lull: 0.8 and 0.1.
        Script({0x4CCC, 0xCCCD, 0x4000, 0x9999, 0x6667, 0x3334, 0xCCCD, 0x199A});
        // Setting up the box also starts the wind, which takes the first two scripted values. The
        // first, 0.3, gives a calm length of 30, which is raised to 50; the second, 0.8, gives a
        // gust length of 80.
        InitRainBox(&camera, 0);
        const Wind& w = GetWind();
        EXPECT_EQ(w.nCalmLength, 50) << c.weather;
        EXPECT_EQ(w.nGustLength, 80) << c.weather;
        EXPECT_EQ(w.bLull, 1);
        EXPECT_EQ(w.nHold, 80);
        // The opening lull holds for 80 calls with no strength. The gust is not drawn on the 80th
        // call, which brings the hold to 0, but on the one after.
        for (int i = 0; i < 80; ++i) UpdateWind();
        EXPECT_EQ(w.nFrame, 80);
        EXPECT_EQ(w.nHold, 0);
        EXPECT_EQ(w.nStrength, 0) << "no gust yet";
        UpdateWind();
        // The scripted 0x4000 is a quarter, and a quarter of 4096 is 1024.
        EXPECT_EQ(w.nTargetDirection, 1024) << c.weather;
        EXPECT_EQ(w.nTargetStrength, c.strength) << c.weather;
        EXPECT_EQ(w.nGustLength, 70) << c.weather;
        EXPECT_EQ(w.nCalmLength, 60) << c.weather;
        EXPECT_EQ(w.bLull, 0);
        EXPECT_EQ(w.nFrame, 0);
        int32_t lastStrength = 0, lastDirection = 0;
        // The call that draws the gust also makes the first step towards it, so strength and
        // direction have already moved once when it returns.
        EXPECT_EQ(w.nStrength, std::min(0x147, c.strength));
        EXPECT_EQ(w.nDirection, 11);
        lastStrength = w.nStrength, lastDirection = w.nDirection;
        // Sixty more calls use up the calm length of 60 without ending the gust; the change comes
        // on the next call.
        for (int i = 0; i < 60; ++i) {
            UpdateWind();
            EXPECT_LE(w.nStrength - lastStrength, 0x147);
            EXPECT_LE(w.nDirection - lastDirection, 11);
            lastStrength = w.nStrength, lastDirection = w.nDirection;
        }
        EXPECT_EQ(w.nFrame, 60);
        EXPECT_EQ(w.bLull, 0);
        EXPECT_EQ(w.nDirection, 11 * 61) << c.weather;
        // After 61 steps of 0x147, or 327, the strength could be 19947. Sunshine has stopped at
        // its target of 19660 and snow and storm at 9830, while rain, on its way to 39320, is
        // still rising.
        EXPECT_EQ(w.nStrength, std::min(61 * 0x147, c.strength)) << c.weather;
        EXPECT_EQ(w.anUnit[0], CosOf(w.nDirection));
        EXPECT_EQ(w.anUnit[2], SinOf(w.nDirection));
        // The vector is the unit direction scaled by the strength, with the cosine along x and the
        // sine along z.
        EXPECT_EQ(w.anVector[2], MulFixed(w.nStrength, SinOf(w.nDirection)));
        UpdateWind(); // the lull
        EXPECT_EQ(w.bLull, 1);
        EXPECT_EQ(w.nTargetStrength, 0);
        // The lull draws its lengths as the gust did: 50 + 50 x 0.8 = 90 and 50 + 50 x 0.1 = 55.
        // The hold is 80 as in the opening lull, though the gust length then was 80 and now is 90.
        EXPECT_EQ(w.nGustLength, 90);
        EXPECT_EQ(w.nCalmLength, 55);
        EXPECT_EQ(w.nHold, 80);
        // The strength begins to fall in the same call, by one step, instead of dropping to the
        // new target of 0.
        EXPECT_EQ(w.nStrength, std::min(61 * 0x147, c.strength) - 0x147) << c.weather;
        EXPECT_EQ(w.nDirection, 11 * 62) << "the direction keeps turning to its target";

        // A copy, because w refers to the live wind and would otherwise be compared with itself.
        const Wind before = w;
        const int32_t cursor = GetEffectRandomTables().nCursor;
        SetRacePaused(1);
        for (int i = 0; i < 200; ++i) UpdateWind();
        SetRacePaused(0);
        EXPECT_EQ(std::memcmp(&before, &w, sizeof before), 0) << "nothing moves while paused";
        // The cursor is shared by the effects, so a paused wind must not draw from it either.
        EXPECT_EQ(GetEffectRandomTables().nCursor, cursor);

        InitSpriteBox(&camera, 0);
        EXPECT_EQ(w.nStrength, 0);
        EXPECT_EQ(w.nDirection, 0);
        EXPECT_EQ(w.anVector[0], 0);
        EXPECT_EQ(w.bLull, 1);
        EXPECT_EQ(w.nFrame, 0);
    }
}

TEST_F(Weather, DropsWrapIntoTheBoxRoundItsMovingCentre) {
    Choose(3);
    SceneNode camera = Camera(100.0f, 5.0f, -40.0f);
    InitRainBox(&camera, 0);
    const WeatherBox& box = GetWeatherBox();
    // One player gets the full number of rain drops, and the fixed loops and arrays of 90 below
    // rely on it.
    ASSERT_EQ(box.nPerView, 90);
    EXPECT_EQ(box.anCentre[0][0], 100 * One);
    EXPECT_EQ(box.anCentre[0][2], -30 * One) << "ten units along the view";
    // -39321 is a fall of 0.6 units a frame.
    EXPECT_EQ(box.anBaseVelocity[1], -39321);
    for (int i = 0; i < 90; ++i)
        for (int k = 0; k < 3; ++k) {
            // The box reaches six units to each side of its centre, both ends included, so it is
            // 12 across.
            EXPECT_GE(box.anDrop[i][k] - box.anCentre[0][k], -6 * One);
            EXPECT_LE(box.anDrop[i][k] - box.anCentre[0][k], 6 * One);
        }
    // Turns the base velocity into the velocity the update adds to each drop, so it comes before
    // the first update.
    SetDropVelocity();
    // Jumps along each axis in turn, both ways: every drop moves by the velocity and comes back into
    // the box by whole multiples of 12.0.
    const float jumps[6][3] = {{7, 0, 0}, {-9.5f, 0, 0}, {0, 7, 0}, {0, -11, 0}, {0, 0, 8}, {0, 0, -7}};
    int wrapped[3] = {};
    for (const auto& jump : jumps) {
        for (int k = 0; k < 3; ++k) camera.WorldMatrix[12 + k] += jump[k];
        int32_t before[90][3];
        std::memcpy(before, box.anDrop, sizeof before);
        UpdateRainBox(&camera, 0);
        for (int i = 0; i < 90; ++i)
            for (int k = 0; k < 3; ++k) {
                const int32_t offset = box.anDrop[i][k] - box.anCentre[0][k];
                EXPECT_GE(offset, -6 * One);
                EXPECT_LE(offset, 6 * One);
                // What is left of a drop's movement once its velocity is taken off. It is 0 for a
                // drop that stayed inside and a multiple of 12.0 for one that wrapped; the
                // remainder test works for negative multiples too.
                const int32_t moved = box.anDrop[i][k] - before[i][k] - box.anDropVelocity[k];
                EXPECT_EQ(moved % (12 * One), 0) << i << " " << k;
                wrapped[k] += moved != 0;
            }
    }
    // Without this the test could pass with no drop ever wrapping on one of the axes.
    for (int k = 0; k < 3; ++k) EXPECT_GT(wrapped[k], 0) << "axis " << k;
    SetRacePaused(1);
    int32_t before[90][3];
    std::memcpy(before, box.anDrop, sizeof before);
    UpdateRainBox(&camera, 0);
    EXPECT_EQ(std::memcmp(before, box.anDrop, sizeof before), 0) << "paused";
}

TEST_F(Weather, TheStreakFollowsTheCameraUpToFiveUnits) {
    struct Case {
        float dx, dz;
        int32_t hardware;
        int32_t x, z; // the streak before the drop velocity
    };
    // A move of 3 and 4 is exactly five units and still gives a streak, the reverse of the
    // camera's move. With 4.1 the distance is about 5.08 and the streak falls to 0, as it does for
    // a jump of 40. The software renderer gets half the length.
    const Case kCases[] = {
        {3, 4, 1, -3 * One, -4 * One},
        {3, 4, 0, -3 * One / 2, -2 * One},
        {3, 4.1f, 1, 0, 0},
        {-40, 0, 1, 0, 0},
        {0.5f, 0, 0, -One / 4, 0},
    };
    for (const Case& c : kCases) {
        Choose(3);
        renderer.bHardware = c.hardware;
        SceneNode camera = Camera(0, 0, 0);
        InitRainBox(&camera, 0);
        SetDropVelocity();
        camera.WorldMatrix[12] += c.dx;
        camera.WorldMatrix[13] += 30.0f; // height is no part of a streak
        camera.WorldMatrix[14] += c.dz;
        UpdateRainBox(&camera, 0);
        const WeatherBox& box = GetWeatherBox();
        // The tolerance of one fixed-point unit allows for the step from float camera positions to
        // fixed point.
        EXPECT_NEAR(box.anStreak[0], c.x, 1) << c.dx << " " << c.dz;
        // The camera has risen by 30 units, yet the vertical part is just the drop's own fall.
        EXPECT_EQ(box.anStreak[1], box.anDropVelocity[1]);
        EXPECT_NEAR(box.anStreak[2], c.z + box.anDropVelocity[2], 1) << c.dx << " " << c.dz;
    }
}

TEST_F(Weather, DropBrightnessFollowsTheirPlaceAlongTheView) {
    Choose(3);
    SceneNode camera = Camera(0, 0, 0);
    InitRainBox(&camera, 0);
    SetDropVelocity();
    int seenLow = 255, seenHigh = 0;
    for (int frame = 0; frame < 40; ++frame) {
        UpdateRainBox(&camera, 0);
        const WeatherBox& box = GetWeatherBox();
        ASSERT_EQ(box.nPerView, 90);
        for (int i = 0; i < 90; ++i) {
            const int32_t along = box.anDrop[i][2] - box.anCentre[0][2];
            // 10944 is about a sixth in 16.16, which maps the box's six units each way to a factor
            // from 1 at the near side to -1 at the far side. The product needs 64 bits: six units
            // times 10944 is over four thousand million.
            int64_t k = -int64_t(along) * 10944 >> 16;
            // 6 x 10944 is 65664, a little more than 1.0, so the factor is cut to keep the
            // brightness within its ends.
            k = std::max<int64_t>(-One, std::min<int64_t>(One, k));
            // The brightness is 158 with 50 either way: a drop three units beyond the centre has a
            // factor of about -0.5 and gets 132, one at the near side 208.
            EXPECT_EQ(box.abyBrightness[i], int((158 * One + 50 * k) >> 16)) << i;
            seenLow = std::min<int>(seenLow, box.abyBrightness[i]);
            seenHigh = std::max<int>(seenHigh, box.abyBrightness[i]);
        }
    }
    EXPECT_GE(seenLow, 108);
    EXPECT_LE(seenHigh, 208);
    // The drops must also come close to both ends, otherwise a constant brightness would satisfy
    // the limits above.
    EXPECT_LT(seenLow, 130);
    EXPECT_GT(seenHigh, 186);
}

TEST_F(Weather, DropCountsAreDividedAmongThePlayers) {
    struct Case {
        int32_t weather, players, sprites, count;
    };
    // The count is a whole-number division, so 90 rain drops among four players give 22 each and
    // 25 sprites give 6. Sprites have the same count in rain as in snow.
    const Case kCases[] = {
        {3, 1, 0, 90}, {3, 2, 0, 45}, {3, 3, 0, 30}, {3, 4, 0, 22}, {5, 4, 0, 2},
        {5, 3, 0, 3},  {4, 1, 1, 25}, {4, 2, 1, 12}, {4, 4, 1, 6},  {3, 4, 1, 6},
    };
    for (const Case& c : kCases) {
        gpGameInfo->nLocalPlayers = c.players;
        Choose(c.weather);
        SceneNode camera = Camera(0, 0, 0);
        // The views start with cameras 50 units from the origin, far more than the box's width, so
        // setting up view 0 at the origin cannot leave one of its drops where it was.
        std::vector<SceneNode> cameras(size_t(c.players), Camera(50, 0, 0));
        for (int v = c.players - 1; v >= 0; --v) {
            if (c.sprites)
                InitSpriteBox(&cameras[size_t(v)], v);
            else
                InitRainBox(&cameras[size_t(v)], v);
        }
        EXPECT_EQ(GetWeatherBox().nPerView, c.count) << c.weather << " " << c.players;
        // View 0 set up again elsewhere moves only its own drops.
        const WeatherBox before = GetWeatherBox();
        if (c.sprites)
            InitSpriteBox(&camera, 0);
        else
            InitRainBox(&camera, 0);
        const WeatherBox& after = GetWeatherBox();
        for (int i = 0; i < kBoxDropSlots; ++i) {
            // View 0 owns the slots from 0 up to its count. The loop covers the rest of the array
            // too, so a write into another view's drops or an unused slot would be noticed.
            const bool own = i < c.count;
            const bool same = std::memcmp(before.anDrop[i], after.anDrop[i], sizeof after.anDrop[i]) == 0;
            EXPECT_EQ(same, !own) << c.weather << " " << c.players << " drop " << i;
        }
    }
}

TEST_F(Weather, SpritesTakeTheirSidesAndStepTheCursor) {
    struct Case {
        int32_t weather, cheat, half, fall;
    };
    // The half size is 0.05 for snow and 0.25 with cheat 7. The fall is 0.4 a frame, and cheat 5
    // cuts it to a tenth.
    const Case kCases[] = {{4, -1, 0xCCC, -26214}, {3, 7, 0x4000, -26214}, {4, 5, 0xCCC, -2621}};
    for (const Case& c : kCases) {
        for (int32_t& t : gpGameInfo->abCheat) t = 0;
        if (c.cheat >= 0) gpGameInfo->abCheat[c.cheat] = 1;
        Choose(c.weather);
        std::vector<int32_t> values;
        // The two values lie on either side of one half: 0x7FFF gives side 0 and 0x8000 side 1. A
        // pattern of three makes a shift of the cursor by one visible.
        for (int i = 0; i < kEffectRandomCount; ++i) values.push_back(i % 3 == 0 ? 0x7FFF : 0x8000);
        Script(values);
        SceneNode camera = Camera(0, 0, 0);
        InitSpriteBox(&camera, 0);
        const WeatherBox& box = GetWeatherBox();
        EXPECT_EQ(box.anBaseVelocity[1], c.fall) << c.weather;
        EXPECT_EQ(GetEffectRandomTables().nCursor, 2 + 25) << "the wind's two, then one per sprite";
        for (int i = 0; i < 25; ++i) {
            // The wind has taken entries 0 and 1, so sprite i reads entry 2 + i.
            EXPECT_EQ(box.abySide[i], (2 + i) % 3 == 0 ? 0 : 1) << i;
            const BoxSprite& s = box.aSprite[i];
            EXPECT_EQ(s.anCornerLow[0], -c.half);
            EXPECT_EQ(s.anCornerHigh[1], c.half);
            EXPECT_EQ(s.anCornerLow[2], 0);
            EXPECT_EQ(s.byFirst, 254);
            EXPECT_EQ(s.bySecond, 255);
        }
        // Every sprite steps the cursor once a frame; only the wrapped ones draw a new side.
        SetDropVelocity();
        // Half the box's width, so that some sprites wrap and others stay.
        camera.WorldMatrix[12] += 6.0f;
        // Low values throughout, so a sprite that draws anew gets side 0 whichever entry it reads.
        for (int i = 0; i < kEffectRandomCount; ++i) values[size_t(i)] = 0x1000;
        Script(values);
        // 5 + 25 = 30 stays below the table's 36 entries, so the cursor check needs no wrap.
        SetEffectRandomCursor(5);
        const WeatherBox before = box;
        UpdateSpriteBox(&camera, 0);
        EXPECT_EQ(GetEffectRandomTables().nCursor, 30);
        int wrapped = 0;
        for (int i = 0; i < 25; ++i) {
            bool moved = false;
            for (int k = 0; k < 3; ++k)
                moved = moved || box.anDrop[i][k] - before.anDrop[i][k] != box.anDropVelocity[k];
            // A sprite counts as wrapped if its movement on one axis or more differs from the
            // plain velocity.
            wrapped += moved;
            EXPECT_EQ(box.abySide[i], moved ? 0 : before.abySide[i]) << i;
            // The sprite that is drawn must follow its drop, so its centre is compared byte for
            // byte.
            EXPECT_EQ(std::memcmp(box.aSprite[i].anCentre, box.anDrop[i], sizeof box.anDrop[i]), 0);
        }
        // Both kinds must occur, or one half of the side check above would never be tried.
        EXPECT_GT(wrapped, 0);
        EXPECT_LT(wrapped, 25);
    }
    for (int32_t& t : gpGameInfo->abCheat) t = 0;
}

TEST_F(Weather, RainRisesAndSlowsByCheat) {
    struct Case {
        int32_t slow, rise, fall;
    };
    // Cheat 5 cuts the speed to a tenth, rounded towards 0, and cheat 6 turns the fall into a
    // rise; the two combine.
    const Case kCases[] = {{0, 0, -39321}, {1, 0, -3932}, {0, 1, 39321}, {1, 1, 3932}};
    for (const Case& c : kCases) {
        gpGameInfo->abCheat[5] = c.slow;
        gpGameInfo->abCheat[6] = c.rise;
        Choose(3);
        SceneNode camera = Camera(0, 0, 0);
        InitRainBox(&camera, 0);
        EXPECT_EQ(GetWeatherBox().anBaseVelocity[1], c.fall) << c.slow << c.rise;
    }
}

// Flashes by countdown and kind, the gap and the thunder from the cursor, the thunder requested
// only on the call its delay reaches 1 and cleared at the next.
TEST_F(Weather, LightningFlashesThenThunders) {
    Choose(5);
    renderer.bHardware = 1;
    // kind 1, then the gap 600 + 150 x 0.5, the delay 60 + 30 x 0.2 + 1, the strength 1 - 0.25;
    // then kind 0.
    Script({0x8000, 0x8000, 0x3334, 0x4000, 0x7FFF});
    InitLightning();
    const Lightning& l = GetLightning();
    EXPECT_EQ(l.bFlash, 0);
    EXPECT_EQ(l.abyColour[0], 255);
    // Each row is indexed by the countdown, which runs down, so kind 1 is seen as 180, 0, 180,
    // 140, 100, 60: a flash, a dark frame and a second flash that fades.
    const uint8_t kinds[2][6] = {{60, 100, 140, 180, 0, 180}, {60, 100, 140, 180, 0, 0}};
    EXPECT_EQ(std::memcmp(l.abyPattern, kinds, sizeof kinds), 0);
    UpdateLightning(0);
    EXPECT_EQ(l.bFlash, 1) << "the first call starts a flash";
    EXPECT_EQ(l.nKind, 1);
    for (int countdown = 5; countdown >= 0; --countdown) {
        EXPECT_EQ(l.nCountdown, countdown);
        EXPECT_EQ(GetLightningAlpha(), kinds[1][countdown]) << countdown;
        // No update follows the last value, so that the call after the loop is the one that ends
        // the flash.
        if (countdown) UpdateLightning(0);
    }
    UpdateLightning(0);
    EXPECT_EQ(l.bFlash, 0);
    EXPECT_EQ(GetLightningAlpha(), 0);
    // The end of the flash draws the gap to the next: 600 + 150 x 0.5 = 675 calls.
    EXPECT_EQ(l.nCountdown, 675);
    EXPECT_EQ(l.nThunderDelay, 66) << "66 + 1, one counted off in the same call";
    EXPECT_EQ(l.nThunderStrength, 0xC000);
    int thunders = 0, callsToThunder = 0;
    // More calls than the delay needs, to show that the thunder is asked for once and not again.
    for (int call = 1; call <= 100; ++call) {
        UpdateLightning(0);
        if (l.bThunder) {
            thunders++;
            callsToThunder = call;
        }
    }
    EXPECT_EQ(thunders, 1);
    // The delay stood at 66 before the loop, so the request comes on its 66th call.
    EXPECT_EQ(callsToThunder, 66);
    EXPECT_EQ(l.nThunderDelay, 0);
    EXPECT_EQ(l.bFlash, 0);
    // The rest of the gap, then a flash of kind 0.
    for (int call = 0; call < 575; ++call) UpdateLightning(0);
    EXPECT_EQ(l.bFlash, 0);
    EXPECT_EQ(l.nCountdown, 0);
    UpdateLightning(0);
    EXPECT_EQ(l.bFlash, 1);
    EXPECT_EQ(l.nKind, 0);
    // A flash of kind 0 opens at 180, the value at countdown 3 in its row, so it skips the two
    // dark entries above that.
    EXPECT_EQ(GetLightningAlpha(), 180);
}

// Sprites for the flare: textures of a known size without a device.
struct FakeTexture {
    SurfaceRecord surface{};
    TextureEntry entry{};
    // The entry points at the surface inside the same object, so a copy would still point at the
    // first one; the tests build these in place and pass pointers to the entry.
    explicit FakeTexture(int16_t side) {
        surface.Rect = Rect16{0, 0, side, side};
        entry.pTextureSurface = &surface;
    }
};

// A missing sprite gives a rectangle of -1s, which matches none of the expected ones, so the check
// fails instead of reading through a null pointer.
Rect16 TexelOf(int i) {
    const SpriteEntry* e = GetTopSprite(i);
    return e ? e->TexelRect : Rect16{-1, -1, -1, -1};
}
Rect16 ScreenOf(int i) {
    const SpriteEntry* e = GetTopSprite(i);
    return e ? e->ScreenRect : Rect16{-1, -1, -1, -1};
}
bool Same(const Rect16& a, const Rect16& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(Weather, AFlareSpriteIsCutNotSqueezed) {
    InitOverlayQueues();
    ResetFlareColour();
    FakeTexture tex(32);
    // Reaches from 100 to 300 across and from 50 to 150 down, as the last two values are width and
    // height.
    const Rect16 clip{100, 50, 200, 100};
    struct Case {
        int32_t x, y;
        Rect16 texel, screen;
    };
    // At 100, 60 the 32-pixel sprite would cover 84 to 116 and 44 to 76. Cutting 16 off the left
    // and 6 off the top starts the texels at 16, 6, and both rectangles become 16 by 26, so the
    // picture keeps its scale.
    const Case kCases[] = {
        {200, 100, {0, 0, 32, 32}, {184, 84, 32, 32}},  // inside
        {100, 60, {16, 6, 16, 26}, {100, 50, 16, 26}},  // half off the left, cut at the top
        {300, 150, {0, 0, 16, 16}, {284, 134, 16, 16}}, // a quarter in the bottom right corner
        {90, 100, {26, 0, 6, 32}, {100, 84, 6, 32}},
    };
    for (const Case& c : kCases) {
        // The queue is not emptied between cases, so the count before the call is the index of the
        // new sprite.
        const int32_t before = GetTopSpriteCount();
        EXPECT_EQ(QueueFlareSprite(&tex.entry, c.x, c.y, &clip, 0), 1) << c.x << " " << c.y;
        ASSERT_EQ(GetTopSpriteCount(), before + 1);
        EXPECT_TRUE(Same(TexelOf(before), c.texel)) << c.x << " " << c.y;
        EXPECT_TRUE(Same(ScreenOf(before), c.screen)) << c.x << " " << c.y;
        EXPECT_EQ(GetTopSprite(before)->byAlpha, 80);
        EXPECT_EQ(GetTopSprite(before)->byRed, 255);
    }
    const int32_t count = GetTopSpriteCount();
    // Centred on 84 the sprite covers 68 to 100 and just touches the clip's left edge, which is
    // not enough to be queued.
    EXPECT_EQ(QueueFlareSprite(&tex.entry, 84, 100, &clip, 0), 0) << "wholly outside";
    EXPECT_EQ(QueueFlareSprite(&tex.entry, 200, 167, &clip, 0), 0);
    EXPECT_EQ(GetTopSpriteCount(), count);
    UnwindAllCleanups();
}

TEST_F(Weather, TheSunTestDrawsNothingAndTheFlareLinesUp) {
    InitOverlayQueues();
    ResetFlareColour();
    FakeTexture sun(64), near(32), far(16);
    TextureEntry* flares[7];
    // The first two flares are the larger ones; they are the two placed beyond the sun.
    for (int i = 0; i < 7; ++i) flares[i] = i < 2 ? &near.entry : &far.entry;
    SetSunTextures(&sun.entry, flares);
    const Rect16 clip{0, 0, 640, 480};
    struct Case {
        int32_t x, y, on;
    };
    // The sun is 64 pixels wide, 32 to each side. At x = -31 its last column is still inside, at
    // -32 it ends on the edge and counts as off; 511 and 512 are the same limit at the bottom.
    const Case kCases[] = {{320, 240, 1}, {-31, 240, 1}, {-32, 240, 0}, {400, 511, 1}, {400, 512, 0}};
    for (const Case& c : kCases) {
        const int32_t screen[2] = {c.x, c.y};
        SetSunScreenPoint(screen);
        EXPECT_EQ(IsSunOnScreen(&clip), c.on) << c.x << " " << c.y;
        EXPECT_EQ(GetTopSpriteCount(), 0) << "the test sprite is never drawn";
    }
    // On the centre every sprite sits on the sun.
    const int32_t centre[2] = {320, 240};
    SetSunScreenPoint(centre);
    ASSERT_EQ(IsSunOnScreen(&clip), 1);
    DrawLensFlare(&clip);
    ASSERT_EQ(GetTopSpriteCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const Rect16 s = ScreenOf(i);
        // Half the size added to the corner gives the centre back. This holds because none of
        // these sprites is cut by the clip.
        EXPECT_EQ(s.x + s.width / 2, 320) << i;
        EXPECT_EQ(s.y + s.height / 2, 240) << i;
    }
    // Off the centre: steps of 0.4 of the way (0x6666, a little under: 100 gives 39, -50 gives -20),
    // two beyond the sun, five back through the centre.
    InitOverlayQueues();
    // 100 to the right of the centre of the clip and 50 above it.
    const int32_t off[2] = {420, 190};
    SetSunScreenPoint(off);
    ASSERT_EQ(IsSunOnScreen(&clip), 1);
    DrawLensFlare(&clip);
    ASSERT_EQ(GetTopSpriteCount(), 7);
    // How many steps from the sun each sprite lies, positive being away from the centre. With a
    // step of 39 and -20 the last one, at -5, lands on 225, 290, well past the centre on the other
    // side.
    const int32_t k[7] = {1, 2, -1, -2, -3, -4, -5};
    for (int i = 0; i < 7; ++i) {
        const Rect16 s = ScreenOf(i);
        EXPECT_EQ(s.x + s.width / 2, 420 + k[i] * 39) << i;
        EXPECT_EQ(s.y + s.height / 2, 190 + k[i] * -20) << i;
    }
    // Negative steps round down.
    InitOverlayQueues();
    const int32_t left[2] = {317, 240};
    SetSunScreenPoint(left);
    ASSERT_EQ(IsSunOnScreen(&clip), 1);
    DrawLensFlare(&clip);
    EXPECT_EQ(ScreenOf(0).x + ScreenOf(0).width / 2, 317 - 2) << "-3 x 0.4 is -2 whole";
    UnwindAllCleanups();
}

} // namespace
