// WAV images of the sample bank: any bytes played through the sound layer are refused or mixed without
// a read outside the image.
#include "fuzz/harness.h"
#include "game/engine/sound/sound.h"
#include "platform/sound/wav.h"
#include "platform/testing.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGameSetUp("wav", 1 << 20);
    static const int once = (PlatformTestSoundReset(), InitSound(2));
    FUZZ_CHECK(once == 1);
    // The image alone in a block of its own size, so the sanitizer sees any read past it.
    std::vector<uint8_t> image(data, data + size);
    WavInfo info{};
    if (ParseWav(image.data(), image.size(), &info)) {
        FUZZ_CHECK(info.data >= image.data() && info.data + info.dataBytes <= image.data() + image.size());
        FUZZ_CHECK(info.channels == 1 || info.channels == 2);
        FUZZ_CHECK(info.bits == 8 || info.bits == 16);
    }
    AddBankSample(image.data(), uint32_t(image.size()));
    int32_t voice = 0;
    PlaySample(0, 2, 127, 0, 64, &voice);
    std::vector<int16_t> out(2 * 4096);
    PlatformTestSoundMix(out.data(), 4096);
    StopAllVoices();
    ForgetSampleBank();
    FuzzCheckGameClean();
    return 0;
}
