/*
 * Settles which DirectDraw surfaces are accepted, sizes the ones whose pitch the driver chooses
 * and hangs a SurfaceHwInfo on the global record. HalCanCreateSurface refuses unsuitable widths
 * and formats beforehand. HalCreateSurface then fills the record through AnalyseSurfaceFormat,
 * asks PlacedBits whether the pitch is the driver's to choose, and takes the pitch codes from
 * FindPartialProducts. The analysis has to come before PlacedBits, which reads the depth code it
 * leaves. SurfaceInfo is how the record is found again, until HalDestroySurface frees it.
 */
#include "carddriver/surfaces.h"
#include "carddriver/driverglobals.h"

namespace {

constexpr DWORD kNoPitch = 2048; // every width from here on needs four codes or more

DWORD RoundUp32(DWORD width) {
    return (width + 31) & ~DWORD(31);
}

// The bits per pixel by which the driver places a surface itself, or 0 when DirectDraw places it.
DWORD PlacedBits(const DDRAWI_DDRAWSURFACE_LCL* surface, const SurfaceHwInfo* info) {
    // Depth codes 0, 1 and 2 give 8, 16 and 32 bits. The result is non-zero for them, so a texture
    // takes the placed path in HalCreateSurface.
    if (surface->ddsCaps.dwCaps & DDSCAPS_TEXTURE) return 8u << info->dwDepthCode;
    const DDRAWI_DDRAWSURFACE_GBL* g = surface->lpGbl;
    if ((surface->dwFlags & DDRAWISURF_HASPIXELFORMAT) && (g->ddpfSurface.dwFlags & DDPF_ZBUFFER))
        return g->ddpfSurface.dwZBufferBitDepth;
    return 0;
}

} // namespace

// Codes 1 to 4 stand for 32, 64, 128 and 256 and code 5 for 512; 0 is an unused place. 640 is 512
// + 128 and gives 5, 3, 0. 480 would need 32 + 64 + 128 + 256, one code too many, so it is widened
// to 512 and gives 5, 0, 0.
int FindPartialProducts(DWORD width, DWORD codes[3], DWORD* widened) {
    for (DWORD w = width; w < kNoPitch; w += 32) {
        DWORD c[3] = {0, 0, 0};
        DWORD n = 0;
        for (DWORD k = 0; k < w / 512; k++, n++)
            if (n < 3) c[n] = 5;
        for (DWORD code = 1; code <= 4; code++)
            if (w & (16u << code)) {
                // n goes on counting past the three places, so that the test below sees a width
                // needing four codes as a failure and not as a cut-off sum.
                if (n < 3) c[n] = code;
                n++;
            }
        if (n <= 3) {
            for (int i = 0; i < 3; i++) codes[i] = c[i];
            if (widened) *widened = w;
            return 1;
        }
    }
    codes[0] = codes[1] = codes[2] = 5;
    if (widened) *widened = width;
    return 0;
}

void SplitPartialProducts(DWORD width, DWORD codes[3]) {
    FindPartialProducts(width, codes);
}

// Three bits to a code, the first lowest: 5, 3, 0 packs to 5 + 24 = 29.
DWORD PackProducts(const DWORD codes[3]) {
    return codes[0] | codes[1] << 3 | codes[2] << 6;
}

const DDPIXELFORMAT* SurfaceFormat(const DDRAWI_DDRAWSURFACE_LCL* surface) {
    if (!(surface->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) && (surface->dwFlags & DDRAWISURF_HASPIXELFORMAT))
        return &surface->lpGbl->ddpfSurface;
    return gpDisplayFormat;
}

SurfaceHwInfo* SurfaceInfo(const DDRAWI_DDRAWSURFACE_LCL* surface) {
    if (!surface || !surface->lpGbl) return nullptr;
    // dwReserved1 holds the address in 32 bits, so the record must lie where a DWORD can reach it.
    auto* info = reinterpret_cast<SurfaceHwInfo*>(uintptr_t(surface->lpGbl->dwReserved1));
    return info && info->dwSurfMagic == kSurfMagic ? info : nullptr;
}

