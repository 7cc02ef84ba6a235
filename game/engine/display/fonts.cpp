/*
 * Turns strings into glyph blits or overlay sprites, and font files into the glyph tables behind
 * them. Both kinds of text take one path: DrawBroken splits a text into lines, DrawLine moves a
 * shared pen along each line, and DrawGlyph blits or queues by TextKind. Measure adds up the same
 * advances as DrawLine, so a change to one must be made in the other or centring and line breaks
 * go wrong. On loading, LocateFontTrailer checks the file before a picture is made, then
 * TakeTrailer copies the records. A bank has to be created before fonts are added; kerning and
 * plate mode stay set between calls.
 */
#include "game/engine/display/fonts.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/textures.h"
#include "platform/bytes.h"

namespace {

// The fonts and the text settings for the program's life.
struct FontState {
    FontShared shared;
    int32_t kerning = 0;
    int32_t plateFontMode = 0;
    // Made by AddPlateFont and filled by DecodeBlitFont, which picks it as the destination while
    // plateFontMode is set.
    SurfaceRecord* plateFontSurface = nullptr;
    int32_t plateTextLength = 0;
    FontMaskBlendHook maskBlend = nullptr;
    // Points at the caller's table pointer, not at the table: it is followed again for each glyph,
    // so the caller may swap tables after registering but must keep the pointer itself alive.
    const uint8_t* const* maskBlendTable = nullptr;
    int16_t penX = 0, penY = 0; // the line being drawn
};
FontState s;

} // namespace
// Read-only view for other files; writes go through s in this one. Being constinit, it is bound
// before any dynamic initialiser runs.
constinit const FontShared& gFonts = s.shared;

