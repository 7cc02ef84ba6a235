/*
 * Turns BMP pictures in memory into Direct3D textures and keeps them in a fixed table until they
 * are released singly or with the display. A picture is checked and given a size, decoded into a
 * source surface (through a shared scratch surface when it must be scaled), loaded by the device
 * into a second surface, and only then given a slot, a handle and usually a material. Halving,
 * palettes, scratch surface and table each register a clean-up that undoes their state.
 * SetTextureDevice has to run before any load, because the formats and the handle come from it.
 * The rebuild functions use the same decoding steps but load into a texture that already exists,
 * so its handle stays valid.
 */
#include "game/engine/render/textures.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/materials.h"
#include "game/engine/display/pictures.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct TableModule {
    TextureTable shared{};
};
TableModule sTable;

// Chosen by the display and the options, kept for the process.
struct TextureSettings {
    // Used for GetHandle on each new texture, so it must be set before the first load.
    IDirect3DDevice* device = nullptr;
    TextureCacheHooks cacheHooks{};
    // Read when a texture is loaded, so a change affects later textures and leaves those already
    // made as they are.
    int32_t forceHalving = 0;
    // Outranks every reason to halve except a device that takes only square textures.
    int32_t fullSize = 0;
    // Raised with forceHalving but not lowered with it; only ResetTextureHalvingFlag clears it.
    int32_t halvingSwitchedOn = 0;
    int32_t alphaRampSize = 1;
};
TextureSettings sSettings;

// Armed by the first texture on a display, disarmed by its clean-up.
struct HalvingState {
    // Once 1, the clean-up is registered and the memory question settled, so neither is repeated
    // for later textures on this display.
    int32_t armed = 0;
    // Textures still to be halved for lack of memory; LoadTexture counts it down.
    int32_t autoHalveCount = 0;
};
// What the textures keep for the display they are made on, each part cleared by its own clean-up.
struct DisplayTextures {
    HalvingState halving{};
    SurfaceRecord* scratch = nullptr; // made on the first texture that needs it
};
DisplayTextures sDisplay;

// In the heap; ReleaseTexturePalettes frees them.
struct TexturePaletteSet {
    TexturePalette* palettes = nullptr;
    int32_t count = 0;
    // Points into the palettes array, so it must be cleared whenever that array is freed.
    TexturePalette* selected = nullptr;
};
TexturePaletteSet sPalettes;

