// Bitmap fonts: each font one 8-bit BMP of glyphs with a glyph table after the picture. Blit fonts
// draw text into surfaces; overlay fonts queue one sprite per glyph on the overlay queue.
#pragma once
#include <cstdint>

struct TextureEntry;
struct MaterialSlot;

// The two-tone overlay font of the software device and its bright and dim materials.
extern TextureEntry* gOverlayFontTexture;
extern MaterialSlot* gOverlayFontBright;
extern MaterialSlot* gOverlayFontDim;