void AnalyseSurfaceFormat(SurfaceHwInfo* info, const DDRAWI_DDRAWSURFACE_LCL* surface) {
    const DDPIXELFORMAT* pf = SurfaceFormat(surface);
    // A format that is not RGB leaves the record as the caller passed it.
    if (!pf || !(pf->dwFlags & DDPF_RGB)) return;
    info->adwColorMasks[0] = pf->dwRBitMask;
    info->adwColorMasks[1] = pf->dwGBitMask;
    info->adwColorMasks[2] = pf->dwBBitMask;
    info->adwColorMasks[3] = pf->dwRGBAlphaBitMask;
    switch (pf->dwRGBBitCount) {
    case 8:
        info->dwDepthCode = 0;
        info->dwTexelFormat = pf->dwRBitMask == 0xE0 ? TEXEL_332 : TEXEL_8BIT_OTHER;
        break;
    case 16:
        // The masks are stored for any 16-bit layout, but another red mask than 5:5:5's leaves
        // depth code and texel format untouched.
        if (pf->dwRBitMask == 0x7C00) {
            info->dwDepthCode = 1;
            info->dwTexelFormat = TEXEL_555;
        }
        break;
    case 24:
    case 32:
        info->dwDepthCode = 2;
        info->dwTexelFormat = TEXEL_8888;
        break;
    }
}

