/*
 * Keeps pointers to the caller's opaque and alpha texture formats for later lookup, and fills such
 * a format by measuring a pixel format's channel masks.
 */
#include "game/engine/display/textureformats.h"

namespace {

// The device's texture formats, as the display chose them; kept until it chooses again.
struct TextureFormats {
    TextureFormat* opaque = nullptr;
    TextureFormat* alpha = nullptr;
};
TextureFormats sFormats;

// Mask 0xF800 moves right 11 times to 0x1F, giving shift 11 and 5 bits; counting stops at the
// first gap in the ones.
uint8_t MaskBits(DWORD mask, uint8_t* shift) {
    *shift = 0;
    // With no bit set, the loop below would never end.
    if (!mask) return 0;
    uint8_t s = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    uint8_t n = 0;
    while (mask & 1) {
        mask >>= 1;
        ++n;
    }
    *shift = s;
    return n;
}

} // namespace

void SetTextureFormats(TextureFormat* opaqueFormat, TextureFormat* alphaFormat) {
    sFormats.opaque = opaqueFormat;
    sFormats.alpha = alphaFormat;
}
TextureFormat* GetOpaqueTextureFormat() {
    return sFormats.opaque;
}
TextureFormat* GetAlphaTextureFormat() {
    return sFormats.alpha;
}

void DescribeTextureFormat(const DDPIXELFORMAT& format, TextureFormat* out) {
    *out = TextureFormat{};
    out->Desc.dwSize = sizeof out->Desc;
    out->Desc.dwFlags = DDSD_PIXELFORMAT;
    out->Desc.ddpfPixelFormat = format;
    // The masks go unmeasured here, so channel counts and shifts stay zero.
    if (format.dwFlags & DDPF_PALETTEINDEXED8) {
        out->bPalettized = 1;
        out->byBitCount = 8;
        return;
    }
    out->byRedBits = MaskBits(format.dwRBitMask, &out->byRedShift);
    out->byGreenBits = MaskBits(format.dwGBitMask, &out->byGreenShift);
    out->byBlueBits = MaskBits(format.dwBBitMask, &out->byBlueShift);
    // Alpha keeps only bits no colour uses: 0xFFFF over colours 0x0FFF leaves 0xF000, 4 bits at
    // shift 12.
    DWORD alpha = format.dwRGBAlphaBitMask & ~(format.dwRBitMask | format.dwGBitMask | format.dwBBitMask);
    out->byAlphaBits = MaskBits(alpha, &out->byAlphaShift);
}
