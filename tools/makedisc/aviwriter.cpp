/*
 * Turns RGB frames into an uncompressed AVI in memory and draws the two small sample films that go
 * through it. BuildAvi converts all pictures before it writes a byte, because the conversion fills
 * the palette they share and the format chunk needs that palette complete. Chunks are nested by
 * pairing Open with Close, innermost closed first, so that each size covers what was written
 * inside it. WriteSampleFilms draws the frames, builds each film and hands the bytes to
 * WriteDiscFile.
 */
#include "tools/makedisc/aviwriter.h"

#include <array>

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

namespace {

// The first letter goes into the lowest byte, so a little-endian write puts the letters into the
// file in reading order.
constexpr uint32_t FourCc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Opens a chunk: its id and a size patched by Close.
size_t Open(ByteWriter& w, const char (&id)[5], const char* listType = nullptr) {
    w.U32(FourCc(id));
    // The position of the size field, which the caller keeps for Close.
    size_t at = w.size();
    w.U32(0);
    // The list type follows the size field, so it counts as part of the chunk's contents.
    if (listType) w.Bytes(listType, 4);
    return at;
}
void Close(ByteWriter& w, size_t at) {
    // The size leaves out the id and the size field itself: with at = 4 and 17 bytes written, it
    // is 17 - 4 - 4 = 9.
    w.PutU32At(at, uint32_t(w.size() - at - 4));
    // The pad byte comes after the size is taken, so only the enclosing chunks count it.
    if (w.size() & 1) w.U8(0);
}

struct Palette {
    std::vector<std::array<uint8_t, 3>> colours;
    // Colours are only ever appended, so an index handed out for an earlier frame stays valid
    // while later frames add theirs.
    uint8_t IndexOf(const uint8_t* p) {
        for (size_t i = 0; i < colours.size(); i++)
            if (colours[i][0] == p[0] && colours[i][1] == p[1] && colours[i][2] == p[2]) return uint8_t(i);
        if (colours.size() == 256) return 0; // beyond 256 colours the first stands in
        colours.push_back({p[0], p[1], p[2]});
        return uint8_t(colours.size() - 1);
    }
};

std::vector<uint8_t> Pixels(int32_t width, int32_t height, const AviRgbFrame& rgb, int32_t bits,
                            Palette& palette) {
    // Rows are rounded up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which gives 16
    // bytes, one of them padding.
    uint32_t row = (uint32_t(width) * uint32_t(bits) + 31) / 32 * 4;
    std::vector<uint8_t> out(size_t(row) * size_t(height), 0);
    for (int32_t y = 0; y < height; y++) {
        uint8_t* line = out.data() + size_t(height - 1 - y) * row; // bottom-up
        for (int32_t x = 0; x < width; x++) {
            size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
            // A frame with too few bytes yields black for the pixels it lacks.
            const uint8_t* p = at + 3 <= rgb.size() ? &rgb[at] : nullptr;
            uint8_t r = p ? p[0] : 0, g = p ? p[1] : 0, b = p ? p[2] : 0;
            if (bits == 8) {
                const uint8_t c[3] = {r, g, b};
                line[x] = palette.IndexOf(c);
            } else if (bits == 16) {
                // Five bits a channel, red highest: (255, 128, 8) becomes 31, 16 and 1, packed as
                // 0x7E01 and stored low byte first.
                uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                line[2 * x] = uint8_t(v);
                line[2 * x + 1] = uint8_t(v >> 8);
            } else {
                uint8_t* q = line + size_t(x) * size_t(bits / 8);
                q[0] = b;
                q[1] = g;
                q[2] = r;
            }
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> BuildAvi(int32_t width, int32_t height, uint32_t microseconds,
                              const std::vector<AviRgbFrame>& frames, int32_t bits, uint32_t codec) {
    Palette palette;
    std::vector<std::vector<uint8_t>> pictures;
    for (const AviRgbFrame& f : frames) pictures.push_back(Pixels(width, height, f, bits, palette));
    // Must agree with the row rounding in Pixels, since the headers and the index give this as the
    // size of every picture.
    uint32_t frameBytes = (uint32_t(width) * uint32_t(bits) + 31) / 32 * 4 * uint32_t(height);
    uint32_t count = uint32_t(frames.size());

    ByteWriter w;
    size_t riff = Open(w, "RIFF", "AVI ");
    size_t hdrl = Open(w, "LIST", "hdrl");
    size_t avih = Open(w, "avih");
    w.U32(microseconds);
    // Bytes a second, computed in 64 bits because the product can pass 32. A sample film has 2304
    // bytes every 200000 microseconds, so 11520. A zero duration divides by 1 instead.
    w.U32(uint32_t(uint64_t(frameBytes) * 1000000u / (microseconds ? microseconds : 1)));
    w.U32(0);
    w.U32(0x10); // has an index
    w.U32(count);
    w.U32(0);
    w.U32(1); // one stream
    w.U32(frameBytes);
    w.U32(uint32_t(width));
    w.U32(uint32_t(height));
    w.Zeros(16);
    Close(w, avih);
    size_t strl = Open(w, "LIST", "strl");
    size_t strh = Open(w, "strh");
    w.U32(FourCc("vids"));
    w.U32(codec);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(microseconds); // scale / rate: frames a second
    w.U32(1000000);
    w.U32(0);
    w.U32(count);
    w.U32(frameBytes);
    w.U32(0xFFFFFFFFu);
    w.U32(frameBytes);
    w.I16(0);
    w.I16(0);
    w.I16(int16_t(width));
    w.I16(int16_t(height));
    Close(w, strh);
    size_t strf = Open(w, "strf");
    w.U32(40);
    w.I32(width);
    // A positive height declares bottom-up rows, the order Pixels stores them in.
    w.I32(height);
    w.U16(1);
    w.U16(uint16_t(bits));
    w.U32(codec);
    w.U32(frameBytes);
    w.I32(0);
    w.I32(0);
    w.U32(bits == 8 ? uint32_t(palette.colours.size()) : 0);
    w.U32(0);
    // The colour table directly follows the 40-byte header, inside the same chunk, with as many
    // entries as the count above states.
    if (bits == 8)
        for (const auto& c : palette.colours) {
            w.U8(c[2]);
            w.U8(c[1]);
            w.U8(c[0]);
            w.U8(0);
        }
    Close(w, strf);
    Close(w, strl);
    Close(w, hdrl);
    size_t movi = Open(w, "LIST", "movi");
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& p : pictures) {
        // Offsets count from the list type "movi", just past the size field, so the first picture
        // is at 4. With 2304-byte pictures the second is at 4 + 8 + 2304 = 2316.
        offsets.push_back(uint32_t(w.size() - (movi + 4)));
        size_t chunk = Open(w, "00db");
        w.Bytes(p.data(), p.size());
        Close(w, chunk);
    }
    // Closed before the index opens, so that idx1 stands beside the movie list and not inside it.
    Close(w, movi);
    size_t idx1 = Open(w, "idx1");
    for (uint32_t off : offsets) {
        w.U32(FourCc("00db"));
        w.U32(0x10); // a key frame
        w.U32(off);
        w.U32(frameBytes);
    }
    Close(w, idx1);
    Close(w, riff);
    return w.out;
}

namespace {

void Put(AviRgbFrame& f, int32_t x, int32_t y, uint32_t rgb) {
    // Pixels outside the picture are dropped, which lets shapes hang over its edges.
    if (x < 0 || y < 0 || x >= kSampleFilmWidth || y >= kSampleFilmHeight) return;
    uint8_t* p = &f[(size_t(y) * kSampleFilmWidth + size_t(x)) * 3];
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb);
}

// The logo: its monogram growing out of the middle of a dark field that warms frame by frame.
AviRgbFrame LogoFrame(int32_t k, int32_t count) {
    static const char* const kMonogram[7] = {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."};
    AviRgbFrame f(size_t(kSampleFilmWidth) * kSampleFilmHeight * 3);
    for (int32_t y = 0; y < kSampleFilmHeight; y++)
        for (int32_t x = 0; x < kSampleFilmWidth; x++)
            Put(f, x, y, uint32_t(16 + 10 * k) << 16 | uint32_t(12 + 3 * k) << 8 | uint32_t(60 + 4 * y));
    // From half a pixel a cell up to three pixels a cell, in halves.
    const int32_t halves = 1 + 5 * k / (count - 1);
    const int32_t w = 5 * halves / 2, h = 7 * halves / 2;
    const int32_t left = (kSampleFilmWidth - w) / 2, top = (kSampleFilmHeight - h) / 2;
    // Each pixel looks up its monogram cell. At 1 half the 2 by 3 pixels sample rows 0, 2 and 4;
    // at 6 halves three pixels share a cell, and the last row, 20 * 2 / 6 = 6, is still inside the
    // table.
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            if (kMonogram[y * 2 / halves][x * 2 / halves] == '#') Put(f, left + x, top + y, 0xF0C828);
    return f;
}

// The intro: a car crossing from left to right along a road under a sky that lightens, in a white
// frame.
AviRgbFrame IntroFrame(int32_t k, int32_t count) {
    static const char* const kCar[5] = {"...####...", "..#.##.#..", "##########", "##########", ".oo....oo."};
    AviRgbFrame f(size_t(kSampleFilmWidth) * kSampleFilmHeight * 3);
    for (int32_t y = 0; y < kSampleFilmHeight; y++)
        for (int32_t x = 0; x < kSampleFilmWidth; x++) {
            // The channels are joined by shifts, so none may pass 255; the highest red, in frame
            // 11 at row 13, is 40 + 132 + 52 = 224.
            uint32_t c;
            if (y < 14)
                c = uint32_t(40 + 12 * k + 4 * y) << 16 | uint32_t(70 + 9 * k + 3 * y) << 8 |
                    uint32_t(160 + 6 * k);
            else if (y < 16)
                c = 0x308030;
            else
                c = y == 19 && x % 4 < 2 ? 0xE0E0E0 : 0x505058;
            Put(f, x, y, c);
        }
    // Over 12 frames the car goes from -10, just outside the left edge, to 32, just outside the
    // right one.
    const int32_t left = -10 + (kSampleFilmWidth + 10) * k / (count - 1);
    for (int32_t y = 0; y < 5; y++)
        for (int32_t x = 0; x < 10; x++) {
            const char cell = kCar[y][x];
            if (cell == '#') Put(f, left + x, 13 + y, 0xD02020);
            if (cell == 'o') Put(f, left + x, 13 + y, 0x101010);
        }
    // The border is drawn last so that it covers the car at the sides.
    for (int32_t x = 0; x < kSampleFilmWidth; x++)
        Put(f, x, 0, 0xFFFFFF), Put(f, x, kSampleFilmHeight - 1, 0xFFFFFF);
    for (int32_t y = 0; y < kSampleFilmHeight; y++)
        Put(f, 0, y, 0xFFFFFF), Put(f, kSampleFilmWidth - 1, y, 0xFFFFFF);
    return f;
}

} // namespace

std::vector<AviRgbFrame> SampleFilmFrames(int32_t film) {
    // Every frame differs from the one before at (5, 5), where the field or the sky changes.
    const int32_t count = film == 0 ? 8 : 12;
    std::vector<AviRgbFrame> frames;
    for (int32_t k = 0; k < count; k++)
        frames.push_back(film == 0 ? LogoFrame(k, count) : IntroFrame(k, count));
    return frames;
}

int WriteSampleFilms(const std::string& root) {
    // In the order of SampleFilmFrames' film numbers.
    const char* names[2] = {"cd/video/lumvex.avi", "cd/video/pc1-qvb.avi"};
    for (int32_t film = 0; film < 2; film++) {
        std::vector<uint8_t> avi = BuildAvi(kSampleFilmWidth, kSampleFilmHeight, kSampleFilmFrameMicroseconds,
                                            SampleFilmFrames(film));
        if (!WriteDiscFile(root, names[film], avi.data(), avi.size())) return 0;
    }
    return 1;
}
