// Reads back the pixels of a PNG the display wrote (8-bit truecolour, filter 0 rows), for tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

// Walks the chunks that follow the 8-byte signature, joins the IDAT data and inflates it in one
// call, since a PNG may split one zlib stream over several IDAT chunks. A file that cannot be
// read, or one this reader refuses, gives an empty vector, though w and h may already be set by
// then.
inline std::vector<uint8_t> ReadPng(const std::string& path, int& w, int& h) {
    w = h = 0;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
               file[at + 3];
    };
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t len = u32(at);
        if (at + 12 + len > file.size()) return {};
        std::string type(file.begin() + at + 4, file.begin() + at + 8);
        if (type == "IHDR") {
            w = int(u32(at + 8));
            h = int(u32(at + 12));
        }
        if (type == "IDAT") packed.insert(packed.end(), file.begin() + at + 8, file.begin() + at + 8 + len);
        at += 12 + len;
    }
    if (w <= 0 || h <= 0) return {};
    // A row is one filter byte plus three bytes a pixel, so a 2x2 image inflates to 2 * 7 = 14
    // bytes and returns 12.
    size_t row = size_t(w) * 3 + 1;
    std::vector<uint8_t> raw(row * h);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size()) return {};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        if (raw[row * y] != 0) return {};
        rgb.insert(rgb.end(), raw.begin() + row * y + 1, raw.begin() + row * (y + 1));
    }
    return rgb;
}
