// The graphics chip's core registers by tag, and the bits of them that the card driver sets and the
// chip model reads. Both sides name a register or a bit from here, so a change of meaning is made in
// one place. Tags not named here are written only as the values the driver's tables give.
#pragma once
#include "platform/win32/types.h"

// The edge set-up of a triangle: the long edge, the short edge, the start line and the lines of the
// first half; the render command starts it and the second half's line count continues it.
constexpr int kTagLongEdgeX = 0;
constexpr int kTagLongEdgeStep = 1;
constexpr int kTagShortEdgeX = 2;
constexpr int kTagShortEdgeStep = 3;
constexpr int kTagStartLine = 4;
constexpr int kTagLineYStep = 5; // a line's Y change per step (tags 0, 1 and 4 its X, X step and Y)
constexpr int kTagFirstHalfLines = 6;
constexpr int kTagRenderCommand = 7;
constexpr int kTagSecondHalfLines = 10;

constexpr int kTagScreenSize = 51;     // width in bits 0-15, height in 16-31: the clip rectangle
constexpr int kTagStippleRow0 = 64;    // rows 0-7 of the stipple pattern, tags 64-71
constexpr int kTagTextureMode = 112;   // texture on, perspective division
constexpr int kTagTexPlanes = 113;     // S, T (12.20) and Q (2.30): start, per pixel, per line
constexpr int kTagTexelBase = 176;     // texels from the frame buffer's start
constexpr int kTagTexPitch = 177;      // texture pitch codes and depth code
constexpr int kTagTexelFormat = 178;   // bits 0-3
constexpr int kTagColorKeyMode = 179;  // 3: keyed texels are not drawn
constexpr int kTagColorKey = 180;      // the key in 8:8:8:8, low three bits of each byte clear
constexpr int kTagTexAddress = 206;    // addressing, size and filter
constexpr int kTagTexBlend = 208;      // texture on and the texture blend
constexpr int kTagFogColor = 211;      // alpha, blue, green, red from the high byte down
constexpr int kTagFogPlane = 212;      // tags 212-214: fraction of the colour kept, 2^22 = all
constexpr int kTagGouraudPlanes = 240; // red, green, blue, alpha planes in 8.15, tags 240-251
constexpr int kTagColorMode = 252;
constexpr int kTagFlatColor = 253; // alpha, blue, green, red from the high byte down
constexpr int kTagAlphaBlend = 258;
constexpr int kTagDither = 259;
constexpr int kTagZPitch = 272; // z-buffer pitch codes and depth-test enable
constexpr int kTagZBase = 279;  // z-buffer start in units of 2 bytes
constexpr int kTagZWrite = 280;
constexpr int kTagZUnit = 304;
constexpr int kTagZMode = 308;       // depth test and compare
constexpr int kTagDepthPlane = 310;  // tags 310-315: start, per pixel, per line in 32.32
constexpr int kTagTargetPitch = 336; // render-target pitch codes
constexpr int kTagTargetBase = 338;  // render target in pixels from the frame buffer's start
constexpr int kTagColorWrite = 343;
constexpr int kTagPixelSize = 346;
constexpr int kTagOutputFilter = 384;
constexpr int kTagVisibilityEnd = 388;
constexpr int kTagVisibilityRead = 391;
constexpr int kTagSync = 392;

// The render command (tag 7).
constexpr DWORD RC_STIPPLE = 0x1;
constexpr DWORD RC_TRIANGLE = 0x40; // lines and points leave it clear
constexpr DWORD RC_POINT = 0x80;    // with a count of 1: a single point
constexpr DWORD RC_TEXTURE = 0x2000;
constexpr DWORD RC_FOG = 0x4000;
constexpr DWORD RC_BASE = 0x10000;

// Tag 112.
constexpr DWORD TXM_ON = 0x1;
constexpr DWORD TXM_PERSPECTIVE = 0x2; // S/Q, T/Q; affine S, T while clear

// Tag 206: wrap or mirror per axis (neither is clamp), the sizes as log2 and the filter.
constexpr DWORD TXA_ON = 0x1;
constexpr DWORD TXA_WRAP_S = 0x2;
constexpr DWORD TXA_MIRROR_S = 0x4;
constexpr DWORD TXA_WRAP_T = 0x8;
constexpr DWORD TXA_MIRROR_T = 0x10;
constexpr int TXA_LOG2_WIDTH_SHIFT = 9;   // bits 9-12
constexpr int TXA_LOG2_HEIGHT_SHIFT = 13; // bits 13-16
constexpr DWORD TXA_BILINEAR = 0x20000;

