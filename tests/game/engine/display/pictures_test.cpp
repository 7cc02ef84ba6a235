// Pictures: header checks against hostile files, and the row decoding into 8- and 16-bit memory and
// into the texture layouts, on pictures made by the sample disc's BMP writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/engine/display/pictures.h"
#include "tools/makedisc/bmpwriter.h"

namespace {

// Sixteen colours: index i is (16 i, 255 - 16 i, 8 i); index 0 is black.
std::vector<uint32_t> Ramp(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i)
        p.push_back(uint32_t(i * 16 % 256) << 16 | uint32_t(255 - i * 16 % 256) << 8 | uint32_t(i * 8 % 256));
    // The formula would give index 0 pure green; black makes it the colour expected where zero
    // padding is decoded. The test on n keeps an empty ramp from being written to.
    if (n) p[0] = 0;
    return p;
}

// Neighbouring pixels differ by 3 across and 5 down, modulo 16, so shifted, swapped or upside-down
// rows show up. The result stays below 16 and fits a 4-bit picture as well as the sixteen-colour
// ramp.
uint32_t Index(int x, int y) {
    return uint32_t(x * 3 + y * 5) % 16;
}

// Low byte first, as BMP headers store numbers. Four bytes are always written, so at + 3 must lie
// inside the buffer, and a shorter field's neighbours are overwritten too.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint16_t At16(const std::vector<uint8_t>& m, int pitch, int x, int y) {
    // The pitch is in bytes and x in pixels, hence the factor of two on x only. The low byte comes
    // first.
    return uint16_t(m[size_t(y) * pitch + 2 * x] | m[size_t(y) * pitch + 2 * x + 1] << 8);
}

TEST(Pictures, RefusesPicturesThatDoNotHoldTogether) {
    const std::vector<uint8_t> good = EncodeBmp(MakeBmpPicture(8, 4, 8, Ramp(16), Index));
    struct Case {
        const char* what;
        size_t at;       // byte to change, or SIZE_MAX for none
        uint32_t value;  // 32-bit value written there
        size_t truncate; // bytes kept, 0 for all
    };
    // Each row damages one thing in a good file. The height 0xFFFFFFFC is -4, BMP's form for rows
    // stored top-down, which is refused. The width 0x40000000 times the height of 4 is 2 to the
    // power 32, which wraps to zero in 32 bits, so the size check must not rely on such a product.
    const Case cases[] = {
        {"sound picture", SIZE_MAX, 0, 0},
        {"not BM", 0, 0x4D41, 0},
        {"bfSize past the buffer", kBmpSizeAt, uint32_t(good.size() + 1), 0},
        {"truncated pixel rows", SIZE_MAX, 0, good.size() - 1},
        {"header only", SIZE_MAX, 0, 20},
        {"too many colours", kBmpClrUsedAt, 257, 0},
        {"more colours than the table room", kBmpClrUsedAt, 17, 0},
        {"2 bits", kBmpBitCountAt, 0x00010002, 0},
        {"32 bits", kBmpBitCountAt, 0x00010020, 0},
        {"compressed", kBmpCompressionAt, 1, 0},
        {"zero width", kBmpWidthAt, 0, 0},
        {"negative height", kBmpHeightAt, 0xFFFFFFFC, 0},
        {"huge width", kBmpWidthAt, 0x40000000, 0},
        {"pixels start past the end", kBmpOffBitsAt, uint32_t(good.size()), 0},
        {"short info header", kBmpInfoSizeAt, 12, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.at != SIZE_MAX) Put32(b, c.at, c.value);
        if (c.at == 0) b[0] = 'X';
        // Truncation only lowers the size passed in; the header keeps claiming the full file.
        size_t bytes = c.truncate ? c.truncate : b.size();
        BmpInfo info{};
        // A marker value: a refused picture must leave the caller's structure as it was.
        info.nWidth = -7;
        int32_t ok = ReadBmpInfo(b.data(), uint32_t(bytes), &info);
        // Only the case with neither a changed value nor a truncation is expected to pass.
        EXPECT_EQ(ok, c.at == SIZE_MAX && !c.truncate ? 1 : 0) << c.what;
        if (!ok) {
            EXPECT_EQ(info.nWidth, -7) << c.what;
        }
    }
}

