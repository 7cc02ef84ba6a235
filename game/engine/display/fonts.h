// Bitmap fonts: each font one 8-bit BMP of glyphs followed in the same file by a 24-byte header and
// 16-byte glyph records. Blit fonts keep their picture in a surface and blit glyphs onto a target
// surface; overlay fonts keep it as a texture and queue one sprite per glyph on the overlay queue,
// at positions given in pixels or as 16.16 fractions of the display. Both share glyph lookup,
// kerning, line breaking at blanks and '^', centring and the width of the widest line drawn.
// Font files come from the disc: every record is bounds-checked before anything is made from it.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct TextureEntry;
struct MaterialSlot;

struct FontGlyph {
    int8_t nCode;
    uint8_t byUnused;
    int16_t nX, nY, nWidth, nHeight; // the glyph's rectangle in the picture
    int8_t anKernAfter[3];           // taken when this glyph follows another
    int8_t anKernBefore[3];          // taken when another glyph follows this one
};
static_assert(sizeof(FontGlyph) == 16);

struct FontHeader {
    uint8_t byUnused0;
    int8_t nGlyphs;
    uint8_t abyUnused1[2];
    int32_t nLineHeight;    // a line advances by this + 3
    int32_t nSpaceWidth;    // the advance of ' ', '_' and '^'
    int32_t nLetterSpacing; // after every glyph
    uint8_t abyUnused2[4];
    uint32_t nGlyphTable; // in the file; the table is pGlyphs in memory
};
static_assert(sizeof(FontHeader) == 24);

struct Font {
    SurfaceRecord* pSurface; // blit fonts
    TextureEntry* pTexture;  // overlay fonts
    FontHeader Header;
    FontGlyph* pGlyphs; // from the game heap
};

struct FontBank {
    Font* pFonts; // from the game heap
    int32_t nCount;
    int32_t nCapacity;
};

constexpr uint32_t kFontPictureOffset = 1078; // 14 + 40 + 1024
constexpr uint32_t kFontHeaderSize = 24;
constexpr uint32_t kFontGlyphSize = 16;
constexpr int32_t kTextLineBuffer = 84; // a broken line holds at most 83 characters

// The two-tone overlay font's texture and materials, from its load until it is forgotten.
struct TwoToneFontState {
    TextureEntry* texture = nullptr;
    MaterialSlot* bright = nullptr;
    MaterialSlot* dim = nullptr;
};
// What others read of the fonts, for the program's life; each bank's clean-up empties its bank.
struct FontShared {
    int32_t widestTextLine = 0;
    int32_t twoToneFontNext = 0;
    FontBank blitFontBank{};
    FontBank overlayFontBank{};
    TwoToneFontState twoTone{};
};
extern const FontShared& gFonts;

// The front end's masked blend of a picture rectangle in one palette colour, with its blend table;
// the blit fonts' colour mode draws through it. Until registered, colour-mode glyphs draw nothing.
typedef int32_t (*FontMaskBlendHook)(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                                     const Rect16* targetRect, const uint8_t* blendTable, int32_t colour,
                                     int32_t unused);
void SetFontMaskBlend(FontMaskBlendHook hook, const uint8_t* const* blendTable);

// Where the font's header and glyph records lie in a font file of bytes bytes; 0 when the file is
// not an uncompressed 8-bit BMP, they do not lie inside it, the glyph count is negative or a line
// height, space width or letter spacing lies outside the 16-bit range.
int32_t LocateFontTrailer(const void* bmp, uint32_t bytes, uint32_t* headerOffset, int32_t* glyphCount);

void CreateBlitFontBank(int32_t n);
void CreateOverlayFontBank(int32_t n);
// Null when the bank is full or the file is refused. AddOverlayFont frees bmp when it refuses it.
Font* AddBlitFont(const void* bmp, uint32_t bytes);
// As AddBlitFont, for the plate font of the cars' name strips: its picture goes onto a 256 x 256
// 16-bit texture surface of its own.
Font* AddPlateFont(const void* bmp, uint32_t bytes);
Font* AddOverlayFont(void* bmp, uint32_t bytes);
// From the CD folder; 0 when the whole-file load gives no buffer (out unchanged), else 1 with the
// font or null in out.
int32_t LoadBlitFontFile(Font** out, const char* name);
int32_t LoadOverlayFontFile(Font** out, const char* name);
// Into a caller-owned font outside any bank; 1, or 0 for a refused file.
int32_t DecodeOverlayFont(Font* font, const void* bmp, uint32_t bytes);
int32_t DecodeBlitFont(const void* bmp, uint32_t bytes, Font* font);
FontGlyph* FindGlyph(const Font* font, char character);
// Plate text between the two is spaced out by its length, so that short names fill the strip too.
void BeginPlateText(int32_t length);
void EndPlateText();
// The next overlay font made on the software device keeps a bright and a dim material of its own.
void SetTwoToneFontNext(int32_t on);
// The two-tone font forgotten (its materials are left to their table), as its bank's clean-up does.
void ForgetTwoToneFont();
void EnableKerning();
void DisableKerning();
// How far the pen moves back before current when it follows previous (0 for none).
int32_t GetKerning(const Font* font, char previous, char current);

// Blit text: int16 pixels on the target; x -1 centres each line. colour 0-255 draws the glyphs'
// non-zero pixels in that colour, anything else blits them with black transparent. Answers the y
// below the text.
int16_t DrawBlitText(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                     int32_t colour);
int16_t DrawBlitTextLine(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                         int32_t colour);
int16_t DrawBlitTextShadowed(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                             int32_t colour);
int16_t DrawBlitTextShadowAt(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                             int32_t colour, int16_t d);
int16_t MeasureBlitText(const char* text, const Font* font);
int16_t CentreBlitText(const char* text, const Font* font, int16_t left, int16_t right);
// flags: 1 centre between left and right, 2 with the 2-pixel shadow. Answers the font's space width.
int32_t DrawBlitTextFitted(int16_t left, int16_t right, int16_t y, const char* text, Font* font,
                           Font* narrowFont, SurfaceRecord* target, int32_t colour, int32_t flags);

// Overlay text: x and y 16.16 fractions of the display (x -1 centres); answers y as a fraction. Its
// glyphs are queued opaque in the bright grey for a colour above 0 or -1, else in the dim grey.
constexpr uint8_t kOverlayBrightGrey = 200, kOverlayDimGrey = 50;
int32_t DrawOverlayText(int32_t x, int32_t y, const char* text, Font* font, SurfaceRecord* target,
                        int32_t colour);
int16_t DrawOverlayTextPixels(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                              int32_t colour);
int16_t DrawOverlayTextLine(int16_t x, int16_t y, const char* text, Font* font, SurfaceRecord* target,
                            int32_t colour);
int16_t MeasureOverlayText(const char* text, const Font* font);
int16_t CentreOverlayText(const char* text, const Font* font, int16_t left, int16_t right);
// position and size: pairs of 16.16 fractions of the display; a subdivided filled rectangle.
void FillScreenRect(const int32_t* position, const int32_t* size, const uint8_t* rgba);
