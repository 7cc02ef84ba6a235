// BMP pictures as a module's resources carry them: the file header, a 40-byte (or longer) info
// header, a colour table for 1, 4 and 8 bits, and rows padded to 4 bytes, bottom-up unless the
// height is negative. Every field is read through the bounded reader.
#include <vector>

#include "platform/bytes.h"
#include "platform/shell/testing.h"

namespace {
// Bounds the memory a header can ask for: 4096 x 4096 pixels of 4 bytes are 64 MB.
constexpr int kMaxSide = 4096;
constexpr uint16_t kBmpMagic = 0x4D42; // "BM"
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;
} // namespace

// Answers 1 on success, else 0 with the outputs untouched, since they are set only after the last
// pixel.
int ShellDecodeBmp(const uint8_t* bytes, size_t size, int* width, int* height,
                   std::vector<COLORREF>* pixels) {
    ByteReader in(bytes, size);
    uint16_t magic = 0, planes = 0, bits = 0;
    uint32_t dataOffset = 0, infoSize = 0, compression = 0, used = 0;
    int32_t w = 0, h = 0;
    if (!in.U16(magic) || magic != kBmpMagic || !in.Skip(8) || !in.U32(dataOffset)) return 0;
    // Kept because the colour table starts at the end of the info header, whose length varies.
    size_t info = in.offset();
    if (!in.U32(infoSize) || infoSize < kInfoHeaderSize || !in.I32(w) || !in.I32(h) || !in.U16(planes) ||
        !in.U16(bits) || !in.U32(compression) || !in.Skip(12) || !in.U32(used))
        return 0;
    bool topDown = h < 0;
    // This value has no positive counterpart, so it must be refused before the negation.
    if (h == INT32_MIN) return 0;
    if (topDown) h = -h;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || planes != 1 || compression != kUncompressed)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
    std::vector<COLORREF> table;
    if (bits <= 8) {
        // A count of 0 stands for the full table, 16 entries at 4 bits.
        uint32_t entries = used ? used : 1u << bits;
        if (entries > (1u << bits) || !in.Seek(info + infoSize)) return 0;
        for (uint32_t i = 0; i < entries; ++i) {
            uint8_t quad[4];
            if (!in.Bytes(quad, 4)) return 0;
            // The file stores blue, green, red and a spare byte; RGB takes red first.
            table.push_back(RGB(quad[2], quad[1], quad[0]));
        }
    }
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 12 bytes.
    size_t row = (size_t(w) * bits + 31) / 32 * 4;
    ByteReader data;
    // All rows are claimed at once, because the loop below reads them through a bare pointer.
    if (!in.Seek(dataOffset) || !in.Sub(row * size_t(h), data)) return 0;
    std::vector<COLORREF> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = data.base + row * size_t(topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            COLORREF c;
            if (bits == 24) {
                const uint8_t* p = r + size_t(x) * 3;
                c = RGB(p[2], p[1], p[0]);
            } else {
                // The leftmost pixel is in the highest bits: at 4 bits, pixel 0 is the upper half
                // of the byte and pixel 1 the lower.
                unsigned index = bits == 8   ? r[x]
                                 : bits == 4 ? (r[x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                             : (r[x / 8] >> (7 - x % 8)) & 1;
                // A table may be shorter than the depth allows, so an index past its end refuses
                // the picture.
                if (index >= table.size()) return 0;
                c = table[index];
            }
            out[size_t(y) * size_t(w) + size_t(x)] = c;
        }
    }
    *width = w;
    *height = h;
    *pixels = std::move(out);
    return 1;
}
