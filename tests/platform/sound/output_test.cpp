// The library's output through SDL's disk audio driver: the mixed frames reach the file SDL writes.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "tools/makedisc/wavwriter.h"

namespace {

std::vector<int16_t> ReadFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return values;
}

TEST(SoundOutput, SdlDiskDriverWritesTheMixedFrames) {
    std::string file = std::string(BREVANOX_BUILD_DIR) + "/sound-output-disk.raw";
    std::remove(file.c_str());
    setenv("PLATFORM_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    PlatformTestSoundReset();
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(0);
    AIL_startup();
    PCMWAVEFORMAT format{{WAVE_FORMAT_PCM, 1, 22050, 44100, 2}, 16};
    HDIGDRIVER driver = nullptr;
    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, 0, &format), 0);
    PlatformSoundOutput out{};
    PlatformTestSoundOutput(&out);
    ASSERT_EQ(out.sdl, 1) << "SDL's disk audio driver did not open";
    std::vector<uint8_t> tone = ToneWav(5, 22050, 2205); // period 13: 6 high, 7 low
    HSAMPLE s = AIL_allocate_sample_handle(driver);
    ASSERT_EQ(AIL_set_sample_file(s, tone.data(), -1, uint32_t(tone.size())), 1);
    AIL_start_sample(s);
    PlatformTestClockJump(kPlatformCounterFrequency / 5); // 0.2 s: the whole tone and some silence
    EXPECT_EQ(AIL_sample_status(s), uint32_t(SMP_DONE));

    // 48 x 256 at full volume: +12288 for six samples, -12288 for seven, 169 whole periods. SDL's
    // audio thread writes the file at its own pace: it is read until every period has arrived.
    std::vector<int16_t> period;
    for (int i = 0; i < 13; i++) period.push_back(i < 6 ? 12288 : -12288);
    auto periodsWritten = [&] {
        std::vector<int16_t> frames = ReadFrames(file);
        size_t found = 0;
        for (size_t i = 0; i + 13 <= frames.size(); i++)
            if (std::equal(period.begin(), period.end(), frames.begin() + long(i))) found++;
        return found;
    };
    constexpr size_t kPeriods = 2205 / 13;
    size_t found = 0;
    for (int wait = 0; wait < 1000 && (found = periodsWritten()) < kPeriods; wait++) SDL_Delay(10);
    AIL_shutdown();
    PlatformTestSoundReset();
    PlatformTestClockSetVirtual(0, 0);
    unsetenv("PLATFORM_AUDIO");
    unsetenv("SDL_AUDIODRIVER");

    // The mixer hands SDL each advance whole, so no period is cut with the thread's silence, and
    // nothing after the tone repeats it.
    EXPECT_EQ(found, kPeriods);
    EXPECT_EQ(periodsWritten(), kPeriods);
    std::remove(file.c_str());
}

TEST(SoundOutput, PlaysOnWhileTheProgramOnlyPumpsMessages) {
    PlatformTestSoundReset();
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestClockSetStep(0);
    AIL_startup();
    PCMWAVEFORMAT format{{WAVE_FORMAT_PCM, 1, 22050, 44100, 2}, 16};
    HDIGDRIVER driver = nullptr;
    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, 0, &format), 0);
    std::vector<uint8_t> tone = ToneWav(5, 22050, 2205);
    HSAMPLE s = AIL_allocate_sample_handle(driver);
    ASSERT_EQ(AIL_set_sample_file(s, tone.data(), -1, uint32_t(tone.size())), 1);
    AIL_start_sample(s);
    PlatformTestClockJump(kPlatformCounterFrequency / 20); // half the tone
    PlatformSoundVoice v{};
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PlatformTestSoundVoice(0, &v);
    EXPECT_EQ(v.status, uint32_t(SMP_PLAYING));
    EXPECT_EQ(v.bytesPlayed, 1102u);
    PlatformTestClockJump(kPlatformCounterFrequency / 10);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PlatformTestSoundVoice(0, &v);
    EXPECT_EQ(v.status, uint32_t(SMP_DONE));
    AIL_shutdown();
    PlatformTestSoundReset();
    PlatformTestClockSetVirtual(0, 0);
}

} // namespace
