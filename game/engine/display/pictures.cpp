/*
 * Checks a BMP held in memory, turns its colour table into 16-bit pixel values and unpacks its
 * rows top-down. ReadBmpInfo does the checking, and the BmpInfo it fills points into the caller's
 * buffer, which has to outlive it; CopyPictureColours and DecodeBmpRows rely on those checks and
 * do not repeat them. For a 16-bit target the order is colours into the shared palette, a table
 * built from that palette, then the rows decoded through the table. ReadBmpPixels checks and
 * copies in one call and leaves the shared palette alone.
 */
#include "game/engine/display/pictures.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

// The colours of the last picture read, for the program's life.
struct PictureColours {
    PALETTEENTRY palette[256]{};
};
PictureColours sColours;

} // namespace
// Bound at compile time, so static constructors elsewhere can already read it. It is a const view,
// which leaves CopyPictureColours as the one writer.
constinit const PALETTEENTRY (&gPicturePalette)[256] = sColours.palette;

int32_t ReadBmpInfo(const void* bmp, uint32_t bytes, BmpInfo* info) {
    const uint8_t* p = static_cast<const uint8_t*>(bmp);
    if (!p || !info || bytes < kBmpFileHeaderSize + kBmpInfoHeaderSize) return 0;
    if (p[0] != 'B' || p[1] != 'M') return 0;
    // Both headers are inside the bytes, so every field below is read.
    ByteReader headers(p, kBmpFileHeaderSize + kBmpInfoHeaderSize);
    uint32_t fileSize = 0, offBits = 0, infoSize = 0, compression = 0, colours = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    headers.U32At(kBmpSizeAt, fileSize);
    headers.U32At(kBmpOffBitsAt, offBits);
    headers.U32At(kBmpInfoSizeAt, infoSize);
    headers.I32At(kBmpWidthAt, width);
    headers.I32At(kBmpHeightAt, height);
    headers.U16At(kBmpBitCountAt, bits);
    headers.U32At(kBmpCompressionAt, compression);
    headers.U32At(kBmpClrUsedAt, colours);
    // The buffer may be longer than the picture; from here on fileSize, not bytes, is the limit
    // the rows are held to.
    if (fileSize > bytes || infoSize < kBmpInfoHeaderSize) return 0;
    // A negative height, which marks a top-down BMP, is refused too. The side limit keeps width *
    // bits at 4096 * 24 = 98304 or less, so the 32-bit stride below cannot overflow.
    if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide) return 0;
    if ((bits != 4 && bits != 8 && bits != 24) || compression != 0) return 0;
    uint32_t most = bits == 24 ? 256 : 1u << bits;
    if (colours == 0) colours = bits == 24 ? 0 : most;
    if (colours > most) return 0;
    // Summed in 64 bits because infoSize and offBits come from the picture, and a wrapped 32-bit
    // sum could pass the tests. With a 40-byte header and 256 colours the pixels may start at 14 +
    // 40 + 1024 = 1078 at the earliest.
    uint64_t tableAt = uint64_t(kBmpFileHeaderSize) + infoSize;
    if (tableAt + uint64_t(colours) * 4 > offBits) return 0;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    uint32_t stride = ((uint32_t(width) * bits + 31) / 32) * 4;
    if (uint64_t(offBits) + uint64_t(stride) * uint32_t(height) > fileSize) return 0;
    info->nWidth = width;
    info->nHeight = height;
    info->nRowWidth = (width + 3) & ~3;
    info->nBits = static_cast<int32_t>(bits);
    info->nColours = static_cast<int32_t>(colours);
    info->nFileSize = fileSize;
    info->nStride = stride;
    info->pColourTable = p + tableAt;
    info->pRows = p + offBits;
    return 1;
}

