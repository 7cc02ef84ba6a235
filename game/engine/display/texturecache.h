// Restore caches: a hardware device loses its video-memory surfaces when the game loses focus, so
// every picture loaded into video memory is written whole to a file on drive C while it loads, and
// the pictures and textures are decoded again from those files when the race becomes active again.
// "c:\bmp_cache.tmp" holds the pictures and opaque textures, "c:\alp_cache.tmp" the alpha textures'
// colour and alpha pictures, each back to back in loading order with no header.
#pragma once
#include <cstdint>

#include "game/engine/display/surfaces.h"

struct TextureEntry;

extern const char kSurfaceCacheName[];
extern const char kAlphaCacheName[];

constexpr int32_t kSurfaceCacheRows = 300;
constexpr int32_t kAlphaCacheRows = 5;

enum CacheKind : int32_t { CACHE_PICTURE = 0, CACHE_TEXTURE = 1 };

struct SurfaceCacheRow {
    SurfaceRecord* pRecord; // pictures
    TextureEntry* pEntry;   // textures
    uint32_t nBytes;
    int32_t nKind;
};
struct AlphaCacheRow {
    TextureEntry* pEntry;
    uint32_t nColourBytes;
    uint32_t nAlphaBytes;
};

// Also hands the cache's recording to the surfaces and the textures, which tell it what they load.
void EnableRestoreCache(int32_t on);
int32_t IsRestoreCacheOn();
// 1 when the pictures were written; 0 while recording is off, the index is full or the file fails.
int32_t RecordSurfacePicture(SurfaceRecord* record, const void* bmp, uint32_t bytes);
int32_t RecordTexturePicture(TextureEntry* entry, const void* bmp, uint32_t bytes);
int32_t RecordAlphaPictures(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes);
// A released record or entry is no longer rebuilt.
void ForgetCachedSurface(const SurfaceRecord* record);
void ForgetCachedTexture(const TextureEntry* entry);

// 1 when done or not needed, 0 when a cache file cannot be read back (recording then stays as it was;
// after a rebuild it is on).
int32_t RestoreAllTextures();

// The two clean-up functions: recording off, index reset, file closed and deleted.
int32_t ReleaseSurfaceCache();
int32_t ReleaseAlphaCache();

int32_t GetSurfaceCacheRowCount();
int32_t GetAlphaCacheRowCount();