// Set only while RebuildAlphaTexture loads into an entry it already has.
struct AlphaRestore {
    // Tells LoadAlphaTexture to take no slot and make no entry, and to load into target instead.
    int32_t on = 0;
    TextureEntry* target = nullptr;
};
AlphaRestore sRestore;

} // namespace
// Other files read the table through this const reference while only this file can write it.
// constinit binds it before any dynamic initialisation runs, so start-up code elsewhere can use
// it.
constinit const TextureTable& gTextureTable = sTable.shared;
namespace {

// A power of two has a single bit set, so v & (v - 1) is 0: 64 & 63 is 0, while 96 & 95 is 64. The
// lower bound also keeps out 0, which would pass the bit test.
bool PowerOfTwo(int32_t v, int32_t low) {
    return v >= low && v <= kTextureMaxSide && (v & (v - 1)) == 0;
}

int32_t DisarmHalving() {
    sDisplay.halving = HalvingState{};
    return 1;
}

int32_t ForgetScratchSurface() {
    ReleaseSurface(sDisplay.scratch);
    sDisplay.scratch = nullptr;
    return 1;
}

// Resetting the whole set also drops the selection, so a texture made afterwards finds no palette
// instead of freed memory.
int32_t ReleaseTexturePalettes() {
    // An entry's palette can be null, because CreateTexturePalettes keeps going when the device
    // refuses one.
    for (int32_t i = 0; i < sPalettes.count; ++i)
        if (sPalettes.palettes[i].pPalette) sPalettes.palettes[i].pPalette->Release();
    FreeMemory(sPalettes.palettes);
    sPalettes = TexturePaletteSet{};
    return 1;
}

// Runs at the start of every LoadTexture but does its work once per display. Until a hardware
// device with a 16-bit display is found it returns without arming, so the next load tests again.
void ArmHalving() {
    if (sDisplay.halving.armed || !gDisplayDirect3D.bHardware || gpDisplayState->nBitsPerPixel != 16) return;
    PushCleanup(DisarmHalving);
    sDisplay.halving.armed = 1;
    if (GetVideoMemoryClass() != 5) return;
    DWORD total = 0, free = 0;
    DDSCAPS caps{DDSCAPS_TEXTURE};
    IDirectDraw2* dd = gpDisplayState->pDirectDraw2;
    // A failed query counts as no free memory, which turns automatic halving on.
    if (!dd || dd->GetAvailableVidMem(&caps, &total, &free) != DD_OK) free = 0;
    // With 2,000,000 bytes free, less than the limit of 2,246,144, the count becomes 20; at or
    // above the limit it stays 0.
    if (free < kAutoHalveFreeMemory) sDisplay.halving.autoHalveCount = kAutoHalveTextures;
}

// Without colour-key transparency textures take the alpha format, so that black can be transparent.
// A device offering no alpha format, or a palettized opaque format (whose pictures stay indices),
// keeps the opaque format rather than making no texture at all.
int32_t AlphaFlagForTextures() {
    // Scratch, source and target surfaces all take their format from this answer, which keeps them
    // alike for the stretch and the device's load.
    if (CanColourKeyTexture() || !GetAlphaTextureFormat() ||
        (GetOpaqueTextureFormat() && GetOpaqueTextureFormat()->bPalettized))
        return 0;
    return SURFACE_ALPHA_FORMAT;
}

// QueryInterface adds a reference, so the caller must Release a non-null answer. A null record or
// surface gives null, which lets callers pass on the result of a failed creation untested.
IDirect3DTexture* TextureOf(SurfaceRecord* record) {
    void* out = nullptr;
    if (!record || !record->pSurface || record->pSurface->QueryInterface(IID_IDirect3DTexture, &out) != S_OK)
        return nullptr;
    return static_cast<IDirect3DTexture*>(out);
}

// Loads source's pixels into target's texture; 1 when the device took them.
int32_t LoadInto(IDirect3DTexture* target, SurfaceRecord* source) {
    IDirect3DTexture* from = TextureOf(source);
    if (!from || !target) {
        if (from) from->Release();
        return 0;
    }
    HRESULT hr = target->Load(from);
    from->Release();
    return hr == D3D_OK;
}

// Takes the lowest empty slot, so slots of released textures are used again; -1 means the table is
// full.
int FreeSlot() {
    for (int i = 0; i < kMaxTextures; ++i)
        if (!sTable.shared.entries[i]) return i;
    return -1;
}

// Textures go with the display they were made on: leaving it releases every one of them.
void TakeSlot(int slot, TextureEntry* entry) {
    sTable.shared.entries[slot] = entry;
    ++sTable.shared.count;
    // Registered for each texture; a further run of ReleaseAllTextures finds the slots empty and
    // does nothing.
    PushCleanup(ReleaseAllTextures);
}

// On an 8-bit display each surface gets its own palette made from the current picture palette.
// Otherwise it shares the selected palette, so all textures made under one selection use the same
// colours.
void AttachTexturePalette(SurfaceRecord* surface) {
    IDirectDrawPalette* palette = nullptr;
    if (gpDisplayState->nBitsPerPixel == 8) {
        IDirectDraw2* dd = gpDisplayState->pDirectDraw2;
        PALETTEENTRY entries[256]; // DirectDraw takes them writable
        std::memcpy(entries, gPicturePalette, sizeof entries);
        if (dd && dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr) == DD_OK) {
            surface->pSurface->SetPalette(palette);
            palette->Release(); // the surface keeps its own reference
        }
        return;
    }
    // Without a selected palette the texture keeps none.
    TexturePalette* selected = sPalettes.selected;
    if (!selected || !selected->pPalette) return;
    // Filled by the first texture that uses it and then left alone: a later change of
    // gPicturePalette does not reach it, which keeps the colours of textures already attached.
    if (!selected->bFilled) {
        std::memcpy(selected->aEntries, gPicturePalette, sizeof selected->aEntries);
        selected->pPalette->SetEntries(0, 0, 256, selected->aEntries);
        selected->bFilled = 1;
    }
    surface->pSurface->SetPalette(selected->pPalette);
}

