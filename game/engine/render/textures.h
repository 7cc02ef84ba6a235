// Textures: every Direct3D texture of the game made from BMP pictures held in memory, opaque ones from
// a 4- or 8-bit picture and alpha ones from a 24-bit colour and an 8-bit alpha picture. The manager
// picks the size each texture really gets, converts the pixels into the chosen texture format, loads
// them into a texture surface and takes the device's handle. Entries live in a 2048-slot table.
#pragma once
#include <cstdint>

#include "game/engine/display/surfaces.h"
#include "game/engine/display/textureformats.h"
#include "platform/d3d.h"

// The device textures are made for and its two formats (alpha null when it offers none), which go
// on to the texture formats; set by the Direct3D set-up when it has chosen them, and cleared with
// null when it is released.
void SetTextureDevice(IDirect3DDevice* device, TextureFormat* opaqueFormat, TextureFormat* alphaFormat);

struct MaterialSlot;

struct TextureEntry {
    SurfaceRecord* pTextureSurface; // the surface the device draws from
    IDirect3DTexture* pTexture;
    SurfaceRecord* pSourceSurface; // kept only with TEXTURE_KEEP_SOURCE
    MaterialSlot* pMaterial;
    D3DTEXTUREHANDLE hTexture;
    uint16_t nMaterial;
    char szName[12]; // compared on 12 characters
    int32_t bShared;
};

constexpr int32_t kMaxTextures = 2048;
// Every texture goes with the display it was made on: ReleaseAllTextures empties the table.
struct TextureTable {
    TextureEntry* entries[kMaxTextures]{};
    int32_t count = 0;
};
extern const TextureTable& gTextureTable;
// The entry in table slot index, or null (also outside the table).
TextureEntry* TextureEntryAt(int32_t index);
// An entry of the caller's own in a slot (null empties it), neither counted nor released here: for the
// material tests, which give a material to a texture without a device.
void SetTextureEntry(int32_t index, TextureEntry* entry);

constexpr int32_t TEXTURE_CREATE = 1;
constexpr int32_t TEXTURE_KEEP_SOURCE = 4; // and full size unless the device needs square textures
constexpr int32_t TEXTURE_NO_MATERIAL = 8;
constexpr int32_t kTextureRampSize = 32; // of the default material

constexpr int32_t kTextureMaxSide = 256;
constexpr int32_t kPalettizedMinSide = 32;
constexpr int32_t kAutoHalveTextures = 20;
constexpr uint32_t kAutoHalveFreeMemory = 0x224600; // free texture bytes below which halving is armed
constexpr int32_t kScratchSide = 256;

// What decides a texture's size.
struct TextureSizeInputs {
    int32_t nWidth, nHeight; // biWidth rounded up to 4, biHeight
    int32_t bSquareOnly;
    int32_t bPalettized;
    int32_t nMemoryClass;
    int32_t bHardware;
    int32_t nAutoHalveCount;
    int32_t bForceHalving;
    int32_t bFullSize;
    int32_t bKeepSource; // TEXTURE_KEEP_SOURCE
    int32_t nPhysicalMemoryMB;
};
struct TextureSize {
    int32_t bValid; // both sides powers of two in range
    int32_t bHalve;
    int32_t bViaScratch; // decoded into the scratch surface and scaled
    int32_t bUsesCount;  // takes one from the automatic halving count
    int32_t nWidth, nHeight;
};
TextureSize ChooseTextureSize(const TextureSizeInputs& in);

TextureEntry* LoadTexture(const void* bmp, uint32_t bytes, int32_t flags);
TextureEntry* LoadAlphaTexture(const void* colourBmp, uint32_t colourBytes, const void* alphaBmp,
                               uint32_t alphaBytes, int32_t width, int32_t height);
void ReleaseTexture(TextureEntry* entry);
// Every entry of the table released (the renderer's release of all textures runs it).
int32_t ReleaseAllTextures();

// The 16-bit alpha-texture pixel of a colour and an alpha byte: 4:4:4:4, 3:3:2:8 or 1:5:5:5 by the
// format's counts; 0 and answer 0 for any other format.
int32_t PackAlphaPixel(const TextureFormat& format, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                       uint16_t* out);

void SetTextureHalving(int32_t on);
void ResetTextureHalvingFlag();
int32_t IsTextureHalvingOn();
void SetTextureFullSize(int32_t on);
void SetAlphaTextureRampSize(int32_t n);
int32_t GetAutoHalveCount();

struct TexturePalette {
    IDirectDrawPalette* pPalette;
    PALETTEENTRY aEntries[256];
    int32_t bFilled;
};
void CreateTexturePalettes(int32_t n);
void SelectTexturePalette(int32_t index);
TexturePalette* GetSelectedTexturePalette();

// The scratch surface pictures are decoded into before they are scaled; made on first need.
SurfaceRecord* GetScratchSurface();
// The rebuild of the restore caches uses these to rebuild an entry's pixels in place.
int32_t RebuildTexturePixels(TextureEntry* entry, const void* bmp, uint32_t bytes);
int32_t RebuildAlphaTexture(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes);
// 1 when the entry is in the table.
int32_t IsTextureEntry(const TextureEntry* entry);
// Entries made with the slot forget it (the slot is being released).
void ForgetTextureMaterial(const MaterialSlot* slot);

// The restore cache's part: told of the pictures of every texture made in video memory and of every
// entry released. Registered by the cache; any member may be null.
struct TextureCacheHooks {
    int32_t (*pRecordPicture)(TextureEntry* entry, const void* bmp, uint32_t bytes);
    int32_t (*pRecordAlpha)(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes);
    void (*pForget)(const TextureEntry* entry);
};
void SetTextureCacheHooks(const TextureCacheHooks& hooks);
