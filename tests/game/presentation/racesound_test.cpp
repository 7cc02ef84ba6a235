// The race sounds that stand on the sound layer alone: the sound pack, the start beeps and the
// background loop, heard through the sound stand-in.
#include "game/presentation/racesound.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>

#include "game/engine/sound/sound.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/wavwriter.h"

namespace {

struct RaceSound : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        InitMemoryHeap(4 << 20);
        PlatformTestSoundReset();
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestClockSetStep(0);
        ASSERT_EQ(WriteSoundFiles(root), 1);
    }
    void TearDown() override {
        TempDisc::TearDown();
        PlatformTestSoundReset();
        PlatformTestSetPhysicalMemory(0);
        PlatformTestClockSetVirtual(0, 0);
        SetRaceSoundWet(0);
    }
    static PlatformSoundVoice Voice(int32_t i) {
        PlatformSoundVoice v{};
        PlatformTestSoundVoice(i, &v);
        return v;
    }
};

TEST_F(RaceSound, SamplePackByWeatherAndMemory) {
    struct Case {
        int wet;
        uint64_t memory;
        int32_t skidRate;
        size_t skidBytes;
        int highRun; // the first half-period of the skid tone: 15 / 2 dry, 19 / 2 wet (id + 100)
    };
    // The writers' tones: id 39 is 22050 / 20 + 39 samples long at full quality, half the rate on LO.
    const Case cases[] = {
        {0, 64u << 20, 22050, 22050 / 20 + 39, 7},
        {1, 64u << 20, 22050, 22050 / 20 + 39, 9},
        {0, 15u << 20, 11025, 11025 / 20 + 39, 14}, // 16 MB as the game counts: the LO pack at half rate
        {1, 15u << 20, 11025, 11025 / 20 + 39, 18},
    };
    for (const Case& c : cases) {
        PlatformTestSetPhysicalMemory(c.memory);
        SetRaceSoundWet(c.wet);
        int32_t level = GetCleanupCount(); // the heap and the folders stay
        ASSERT_EQ(InitSound(2), 1);
        LoadSampleBank();
        EXPECT_EQ(GetBankSampleCount(), kRaceSampleCount);
        EXPECT_EQ(IsRaceSoundEnabled(), 1);
        int32_t voice = 0;
        ASSERT_EQ(PlaySample(39, 1, 100, 0, 64, &voice), 1);
        EXPECT_EQ(Voice(voice - 1).rate, c.skidRate) << c.wet << " " << c.memory;
        EXPECT_EQ(Voice(voice - 1).dataBytes, c.skidBytes);
        std::vector<int16_t> out(80);
        PlatformTestSoundMix(out.data(), 40);
        int run = 0;
        while (run < 40 && out[size_t(2 * run)] > 0) run++;
        EXPECT_EQ(run, c.highRun) << c.wet << " " << c.memory;
        UnwindCleanups(level);
        EXPECT_EQ(GetBankSampleCount(), 0);
        EXPECT_EQ(IsRaceSoundEnabled(), 0);
        PlatformTestSoundReset();
    }
}

TEST_F(RaceSound, LoopFadesOutAndStops) {
    ASSERT_EQ(InitSound(2), 1);
    LoadSampleBank();
    PlayStartBeep(1);
    EXPECT_EQ(Voice(0).volume, 60);
    EXPECT_EQ(Voice(0).loopCount, 1);
    ASSERT_EQ(StartLoopSound(), 1);
    EXPECT_EQ(Voice(1).volume, 127);
    EXPECT_EQ(Voice(1).loopCount, 0);
    UpdateLoopSound(); // hold: nothing changes
    EXPECT_EQ(Voice(1).volume, 127);
    SetLoopSoundMode(LOOP_FADE);
    std::vector<int32_t> volumes;
    for (int i = 0; i < 40 && Voice(1).status == 4; i++) {
        UpdateLoopSound();
        volumes.push_back(Voice(1).volume);
    }
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(volumes[0], 123);
    EXPECT_EQ(volumes[1], 119);
    EXPECT_EQ(volumes.size(), 32u); // 127 - 31 x 4 = 3 is the last heard volume; the next call stops it
    EXPECT_NE(Voice(1).status, 4u);
    EXPECT_EQ(StartLoopSound(), 1);
    StopLoopSound();
    EXPECT_NE(Voice(1).status, 4u);
}

// The same beep and loop through the sdl output with SDL's disk driver: their tones are in its file.
TEST_F(RaceSound, BeepAndLoopReachSdlAudio) {
    std::string file = root + "/race-disk.raw";
    setenv("PLATFORM_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_EQ(InitSound(2), 1); // 22050 stereo, the packs' own rate
    PlatformSoundOutput out{};
    PlatformTestSoundOutput(&out);
    ASSERT_EQ(out.sdl, 1);
    LoadSampleBank();
    PlayStartBeep(0);
    PlatformTestClockJump(kPlatformCounterFrequency / 10);
    StartLoopSound();
    PlatformTestClockJump(kPlatformCounterFrequency / 10);
    StopLoopSound();
    SDL_Delay(300);
    UnwindAllCleanups();
    unsetenv("PLATFORM_AUDIO");
    unsetenv("SDL_AUDIODRIVER");

    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    // A tone of id n is a square wave of period 8 + n % 32 at +-48 x 256; both channels alike at centre.
    // Worked by hand: at volume 60, 12288 x 60 / 127 = 5805; the loop at 127 keeps 12288.
    auto count = [&](int period, int16_t level) {
        std::vector<int16_t> want;
        for (int i = 0; i < period; i++) {
            int16_t s = i < period / 2 ? level : int16_t(-level);
            want.push_back(s);
            want.push_back(s);
        }
        size_t n = 0;
        for (size_t i = 0; i + want.size() <= v.size(); i += 2)
            if (std::equal(want.begin(), want.end(), v.begin() + long(i))) n++;
        return n;
    };
    EXPECT_EQ(count(8 + 69 % 32, 5805), (22050u / 20 + 69) / 13);
    // The loop's tail depends on when SDL's audio thread takes the last buffer against the virtual
    // clock, which a loaded machine shifts by a period or more: ask only that most of it arrived.
    EXPECT_GE(count(8 + 83 % 32, 12288), 2205u / 27 * 3 / 4);
}

} // namespace
