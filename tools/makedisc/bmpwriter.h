// Windows BMP pictures for the sample disc and for test fixtures: a 14-byte file header, the 40-byte
// info header, a colour table of (blue, green, red, 0) entries and bottom-up rows padded to 4 bytes.
// Depths 4 and 8 are palette-indexed, 24 holds blue, green, red bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BmpPicture {
    int width = 0, height = 0;
    int bits = 8;                  // 4, 8 or 24
    std::vector<uint32_t> palette; // 0xRRGGBB entries; the count written as biClrUsed (0 when empty)
    std::vector<uint8_t> pixels;   // rows from the top: one index a pixel, or red, green, blue for 24
};

std::vector<uint8_t> EncodeBmp(const BmpPicture& picture);

// A picture whose pixel at (x, y) is the given function's value (an index, or 0xRRGGBB for 24 bits).
template <typename F>
BmpPicture MakeBmpPicture(int width, int height, int bits, std::vector<uint32_t> palette, F pixel) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.palette = std::move(palette);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixel(x, y);
            if (bits == 24) {
                p.pixels.push_back(uint8_t(v >> 16));
                p.pixels.push_back(uint8_t(v >> 8));
                p.pixels.push_back(uint8_t(v));
            } else {
                p.pixels.push_back(uint8_t(v));
            }
        }
    return p;
}

// A colour picture (24 bits) and its alpha picture (8 bits, grey palette) of one size, as alpha
// textures are made from.
struct BmpAlphaPair {
    std::vector<uint8_t> colour, alpha;
};
BmpAlphaPair EncodeBmpAlphaPair(int width, int height, const std::vector<uint32_t>& rgb,
                                const std::vector<uint8_t>& alpha);

// The pictures the game's first screens show: FE\IMAGES\TITLE.BMP and CPYRIGHT.BMP in the CD folder.
int WriteSamplePictures(const std::string& root);
