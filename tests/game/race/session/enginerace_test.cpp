// The engine sounds of a race start on the sample disc: the player revs on the grid and drives off
// through the first gears with a scripted throttle, and the five voices of the set follow the
// revolutions, heard through the sound stand-in frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/presentation/sound/enginesounds.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/win32/run.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/wavwriter.h"

namespace {

class EngineRace : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        script.path = std::string(BREVANOX_BUILD_DIR) + "/enginerace-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    }
    void TearDown() override {
        script.Drop();
        PlatformTestSoundMixOnClock(); // a case that mixed on demand leaves the clock to mix again
        RaceHarness::TearDown();
    }
    void UseScript(const std::string& lines) {
        script.Use(lines);
        PlatformFramePresented(); // its frames count from here
    }
    static PlatformSoundVoice Local(int32_t n) {
        PlatformSoundVoice v{};
        const int32_t handle = GetEngineVoiceSet().anVoice[size_t(n - 1)];
        if (handle > 0) PlatformTestSoundVoice(handle - 1, &v);
        return v;
    }

    InputScript script;
};

uint32_t Fnv(const std::string& s) {
    uint32_t h = 2166136261u;
    for (const char c : s) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// The start lights set both pitch values to idle once, at their entry.
TEST_F(EngineRace, TheLightsSetThePitchValuesAtTheirEntry) {
    Start();
    int32_t lightsFrame = -1, calls = 0;
    for (int i = 0; i < 20; i++) {
        recorder.Clear();
        Frame();
        for (int32_t k = 0; k < recorder.Size(); k++) {
            const RecordedCall& c = *recorder.Call(k);
            if (std::string(c.pszOp) != "SetEnginePitchTrackers") continue;
            EXPECT_EQ(c.anArg[0], 2000);
            EXPECT_EQ(Phase(), TRAFFIC_LIGHTS);
            if (lightsFrame < 0) lightsFrame = i;
            calls++;
        }
    }
    EXPECT_GE(lightsFrame, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GetEnginePitch(0, 1), 2000) << "the shown revolutions of a car standing at idle";
}

// Full throttle from the lights on: the voices rev with the engine on the grid, then follow it
// through the gears. The log of what the set plays is pinned.
TEST_F(EngineRace, VoicesFollowTheRevolutionsFromTheGrid) {
    ConfigureMachine(320, 240); // no pixel is looked at: a quarter of them to draw
    Start();
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 5));
    UseScript("1 key DOWN UP\n520 key UP UP\n"); // released before the race is left
    std::string log;
    int32_t racing = 0, topGear = 0, topLightsRpm = 0, lastRpm = 0;
    char line[200];
    for (int frame = 0; frame < 525; frame++) {
        Frame();
        const int16_t phase = Phase();
        if (racing == 200) continue;
        if (phase == RACE_ON) racing++;
        const int32_t rpm = GetEnginePitch(0, 0);
        const int32_t gear = gCarDrivetrain[gRace.playerCar[0]].Gear;
        if (!GetEngineVoiceSet().bEnabled) continue;
        if (phase == TRAFFIC_LIGHTS && rpm > topLightsRpm) topLightsRpm = rpm;
        if (phase == RACE_ON && gear > topGear) topGear = gear;
        // The main voice and the low or high voice sound the engine's revolutions.
        EXPECT_EQ(Local(3).rate, RateForRpm(rpm)) << frame;
        if (rpm <= 5800) {
            EXPECT_EQ(Local(1).rate, EngineTableRate(ENGINE_LOW, (rpm - 2000) * 76 / 3800)) << frame;
        }
        if (rpm >= 4500) {
            EXPECT_EQ(Local(2).rate, EngineTableRate(ENGINE_HIGH, (rpm - 4500) * 80 / 4000)) << frame;
        }
        if (rpm == lastRpm && frame % 10) continue;
        lastRpm = rpm;
        int n = std::snprintf(line, sizeof line, "%d phase %d rpm %d gear %d", frame, phase, rpm, gear);
        for (int32_t v = 1; v <= kEngineVoices; v++) {
            const PlatformSoundVoice s = Local(v);
            n += std::snprintf(line + n, sizeof line - size_t(n), " | %d %d", s.rate, s.volume);
        }
        log += line;
        log += '\n';
    }
    ASSERT_EQ(racing, 200) << log;
    EXPECT_GT(topLightsRpm, 4000) << "revving on the grid\n" << log;
    EXPECT_GE(topGear, 2) << log;
    EXPECT_EQ(Fnv(log), 3288939555u) << log;
}

