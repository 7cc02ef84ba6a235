#include "tools/makedisc/wavwriter.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    const double pi = 3.14159265358979;
    for (uint32_t i = 0; i < samples; i++) {
        // The firing note and its harmonics, falling off, with a sharp pulse once a cycle: played
        // faster or slower it keeps its timbre and reads as an engine's note rising and falling.
        const double phase = 2 * pi * double(i) * cycles / samples;
        const double v = 0.50 * std::sin(phase) + 0.28 * std::sin(2 * phase + 0.4) +
                         0.16 * std::sin(3 * phase + 1.1) + 0.10 * std::sin(4 * phase + 0.7) +
                         0.06 * std::sin(6 * phase + 2.0);
        data[i] = uint8_t(std::lround(128 + 52 * v));
    }
    return BuildWav(1, 8, rate, data);
}

std::vector<uint8_t> EngineNoteWav(uint32_t id, uint32_t rate, uint32_t samples) {
    const double pi = 3.14159265358979;
    const uint32_t firings = rate >= 22050 ? 6 : 3;
    const double period = double(samples) / firings;
    // The cylinders' strengths, as an engine's are never quite equal; the ring of the exhaust at a
    // little over three times the firing, each make its own.
    const double strength[6] = {1.00, 0.80, 0.93, 0.74, 0.97, 0.84};
    const double ring = 3.2 + 0.05 * (id % 8);
    std::vector<double> v(samples, 0.0);
    uint32_t seed = 0x2545F491u ^ (id * 2654435761u);
    double low = 0;
    for (uint32_t j = 0; j < firings; ++j) {
        const double a = strength[(j * (rate >= 22050 ? 1 : 2)) % 6];
        const uint32_t start = uint32_t(std::lround(j * period));
        for (uint32_t n = 0; n < samples; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(seed >> 8) / double(1u << 24) * 2 - 1;
            low += (noise - low) * 0.3;
            const double x = double(n) / period; // in firings since this one
            const double knock = std::exp(-4.0 * x) * std::sin(2 * pi * ring * x);
            const double puff = std::exp(-7.0 * x) * low;
            const double body = std::exp(-2.0 * x) * std::sin(pi * std::min(x, 1.0));
            v[(start + n) % samples] += a * (0.60 * knock + 0.30 * puff + 0.35 * body);
        }
    }
    double peak = 1e-9;
    for (double s : v) peak = std::max(peak, std::fabs(s));
    std::vector<uint8_t> data(samples);
    for (uint32_t i = 0; i < samples; i++) data[i] = uint8_t(std::lround(128 + 52 * v[i] / peak));
    return BuildWav(1, 8, rate, data);
}

std::vector<uint8_t> EngineIdleWav(uint32_t id, uint32_t rate) {
    const double pi = 3.14159265358979;
    // The firing of the low note the race plays (EngineNoteWav's), kept on average, so that the idle
    // is the same note as the low revolutions it joins.
    const uint32_t noteSamples = rate / 20 + id;
    const double period = double(noteSamples) / (rate >= 22050 ? 6 : 3);
    const uint32_t samples = uint32_t(std::lround(period * kIdleFirings));
    const double ring = 3.2 + 0.05 * (id % 8);
    uint32_t seed = 0x6A09E667u ^ (id * 2654435761u);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24); // 0 to 1
    };
    // Each firing a little early or late and its own strength, with a weak one now and then, as an
    // idling engine lopes; the gaps are scaled to fill the loop exactly, so that it joins.
    std::array<double, kIdleFirings> gap{}, strength{};
    double total = 0;
    for (uint32_t j = 0; j < kIdleFirings; ++j) {
        gap[j] = 1.0 + 0.16 * (next() - 0.5);
        total += gap[j];
        strength[j] = 0.72 + 0.28 * next();
        if (j % 7 == 3) strength[j] *= 0.6;
    }
    std::vector<double> v(samples, 0.0);
    double low = 0, at = 0;
    for (uint32_t j = 0; j < kIdleFirings; ++j) {
        const uint32_t start = uint32_t(std::lround(at));
        at += gap[j] * samples / total;
        for (uint32_t n = 0; n < samples; ++n) {
            const double noise = next() * 2 - 1;
            low += (noise - low) * 0.3;
            const double x = double(n) / period; // in firings since this one
            if (x > 6) break;                    // rung down to nothing
            const double knock = std::exp(-4.0 * x) * std::sin(2 * pi * ring * x);
            const double puff = std::exp(-7.0 * x) * low;
            const double body = std::exp(-2.0 * x) * std::sin(pi * std::min(x, 1.0));
            v[(start + n) % samples] += strength[j] * (0.60 * knock + 0.30 * puff + 0.35 * body);
        }
    }
    double peak = 1e-9;
    for (double s : v) peak = std::max(peak, std::fabs(s));
    std::vector<uint8_t> data(samples);
    for (uint32_t i = 0; i < samples; i++) data[i] = uint8_t(std::lround(128 + 52 * v[i] / peak));
    return BuildWav(1, 8, rate, data);
}

