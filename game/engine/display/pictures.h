// Pictures: Windows BMP files held whole in memory, checked against their own header and the size of
// the buffer they came in, and decoded row by row into locked surface memory. Pictures come from packs
// and from the restore caches, so nothing in one is trusted before it has been measured.
#pragma once
#include <cstdint>

#include "platform/win32.h"

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr int32_t kBmpMaxSide = 4096;

// Byte offsets of the fields read from a picture.
constexpr uint32_t kBmpSizeAt = 2;
constexpr uint32_t kBmpOffBitsAt = 10;
constexpr uint32_t kBmpInfoSizeAt = 14;
constexpr uint32_t kBmpWidthAt = 18;
constexpr uint32_t kBmpHeightAt = 22;
constexpr uint32_t kBmpBitCountAt = 28;
constexpr uint32_t kBmpCompressionAt = 30;
constexpr uint32_t kBmpClrUsedAt = 46;

// A picture measured by ReadBmpInfo; the pointers lie inside the buffer it was given.
struct BmpInfo {
    int32_t nWidth;     // biWidth
    int32_t nHeight;    // biHeight (rows stored bottom-up)
    int32_t nRowWidth;  // biWidth rounded up to a multiple of 4: the width of the surface it fills
    int32_t nBits;      // 4, 8 or 24
    int32_t nColours;   // colour-table entries (biClrUsed, or 16 / 256 when 0)
    uint32_t nFileSize; // bfSize: the bytes the picture occupies, as the restore caches copy it
    uint32_t nStride;   // bytes of one stored row, padded to 4
    const uint8_t* pColourTable;
    const uint8_t* pRows; // the first stored row, which is the bottom one
};

// 1 and info filled when the picture is sound: "BM", an uncompressed 4-, 8- or 24-bit picture with
// positive sides up to kBmpMaxSide, a colour table of at most 2^bits entries that fits before the
// pixels, and every row inside both bfSize and the buffer. 0 otherwise, info untouched.
int32_t ReadBmpInfo(const void* bmp, uint32_t bytes, BmpInfo* info);

// The colour table of the last picture decoded: red, green, blue, flag.
extern const PALETTEENTRY (&gPicturePalette)[256];
void CopyPictureColours(const BmpInfo& info); // into gPicturePalette; entries past the table are zero

// 16-bit values of the 256 colour-table entries for a display with 5 (5:5:5) or 6 (5:6:5) green bits.
void BuildDisplayPixelTable(const PALETTEENTRY* colours, int32_t greenBits, uint16_t* table);
// The counts and shifts of the texture format a picture is converted into.
struct PixelLayout {
    uint8_t byRedBits, byGreenBits, byBlueBits;
    uint8_t byRedShift, byGreenShift, byBlueShift;
    uint8_t byAlphaBits = 0, byAlphaShift = 0;
};
// 16-bit values for a texture in the format's own layout: its colour channels alone when the device
// keys textures by colour and the render mode is not 3; otherwise (render mode 3, or no colour key)
// with every alpha bit set, except pure black, which is fully transparent. A 1:5:5:5 format in render
// mode 3 and a 4:4:4:4 one without a colour key are the usual two.
void BuildTexturePixelTable(const PALETTEENTRY* colours, const PixelLayout& layout, int32_t colourKeyDevice,
                            int32_t renderMode, uint16_t* table);

// Writes the picture top-down into pixels (pitch bytes a row) of a targetBits-deep surface of
// width x height, at most the picture's row width and height. 4 and 8 bits go into 8 bits by index and
// into 16 bits through table; 24 bits go only into a 24-bit surface. 1 when written, 0 when the depths
// do not go together (nothing written).
int32_t DecodeBmpRows(const BmpInfo& info, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      int32_t targetBits, const uint16_t* table);

// The picture's pixels top-down without row padding into out (width x height x bytes of its depth):
// 1 when it is a sound picture of exactly that size and depth, else 0 and out untouched.
int32_t ReadBmpPixels(const void* bmp, uint32_t bytes, uint8_t* out, int32_t width, int32_t height,
                      int32_t bits);
