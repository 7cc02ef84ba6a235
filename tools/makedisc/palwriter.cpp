#include "tools/makedisc/palwriter.h"

#include <algorithm>
#include <cmath>

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"
#include "tools/makedisc/teamcolours.h"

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

namespace {

using Rgb = std::array<double, 3>;
Rgb Scaled(Rgb c, double f) {
    return {c[0] * f, c[1] * f, c[2] * f};
}
Rgb Towards(Rgb c, double white) {
    return {c[0] + (255 - c[0]) * white, c[1] + (255 - c[1]) * white, c[2] + (255 - c[2]) * white};
}
PalColour Mix(Rgb a, Rgb b, double t) {
    const auto c = [&](int k) {
        return uint8_t(std::lround(std::clamp(a[size_t(k)] + (b[size_t(k)] - a[size_t(k)]) * t, 0.0, 255.0)));
    };
    return {c(0), c(1), c(2), 0};
}

} // namespace

std::array<PalColour, 256> SampleSchemePalette(int scheme) {
    const Scheme& s = kSchemes[scheme & 7];
    const Rgb tint = {double(s.r), double(s.g), double(s.b)};
    const Rgb other = {255.0 - s.r, 255.0 - s.g, 255.0 - s.b};
    std::array<PalColour, 256> p{};
    // 0-8 black and the dark greys of shadows, 9-63 mid greys: the unlit icons, dim beside a lit one.
    // The plain labels' and help's 40 is a lighter grey of its own, to read over every backdrop.
    for (int i = 0; i < 64; ++i) {
        const uint8_t level = uint8_t(i <= 8 ? i * 10 : 90 + (i - 9) * 60 / 54);
        p[size_t(i)] = {level, level, level, 0};
    }
    p[40] = {152, 152, 152, 0};
    // 64-127 the tint from pale to nearly white, the lit icons, brighter than any unlit one beside
    // them; 128-175 the complement from light to nearly white.
    for (int i = 0; i < 64; ++i) p[size_t(64 + i)] = Mix(Towards(tint, 0.6), Towards(tint, 0.9), i / 63.0);
    for (int i = 0; i < 48; ++i)
        p[size_t(128 + i)] = Mix(Towards(other, 0.35), Towards(other, 0.85), i / 47.0);
    // The highlighted label's two colours, pale tints of the scheme and of its complement, nearly
    // twice as bright as the plain labels' grey in every scheme, the grey one too.
    p[97] = Mix(Towards(tint, 0.75), tint, 0.0);
    p[144] = Mix(Towards(other, 0.75), other, 0.0);
    // The backdrops' dark ramps: page B's 176-191, the base's 192-207, page A's 208-223.
    for (int i = 0; i < 16; ++i) {
        const double t = i / 15.0;
        p[size_t(176 + i)] = Mix(Scaled(other, 0.06), Scaled(other, 0.22), t);
        p[size_t(192 + i)] = Mix(Scaled(tint, 0.06), Scaled(tint, 0.24), t);
        p[size_t(208 + i)] = Mix(Towards(Scaled(tint, 0.04), 0.04), Towards(Scaled(tint, 0.15), 0.06), t);
    }
    // 224-255 the light marks over them: arrows, roll overlays, the marker, the icons' outlines.
    for (int i = 0; i < 32; ++i) p[size_t(224 + i)] = Mix(Towards(tint, 0.3), Towards(tint, 0.85), i / 31.0);
    // 160-169 the makes' team colours, the same in every scheme: the badges and the garage's cars.
    for (int make = 0; make < kTeamMakes; ++make) {
        const uint32_t c = kTeamColours[make].body;
        p[size_t(160 + make)] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
    }
    // The dim arrows stand back in mid grey.
    for (int i : {231, 233}) p[size_t(i)] = {120, 120, 120, 0};
    return p;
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