namespace {

// What an effect sample is, by its place in the pack.
enum class Effect { TONE, CRASH, GLASS, SCRAPE, SKID, HORN };
Effect EffectOf(uint32_t id) {
    if ((id >= 25 && id <= 30) || id == 45 || id == 65 || id == 66) return Effect::CRASH;
    if (id == 31 || id == 32 || id == 37 || id == 38 || id == 46) return Effect::GLASS;
    if ((id >= 33 && id <= 36) || id == 50) return Effect::SCRAPE;
    if ((id >= 39 && id <= 44) || id == 47 || id == 48) return Effect::SKID;
    if (id >= 71 && id <= 75) return Effect::HORN;
    return Effect::TONE;
}

// Sounds that differ by what they are, at levels matched to the engines': a crash a burst of noise
// dying away with a low thump, glass bright noise, a scrape rough noise swelling and fading, a skid
// a wavering squeal over hiss, a horn two notes a third apart.
// Ids from 100 on are the wet packs' skids, lower and hissier. The rest are ToneWav's tones, the
// background loop among them at its own level.
std::vector<uint8_t> EffectWav(uint32_t id, uint32_t rate, uint32_t samples) {
    const bool wet = id >= 100;
    id %= 100;
    if (EffectOf(id) == Effect::TONE)
        return ToneWav(id, rate, samples,
                       id == uint32_t(kBackgroundLoopSample) ? kBackgroundLoopAmplitude : 48);
    std::vector<uint8_t> data(samples);
    const double pi = 3.14159265358979;
    uint32_t seed = 0x9E3779B9u ^ (id * 2654435761u);
    double low = 0, previous = 0;
    for (uint32_t i = 0; i < samples; i++) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1u << 24) * 2 - 1;
        const double t = double(i) / rate, f = double(i) / samples;
        double v = 0;
        switch (EffectOf(id)) {
        case Effect::CRASH:
            low += (noise - low) * 0.15;
            v = (0.7 * low * 3 + 0.5 * std::sin(2 * pi * 70 * t)) * std::exp(-4 * f);
            break;
        case Effect::GLASS:
            v = (noise - previous) * 0.6 * std::exp(-3 * f) +
                0.3 * std::sin(2 * pi * 3100 * t) * std::exp(-6 * f);
            break;
        case Effect::SCRAPE:
            low += (noise - low) * 0.4;
            v = low * 1.4 * std::sin(pi * f) * (0.7 + 0.3 * std::sin(2 * pi * 37 * t));
            break;
        case Effect::SKID:
            v = (wet ? 0.35 : 0.55) *
                    std::sin(2 * pi * (wet ? 600 : 900) * t + 7 * std::sin(2 * pi * 9 * t)) +
                (wet ? 0.45 : 0.25) * noise;
            break;
        case Effect::HORN: {
            const double a = std::sin(2 * pi * 415 * t), b = std::sin(2 * pi * 523 * t);
            v = 0.45 * (a > 0 ? 1 : -1) * 0.6 + 0.45 * (b > 0 ? 1 : -1) * 0.6;
            break;
        }
        case Effect::TONE:
            break;
        }
        previous = noise;
        data[i] = uint8_t(std::lround(128 + 56 * std::clamp(v, -1.0, 1.0)));
    }
    return BuildWav(1, 8, rate, data);
}

