#include "tools/makedisc/palwriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

std::vector<uint8_t> BuildRiffPalette(const std::array<PalColour, 256>& entries) {
    ByteWriter out;
    out.Bytes("RIFF", 4);
    out.U32(4 + 8 + 4 + 256 * 4);
    out.Bytes("PAL ", 4);
    out.Bytes("data", 4);
    out.U32(4 + 256 * 4);
    out.U16(0x0300);
    out.U16(256);
    for (const PalColour& c : entries)
        for (uint8_t b : {c.red, c.green, c.blue, c.flags}) out.U8(b);
    return out.out;
}

std::array<PalColour, 256> SamplePalette(uint8_t red, uint8_t green, uint8_t blue) {
    std::array<PalColour, 256> p{};
    for (int i = 0; i < 256; ++i) {
        int step = i % 64;
        int level = step * 255 / 63;
        switch (i / 64) {
        case 0:
            p[i] = {uint8_t(level), uint8_t(level), uint8_t(level), 0};
            break;
        case 1:
            p[i] = {uint8_t(red * level / 255), uint8_t(green * level / 255), uint8_t(blue * level / 255), 0};
            break;
        case 2:
            p[i] = {uint8_t((255 - red) * level / 255), uint8_t((255 - green) * level / 255),
                    uint8_t((255 - blue) * level / 255), 0};
            break;
        default:
            p[i] = {uint8_t(level), uint8_t(255 - level), uint8_t((level * 2) & 0xFF), 0};
            break;
        }
    }
    return p;
}

namespace {

struct Scheme {
    const char* name;
    uint8_t r, g, b;
};
constexpr Scheme kSchemes[kSampleSchemes] = {
    {"ORLA", 200, 30, 30},   {"DELAUNE", 30, 60, 200}, {"KESTA", 230, 190, 20},   {"HALDE", 20, 160, 60},
    {"ROVEL", 160, 40, 180}, {"TAKARI", 240, 120, 20}, {"CORVIAS", 20, 170, 190}, {"VANTA", 120, 120, 140},
};

} // namespace

const char* SampleSchemeName(int scheme) {
    return kSchemes[scheme & 7].name;
}

std::array<PalColour, 256> SampleSchemePalette(int scheme) {
    const Scheme& s = kSchemes[scheme & 7];
    return SamplePalette(s.r, s.g, s.b);
}

std::array<PalColour, 256> RacePalette() {
    std::array<PalColour, 256> p{};
    for (int i = 0; i < 216; ++i)
        p[size_t(i)] = {uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51), 0};
    for (int i = 216; i < 256; ++i) {
        const uint8_t level = uint8_t(6 + (i - 216) * 248 / 40);
        p[size_t(i)] = {level, level, level, 0};
    }
    return p;
}

int WriteSamplePalettes(const std::string& root) {
    for (int i = 0; i < kSampleSchemes; ++i) {
        std::vector<uint8_t> file = BuildRiffPalette(SampleSchemePalette(i));
        if (!WriteDiscFile(root, std::string("cd/FE/IMAGES/") + SampleSchemeName(i) + ".PAL", file.data(),
                           file.size()))
            return 0;
    }
    std::vector<uint8_t> race = BuildRiffPalette(RacePalette());
    return WriteDiscFile(root, "cd/IMAGES/GAMEPAL.PAL", race.data(), race.size());
}
