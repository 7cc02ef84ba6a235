#include "game/engine/display/fonts.h"

TextureEntry* gOverlayFontTexture = nullptr;
MaterialSlot* gOverlayFontBright = nullptr;
MaterialSlot* gOverlayFontDim = nullptr;
