// A frame of the card's 5:5:5 frame buffer written as a PNG into the build tree's shots folder, so that
// a picture test leaves something to look at. Stored (uncompressed) deflate blocks: no library needed.
#pragma once
#include "platform/win32/types.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

// Builds a whole PNG in memory and writes it out at the end. WriteShot widens the pixels to RGB
// rows, wraps them in a zlib stream and has PngChunk frame each part. PNG numbers and the zlib
// checksum are big-endian, hence PngU32; stored block lengths are little-endian and pushed by
// hand.
inline void PngU32(std::vector<BYTE>& out, DWORD v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(BYTE(v >> s));
}

inline DWORD PngCrc(const BYTE* p, size_t n) {
    DWORD c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// The length counts data alone, while the CRC also covers the type: an empty IEND has length 0 but
// a CRC over four bytes.
inline void PngChunk(std::vector<BYTE>& out, const char* type, const std::vector<BYTE>& data) {
    PngU32(out, DWORD(data.size()));
    std::vector<BYTE> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PngU32(out, PngCrc(body.data(), body.size()));
}

// Pixels of a width x height area of 5:5:5 words starting at first, pitch bytes apart.
inline void WriteShot(const std::string& name, const BYTE* first, int width, int height, int pitch) {
    std::vector<BYTE> raw;
    for (int y = 0; y < height; y++) {
        // Each row starts with its filter type, 0 for none.
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            const BYTE* p = first + y * pitch + x * 2;
            DWORD v = DWORD(p[0] | p[1] << 8);
            for (int shift : {10, 5, 0}) {
                DWORD f = v >> shift & 31;
                // Repeats the top bits below, so 31 becomes 255 and 16 becomes 132.
                raw.push_back(BYTE(f << 3 | f >> 2));
            }
        }
    }
    std::vector<BYTE> z = {0x78, 0x01};
    DWORD a = 1, b = 0;
    for (BYTE c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes, so a 640 x 480 shot of 922080 bytes takes 15. The
    // at == 0 case gives an empty picture its one final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(BYTE(n));
        z.push_back(BYTE(n >> 8));
        z.push_back(BYTE(~n));
        z.push_back(BYTE(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (at + n >= raw.size()) break;
    }
    // Adler-32 of the raw rows, not of the blocks around them.
    PngU32(z, b << 16 | a);
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<BYTE> header;
    PngU32(header, DWORD(width));
    PngU32(header, DWORD(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    const std::string dir = std::string(BREVANOX_BUILD_DIR) + "/shots";
    mkdir(dir.c_str(), 0755);
    if (FILE* f = fopen((dir + "/" + name + ".png").c_str(), "wb")) {
        fwrite(png.data(), 1, png.size(), f);
        fclose(f);
    }
}