// The white material every texture gets unless asked not to: power 0, the texture's own handle.
void CreateDefaultMaterial(TextureEntry* entry, int32_t rampSize) {
    // The texture handle is handed over here, so GetHandle must have filled entry->hTexture first.
    static const uint8_t white[4] = {255, 255, 255, 255};
    CreateMaterialSlot(&entry->pMaterial, entry->hTexture, 1, white, white, white, 0.0f, rampSize);
}

bool InVideoMemory(SurfaceRecord* r) {
    DDSCAPS caps{};
    return r && r->pSurface && r->pSurface->GetCaps(&caps) == DD_OK && (caps.dwCaps & DDSCAPS_VIDEOMEMORY);
}

// Clears the slot before freeing, so the table never holds a dangling pointer. The count is left
// to the caller.
void FreeEntry(TextureEntry* entry) {
    for (TextureEntry*& e : sTable.shared.entries)
        if (e == entry) e = nullptr;
    if (entry->pTexture) entry->pTexture->Release();
    FreeMemory(entry);
}

} // namespace

void SetTextureDevice(IDirect3DDevice* device, TextureFormat* opaqueFormat, TextureFormat* alphaFormat) {
    sSettings.device = device;
    SetTextureFormats(opaqueFormat, alphaFormat);
}

// Works only from its inputs, with no device or global state. An unusable size comes back
// unchanged with bValid 0; width must be a power of two from 4 to 256, height from 1 to 256.
TextureSize ChooseTextureSize(const TextureSizeInputs& in) {
    TextureSize out{};
    out.nWidth = in.nWidth;
    out.nHeight = in.nHeight;
    if (!PowerOfTwo(in.nWidth, 4) || !PowerOfTwo(in.nHeight, 1)) return out;
    out.bValid = 1;
    // A square-only device cannot take an oblong texture, so this reason to shrink overrides full
    // size and keep source below.
    bool forced = in.bSquareOnly && in.nWidth != in.nHeight;
    bool halve = forced || (in.nMemoryClass == 4 && in.bHardware) || in.nAutoHalveCount > 0 ||
                 in.bForceHalving || (!in.bHardware && in.nPhysicalMemoryMB <= 16);
    if (!forced && (in.bFullSize || in.bKeepSource)) halve = false;
    if (halve) {
        out.bHalve = 1;
        out.bViaScratch = 1;
        // A texture with a side of 8 or less is still halved while the count runs, but does not
        // use it up. One kept at full size never reaches this line.
        out.bUsesCount = in.nAutoHalveCount > 0 && in.nWidth > 8 && in.nHeight > 8;
        if (in.bSquareOnly && in.nWidth != in.nHeight) {
            // The shorter side wins: 128x32 becomes 32x32. A square picture goes to the other
            // branch, where 128x128 becomes 64x64.
            out.nWidth = out.nHeight = in.nWidth < in.nHeight ? in.nWidth : in.nHeight;
        } else {
            // A side of 1 stays 1: a texture never loses a side.
            out.nWidth = in.nWidth > 1 ? in.nWidth / 2 : 1;
            out.nHeight = in.nHeight > 1 ? in.nHeight / 2 : 1;
        }
    }
    // Comes after halving because it can undo it: a palettized 64x16 halves to 32x8 and is then
    // raised to 32x32. A small picture that was not halved must also go through the scratch
    // surface, since it is now stretched.
    if (in.bPalettized && (out.nWidth < kPalettizedMinSide || out.nHeight < kPalettizedMinSide)) {
        out.bViaScratch = 1;
        if (out.nWidth < kPalettizedMinSide) out.nWidth = kPalettizedMinSide;
        if (out.nHeight < kPalettizedMinSide) out.nHeight = kPalettizedMinSide;
    }
    return out;
}

// One surface serves every scaled load, so its content lasts only until the next one. The clean-up
// is registered only when creation succeeds; after a failure the next call tries again.
SurfaceRecord* GetScratchSurface() {
    if (!sDisplay.scratch) {
        sDisplay.scratch =
            CreateSurfaceRecord(kScratchSide, kScratchSide, 0, SURFACE_TEXTURE | AlphaFlagForTextures());
        if (sDisplay.scratch) PushCleanup(ForgetScratchSurface);
    }
    return sDisplay.scratch;
}

