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
// - stipple (command bit 0x1): a pixel is drawn when bit (x & 7) of row (y & 7) of tags 64-71 is set.
#pragma once
#include "platform/win32/types.h"

void ChipEngineRun(int tag);
int ChipModelPixelFaults(); // pixel writes that would have left the frame buffer
