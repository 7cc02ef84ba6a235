// Loading a race from the sample disc through the harness: the start by mode, the packs read in
// their order, the cars on the grid, the computer drivers' file and the small tables the loaders share.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/texts.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/packs.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/engine/display/fonts.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/views/scenes.h"
#include "game/race/session/raceload.h"
#include "game/race/track/aibin.h"
#include "game/race/car/carload.h"
#include "game/race/field/driver.h"
#include "game/race/state/drivers.h"
#include "game/race/session/grid.h"
#include "game/race/track/gridslots.h"
#include "game/race/state/racestate.h"
#include "game/race/session/trackload.h"
#include "game/engine/core/testing.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/standin.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/configwriter.h"
#include "tools/makedisc/fontwriter.h"

namespace {

// Filled by TracePack, a plain function hook with no state of its own, which is why the text lives
// outside the fixture. TraceLoad empties it before each load, so it holds the packs of one load at
// a time.
std::string gTrace;
// Set again at each open and kept until the next one, so the reads and skips that follow a sound
// pack's open are dropped together with it.
bool gSoundPack; // the presentation's sample bank, not the race's own

// Turns pack events into text: an open adds the file's name without its folders and a colon, a
// read adds r, a skip adds s. Three reads of DATA\CONFIG.BFP give "CONFIG.BFP:rrr". Names must
// hold a backslash, because the text is taken from just after the last one. Other events, such as
// a close, add nothing.
void TracePack(int32_t event, const char* name, uint32_t, uint32_t) {
    // This test comes before the early return so that the open of the next pack ends the silence
    // of a sound pack. The 10 characters compared cover DATA\SOUND and leave the rest of the file
    // name free.
    if (event == PACK_TRACE_OPEN) gSoundPack = std::strncmp(name, "DATA\\SOUND", 10) == 0;
    if (gSoundPack) return;
    switch (event) {
    case PACK_TRACE_OPEN:
        gTrace += std::string(gTrace.empty() ? "" : " ") + (std::strrchr(name, '\\') + 1) + ":";
        break;
    case PACK_TRACE_READ:
        gTrace += 'r';
        break;
    case PACK_TRACE_SKIP:
        gTrace += 's';
        break;
    default:
        break;
    }
}

class RaceLoad : public RaceHarness {
protected:
    void TearDown() override {
        // The hook goes first, so that nothing the harness does while tearing down can still reach
        // the trace.
        SetPackTraceHook(nullptr);
        RaceHarness::TearDown();
    }
    // The packs the first frame reads: each pack's name and its reads (r) and skips (s).
    std::string TraceLoad(const RaceSettings& s) {
        Start(s);
        // Start runs before the trace is emptied and the hook set, so packs opened by Start itself
        // stay out of the result. What remains is the load, which the first frame performs.
        gTrace.clear();
        SetPackTraceHook(TracePack);
        Frame();
        SetPackTraceHook(nullptr);
        return gTrace;
    }
};

// Returns an empty string for a count of 0 or less.
std::string Repeat(const std::string& part, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += part;
    return out;
}

// A car's three models: skip to the make's first item, read three.
std::string CarPack(int firstItem) {
    // The space in front matches the one TracePack puts between packs. Each make opens the pack
    // afresh, so the skips count from its first item: CarPack(4) gives " ALLCARS.BFP:ssssrrr".
    // Item 0 is the plate font, so the makes' models start at item 1.
    return " ALLCARS.BFP:" + Repeat("s", firstItem) + "rrr";
}

// Each case runs a whole load and compares its trace as one string, so an item read twice, passed
// over or taken out of order fails the test. The helpers below build the expected strings from the
// parts that differ with detail, circuit and weather.
TEST_F(RaceLoad, PacksAreReadInTheirItemOrder) {
    // Sunny weather, one local player: no sun in time trials, the HUD's two sheets of its nine items
    // (640 in miles, then the second sheet of 640). The loading screen reads its font and the items up
    // to the circuit's picture (circuit 0: item 3, circuit 9: item 10).
    // The effect-quad texture comes from the colour and alpha pictures of the low-image pack; the
    // configuration pack gives AIBIN.DAT, the qualifying times and the English text.
    const std::string config = "CONFIG.BFP:rrr LOADHIGH.BFP:rrrr LOWIMAGE.BFP:rr";
    // The effect pictures: smoke, the dust of the circuit's group, the additive spray, mud, the
    // gravel of the group, five more; then of the six car-light pictures the two for additive
    // blending.
    auto effects = [](int group) {
        // For group 2 this gives r, ssrs, rsr, ssrs, rrrrr, rr and ssss: 23 letters, for items 0
        // to 22. The group picks one of four dust pictures in the first pass and one of four
        // gravel pictures in the second; the spray and mud letters stand between the two.
        std::string s = "r";
        for (int pass = 0; pass < 2; pass++) {
            for (int g = 0; g < 4; g++) s += g == group ? "r" : "s";
            s += pass == 0 ? "rsr" : "";
        }
        return s + "rrrrr" + "rr" + Repeat("s", 4);
    };
    // After the 23 effect items come five reads for two fonts, the gantry and two lamps, nine HUD
    // items, three sun items, seven flares and four closing pictures: 23 + 5 + 9 + 3 + 7 + 4 = 51
    // letters. Without a sun its three items are skipped, but the flares are still read.
    auto image = [&](bool sun, int group = 2) {
        return " IMAGE640.BFP:" + effects(group) + "rrrrr" + "sssssrssr" +
               (sun ? "r" + std::string("r") + "s" + Repeat("r", 7) : "sss" + Repeat("r", 7)) + "rrrr";
    };
    const std::string keep = " HARLKEEP.BFP:rrrr";
    // Of the three items after the TV cameras one is read: the first at detail 3, the second at 1
    // and 2, the third at 0. Detail 3 on an ordinary circuit gives srrrrrssrrrr. At detail 0 the
    // last item has no letter at all, neither read nor skipped, so the string is one shorter.
    auto free = [](int detail, bool bonus) {
        std::string s = detail == 3 ? "s" : "r";
        s += "r";               // track
        s += bonus ? "s" : "r"; // scenery A
        s += "rr";              // scenery B, TV cameras
        s += detail == 3 ? "rss" : detail == 0 ? "ssr" : "srs";
        s += "r" + std::string(bonus ? "ss" : "rr"); // tumbling, tipping, knockable
        s += detail == 0 ? "" : "r";                 // animated
        return s;
    };
    std::string field = " ALLCARS.BFP:r"; // the plate font
    // Cars go in pairs, one make to a pair. The pair of car 4 reads two sets of models, at items 7
    // and 10, which moves the later pairs on by three items: the pair of car 6 starts at 4 + 3 x 3
    // = 13 and that of car 14 at 25.
    for (int a = 0; a < 16; a += 2)
        field += CarPack(a == 4  ? 7
                         : a < 6 ? 1 + 3 * (a / 2)
                                 : 4 + 3 * (a / 2)) +
                 (a == 4 ? CarPack(10) : "");
    // The first player's cockpit, its five models, after the cars.
    const std::string cockpit = " KESTDASX.BFP:rrrrr";
    // Circuit 0's flyers read and its path flyer passed over (circuit 9 passes over both), then the
    // sky of the weather's variant: the sunny one first, the first meeting's cloudy one after one more.
    const std::string horizon = ":rsr", meetingHorizon = ":rssr", bonusHorizon = ":ssr";

    struct Case {
        const char* what;
        int32_t mode, detail, track, champStart;
        std::string expected;
    };
    // Details 0 and 1 end the horizon pack at "rs", as they load no sky. The time trial reads the
    // models at items 1 to 3 three times over instead of going through the field's makes. Circuit
    // 9 belongs to dust group 3 and skips the bonus items in its free pack.
    const Case kCases[] = {
        {"single race, detail 3", SINGLE_RACE, 3, 0, 0,
         config + image(true) + keep + " HARLFREE.BFP:" + free(3, false) + field + cockpit + " HARLHOR.BFP" +
             horizon},
        {"single race, detail 2", SINGLE_RACE, 2, 0, 0,
         config + image(true) + keep + " HARLFREE.BFP:" + free(2, false) + field + cockpit + " HARLHOR.BFP" +
             horizon},
        {"single race, detail 1", SINGLE_RACE, 1, 0, 0,
         config + image(true) + keep + " HARLFREE.BFP:" + free(1, false) + field + cockpit +
             " HARLHOR.BFP:rs"},
        {"single race, detail 0", SINGLE_RACE, 0, 0, 0,
         config + image(true) + keep + " HARLFREE.BFP:" + free(0, false) + field + cockpit +
             " HARLHOR.BFP:rs"},
        {"circuit 9", SINGLE_RACE, 3, 9, 0,
         "CONFIG.BFP:rrr LOADHIGH.BFP:" + Repeat("r", 11) + " LOWIMAGE.BFP:rr" + image(true, 3) +
             " MOSSKEEP.BFP:rrrr MOSSFREE.BFP:" + free(3, true) + field + cockpit + " MOSSHOR.BFP" +
             bonusHorizon},
        {"championship meeting", CHAMPIONSHIP, 3, 0, 0,
         config + image(false) + keep + " HARLFREE.BFP:" + free(3, false) + field + cockpit + " HARLHOR.BFP" +
             meetingHorizon},
        {"time trial", TIME_TRIAL, 3, 0, 0,
         config + image(false) + keep + " HARLFREE.BFP:" + free(3, false) + " ALLCARS.BFP:r" + CarPack(1) +
             CarPack(1) + CarPack(1) + cockpit + " HARLHOR.BFP" + horizon},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nGameMode = c.mode;
        s.nDetail = c.detail;
        s.nTrack = c.track;
        s.bChampStartPending = c.champStart;
        EXPECT_EQ(TraceLoad(s), c.expected) << c.what;
        // Leaving is only a request, so one more frame runs to let the game act on it before the
        // next case starts a race.
        RequestLeaveRace();
        Frame();
    }
}

// Checks the scene nodes of all sixteen cars against the grid slots, on two circuits. The expected
// places are worked out here from the slot table and each driver's grid position, so the test
// holds for whatever order the grid was drawn up in.
TEST_F(RaceLoad, ASingleRaceStandsItsSixteenCarsOnTheGrid) {
    const std::string shots = root + "/shots";
    std::filesystem::create_directories(shots);
    setenv("PLATFORM_SHOTS", shots.c_str(), 1);
    setenv("PLATFORM_SHOT_EVERY", "1", 1);
    for (int32_t track : {0, 1}) {
        RaceSettings s;
        s.nTrack = track;
        Start(s);
        Frames(2);
        ASSERT_EQ(gRaceLoaded, 1) << track;
        EXPECT_EQ(gRace.raceData.nCars, 16);
        for (int32_t car = 0; car < 16; car++) {
            const CarNodes& n = gCarLoader.carNodes[car];
            ASSERT_NE(n.pRoot, nullptr) << car;
            EXPECT_EQ(n.pRoot->nId, 2000) << car;
            // Beside the middle of the slot of the car's grid place.
            const GridSlot& slot = gGridSlots.slots[gDriverRecord[car].nGridPos];
            // A slot is given by two ends in 16.16 fixed point. The height is set to 0 at both, as
            // only x and z are compared. Elements 12 and 14 of the node's matrix are its x and z
            // translation in floats, hence the division by 65536: 0x18000 would be 1.5.
            const int32_t first[3] = {slot.x, 0, slot.z}, second[3] = {slot.x2, 0, slot.z2};
            int32_t at[3];
            PointBesideSegment(at, first, second);
            EXPECT_NEAR(n.pRoot->LocalMatrix[12], float(at[0]) / 65536.0f, 0.01f) << car;
            EXPECT_NEAR(n.pRoot->LocalMatrix[14], float(at[2]) / 65536.0f, 0.01f) << car;
            for (SceneNode* level : n.apDetail) EXPECT_NE(level, nullptr) << car;
            EXPECT_NE(n.pBody, nullptr) << car;
            for (SceneNode* wheel : n.apWheel) EXPECT_NE(wheel, nullptr) << car;
            for (SceneNode* steer : n.apSteer) EXPECT_NE(steer, nullptr) << car;
            EXPECT_EQ(n.nType, car / 2) << car;
        }
        // playerCar leads from player to car and carPlayer back from car to player; -1 there marks
        // a car with no player.
        EXPECT_EQ(gRace.playerCar[0], 0);
        EXPECT_EQ(gRace.carPlayer[0], 0);
        EXPECT_EQ(gRace.carPlayer[1], -1);
        // A single race takes block 24 plus the difficulty, so block 25 shows that the harness's
        // settings ask for difficulty 1.
        EXPECT_EQ(gAiBin.drivers[3].byTeam, 1) << "block 25 of the sample file";
        EXPECT_STREQ(gAiBin.drivers[3].szName, "D25-3");
        RequestLeaveRace();
        Frame();
    }
    // The environment belongs to the whole process, so both variables are removed again to keep
    // later tests from inheriting them.
    unsetenv("PLATFORM_SHOTS");
    unsetenv("PLATFORM_SHOT_EVERY");
}

TEST_F(RaceLoad, TheHalfRateToggleDoublesTheFrameDeltaOutsideADemonstration) {
    struct Case {
        int32_t cheat, demo, doubled;
    };
    // The case without the toggle must stay first: it supplies the plain delta against which the
    // other two are measured.
    const Case kCases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    int32_t plain = 0;
    for (const Case& c : kCases) {
        RaceSettings s;
        s.bAttractDemo = c.demo;
        Start(s);
        // Written after Start and before the frames whose delta is checked, so the toggle is in
        // place when the race runs.
        gpGameInfo->abCheat[17] = c.cheat;
        Frames(4);
        if (!c.cheat) plain = gFrameClock.delta;
        // Deltas are 16.16 fixed point: 0xD555 is 54613, and 54613 / 65536 = 0.8333. The tolerance
        // of 0x100 is about 0.004 of a tick. The next check is exact, so the doubled delta must be
        // twice the measured one, not twice the ideal.
        EXPECT_NEAR(plain, 0xD555, 0x100) << "a frame of 2/60 s is 0.8333 ticks";
        EXPECT_EQ(gFrameClock.delta, c.doubled ? 2 * plain : plain) << c.cheat << c.demo;
        RequestLeaveRace();
        Frame();
    }
}

// The sun of each circuit and weather: its place (drawn at x 32, y 10, z 32 times it), a light of
// 0.8 times the weather's intensity, and the weather's ambient level; the bonus circuit keeps
// (1, 1, 1).
TEST_F(RaceLoad, TheSunByCircuitAndWeather) {
    // A loaded race is needed first, so that the light table and the render state are set up
    // before SetUpSunLight is called by hand.
    Start();
    Frame();
    const int32_t kAt[10][3] = {{50, 100, 75},    {100, 200, -40}, {75, 100, 75},  {-60, 100, -45},
                                {-75, 100, -125}, {50, 100, 75},   {100, 100, 55}, {-175, 200, 110},
                                {-75, 100, 100},  {1, 1, 1}};
    // Each value is the product of two 16.16 numbers that were themselves cut down to integers.
    // For 0.9 that is 58982 x 52428 / 65536 = 47184.9, stored as 47184, where exact arithmetic
    // would give 47185.
    const int32_t kColour[6] = {0, 52428, 47184, 41941, 36699, 26214}; // 0.8 x 0, 1.0, 0.9, 0.8, 0.7, 0.5
    const uint8_t kAmbient[6] = {0, 152, 127, 127, 127, 101};
    // The loop overwrites the running race's circuit and weather, so both are kept here and put
    // back at the end.
    const int32_t track = gpGameInfo->nTrack, weather = gRace.raceData.nRaceWeather;
    for (int32_t circuit = 0; circuit < 10; ++circuit) {
        for (int32_t w = 0; w < 6; ++w) {
            gpGameInfo->nTrack = circuit;
            SetRaceWeather(static_cast<int16_t>(w));
            // SetUpSunLight does not hand back the light it makes. The slots are copied
            // beforehand, and the new light is the one whose slot is filled now and differs from
            // the copy.
            const LightSlot* before[kLightSlots];
            std::memcpy(before, gLightTable.slots, sizeof before);
            SetUpSunLight();
            const LightSlot* made = nullptr;
            for (int32_t k = 0; k < kLightSlots; ++k)
                if (gLightTable.slots[k] && gLightTable.slots[k] != before[k]) made = gLightTable.slots[k];
            ASSERT_NE(made, nullptr) << circuit << " " << w;
            EXPECT_EQ(made->nRed, kColour[w]) << circuit << " " << w;
            EXPECT_EQ(made->nGreen, kColour[w]);
            EXPECT_EQ(made->nBlue, kColour[w]);
            EXPECT_EQ(made->Desc.dltType, D3DLIGHT_DIRECTIONAL) << circuit;
            // The place is 16.16 fixed point after scaling. Circuit 0 has (50, 100, 75), which
            // becomes 50 x 32 = 1600, 100 x 10 = 1000 and 75 x 32 = 2400 whole units.
            EXPECT_EQ(gSunPosition[0], kAt[circuit][0] * 32 * 0x10000) << circuit;
            EXPECT_EQ(gSunPosition[1], kAt[circuit][1] * 10 * 0x10000) << circuit;
            EXPECT_EQ(gSunPosition[2], kAt[circuit][2] * 32 * 0x10000) << circuit;
            EXPECT_EQ(gpRender3DState->byAmbientRed, kAmbient[w]) << w;
            EXPECT_EQ(gpRender3DState->byAmbientAlpha, kAmbient[w]) << w;
            // Gives the slot back in each of the 60 rounds, so the lights do not pile up in the
            // table and the next comparison starts from the race's own lights.
            ReleaseLight(made);
        }
    }
    gpGameInfo->nTrack = track;
    SetRaceWeather(static_cast<int16_t>(weather));
}

TEST_F(RaceLoad, AMirroredChampionshipRacesMirrored) {
    RaceSettings s;
    s.nGameMode = CHAMPIONSHIP;
    s.bChampStartPending = 1;
    Start(s);
    // The championship's kind is set between Start and the first frame, because that frame does
    // the load that reads it. The load turns it into bMirrorView, and the second check shows the
    // setting arriving at the renderer's projection.
    gpGameInfo->nChampKind = 1;
    Frame();
    EXPECT_EQ(gpGameInfo->bMirrorView, 1);
    EXPECT_EQ(gRender3DSettings.projectionMirrored, 1);
}

// The laps depend on the circuit and on whether the championship is full or short: circuit 3 has
// 38 laps in a full one and 12 in a short one. Both the race's data and the game's settings must
// carry the number.
TEST_F(RaceLoad, ChampionshipLapsAndTheShortChampionship) {
    struct Case {
        int32_t track, full, laps;
    };
    const Case kCases[] = {{3, 1, 38}, {3, 0, 12}, {0, 0, 6}, {8, 1, 23}};
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nGameMode = CHAMPIONSHIP;
        Start(s);
        gpGameInfo->ChampInfo.bChampInProgress = 1; // a championship under way keeps its circuit
        gpGameInfo->ChampInfo.nChampTrack = int16_t(c.track);
        gpGameInfo->bFullChamp = c.full;
        Frame();
        EXPECT_EQ(gRace.raceData.nRaceLaps, c.laps) << c.track << c.full;
        EXPECT_EQ(gpGameInfo->nLaps, c.laps);
        RequestLeaveRace();
        Frame();
    }
    // Lap counts are kept for the championship's circuits, numbered from 0 to 8. The bonus
    // circuit, 9, answers -1 just as a number outside the table does.
    for (int32_t track : {-1, 9, 10}) EXPECT_EQ(GetTrackLaps(track), -1) << track;
}

