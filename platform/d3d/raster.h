// The software rasteriser behind both Direct3D devices: triangles, lines and clears into a plain
// target description (16-bit 5:6:5 or 5:5:5, or 8-bit palettised through a nearest-colour table)
// with an optional 16-bit Z buffer. Pixel centres sit at integer coordinates; the top-left fill rule
// decides pixels on edges, so triangles sharing an edge neither leave a gap nor touch a pixel twice.
#pragma once
#include <cstdint>

enum RasterPixelKind { RASTER_RGB565 = 0, RASTER_RGB555 = 1, RASTER_PAL8 = 2 };

constexpr int kNearestTableSize = 32768; // one palette index per 15-bit colour

struct RasterTarget {
    uint8_t* pPixels;
    int32_t nPitch; // bytes
    int32_t nWidth, nHeight;
    int nKind;                // RasterPixelKind
    uint16_t* pZ;             // null: no Z buffer
    int32_t nZPitch;          // bytes
    const uint8_t* pNearest;  // PAL8: kNearestTableSize entries
    const uint32_t* pPalette; // PAL8: 256 entries 0x00RRGGBB, for reading back when blending
};

enum RasterTexelKind {
    TEXEL_PAL8 = 0,
    TEXEL_RGB565 = 1,
    TEXEL_RGB555 = 2,
    TEXEL_ARGB1555 = 3,
    TEXEL_ARGB4444 = 4,
    TEXEL_ARGB8332 = 5, // alpha in the high byte, red 3, green 3, blue 2 in the low byte
};

struct RasterTexture {
    const uint8_t* pTexels;
    int32_t nPitch; // bytes
    int32_t nWidth, nHeight;
    int nKind;                  // RasterTexelKind
    const uint32_t* pPalette;   // PAL8: 256 entries 0xAARRGGBB
    int bHasKey;                // source colour key of the texture surface
    uint32_t nKeyLow, nKeyHigh; // inclusive range of raw texel values
    int bHasAlpha;
    int bOpaque;        // every texel's alpha is full (always so without alpha)
    int bOpaqueUnkeyed; // every texel the colour key leaves has full alpha
};

// Sets bOpaque and bOpaqueUnkeyed from the texels of a texture with alpha.
void MeasureTextureAlpha(RasterTexture& texture);

// The render states the rasteriser needs, already reduced to what applies on the device.
struct RasterState {
    int bZEnable;
    int bZWrite;
    uint32_t nZFunc;               // D3DCMP_*
    uint32_t nCull;                // D3DCULL_*
    uint32_t nShade;               // D3DSHADE_*
    const RasterTexture* pTexture; // null: untextured
    int bPerspective;
    uint32_t nMag, nMin; // D3DFILTER_*
    uint32_t nAddress;   // D3DTADDRESS_*
    uint32_t nMapBlend;  // D3DTBLEND_*
    int bAlphaBlend;
    uint32_t nSrcBlend, nDestBlend; // D3DBLEND_*
    int bStipple;                   // screen-door alpha in place of blending
    int bColorKey;
    int bSpecular;
    int32_t nClipX0, nClipY0, nClipX1, nClipY1; // pixels drawn only inside, x1 and y1 exclusive
    // A plane of the target's size, nMarkPitch bytes a row: RASTER_MARK_WRITTEN sets 0 at every pixel
    // the draw writes; RASTER_MARK_UNWRITTEN draws only where it holds 0xFFFF, taking it as a depth
    // buffer (tested LESSEQUAL, never written) in place of the target's, for vertices at depth 1.
    uint16_t* pMark;
    int32_t nMarkPitch;
    int nMarkUse;
};

enum RasterMarkUse { RASTER_MARK_NONE = 0, RASTER_MARK_WRITTEN = 1, RASTER_MARK_UNWRITTEN = 2 };

// Screen-space vertex: the layout of a transformed-and-lit vertex.
struct RasterVertex {
    float x, y, z, rhw;
    uint32_t color, specular; // 0xAARRGGBB
    float u, v;
};

// A state with the devices' defaults and a clip of the whole target.
RasterState DefaultRasterState(const RasterTarget& target);

// 1 when RasterTriangle draws nothing of the triangle on any target: a vertex out of range, no area,
// or its back turned to the cull mode.
int RasterTriangleDropped(const RasterState& state, const RasterVertex& v0, const RasterVertex& v1,
                          const RasterVertex& v2);
// Answers 1 when the triangle was drawn, 0 when culled or degenerate. Flat shading takes colour and
// specular from v0.
int RasterTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                   const RasterVertex& v1, const RasterVertex& v2);
// A line of DDA steps; its last pixel is not drawn.
void RasterLine(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                const RasterVertex& v1);

// Clears the rectangle (x1, y1 exclusive), clipped to the target: colour 0x00RRGGBB and/or Z.
void RasterClear(const RasterTarget& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int clearColour,
                 uint32_t colour, int clearZ, uint16_t z);

// Channel storage: c >> (8 - n) per channel.
uint16_t PackRgb565(int r, int g, int b);
uint16_t PackRgb555(int r, int g, int b);
uint32_t UnpackPixel(const RasterTarget& target, int32_t x, int32_t y); // 0x00RRGGBB
// Raw texel to 0xAARRGGBB, channels widened by bit replication.
uint32_t ExpandTexel(const RasterTexture& texture, uint32_t raw);

// The palette entry nearest to a colour by the sum of absolute channel differences, the lowest index
// on ties; palette entries 0x00RRGGBB.
int FindNearestPaletteEntry(const uint32_t* palette, int count, int r, int g, int b);
// One entry per 15-bit colour, each cell standing for its colour widened by bit replication.
void BuildNearestTable(const uint32_t* palette, uint8_t* table);

// Z storage: round(clamp(z, 0, 1) x 65535).
uint16_t DepthToZ(float z);