// The loudness of what the sound layer mixes over the next n race frames: its root mean square.
double MixedLoudness(int n, const std::function<void()>& frame) {
    constexpr uint32_t kFramesPerTick = 22050 * 2 / 60;
    std::vector<int16_t> out(kFramesPerTick * 2);
    double sum = 0;
    size_t count = 0;
    for (int i = 0; i < n; i++) {
        frame();
        PlatformTestSoundMix(out.data(), kFramesPerTick);
        for (int16_t v : out) sum += double(v) * v, ++count;
    }
    return std::sqrt(sum / double(count));
}

// Over the results after a single race the player's engine idles, as the instruments give every
// phase but the racing ones: the low voice alone, LO at its first step's 16141 Hz and 89 x 0.35, the
// factor of the chase view the race ended in (nothing there asks for the listener again). That is
// quieter than the race was with the engine working. The sample disc's LO, read from the written
// pack, is an idling engine: more than half a second at that rate, its firings some 87 a second but
// uneven in strength and spacing, so that the loop does not repeat within itself.
TEST_F(EngineRace, TheResultsPageHearsTheEngineIdle) {
    ConfigureMachine(320, 240);
    Start();
    ASSERT_TRUE(RunUntilPhase(TRAFFIC_LIGHTS, 5));
    UseScript("1 key DOWN UP\n");
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 400));
    const double racing = MixedLoudness(150, [this] { Frame(); });
    script.Use("1 key UP UP\n");
    PlatformFramePresented();
    RequestRacePhase(AFTER_RACE);
    ASSERT_TRUE(RunUntilPhase(AFTER_RACE, 3));
    Frames(12); // the main voice's load falls from full by 10 a frame
    ASSERT_EQ(GetEngineVoiceSet().bEnabled, 1);
    const PlatformSoundVoice low = Local(1);
    EXPECT_EQ(low.rate, 16141);
    EXPECT_EQ(low.volume, 31);
    for (int32_t v = 2; v <= kEngineVoices; v++) EXPECT_EQ(Local(v).volume, 0) << v;
    const double results = MixedLoudness(60, [this] { Frame(); });
    EXPECT_GT(results, 0) << "the idle is heard";
    EXPECT_LT(results, racing) << "the idle over the results is quieter than the race";
    std::printf("loudness: racing %.0f, results %.0f\n", racing, results);

    // ENG_OUT\LO.WAV, the pack's item 13, as the disc holds it.
    std::ifstream file(root + "/cd/DATA/SOUNDDRY.BFP", std::ios::binary);
    const std::vector<uint8_t> pack((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return at + 4 <= pack.size() ? uint32_t(pack[at] | pack[at + 1] << 8 | pack[at + 2] << 16 |
                                                uint32_t(pack[at + 3]) << 24)
                                     : 0u;
    };
    ASSERT_GE(u32(0), 14u);
    const size_t entry = 12 + 13 * 24, data = 12 + size_t(u32(4));
    ASSERT_LE(data + u32(entry + 16) + u32(entry + 20), pack.size());
    const uint8_t* lo = pack.data() + data + u32(entry + 16);
    ASSERT_EQ(std::memcmp(lo, "RIFF", 4), 0);
    const size_t n = size_t(lo[40] | lo[41] << 8 | lo[42] << 16 | lo[43] << 24); // the data chunk's
    ASSERT_EQ(low.dataBytes, n) << "the outside LO sample";
    EXPECT_GE(double(n) / 16141, 0.5) << "seconds at the idle rate";

    // How closely the loop repeats itself at each lag, as a share of its energy.
    std::vector<double> x(n);
    double mean = 0, energy = 0;
    for (size_t i = 0; i < n; i++) mean += lo[44 + i];
    mean /= double(n);
    for (size_t i = 0; i < n; i++) x[i] = lo[44 + i] - mean, energy += x[i] * x[i];
    auto likeness = [&](size_t lag) {
        double r = 0;
        for (size_t i = 0; i < n; i++) r += x[i] * x[(i + lag) % n];
        return r / energy;
    };
    // The firing: the lag of the loop's best likeness to itself a firing on.
    size_t firing = 0;
    double best = -1;
    for (size_t lag = 16141 / 160; lag <= 16141 / 40; lag++) {
        const double r = likeness(lag);
        if (r > best) best = r, firing = lag;
    }
    const double hertz = 16141.0 / double(firing);
    EXPECT_GT(hertz, 60) << "an idling engine's firing, not a whistle";
    EXPECT_LT(hertz, 120);
    EXPECT_GT(best, 0.2) << "the firings are alike enough to be one engine's";
    // Uneven: nowhere from one firing on to half the loop does it come close to repeating.
    double closest = -1;
    for (size_t lag = firing / 2; lag <= n / 2; lag++) closest = std::max(closest, likeness(lag));
    EXPECT_LT(closest, 0.8) << "the loop repeats itself within itself";
    std::printf("firing %.1f Hz, likeness a firing on %.2f, closest %.2f\n", hertz, best, closest);
    RequestLeaveRace();
    Frame();
}

} // namespace
