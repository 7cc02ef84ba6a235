/*
 * Draws 8-bit palette pictures and font masks over a background, looking up mixed colours in a 256
 * by 256 table. The table is allocated once, filled from the front-end pack and published through
 * gBlendTable; the drawing routines take whatever table the caller passes, so they also work with
 * one made by GenerateBlendTable. Both lock the two surfaces, cut the rectangle to them, walk it
 * row by row and unlock. The on switch is shared by both and replaces lookups with plain writes.
 */
#include "game/frontend/blend.h"

#include <cstdlib>
#include <cstring>

#include "game/engine/core/heap.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/fepack.h"
#include "game/frontend/pixels.h"

namespace {

// The table lives in the front end's heap; blending is on from the start.
struct BlendState {
    BlendTable* table = nullptr;
    // Must change together with table, because gBlendTable exposes this pointer.
    const uint8_t* entries = nullptr; // the table's entries while it exists
    int32_t on = 1;
};
BlendState sBlend;

// A source pixel's neighbour rows: a row outside the picture counts as transparent.
uint8_t SourceAt(const LockedPixels& s, int32_t x, int32_t y) {
    if (y < 0 || y >= s.nHeight) return 0;
    return PixelRow(s, y)[x];
}

} // namespace

// Bound to the member itself, so readers see each allocation and release without being told.
constinit const uint8_t* const& gBlendTable = sBlend.entries;

int32_t AllocBlendTable() {
    // An existing table keeps its contents; the 0 here does not mean that no table exists.
    if (sBlend.table) return 0;
    sBlend.table = static_cast<BlendTable*>(AllocMemory(sizeof(BlendTable)));
    if (!sBlend.table) return 0;
    std::memset(sBlend.table, 0, sizeof(BlendTable));
    sBlend.entries = sBlend.table->abyEntry;
    return 1;
}

void FreeBlendTable() {
    if (sBlend.table) FreeMemory(sBlend.table);
    sBlend.table = nullptr;
    sBlend.entries = nullptr;
}

BlendTable* GetBlendTable() {
    return sBlend.table;
}

void LoadBlendTable() {
    uint32_t size = 0;
    const void* item = NextFrontEndItem(&size);
    // The size starts at 0, so a call that leaves it unset is refused before item is read.
    if (size != kBlendTableBytes) RefuseFrontEndItem("a damaged blend table");
    if (!sBlend.table) AllocBlendTable();
    if (!sBlend.table) RefuseFrontEndItem("a blend table too large for memory");
    std::memcpy(sBlend.table->abyEntry, item, kBlendTableBytes);
}

void SetBlendEnabled(int32_t on) {
    sBlend.on = on ? 1 : 0;
}

int32_t GetBlendEnabled() {
    return sBlend.on;
}

void ResetBlendModule() {
    // The table must be freed first, since the assignment below overwrites the only pointer to it.
    FreeBlendTable();
    sBlend = BlendState{};
}

int32_t DrawPictureBlended(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                           const Rect16* targetRect, const uint8_t* table) {
    if (!sourceRect || !targetRect) return 0;
    if (!table) return StretchCopySurface(source, sourceRect, target, targetRect);
    if (!source || !target || source == target) return 0;
    LockedPixels s, t;
    if (!LockPixelPair(source, &s, target, &t)) return 0;
    int32_t sx = sourceRect->x, sy = sourceRect->y, tx = targetRect->x, ty = targetRect->y;
    int32_t w = sourceRect->width, h = sourceRect->height;
    // When the cut leaves nothing to draw, the surfaces are still unlocked below and the answer is
    // still 1.
    if (CutCopyRect(&sx, &sy, &tx, &ty, &w, &h, s.nWidth, s.nHeight, t.nWidth, t.nHeight)) {
        for (int32_t r = 0; r < h; ++r) {
            const int32_t y = sy + r;
            const uint8_t* from = PixelRow(s, y) + sx;
            uint8_t* to = PixelRow(t, ty + r) + tx;
            if (!sBlend.on) {
                for (int32_t c = 0; c < w; ++c)
                    if (from[c]) to[c] = from[c];
                continue;
            }
            const bool lastRow = r == h - 1;
            bool run = true; // set at the row start and after every transparent pixel
            uint8_t previousS = 0, previousD = 0;
            bool previousEdge = false;
            for (int32_t c = 0; c < w; ++c) {
                const uint8_t v = from[c];
                const uint8_t d = to[c];
                // The rows above and below come from the whole picture, not from the rectangle, so
                // a neighbour just outside the rectangle counts. On the last drawn row every pixel
                // is an edge.
                const bool edge = lastRow || !SourceAt(s, sx + c, y - 1) || !SourceAt(s, sx + c, y + 1);
                // With edges throughout, the row 0 5 7 7 0 blends the 5 as the start of its run,
                // copies both 7s, then at the final 0 goes back and blends the second 7. The saved
                // background is used because the target pixel has been overwritten by then.
                if (v == 0) {
                    // The run ended on the previous pixel: its end is blended where it meets an edge.
                    if (!run && previousEdge) to[c - 1] = table[previousS * 256 + previousD];
                    run = true;
                } else if (run) {
                    to[c] = edge ? table[v * 256 + d] : v;
                    run = false;
                } else if (c == w - 1) {
                    // No transparent pixel follows the last column to trigger the step back, so a
                    // run that reaches it is ended here.
                    to[c] = edge ? table[v * 256 + d] : v;
                } else {
                    to[c] = v;
                }
                previousS = v;
                previousD = d;
                previousEdge = edge;
            }
        }
    }
    UnlockPixels(target, t);
    UnlockPixels(source, s);
    return 1;
}

