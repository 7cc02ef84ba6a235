// The chip model's 2D path: copies, fills and keyed copies walked as rectangles (rules in chipengine.h).
#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipregs.h"

#include <cmath>

namespace {

int gBlitFaults = 0;

DWORD R(int tag) {
    return ChipModelRegister(tag);
}

// The pixel's end is worked out in 64 bits, so a large index cannot wrap back into the buffer. A
// pixel that does not fit whole, or a missing frame buffer, adds one fault and answers null, which
// callers must test.
BYTE* PixelBytes(DWORD index, DWORD bytes) {
    BYTE* fb = ChipModelFrameBuffer();
    if (!fb || uint64_t(index) * bytes + bytes > ChipModelFrameBufferBytes()) {
        gBlitFaults++;
        return nullptr;
    }
    return fb + uint64_t(index) * bytes;
}

struct Rect {
    DWORD top, lines, pitch, base;
};
Rect Rectangle() {
    return {R(kTagStartLine) >> 16, R(kTagFirstHalfLines), ChipPitchPixels(R(kTagTargetPitch) & 0x1FF),
            R(kTagBlitBase)};
}

// A fill colour word laid over the pixel's bytes by their address.
void PutWord(DWORD index, DWORD bytes, DWORD colour) {
    BYTE* p = PixelBytes(index, bytes);
    if (!p) return;
    // The colour byte follows the byte's address modulo 4, not its place in the pixel: a 2-byte
    // pixel at index 3 covers addresses 6 and 7 and takes bits 16-31 of the colour.
    for (DWORD i = 0; i < bytes; i++) p[i] = BYTE(colour >> (8 * ((index * bytes + i) & 3)));
}

// Copies and blit-mode fills: word columns clipped to pixels.
void WordRectangle(bool fill) {
    const Rect r = Rectangle();
    // w turns word columns into pixel columns: with 1-byte pixels it is 2 and column 3 starts at
    // pixel 12, with 4-byte pixels it is 0.
    const DWORD s = R(kTagBlitPixelSize) & 3, bytes = 1u << s, w = s > 2 ? 0 : 2 - s;
    DWORD first = (R(kTagLongEdgeX) >> 16) << w, last = (R(kTagShortEdgeX) >> 16) << w;
    const DWORD clip = R(kTagPixelClip);
    if (clip) {
        if (first < clip >> 16) first = clip >> 16;
        if (last > (clip & 0xFFFF)) last = clip & 0xFFFF;
    }
    DWORD align = R(kTagTargetPitch) >> BP_ALIGN_SHIFT & 7;
    // Values 4 to 7 stand for -4 to -1: 7 becomes 0xFFFFFFFF, and subtracting it moves the source
    // one pixel on. The sums are unsigned and wrap, so a source at a lower index works too.
    const DWORD shift = align & 4 ? align | ~7u : align; // sign-extended
    const DWORD source = R(kTagBlitSource) - shift;
    for (DWORD k = 0; k < r.lines && k < 4096; k++)
        for (DWORD x = first; x < last && x < 4096; x++) {
            const DWORD at = r.base + (r.top + k) * r.pitch + x;
            if (fill) {
                PutWord(at, bytes, R(kTagBlitColor));
                continue;
            }
            // Both addresses are looked up before either is tested, so a pixel with both ends
            // outside counts two faults.
            const BYTE* from = PixelBytes(at + source, bytes);
            BYTE* to = PixelBytes(at, bytes);
            if (from && to)
                for (DWORD i = 0; i < bytes; i++) to[i] = from[i];
        }
}

void DirectFill(DWORD command) {
    const Rect r = Rectangle();
    // Code 0 gives 4 bytes, 1 gives 2, 2 gives 1; 3 leaves no bytes and writes nothing.
    const DWORD w = command >> 4 & 3, bytes = 4u >> w;
    const DWORD first = R(kTagLongEdgeX) >> 16, last = R(kTagShortEdgeX) >> 16;
    for (DWORD k = 0; k < r.lines && k < 4096; k++)
        for (DWORD x = first; x < last && x < 4096; x++)
            PutWord(r.base + (r.top + k) * r.pitch + x, bytes, R(kTagDirectColor));
}

double Fixed20(DWORD w) {
    return double(int32_t(w)) / 1048576.0;
}

void KeyedCopy() {
    const Rect r = Rectangle();
    const DWORD size = R(kTagDither);
    const DWORD bytes = size == KD_8 ? 1 : size == KD_16 ? 2 : 4;
    const DWORD first = R(kTagLongEdgeX) >> 16, last = R(kTagShortEdgeX) >> 16;
    const int t0 = kTagTexPlanes;
    for (DWORD k = 0; k < r.lines && k < 4096; k++)
        for (DWORD i = 0; first + i < last && i < 4096; i++) {
            const double s = Fixed20(R(t0)) + i * Fixed20(R(t0 + 1)) + k * Fixed20(R(t0 + 2));
            const double t = Fixed20(R(t0 + 3)) + i * Fixed20(R(t0 + 4)) + k * Fixed20(R(t0 + 5));
            double c[4];
            bool keyed;
            // floor, not a bare cast, so that -0.5 names texel -1 and not texel 0.
            ChipEngineTexel(int(std::floor(s)), int(std::floor(t)), c, keyed);
            // Left before the target address is worked out, so a keyed texel cannot count a fault
            // there.
            if (keyed) continue;
            BYTE* p = PixelBytes(r.base + (r.top + k) * r.pitch + first + i, bytes);
            if (!p) continue;
            const DWORD red = DWORD(c[0]), green = DWORD(c[1]), blue = DWORD(c[2]), alpha = DWORD(c[3]);
            if (bytes == 1) {
                // An index texel carries its index in red, green and blue alike, so red copies it
                // unchanged.
                p[0] = BYTE(red);
            } else if (bytes == 2) {
                const DWORD v = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
                p[0] = BYTE(v);
                p[1] = BYTE(v >> 8);
            } else {
                p[0] = BYTE(blue), p[1] = BYTE(green), p[2] = BYTE(red), p[3] = BYTE(alpha);
            }
        }
}

} // namespace

int ChipBlitFaults() {
    return gBlitFaults;
}
void ChipBlitReset() {
    gBlitFaults = 0;
}

// The fill bit is tested first and wins when the texture bit is set as well.
void ChipBlitRun(DWORD command) {
    if (command & RC_DIRECT_FILL)
        DirectFill(command);
    else if (command & RC_TEXTURE)
        KeyedCopy();
    else
        WordRectangle(R(kTagBlitOp) == BLT_OP_FILL);
}
