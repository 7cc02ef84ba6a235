// The front end's pixel access: 8-bit surfaces locked in system memory and the plain and colour-keyed
// rectangle copies between them. Every copy is cut to both surfaces as their locks give them, so no
// rectangle reaches outside either; a surface that will not lock (or is not 8 bits) draws nothing.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct LockedPixels {
    uint8_t* pBits;
    int32_t nPitch; // bytes from one row to the next
    int32_t nWidth;
    int32_t nHeight;
};

// 1 with the pixels; 0 (and nothing to unlock) for a null record, a failed lock or another depth.
int32_t LockPixels(SurfaceRecord* record, LockedPixels* out);
void UnlockPixels(SurfaceRecord* record, const LockedPixels& pixels);
// 1 with both surfaces locked; 0 with neither locked when either will not lock.
int32_t LockPixelPair(SurfaceRecord* source, LockedPixels* s, SurfaceRecord* target, LockedPixels* t);

inline uint8_t* PixelRow(const LockedPixels& p, int32_t y) {
    return p.pBits + static_cast<intptr_t>(y) * p.nPitch;
}

// Copies the source rectangle one to one to (x, y); keyed copies leave the target where the source
// is 0. 1 when both surfaces locked.
int32_t CopyPixels(SurfaceRecord* source, const Rect16& sourceRect, SurfaceRecord* target, int32_t x,
                   int32_t y, int32_t keyed);

// Cuts a one-to-one copy of a w x h rectangle at (sx, sy) to (tx, ty) to both surfaces' sizes; 0 when
// nothing is left.
int32_t CutCopyRect(int32_t* sx, int32_t* sy, int32_t* tx, int32_t* ty, int32_t* w, int32_t* h,
                    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
