// Bitmap font files: an 8-bit BMP of the glyphs with a 256-entry colour table, so that its pixels
// end at 1078 + W x H, followed by the 24-byte font header and one 16-byte record per glyph.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/glyphmasks.h"

struct FontGlyphSpec {
    char code;
    int16_t x, y, width, height;  // in the picture, rows from the top
    int8_t after[3] = {0, 0, 0};  // kerning taken when this glyph follows another
    int8_t before[3] = {0, 0, 0}; // kerning taken when another glyph follows this one
};

struct FontSpec {
    BmpPicture picture; // 8 bits; the palette is padded to 256 entries
    int32_t lineHeight = 10, spaceWidth = 4, letterSpacing = 1;
    std::vector<FontGlyphSpec> glyphs;
};

std::vector<uint8_t> EncodeFontFile(const FontSpec& font);

// A font of the digits, the capitals and a few signs drawn from 5 x 7 masks, each glyph its own
// width; cell is the glyph height, at least the mask's seven rows (the race's 640 and 320 fonts and
// the number-plate font). With powerOfTwo the picture's sides are padded up to powers of two, as a
// texture must have them.
FontSpec SampleFont(int cell, bool powerOfTwo = false);
// The same letters for the race's overlay fonts (its texts, the pause menu, the results, the loading
// screen): each inside a ring of one pixel of near black (palette index 2; the ink is 1), so that a
// text reads over whatever the race shows behind it. The glyph rectangles take the ring in, a pixel
// more on every side, and the letter spacing is 2 less, so texts measure as SampleFont's; the picture's
// sides are powers of two.
FontSpec SampleOutlinedFont(int cell);

// The start-light gantry (256 x 128, parts B and A) and a round lamp of one colour.
BmpPicture SampleGantry();
BmpPicture SampleLamp(int side, uint32_t colour);
// The stage-result pictures 0-3 of the race image pack's last items, for results 3, 2, 1 and 0:
// gold, silver and bronze medals and a grey ring for no reward.
BmpPicture SampleStageResultPicture(int item);
// Effect picture 0-16 of the race image pack, in the pack's order.
BmpPicture SampleEffectPicture(int item);
// The car-light glows, a soft disc of the colour on black: a picture for additive blending, and a
// 24-bit colour picture with its 8-bit alpha.
constexpr int kSampleGlowSide = 64;
BmpPicture SampleGlowPicture(uint32_t colour);
BmpAlphaPair SampleGlowPair(uint32_t colour);

// The fonts of DATA\IMAGE640.BFP and DATA\IMAGE320.BFP (items 24 and 25, the items before them left
// empty for their own writers); the number-plate font goes into ALLCARS with the car models.
int WriteSampleFonts(const std::string& root);