namespace {

// Blit text adds PlateSpacing and centres on the target surface; overlay text leaves the spacing
// out and centres on the display.
enum class TextKind { Blit, Overlay };

// These three advance by the space width without a glyph lookup, so a font's own glyph for '_' or
// '^' would not be drawn.
bool IsBlank(char c) {
    return c == ' ' || c == '_' || c == '^';
}

// Extra pixels after each blit glyph in plate mode, shrinking as the text grows: 6 up to six
// characters, 5 for seven, 4 for eight, 3 beyond. The length is the one given to BeginPlateText,
// not that of the string being drawn.
int32_t PlateSpacing() {
    if (!s.plateFontMode) return 0;
    if (s.plateTextLength <= 6) return 6;
    if (s.plateTextLength == 7) return 5;
    if (s.plateTextLength == 8) return 4;
    return 3;
}

// Characters without a glyph add nothing. The letter spacing after the last glyph is counted too:
// glyphs of 10 and 8 pixels with spacing 1 measure 20, not 19. The sum is kept in 64 bits and
// clamped at the end, so a long text cannot wrap to a small width and seem to fit.
int32_t Measure(const char* text, size_t length, const Font* font, TextKind kind) {
    if (!text || !font) return 0;
    int64_t width = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (IsBlank(c)) {
            width += font->Header.nSpaceWidth;
            continue;
        }
        const FontGlyph* g = FindGlyph(font, c);
        if (!g) continue;
        if (s.kerning) width -= GetKerning(font, i ? text[i - 1] : '\0', c);
        width += g->nWidth + font->Header.nLetterSpacing;
        if (kind == TextKind::Blit) width += PlateSpacing();
    }
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

// Draws at the shared pen without moving it; DrawLine does the advancing. The pen rectangle has
// the glyph's own size, so nothing is scaled.
void DrawGlyph(TextKind kind, const FontGlyph& g, Font* font, SurfaceRecord* target, int32_t colour) {
    const Rect16 source = {g.nX, g.nY, g.nWidth, g.nHeight};
    const Rect16 pen = {s.penX, s.penY, g.nWidth, g.nHeight};
    if (kind == TextKind::Overlay) {
        const uint8_t grey = colour > 0 || colour == -1 ? kOverlayBrightGrey : kOverlayDimGrey;
        const uint8_t rgba[4] = {grey, grey, grey, 255};
        QueueSpriteRgba(&source, &pen, font->pTexture, rgba, 0);
    } else if (colour >= 0 && colour <= 255) {
        if (s.maskBlend)
            s.maskBlend(font->pSurface, &source, target, &pen, s.maskBlendTable ? *s.maskBlendTable : nullptr,
                        colour, 1);
    } else {
        BlitSurface(font->pSurface, &source, target, &pen, 0, 0, 1, 0);
    }
}

// Draws length characters without breaking them and answers the y of the next line: with y 100 and
// a line height of 20, 123. An empty or null text still moves y down; without a font y comes back
// unchanged.
int16_t DrawLine(TextKind kind, int16_t x, int16_t y, const char* text, size_t length, Font* font,
                 SurfaceRecord* target, int32_t colour) {
    if (!font) return y;
    if (x == -1) {
        const int32_t right = kind == TextKind::Blit ? (target ? target->Rect.width : 0)
                                                     : (gpDisplayState ? gpDisplayState->nWidth : 0);
        const int32_t width = Measure(text, length, font, kind);
        // A 200-pixel line on a 640-pixel display starts at 220; one wider than the space starts
        // at 0 instead of at a negative x.
        x = static_cast<int16_t>(width > right ? 0 : (right - width) / 2);
    }
    s.penX = x;
    s.penY = y;
    for (size_t i = 0; text && i < length; i++) {
        const char c = text[i];
        if (IsBlank(c)) {
            s.penX = static_cast<int16_t>(s.penX + font->Header.nSpaceWidth);
            continue;
        }
        const FontGlyph* g = FindGlyph(font, c);
        if (!g) continue;
        // Kerning is taken off before the glyph is drawn, so it shifts this glyph as well as those
        // after it. The previous character is looked up within this line, so the first one has
        // none.
        if (s.kerning) s.penX = static_cast<int16_t>(s.penX - GetKerning(font, i ? text[i - 1] : '\0', c));
        DrawGlyph(kind, *g, font, target, colour);
        int32_t advance = g->nWidth + font->Header.nLetterSpacing;
        if (kind == TextKind::Blit) advance += PlateSpacing();
        s.penX = static_cast<int16_t>(s.penX + advance);
    }
    return static_cast<int16_t>(y + font->Header.nLineHeight + 3);
}

// Draws text line by line, breaking at blanks and '^' where the display width asks for it; the
// blit form also breaks at every '^'. A word wider than the display gets a line of its own.
int16_t DrawBroken(TextKind kind, int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                   int32_t colour) {
    // Cleared before the early return, so a call without text or font leaves 0 and not the width
    // of an earlier text.
    s.shared.widestTextLine = 0;
    if (!text || !font) return y;
    const int32_t limit = gpDisplayState ? gpDisplayState->nWidth : 0;
    size_t length = std::strlen(text);
    int32_t widest = 0;
    for (;;) {
        const int32_t whole = Measure(text, length, font, kind);
        const bool caret = std::memchr(text, '^', length) != nullptr;
        // The last line, or the whole text if it fits. The test is strict, so a text exactly as
        // wide as the display is still broken. An overlay text that fits is drawn in one piece
        // with its '^' as blanks.
        if (length == 0 || (whole < limit && (kind == TextKind::Overlay || !caret))) {
            y = DrawLine(kind, x, y, text, length, font, target, colour);
            s.shared.widestTextLine = std::max(widest, whole);
            return y;
        }
        // Collect the first line: whole segments while the line stays narrower than the display.
        size_t line = 0, next = 0;
        for (;;) {
            // A segment ends at ' ' or '^' but not at '_', which is drawn as a blank yet holds its
            // words together on one line.
            size_t end = next;
            while (end < length && text[end] != ' ' && text[end] != '^') end++;
            // Measured from the start of the line, so the blanks between segments count. If "AB
            // CD" fits but "AB CD EF" does not, line is 5 and next is 6: five characters are drawn
            // and the following round starts at "EF".
            const bool fits = Measure(text, end, font, kind) < limit;
            if (!fits && line > 0) break;
            // A segment that fits, or the first one however wide.
            if (end >= length) {
                line = next = length;
                break;
            }
            line = end; // without its separator
            next = end + 1;
            // Leaving after a first segment that is too wide gives it a line of its own; without
            // this the loop would go on to test the next word as well.
            if (text[end] == '^' || !fits) break;
        }
        widest = std::max(widest, Measure(text, line, font, kind));
        y = DrawLine(kind, x, y, text, line, font, target, colour);
        text += next;
        length -= next;
    }
}

// Glyph tables go before the array, which holds the only pointers to them here. Surfaces and
// textures are not released by this function. Resetting the bank makes a second call harmless,
// which matters as both CreateBank and the clean-up call it.
int32_t FreeBank(FontBank& bank) {
    if (bank.pFonts) {
        for (int32_t i = 0; i < bank.nCount; i++)
            if (bank.pFonts[i].pGlyphs) FreeMemory(bank.pFonts[i].pGlyphs);
        FreeMemory(bank.pFonts);
    }
    bank = FontBank{};
    return 1;
}

int32_t FreeBlitFontBank() {
    return FreeBank(s.shared.blitFontBank);
}

// The two-tone font goes with the race's fonts: the near queue must not match a later texture.
int32_t FreeOverlayFontBank() {
    ForgetTwoToneFont();
    return FreeBank(s.shared.overlayFontBank);
}

// An existing bank is emptied first, so Font pointers handed out from it become invalid. If n is
// not positive or the allocation fails, the capacity stays 0 and later adds answer null. The array
// keeps its size afterwards, so pointers to added fonts stay good until the bank is freed.
void CreateBank(FontBank& bank, int32_t n, CleanupFunction release) {
    FreeBank(bank);
    if (n > 0) bank.pFonts = static_cast<Font*>(AllocMemory(static_cast<uint32_t>(n) * sizeof(Font)));
    if (bank.pFonts) {
        std::memset(bank.pFonts, 0, static_cast<size_t>(n) * sizeof(Font));
        bank.nCapacity = n;
    }
    PushCleanup(release);
}

// The header and glyph table of a checked file into font.
int32_t TakeTrailer(const void* bmp, uint32_t bytes, uint32_t at, int32_t count, Font* font) {
    ByteReader r(static_cast<const uint8_t*>(bmp), bytes);
    if (!r.Seek(at) || !r.Bytes(&font->Header, sizeof font->Header)) return 0;
    // Set before the count is looked at, so a font without glyphs ends with a null table and
    // FindGlyph answers null for it.
    font->pGlyphs = nullptr;
    if (count == 0) return 1;
    // The count comes from a signed byte, so the table takes at most 127 * 16 = 2032 bytes.
    const uint32_t tableBytes = static_cast<uint32_t>(count) * kFontGlyphSize;
    auto* glyphs = static_cast<FontGlyph*>(AllocMemory(tableBytes));
    if (!glyphs) return 0;
    for (int32_t i = 0; i < count; i++) {
        FontGlyph& g = glyphs[i];
        r.I8(g.nCode), r.U8(g.byUnused), r.I16(g.nX), r.I16(g.nY), r.I16(g.nWidth), r.I16(g.nHeight);
        for (int8_t& k : g.anKernAfter) r.I8(k);
        for (int8_t& k : g.anKernBefore) r.I8(k);
    }
    if (!r.ok()) {
        FreeMemory(glyphs);
        return 0;
    }
    font->pGlyphs = glyphs;
    return 1;
}

// Only offers the slot. The callers raise nCount after a successful decode, so a refused file
// leaves the slot to be used by the next add.
Font* NextSlot(FontBank& bank) {
    if (!bank.pFonts || bank.nCount >= bank.nCapacity) return nullptr;
    return &bank.pFonts[bank.nCount];
}

} // namespace

