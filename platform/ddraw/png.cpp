/*
 * Turns tightly packed RGB bytes into a PNG image in memory and can save it to disk. Rows are laid
 * out with their filter bytes, deflated by zlib in one call, then framed as a single data chunk
 * between header and end chunks. Output is appended only after compression succeeds, so an empty
 * vector means failure, and the file writer then opens nothing.
 */
#include "platform/ddraw/png.h"

#include <cstdio>
#include <zlib.h>

namespace {

// Most significant byte first, as PNG requires: 258 is appended as 0, 0, 1, 2.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    // Taken after the length field, because the CRC covers the type and data but not the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<uint32_t>(crc));
}

} // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgb, int width, int height) {
    std::vector<uint8_t> out;
    // At the upper limits the raw data is 16384 * 49153 = 805322752 bytes, which still fits a
    // 32-bit uLong.
    if (!rgb || width <= 0 || height <= 0 || width > 16384 || height > 16384) return out;
    // Every row starts with filter type 0 (none).
    size_t row = static_cast<size_t>(width) * 3;
    // A 2 by 2 picture has row = 6 and needs 14 bytes, with filter bytes at 0 and 7.
    std::vector<uint8_t> raw((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw[(row + 1) * y] = 0;
        std::copy(rgb + row * y, rgb + row * (y + 1), raw.begin() + (row + 1) * y + 1);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return out;
    // compress2 replaced the capacity in packedSize with the length actually used, so the spare
    // tail is dropped.
    packed.resize(packedSize);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(),
                  {8, 2, 0, 0, 0}); // 8 bits, truecolour, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", packed.data(), packed.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

int WritePngFile(const char* path, const uint8_t* rgb, int width, int height) {
    std::vector<uint8_t> file = EncodePng(rgb, width, height);
    if (file.empty() || !path) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    size_t written = std::fwrite(file.data(), 1, file.size(), f);
    // Closing flushes buffered bytes, so a write error may first show here.
    int closed = std::fclose(f);
    return written == file.size() && closed == 0;
}
