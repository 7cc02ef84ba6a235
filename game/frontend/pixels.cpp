/*
 * Locks 8-bit DirectDraw surfaces and copies rectangles between them. CopyPixels locks source and
 * target together, has CutCopyRect trim the rectangle to both, copies row by row and unlocks in
 * reverse order. A successful lock must be paired with UnlockPixels.
 */
#include "game/frontend/pixels.h"

#include <algorithm>
#include <cstring>

int32_t LockPixels(SurfaceRecord* record, LockedPixels* out) {
    *out = LockedPixels{};
    // The output is already cleared here, so passing it to UnlockPixels after a failure does
    // nothing.
    if (!record || !record->pSurface) return 0;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (record->pSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
    // A pitch below the width would make rows overlap. The rejected surface is unlocked at once,
    // so the caller owes no unlock.
    if (!desc.lpSurface || desc.ddpfPixelFormat.dwRGBBitCount != 8 || desc.lPitch < LONG(desc.dwWidth)) {
        record->pSurface->Unlock(nullptr);
        return 0;
    }
    out->pBits = static_cast<uint8_t*>(desc.lpSurface);
    out->nPitch = static_cast<int32_t>(desc.lPitch);
    out->nWidth = static_cast<int32_t>(std::min<DWORD>(desc.dwWidth, 0x7FFF));
    out->nHeight = static_cast<int32_t>(std::min<DWORD>(desc.dwHeight, 0x7FFF));
    return 1;
}

void UnlockPixels(SurfaceRecord* record, const LockedPixels& pixels) {
    if (record && record->pSurface && pixels.pBits) record->pSurface->Unlock(nullptr);
}

int32_t LockPixelPair(SurfaceRecord* source, LockedPixels* s, SurfaceRecord* target, LockedPixels* t) {
    if (!LockPixels(source, s)) return 0;
    if (LockPixels(target, t)) return 1;
    // The source lock must not outlive a failed target lock.
    UnlockPixels(source, *s);
    return 0;
}

int32_t CutCopyRect(int32_t* sx, int32_t* sy, int32_t* tx, int32_t* ty, int32_t* w, int32_t* h,
                    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) {
    // A negative start on either side moves both starts in and shortens the rectangle.
    const int32_t left = std::max({0, -*sx, -*tx}), top = std::max({0, -*sy, -*ty});
    *sx += left;
    *tx += left;
    *w -= left;
    *sy += top;
    *ty += top;
    *h -= top;
    *w = std::min({*w, sourceWidth - *sx, targetWidth - *tx});
    *h = std::min({*h, sourceHeight - *sy, targetHeight - *ty});
    // A 20-wide copy to x -5 becomes 15 wide, from source column sx + 5 to column 0.
    return *w > 0 && *h > 0;
}

int32_t CopyPixels(SurfaceRecord* source, const Rect16& sourceRect, SurfaceRecord* target, int32_t x,
                   int32_t y, int32_t keyed) {
    // A surface is not copied onto itself, as memcpy needs ranges that do not overlap.
    if (!source || !target || source == target) return 0;
    LockedPixels s, t;
    if (!LockPixelPair(source, &s, target, &t)) return 0;
    int32_t sx = sourceRect.x, sy = sourceRect.y, w = sourceRect.width, h = sourceRect.height;
    if (CutCopyRect(&sx, &sy, &x, &y, &w, &h, s.nWidth, s.nHeight, t.nWidth, t.nHeight)) {
        for (int32_t r = 0; r < h; ++r) {
            const uint8_t* from = PixelRow(s, sy + r) + sx;
            uint8_t* to = PixelRow(t, y + r) + x;
            if (!keyed) {
                std::memcpy(to, from, static_cast<size_t>(w));
                continue;
            }
            for (int32_t c = 0; c < w; ++c)
                if (from[c]) to[c] = from[c];
        }
    }
    UnlockPixels(target, t);
    UnlockPixels(source, s);
    return 1;
}