// Hostile headers and cut files: whatever ReadBmpInfo accepts decodes inside the buffer it came in
// (an exact-size copy, so a read past it is caught) and inside a surface of the size it reports.
TEST(Pictures, MangledPicturesNeverReadOrWritePastTheirBuffers) {
    std::vector<std::vector<uint8_t>> seeds;
    // A width of 13 is not a multiple of four, so the rows carry padding and the rounded row width
    // differs from the picture's.
    for (int bits : {4, 8}) seeds.push_back(EncodeBmp(MakeBmpPicture(13, 7, bits, Ramp(16), Index)));
    seeds.push_back(EncodeBmp(MakeBmpPicture(13, 7, 24, {}, [](int x, int y) { return uint32_t(x * y); })));
    // A fixed seed makes every run produce the same files, so a failure can be repeated.
    uint32_t lcg = 12345;
    auto next = [&lcg] { return lcg = lcg * 1664525u + 1013904223u; };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = seeds[size_t(round) % seeds.size()];
        // The first 60 bytes hold the 54 bytes of headers and the start of what follows them. The
        // new byte is taken from the top of the generator's value, because the low bits of such a
        // generator repeat quickly.
        for (int k = 0; k < 3; ++k) b[next() % 60] = uint8_t(next() >> 24);
        // At most 39 bytes are cut, while the smallest seed has 54 bytes of headers and 56 of
        // pixels, so the size cannot go below zero.
        b.resize(b.size() - next() % 40);
        // Shrinking a vector keeps its old allocation, so an overread of b could stay inside it
        // unnoticed; the copy is allocated for the shorter length.
        std::vector<uint8_t> exact(b.begin(), b.end());
        BmpInfo info;
        if (!ReadBmpInfo(exact.data(), uint32_t(exact.size()), &info)) continue;
        ++accepted;
        CopyPictureColours(info);
        uint16_t table[256] = {};
        // Pictures of 24 bits decode only into 24 bits, and the paletted ones go through the
        // 16-bit table. The table's contents do not matter here, only which bytes are touched.
        int target = info.nBits == 24 ? 24 : 16;
        int pitch = info.nRowWidth * target / 8;
        // Sized purely from what ReadBmpInfo reported, so a wrong width or height in an accepted
        // header would make the decoder run past the end.
        std::vector<uint8_t> surface(size_t(pitch) * size_t(info.nHeight));
        EXPECT_EQ(DecodeBmpRows(info, surface.data(), pitch, info.nRowWidth, info.nHeight, target, table), 1);
    }
    EXPECT_GT(accepted, 0); // some survive the mangling, so the decoding is exercised
}

TEST(Pictures, ColourCountDefaultsAndTableOrder) {
    for (int bits : {4, 8}) {
        BmpPicture p = MakeBmpPicture(4, 1, bits, Ramp(16), Index);
        std::vector<uint8_t> b = EncodeBmp(p);
        Put32(b, kBmpClrUsedAt, 0); // 0: the depth's full table, which must then fit before the pixels
        BmpInfo info;
        if (bits == 4) {
            ASSERT_EQ(ReadBmpInfo(b.data(), uint32_t(b.size()), &info), 1);
            EXPECT_EQ(info.nColours, 16);
            CopyPictureColours(info);
            // Entry 1 of the ramp is (16, 255 - 16, 8). The file stores blue first, so a palette
            // copied without reordering would swap the 16 and the 8.
            EXPECT_EQ(gPicturePalette[1].peRed, 16);
            EXPECT_EQ(gPicturePalette[1].peGreen, 239);
            EXPECT_EQ(gPicturePalette[1].peBlue, 8);
        } else {
            // A full 8-bit table needs 256 * 4 = 1024 bytes, but the pixels start after 16 * 4 =
            // 64.
            EXPECT_EQ(ReadBmpInfo(b.data(), uint32_t(b.size()), &info), 0); // 256 entries do not fit in 16
        }
    }
}

struct DecodeCase {
    int bits;      // picture depth
    int width;     // picture width
    int target;    // 8 or 16
    // 6 selects 5:6:5 and 5 selects 5:5:5. It is 0 for 8-bit targets, where the palette index
    // itself is stored.
    int greenBits; // display green bits for 16
};

