/*
 * Creates, loads, fills, copies and releases DirectDraw surfaces, each kept in a SurfaceRecord
 * listed in the display state's fixed slot table. CreateSurfaceRecord takes a free slot and
 * ReleaseSurface empties it again, telling the cache hook first. LoadSurfaceFromBmp joins this to
 * the picture code: it checks the BMP, makes or takes a surface, builds a pixel table if needed,
 * decodes under a lock and offers pictures held in video memory to the other hook. The hooks have
 * to be set before the loads and releases they are meant to hear of. Direct pixel work happens
 * between Lock and Unlock, while fills and keyed copies go through DirectDraw's blitter.
 */
#include "game/engine/display/surfaces.h"

#include <cstdlib>
#include <cstring>

#include "game/engine/core/cmdline.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/textureformats.h"
#include "game/engine/display/vgapalette.h"

const char kOutOfSystemMemoryText[] =
    "Out of System Memory.\nTry closing all other programs and start again.\n";
const char kOutOfVideoMemoryText[] = "Out of Video Memory.\nTry running the game within a lower graphical "
                                     "resolution.\nor force it to Software.\n";

namespace {

// Registered once at start by the texture cache.
struct SurfaceHooks {
    SurfaceCacheHooks cache{};
};
// Both hooks start as null, and each call tests for that, so surfaces work before a cache is
// registered.
SurfaceHooks sHooks;

// RECT's right and bottom lie one past the last pixel. The sum is made in LONG because it can pass
// the 16-bit range: x 32000 with width 1000 ends at 33000.
RECT ToRect(const Rect16& r) {
    return RECT{r.x, r.y, LONG(r.x) + r.width, LONG(r.y) + r.height};
}

// DirectDraw refuses a descriptor whose dwSize is not set, so each one used here starts from this.
DDSURFACEDESC EmptyDesc() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    return d;
}

// The explicit formats of SURFACE_PIXEL_FORMAT; 0 for a depth that has none.
int ExplicitFormat(int32_t bits, DDPIXELFORMAT* f) {
    *f = DDPIXELFORMAT{};
    f->dwSize = sizeof *f;
    f->dwRGBBitCount = DWORD(bits);
    switch (bits) {
    case 1:
        f->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED1;
        return 1;
    case 2:
        f->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED2;
        return 1;
    case 4:
        f->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4;
        return 1;
    case 8:
        f->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        return 1;
    // The 16-bit masks are 5:6:5 whatever the display's own green depth is.
    case 16:
        f->dwFlags = DDPF_RGB;
        f->dwRBitMask = 0xF800;
        f->dwGBitMask = 0x07E0;
        f->dwBBitMask = 0x001F;
        return 1;
    case 24:
        f->dwFlags = DDPF_RGB;
        f->dwRBitMask = 0xFF0000;
        f->dwGBitMask = 0x00FF00;
        f->dwBBitMask = 0x0000FF;
        return 1;
    default:
        return 0;
    }
}

// The texture format a texture surface of these flags gets.
const TextureFormat* TextureFormatFor(int32_t flags) {
    // Asking for alpha outright gives null when no alpha format exists, and surface creation then
    // fails; render mode 3 merely prefers alpha and falls back to the opaque format.
    TextureFormat* alpha = GetAlphaTextureFormat();
    if ((flags & SURFACE_ALPHA_FORMAT) || (GetRenderMode() == 3 && alpha)) return alpha;
    return GetOpaqueTextureFormat();
}

int32_t LockedBits(const DDSURFACEDESC& d) {
    return int32_t(d.ddpfPixelFormat.dwRGBBitCount);
}

// Cuts r to (0, 0, w, h); false when nothing is left.
bool CutToSurface(RECT& r, LONG w, LONG h) {
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > w) r.right = w;
    if (r.bottom > h) r.bottom = h;
    return r.left < r.right && r.top < r.bottom;
}

} // namespace

void SetSurfaceCacheHooks(const SurfaceCacheHooks& hooks) {
    sHooks.cache = hooks;
}

