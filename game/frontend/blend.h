// The front end's colour blending: one 64 KB blend table per front end (entry a * 256 + b is the
// palette colour that shows picture colour a laid over background colour b, from the colour scheme's
// .ALI item of the front-end pack), the smoothed drawing of keyed pictures and of font masks through
// it, the switch that turns blending off while pages are drawn for the roll, and the generator that
// computes a table from a palette.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

constexpr uint32_t kBlendTableBytes = 65536;

struct BlendTable {
    uint8_t abyEntry[kBlendTableBytes];
};
static_assert(sizeof(BlendTable) == 65536);

// The front end's current 64 KB blend table while it exists, or null.
extern const uint8_t* const& gBlendTable;
// 1 when the table was made; 0 when it already exists or the heap cannot hold it.
int32_t AllocBlendTable();
void FreeBlendTable();
BlendTable* GetBlendTable();
// Copies the front-end pack's next item into the table (made first when missing); a missing item, or
// one that is not 65536 bytes, is a fatal error of the pack.
void LoadBlendTable();

void SetBlendEnabled(int32_t on);
int32_t GetBlendEnabled();

// A colour-keyed picture rectangle drawn one to one at the destination rectangle's top-left, its
// outline smoothed through the table where runs meet transparency above or below. Without a table a
// plain copy of the rectangles; with blending off a keyed copy. 1 when drawn.
int32_t DrawPictureBlended(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                           const Rect16* targetRect, const uint8_t* table);
// A font mask drawn in one palette colour: 0 leaves the target, 1 (or any value while blending is
// off) writes the colour, others blend it over the target through the table; without a table a plain
// stretch copy. Always 0 (the fonts' hook form).
int32_t DrawMaskBlended(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                        const Rect16* targetRect, const uint8_t* blendTable, int32_t colour, int32_t unused);

// For every pair of palette entries the entry nearest their weighted mix, the first on a tie.
void GenerateBlendTable(const PALETTEENTRY* palette, uint8_t* table);

// Frees the table and switches blending on (ForgetFrontEndHeap).
void ResetBlendModule();
