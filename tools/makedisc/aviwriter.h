// Films for the sample disc and for test fixtures: uncompressed AVI files with one video stream,
// and the two start-up films of the CD folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One frame: width x height red-green-blue pixels, rows from the top.
using AviRgbFrame = std::vector<uint8_t>;

// An AVI file of the frames at one frame each `microseconds`: 24-bit, 16-bit (5:5:5) or 8-bit pictures
// (a palette of the frames' own colours, at most 256), stored bottom-up, with an index. A nonzero
// codec is written into the format as it is, over the same pixel bytes, so a reader that knows only
// uncompressed films meets a film it cannot decode.
std::vector<uint8_t> BuildAvi(int32_t width, int32_t height, uint32_t microseconds,
                              const std::vector<AviRgbFrame>& frames, int32_t bits = 24, uint32_t codec = 0);

// The frames of the two sample films, small pictures the player scales up: the logo's monogram
// growing (8 frames) and a car crossing a road in a white frame (12 frames).
constexpr int32_t kSampleFilmWidth = 32;
constexpr int32_t kSampleFilmHeight = 24;
constexpr uint32_t kSampleFilmFrameMicroseconds = 200000;
std::vector<AviRgbFrame> SampleFilmFrames(int32_t film);
// cd/video/lumvex.avi (film 0) and cd/video/pc1-qvb.avi (film 1); 1 on success.
int WriteSampleFilms(const std::string& root);
