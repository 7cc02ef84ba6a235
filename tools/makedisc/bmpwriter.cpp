#include "tools/makedisc/bmpwriter.h"

#include "tools/makedisc/disc.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> EncodeBmp(const BmpPicture& p) {
    uint32_t stride = ((uint32_t(p.width) * uint32_t(p.bits) + 31) / 32) * 4;
    uint32_t colours = uint32_t(p.palette.size());
    uint32_t offBits = 14 + 40 + colours * 4;
    uint32_t fileSize = offBits + stride * uint32_t(p.height);
    std::vector<uint8_t> out;
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, fileSize);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, uint32_t(p.width));
    Put32(out, uint32_t(p.height));
    Put16(out, 1);
    Put16(out, uint32_t(p.bits));
    Put32(out, 0); // uncompressed
    Put32(out, stride * uint32_t(p.height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, 0);
    for (uint32_t c : p.palette) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    size_t perPixel = p.bits == 24 ? 3 : 1;
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < p.width; ++x) {
            size_t at = (size_t(y) * size_t(p.width) + size_t(x)) * perPixel;
            if (at + perPixel > p.pixels.size()) break;
            if (p.bits == 24) {
                row[size_t(x) * 3] = p.pixels[at + 2];
                row[size_t(x) * 3 + 1] = p.pixels[at + 1];
                row[size_t(x) * 3 + 2] = p.pixels[at];
            } else if (p.bits == 8) {
                row[size_t(x)] = p.pixels[at];
            } else {
                uint8_t v = p.pixels[at] & 15;
                row[size_t(x) / 2] |= (x & 1) ? v : uint8_t(v << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

BmpAlphaPair EncodeBmpAlphaPair(int width, int height, const std::vector<uint32_t>& rgb,
                                const std::vector<uint8_t>& alpha) {
    BmpAlphaPair pair;
    pair.colour = EncodeBmp(MakeBmpPicture(width, height, 24, {}, [&](int x, int y) {
        size_t i = size_t(y) * size_t(width) + size_t(x);
        return i < rgb.size() ? rgb[i] : 0u;
    }));
    std::vector<uint32_t> grey;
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
    std::vector<uint8_t> title = EncodeBmp(MakeBmpPicture(
        640, 480, 8, palette, [](int x, int y) { return uint32_t((x / 40 + y / 30) * 16 % 256); }));
    std::vector<uint8_t> notice = EncodeBmp(MakeBmpPicture(640, 480, 8, palette, [](int x, int y) {
        return uint32_t(x > 160 && x < 480 && y > 200 && y < 280 ? 255 : 0);
    }));
    return WriteDiscFile(root, "cd/FE/IMAGES/TITLE.BMP", title.data(), title.size()) &&
           WriteDiscFile(root, "cd/FE/IMAGES/CPYRIGHT.BMP", notice.data(), notice.size());
}