// Tag 208: bit 0 texture on, bits 1-3 the texture blend.
constexpr DWORD TXB_ON = 0x1;
constexpr int TXB_BLEND_SHIFT = 1;
constexpr DWORD TXB_BLEND_MASK = 0x7 << TXB_BLEND_SHIFT;
constexpr DWORD TXB_MODULATE = 0;
constexpr DWORD TXB_DECAL = 1;
constexpr DWORD TXB_COPY = 3;

// Tag 177: pitch codes in bits 0-8, the depth code in bits 19-20.
constexpr int TXP_DEPTH_SHIFT = 19;
constexpr DWORD TXP_DEPTH_MASK = 0x3u << TXP_DEPTH_SHIFT;

// Tag 178: texel formats.
constexpr DWORD TEXEL_8888 = 0;
constexpr DWORD TEXEL_555 = 1;
constexpr DWORD TEXEL_332 = 5;
constexpr DWORD TEXEL_8BIT_OTHER = 9; // alpha 7, red 5-6, green 2-4, blue 0-1

// Tag 252.
constexpr DWORD CM_DIFFUSE = 0x1; // the texture blend uses the vertex colour
constexpr DWORD CM_GOURAUD = 0x2; // Gouraud planes, else the flat colour of tag 253

// Tag 258: bit 0 blending on, the source code in bits 1-4, the destination code in bits 5-7.
constexpr DWORD AB_ON = 0x1;
constexpr int AB_SRC_SHIFT = 1;
constexpr DWORD AB_SRC_MASK = 0xFu << AB_SRC_SHIFT;
constexpr int AB_DEST_SHIFT = 5;
constexpr DWORD AB_DEST_MASK = 0x7u << AB_DEST_SHIFT;

constexpr DWORD DITHER_ON = 0x2; // tag 259

// Tag 272: pitch codes in bits 0-8, the depth test on while bit 0x400 is set; switching it off clears
// bits 9 and 10 together.
constexpr DWORD ZP_TEST = 0x400;
constexpr DWORD ZP_TEST_BITS = 0x600;

constexpr DWORD ZW_ON = 0x1;        // tag 280
constexpr DWORD ZU_OFF = 0x40000;   // tag 304: the depth unit idle
constexpr DWORD ZM_TEST = 0x3;      // tag 308: both bits set to test
constexpr int ZM_COMPARE_SHIFT = 4; // bits 4-6: 0 never .. 7 always, in Direct3D's order
constexpr DWORD ZM_COMPARE_MASK = 0x7u << ZM_COMPARE_SHIFT;
constexpr DWORD TP_BLEND_READ = 0x400; // tag 336: the target is read back for blending
constexpr DWORD CW_ON = 0x1;           // tag 343

// Tag 346: pixel sizes.
constexpr DWORD PS_8 = 0;    // the red byte
constexpr DWORD PS_555 = 1;  // 16-bit 5:5:5
constexpr DWORD PS_8888 = 2; // 32-bit

// Output filter bits (tag 384): the sync echo and the visibility echo with its result.
constexpr DWORD OF_SYNC = 0x400;
constexpr DWORD OF_VISIBILITY = 0x800;

// The 2D path: the same engine walks a rectangle down the screen (tag 5 = +1.0), by word columns in
// tags 0 and 2 clipped to pixels by tag 42, or by pixels for direct fills and keyed copies.
constexpr int kTagPixelClip = 42;        // left << 16 | right (exclusive), 0: none
constexpr int kTagTexSStepLine = 115;    // per-line S correction of a keyed copy
constexpr int kTagBlitOp = 261;          // 0 copy, 0x20 fill in the blit mode
constexpr int kTagBlitColor = 262;       // blit-mode fill colour, replicated across 32 bits
constexpr int kTagBlitSource = 337;      // source pixel minus destination pixel
constexpr int kTagBlitBase = 342;        // destination in pixels from the frame buffer's start
constexpr int kTagDirectColor = 345;     // direct fill colour, replicated across 32 bits
constexpr int kTagBlitPixelSize = 347;   // s: 0 for 8 bits, 1 for 16, 2 for 32
constexpr DWORD kLineStepDown = 0x10000; // tag 5 of a 2D rectangle
constexpr DWORD BLT_OP_COPY = 0;
constexpr DWORD BLT_OP_FILL = 0x20;
constexpr DWORD RC_DIRECT_FILL = 0x8; // with the pixels-per-word shift in bits 4-5
constexpr DWORD BP_ALIGN_SHIFT = 20;  // tag 336 bits 20-22: destination minus source sub-word offset
constexpr DWORD TEXEL_INDEX8 = 0xE;   // 8-bit index, keyed on the whole index
// Tag 259 as a keyed copy's destination size.
constexpr DWORD KD_8 = 0x39, KD_16 = 0x5, KD_32 = 0x1;