// The verdict is in ddRVal; the return value is DDHAL_DRIVER_HANDLED on each path. The pixel
// format is consulted only when bIsDifferentPixelFormat is set.
DWORD WINAPI HalCanCreateSurface(void* data) {
    auto* d = static_cast<DDHAL_CANCREATESURFACEDATA*>(data);
    d->ddRVal = DD_OK;
    const DDSURFACEDESC* desc = d->lpDDSurfaceDesc;
    if (!desc) return DDHAL_DRIVER_HANDLED;
    const DWORD caps = desc->ddsCaps.dwCaps;
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    const bool own = d->bIsDifferentPixelFormat != 0;
    if ((caps & DDSCAPS_ZBUFFER) && (caps & DDSCAPS_VIDEOMEMORY) && desc->dwZBufferBitDepth == 24) {
        d->ddRVal = DDERR_INVALIDPIXELFORMAT;
        return DDHAL_DRIVER_HANDLED;
    }
    // What the driver would place itself must have a pitch the chip can express, and a texture a
    // format the texture unit reads: 24 bits or a 16-bit layout other than 5:5:5 it does not.
    const bool texture = caps & DDSCAPS_TEXTURE;
    const bool ownZ = (caps & DDSCAPS_ZBUFFER) && own && (pf.dwFlags & DDPF_ZBUFFER);
    if (texture || ownZ) {
        // Two 4-bit texels share a byte, so such a texture is measured at half its width: 3072
        // texels count as 1536 and still pass, while 1537 texels of 8 bits round up to 1568 and
        // are refused.
        DWORD width =
            own && (pf.dwFlags & DDPF_RGB) && pf.dwRGBBitCount == 4 ? desc->dwWidth / 2 : desc->dwWidth;
        if (RoundUp32(width) > kWidestPitch) {
            d->ddRVal = DDERR_INVALIDPIXELFORMAT;
            return DDHAL_DRIVER_HANDLED;
        }
    }
    if (texture && own && (pf.dwFlags & DDPF_RGB) &&
        (pf.dwRGBBitCount == 24 || (pf.dwRGBBitCount == 16 && pf.dwRBitMask != 0x7C00))) {
        d->ddRVal = DDERR_INVALIDPIXELFORMAT;
        return DDHAL_DRIVER_HANDLED;
    }
    if (own && !(pf.dwFlags & DDPF_RGB)) d->ddRVal = DDERR_INVALIDPIXELFORMAT;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalCreateSurface(void* data) {
    auto* d = static_cast<DDHAL_CREATESURFACEDATA*>(data);
    bool handled = false;
    for (DWORD i = 0; d->lplpSList && i < d->dwSCnt; i++) {
        DDRAWI_DDRAWSURFACE_LCL* surface = d->lplpSList[i];
        if (!surface || !surface->lpGbl) continue;
        DDRAWI_DDRAWSURFACE_GBL* g = surface->lpGbl;
        SurfaceHwInfo* info = SurfaceInfo(surface);
        // A surface that already carries a record keeps the allocation and has it cleared, so no
        // flags such as SHI_KEY_SENT survive from its former use.
        if (info) {
            *info = SurfaceHwInfo{};
        } else {
            info = static_cast<SurfaceHwInfo*>(DriverAlloc(sizeof(SurfaceHwInfo)));
            if (!info) {
                d->ddRVal = E_OUTOFMEMORY;
                return DDHAL_DRIVER_NOTHANDLED;
            }
        }
        g->dwReserved1 = DWORD(reinterpret_cast<uintptr_t>(info));
        info->dwSurfMagic = kSurfMagic;
        AnalyseSurfaceFormat(info, surface);

        const DWORD bits = PlacedBits(surface, info);
        DWORD codes[3];
        if (bits) {
            const bool fourBit = g->ddpfSurface.dwRGBBitCount == 4;
            DWORD width = RoundUp32(fourBit ? g->wWidth / 2u : g->wWidth), widened;
            // A width with no three-code form is refused by CanCreateSurface; one that comes anyway
            // is left to DirectDraw rather than widened for ever.
            if (FindPartialProducts(width, codes, &widened)) {
                // bits / 16 is 0, 1 or 2 for 8, 16 or 32 bits, which turns texels into bytes. A
                // 16-bit texture of 200 by 100 rounds up to 224 = 32 + 64 + 128, gets a pitch of
                // 448 bytes and asks for a block of 44800. A 4-bit width was already halved into
                // bytes.
                const DWORD pitch = fourBit ? widened : widened << (bits / 16);
                // One row as long as the whole surface: DirectDraw is asked for a linear block,
                // and the driver's own pitch divides it into lines.
                g->dwBlockSizeY = 1;
                g->dwBlockSizeX = DWORD(g->wHeight) * pitch;
                g->fpVidMem = DDHAL_PLEASEALLOC_BLOCKSIZE;
                g->lPitch = LONG(pitch);
                for (int k = 0; k < 3; k++) info->adwPitchProducts[k] = codes[k];
                info->dwSurfFlags |= SHI_PRODUCTS;
                handled = true;
            }
            continue;
        }
        // DirectDraw chooses the pitch of these surfaces; the codes here come from the width in
        // pixels, whose bits below 32 FindPartialProducts ignores.
        SplitPartialProducts(g->wWidth, codes);
        for (int k = 0; k < 3; k++) info->adwPitchProducts[k] = codes[k];
        info->dwSurfFlags |= SHI_PRODUCTS;
    }
    if (!handled) return DDHAL_DRIVER_NOTHANDLED;
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD WINAPI HalDestroySurface(void* data) {
    auto* d = static_cast<DDHAL_DESTROYSURFACEDATA*>(data);
    if (d->lpDDSurface && d->lpDDSurface->lpGbl) {
        SurfaceHwInfo* info = SurfaceInfo(d->lpDDSurface);
        if (info) {
            // Cleared before the memory goes back, so that a pointer left over elsewhere no longer
            // matches in SurfaceInfo.
            info->dwSurfMagic = 0;
            DriverFree(info);
        }
        d->lpDDSurface->lpGbl->dwReserved1 = 0;
    }
    d->ddRVal = DD_OK;
    // Not handled, so that DirectDraw goes on to release the surface's memory itself.
    return DDHAL_DRIVER_NOTHANDLED;
}