SurfaceRecord* FindSurfaceRecord(IDirectDrawSurface* surface) {
    if (!surface) return nullptr;
    for (SurfaceRecord* s : gpDisplayState->apSurface)
        if (s && s->pSurface == surface) return s;
    return nullptr;
}

SurfaceRecord* CreateSurfaceRecord(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t flags) {
    DisplayState* display = gpDisplayState;
    // Sides are stored as int16_t in the record's Rect, hence the limit of 0x7FFF.
    if (!display->pDirectDraw2 || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return nullptr;
    bool texture = (flags & (SURFACE_TEXTURE | SURFACE_TEXTURE_VIDEO)) != 0;
    // Textures ignore bitsPerPixel, and for other surfaces 0 means the display's depth.
    int32_t bits = texture ? kTextureSurfaceBits : bitsPerPixel ? bitsPerPixel : display->nBitsPerPixel;
    // The slot is looked up before anything is allocated, so a full table needs no undoing, but it
    // is filled only once the surface exists. Failed attempts therefore leave the table as it was.
    int slot = 0;
    while (slot < kMaxSurfaces && display->apSurface[slot]) ++slot;
    if (slot == kMaxSurfaces) return nullptr;

    DDSURFACEDESC desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    // The first matching flag wins: SURFACE_TEXTURE goes to system memory even if
    // SURFACE_TEXTURE_VIDEO is set too. SURFACE_VIDEO has no branch of its own; it shares the last
    // one with calls that name no kind, and the two differ only when creation fails.
    DWORD caps;
    if (flags & SURFACE_TEXTURE)
        caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    else if (flags & SURFACE_TEXTURE_VIDEO)
        caps = gDisplayDirect3D.bHardware ? DDSCAPS_ALLOCONLOAD | DDSCAPS_VIDEOMEMORY | DDSCAPS_TEXTURE
                                          : DDSCAPS_ALLOCONLOAD | DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    else if (flags & SURFACE_SYSTEM)
        caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    else
        caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    if (texture) {
        const TextureFormat* format = TextureFormatFor(flags);
        if (!format) return nullptr;
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = format->Desc.ddpfPixelFormat;
    } else if (flags & SURFACE_PIXEL_FORMAT) {
        if (!ExplicitFormat(bits, &desc.ddpfPixelFormat)) return nullptr;
        desc.dwFlags |= DDSD_PIXELFORMAT;
    }
    desc.ddsCaps.dwCaps = caps;

    SurfaceRecord* record = static_cast<SurfaceRecord*>(AllocMemory(sizeof(SurfaceRecord)));
    if (!record) return nullptr;
    // Holds the memory asked for, 1 for video and 2 for system; the second attempt below changes
    // it to match.
    record->byMemory = (caps & DDSCAPS_VIDEOMEMORY) ? 1 : 2;
    HRESULT hr = display->pDirectDraw2->CreateSurface(&desc, &record->pSurface, nullptr);
    if (hr != DD_OK) {
        // A caller who named a kind gets that kind or null. Only a surface with none of these four
        // flags is tried again in system memory; SURFACE_PIXEL_FORMAT and SURFACE_ALPHA_FORMAT do
        // not count as kinds.
        int32_t kinds = flags & (SURFACE_VIDEO | SURFACE_SYSTEM | SURFACE_TEXTURE | SURFACE_TEXTURE_VIDEO);
        if (kinds) {
            FreeMemory(record);
            // Running out of video memory is reported as fatal, with the text chosen by the kind
            // asked for; other errors just give null.
            if (hr == DDERR_OUTOFVIDEOMEMORY) {
                if (flags & SURFACE_SYSTEM) ReportFatal(kOutOfSystemMemoryText);
                if (flags & SURFACE_VIDEO) ReportFatal(kOutOfVideoMemoryText);
                if (flags & SURFACE_TEXTURE) ReportFatal(kOutOfSystemMemoryText);
                ReportFatal(kOutOfVideoMemoryText);
            }
            return nullptr;
        }
        // Second attempt for an unnamed kind: the same descriptor with the video bit exchanged for
        // the system one. If this fails as well, the record is freed and no slot has been used.
        record->byMemory = 2;
        desc.ddsCaps.dwCaps = (caps & ~DWORD(DDSCAPS_VIDEOMEMORY)) | DDSCAPS_SYSTEMMEMORY;
        record->pSurface = nullptr;
        if (display->pDirectDraw2->CreateSurface(&desc, &record->pSurface, nullptr) != DD_OK) {
            FreeMemory(record);
            return nullptr;
        }
    }
    record->Rect = Rect16{0, 0, int16_t(width), int16_t(height)};
    record->byBitsPerPixel = uint8_t(bits);
    display->apSurface[slot] = record;
    // An 8-bit surface holds palette indices, so it is given the display's palette once there is
    // one.
    if (bits == 8 && display->pPalette) record->pSurface->SetPalette(display->pPalette);
    return record;
}

// The pointer is compared with the table before it is dereferenced, so a record that is not
// listed, or null, gives 0 and is left alone.
int32_t ReleaseSurface(SurfaceRecord* record) {
    if (!record) return 0;
    for (SurfaceRecord*& s : gpDisplayState->apSurface) {
        if (s != record) continue;
        // The hook runs first, while the record and its surface still exist. The record is freed
        // after its surface is released, since it holds the only pointer used to reach it.
        if (sHooks.cache.pForget) sHooks.cache.pForget(record);
        if (record->pSurface) record->pSurface->Release();
        FreeMemory(record);
        s = nullptr;
        return 1;
    }
    return 0;
}

// Answers 1 whatever happens, for a missing surface too, so the result says nothing about success.
int32_t ClearSurface(SurfaceRecord* record) {
    if (!record || !record->pSurface) return 1;
    DDSURFACEDESC desc = EmptyDesc();
    record->pSurface->GetSurfaceDesc(&desc);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    // On a Mode X surface the attached back buffer is filled and then flipped into view, instead
    // of filling the surface itself.
    if (desc.ddsCaps.dwCaps & DDSCAPS_MODEX) {
        DDSCAPS back{DDSCAPS_BACKBUFFER};
        IDirectDrawSurface* attached = nullptr;
        if (record->pSurface->GetAttachedSurface(&back, &attached) == DD_OK && attached) {
            attached->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
            // GetAttachedSurface adds a reference, which has to be given back here or the back
            // buffer would outlive its owner.
            attached->Release();
        }
        record->pSurface->Flip(nullptr, DDFLIP_WAIT);
        return 1;
    }
    record->pSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    return 1;
}

int32_t FillSurfaceRect(SurfaceRecord* record, const Rect16* rect, const uint8_t* rgb) {
    DisplayState* display = gpDisplayState;
    // A null record stands for the primary surface.
    IDirectDrawSurface* surface = record ? record->pSurface : display->Primary.pSurface;
    if (!surface || !rect || !rgb) return 1;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The colour is built in the display's format, so the target has to share it. Pure red becomes
    // 0xF800 in 5:6:5, 0x7C00 in 5:5:5, and the index of the nearest palette entry on an 8-bit
    // display.
    uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
    if (display->nBitsPerPixel == 8)
        fx.dwFillColor = FindNearestPaletteEntry(rgb[0], rgb[1], rgb[2]);
    else if (display->byGreenBits == 5)
        fx.dwFillColor = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    else
        fx.dwFillColor = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    RECT d = ToRect(*rect);
    surface->Blt(&d, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    return 1;
}

int32_t BlitSurface(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                    const Rect16* targetRect, uint32_t keyLow, uint32_t keyHigh, int32_t useKey,
                    int32_t clip) {
    if (!source || !target || !source->pSurface || !target->pSurface || !sourceRect || !targetRect) return 0;
    RECT s = ToRect(*sourceRect);
    RECT d = ToRect(*targetRect);
    // Decided from the rectangles as passed in, before clipping changes them.
    bool unscaled = sourceRect->width == targetRect->width && sourceRect->height == targetRect->height;
    if (clip) {
        LONG w = target->Rect.width, h = target->Rect.height;
        // A target wholly outside the surface counts as done, not as a failure.
        if (d.left >= w || d.right <= 0 || d.top >= h || d.bottom <= 0) return 1;
        // What is cut from the target is cut from the source by the same number of pixels: a
        // target starting at -10 with a source starting at 0 becomes target 0, source 10. The
        // other three edges follow the same rule.
        if (d.left < 0) {
            s.left -= d.left;
            d.left = 0;
        }
        if (d.top < 0) {
            s.top -= d.top;
            d.top = 0;
        }
        if (d.right > w) {
            s.right -= d.right - w;
            d.right = w;
        }
        if (d.bottom > h) {
            s.bottom -= d.bottom - h;
            d.bottom = h;
        }
    }
    if (useKey) {
        // The key stays on the source surface until another replaces it, but it acts only in
        // copies that ask for source keying.
        DDCOLORKEY key{keyLow, keyHigh};
        source->pSurface->SetColorKey(DDCKEY_SRCBLT, &key);
    }
    // BltFast takes just a top-left corner for the target and copies the source rectangle at its
    // own size, so clipping has to shorten the source as well. Blt takes both rectangles and does
    // the stretching.
    HRESULT hr;
    if (unscaled)
        hr = target->pSurface->BltFast(DWORD(d.left), DWORD(d.top), source->pSurface, &s,
                                       DDBLTFAST_WAIT | (useKey ? DDBLTFAST_SRCCOLORKEY : 0));
    else
        hr = target->pSurface->Blt(&d, source->pSurface, &s, DDBLT_WAIT | (useKey ? DDBLT_KEYSRC : 0),
                                   nullptr);
    return hr == DD_OK ? 1 : 0;
}

int32_t StretchCopySurface(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                           const Rect16* targetRect) {
    // Source and target must differ because both are locked at the same time below.
    if (!source || !target || !source->pSurface || !target->pSurface || !sourceRect || !targetRect ||
        source == target)
        return 0;
    RECT sr = ToRect(*sourceRect), tr = ToRect(*targetRect);
    // Each rectangle is cut to its own surface, and the bytes per pixel come from the formats, so the
    // copy never reads or writes outside either surface.
    if (!CutToSurface(sr, source->Rect.width, source->Rect.height) ||
        !CutToSurface(tr, target->Rect.width, target->Rect.height))
        return 0;
    DDSURFACEDESC s = EmptyDesc(), t = EmptyDesc();
    if (source->pSurface->Lock(nullptr, &s, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
    if (target->pSurface->Lock(nullptr, &t, DDLOCK_WAIT, nullptr) != DD_OK) {
        source->pSurface->Unlock(nullptr);
        return 0;
    }
    int32_t bytes = LockedBits(s) / 8;
    // Only equal depths of one or two bytes a pixel are copied; anything else skips both branches,
    // unlocks and answers 0.
    int32_t ok = bytes == LockedBits(t) / 8 && (bytes == 1 || bytes == 2);
    LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top, tw = tr.right - tr.left, th = tr.bottom - tr.top;
    const uint8_t* sp = static_cast<const uint8_t*>(s.lpSurface);
    uint8_t* tp = static_cast<uint8_t*>(t.lpSurface);
    // Equal sizes need no sampling, so whole rows are copied. Each surface steps by its own
    // lPitch, which may be wider than its visible row.
    if (ok && sw == tw && sh == th) {
        for (LONG y = 0; y < th; ++y)
            std::memcpy(tp + size_t(tr.top + y) * t.lPitch + size_t(tr.left) * bytes,
                        sp + size_t(sr.top + y) * s.lPitch + size_t(sr.left) * bytes, size_t(tw) * bytes);
    } else if (ok) {
        // Nearest-pixel sampling, with ratios taken from the rectangles after cutting, so what is
        // left of the source fills what is left of the target. Going from 4 to 8 pixels the ratio
        // is 0.5 and the columns read are 0, 0, 1, 1, 2, 2, 3, 3.
        float xRatio = float(sw) / float(tw), yRatio = float(sh) / float(th);
        float ySum = 0.0f;
        uint32_t row = 0;
        for (LONG y = 0; y < th; ++y) {
            // The running float sum can drift up to the row count through rounding, so the row is
            // held to the last one; the column is held the same way.
            uint32_t sy = row < uint32_t(sh) ? row : uint32_t(sh - 1);
            const uint8_t* srcRow = sp + size_t(sr.top + sy) * s.lPitch + size_t(sr.left) * bytes;
            uint8_t* dstRow = tp + size_t(tr.top + y) * t.lPitch + size_t(tr.left) * bytes;
            float xSum = 0.0f;
            uint32_t column = 0;
            for (LONG x = 0; x < tw; ++x) {
                uint32_t sx = column < uint32_t(sw) ? column : uint32_t(sw - 1);
                std::memcpy(dstRow + size_t(x) * bytes, srcRow + size_t(sx) * bytes, size_t(bytes));
                xSum += xRatio;
                // Offsets wrap as the copy always kept them: 8 bits for bytes, 16 bits for words.
                column = bytes == 1 ? uint8_t(uint32_t(xSum)) : uint16_t(uint32_t(xSum));
            }
            ySum += yRatio;
            row = uint8_t(uint32_t(ySum));
        }
    }
    target->pSurface->Unlock(nullptr);
    source->pSurface->Unlock(nullptr);
    return ok;
}

SurfaceRecord* LoadSurfaceFromBmp(SurfaceRecord* record, const void* bmp, uint32_t bytes, int32_t flags) {
    // Naming a memory kind implies creating, so callers need not pass BMP_CREATE as well.
    if (flags & (BMP_CREATE_VIDEO | BMP_CREATE_SYSTEM)) flags |= BMP_CREATE;
    bool create = (flags & BMP_CREATE) != 0;
    // Creating needs a null record and filling needs an existing one. Textures can only be filled,
    // so their surface has to be made by CreateSurfaceRecord beforehand.
    if ((create && record) || (!create && !record) || ((flags & BMP_TEXTURE) && create)) return nullptr;
    BmpInfo info;
    if (!ReadBmpInfo(bmp, bytes, &info)) return nullptr;
    int32_t bits;
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (flags & BMP_TEXTURE) {
        // The texture surface's own format decides: the opaque one, or the alpha one it was made with.
        if (!record->pSurface || record->pSurface->GetPixelFormat(&format) != DD_OK) return nullptr;
        bits = (format.dwFlags & DDPF_PALETTEINDEXED8) ? 8 : 16;
    } else {
        bits = create ? gpDisplayState->nBitsPerPixel : record->byBitsPerPixel;
    }
    // A 24-bit picture fills only a 24-bit surface: its rows are three times wider than any other.
    bool indexed = info.nBits != 24;
    // Tested before a surface is created, so a picture that does not suit the depth leaves nothing
    // to undo. 4- and 8-bit pictures need an 8- or 16-bit surface.
    if (indexed ? (bits != 8 && bits != 16) : bits != 24) return nullptr;
    if (create) {
        int32_t memory = (flags & BMP_CREATE_VIDEO)    ? SURFACE_VIDEO
                         : (flags & BMP_CREATE_SYSTEM) ? SURFACE_SYSTEM
                                                       : 0;
        // The surface takes the width rounded up to 4, so a picture 5 wide gets a surface 8 wide.
        // The 0 asks for the display's depth, which is what bits was set to above.
        record = CreateSurfaceRecord(info.nRowWidth, info.nHeight, 0, memory);
        if (!record) return nullptr;
    }
    // This replaces the shared palette, and the new colours stay there even if the lock or the
    // decoding below fails.
    CopyPictureColours(info);
    // Filled only for 16-bit targets; 8-bit ones store the indices and 24-bit ones the stored
    // bytes, so neither reads it.
    uint16_t table[256] = {};
    if (bits == 16) {
        if (flags & BMP_TEXTURE) {
            TextureFormat f;
            DescribeTextureFormat(format, &f);
            // For a format without alpha, the arguments 1 and 0 passed below make
            // BuildTexturePixelTable write colour bits alone.
            PixelLayout layout{f.byRedBits,    f.byGreenBits, f.byBlueBits,  f.byRedShift,
                               f.byGreenShift, f.byBlueShift, f.byAlphaBits, f.byAlphaShift};
            // A surface of a format without alpha holds the colours in its own layout, whatever the mode.
            if (f.byAlphaBits == 0)
                BuildTexturePixelTable(gPicturePalette, layout, 1, 0, table);
            else
                BuildTexturePixelTable(gPicturePalette, layout, CanColourKeyTexture(), GetRenderMode(),
                                       table);
        } else {
            // Plain 16-bit surfaces are taken to share the display's layout, so its green depth
            // picks between 5:5:5 and 5:6:5.
            BuildDisplayPixelTable(gPicturePalette, gpDisplayState->byGreenBits, table);
        }
    }
    DDSURFACEDESC desc = EmptyDesc();
    // Stays 0 when the lock fails, when the locked depth is not the one planned for, or when the
    // decoder refuses; all three end in the same clean-up.
    int32_t written = 0;
    if (record->pSurface && record->pSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) == DD_OK) {
        // The depth the lock reports decides whether to write: 16-bit values decoded into a
        // surface of another depth would land on the wrong pixels.
        if (LockedBits(desc) == bits)
            written = DecodeBmpRows(info, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch,
                                    int32_t(desc.dwWidth), int32_t(desc.dwHeight), bits, table);
        record->pSurface->Unlock(nullptr);
    }
    if (!written) {
        // Only a surface made in this call is released; a record passed in stays with the caller,
        // even though the answer is null.
        if (create) ReleaseSurface(record);
        return nullptr;
    }
    // Video memory can lose its contents, so the picture is offered to the cache for such
    // surfaces, though not for textures. The surface itself is asked where it lives, and the
    // length passed is the picture's own size, not that of the buffer.
    DDSCAPS caps{};
    if (!(flags & BMP_TEXTURE) && record->pSurface->GetCaps(&caps) == DD_OK &&
        (caps.dwCaps & DDSCAPS_VIDEOMEMORY))
        if (sHooks.cache.pRecordPicture) sHooks.cache.pRecordPicture(record, bmp, info.nFileSize);
    return record;
}

// The rectangle's x and width count bytes, not pixels: on a 16-bit back buffer x 20 is pixel 10.
int32_t AddToBackBufferRect(const Rect16* rect, uint8_t value) {
    IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
    if (!back || !rect) return 0;
    DDSURFACEDESC d = EmptyDesc();
    if (back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
    RECT r = ToRect(*rect);
    LONG rowBytes = LONG(d.dwWidth) * (LockedBits(d) / 8);
    // Repeats the value in all four bytes, so 5 becomes 0x05050505 and one addition treats four
    // bytes.
    uint32_t add = uint32_t(value) * 0x01010101u;
    // Works in whole groups of four bytes: a width of 10 changes 8 bytes and leaves 2, and a width
    // below 4 changes nothing. A rectangle off the surface still answers 1.
    if (CutToSurface(r, rowBytes, LONG(d.dwHeight)) && r.right - r.left >= 4) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* p = static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch + size_t(r.left);
            for (LONG i = 0; i < (r.right - r.left) / 4; ++i) {
                uint32_t w;
                // Copied in and out because r.left need not be a multiple of 4, so p may be
                // unaligned for a 32-bit access.
                std::memcpy(&w, p + 4 * i, 4);
                w += add; // the carry runs into the next byte, as it always has
                std::memcpy(p + 4 * i, &w, 4);
            }
        }
    }
    back->Unlock(nullptr);
    return 1;
}

// Replaces each byte of the rectangle by its table entry, so table needs 256 entries and x and
// width again count bytes. On an 8-bit surface this exchanges palette indices. It answers 1 even
// when nothing could be changed.
int32_t RemapSurfaceRect(SurfaceRecord* record, const Rect16* rect, const uint8_t* table) {
    if (!record || !record->pSurface || !rect || !table) return 1;
    DDSURFACEDESC d = EmptyDesc();
    if (record->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 1;
    RECT r = ToRect(*rect);
    LONG rowBytes = LONG(d.dwWidth) * (LockedBits(d) / 8);
    if (CutToSurface(r, rowBytes, LONG(d.dwHeight)))
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* p = static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch;
            for (LONG x = r.left; x < r.right; ++x) p[x] = table[p[x]];
        }
    record->pSurface->Unlock(nullptr);
    return 1;
}
