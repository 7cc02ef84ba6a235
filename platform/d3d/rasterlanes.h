// The rasteriser's most common span, eight pixels at a time: bilinear or nearest palettised or
// 16-bit texels, modulated by Gouraud colour, depth-tested LESSEQUAL and written with its Z into a 5:6:5
// target or an 8-bit one through its nearest-colour table; or bilinear or nearest texels blended by their
// source alpha over a 5:6:5 target. Each lane does
// the IEEE and integer operations of the one-pixel span in the same order, and the stepped
// attributes are still added pixel by pixel, so every pixel and depth value is the same bit for bit.
// Only on processors with AVX2; LaneSpansAvailable says whether a span may be chosen.
#pragma once
#include <cstdint>

enum LaneTexelKind {
    LANE_PAL8 = 0, // 8-bit indexes into pPalette
    LANE_RGB565 = 1,
    LANE_RGB555 = 2,   // 5:5:5 with or without an alpha bit on top, which is not read
    LANE_ARGB4444 = 3, // the alpha nibble is not read
};

struct LaneTexture {
    int nKind;              // LaneTexelKind
    const uint8_t* pTexels; // 4-byte aligned, pitch a multiple of 4 (texels are read as whole words)
    int32_t nPitch;         // bytes
    int32_t nMaskU, nMaskV; // width - 1, height - 1: power-of-two sizes, at least a word wide
    float fSizeU, fSizeV;
    int bWrap;                  // else clamped to the edge
    int bKey;                   // texels in [nKeyLow, nKeyHigh] draw nothing
    uint32_t nKeyLow, nKeyHigh; // inclusive range of raw texel values
    const uint32_t* pPalette;   // palettised: 256 entries 0xAARRGGBB, or null for black
    int bAlphaBit;              // LANE_RGB555: the top bit is an alpha
};

// Where a blending span's source alpha comes from.
enum LaneAlpha {
    LANE_ALPHA_VERTEX = 0,
    LANE_ALPHA_TEXEL = 1,
    LANE_ALPHA_PRODUCT = 2, // the texel's times the vertex's, rounded
};

// A span that blends: the alpha it blends by and its filter.
struct LaneBlend {
    int nSource; // LaneAlpha
    int bLinear; // else the nearest texel
};

struct LaneTarget {
    int bPalettised;         // else 5:6:5
    const uint8_t* pNearest; // palettised: 4-byte aligned, kNearestTableSize entries, or null for 0
};

struct LaneSpan;

// One row of a span: count pixels from p (colour) and zp (depth, or null where no depth buffer is
// in use: every pixel passes and no depth is kept), and the marks of the pixels written; z, r, g, b and u, v
// (and 1/w with perspective) at its first pixel, and the vertex alpha of a blending span.
struct LaneRow {
    uint8_t* pPixels;
    uint16_t* pZ;
    uint16_t* pMark; // or null: set to 0 at each pixel written
    int nCount;
    float fAlpha;
    float afDepthColour[4];
    float afTexel[3];
};

// Rows of one triangle, each drawn whole in turn; step holds the steps per pixel of z, r, g, b,
// dtexel those of u, v and 1/w, alphaStep that of the vertex alpha.
using LaneDraw = void (*)(const LaneSpan& span, const LaneRow* rows, int rowCount, const float* step,
                          const float* dtexel, float alphaStep);

// The span a triangle's rows take, chosen once for all of them.
struct LaneSpan {
    LaneDraw pDraw;
    LaneTexture texture;
    const uint8_t* pNearest; // never null
    int nSource;             // LaneAlpha of a blending span
};

int LaneSpansAvailable();

// Chooses the span: blend null writes the colour, of bilinear texels or (linear 0) the nearest; else
// the span blends (SRCALPHA over INVSRCALPHA) into a 5:6:5 target with the blend's filter and source
// (its alpha and step are the rows' own). 0 where the processor has no lanes.
int ChooseLaneSpan(const LaneTexture& texture, const LaneTarget& target, int perspective,
                   const LaneBlend* blend, int linear, LaneSpan& span);

// Where the processor has AVX-512, nearest unkeyed 16-bit texels into a 5:6:5 target run sixteen
// pixels at a time; 0 keeps them to eight (for tests that hold both to the one-pixel form).
void SetWideLaneSpans(int allowed);

inline void DrawLaneRows(const LaneSpan& span, const LaneRow* rows, int rowCount, const float* step,
                         const float* dtexel, float alphaStep) {
    span.pDraw(span, rows, rowCount, step, dtexel, alphaStep);
}
