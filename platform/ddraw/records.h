// The DirectDraw records that both the programs' interface and the driver kit's callbacks carry:
// surface capabilities, colour keys, pixel formats and the surface description. Types only, so
// either side's constants sit beside them.
#pragma once
#include <cstddef>

#include "platform/win32/types.h"

struct DDSCAPS {
    DWORD dwCaps;
};
static_assert(sizeof(DDSCAPS) == 4);
typedef DDSCAPS* LPDDSCAPS;

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue; // inclusive range of source values that are not copied
    DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);
typedef DDCOLORKEY* LPDDCOLORKEY;

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

// 108 bytes on the 32-bit machine; here only lpSurface is wider.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwZBufferBitDepth;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
static_assert(offsetof(DDSURFACEDESC, lpSurface) == 40 - 4 * (sizeof(void*) == 4));
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == (sizeof(void*) == 4 ? 72 : 80));
static_assert(sizeof(DDSURFACEDESC) == (sizeof(void*) == 4 ? 108 : 120));
typedef DDSURFACEDESC* LPDDSURFACEDESC;