TEST(Pictures, DecodesRowsTopDownIntoEveryDisplayDepth) {
    const DecodeCase cases[] = {
        {4, 8, 8, 0}, {4, 30, 8, 0}, {4, 10, 16, 6}, {4, 30, 16, 5},
        {8, 8, 8, 0}, {8, 30, 8, 0}, {8, 13, 16, 6}, {8, 30, 16, 5},
    };
    const int height = 5;
    for (const DecodeCase& c : cases) {
        std::vector<uint8_t> file = EncodeBmp(MakeBmpPicture(c.width, height, c.bits, Ramp(16), Index));
        BmpInfo info;
        ASSERT_EQ(ReadBmpInfo(file.data(), uint32_t(file.size()), &info), 1);
        // Rows are rounded up to a multiple of four pixels: 13 becomes 16, 30 becomes 32 and 8
        // stays 8.
        int rounded = (c.width + 3) & ~3;
        EXPECT_EQ(info.nRowWidth, rounded);
        CopyPictureColours(info);
        uint16_t table[256];
        BuildDisplayPixelTable(gPicturePalette, c.greenBits, table);
        // For the 13-pixel picture in 16 bits this is 16 * 2 + 6 = 38 bytes, so a decoder that
        // took the row width for the pitch would misplace every row after the first.
        int pitch = rounded * c.target / 8 + 6; // a pitch wider than the row
        std::vector<uint8_t> memory(size_t(pitch) * height, 0xEE);
        ASSERT_EQ(DecodeBmpRows(info, memory.data(), pitch, rounded, height, c.target, table), 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < rounded; ++x) {
                // The columns past the picture's width come from the file's row padding: zero here.
                uint32_t index = x < c.width ? Index(x, y) : 0;
                uint32_t rgb = Ramp(16)[index];
                uint32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
                if (c.target == 8) {
                    // Row 0 in memory is the picture's top row, although BMP files store the
                    // bottom row first.
                    ASSERT_EQ(memory[size_t(y) * pitch + x], index)
                        << c.bits << " " << c.width << " " << x << "," << y;
                } else {
                    // Index 1, (16, 239, 8), becomes 2, 29, 1 in 5:5:5, which is 0x0BA1, and 2,
                    // 59, 1 in 5:6:5, which is 0x1761.
                    uint16_t want = c.greenBits == 5 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                                     : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                    ASSERT_EQ(At16(memory, pitch, x, y), want)
                        << c.bits << " " << c.width << " " << x << "," << y;
                }
            }
        // Nothing is written past the row.
        EXPECT_EQ(memory[size_t(pitch) - 1], 0xEE);
    }
}

TEST(Pictures, DisplayColoursOfWhite) {
    PALETTEENTRY white[256] = {};
    white[0] = PALETTEENTRY{255, 255, 255, 0};
    uint16_t table[256];
    BuildDisplayPixelTable(white, 6, table);
    EXPECT_EQ(table[0], 0xFFFF);
    // With five green bits only 15 bits are used, so the top bit stays clear even for white.
    BuildDisplayPixelTable(white, 5, table);
    EXPECT_EQ(table[0], 0x7FFF);
}

TEST(Pictures, TexturePixelsFollowTheDeviceTheRenderModeAndTheFormat) {
    PALETTEENTRY colours[256] = {};
    // The channels (255, 128, 64) shrink to different values in each format, for example 31, 32, 8
    // in 5:6:5 and 7, 4, 1 in 3:3:2, so a wrong width or shift changes the pixel. Entry 0 stays
    // black for the transparency checks.
    colours[1] = PALETTEENTRY{255, 128, 64, 0};
    // The fields are the red, green and blue widths, then their shifts, then the alpha width and
    // shift; leaving out the last two means no alpha.
    const PixelLayout rgb565{5, 6, 5, 11, 5, 0};
    const PixelLayout argb1555{5, 5, 5, 10, 5, 0, 1, 15};
    const PixelLayout argb4444{4, 4, 4, 8, 4, 0, 4, 12};
    const PixelLayout argb8332{3, 3, 2, 5, 2, 0, 8, 8};
    const struct {
        const char* what;
        PixelLayout layout;
        int colourKey, renderMode;
        uint16_t black, colour;
    } cases[] = {
        {"keyed device: the format's own layout", rgb565, 1, 0, 0x0000, uint16_t(31 << 11 | 32 << 5 | 8)},
        {"render mode 3 in 1:5:5:5, black transparent", argb1555, 1, 3, 0x0000,
         uint16_t(0x8000 | 31 << 10 | 16 << 5 | 8)},
        // Render mode 3 takes a 4:4:4:4 format over a 1:5:5:5 one: its pixels stay 4:4:4:4.
        {"render mode 3 in 4:4:4:4", argb4444, 1, 3, 0x0000, uint16_t(0xF000 | 15 << 8 | 8 << 4 | 4)},
        {"no colour key: 4:4:4:4, black transparent", argb4444, 0, 0, 0x0000,
         uint16_t(0xF000 | 15 << 8 | 8 << 4 | 4)},
        {"no colour key: 8:3:3:2", argb8332, 0, 0, 0x0000, uint16_t(0xFF00 | 7 << 5 | 4 << 2 | 1)},
    };
    for (const auto& c : cases) {
        uint16_t table[256];
        BuildTexturePixelTable(colours, c.layout, c.colourKey, c.renderMode, table);
        EXPECT_EQ(table[0], c.black) << c.what;
        // Where the format has alpha, any colour but black gets all its alpha bits set: 0x8000,
        // 0xF000 or 0xFF00.
        EXPECT_EQ(table[1], c.colour) << c.what;
    }
}

