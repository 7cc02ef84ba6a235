// Texture formats: the two pixel formats the Direct3D set-up chose for the device's textures, opaque
// and alpha, kept here for every module that makes texture surfaces or converts pixels into them.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

// A texture pixel format the Direct3D set-up chose. Counts and shifts are measured on the masks.
struct TextureFormat {
    DDSURFACEDESC Desc;
    int32_t bPalettized;
    uint8_t byBitCount; // 8 for the palettized format, 0 for RGB formats
    uint8_t byRedBits, byBlueBits, byGreenBits, byAlphaBits;
    uint8_t byRedShift, byBlueShift, byGreenShift, byAlphaShift;
};

// Set when the set-up has chosen them (alpha null when the device offers none that qualifies), and
// cleared with null when it is released. The formats stay the caller's.
void SetTextureFormats(TextureFormat* opaqueFormat, TextureFormat* alphaFormat);
TextureFormat* GetOpaqueTextureFormat();
TextureFormat* GetAlphaTextureFormat();
// Fills a format's description, counts and shifts from a pixel format.
void DescribeTextureFormat(const DDPIXELFORMAT& format, TextureFormat* out);
