/*
 * Encodes pictures as BMP files in memory and makes the sample disc's title and notice screens
 * from them. Callers describe pixels as a function of x and y, MakeBmpPicture turns that into a
 * top-down picture, and EncodeBmp flips and packs it. WriteSamplePictures uses a single colour
 * list for both the pictures and their palette files, so the two agree.
 */
#include "tools/makedisc/bmpwriter.h"

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"
#include "tools/makedisc/palwriter.h"

std::vector<uint8_t> EncodeBmp(const BmpPicture& p) {
    // Bytes a row, rounded up to a multiple of 4: 5 pixels of 4 bits are 20 bits and take 4 bytes.
    uint32_t stride = ((uint32_t(p.width) * uint32_t(p.bits) + 31) / 32) * 4;
    uint32_t colours = uint32_t(p.palette.size());
    // Pixels begin after both headers and the colour table, so a picture without a palette has
    // them at 54.
    uint32_t offBits = 14 + 40 + colours * 4;
    uint32_t fileSize = offBits + stride * uint32_t(p.height);
    ByteWriter out;
    out.out.reserve(fileSize);
    out.Bytes("BM", 2);
    out.U32(fileSize);
    out.U32(0);
    out.U32(offBits);
    out.U32(40);
    out.I32(p.width);
    out.I32(p.height);
    out.U16(1);
    out.U16(uint16_t(p.bits));
    out.U32(0); // uncompressed
    out.U32(stride * uint32_t(p.height));
    out.U32(2835);
    out.U32(2835);
    out.U32(colours);
    out.U32(0);
    // Each colour as blue, green, red and a zero: the 0xRRGGBB value written little-endian.
    for (uint32_t c : p.palette) out.U32(c & 0xFFFFFF);
    // Bytes a pixel in the source, where a 4-bit index also takes a whole byte.
    size_t perPixel = p.bits == 24 ? 3 : 1;
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < p.width; ++x) {
            size_t at = (size_t(y) * size_t(p.width) + size_t(x)) * perPixel;
            // When the source runs out, the rest of the row keeps its zeros.
            if (at + perPixel > p.pixels.size()) break;
            if (p.bits == 24) {
                row[size_t(x) * 3] = p.pixels[at + 2];
                row[size_t(x) * 3 + 1] = p.pixels[at + 1];
                row[size_t(x) * 3 + 2] = p.pixels[at];
            } else if (p.bits == 8) {
                row[size_t(x)] = p.pixels[at];
            } else {
                uint8_t v = p.pixels[at] & 15;
                // The left pixel of a pair takes the high half of the byte: indices 3 and 10 give
                // 0x3A.
                row[size_t(x) / 2] |= (x & 1) ? v : uint8_t(v << 4);
            }
        }
        out.Append(row);
    }
    return out.out;
}

BmpAlphaPair EncodeBmpAlphaPair(int width, int height, const std::vector<uint32_t>& rgb,
                                const std::vector<uint8_t>& alpha) {
    BmpAlphaPair pair;
    pair.colour = EncodeBmp(MakeBmpPicture(width, height, 24, {}, [&](int x, int y) {
        size_t i = size_t(y) * size_t(width) + size_t(x);
        // Places beyond the end of the list come out black, and in the alpha picture below as 0.
        return i < rgb.size() ? rgb[i] : 0u;
    }));
    std::vector<uint32_t> grey;
    // Entry i is grey level i, so an alpha value serves as its own index.
    for (uint32_t i = 0; i < 256; ++i) grey.push_back(i << 16 | i << 8 | i);
    pair.alpha = EncodeBmp(MakeBmpPicture(width, height, 8, grey, [&](int x, int y) {
        size_t i = size_t(y) * size_t(width) + size_t(x);
        return i < alpha.size() ? uint32_t(alpha[i]) : 0u;
    }));
    return pair;
}

int WriteSamplePictures(const std::string& root) {
    // 8-bit pictures in the display palette's indices: a banded title and a plain notice.
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back((i << 16) | ((i / 2) << 8) | (255 - i));
    // Cells of 40 by 30 pixels step the index by 16 and wrap: at (600, 30) the sum is 15 + 1, and
    // 256 % 256 is 0.
    std::vector<uint8_t> title = EncodeBmp(MakeBmpPicture(
        640, 480, 8, palette, [](int x, int y) { return uint32_t((x / 40 + y / 30) * 16 % 256); }));
    std::vector<uint8_t> notice = EncodeBmp(MakeBmpPicture(640, 480, 8, palette, [](int x, int y) {
        return uint32_t(x > 160 && x < 480 && y > 200 && y < 280 ? 255 : 0);
    }));
    // Each picture fades in to a palette file of its own colours.
    std::array<PalColour, 256> entries{};
    // Splits the same 0xRRGGBB values into channels; entry 100 is red 100, green 50, blue 155.
    for (size_t i = 0; i < 256; ++i)
        entries[i] = PalColour{uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i]), 0};
    const std::vector<uint8_t> pal = BuildRiffPalette(entries);
    // The first failed write skips those after it and makes the result 0; files already written
    // stay.
    return WriteDiscFile(root, "cd/FE/IMAGES/TITLE.BMP", title.data(), title.size()) &&
           WriteDiscFile(root, "cd/FE/IMAGES/TITLE.PAL", pal.data(), pal.size()) &&
           WriteDiscFile(root, "cd/FE/IMAGES/CPYRIGHT.BMP", notice.data(), notice.size()) &&
           WriteDiscFile(root, "cd/FE/IMAGES/CPYRIGHT.PAL", pal.data(), pal.size());
}
