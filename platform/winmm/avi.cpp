/*
 * Indexes an AVI film held in memory and turns its uncompressed frames into RGB pictures.
 * ReadAviFilm checks the file's signature, then WalkList and Chunk call each other down the nested
 * lists, gathering the first video stream's number, timing and format in one shared Walk and each
 * frame's place in the AviFilm. Pixels are not copied: DecodeAviFrame finds them by the recorded
 * offsets, so it must be given the same file bytes. Frames are recorded only once the video stream
 * is known, so the headers must precede the frame data.
 */
#include "platform/winmm/avi.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

// The first character lands in the low byte, so "RIFF" becomes 0x46464952 and compares directly
// with an id read as a number. The array type accepts only a literal of four characters and its
// terminator.
constexpr uint32_t FourCc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRiff = FourCc("RIFF"), kAvi = FourCc("AVI "), kList = FourCc("LIST");
constexpr uint32_t kHdrl = FourCc("hdrl"), kStrl = FourCc("strl"), kMovi = FourCc("movi"),
                   kRec = FourCc("rec ");
constexpr uint32_t kAvih = FourCc("avih"), kStrh = FourCc("strh"), kStrf = FourCc("strf"),
                   kVids = FourCc("vids");
constexpr int kMaxDepth = 4;    // RIFF, hdrl or movi, strl or rec: anything deeper is not a film's
constexpr int kMaxStreams = 16; // stream numbers are two digits in the chunk names

// Passed by reference through the whole recursion, so what a header list yields is still there
// when the frame lists are reached.
struct Walk {
    const uint8_t* data;
    AviFilm* film;
    uint32_t mainMicroseconds;
    int streams;     // stream lists seen
    int videoStream; // number of the first video stream, -1 before it
    int haveFormat;
    // One frame lasts scale / rate seconds; a zero in either leaves the main header's frame time
    // in force.
    uint32_t scale, rate;
};

// "00db" and "00dc" for stream 0, "01db" for stream 1 ...
bool IsFrameOf(uint32_t id, int stream) {
    // The first digit is the low byte: stream 1 gives '0' | '1' << 8, which is 0x3130.
    uint32_t digits = uint32_t('0' + stream / 10) | uint32_t('0' + stream % 10) << 8;
    uint32_t kind = id >> 16;
    return (id & 0xFFFF) == digits && (kind == uint32_t('d' | 'b' << 8) || kind == uint32_t('d' | 'c' << 8));
}

bool ReadStreamHeader(ByteReader r, Walk& w) {
    uint32_t type = 0, handler = 0, flags = 0, initial = 0, scale = 0, rate = 0;
    uint16_t priority = 0, language = 0;
    if (!(r.U32(type) && r.U32(handler) && r.U32(flags) && r.U16(priority) && r.U16(language) &&
          r.U32(initial) && r.U32(scale) && r.U32(rate)))
        return false;
    // Streams of other kinds are counted too, since the number in a frame chunk's name is the
    // stream's place among them all.
    int number = w.streams++;
    if (type == kVids && w.videoStream < 0 && number < kMaxStreams) {
        w.videoStream = number;
        w.scale = scale;
        w.rate = rate;
    }
    return true;
}