void SetFontMaskBlend(FontMaskBlendHook hook, const uint8_t* const* blendTable) {
    s.maskBlend = hook;
    s.maskBlendTable = blendTable;
}

int32_t LocateFontTrailer(const void* bmp, uint32_t bytes, uint32_t* headerOffset, int32_t* glyphCount) {
    if (!bmp) return 0;
    ByteReader r(static_cast<const uint8_t*>(bmp), bytes);
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    if (!r.I32At(18, width) || !r.I32At(22, height) || !r.U16At(28, bits) || !r.U32At(30, compression))
        return 0;
    // A negative height, which marks a top-down BMP, is refused along with the other formats.
    if (bits != 8 || compression != 0 || width <= 0 || height <= 0) return 0;
    // BMP rows are padded to four bytes: a width of 254 gives 256. The trailer follows the last
    // row, so a 256 x 128 picture puts it at 1078 + 32768 = 33846. The sums are 64-bit because
    // width times height from a bad file can exceed 32 bits.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    const uint64_t at = kFontPictureOffset + rowBytes * static_cast<uint64_t>(height);
    if (at + kFontHeaderSize > bytes) return 0;
    // This is nGlyphs, the header's second byte. It may be read directly because the check above
    // has shown that the whole header lies within the file.
    const auto count = static_cast<int8_t>(static_cast<const uint8_t*>(bmp)[at + 1]);
    if (count < 0) return 0;
    // Line height, space width and letter spacing are pixel measures of 16-bit positions.
    for (uint32_t field : {4u, 8u, 12u}) {
        // Offsets 4, 8 and 12 are nLineHeight, nSpaceWidth and nLetterSpacing in FontHeader.
        int32_t value = 0;
        if (!r.I32At(static_cast<size_t>(at) + field, value) || value < INT16_MIN || value > INT16_MAX)
            return 0;
    }
    if (at + kFontHeaderSize + uint64_t{kFontGlyphSize} * static_cast<uint64_t>(count) > bytes) return 0;
    if (headerOffset) *headerOffset = static_cast<uint32_t>(at);
    if (glyphCount) *glyphCount = count;
    return 1;
}