// A CD track: four bars of a chord progression in the track's key with a bass on the beat and a
// tune on top, at 132 beats a minute, ending and starting on the home chord so that it loops.
std::vector<uint8_t> MusicWav(uint32_t track, uint32_t rate, uint32_t ms) {
    const uint32_t samples = uint32_t(uint64_t(rate) * ms / 1000);
    std::vector<uint8_t> data(samples);
    const double pi = 3.14159265358979;
    const double key = 220.0 * std::pow(2.0, double(track % 7) / 12);
    // I V vi IV, as semitones above the key.
    const int chords[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};
    const int tune[16] = {12, 14, 16, 19, 19, 16, 14, 12, 16, 14, 12, 9, 9, 12, 14, 12};
    const double beat = 60.0 / 132, bar = 4 * beat;
    for (uint32_t i = 0; i < samples; i++) {
        const double t = double(i) / rate;
        const int b = int(t / bar) % 4, n = int(t / beat) % 16;
        const double inBeat = std::fmod(t, beat) / beat;
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            const double f = key * std::pow(2.0, chords[b][k] / 12.0);
            v += 0.14 * std::sin(2 * pi * f * t);
        }
        const double bass = key / 2 * std::pow(2.0, chords[b][0] / 12.0);
        v += 0.30 * std::sin(2 * pi * bass * t) * std::exp(-3 * inBeat);
        const double lead = key * std::pow(2.0, tune[(n + int(track)) % 16] / 12.0);
        const double tri = 2 / pi * std::asin(std::sin(2 * pi * lead * t));
        v += 0.22 * tri * (1 - 0.6 * inBeat);
        data[i] = uint8_t(std::lround(128 + 60 * std::clamp(v, -1.0, 1.0)));
    }
    return BuildWav(1, 8, rate, data);
}

} // namespace

std::vector<std::vector<uint8_t>> RaceSampleImages(bool wet, bool small) {
    std::vector<std::vector<uint8_t>> images;
    uint32_t rate = small ? 11025 : 22050;
    for (uint32_t id = 0; id < uint32_t(kRaceSamples); id++) {
        bool wetSkid = wet && id >= uint32_t(kFirstWetSkid) && id <= uint32_t(kLastWetSkid);
        const uint32_t samples = rate / 20 + id;
        images.push_back(id >= uint32_t(kEngineSamples) ? EffectWav(wetSkid ? id + 100 : id, rate, samples)
                         : IsEngineTone(int(id))        ? EngineToneWav(id, rate, samples)
                         : IsEngineIdle(int(id))        ? EngineIdleWav(id, rate)
                                                        : EngineNoteWav(id, rate, samples));
    }
    return images;
}

std::vector<BfpItem> RaceSoundPackItems(bool wet, bool small) {
    const std::vector<std::vector<uint8_t>> images = RaceSampleImages(wet, small);
    std::vector<BfpItem> items;
    for (int id = 0; id < kRaceSamples; id++) {
        std::string name = kRaceSampleNames[id];
        if (wet && id >= kFirstWetSkid && id <= kLastWetSkid) name = "WET" + name;
        items.push_back(BfpItem{name, images[size_t(id)]});
    }
    return items;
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
    for (const Pack& p : packs)
        if (!WriteBfpPack(root, p.name, RaceSoundPackItems(p.wet, p.small))) return 0;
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
        std::vector<uint8_t> wav = MusicWav(uint32_t(track), 11025, kCdTrackMs);
        if (!WriteDiscFile(root, std::string(kCdAudioFolder) + "/" + name, wav.data(), wav.size())) return 0;
    }
    return WriteDiscFile(root, std::string(kCdAudioFolder) + "/TRACKS.TXT", manifest.data(), manifest.size());
}
