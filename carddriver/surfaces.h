// Surfaces: the DirectDraw surface callbacks and the driver's SurfaceHwInfo on every surface. The chip
// can only express a pitch as the sum of at most three powers of two (its partial products), so
// textures and z-buffers of their own format get such a pitch and are placed by DirectDraw as blocks
// of the size asked for here; every other surface is left to DirectDraw.
#pragma once
#include "carddriver/surfacehw.h"

// The widest pitch that has a three-code form; wider textures and z-buffers are refused.
constexpr DWORD kWidestPitch = 1536;

DWORD WINAPI HalCanCreateSurface(void* data);
DWORD WINAPI HalCreateSurface(void* data);
DWORD WINAPI HalDestroySurface(void* data);

// The format fields of a record: masks, depth code and texel format of the surface's format.
void AnalyseSurfaceFormat(SurfaceHwInfo* info, const DDRAWI_DDRAWSURFACE_LCL* surface);
// The codes of a width (bits below 32 ignored), widened by 32 until three codes do; answers 0, with
// codes 5, 5, 5, for a width that has no such form (wider than kWidestPitch).
int FindPartialProducts(DWORD width, DWORD codes[3], DWORD* widened = nullptr);
void SplitPartialProducts(DWORD width, DWORD codes[3]);
DWORD PackProducts(const DWORD codes[3]);
// The format a surface is drawn in: the display's for the primary surface and for surfaces without a
// format of their own.
const DDPIXELFORMAT* SurfaceFormat(const DDRAWI_DDRAWSURFACE_LCL* surface);
// The driver's record of a surface, or null when it has none with the magic.
SurfaceHwInfo* SurfaceInfo(const DDRAWI_DDRAWSURFACE_LCL* surface);