void CreateBlitFontBank(int32_t n) {
    CreateBank(s.shared.blitFontBank, n, FreeBlitFontBank);
}

void CreateOverlayFontBank(int32_t n) {
    CreateBank(s.shared.overlayFontBank, n, FreeOverlayFontBank);
}

// The plate flag chooses the picture's destination, and BeginPlateText sets the same flag, so
// ordinary fonts must not be decoded between it and EndPlateText: they would go onto the plate
// surface.
int32_t DecodeBlitFont(const void* bmp, uint32_t bytes, Font* font) {
    uint32_t at = 0;
    int32_t count = 0;
    if (!font || !LocateFontTrailer(bmp, bytes, &at, &count)) return 0;
    SurfaceRecord* picture = s.plateFontMode
                                 ? LoadSurfaceFromBmp(s.plateFontSurface, bmp, bytes, BMP_TEXTURE)
                                 : LoadSurfaceFromBmp(nullptr, bmp, bytes, BMP_CREATE | BMP_CREATE_SYSTEM);
    if (!picture) return 0;
    font->pSurface = picture;
    font->pTexture = nullptr;
    return TakeTrailer(bmp, bytes, at, count, font);
}

int32_t DecodeOverlayFont(Font* font, const void* bmp, uint32_t bytes) {
    uint32_t at = 0;
    int32_t count = 0;
    if (!font || !LocateFontTrailer(bmp, bytes, &at, &count)) return 0;
    // Only the software device gets the two materials. The flag is not cleared here, so it holds
    // for each overlay font decoded until SetTwoToneFontNext changes it.
    const bool twoTone = s.shared.twoToneFontNext && gpRender3DState && !gpRender3DState->bHardware;
    TextureEntry* texture =
        LoadTexture(bmp, bytes, twoTone ? TEXTURE_CREATE | TEXTURE_NO_MATERIAL : TEXTURE_CREATE);
    if (!texture) return 0;
    if (twoTone) {
        const uint8_t bright[4] = {255, 255, 255, 255}, dim[4] = {100, 100, 100, 255};
        CreateMaterialSlot(&s.shared.twoTone.bright, texture->hTexture, 1, bright, bright, bright, 0.0f, 1);
        CreateMaterialSlot(&s.shared.twoTone.dim, texture->hTexture, 1, dim, dim, dim, 0.0f, 1);
        s.shared.twoTone.texture = texture;
        // DrawNearSprites recognises this font by its texture pointer, so the overlay side has to
        // be told of the same texture and materials.
        SetOverlayFontMaterials(texture, s.shared.twoTone.bright, s.shared.twoTone.dim);
    }
    font->pSurface = nullptr;
    font->pTexture = texture;
    return TakeTrailer(bmp, bytes, at, count, font);
}

Font* AddBlitFont(const void* bmp, uint32_t bytes) {
    Font* slot = NextSlot(s.shared.blitFontBank);
    if (!slot || !DecodeBlitFont(bmp, bytes, slot)) return nullptr;
    s.shared.blitFontBank.nCount++;
    return slot;
}

// Plate mode is on just for the decode and is off afterwards, whatever it was before.
Font* AddPlateFont(const void* bmp, uint32_t bytes) {
    s.plateFontSurface = CreateSurfaceRecord(256, 256, 16, SURFACE_TEXTURE);
    s.plateFontMode = 1;
    Font* font = AddBlitFont(bmp, bytes);
    s.plateFontMode = 0;
    return font;
}