TEST_F(RaceLoad, ADemonstrationRaceHasOnePlayerAndElevenToFifteenLaps) {
    // The lap count of a demonstration is random, so several fixed seeds are tried and the range
    // is checked rather than a value. Two local players are asked for on purpose, to show that the
    // load brings them down to one.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        RaceSettings s;
        s.bAttractDemo = 1;
        s.nLocalPlayers = 2;
        s.nSeed = seed;
        Start(s);
        Frame();
        EXPECT_GE(gRace.raceData.nRaceLaps, 11) << seed;
        EXPECT_LE(gRace.raceData.nRaceLaps, 15) << seed;
        EXPECT_EQ(gpGameInfo->nLocalPlayers, 1);
        EXPECT_EQ(gpGameInfo->bNoQualify, 1);
        EXPECT_EQ(gRace.startPeriod, 359) << "the load's 360, counted down once by the race phase";
        // Make m owns cars 2m and 2m + 1, and the player gets the first of the pair.
        EXPECT_EQ(gRace.playerCar[0], 2 * gpGameInfo->aCarChoice[0].nCar);
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(RaceLoad, OnePlayerOnASpecialVehicleDrivesCarEight) {
    RaceSettings s;
    Start(s);
    // The ordinary makes 0 to 7 fill the sixteen cars by pairs, so vehicle 9 has no pair of its
    // own. It takes over cars 8 and 9, which would otherwise be of type 4, while car 6 keeps its
    // usual type 3. Vehicle 9 is recorded in entry 1 of specialCarPair; entry 0 stays empty.
    gpGameInfo->aCarChoice[0].nCar = 9;
    Frame();
    EXPECT_EQ(gRace.playerCar[0], 8);
    EXPECT_EQ(gCarLoader.specialCarPair[1], 8);
    EXPECT_EQ(gCarLoader.specialCarPair[0], kNoSpecialPair);
    EXPECT_EQ(gCarLoader.carNodes[8].nType, 9);
    EXPECT_EQ(gCarLoader.carNodes[9].nType, 9);
    EXPECT_EQ(gCarLoader.carNodes[6].nType, 3);
    EXPECT_EQ(gRace.carPlayer[8], 0);
}

TEST_F(RaceLoad, AMissingTrackPackIsFatal) {
    // Circuit 1's free pack is deleted before the race starts, and the load in the first frame
    // then stops at it.
    std::filesystem::remove(root + "/cd/DATA/CALDFREE.BFP");
    RaceSettings s;
    s.nTrack = 1;
    Start(s);
    // EXPECT_EXIT runs the frame in a child process, so the exit does not end the test run. The
    // pattern is a regular expression, where a backslash must itself be escaped; the four in the
    // source stand for one in the message.
    EXPECT_EXIT(Frame(), testing::ExitedWithCode(1), "DATA\\\\CALDFREE.BFP is missing or damaged");
}

// A pack short of an item is fatal with its name, and its file is closed before the message: the
// pack's trace shows the close ahead of the box.
void TracePackClose(int32_t event, const char*, uint32_t, uint32_t) {
    // Written to the standard error stream because that is the output EXPECT_EXIT matches its
    // pattern against.
    if (event == PACK_TRACE_CLOSE) std::fprintf(stderr, "pack closed\n");
}

TEST_F(RaceLoad, APackShortOfAnItemIsClosedBeforeItsFatalMessage) {
    // The pack holds a single item of four bytes, so the first NextRacePackItem below succeeds and
    // the second runs out of items.
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/SHORT.BFP", {{"ONLY", {1, 2, 3, 4}}}), 1);
    // Called inside the child process, so the hook it sets goes away with the child and never
    // reaches this process.
    const auto readTwo = [] {
        SetPackTraceHook(TracePackClose);
        OpenRacePack("DATA\\SHORT.BFP", 0);
        NextRacePackItem("DATA\\SHORT.BFP");
        NextRacePackItem("DATA\\SHORT.BFP");
    };
    // The order within the pattern is the point of the test: the trace of the close has to come
    // before the fatal message.
    EXPECT_EXIT(readTwo(), testing::ExitedWithCode(1), "pack closed.*DATA\\\\SHORT.BFP has too few items");
}

// Runs without the harness: gpGameInfo is pointed at a local GameInfo for the length of the test
// and must be put back before that goes out of scope. The other tests here that set up their own
// GameInfo do the same.
TEST(RaceTables, PlayerCarsByMake) {
    GameInfo info{};
    SetDefaultGameInfo(&info);
    GameInfo* saved = gpGameInfo;
    gpGameInfo = &info;
    struct Case {
        int32_t mode, players;
        std::vector<int32_t> makes;
        std::vector<int8_t> cars;
    };
    // Two players on make 3 get cars 6 and 7. A pair has no third car, so three players on make 1
    // get 2, 3 and 3. A time trial gives its player car 0 whatever the make.
    const Case kCases[] = {
        {SINGLE_RACE, 1, {3}, {6}},
        {SINGLE_RACE, 2, {3, 3}, {6, 7}},
        {SINGLE_RACE, 3, {1, 1, 1}, {2, 3, 3}},
        {SINGLE_RACE, 2, {0, 8}, {0, 5}}, // a special vehicle keeps its previous entry
        {TIME_TRIAL, 1, {5}, {0}},
    };
    for (const Case& c : kCases) {
        info.nGameMode = c.mode;
        info.nLocalPlayers = c.players;
        for (size_t p = 0; p < c.makes.size(); p++) info.aCarChoice[p].nCar = c.makes[p];
        // Plants a known car for the second player before the assignment; the case with vehicle 8
        // then expects this 5 to be left alone.
        SetPlayerCar(1, 5);
        AssignPlayerCars();
        for (size_t p = 0; p < c.cars.size(); p++)
            EXPECT_EQ(gRace.playerCar[p], c.cars[p]) << c.mode << " " << p;
    }
    gpGameInfo = saved;
}

TEST(RaceTables, DetailLevels) {
    GameInfo info{};
    GameInfo* saved = gpGameInfo;
    gpGameInfo = &info;
    struct Case {
        int32_t detail;
        RaceDetailLimits limits;
    };
    // The order of the rows matters: level 7 is unknown to SetDetailLevel and leaves the limits as
    // they are, so its row expects the values of level 3 set just before it. Distances are 16.16
    // fixed point, and the largest, 1600 << 16, still fits in 32 bits.
    const Case kCases[] = {
        {0, {150 << 16, 25 << 16, 400 << 16, 0, 5, 0}},   {1, {150 << 16, 25 << 16, 400 << 16, 0, 5, 0}},
        {2, {200 << 16, 196 << 16, 784 << 16, 1, 5, 1}},  {3, {250 << 16, 400 << 16, 1600 << 16, 4, 5, 1}},
        {7, {250 << 16, 400 << 16, 1600 << 16, 4, 5, 1}}, // changes nothing
    };
    for (const Case& c : kCases) {
        info.nDetail = c.detail;
        SetDetailLevel();
        const RaceDetailLimits& d = GetRaceDetailLimits();
        EXPECT_EQ(d.nFarDistance, c.limits.nFarDistance) << c.detail;
        EXPECT_EQ(d.nNearCarDistance2, c.limits.nNearCarDistance2) << c.detail;
        EXPECT_EQ(d.nFarCarDistance2, c.limits.nFarCarDistance2) << c.detail;
        EXPECT_EQ(d.nHighDetailCars, c.limits.nHighDetailCars) << c.detail;
        EXPECT_EQ(d.bSky, c.limits.bSky) << c.detail;
    }
    gpGameInfo = saved;
}

TEST(RaceTables, BrakingDistances) {
    BuildBrakingTable();
    EXPECT_EQ(gBrakingTable[0], 0);
    // Entries are 16.16 fixed point, so the tolerance of 0.001 is about 65 of their steps. They
    // grow faster than the index: from entry 20 to entry 120, six times as far, the value rises
    // from 6.168 to 79.058, nearly thirteen times.
    EXPECT_NEAR(gBrakingTable[20] / 65536.0, 6.168, 0.001);
    EXPECT_NEAR(gBrakingTable[70] / 65536.0, 30.584, 0.001);
    EXPECT_NEAR(gBrakingTable[120] / 65536.0, 79.058, 0.001);
    EXPECT_NEAR(gBrakingTable[236] / 65536.0, 237.100, 0.001);
}

TEST(RaceTables, TrackPackNames) {
    EXPECT_STREQ(GetKeepPackName(0), "DATA\\HARLKEEP.BFP");
    EXPECT_STREQ(GetFreePackName(5), "DATA\\HARSFREE.BFP");
    EXPECT_STREQ(GetHorizonPackName(9), "DATA\\MOSSHOR.BFP");
    EXPECT_STREQ(GetTrackFolderName(7), "BALLANTO\\");
    // A number outside 0 to 9 gives back a text with that number in it instead of a null pointer,
    // so a caller that prints or opens the name shows what went wrong.
    EXPECT_STREQ(GetKeepPackName(10), "bad track number=10");
    EXPECT_STREQ(GetHorizonPackName(-1), "bad track number=-1");
}

TEST(AiBin, TheBlockOfTheRace) {
    GameInfo info{};
    GameInfo* saved = gpGameInfo;
    gpGameInfo = &info;
    struct Case {
        int32_t mode, difficulty, champRace, block;
    };
    // A single race uses 24 plus the difficulty and takes no notice of nChampRace. A championship
    // uses the number of its race. Time trials and linked races use block 26, the one a single
    // race takes at difficulty 2.
    const Case kCases[] = {{SINGLE_RACE, 0, 5, 24}, {SINGLE_RACE, 1, 5, 25}, {SINGLE_RACE, 2, 5, 26},
                           {CHAMPIONSHIP, 0, 7, 7}, {TIME_TRIAL, 0, 5, 26},  {LINK_UP, 1, 5, 26}};
    for (const Case& c : kCases) {
        info.nGameMode = c.mode;
        info.nDifficulty = c.difficulty;
        info.nChampRace = c.champRace;
        EXPECT_EQ(ChooseAiBinBlock(), c.block) << c.mode << c.difficulty;
    }
    gpGameInfo = saved;
}

TEST(AiBin, ValuesAreLoadedRefusedOrBroughtWithinTheFormat) {
    // spoil changes the sample before it is encoded, and refused says whether ReadAiBin must
    // answer with a fault text instead of null. check looks at the loaded gAiBin and may be null
    // where the answer alone is tested. Both are plain function pointers, so the lambdas below
    // cannot capture anything.
    struct Case {
        const char* what;
        void (*spoil)(AiBinImage&);
        bool refused;
        int32_t block, weather;
        void (*check)();
    };
    // Faults are handled in three ways. An index that would lead outside a table, such as team 10
    // or class 9, is refused, but only in the block asked for. A value that can be repaired is
    // brought into range: a launch range of 0 becomes 1, and a 16-letter name keeps 15 letters and
    // its end. A block number past 26 loads no drivers and is not an error.
    const Case kCases[] = {
        {"the sample", [](AiBinImage&) {}, false, 26, 1,
         [] {
             EXPECT_STREQ(gAiBin.drivers[15].szName, "D26-15");
             EXPECT_EQ(gAiBin.drivers[15].byTeam, 7);
             EXPECT_EQ(gAiBin.minusCount, 20);
             EXPECT_EQ(gAiBin.offsetTable[20], 100);
             EXPECT_STREQ(gAiBin.teamNames[5], "Takari");
             EXPECT_EQ(gAiBin.speedBias, 0);
             EXPECT_EQ(gAiBin.grip, 0x1EB8);
         }},
        {"rain", [](AiBinImage&) {}, false, 26, 3,
         [] {
             // Rain and snow share one pair of values. A storm goes further, with half their grip,
             // 0x0800 against 0x1000, and a larger speed bias; cloud is the same as sun.
             EXPECT_EQ(gAiBin.speedBias, 0x1800);
             EXPECT_EQ(gAiBin.grip, 0x1000);
         }},
        {"snow", [](AiBinImage&) {}, false, 26, 4,
         [] {
             EXPECT_EQ(gAiBin.speedBias, 0x1800);
             EXPECT_EQ(gAiBin.grip, 0x1000);
         }},
        {"storm", [](AiBinImage&) {}, false, 26, 5,
         [] {
             EXPECT_EQ(gAiBin.speedBias, 0x2800);
             EXPECT_EQ(gAiBin.grip, 0x0800);
         }},
        {"cloud", [](AiBinImage&) {}, false, 26, 2,
         [] {
             EXPECT_EQ(gAiBin.speedBias, 0);
             EXPECT_EQ(gAiBin.grip, 0x1EB8);
         }},
        {"a team past the names", [](AiBinImage& a) { a.blocks[26][4].team = 10; }, true, 26, 1, nullptr},
        {"a team in another block", [](AiBinImage& a) { a.blocks[3][4].team = 10; }, false, 26, 1, nullptr},
        {"a class past 8", [](AiBinImage& a) { a.blocks[26][0].qualifyingClass = 9; }, true, 26, 1, nullptr},
        {"a launch range of 0", [](AiBinImage& a) { a.blocks[26][2].launchRange = 0; }, false, 26, 1,
         [] { EXPECT_EQ(gAiBin.drivers[2].byLaunchRange, 1); }},
        {"a name without its end", [](AiBinImage& a) { a.blocks[26][1].name = "ABCDEFGHIJKLMNOP"; }, false,
         26, 1, [] { EXPECT_STREQ(gAiBin.drivers[1].szName, "ABCDEFGHIJKLMNO"); }},
        {"a team name without its end", [](AiBinImage& a) { a.teams[0] = "ABCDEFGHIJ"; }, false, 26, 1,
         [] { EXPECT_STREQ(gAiBin.teamNames[0], "ABCDEFGHI"); }},
        {"a negative table length", [](AiBinImage& a) { a.storedLengths[0] = 0x1F0; }, false, 26, 1,
         [] { EXPECT_EQ(gAiBin.minusCount, 0); }},
        {"a table longer than 100", [](AiBinImage& a) { a.plus.assign(120, 3); }, false, 26, 1,
         [] {
             // The count is cut to 100, but the reader still has to step over the 120 entries
             // stored. Had it moved on by 100, the next table would begin with one of the 20
             // leftover 3s instead of -100.
             EXPECT_EQ(gAiBin.plusCount, 100);
             EXPECT_EQ(gAiBin.offsetTable[0], -100) << "the next table starts after all 120";
         }},
        {"tables past the item", [](AiBinImage& a) { a.storedLengths[2] = 100; }, true, 26, 1, nullptr},
        {"a block past 26", [](AiBinImage& a) { a.blocks[0][0].name = "X"; }, false, 27, 1,
         [] { EXPECT_STREQ(gAiBin.drivers[0].szName, "D26-0") << "the previous entries stay"; }},
    };
    for (const Case& c : kCases) {
        // The untouched sample is loaded before each case, so that values left by the case before
        // cannot satisfy a check. The case of block 27 depends on it: the names it expects to
        // survive are those of this load.
        const std::vector<uint8_t> good = EncodeAiBin(SampleAiBin());
        ASSERT_EQ(ReadAiBin(good.data(), good.size(), 26, 1), nullptr);
        AiBinImage image = SampleAiBin();
        c.spoil(image);
        const std::vector<uint8_t> bytes = EncodeAiBin(image);
        const char* fault = ReadAiBin(bytes.data(), bytes.size(), c.block, c.weather);
        EXPECT_EQ(fault != nullptr, c.refused) << c.what << ": " << (fault ? fault : "");
        if (c.check) {
            SCOPED_TRACE(c.what);
            c.check();
        }
    }
    const std::vector<uint8_t> bytes = EncodeAiBin(SampleAiBin());
    // The bytes are intact and only the length passed is too small, so the refusal must come from
    // the length.
    EXPECT_NE(ReadAiBin(bytes.data(), 17415, 26, 1), nullptr) << "shorter than the fixed part";
    EXPECT_NE(ReadAiBin(nullptr, 0, 26, 1), nullptr);
}

TEST(AiBin, PlayerNamesTakeTheCarsOfPlayersWithTheToggle) {
    GameInfo info{};
    SetDefaultGameInfo(&info);
    GameInfo* saved = gpGameInfo;
    gpGameInfo = &info;
    std::strcpy(info.aszPlayerName[0], "ANNA");
    std::strcpy(info.aszPlayerName[1], "BEN");
    // Car 6 goes to player 1 and car 2 to player 0, against the players' order, so a copy that
    // used the player's number in place of the car's would put the names on the wrong drivers.
    SetAllCarPlayers(-1);
    SetCarPlayer(6, 1);
    SetCarPlayer(2, 0);
    for (int32_t cheat : {0, 1}) {
        // The names are read from the sample again in each round, so the copy starts from the
        // file's own names. With the toggle off they must stay, and car 3, which has no player,
        // keeps its name in both rounds.
        const std::vector<uint8_t> bytes = EncodeAiBin(SampleAiBin());
        ASSERT_EQ(ReadAiBin(bytes.data(), bytes.size(), 26, 1), nullptr);
        info.abCheat[11] = cheat;
        CopyPlayerNames();
        EXPECT_STREQ(gAiBin.drivers[2].szName, cheat ? "ANNA" : "D26-2");
        EXPECT_STREQ(gAiBin.drivers[6].szName, cheat ? "BEN" : "D26-6") << "car order, not player order";
        EXPECT_STREQ(gAiBin.drivers[3].szName, "D26-3");
    }
    gpGameInfo = saved;
}

// The image pack's fonts and start-light pictures reach their owners from the sample disc: the
// main font keeps its space and takes lines 24 high on a 512-wide screen, and on the software
// device the second font is decoded with its bright and dim materials.
class ImagePack : public RaceLoad {
protected:
    // The first three describe the machine. The rest are expected results: the main font's space
    // width and line height, and the width of the first lamp's texture.
    struct Case {
        int w, h, hardware;
        int space, lineHeight, lamp;
    };
    // One driver, a 3D card or not, with the race's mode in 16 bits.
    void Configure(int w, int h, int hardware) {
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = hardware;
        // The 640x480 mode in 8 bits is offered next to the race's 16-bit one because the software
        // device runs on a palettised display.
        PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
        PlatformAddDisplayMode(m.aDrivers[0], w, h, 16, {60});
        PlatformDDrawConfigure(m);
    }
    void Check(const Case& c) {
        Configure(c.w, c.h, c.hardware);
        // gFonts outlives a race, so a two-tone font left by an earlier test could be mistaken for
        // one made by this load.
        ForgetTwoToneFont();
        Start();
        Frame();
        ASSERT_EQ(gpDisplayState->nWidth, c.w);
        ASSERT_NE(gRaceFontMain, nullptr) << c.w;
        ASSERT_NE(gRaceFontSecond, nullptr) << c.w;
        EXPECT_NE(gRaceFontMain->pTexture, nullptr) << c.w;
        EXPECT_EQ(gRaceFontMain->Header.nSpaceWidth, c.space) << c.w;
        EXPECT_EQ(gRaceFontMain->Header.nLineHeight, c.lineHeight) << c.w;
        ASSERT_NE(gStartGantryTexture, nullptr) << c.w;
        ASSERT_NE(gStartLampTextureA, nullptr) << c.w;
        ASSERT_NE(gStartLampTextureB, nullptr) << c.w;
        EXPECT_EQ(gStartLampTextureA->pTextureSurface->Rect.width, c.lamp) << c.w;
        EXPECT_NE(gStartLampTextureA, gStartLampTextureB);
        if (c.hardware) {
            EXPECT_EQ(gFonts.twoTone.texture, nullptr) << c.w << ": one material on hardware";
        } else {
            EXPECT_EQ(gFonts.twoTone.texture, gRaceFontSecond->pTexture) << c.w;
            EXPECT_NE(gFonts.twoTone.bright, nullptr) << c.w;
            EXPECT_NE(gFonts.twoTone.dim, nullptr) << c.w;
        }
        EXPECT_EQ(gFonts.twoToneFontNext, 0) << "only the second font is two-tone";
        RequestLeaveRace();
        Frame();
    }
};

TEST_F(ImagePack, At640OnHardware) {
    Check({640, 480, 1, 8, 16, 32});
}
// The 512-wide display's main font keeps its space and takes lines 24 high, closer than written.
TEST_F(ImagePack, At512TheMainFontsLinesAre24High) {
    // The space width and the lamp size equal those at 640, as both widths take their pictures
    // from the same pack. Just the line height changes, from 16 to 24.
    Check({512, 384, 1, 8, 24, 32});
}
TEST_F(ImagePack, OnSoftwareTheSecondFontHasTwoMaterials) {
    Check({640, 480, 0, 8, 16, 32});
}

// A pack of its own in place of the disc's: 51 pictures, each with a colour of its own at palette
// entry 1, and one more after them that nothing may read. The 3D card offers palettised textures (and
// 4:4:4:4 for the sun's alpha), so that each texture shows the palette it was made with, as the
// software device's do.
class TaggedImagePack : public ImagePack {
protected:
    static constexpr int kItems = 51;
    // Places of the items in the pack: effects 0 to 22, fonts 23 and 24, gantry 25, lamps 26 and
    // 27. The HUD's nine follow as 28 to 36, the sun's three as 37 to 39, the flares as 40 to 46
    // and the last four pictures as 47 to 50. WritePack must add them in this order.
    static constexpr int kFontA = 23, kFontB = 24, kGantry = 25, kLampA = 26, kLampB = 27;
    static constexpr int kSunColour = 37, kSunPlain = 39, kFirstFlare = 40;

    // Each item's colour, told apart in four bits a channel.
    static uint32_t Tag(int item) {
        // The low digit of the item goes to red and the high digit to green, each moved to the
        // middle of a four-bit step, so storing it in four bits loses nothing of the number. Item
        // 37 is 2 x 16 + 5, which gives 0x5828A8.
        return uint32_t(item % 16 * 16 + 8) << 16 | uint32_t(item / 16 * 16 + 8) << 8 | 0xA8;
    }
    void WritePack(const char* pack, int cell) {
        std::vector<BfpItem> items;
        auto picture = [&](int side) {
            // The number of items so far is the number of the new one, so the tag has to be worked
            // out before the picture is added. The checks of colour 0 and 1 make sure that palette
            // entry 1 is in use.
            const int item = int(items.size());
            items.push_back({"ITEM" + std::to_string(item),
                             EncodeBmp(MakeBmpPicture(side, side, 8, {0x000000, Tag(item)},
                                                      [](int x, int y) { return uint32_t((x + y) & 1); }))});
        };
        auto font = [&](int glyphs) {
            FontSpec f = SampleFont(glyphs, true);
            f.picture.palette[1] = Tag(int(items.size()));
            items.push_back({"FONT", EncodeFontFile(f)});
        };
        for (int i = 0; i < 23; i++) picture(16);
        font(cell);
        // The second font is made in another size, 10 against 16 in the large pack and 6 against 8
        // in the small one, so that the two fonts' measures cannot be confused.
        font(cell / 2 + 2);
        BmpPicture gantry = SampleGantry();
        gantry.palette[1] = Tag(kGantry);
        items.push_back({"GANTRY", EncodeBmp(gantry)});
        for (int item : {kLampA, kLampB})
            items.push_back({"LAMP", EncodeBmp(SampleLamp(2 * cell, Tag(item)))});
        while (items.size() < size_t(kSunColour)) picture(32);
        // The sun's colour (24 bits) and alpha pictures, then its plain picture.
        const BmpAlphaPair sun = EncodeBmpAlphaPair(64, 64, std::vector<uint32_t>(64 * 64, Tag(kSunColour)),
                                                    std::vector<uint8_t>(64 * 64, 0x80));
        items.push_back({"SUN", sun.colour});
        items.push_back({"SUNALPHA", sun.alpha});
        while (items.size() < size_t(kItems)) picture(int(items.size()) == kSunPlain ? 64 : 32);
        picture(32); // never read
        ASSERT_EQ(WriteBfpPack(root, pack, items), 1);
    }
    // The 3D card's device with palettised and 4:4:4:4 textures, blending one and inverse source
    // colour or not.
    static void OfferPalettisedCard(int additive) {
        PlatformD3DProfile hal = PlatformD3DHalProfile();
        hal.nFormats = 2;
        hal.aFormats[0] = PlatformD3DTextureFormat(0, 0, 0, 0);
        hal.aFormats[1] = PlatformD3DTextureFormat(4, 4, 4, 4);
        // Taking this one ability from the card is what makes the load choose the pictures for
        // plain blending; the rest of the profile stays the same.
        if (!additive) hal.Hw.dpcTriCaps.dwDestBlendCaps &= ~DWORD(D3DPBLENDCAPS_INVSRCCOLOR);
        const PlatformD3DProfile profiles[2] = {hal, PlatformD3DRampProfile()};
        PlatformD3DSetProfiles(profiles, 2);
    }
    // The texture holds the palette of its index, which the item's own colours filled; on an 8-bit
    // display (the software device's) a palette of the item's own colours.
    static void ExpectPalette(const TextureEntry* texture, int palette, int item) {
        // These assertions end the helper alone, so the calling test carries on with its other
        // textures.
        ASSERT_NE(texture, nullptr) << "item " << item;
        PlatformSurfaceView v;
        ASSERT_EQ(PlatformGetSurfaceView(texture->pTextureSurface->pSurface, &v), 1) << "item " << item;
        ASSERT_NE(v.pPalette, nullptr) << "item " << item;
        if (gpDisplayState->nBitsPerPixel == 8) {
            PALETTEENTRY e{};
            v.pPalette->GetEntries(0, 1, 1, &e);
            EXPECT_EQ(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue, Tag(item))
                << "item " << item;
            return;
        }
        // Selecting a palette is the way to look at it, and it changes the current selection. Two
        // things are checked: that the texture uses this very palette object, and that the palette
        // was filled from the expected item.
        SelectTexturePalette(palette);
        const TexturePalette* p = GetSelectedTexturePalette();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(v.pPalette, p->pPalette) << "item " << item << " with palette " << palette;
        const PALETTEENTRY& e = p->aEntries[1];
        EXPECT_EQ(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue, Tag(item))
            << "palette " << palette << " filled by item " << item;
    }
    // The trace of the image pack in the load: a letter an item, r read and s skipped.
    static std::string ImageItems(const std::string& trace) {
        // The space in front keeps LOWIMAGE.BFP, which is read earlier, from matching. If the
        // image pack is the last in the trace, the search for the next space fails and substr
        // takes everything to the end.
        const size_t at = trace.find(" IMAGE");
        if (at == std::string::npos) return "";
        const size_t from = trace.find(':', at) + 1;
        return trace.substr(from, trace.find(' ', from) - from);
    }
};

TEST_F(TaggedImagePack, EachItemReachesItsOwnerWithItsPalette) {
    struct Case {
        const char* what;
        int w, h, hardware, additive;
        int32_t mode, players, language;
        bool sun;
    };
    const Case kCases[] = {
        {"640, sunny, additive, miles", 640, 480, 1, 1, SINGLE_RACE, 1, 0, true},
        {"640, sunny, no additive blend, kilometres", 640, 480, 1, 0, SINGLE_RACE, 1, 1, true},
        {"512, sunny, additive", 512, 384, 1, 1, SINGLE_RACE, 1, 1, true},
        {"320, sunny, additive", 320, 240, 1, 1, SINGLE_RACE, 1, 0, true},
        {"software: no additive blend", 640, 480, 0, 1, SINGLE_RACE, 1, 0, true},
        {"time trial: never sunny", 640, 480, 1, 1, TIME_TRIAL, 1, 0, false},
        {"two players: not sunny", 640, 480, 1, 1, SINGLE_RACE, 2, 1, false},
        {"no HUD", 640, 480, 1, 1, SINGLE_RACE, 0, 0, true},
    };
    // Indexed by whether the display is 320 wide: the large pack serves 640 and 512, the small one
    // 320.
    const int cell[2] = {16, 8};
    WritePack("cd/DATA/IMAGE640.BFP", cell[0]);
    WritePack("cd/DATA/IMAGE320.BFP", cell[1]);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The card, the device cache and the machine are all settled before TraceLoad starts the
        // race, so each case chooses its device anew and not from what the previous case left.
        OfferPalettisedCard(c.additive);
        ResetDisplayDeviceCache();
        Configure(c.w, c.h, c.hardware);
        // The lambda holds a reference to this round's case, so it is cleared before the round
        // ends.
        beforeRace = [&c](GameInfo* info) {
            info->nLanguage = c.language;
            SetLanguage(c.language); // as the front end's language page does
            info->nLocalPlayers = c.players;
        };
        RaceSettings s;
        s.nGameMode = c.mode;
        s.nLocalPlayers = c.players;
        const std::string items = ImageItems(TraceLoad(s));
        ASSERT_EQ(gpDisplayState->nWidth, c.w);
        const bool additive = c.sun && c.hardware && c.additive;
        EXPECT_EQ(gCanBlendAdditive, c.hardware && c.additive);
        // Exactly 51 letters: the extra item at the end of the pack is neither read nor skipped.
        EXPECT_EQ(items.size(), size_t(kItems)) << items;
        // The HUD reads one of its six main sheets, by width and units, and the width's second sheet
        // but on 320.
        std::string hud(9, 's');
        // Each width has two main sheets, kilometres first and miles second, then come the widths'
        // second sheets. At 640 in miles these are 2 x 2 + 1 = 5 and 6 + 2 = 8, or sssssrssr; at
        // 512 in kilometres 2 and 7, or ssrssssrs. With no player all nine are skipped.
        const int res = c.w <= 320 ? 0 : c.w <= 512 ? 1 : 2;
        if (c.players >= 1) {
            hud[size_t(res * 2 + (c.language == 0 ? 1 : 0))] = 'r';
            if (res != 0) hud[size_t(6 + res)] = 'r';
        }
        // The effect pictures of circuit 0's group and the device's spray; the car lights' two pictures
        // for additive blending, else their two colour and alpha pairs.
        const bool blend = c.hardware && c.additive;
        const std::string effects = std::string("r") + "ssrs" + (blend ? "rs" : "sr") + "r" + "ssrs" +
                                    "rrrrr" + (blend ? "rrssss" : "ssrrrr");
        EXPECT_EQ(items, effects + "rrrrr" + hud +
                             (!c.sun     ? "sss"
                              : additive ? "rrs"
                                         : "ssr") +
                             std::string(7, 'r') + "rrrr");
        EXPECT_EQ(Calls("InitRaceHud"), c.players >= 1 ? 1 : 0) << "the HUD reads its own nine items";

        ASSERT_NE(gRaceFontMain, nullptr);
        ASSERT_NE(gRaceFontSecond, nullptr);
        ExpectPalette(gRaceFontMain->pTexture, 18, kFontA);
        ExpectPalette(gRaceFontSecond->pTexture, 19, kFontB);
        EXPECT_EQ(gRaceFontMain->Header.nSpaceWidth, cell[c.w == 320] / 2) << "as written";
        EXPECT_EQ(gRaceFontMain->Header.nLineHeight, c.w == 512 ? 24 : cell[c.w == 320]);
        EXPECT_EQ(gRaceFontSecond->Header.nSpaceWidth, (cell[c.w == 320] / 2 + 2) / 2) << "as written";
        EXPECT_EQ(gFonts.twoTone.texture, c.hardware ? nullptr : gRaceFontSecond->pTexture)
            << "font B's two materials on software only";
        // The item numbers follow from the skips. Smoke is item 0, dust takes 1 to 4, so group 2
        // is item 3; the two sprays are 5 and 6 and mud is 7. Gravel takes 8 to 11, which makes
        // group 2 item 10. The palettes of the two animal pictures run against their item order.
        ExpectPalette(gEffectImages[EFFECT_SMOKE], 23, 0);
        ExpectPalette(gEffectImages[EFFECT_DUST], 24, 3);
        ExpectPalette(gEffectImages[EFFECT_SPRAY], 25, c.hardware && c.additive ? 5 : 6);
        ExpectPalette(gEffectImages[EFFECT_GRAVEL], 27, 10);
        ExpectPalette(gEffectImages[EFFECT_ANIMAL_A], 31, 14);
        ExpectPalette(gEffectImages[EFFECT_ANIMAL_B], 30, 15);
        ExpectPalette(gEffectImages[EFFECT_BANG], 32, 16);
        ExpectPalette(gStartGantryTexture, 20, kGantry);
        ExpectPalette(gStartLampTextureA, 21, kLampA);
        ExpectPalette(gStartLampTextureB, 22, kLampB);
        // The seven flare pictures are read from the pack in this case too, as the trace above
        // expects, but without a sun no textures are made from them.
        if (!c.sun) {
            EXPECT_EQ(gSunTexture, nullptr);
            for (TextureEntry* flare : gFlareTextures) EXPECT_EQ(flare, nullptr);
        } else if (additive) {
            // The colour picture and its alpha as one 64x64 alpha texture, in the colour of the first.
            ASSERT_NE(gSunTexture, nullptr);
            PlatformSurfaceView v;
            ASSERT_EQ(PlatformGetSurfaceView(gSunTexture->pTextureSurface->pSurface, &v), 1);
            EXPECT_EQ(v.nWidth, 64);
            EXPECT_EQ(v.pPalette, nullptr);
            uint16_t texel;
            std::memcpy(&texel, v.pPixels, 2);
            const uint32_t tag = Tag(kSunColour);
            // Four bits each of alpha, red, green and blue. The alpha 0x80 gives 0x8000, and the
            // tag 0x5828A8 gives 0x500, 0x20 and 0xA, so the texel is 0x852A.
            EXPECT_EQ(texel, 0x8000 | (tag >> 12 & 0xF00) | (tag >> 8 & 0xF0) | (tag >> 4 & 0xF));
        } else {
            ExpectPalette(gSunTexture, 35, kSunPlain);
        }
        if (c.sun)
            for (int i = 0; i < 7; i++) ExpectPalette(gFlareTextures[i], 36 + i, kFirstFlare + i);
        // The last four items: the images of stage results 3, 2, 1 and 0.
        const int kRewardPalettes[4] = {44, 45, 46, 43};
        // The pictures are stored from the best result's index down: item 47 goes to entry 3 and
        // item 50 to entry 0. The palette of entry 0 is numbered before the others, which is why
        // 43 stands last.
        for (int i = 0; i < 4; i++)
            ExpectPalette(gSceneKept.rewardImages[3 - i], kRewardPalettes[i], kItems - 4 + i);

        // The start lights draw the pack's gantry twice and its first lamp three times.
        if (c.mode != TIME_TRIAL) {
            SetTrafficLightState(2);
            // Emptied just before the frame, so the counts below belong to one frame with the
            // lights in state 2.
            PlatformD3DClearTrace();
            Frame();
            auto draws = [](const TextureEntry* t) {
                // The space after the handle is part of the search; without it texture 1 would
                // also be counted in the draws of texture 12.
                return PlatformD3DTraceCountOf(
                    ("DrawPrimitive 5 3 4 tex=" + std::to_string(t->hTexture) + " ").c_str());
            };
            EXPECT_EQ(draws(gStartGantryTexture), 2);
            EXPECT_EQ(draws(gStartLampTextureA), 3);
            EXPECT_EQ(draws(gStartLampTextureB), 0);
        }
        beforeRace = nullptr;
        RequestLeaveRace();
        Frame();
        // Leaving for the front end gives up the race's heap, so the pointers into it must be null
        // afterwards. The next case also relies on this when it expects no sun textures.
        ReturnToFrontEnd();
        EXPECT_EQ(gRaceFontMain, nullptr) << "forgotten with the race's heap";
        EXPECT_EQ(gStartGantryTexture, nullptr);
        EXPECT_EQ(gFlareTextures[6], nullptr);
    }
}

} // namespace
