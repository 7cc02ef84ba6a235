// SurfaceHwInfo: the driver's own record hung on a surface's global record (dwReserved1).
#pragma once
#include "platform/ddk.h"

constexpr DWORD kSurfMagic = 0xD3D10110;
constexpr DWORD SHI_PRODUCTS = 0x2; // the pitch products are valid
constexpr DWORD SHI_KEY_SENT = 0x4; // the colour key has been converted and sent

struct SurfaceHwInfo {
    DWORD dwSurfMagic;
    DWORD dwSurfFlags;
    DWORD adwPitchProducts[3];
    DWORD dwLog2Width, dwLog2Height;
    DWORD dwDepthCode;
    DWORD dwTexelFormat;
    DWORD adwColorMasks[4];
};
