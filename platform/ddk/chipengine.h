// The chip model's primitive engine, the second file of the one chip-model module (chipmodel.h holds
// the registers and FIFOs, this the pixels; each calls the other): triangles from the edge set-up the
// driver writes (tags 0-7 and the continuation at tag 10), shaded into the frame buffer and z-buffer. The
// packets are fixed; the pixel rules are the model's own and are kept as stated here:
// - a triangle's first half covers the tag-6 lines above line Y (tag 4): line Y-1, Y-2, ...; the
//   second half the tag-10 lines above those; edges are evaluated at the middle of each line;
// - a pixel is drawn when its centre lies between the long edge (tag 0/1) and the short edge (2/3);
// - attributes are the planes the driver sent, evaluated at the pixel centre: start at the long edge's
//   start, per-line step going up, per-pixel step across from the long edge towards the short edge;
// - colour: Gouraud (tags 240-248, 8.15) when bit 0x2 of tag 252 is set, else the flat tag 253
//   (alpha, blue, green, red from the high byte down); written to the target at tag 338 (pixels from the
//   frame buffer's start), pitch by the codes in tag 336, pixel size by tag 346 (1: 5:5:5, 2: 8:8:8:8,
//   0: the red byte), clipped to tag 51; colour writes only while bit 0 of tag 343 is set;
// - depth (tags 310-315, 32.32) clamped to 0..65535, tested while bits 0-1 of tag 308 are 3 and bit
//   0x400 of tag 272 is set, against the 16-bit z-buffer at tag 279 (units of 2 bytes) with the pitch
//   codes of tag 272; compare code in bits 4-6 of tag 308 (0 never .. 7 always, D3DCMP order); written
//   while bit 0 of tag 280 is set; any pixel that passes counts for the visibility read-back;
// - fog (command bit 0x4000): tags 212-214 give the fraction of the colour kept, 2^22 = all of it; the
//   rest is the fog colour of tag 211 (red and blue exchanged);
// - stipple (command bit 0x1): a pixel is drawn when bit (x & 7) of row (y & 7) of tags 64-71 is set;
// - texture, while bit 0 of tag 112 and of tag 208 are set: S and T (tags 113-118, 12.20, in texels)
//   are the planes at the pixel centre, divided by Q (tags 119-121, 2.30) while bit 0x2 of tag 112 is
//   set (a Q not above 0 draws nothing); texels from tag 176 (texels from the frame buffer's start) with
//   the pitch codes in bits 0-8 of tag 177 and its depth code in bits 19-20 (0: 1 byte, 1: 2, 2: 4);
//   size 2^(bits 9-12) by 2^(bits 13-16) of tag 206; per axis wrap (S 0x2, T 0x8), mirror (S 0x4,
//   T 0x10) or, with neither, clamp; the nearest texel, or the four nearest weighted while bit 0x20000
//   of tag 206 is set;
// - texel formats by tag 178: 1 5:5:5 (bit 15 not read), 5 3:3:2, 9 alpha 7, red 5-6, green 2-4,
//   blue 0-1, 0 8:8:8:8; each field widened to eight bits by repeating its bits; alpha 255 where the
//   format has none;
// - colour key while tag 179 is 3: a texel whose colour in tag 180's layout (red 16-23, green 8-15,
//   blue 0-7, alpha 31, each field from its top bit down) matches tag 180 in bits 0xF8F8F8 (and 31 when
//   tag 180's top byte is set) is not drawn at all, depth included; bilinear: only when all four are;
// - texture blend: with bit 0x1 of tag 252 clear the texel is the colour and alpha (COPY); else by bits
//   1-3 of tag 208: 0 MODULATE (texel times vertex colour and alpha / 255), 1 DECAL (texel colour, the
//   vertex alpha); fog and the specular highlight then apply as above;
// - alpha blending while bit 0 of tag 258 is set: source factor by bits 1-4 (0 ZERO, 1 ONE,
//   2 DESTCOLOR, 3 INVDESTCOLOR, 4 SRCALPHA, 5 INVSRCALPHA, 6 DESTALPHA, 7 INVDESTALPHA, 8 SRCALPHASAT),
//   destination factor by bits 5-7 (0 ZERO, 1 ONE, 2 SRCCOLOR, 3 INVSRCCOLOR, 4 SRCALPHA,
//   5 INVSRCALPHA, 6 DESTALPHA, 7 INVDESTALPHA); the target's alpha is 255; the source alpha is the
//   Gouraud alpha plane (tags 249-251) or the flat colour's top byte.
// Lines and points (chiplines.cpp), a render command with bit 0x40 clear:
// - the line starts at X = tag 0, Y = tag 4 (16.16) and steps by tag 1 and tag 5, tag 6 times; step k
//   (k from 0 to count - 1) lights the pixel holding the point (X + k * tag 1, Y + k * tag 5), that is
//   (floor x, floor y), so the second end point itself is not lit; bit 0x80 with a count of 1 is a
//   single point, the pixel holding (X, Y);
// - every attribute at step k is its start plus k times its per-line slot and nothing of its per-pixel
//   slot: colour tags 240/242, 243/245, 246/248 (Gouraud) or the flat tag 253 by tag 252 as above,
//   tag 252 = 1 being the colour mode of single points; depth 310-311 with 314-315; fog 212 with 214;
//   texture 113/115, 116/118 and Q 119/121; the pixel rules above then apply unchanged;
// - at most 65536 steps are taken, and steps whose point lies outside 0..65535 draw nothing.
// The 2D path (chipblit.cpp), a render command with bit 0x40 set while tag 5 is +1.0 (one line down
// per step): a rectangle from line tag 4 >> 16 down, tag 6 lines, at the destination of tag 342
// (pixels from the frame buffer's start) with the pitch codes of tag 336:
// - copy (tag 261 = 0, command 0x40): pixel size 1 << tag 347 bytes; tags 0 and 2 (>> 16) are word
//   columns [first, last), tag 42 (left << 16 | right, right exclusive; 0: none) clips them to pixels;
//   each pixel takes the pixel at its own index plus tag 337 minus the sign-extended 3-bit field in
//   bits 20-22 of tag 336, read just before it is written, rows top to bottom, pixels left to right;
// - blit-mode fill (tag 261 = 0x20, command 0x40): the same columns and size, the colour of tag 262;
// - direct fill (command bit 0x8): pixel columns tags 0 and 2 (>> 16), 4 >> (bits 4-5) bytes a pixel,
//   the colour of tag 345; a fill colour is a 32-bit word laid over the pixels' bytes by address;
// - keyed copy (command 0x2040): pixel columns, the destination size by tag 259 (0x39 1 byte, 0x5 2,
//   0x1 4); pixel i of line k reads the texel at S = tag 113 + i * tag 114 + k * tag 115 and
//   T = tag 116 + i * tag 117 + k * tag 118 (12.20, whole texels) with the texture unit's base, pitch,
//   format and key rules below, no wrapping; a keyed texel leaves its pixel; an 8-bit index texel
//   (format 0xE) is keyed when it equals the low byte of tag 180 and copied as the index;
// - every write outside the frame buffer is dropped and counted as a pixel fault.
#pragma once
#include "platform/win32/types.h"

void ChipEngineRun(int tag);
void ChipEngineReset(); // no triangle under way, no pixel faults of any path
// Within the chip model: one pixel of the primitive ChipEngineRun started, with its attribute planes
// taken rowsUp lines from their start and across pixels from the long edge, under the render command cmd.
void ChipEnginePixel(int x, int y, double rowsUp, double across, DWORD cmd);
void ChipLineRun(DWORD command); // the line or point in tags 0, 1, 4, 5 and 6
int ChipModelPixelFaults();
void ChipBlitRun(DWORD command); // the 2D rectangle
int ChipBlitFaults();
void ChipBlitReset();
DWORD ChipPitchPixels(DWORD codes); // the pitch in pixels of up to three width codes
// The texel at whole (s, t) by the texture unit's registers: red, green, blue, alpha 0..255.
void ChipEngineTexel(int s, int t, double rgba[4],
                     bool& keyed); // pixel writes that would have left the frame buffer
