/*
 * Checks a WAV image in memory and reports its format and samples. Parsing narrows step by step,
 * from the whole file to the RIFF body to one chunk, each through its own reader. ParseWav does
 * not copy samples: the result keeps the chunk reader's base pointer.
 */
#include "platform/sound/wav.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr uint32_t kMaxRate = 192000;

bool Tag(ByteReader& r, const char* tag) {
    uint8_t t[4];
    return r.Bytes(t, 4) && std::memcmp(t, tag, 4) == 0;
}

} // namespace

int ParseWav(const void* image, size_t bytes, WavInfo* out) {
    if (!image || !out) return 0;
    ByteReader file(image, bytes);
    uint32_t riffSize = 0;
    if (!Tag(file, "RIFF") || !file.U32(riffSize)) return 0;
    // The RIFF size bounds the chunks as well as the image does; a size past the image is a cut file.
    ByteReader riff;
    if (!file.Sub(riffSize, riff) || !Tag(riff, "WAVE")) return 0;
    // Filled locally, so a failed parse leaves the caller's structure untouched.
    WavInfo info{};
    bool haveFormat = false;
    bool haveData = false;
    // Format and data may come in either order; chunks after the second of them are not looked at.
    while (riff.left() >= 8 && !(haveFormat && haveData)) {
        uint8_t id[4];
        uint32_t size = 0;
        ByteReader chunk;
        if (!riff.Bytes(id, 4) || !riff.U32(size) || !riff.Sub(size, chunk)) return 0;
        if ((size & 1) && riff.left() > 0) riff.Skip(1); // chunks are padded to even sizes
        if (std::memcmp(id, "fmt ", 4) == 0) {
            uint16_t tag = 0, channels = 0, align = 0, bits = 0;
            uint32_t rate = 0, perSecond = 0;
            if (!chunk.U16(tag) || !chunk.U16(channels) || !chunk.U32(rate) || !chunk.U32(perSecond) ||
                !chunk.U16(align) || !chunk.U16(bits))
                return 0;
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
            // The block size must equal one frame: 16-bit stereo needs 2 * 16 / 8 = 4.
            if (rate == 0 || rate > kMaxRate || align != channels * bits / 8) return 0;
            info.channels = channels;
            info.bits = bits;
            info.rate = rate;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            info.data = chunk.base;
            info.dataBytes = size;
            haveData = true;
        }
    }
    if (!haveFormat || !haveData) return 0;
    uint32_t frame = info.channels * info.bits / 8;
    // Drops a partial last frame: 1003 bytes of 16-bit stereo give 1003 % 4 = 3, leaving 1000.
    info.dataBytes -= info.dataBytes % frame;
    *out = info;
    return 1;
}
