// Walls in a race on the sample disc, through the track's grid cells and the physics step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/damage.h"
#include "game/race/state/racestate.h"
#include "platform/sound.h"
#include "tools/makedisc/wavwriter.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

using WallRace = RaceHarness;

TEST_F(WallRace, ACarRolledIntoTheOvalsWallStopsAtItAndIsDamaged) {
    Start();
    Frames(3);
    ASSERT_EQ(gRaceLoaded, 1);
    // The player's car across the first straight at 1.0 a tick toward its outer wall at z = -135.
    CarBody& b = gCarBody[0];
    constexpr int32_t kWall = -135 * 0x10000;
    PlaceCarOnTrack(gCarLoader.carNodes[0].pRoot, &b, &gCarDrivetrain[0], 0x10000, 1024, 0, -131 * 0x10000);
    ASSERT_LT(b.vVelocity[2], -0xF000);
    recorder.Clear();
    int32_t hitAt = -1;
    for (int32_t frame = 0; frame < 20; ++frame) {
        Frame();
        if (b.bSceneryHitA && hitAt < 0) hitAt = frame;
        // Nothing of the car gets through; the turn after the push may lean a corner in by a hair.
        for (const auto& corner : b.avCorner) EXPECT_GE(corner[2], kWall - 0x400) << frame;
    }
    ASSERT_GE(hitAt, 0);
    EXPECT_LE(hitAt, 3);
    EXPECT_GE(b.vVelocity[2], 0); // bounced, not driven on
    // A hard wall hit head-on: the nose's panels broke and an impact sounded.
    EXPECT_GE(gDamageRows.panelDamage[3][0], 2);
    bool impact = false;
    for (int32_t i = 0; i < recorder.Size(); ++i) {
        const RecordedCall* call = recorder.Call(i);
        impact =
            impact || (std::string(call->pszOp) == "PlayPositionalSound" && call->anArg[0] == SND_IMPACT);
    }
    EXPECT_TRUE(impact);
}

} // namespace

// A car run at the wall at a slant, heard: the sound stand-in's trace on PLATFORM_LOG and its voices.
// On the chase camera (near outside: 0xA666 for the player's own crash) the nose hits first: a
// windscreen crack (SCREEN1, 37, of the two the random numbers pick from) and a collision (COLLIS5,
// 29); the grinding along the wall loops SCRAPE1 (50) until the car comes off it, and the car's tail
// swipes the wall once more as it leaves (SWIPE2, 34). A sample on the disc is known by its length:
// 22050 / 20 + its id (but the engines' idle LO, longer); the engines' five loops and the two other
// cars' engines hold voices 0-6.
TEST_F(WallRace, TheWallIsHeardInTheSoundLog) {
    const std::string log = root + "/sound.log";
    setenv("PLATFORM_LOG", log.c_str(), 1);
    Start();
    Frames(3);
    CarBody& b = gCarBody[0];
    PlaceCarOnTrack(gCarLoader.carNodes[0].pRoot, &b, &gCarDrivetrain[0], 0x10000, 1200, 0, -131 * 0x10000);
    for (int32_t frame = 0; frame < 40; ++frame) Frame();
    unsetenv("PLATFORM_LOG");
    ASSERT_EQ(gRaceLoaded, 1);
    std::vector<std::string> heard;
    std::ifstream in(log);
    // The engines' loops (samples 0-24) play throughout, and the tyres' skid loops (39-49) as the car
    // slides; the wall's sounds are the rest.
    std::vector<long> idles;
    const std::vector<std::vector<uint8_t>> dry = RaceSampleImages(false, false);
    for (int id = 0; id < kEngineSamples; ++id) {
        const std::vector<uint8_t>& w = dry[size_t(id)];
        if (IsEngineIdle(id)) idles.push_back(long(w[40] | w[41] << 8 | w[42] << 16 | uint32_t(w[43]) << 24));
    }
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" bytes ");
        const long bytes = at == std::string::npos ? 0 : std::stol(line.substr(at + 7));
        bool engine = bytes >= long(22050 / 20) && bytes < long(22050 / 20 + 25);
        for (long idle : idles) engine = engine || bytes == idle;
        const bool skid = bytes >= long(22050 / 20 + 39) && bytes <= long(22050 / 20 + 49);
        if (line.rfind("sound:", 0) == 0 && !engine && !skid) heard.push_back(line);
    }
    const std::vector<std::string> expect = {
        "sound: 133 ms voice 7 start bytes 1139 loop 1 volume 49 pan 90 rate 22050",
        "sound: 133 ms voice 8 start bytes 1131 loop 1 volume 64 pan 90 rate 22050",
        "sound: 133 ms voice 9 start bytes 1152 loop 0 volume 28 pan 90 rate 22050",
        "sound: 166 ms voice 9 stop bytes 1152 loop 0 volume 28 pan 90 rate 22050",
        "sound: 567 ms voice 7 start bytes 1136 loop 1 volume 64 pan 59 rate 22050",
    };
    EXPECT_EQ(heard, expect);
    // The car slides off on the gravel: its tyres' skid loops (GRSKID1 47, GRSKID2 48) took the voices
    // of the crack, the collision and the swipe, and by the last frame they and the scrape have ended.
    struct Voice {
        int32_t voice;
        uint32_t bytes;
        int32_t volume, pan;
    };
    const Voice kVoices[] = {{7, 22050u / 20 + 48, 79, 56},
                             {8, 22050u / 20 + 48, 79, 53},
                             {9, 22050u / 20 + 50, 28, 90},
                             {10, 22050u / 20 + 47, 79, 80}};
    for (const Voice& want : kVoices) {
        PlatformSoundVoice v{};
        ASSERT_EQ(PlatformTestSoundVoice(want.voice, &v), 1) << want.voice;
        EXPECT_EQ(v.dataBytes, want.bytes) << want.voice;
        EXPECT_EQ(v.volume, want.volume) << want.voice;
        EXPECT_EQ(v.pan, want.pan) << want.voice;
        EXPECT_EQ(v.status, uint32_t(SMP_DONE)) << want.voice;
    }
}