void CopyPictureColours(const BmpInfo& info) {
    std::memset(sColours.palette, 0, sizeof sColours.palette);
    for (int32_t i = 0; i < info.nColours && i < 256; ++i) {
        const uint8_t* c = info.pColourTable + 4 * i;
        // BMP table entries are stored blue, green, red, so the outer two swap places.
        sColours.palette[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
    }
}

void BuildDisplayPixelTable(const PALETTEENTRY* colours, int32_t greenBits, uint16_t* table) {
    for (int i = 0; i < 256; ++i) {
        uint32_t r = colours[i].peRed, g = colours[i].peGreen, b = colours[i].peBlue;
        // Low bits are cut, not rounded: (255, 128, 0) gives 0x7E00 in 5:5:5 and 0xFC00 in 5:6:5.
        table[i] = greenBits == 5 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
                                  : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
}

void BuildTexturePixelTable(const PALETTEENTRY* colours, const PixelLayout& layout, int32_t colourKeyDevice,
                            int32_t renderMode, uint16_t* table) {
    // Channels wider than 8 bits cannot occur in a 16-bit format; they are taken as 8.
    auto channel = [](uint32_t c, uint8_t count, uint8_t shift) {
        uint32_t drop = count < 8 ? 8u - count : 0u;
        return shift < 16 ? (c >> drop) << shift : 0u;
    };
    const bool withAlpha = !colourKeyDevice || renderMode == 3;
    // Four alpha bits at shift 12 give 0xF000, one at shift 15 gives 0x8000. Without alpha bits
    // this is 0 and the step below changes nothing.
    const uint32_t opaque = layout.byAlphaBits > 0 && layout.byAlphaBits < 16 && layout.byAlphaShift < 16
                                ? ((1u << layout.byAlphaBits) - 1) << layout.byAlphaShift
                                : 0u;
    for (int i = 0; i < 256; ++i) {
        uint32_t r = colours[i].peRed, g = colours[i].peGreen, b = colours[i].peBlue;
        // Tested on the full 8-bit colour: (7, 7, 7) loses all its bits in 5-bit channels yet
        // still counts as opaque, so only exact black becomes transparent.
        bool black = r == 0 && g == 0 && b == 0;
        uint32_t v = channel(r, layout.byRedBits, layout.byRedShift) |
                     channel(g, layout.byGreenBits, layout.byGreenShift) |
                     channel(b, layout.byBlueBits, layout.byBlueShift);
        // The alpha forms are written in the texture's own layout: a 4:4:4:4 format taken in render
        // mode 3 holds 4:4:4:4 pixels, not 1:5:5:5 ones read as 4:4:4:4.
        if (withAlpha && !black) v |= opaque;
        table[i] = uint16_t(v);
    }
}

int32_t DecodeBmpRows(const BmpInfo& info, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      int32_t targetBits, const uint16_t* table) {
    bool indexed = info.nBits == 4 || info.nBits == 8;
    if (indexed ? (targetBits != 8 && targetBits != 16) : targetBits != 24) return 0;
    if (!pixels || width <= 0 || height <= 0) return 0;
    // Counts up to the rounded width, so padding pixels are copied as well: a picture 5 wide fills
    // 8 columns, which its padded row does hold. Surface pixels beyond the picture keep their
    // contents.
    int32_t columns = info.nRowWidth < width ? info.nRowWidth : width;
    int32_t rows = info.nHeight < height ? info.nHeight : height;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* src = info.pRows + size_t(info.nHeight - 1 - y) * info.nStride;
        uint8_t* dst = pixels + size_t(y) * size_t(pitch);
        if (info.nBits == 24) {
            // The stored row, padding included, is never wider than the rounded surface row.
            size_t n = info.nStride < uint32_t(columns) * 3 ? info.nStride : size_t(columns) * 3;
            std::memcpy(dst, src, n);
            continue;
        }
        for (int32_t x = 0; x < columns; ++x) {
            // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives 3, then 10.
            uint8_t index = info.nBits == 8 ? src[x] : uint8_t((x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4);
            if (targetBits == 8) {
                dst[x] = index;
            } else {
                uint16_t v = table[index];
                dst[2 * x] = uint8_t(v);
                dst[2 * x + 1] = uint8_t(v >> 8);
            }
        }
    }
    return 1;
}

int32_t ReadBmpPixels(const void* bmp, uint32_t bytes, uint8_t* out, int32_t width, int32_t height,
                      int32_t bits) {
    BmpInfo info;
    if (!out || !ReadBmpInfo(bmp, bytes, &info)) return 0;
    // 4-bit pictures are refused because bits / 8 would make their rows 0 bytes long.
    if (info.nWidth != width || info.nHeight != height || info.nBits != bits || bits == 4) return 0;
    size_t rowBytes = size_t(width) * size_t(bits / 8);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * rowBytes, info.pRows + size_t(height - 1 - y) * info.nStride, rowBytes);
    return 1;
}
