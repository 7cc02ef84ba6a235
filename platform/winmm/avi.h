// AVI films as the MCI video device reads them: a RIFF "AVI " file with its main header, the first
// video stream's header and picture format, and the stream's frames in the "movi" list. Only
// uncompressed pictures (8 bits with a palette, 16 bits 5:5:5, 24 and 32 bits) are decoded; a film of
// another codec keeps its length and frame count, and its frames do not decode. The file is untrusted:
// every size is bounded, a chunk that runs past the end is cut at it, and a frame shorter than its
// picture does not decode.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kAviMaxFileBytes = 64u << 20;
constexpr int32_t kAviMaxFrames = 4096;
constexpr int32_t kAviMaxSide = 1024;
constexpr uint32_t kAviMinFrameMicroseconds = 1000;     // 1000 frames a second
constexpr uint32_t kAviMaxFrameMicroseconds = 10000000; // one frame in ten seconds

struct AviFilm {
    int32_t nWidth, nHeight; // of the picture
    int32_t nBitCount;       // 8, 16, 24 or 32 when the picture is uncompressed
    uint32_t nCompression;   // 0 for uncompressed, else the codec's four characters
    int32_t bTopDown;        // rows from the top (a negative height in the format)
    uint32_t nFrameMicroseconds;
    int32_t nFrames;
    uint32_t anFrameOffset[kAviMaxFrames]; // of each frame's bytes within the file
    uint32_t anFrameBytes[kAviMaxFrames];
    int32_t nPaletteEntries;
    uint8_t aPalette[256][3]; // red, green, blue
};

// 1 and the film when the bytes are a film with a video stream, 0 when they are refused.
int ReadAviFilm(const uint8_t* data, size_t size, AviFilm* film);
// The film's length in microseconds.
uint64_t AviFilmMicroseconds(const AviFilm& film);
// Frame `frame` as width x height red-green-blue pixels, rows from the top, into rgb (width x height x 3
// bytes); 0 and rgb untouched when the frame does not decode.
int DecodeAviFrame(const AviFilm& film, const uint8_t* data, size_t size, int32_t frame, uint8_t* rgb);
