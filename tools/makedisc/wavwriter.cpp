#include "tools/makedisc/wavwriter.h"

#include <cstdio>

#include "platform/bytes.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/discfile.h"

namespace {

// The source names of the race samples in pack order; only positions matter to the game.
const char* const kRaceSampleNames[kRaceSamples] = {
    "QUIB.WAV",     "LO.WAV",       "HI2.WAV",      "WHINE.WAV",    "ROVEL.WAV",    "KESTA.WAV",
    "ORLA.WAV",     "TAKARI.WAV",   "CORVAIS.WAV",  "DELAUNE.WAV",  "MERRICK.WAV",  "HALDE.WAV",
    "QUIB.WAV",     "LO.WAV",       "HI2.WAV",      "WHINE.WAV",    "ROVEL.WAV",    "KESTA.WAV",
    "ORLA.WAV",     "TAKARI.WAV",   "CORVAIS.WAV",  "DELAUNE.WAV",  "MERRICK.WAV",  "HALDE.WAV",
    "WHIRR.WAV",    "COLLIS1.WAV",  "COLLIS2.WAV",  "COLLIS3.WAV",  "COLLIS4.WAV",  "COLLIS5.WAV",
    "COLLIS6.WAV",  "HLIGHT1.WAV",  "HLIGHT2.WAV",  "SWIPE1.WAV",   "SWIPE2.WAV",   "SWIPE3.WAV",
    "SWIPE4.WAV",   "SCREEN1.WAV",  "SCREEN2.WAV",  "SKID1.WAV",    "SKID2.WAV",    "SKID3.WAV",
    "SKID4.WAV",    "SKID5.WAV",    "SKID6.WAV",    "CONE.WAV",     "MIRROR.WAV",   "GRSKID1.WAV",
    "GRSKID2.WAV",  "GRAVEL_S.WAV", "SCRAPE1.WAV",  "ROLL1.WAV",    "ROLL2.WAV",    "ROLL3.WAV",
    "ROLL4.WAV",    "ROLL5.WAV",    "RUMBLE1.WAV",  "RUMBLE2.WAV",  "RUMBLE3.WAV",  "RUMBLE4.WAV",
    "RUMBLE5.WAV",  "RUMBLE6.WAV",  "RUMBLE7.WAV",  "RUMBLE8.WAV",  "BACKFIRE.WAV", "CONE.WAV",
    "SIGN.WAV",     "ONGRASS.WAV",  "ONGRAVEL.WAV", "STARTER1.WAV", "STARTER2.WAV", "CARHORN.WAV",
    "CARHORN2.WAV", "CARHORN3.WAV", "CARHORN4.WAV", "HOOTER.WAV",   "FCLAP.WAV",    "FRUMBLE.WAV",
    "FORWBACK.WAV", "UPDOWN.WAV",   "OPTION.WAV",   "WETSND.WAV",   "WETSNDIN.WAV", "LOOP2.WAV",
};
constexpr int kFirstWetSkid = 39;
constexpr int kLastWetSkid = 44;

} // namespace

const char* const kFrontEndSoundNames[11] = {
    "UPDOWN.WAV", "OPTION.WAV", "FORWBACK.WAV", "TYPE.WAV",  "CANNOT.WAV", "CNF_E.WAV",
    "CNF_F.WAV",  "CNF_G.WAV",  "CNF_I.WAV",    "CNF_S.WAV", "BAD.WAV",
};

std::vector<uint8_t> BuildWav(uint32_t channels, uint32_t bits, uint32_t rate,
                              const std::vector<uint8_t>& data) {
    ByteWriter w;
    uint32_t pad = uint32_t(data.size() & 1);
    w.Bytes("RIFF", 4);
    w.U32(uint32_t(4 + 8 + 16 + 8 + data.size() + pad));
    w.Bytes("WAVE", 4);
    w.Bytes("fmt ", 4);
    w.U32(16);
    w.U16(1);
    w.U16(uint16_t(channels));
    w.U32(rate);
    w.U32(rate * channels * bits / 8);
    w.U16(uint16_t(channels * bits / 8));
    w.U16(uint16_t(bits));
    w.Bytes("data", 4);
    w.U32(uint32_t(data.size()));
    w.Append(data);
    if (pad) w.U8(0);
    return w.out;
}