// The picture format of the video stream: a bitmap header and, for 8 bits, its palette.
bool ReadFormat(ByteReader r, Walk& w) {
    uint32_t headerSize = 0, compression = 0, imageSize = 0, colours = 0, important = 0;
    int32_t width = 0, height = 0, xPels = 0, yPels = 0;
    uint16_t planes = 0, bits = 0;
    if (!(r.U32(headerSize) && r.I32(width) && r.I32(height) && r.U16(planes) && r.U16(bits) &&
          r.U32(compression) && r.U32(imageSize) && r.I32(xPels) && r.I32(yPels) && r.U32(colours) &&
          r.U32(important)))
        return false;
    // The fields read above take 40 bytes. A header may declare itself longer, and the palette
    // starts after the declared size.
    if (headerSize < 40 || !r.Seek(headerSize)) return false;
    // INT32_MIN has no positive height: refused with every other height out of range.
    if (width <= 0 || width > kAviMaxSide || height == 0 || height < -kAviMaxSide || height > kAviMaxSide)
        return false;
    AviFilm& f = *w.film;
    f.nWidth = width;
    // A negative height marks rows stored top first; the size is kept positive and the direction
    // apart.
    f.nHeight = height < 0 ? -height : height;
    f.bTopDown = height < 0;
    f.nBitCount = bits;
    f.nCompression = compression;
    // Other compressions pass here, so such a film still gets its size and length, though
    // DecodeAviFrame refuses its frames.
    if (compression == 0 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (compression == 0 && bits == 8) {
        // A count of 0 stands for the full 256, and larger counts are cut to the table's size.
        // With a count of 0 and 40 bytes left, 10 entries are read.
        uint32_t entries = colours == 0 || colours > 256 ? 256 : colours;
        uint32_t have = uint32_t(r.left() / 4);
        if (have < entries) entries = have; // a short palette leaves the rest black
        for (uint32_t i = 0; i < entries; i++) {
            uint8_t quad[4] = {};
            r.Bytes(quad, 4);
            f.aPalette[i][0] = quad[2];
            f.aPalette[i][1] = quad[1];
            f.aPalette[i][2] = quad[0];
        }
        f.nPaletteEntries = int32_t(entries);
    }
    w.haveFormat = 1;
    return true;
}

bool WalkList(ByteReader r, uint32_t listType, int depth, Walk& w);

// Answers false only when the video format is refused, which ends the whole walk; chunks that are
// unknown or too short are passed over.
bool Chunk(uint32_t id, ByteReader body, uint32_t listType, int depth, Walk& w) {
    if (id == kList) {
        uint32_t type = 0;
        if (!body.U32(type)) return true;
        ByteReader rest;
        body.Sub(body.left(), rest);
        // The RIFF form is walked at depth 1, hdrl or movi at 2, strl or rec at 3. This bounds the
        // recursion whatever the file nests.
        if (depth + 1 >= kMaxDepth) return true; // nested deeper than a film is: skipped
        return WalkList(rest, type, depth + 1, w);
    }
    if (listType == kHdrl && id == kAvih) {
        uint32_t microseconds = 0;
        body.U32(microseconds);
        w.mainMicroseconds = microseconds;
    } else if (listType == kStrl && id == kStrh) {
        ReadStreamHeader(body, w);
    } else if (listType == kStrl && id == kStrf) {
        // The format follows its stream's header: only the first video stream's is taken.
        if (w.videoStream == w.streams - 1 && !w.haveFormat && !ReadFormat(body, w)) return false;
    } else if ((listType == kMovi || listType == kRec) && w.videoStream >= 0 &&
               IsFrameOf(id, w.videoStream) && w.film->nFrames < kAviMaxFrames) {
        AviFilm& f = *w.film;
        // Counted from the start of the file, not of the list. An empty chunk is recorded as well
        // and takes up its frame time, but does not decode.
        f.anFrameOffset[f.nFrames] = uint32_t(body.here() - w.data);
        f.anFrameBytes[f.nFrames] = uint32_t(body.left());
        f.nFrames++;
    }
    return true;
}

// The chunks of one list; a chunk whose size runs past the list is cut at its end.
bool WalkList(ByteReader r, uint32_t listType, int depth, Walk& w) {
    while (r.left() >= 8) {
        uint32_t id = 0, size = 0;
        r.U32(id);
        r.U32(size);
        size_t take = size < r.left() ? size : r.left();
        ByteReader body;
        r.Sub(take, body);
        if (!Chunk(id, body, listType, depth, w)) return false;
        // The padding byte is not part of the chunk's size: a 5-byte chunk is followed by one more
        // byte, which may be absent at the list's end.
        if ((take & 1) && r.left() > 0) r.Skip(1); // chunks are padded to even sizes
    }
    return true;
}

// Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 9 bytes, stored as 12.
uint32_t RowBytes(const AviFilm& f) {
    return (uint32_t(f.nWidth) * uint32_t(f.nBitCount) + 31) / 32 * 4;
}

} // namespace