// Returns the new entry, or null without having taken a slot. The ordinary route decodes straight
// into the source surface; a changed size goes through the scratch surface and a stretch.
TextureEntry* LoadTexture(const void* bmp, uint32_t bytes, int32_t flags) {
    ArmHalving();
    if (!(flags & TEXTURE_CREATE)) return nullptr;
    // Everything that can refuse the picture is checked before an entry is taken.
    BmpInfo info;
    if (!ReadBmpInfo(bmp, bytes, &info) || info.nBits == 24) return nullptr;
    TextureFormat* opaque = GetOpaqueTextureFormat();
    if (!opaque) return nullptr;
    TextureSizeInputs in{};
    // Rounds the width up to a multiple of 4: 61 becomes 64 and 64 stays 64. The power-of-two test
    // then sees the rounded width, so a picture 61 wide is accepted.
    in.nWidth = int32_t(uint16_t(info.nWidth + 3) & 0xFFFC);
    in.nHeight = info.nHeight;
    in.bSquareOnly = IsSquareTextureOnly();
    in.bPalettized = opaque->bPalettized;
    in.bHardware = gDisplayDirect3D.bHardware;
    in.nMemoryClass = GetVideoMemoryClass();
    in.nAutoHalveCount = sDisplay.halving.autoHalveCount;
    in.bForceHalving = sSettings.forceHalving;
    in.bFullSize = sSettings.fullSize;
    in.bKeepSource = (flags & TEXTURE_KEEP_SOURCE) != 0;
    // Physical memory only matters to the software renderer's halving rule, so it is not asked for
    // with hardware.
    in.nPhysicalMemoryMB = in.bHardware ? 0 : GetPhysicalMemoryMB();
    TextureSize size = ChooseTextureSize(in);
    if (!size.bValid) return nullptr;
    int slot = FreeSlot();
    if (slot < 0) return nullptr;
    TextureEntry* entry = static_cast<TextureEntry*>(AllocMemory(sizeof(TextureEntry)));
    if (!entry) return nullptr;

    int32_t alphaFlag = AlphaFlagForTextures();
    SurfaceRecord* source = nullptr;
    if (size.bViaScratch) {
        SurfaceRecord* scratch = GetScratchSurface();
        if (scratch && LoadSurfaceFromBmp(scratch, bmp, bytes, BMP_TEXTURE)) {
            // Counted down only once the picture has been decoded, so an unreadable one does not
            // use up a halving.
            if (size.bUsesCount) --sDisplay.halving.autoHalveCount;
            source = CreateSurfaceRecord(size.nWidth, size.nHeight, 0, SURFACE_TEXTURE | alphaFlag);
            // The picture fills only the top left corner of the 256x256 scratch surface, so the
            // stretch must name its exact rectangle, with the rounded width.
            Rect16 from{0, 0, int16_t(in.nWidth), int16_t(in.nHeight)};
            Rect16 to{0, 0, int16_t(size.nWidth), int16_t(size.nHeight)};
            if (source && !StretchCopySurface(scratch, &from, source, &to)) {
                ReleaseSurface(source);
                source = nullptr;
            }
        }
    } else {
        source = CreateSurfaceRecord(size.nWidth, size.nHeight, 0, SURFACE_TEXTURE | alphaFlag);
        if (source && !LoadSurfaceFromBmp(source, bmp, bytes, BMP_TEXTURE)) {
            ReleaseSurface(source);
            source = nullptr;
        }
    }
    // The device draws from this second surface, filled by Load from the source. If any earlier
    // step failed, source is null, target stays null and TextureOf answers null, so every failure
    // ends in the one block below.
    SurfaceRecord* target =
        source ? CreateSurfaceRecord(size.nWidth, size.nHeight, 0, SURFACE_TEXTURE_VIDEO | alphaFlag)
               : nullptr;
    entry->pTexture = TextureOf(target);
    if (!entry->pTexture || !LoadInto(entry->pTexture, source)) {
        // A texture that cannot be made takes no entry.
        if (entry->pTexture) entry->pTexture->Release();
        FreeMemory(entry);
        ReleaseSurface(target);
        ReleaseSurface(source);
        return nullptr;
    }
    entry->pTextureSurface = target;
    entry->bShared = 1;
    TakeSlot(slot, entry);
    if (opaque->bPalettized) AttachTexturePalette(target);
    // Both ends of the key range are 0, so only the pixel value 0 is keyed.
    DDCOLORKEY black{0, 0};
    target->pSurface->SetColorKey(DDCKEY_SRCBLT, &black);
    // Must come before CreateDefaultMaterial, which puts this handle into the material.
    entry->pTexture->GetHandle(sSettings.device, &entry->hTexture);
    // Only textures that really landed in video memory are recorded, and with the file size from
    // the picture's header, not the caller's byte count.
    if (InVideoMemory(target) && sSettings.cacheHooks.pRecordPicture)
        sSettings.cacheHooks.pRecordPicture(entry, bmp, info.nFileSize);
    if (flags & TEXTURE_KEEP_SOURCE)
        entry->pSourceSurface = source;
    else
        ReleaseSurface(source);
    entry->pMaterial = nullptr;
    if (!(flags & TEXTURE_NO_MATERIAL)) CreateDefaultMaterial(entry, kTextureRampSize);
    return entry;
}

