// The rasteriser's most common span, eight pixels at a time: bilinear 5:6:5 texels, modulated by
// Gouraud colour, depth-tested LESSEQUAL and written into a 5:6:5 target with its Z. Each lane does
// the IEEE and integer operations of the one-pixel span in the same order, and the stepped
// attributes are still added pixel by pixel, so every pixel and depth value is the same bit for bit.
// Only on processors with AVX2; LaneSpansAvailable says whether LinearSpan565 may be called.
#pragma once
#include <cstdint>

struct LaneTexture {
    const uint8_t* pTexels; // 4-byte aligned, pitch a multiple of 4 (texels are read as whole words)
    int32_t nPitch;         // bytes
    int32_t nMaskU, nMaskV; // width - 1, height - 1: power-of-two sizes
    float fSizeU, fSizeV;
    int bWrap;                  // else clamped to the edge
    int bKey;                   // texels in [nKeyLow, nKeyHigh] draw nothing
    uint32_t nKeyLow, nKeyHigh; // inclusive range of raw texel values
};

int LaneSpansAvailable();

// A span of count pixels from p (colour) and zp (depth). depthColour is z, r, g, b at its first pixel
// and step their steps per pixel; texel is u, v (and 1/w with perspective) with dtexel their steps.
void LinearSpan565(const LaneTexture& texture, int perspective, int count, const float depthColour[4],
                   const float step[4], const float texel[3], const float dtexel[3], uint8_t* p,
                   uint16_t* zp);
