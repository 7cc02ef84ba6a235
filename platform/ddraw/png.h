// PNG files of 8-bit red, green, blue pictures.
#pragma once
#include <cstdint>
#include <vector>

// The whole file; empty when the picture is empty or cannot be compressed.
std::vector<uint8_t> EncodePng(const uint8_t* rgb, int width, int height);
int WritePngFile(const char* path, const uint8_t* rgb, int width, int height); // 1 when written