int32_t DrawMaskBlended(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                        const Rect16* targetRect, const uint8_t* blendTable, int32_t colour, int32_t) {
    if (!sourceRect || !targetRect) return 0;
    if (!blendTable) {
        StretchCopySurface(source, sourceRect, target, targetRect);
        return 0;
    }
    if (!source || !target || source == target) return 0;
    LockedPixels s, t;
    if (!LockPixelPair(source, &s, target, &t)) return 0;
    // Every palette colour names its table row by its low byte, so no colour reaches past the table.
    const uint8_t pen = static_cast<uint8_t>(colour & 0xFF);
    // One colour needs one row of 256 entries: pen 5 starts at entry 1280, and the background
    // pixel is the index within it.
    const uint8_t* row = blendTable + pen * 256;
    int32_t sx = sourceRect->x, sy = sourceRect->y, tx = targetRect->x, ty = targetRect->y;
    int32_t w = sourceRect->width, h = sourceRect->height;
    if (CutCopyRect(&sx, &sy, &tx, &ty, &w, &h, s.nWidth, s.nHeight, t.nWidth, t.nHeight)) {
        for (int32_t r = 0; r < h; ++r) {
            const uint8_t* from = PixelRow(s, sy + r) + sx;
            uint8_t* to = PixelRow(t, ty + r) + tx;
            for (int32_t c = 0; c < w; ++c) {
                const uint8_t v = from[c];
                if (v == 0) continue;
                // The mask value itself does not set a strength: 2 and 200 give the same blend.
                to[c] = v == 1 || !sBlend.on ? pen : row[to[c]];
            }
        }
    }
    UnlockPixels(target, t);
    UnlockPixels(source, s);
    return 0;
}

void GenerateBlendTable(const PALETTEENTRY* palette, uint8_t* table) {
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const PALETTEENTRY& a = palette[i];
            const PALETTEENTRY& b = palette[j];
            // The weights add up to 2, so the halved result stays within a byte while leaning to
            // the background: 200 over 100 gives 138.
            const int32_t red = static_cast<int32_t>((0.77 * a.peRed + 1.23 * b.peRed) / 2);
            const int32_t green = static_cast<int32_t>((0.77 * a.peGreen + 1.23 * b.peGreen) / 2);
            const int32_t blue = static_cast<int32_t>((0.77 * a.peBlue + 1.23 * b.peBlue) / 2);
            const int32_t sum = red + green + blue;
            int32_t wr = 1, wg = 1, wb = 1;
            // Each channel's weight follows its share of the mix: a grey of 100 gets weights 35,
            // 119 and 12. A black mix keeps 1 for each, which avoids dividing by zero.
            if (sum) {
                wr = static_cast<int32_t>(red * 106.25 / sum);
                wg = static_cast<int32_t>(green * 357.7 / sum);
                wb = static_cast<int32_t>(blue * 36.05 / sum);
            }
            int32_t best = 0, bestDistance = INT32_MAX;
            for (int32_t k = 0; k < 256; ++k) {
                const int32_t distance = std::abs(red - palette[k].peRed) * wr +
                                         std::abs(green - palette[k].peGreen) * wg +
                                         std::abs(blue - palette[k].peBlue) * wb;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = k;
                }
            }
            table[i * 256 + j] = static_cast<uint8_t>(best);
        }
}
