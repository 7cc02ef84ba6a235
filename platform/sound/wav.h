// RIFF WAVE images: the format and the sample data of a PCM file, every chunk bounded by the image.
#pragma once
#include <cstddef>
#include <cstdint>

struct WavInfo {
    uint32_t channels; // 1 or 2
    uint32_t bits;     // 8 or 16
    uint32_t rate;     // 1-192000
    const uint8_t* data;
    uint32_t dataBytes; // whole frames only
};

// 1 and the image's format and data when it is a PCM WAV whose chunks lie inside `bytes`; 0 for
// anything else (not RIFF WAVE, a chunk running past the end, no format or data chunk, a format
// other than 8/16-bit mono/stereo PCM, a block size that does not match).
int ParseWav(const void* image, size_t bytes, WavInfo* out);
