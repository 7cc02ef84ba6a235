// The race's sound pack as the race load reads it: the first byte chooses the wet pack (bit 0), a
// machine of 16 MB and so the LO pack (bit 1) and stereo effects (bit 2); the rest is the pack file.
// Whatever it holds, the bank takes at most the race's samples, each of them plays and mixes without a
// read outside the pack, the start beeps and the background loop play and fade, and the race's
// clean-ups leave the bank empty and the race silent.
#include <vector>

#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/state/racestate.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string root = FuzzGameSetUp("racesound", 8 << 20);
    const bool wet = data[0] & 1, small = data[0] & 2;
    const char* name = wet ? (small ? "SOUNDWLO" : "SOUNDWET") : (small ? "SOUNDDLO" : "SOUNDDRY");
    FuzzPut(root + "/cd/DATA/" + name + ".BFP", data + 1, size - 1);
    PlatformTestSoundReset();
    PlatformTestSetPhysicalMemory(small ? 15u << 20 : 64u << 20);
    gpGameInfo->nWeather = wet ? WEATHER_RAIN : WEATHER_SUNNY;
    gpGameInfo->bStereoEffects = data[0] & 4 ? 1 : 0;
    gpGameInfo->nLocalPlayers = 2; // no listener heading: the target has no cameras
    SelectWeatherAndHorizon();
    const int32_t level = GetCleanupCount();
    FuzzGuard([&] {
        InitRaceSound();
        LoadSampleBank();
        const int32_t count = GetBankSampleCount();
        FUZZ_CHECK(count >= 0 && count <= kRaceSampleCount);
        FUZZ_CHECK(count == 0 || IsRaceSoundEnabled());
        std::vector<int16_t> out(2 * 512);
        for (int32_t id = 0; id < count; ++id) {
            int32_t voice = 0;
            if (PlaySample(id, id & 1 ? 0 : 1, 100, 0, 64, &voice)) {
                PlatformSoundVoice v{};
                PlatformTestSoundVoice(voice - 1, &v);
                FUZZ_CHECK(v.dataBytes < size);
            }
            if (id % kMaxVoices == kMaxVoices - 1) {
                PlatformTestSoundMix(out.data(), 512);
                StopAllVoices();
            }
        }
        PlatformTestSoundMix(out.data(), 512);
        StopAllVoices();
        PlayStartBeep(0);
        PlayStartBeep(1);
        StartLoopSound();
        SetLoopSoundMode(LOOP_FADE);
        for (int32_t tick = 0; tick < 40; ++tick) {
            UpdateLoopSound();
            UpdateRaceSound();
            PlatformTestSoundMix(out.data(), 256);
        }
        StopRaceSounds();
    });
    UnwindCleanups(level);
    FUZZ_CHECK(GetBankSampleCount() == 0);
    FUZZ_CHECK(!IsRaceSoundEnabled());
    PlatformTestSetPhysicalMemory(0);
    FuzzCheckGameClean();
    return 0;
}