int32_t PackAlphaPixel(const TextureFormat& f, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                       uint16_t* out) {
    // Each channel keeps its top bits, moved to its place. In 4:4:4:4, red 0xFF, green 0x80, blue
    // 0x10 and alpha 0xC0 give 0xCF81. In 1:5:5:5 only the top alpha bit survives, so alpha 128
    // and above sets it and 127 does not.
    uint32_t r = red, g = green, b = blue, a = alpha, v;
    if (f.byRedBits == 4 && f.byGreenBits == 4 && f.byBlueBits == 4 && f.byAlphaBits == 4)
        v = (a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | (b & 0xF0) >> 4;
    else if (f.byRedBits == 3 && f.byGreenBits == 3 && f.byBlueBits == 2 && f.byAlphaBits == 8)
        v = a << 8 | (r & 0xE0) | (g & 0xE0) >> 3 | (b & 0xC0) >> 6;
    else if (f.byRedBits == 5 && f.byGreenBits == 5 && f.byBlueBits == 5 && f.byAlphaBits == 1)
        v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    else {
        *out = 0;
        return 0;
    }
    *out = uint16_t(v);
    return 1;
}

// Has two modes. Normally it makes a new entry at exactly the size given, with no halving. While
// sRestore is on it only refreshes the target's pixels and returns null even on success, so the
// answer says nothing about a rebuild.
TextureEntry* LoadAlphaTexture(const void* colourBmp, uint32_t colourBytes, const void* alphaBmp,
                               uint32_t alphaBytes, int32_t width, int32_t height) {
    TextureFormat* format = GetAlphaTextureFormat();
    if (!format || width <= 0 || height <= 0 || width > kTextureMaxSide || height > kTextureMaxSide)
        return nullptr;
    uint32_t pixels = uint32_t(width) * uint32_t(height);
    uint8_t* colour = static_cast<uint8_t*>(AllocMemory(pixels * 3));
    uint8_t* alpha = static_cast<uint8_t*>(AllocMemory(pixels));
    // Both pictures must be sound and exactly of the size asked for.
    bool read = colour && alpha && ReadBmpPixels(colourBmp, colourBytes, colour, width, height, 24) &&
                ReadBmpPixels(alphaBmp, alphaBytes, alpha, width, height, 8);
    TextureEntry* entry = sRestore.on ? sRestore.target : nullptr;
    // In a rebuild the 0 merely passes the slot test below; no slot is taken, so a full table does
    // not stop it.
    int slot = sRestore.on ? 0 : FreeSlot();
    SurfaceRecord* source = nullptr;
    if (read && slot >= 0)
        source = CreateSurfaceRecord(width, height, 0, SURFACE_TEXTURE | SURFACE_ALPHA_FORMAT);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (source && source->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) == DD_OK) {
        if (d.ddpfPixelFormat.dwRGBBitCount == 16 && int32_t(d.dwWidth) >= width &&
            int32_t(d.dwHeight) >= height)
            for (int32_t y = 0; y < height; ++y) {
                // Rows are stepped by the surface's own pitch, which may be larger than width * 2.
                uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch;
                for (int32_t x = 0; x < width; ++x) {
                    // The colour bytes lie blue, green, red, hence the reversed indexes in the
                    // call below.
                    const uint8_t* c = colour + (size_t(y) * width + x) * 3;
                    uint16_t v;
                    if (!PackAlphaPixel(*format, c[2], c[1], c[0], alpha[size_t(y) * width + x], &v))
                        continue;
                    // Low byte first, the order of a 16-bit pixel in memory.
                    row[2 * x] = uint8_t(v);
                    row[2 * x + 1] = uint8_t(v >> 8);
                }
            }
        source->pSurface->Unlock(nullptr);
    }
    FreeMemory(colour);
    FreeMemory(alpha);
    if (!source) return nullptr;
    if (sRestore.on) {
        // Only pixels change: surface, handle, slot and material stay, so whatever refers to the
        // entry remains valid.
        if (entry && entry->pTexture) LoadInto(entry->pTexture, source);
        ReleaseSurface(source);
        return nullptr;
    }
    entry = static_cast<TextureEntry*>(AllocMemory(sizeof(TextureEntry)));
    SurfaceRecord* target =
        entry ? CreateSurfaceRecord(width, height, 0, SURFACE_TEXTURE_VIDEO | SURFACE_ALPHA_FORMAT) : nullptr;
    if (entry) entry->pTexture = TextureOf(target);
    if (!entry || !entry->pTexture || !LoadInto(entry->pTexture, source)) {
        if (entry && entry->pTexture) entry->pTexture->Release();
        FreeMemory(entry);
        ReleaseSurface(target);
        ReleaseSurface(source);
        return nullptr;
    }
    ReleaseSurface(source);
    entry->pTextureSurface = target;
    TakeSlot(slot, entry);
    entry->pTexture->GetHandle(sSettings.device, &entry->hTexture);
    entry->pMaterial = nullptr;
    CreateDefaultMaterial(entry, sSettings.alphaRampSize);
    if (sSettings.cacheHooks.pRecordAlpha)
        sSettings.cacheHooks.pRecordAlpha(entry, colourBmp, colourBytes, alphaBmp, alphaBytes);
    return entry;
}

