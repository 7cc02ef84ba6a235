// RIFF palette files (.PAL) for the sample disc and test fixtures: "RIFF", the size after it,
// "PAL ", a "data" chunk with version 0x0300 and the entry count, then 256 entries of red, green,
// blue and flags from byte 24; 1048 bytes in all.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PalColour {
    uint8_t red, green, blue, flags;
};

std::vector<uint8_t> BuildRiffPalette(const std::array<PalColour, 256>& entries);
// A smooth generated palette: grey ramp, then ramps of the tint and its complement.
std::array<PalColour, 256> SamplePalette(uint8_t red, uint8_t green, uint8_t blue);
// The race's palette, for an 8-bit race display: a cube of six levels a channel (entry 0 black), then
// a ramp of 40 greys between its levels, so that every colour the race draws has a near entry.
std::array<PalColour, 256> RacePalette();

// The front end's eight colour schemes in order, each a palette of its own tint laid out so that
// every label colour stands out from every backdrop and the highlighted label (97 and 144) from the
// plain ones (40): dark and mid greys at 0-63, light ramps of the tint and its complement at 64-175
// (the makes' team colours at 160-169), the backdrops' dark ramps at 176-223, light marks at 224-255.
constexpr int kSampleSchemes = 8;
const char* SampleSchemeName(int scheme);
std::array<PalColour, 256> SampleSchemePalette(int scheme);

// The disc's palettes: the front end's colour schemes and the race's GAMEPAL.PAL; called by MakeDisc.
int WriteSamplePalettes(const std::string& root);