std::vector<uint8_t> ToneWav(uint32_t id, uint32_t rate, uint32_t samples, uint8_t amplitude) {
    std::vector<uint8_t> data(samples);
    uint32_t period = 8 + id % 32;
    const uint8_t a = amplitude < 128 ? amplitude : 127;
    for (uint32_t i = 0; i < samples; i++)
        data[i] = i % period < period / 2 ? uint8_t(128 + a) : uint8_t(128 - a);
    return BuildWav(1, 8, rate, data);
}

std::vector<uint8_t> EngineToneWav(uint32_t id, uint32_t rate, uint32_t samples) {
    std::vector<uint8_t> data(samples);
    const uint32_t cycles = samples / (8 + id % 32) ? samples / (8 + id % 32) : 1;
    for (uint32_t i = 0; i < samples; i++) {
        // Phase 0..1023 of the current cycle; the wave climbs over the first half and falls back.
        const uint32_t phase = uint32_t(uint64_t(i) * cycles * 1024 / samples % 1024);
        const int32_t up = phase < 512 ? int32_t(phase) : int32_t(1024 - phase);
        data[i] = uint8_t(128 - 48 + up * 96 / 512);
    }
    return BuildWav(1, 8, rate, data);
}

std::vector<std::vector<uint8_t>> RaceSampleImages(bool wet, bool small) {
    std::vector<std::vector<uint8_t>> images;
    uint32_t rate = small ? 11025 : 22050;
    for (uint32_t id = 0; id < uint32_t(kRaceSamples); id++) {
        bool wetSkid = wet && id >= uint32_t(kFirstWetSkid) && id <= uint32_t(kLastWetSkid);
        const uint32_t samples = rate / 20 + id;
        const uint8_t amplitude = id == uint32_t(kBackgroundLoopSample) ? kBackgroundLoopAmplitude : 48;
        images.push_back(id < uint32_t(kEngineSamples)
                             ? EngineToneWav(id, rate, samples)
                             : ToneWav(wetSkid ? id + 100 : id, rate, samples, amplitude));
    }
    return images;
}

int WriteSoundFiles(const std::string& root) {
    struct Pack {
        const char* name;
        bool wet, small;
    };
    const Pack packs[] = {{"cd/DATA/SOUNDDRY.BFP", false, false},
                          {"cd/DATA/SOUNDWET.BFP", true, false},
                          {"cd/DATA/SOUNDDLO.BFP", false, true},
                          {"cd/DATA/SOUNDWLO.BFP", true, true}};
    for (const Pack& p : packs) {
        std::vector<std::vector<uint8_t>> images = RaceSampleImages(p.wet, p.small);
        std::vector<BfpItem> items;
        for (int id = 0; id < kRaceSamples; id++) {
            std::string name = kRaceSampleNames[id];
            if (p.wet && id >= kFirstWetSkid && id <= kLastWetSkid) name = "WET" + name;
            items.push_back(BfpItem{name, images[size_t(id)]});
        }
        if (!WriteBfpPack(root, p.name, items)) return 0;
    }
    for (uint32_t i = 0; i < 11; i++) {
        std::vector<uint8_t> wav = ToneWav(200 + i, 22050, 1500);
        if (!WriteDiscFile(root, std::string("install/FE/SOUNDS/") + kFrontEndSoundNames[i], wav.data(),
                           wav.size()))
            return 0;
    }
    std::string manifest = "# track milliseconds file\n1 60000\n";
    for (int track = 2; track <= 12; track++) {
        char name[32];
        std::snprintf(name, sizeof name, "TRACK%02d.WAV", track);
        manifest += std::to_string(track) + " " + std::to_string(kCdTrackMs) + " " + name + "\n";
        std::vector<uint8_t> wav = ToneWav(300 + uint32_t(track), 11025, 11025 * kCdTrackMs / 1000);
        if (!WriteDiscFile(root, std::string(kCdAudioFolder) + "/" + name, wav.data(), wav.size())) return 0;
    }
    return WriteDiscFile(root, std::string(kCdAudioFolder) + "/TRACKS.TXT", manifest.data(), manifest.size());
}
