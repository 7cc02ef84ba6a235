// The sample disc's letters as masks of seven rows from the top, '#' for ink, each its own width:
// the fonts draw them, and so do the HUD sheets and the garage pictures.
#pragma once

constexpr int kGlyphMaskRows = 7;
struct GlyphMask {
    char code;
    const char* rows[kGlyphMaskRows];
};
constexpr int kGlyphMaskCount = 45; // in the fonts' order
const GlyphMask& GlyphMaskAt(int k);
const GlyphMask* FindGlyphMask(char code); // null for a character without one
int GlyphMaskWidth(const GlyphMask& g);