// On success bmp still belongs to the caller; on refusal it has been freed and must not be touched
// again.
Font* AddOverlayFont(void* bmp, uint32_t bytes) {
    Font* slot = NextSlot(s.shared.overlayFontBank);
    // A full bank refuses the file as a bad one does: either way the caller's buffer is not kept.
    if (!slot || !DecodeOverlayFont(slot, bmp, bytes)) {
        if (bmp) FreeMemory(bmp);
        return nullptr;
    }
    s.shared.overlayFontBank.nCount++;
    return slot;
}

int32_t LoadBlitFontFile(Font** out, const char* name) {
    void* file = LoadWholeFile(name, PATH_CD);
    if (!file) return 0;
    Font* font = AddBlitFont(file, GetLastLoadedSize());
    FreeMemory(file);
    if (out) *out = font;
    return 1;
}

int32_t LoadOverlayFontFile(Font** out, const char* name) {
    void* file = LoadWholeFile(name, PATH_CD);
    if (!file) return 0;
    // A refused file has been freed by the add.
    Font* font = AddOverlayFont(file, GetLastLoadedSize());
    if (font) FreeMemory(file);
    if (out) *out = font;
    return 1;
}

// The first matching record wins. Both sides are compared as signed bytes, so character 0xE9
// matches a code of -23 whether or not char is signed.
FontGlyph* FindGlyph(const Font* font, char character) {
    if (!font || !font->pGlyphs) return nullptr;
    for (int32_t i = 0; i < font->Header.nGlyphs; i++)
        if (font->pGlyphs[i].nCode == static_cast<int8_t>(character)) return &font->pGlyphs[i];
    return nullptr;
}

// Measure and draw a plate text under the same setting, or its width will not match what is drawn.
void BeginPlateText(int32_t length) {
    s.plateFontMode = 1;
    s.plateTextLength = length;
}

void EndPlateText() {
    s.plateFontMode = 0;
}

void SetTwoToneFontNext(int32_t on) {
    s.shared.twoToneFontNext = on;
}

// Clears the state here and the overlays' copy together; left behind, the old texture pointer
// could match a new texture at the same address.
void ForgetTwoToneFont() {
    s.shared.twoTone = TwoToneFontState{};
    SetOverlayFontMaterials(nullptr, nullptr, nullptr);
}

void EnableKerning() {
    s.kerning = 1;
}

void DisableKerning() {
    s.kerning = 0;
}

// Adds the two glyphs' allowances in each of three pairs and takes the smallest. From 2 up, 2 is
// held back: sums of 5, 4 and 7 give 4, so the pen moves back 2. A result of 1 stays 1, and a
// negative one moves the pen forward.
int32_t GetKerning(const Font* font, char previous, char current) {
    if (previous == '\0' || IsBlank(previous) || IsBlank(current)) return 0;
    const FontGlyph* p = FindGlyph(font, previous);
    const FontGlyph* c = FindGlyph(font, current);
    if (!p || !c) return 0;
    int32_t k = c->anKernAfter[0] + p->anKernBefore[0];
    k = std::min(k, c->anKernAfter[1] + p->anKernBefore[1]);
    k = std::min(k, c->anKernAfter[2] + p->anKernBefore[2]);
    return k >= 2 ? k - 2 : k;
}

int16_t DrawBlitText(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                     int32_t colour) {
    return DrawBroken(TextKind::Blit, x, y, text, font, target, colour);
}

int16_t DrawBlitTextLine(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                         int32_t colour) {
    return DrawLine(TextKind::Blit, x, y, text, text ? std::strlen(text) : 0, font, target, colour);
}

int16_t DrawBlitTextShadowAt(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                             int32_t colour, int16_t d) {
    // The shadow is drawn first, in palette colour 1, so that the text covers it where they
    // overlap.
    DrawBlitText(static_cast<int16_t>(x + d), static_cast<int16_t>(y + d), text, font, target, 1);
    return DrawBlitText(x, y, text, font, target, colour);
}

int16_t DrawBlitTextShadowed(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                             int32_t colour) {
    return DrawBlitTextShadowAt(x, y, text, font, target, colour, 2);
}