// Passes the target through sRestore and clears it straight after, so the next LoadAlphaTexture
// makes an entry again. The size comes from the existing surface, and both pictures must match it.
// Answers 1 once the load has been tried.
int32_t RebuildAlphaTexture(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes) {
    if (!IsTextureEntry(entry) || !entry->pTextureSurface) return 0;
    sRestore.on = 1;
    sRestore.target = entry;
    LoadAlphaTexture(colourBmp, colourBytes, alphaBmp, alphaBytes, entry->pTextureSurface->Rect.width,
                     entry->pTextureSurface->Rect.height);
    sRestore = AlphaRestore{};
    return 1;
}

// A texture that was halved is scaled again: for a 64x64 picture held as 32x32 the sizes differ,
// so it is decoded into the scratch surface and stretched down. The size in use is kept, whatever
// the halving settings are now.
int32_t RebuildTexturePixels(TextureEntry* entry, const void* bmp, uint32_t bytes) {
    BmpInfo info;
    if (!IsTextureEntry(entry) || !entry->pTextureSurface || !entry->pTexture ||
        !ReadBmpInfo(bmp, bytes, &info))
        return 0;
    int32_t w = entry->pTextureSurface->Rect.width, h = entry->pTextureSurface->Rect.height;
    // The rebuilt source takes the texture's own format, so that the device accepts the load.
    SurfaceRecord* source = CreateSurfaceRecord(w, h, 0, SURFACE_TEXTURE | AlphaFlagForTextures());
    if (!source) return 0;
    int32_t ok;
    // Sizes are compared and scaled on the rounded width the texture was made from, so a picture whose
    // width is not a multiple of 4 comes back as it was loaded.
    if (info.nRowWidth == w && info.nHeight == h) {
        ok = LoadSurfaceFromBmp(source, bmp, bytes, BMP_TEXTURE) != nullptr;
    } else {
        SurfaceRecord* scratch = GetScratchSurface();
        Rect16 from{0, 0, int16_t(info.nRowWidth), int16_t(info.nHeight)}, to{0, 0, int16_t(w), int16_t(h)};
        ok = scratch && LoadSurfaceFromBmp(scratch, bmp, bytes, BMP_TEXTURE) &&
             StretchCopySurface(scratch, &from, source, &to);
    }
    if (ok) ok = LoadInto(entry->pTexture, source);
    ReleaseSurface(source);
    return ok;
}