// Answers 1 for a usable film, else 0. A refusal after the signature check leaves the film cleared
// or partly filled, so its contents count only after a 1.
int ReadAviFilm(const uint8_t* data, size_t size, AviFilm* film) {
    if (!data || !film || size > kAviMaxFileBytes) return 0;
    ByteReader r(data, size);
    uint32_t riff = 0, riffSize = 0, form = 0;
    if (!(r.U32(riff) && r.U32(riffSize) && r.U32(form)) || riff != kRiff || form != kAvi) return 0;
    std::memset(film, 0, sizeof *film);
    Walk w{data, film, 0, 0, -1, 0, 0, 0};
    // The RIFF size includes the four bytes of the form type, already read: 100 leaves 96. Sizes
    // below 4 would wrap around, so they give an empty list.
    size_t body = riffSize < 4 ? 0 : riffSize - 4;
    ByteReader list;
    r.Sub(body < r.left() ? body : r.left(), list);
    if (!WalkList(list, kAvi, 1, w) || w.videoStream < 0 || !w.haveFormat) return 0;
    // The stream's own rate, when it gives one, is the one that plays.
    uint64_t microseconds = w.mainMicroseconds;
    // Scale 1 and rate 15 give 66666 microseconds. The product is taken in 64 bits because a scale
    // above 4294 would overflow 32.
    if (w.scale != 0 && w.rate != 0) microseconds = uint64_t(w.scale) * 1000000u / w.rate;
    if (microseconds < kAviMinFrameMicroseconds || microseconds > kAviMaxFrameMicroseconds) return 0;
    film->nFrameMicroseconds = uint32_t(microseconds);
    return 1;
}

uint64_t AviFilmMicroseconds(const AviFilm& film) {
    return uint64_t(film.nFrames) * film.nFrameMicroseconds;
}

// The caller's buffer must hold width * height * 3 bytes, as no size is passed to check it. Output
// is top row first, red, green, blue, without padding; on 0 nothing is written.
int DecodeAviFrame(const AviFilm& f, const uint8_t* data, size_t size, int32_t frame, uint8_t* rgb) {
    if (!data || !rgb || frame < 0 || frame >= f.nFrames || f.nCompression != 0) return 0;
    uint32_t row = RowBytes(f);
    uint64_t need = uint64_t(row) * uint32_t(f.nHeight);
    uint64_t at = f.anFrameOffset[frame], bytes = f.anFrameBytes[frame];
    // The frame must fit both its chunk and the buffer. Testing at > size first keeps size - at
    // from wrapping.
    if (bytes < need || at > size || size - at < need) return 0;
    const uint8_t* pixels = data + at;
    for (int32_t y = 0; y < f.nHeight; y++) {
        // In a bottom-up film of height 240, output row 0 comes from stored row 239.
        const uint8_t* in = pixels + size_t(f.bTopDown ? y : f.nHeight - 1 - y) * row;
        uint8_t* out = rgb + size_t(y) * size_t(f.nWidth) * 3;
        for (int32_t x = 0; x < f.nWidth; x++, out += 3) {
            switch (f.nBitCount) {
            case 8: {
                uint8_t i = in[x];
                out[0] = f.aPalette[i][0];
                out[1] = f.aPalette[i][1];
                out[2] = f.aPalette[i][2];
                break;
            }
            case 16: {
                uint16_t p = LoadU16(in + 2 * x); // 5:5:5
                // Each 5-bit value is widened by repeating its top three bits below it, so 31
                // becomes 255 rather than 248, and 16 becomes 132.
                out[0] = uint8_t((p >> 10 & 31) << 3 | (p >> 12 & 7));
                out[1] = uint8_t((p >> 5 & 31) << 3 | (p >> 7 & 7));
                out[2] = uint8_t((p & 31) << 3 | (p >> 2 & 7));
                break;
            }
            default: { // 24 and 32 bits: blue, green, red
                // The step is 3 or 4 bytes; the fourth byte of a 32-bit pixel is ignored.
                const uint8_t* p = in + size_t(x) * size_t(f.nBitCount / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                break;
            }
            }
        }
    }
    return 1;
}
