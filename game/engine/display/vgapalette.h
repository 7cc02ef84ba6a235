// The display's palette: the nearest colour of its 256-entry copy, a shade table built from it, and a
// screenshot writer for the 16-bit race display; the DAC itself is dac.h's, which the display uses.
#pragma once
#include <cstdint>

#include "game/engine/display/dac.h"
#include "platform/ddraw.h"

struct SurfaceRecord;

// Screenshot file: 16, 2, 614412 (a fixed value whatever the size), 0, u16 width, u16 height, then
// the rows from the top, each pixel red in bits 0-4, green 5-9, blue 10-14.
constexpr uint32_t kScreenshotHeaderSize = 20;
constexpr uint32_t kScreenshotSizeField = 614412;

// The entry of the display's palette copy with the smallest sum of absolute channel differences,
// the lowest index on a tie.
uint8_t FindNearestPaletteEntry(int32_t red, int32_t green, int32_t blue);
// For each entry: its channels scaled by percent / 100, then the nearest entry of the same palette.
void BuildShadeTable(const PALETTEENTRY* palette, uint8_t* table, int32_t percent);
// The surface's pixels at the display's size. 1 when written; 0 when it cannot be locked or the file
// cannot be made.
int32_t WriteScreenshot(const char* path, SurfaceRecord* surface);