void SetTextureCacheHooks(const TextureCacheHooks& hooks) {
    sSettings.cacheHooks = hooks;
}

// Clears the pointer in every entry, since more than one may share the slot.
void ForgetTextureMaterial(const MaterialSlot* slot) {
    for (TextureEntry* t : sTable.shared.entries)
        if (t && t->pMaterial == slot) t->pMaterial = nullptr;
}

// Compares pointers without reading through them, so a pointer to an entry already freed can be
// tested too.
int32_t IsTextureEntry(const TextureEntry* entry) {
    if (!entry) return 0;
    for (TextureEntry* e : sTable.shared.entries)
        if (e == entry) return 1;
    return 0;
}

// A pointer not in the table is ignored, so releasing a texture twice does no harm unless its
// address is in use again. The cache hook runs first, while the entry still exists.
void ReleaseTexture(TextureEntry* entry) {
    if (!IsTextureEntry(entry)) return;
    if (sSettings.cacheHooks.pForget) sSettings.cacheHooks.pForget(entry);
    if (entry->pTexture) entry->pTexture->Unload();
    FreeEntry(entry);
    --sTable.shared.count;
}

int32_t ReleaseAllTextures() {
    for (TextureEntry* e : sTable.shared.entries)
        if (e) ReleaseTexture(e);
    return 1;
}

// Ignored while the opaque format is palettized. Switching off stops the halving of later textures
// but leaves the flag that IsTextureHalvingOn reports.
void SetTextureHalving(int32_t on) {
    if (GetOpaqueTextureFormat() && GetOpaqueTextureFormat()->bPalettized) return;
    sSettings.forceHalving = on;
    if (on) sSettings.halvingSwitchedOn = 1;
}
void ResetTextureHalvingFlag() {
    sSettings.halvingSwitchedOn = 0;
}
int32_t IsTextureHalvingOn() {
    return sSettings.halvingSwitchedOn;
}
void SetTextureFullSize(int32_t on) {
    sSettings.fullSize = on;
}
// Applies to alpha textures made from now on; those from LoadTexture use kTextureRampSize.
void SetAlphaTextureRampSize(int32_t n) {
    sSettings.alphaRampSize = n;
}
int32_t GetAutoHalveCount() {
    return sDisplay.halving.autoHalveCount;
}

// Replaces the whole set, so the old palettes are gone even when the new allocation fails. A count
// of 0 or less changes nothing.
void CreateTexturePalettes(int32_t n) {
    if (n <= 0) return;
    if (sPalettes.palettes) ReleaseTexturePalettes();
    IDirectDraw2* dd = gpDisplayState->pDirectDraw2;
    TexturePalette* palettes =
        static_cast<TexturePalette*>(AllocMemory(uint32_t(n) * sizeof(TexturePalette)));
    if (!palettes || !dd) {
        FreeMemory(palettes);
        return;
    }
    sPalettes.palettes = palettes;
    sPalettes.count = n;
    // The colours set here are provisional: AttachTexturePalette writes the picture palette into
    // an entry not yet marked filled when a texture first uses it.
    for (int32_t i = 0; i < n; ++i)
        dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, palettes[i].aEntries, &palettes[i].pPalette,
                          nullptr);
    PushCleanup(ReleaseTexturePalettes);
    SelectTexturePalette(0);
}

// An index out of range selects the first palette, and with no palettes the selection is null. It
// affects textures made afterwards, not those already attached.
void SelectTexturePalette(int32_t index) {
    if (index >= 0 && index < sPalettes.count)
        sPalettes.selected = &sPalettes.palettes[index];
    else
        sPalettes.selected = sPalettes.count > 0 ? &sPalettes.palettes[0] : nullptr;
}

TexturePalette* GetSelectedTexturePalette() {
    return sPalettes.selected;
}

TextureEntry* TextureEntryAt(int32_t index) {
    return index >= 0 && index < kMaxTextures ? sTable.shared.entries[index] : nullptr;
}

void SetTextureEntry(int32_t index, TextureEntry* entry) {
    if (index >= 0 && index < kMaxTextures) sTable.shared.entries[index] = entry;
}
