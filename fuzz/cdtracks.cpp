// The audio CD's TRACKS.TXT: any text gives a track list whose positions rise, and every track plays
// and reports its status without harm (a named track file holds the same bytes).
#include "fuzz/harness.h"
#include "platform/sound.h"
#include "platform/testing.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("cdtracks");
    static const int once = (setenv("PLATFORM_CDAUDIO", folder.c_str(), 1), 0);
    (void)once;
    FuzzPut(folder + "/TRACKS.TXT", data, size);
    FuzzPut(folder + "/T.WAV", data, size);
    PlatformTestSoundReset();
    AIL_startup();
    PCMWAVEFORMAT format{{WAVE_FORMAT_PCM, 2, 22050, 88200, 4}, 16};
    HDIGDRIVER driver = nullptr;
    FUZZ_CHECK(AIL_waveOutOpen(&driver, nullptr, 0, &format) == 0);
    if (HREDBOOK cd = AIL_redbook_open(0)) {
        uint32_t last = 0;
        int played = 0;
        for (uint32_t track = 0; track <= 100; track++) {
            uint32_t start = 0, end = 0;
            AIL_redbook_track_info(cd, track, &start, &end);
            FUZZ_CHECK(start <= end);
            if (start == end) continue;
            FUZZ_CHECK(start >= last);
            last = end;
            if (played++ < 4) {
                AIL_redbook_set_volume(cd, 100);
                AIL_redbook_play(cd, start, end);
                std::vector<int16_t> out(2 * 2048);
                PlatformTestSoundMix(out.data(), 2048);
                AIL_redbook_status(cd);
                AIL_redbook_stop(cd);
            }
        }
        AIL_redbook_close(cd);
    }
    AIL_shutdown();
    FuzzCheckNoHandles();
    return 0;
}