TEST(Pictures, TwentyFourBitsGoOnlyIntoTwentyFourBits) {
    std::vector<uint8_t> file = EncodeBmp(
        MakeBmpPicture(5, 3, 24, {}, [](int x, int y) { return uint32_t(x << 16 | y << 8 | 0x77); }));
    BmpInfo info;
    ASSERT_EQ(ReadBmpInfo(file.data(), uint32_t(file.size()), &info), 1);
    uint16_t table[256] = {};
    // The five-pixel rows are rounded up to eight pixels of three bytes, for three rows.
    std::vector<uint8_t> memory(8 * 3 * 3, 0xEE);
    for (int target : {8, 16}) {
        // Both smaller depths are refused before anything is written, so the filler survives.
        EXPECT_EQ(DecodeBmpRows(info, memory.data(), 8 * target / 8, 8, 3, target, table), 0);
        EXPECT_EQ(memory[0], 0xEE);
    }
    ASSERT_EQ(DecodeBmpRows(info, memory.data(), 24, 8, 3, 24, table), 1);
    // Row 2 starts at byte 48 and pixel 4 is 12 bytes further on. The pixel was made as 4 in red,
    // 2 in green and 0x77 in blue, and is stored blue first.
    EXPECT_EQ(memory[24 * 2 + 3 * 4 + 0], 0x77); // blue of (4, 2)
    EXPECT_EQ(memory[24 * 2 + 3 * 4 + 1], 2);
    EXPECT_EQ(memory[24 * 2 + 3 * 4 + 2], 4);
}

TEST(Pictures, ReadBmpPixelsWantsTheExactSizeAndDepth) {
    std::vector<uint32_t> rgb(8 * 4);
    std::vector<uint8_t> alpha(8 * 4);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Red carries the pixel's number and alpha seven times that, at most 31 * 7 = 217, so each
        // fits a byte and identifies its pixel.
        rgb[i] = uint32_t(i) << 16 | 0x0102;
        alpha[i] = uint8_t(i * 7);
    }
    BmpAlphaPair pair = EncodeBmpAlphaPair(8, 4, rgb, alpha);
    std::vector<uint8_t> out(8 * 4 * 3, 0xEE);
    // Three refusals in turn: the wrong depth, the wrong width, and a file one byte short. None
    // may touch the output.
    EXPECT_EQ(ReadBmpPixels(pair.colour.data(), uint32_t(pair.colour.size()), out.data(), 8, 4, 8), 0);
    EXPECT_EQ(ReadBmpPixels(pair.colour.data(), uint32_t(pair.colour.size()), out.data(), 4, 4, 24), 0);
    EXPECT_EQ(ReadBmpPixels(pair.colour.data(), uint32_t(pair.colour.size() - 1), out.data(), 8, 4, 24), 0);
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_EQ(ReadBmpPixels(pair.colour.data(), uint32_t(pair.colour.size()), out.data(), 8, 4, 24), 1);
    // Pixel (1, 1) is number 8 + 1 = 9, and red is the third of its three bytes.
    EXPECT_EQ(out[3 * 9 + 2], 9); // red of pixel (1, 1), stored blue first
    ASSERT_EQ(ReadBmpPixels(pair.alpha.data(), uint32_t(pair.alpha.size()), out.data(), 8, 4, 8), 1);
    // The alpha picture has one byte per pixel, so pixel 9 is byte 9 and holds 9 * 7 = 63.
    EXPECT_EQ(out[9], 63);
}

} // namespace
