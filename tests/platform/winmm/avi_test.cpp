// The AVI reader over films from the sample disc's writer: uncompressed pictures decoded pixel for
// pixel, another codec read but not decoded, and malformed files refused or cut short safely.
#include "platform/winmm/avi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/makedisc/aviwriter.h"

namespace {

// Two 3x2 frames (an odd width, so 24-bit rows are padded), colours that 5:5:5 keeps exactly.
std::vector<AviRgbFrame> Frames() {
    // Each frame is 18 bytes, three per pixel with no padding between rows, so the tests can
    // compare it byte for byte with a decoded picture.
    std::vector<AviRgbFrame> frames(2, AviRgbFrame(3 * 2 * 3));
    for (size_t k = 0; k < 2; k++)
        for (size_t i = 0; i < 6; i++) {
            // The first channel runs 8 to 48 in frame 0 and 136 to 176 in frame 1. The other two
            // channels are the same in both frames, so this one alone shows whether the right
            // frame was decoded.
            frames[k][i * 3 + 0] = uint8_t(8 * (i + 1) + 128 * k);
            frames[k][i * 3 + 1] = uint8_t(16 * i);
            frames[k][i * 3 + 2] = uint8_t(248 - 8 * i);
        }
    return frames;
}

// Scans byte by byte rather than chunk by chunk, and gives the first match, or the size of the
// vector when there is none. Callers here use the result unchecked, so the tag must be present.
size_t Find(const std::vector<uint8_t>& bytes, const char* fourcc) {
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], fourcc, 4) == 0) return i;
    return bytes.size();
}

// Writes the value low byte first, as RIFF stores it. The four bytes must already exist, since the
// vector is not grown.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(AviReader, DecodesUncompressedFramesExactly) {
    // 16-bit pictures keep the top five bits of each channel, and repeat them into the low three.
    auto five = [](uint8_t c) { return uint8_t((c >> 3) << 3 | (c >> 3) >> 2); };
    for (int bits : {24, 16, 8, 32}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> avi = BuildAvi(3, 2, 40000, Frames(), bits);
        auto film = std::make_unique<AviFilm>();
        ASSERT_EQ(ReadAviFilm(avi.data(), avi.size(), film.get()), 1);
        EXPECT_EQ(film->nWidth, 3);
        EXPECT_EQ(film->nHeight, 2);
        EXPECT_EQ(film->nBitCount, bits);
        EXPECT_EQ(film->nFrames, 2);
        EXPECT_EQ(film->nFrameMicroseconds, 40000u);
        EXPECT_EQ(AviFilmMicroseconds(*film), 80000u);
        for (int32_t k = 0; k < 2; k++) {
            uint8_t rgb[18];
            ASSERT_EQ(DecodeAviFrame(*film, avi.data(), avi.size(), k, rgb), 1);
            for (size_t i = 0; i < 18; i++) {
                uint8_t want = Frames()[size_t(k)][i];
                // At 16 bits, 48 has the top five bits 6 and comes back as 48 | 1 = 49, while 248
                // comes back as 248 | 7 = 255. The other depths must return the colour unchanged.
                EXPECT_EQ(rgb[i], bits == 16 ? five(want) : want) << k << " " << i;
            }
        }
        uint8_t rgb[18];
        // With two frames the valid indices are 0 and 1, so this tries one past the end, and the
        // next line a negative index.
        EXPECT_EQ(DecodeAviFrame(*film, avi.data(), avi.size(), 2, rgb), 0);
        EXPECT_EQ(DecodeAviFrame(*film, avi.data(), avi.size(), -1, rgb), 0);
    }
}

TEST(AviReader, AnotherCodecKeepsItsLengthButDoesNotDecode) {
    std::vector<uint8_t> avi = BuildAvi(3, 2, 100000, Frames(), 24, 0x64697663); // "cvid"
    auto film = std::make_unique<AviFilm>();
    // An unknown codec is not a reading error: the film still opens and gives its length, and only
    // decoding a frame answers 0.
    ASSERT_EQ(ReadAviFilm(avi.data(), avi.size(), film.get()), 1);
    EXPECT_EQ(film->nCompression, 0x64697663u);
    EXPECT_EQ(AviFilmMicroseconds(*film), 200000u);
    uint8_t rgb[18] = {};
    EXPECT_EQ(DecodeAviFrame(*film, avi.data(), avi.size(), 0, rgb), 0);
}