int16_t MeasureBlitText(const char* text, const Font* font) {
    return static_cast<int16_t>(Measure(text, text ? std::strlen(text) : 0, font, TextKind::Blit));
}

// With left 100, right 300 and a width of 80 the text starts at 160; a text too wide for the space
// starts at left.
int16_t CentreBlitText(const char* text, const Font* font, int16_t left, int16_t right) {
    const int32_t width = MeasureBlitText(text, font);
    if (width > right - left) return left;
    return static_cast<int16_t>(left + (right - left - width) / 2);
}

int32_t DrawBlitTextFitted(int16_t left, int16_t right, int16_t y, const char* text, Font* font,
                           Font* narrowFont, SurfaceRecord* target, int32_t colour, int32_t flags) {
    if (!font) return 0;
    Font* use = font;
    // The narrow font is taken even if it is too wide as well; the loop below then tightens it.
    if (MeasureBlitText(text, font) > right - left && narrowFont) use = narrowFont;
    const int32_t spacing = use->Header.nLetterSpacing, space = use->Header.nSpaceWidth;
    // Each step narrows every glyph and blank by one pixel; the bound only guards odd fonts.
    for (int step = 0; step < 256 && MeasureBlitText(text, use) > right - left; step++) {
        // This changes the shared font, so the saved values must be put back before returning. Ten
        // glyphs 215 pixels wide in a space of 200 need two steps: 205, then 195.
        use->Header.nLetterSpacing--;
        use->Header.nSpaceWidth--;
    }
    // Centred after the tightening, since the measure uses the reduced spacing.
    const int16_t x = flags & 1 ? CentreBlitText(text, use, left, right) : left;
    if (flags & 2)
        DrawBlitTextShadowed(x, y, text, use, target, colour);
    else
        DrawBlitText(x, y, text, use, target, colour);
    use->Header.nLetterSpacing = spacing;
    use->Header.nSpaceWidth = space;
    return space;
}

int32_t DrawOverlayText(int32_t x, int32_t y, const char* text, Font* font, SurfaceRecord* target,
                        int32_t colour) {
    const int32_t width = gpDisplayState ? gpDisplayState->nWidth : 0;
    const int32_t height = gpDisplayState ? gpDisplayState->nHeight : 0;
    // The centring value -1 is passed on unscaled; as a fraction it would become an ordinary
    // position.
    const auto px = static_cast<int16_t>(x == -1 ? -1 : MulFixed(x, width));
    const auto py = static_cast<int16_t>(MulFixed(y, height));
    const int16_t below = DrawOverlayTextPixels(px, py, text, font, target, colour);
    // Turns the pixel row back into a fraction, so it can serve as the y of a following call: row
    // 240 of 480 gives 32768.
    return height > 0 ? static_cast<int32_t>(int64_t{below} * 65536 / height) : 0;
}

int16_t DrawOverlayTextPixels(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                              int32_t colour) {
    return DrawBroken(TextKind::Overlay, x, y, text, font, target, colour);
}

int16_t DrawOverlayTextLine(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                            int32_t colour) {
    return DrawLine(TextKind::Overlay, x, y, text, text ? std::strlen(text) : 0, font, target, colour);
}

int16_t MeasureOverlayText(const char* text, const Font* font) {
    return static_cast<int16_t>(Measure(text, text ? std::strlen(text) : 0, font, TextKind::Overlay));
}

int16_t CentreOverlayText(const char* text, const Font* font, int16_t left, int16_t right) {
    const int32_t width = MeasureOverlayText(text, font);
    if (width > right - left) return left;
    return static_cast<int16_t>(left + (right - left - width) / 2);
}

// A size of 65536 covers the full width or height. Position and size are scaled separately, each
// to whole pixels.
void FillScreenRect(const int32_t* position, const int32_t* size, const uint8_t* rgba) {
    if (!position || !size || !gpDisplayState) return;
    const int32_t w = gpDisplayState->nWidth, h = gpDisplayState->nHeight;
    const Rect16 rect = {
        static_cast<int16_t>(MulFixed(position[0], w)), static_cast<int16_t>(MulFixed(position[1], h)),
        static_cast<int16_t>(MulFixed(size[0], w)), static_cast<int16_t>(MulFixed(size[1], h))};
    QueueFilledRect(&rect, rgba, 1);
}