TEST(AviReader, RefusesWhatIsNoFilm) {
    const std::vector<uint8_t> good = BuildAvi(3, 2, 40000, Frames());
    // Adding 8 steps over the tag and the size field, so each offset points at the chunk's
    // contents. A case that needs the tag itself goes back by 8.
    const size_t strf = Find(good, "strf") + 8, strh = Find(good, "strh") + 8, avih = Find(good, "avih") + 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // Each case spoils an otherwise good file in one respect, so a refusal can be put down to that
    // change. The offsets follow the standard layouts: in strf the header size is at 0, width at
    // 4, height at 8 and bit count at 14.
    const Case cases[] = {
        {"not RIFF", [](auto& b) { b[0] = 'X'; }},
        {"not AVI", [](auto& b) { b[8] = 'W'; }},
        {"no video stream", [&](auto& b) { std::memcpy(&b[strh], "auds", 4); }},
        {"no picture format", [&](auto& b) { std::memcpy(&b[strf - 8], "junk", 4); }},
        {"width 0", [&](auto& b) { PutU32(b, strf + 4, 0); }},
        {"width over 1024", [&](auto& b) { PutU32(b, strf + 4, 1025); }},
        {"height 0", [&](auto& b) { PutU32(b, strf + 8, 0); }},
        {"height INT32_MIN", [&](auto& b) { PutU32(b, strf + 8, 0x80000000u); }},
        {"12 bits", [&](auto& b) { b[strf + 14] = 12; }},
        {"format header under 40", [&](auto& b) { PutU32(b, strf, 39); }},
        {"format header past its chunk", [&](auto& b) { PutU32(b, strf, 400); }},
        {"no frame rate",
         [&](auto& b) {
             // Both rates have to go. With only the stream's scale at zero, the reader falls back
             // on the main header, as the end of this test shows.
             PutU32(b, strh + 20, 0);
             PutU32(b, avih, 0);
         }},
        {"a frame in twenty seconds",
         [&](auto& b) {
             // Scale 20 over rate 1 makes one frame last 20 seconds, or 20000000 microseconds.
             PutU32(b, strh + 20, 20);
             PutU32(b, strh + 24, 1);
         }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    auto film = std::make_unique<AviFilm>();
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        EXPECT_EQ(ReadAviFilm(bytes.data(), bytes.size(), film.get()), 0) << c.what;
    }
    // The main header's rate stands in when the stream gives none.
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, strh + 20, 0);
    ASSERT_EQ(ReadAviFilm(bytes.data(), bytes.size(), film.get()), 1);
    EXPECT_EQ(film->nFrameMicroseconds, 40000u);
}

TEST(AviReader, ACutFileKeepsTheFramesItHolds) {
    const std::vector<uint8_t> good = BuildAvi(3, 2, 40000, Frames());
    // The inner search runs on a copy that starts just past the first "00db", so its result is
    // relative to that point. Adding the first position and 4 turns it back into an offset in the
    // whole file.
    const size_t second =
        Find(std::vector<uint8_t>(good.begin() + Find(good, "00db") + 4, good.end()), "00db") +
        Find(good, "00db") + 4;
    auto film = std::make_unique<AviFilm>();
    // Cut inside the second frame: it is listed, shorter than its picture, and does not decode.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(second + 8 + 5));
    ASSERT_EQ(ReadAviFilm(cut.data(), cut.size(), film.get()), 1);
    ASSERT_EQ(film->nFrames, 2);
    uint8_t rgb[18];
    EXPECT_EQ(DecodeAviFrame(*film, cut.data(), cut.size(), 0, rgb), 1);
    // Only five picture bytes follow the second frame's 8-byte chunk header.
    EXPECT_EQ(DecodeAviFrame(*film, cut.data(), cut.size(), 1, rgb), 0);
    // Every cut reads within the bytes it is given.
    for (size_t n = 0; n <= good.size(); n++) {
        // Each length gets a vector of its own, from no bytes up to the whole file, so nothing of
        // the good file lies behind the cut.
        std::vector<uint8_t> part(good.begin(), good.begin() + long(n));
        if (!ReadAviFilm(part.data(), part.size(), film.get())) continue;
        EXPECT_LE(film->nFrames, 2);
        for (int32_t k = 0; k < film->nFrames; k++) {
            // The sum is made in 64 bits so that a large offset and size cannot wrap round and
            // pass the check.
            EXPECT_LE(uint64_t(film->anFrameOffset[k]) + film->anFrameBytes[k], n);
            DecodeAviFrame(*film, part.data(), part.size(), k, rgb);
        }
    }
}

} // namespace
