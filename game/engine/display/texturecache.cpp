#include "game/engine/display/texturecache.h"

#include "game/engine/core/cmdline.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/pictures.h"
#include "game/engine/render/textures.h"
#include "platform/win32.h"

const char kSurfaceCacheName[] = "c:\\bmp_cache.tmp";
const char kAlphaCacheName[] = "c:\\alp_cache.tmp";

namespace {

struct SurfaceCache {
    SurfaceCacheRow aRow[kSurfaceCacheRows];
    int32_t nRows;
    uint32_t nLargest;
    int32_t bOpened;
    HANDLE hFile;
};
struct AlphaCache {
    AlphaCacheRow aRow[kAlphaCacheRows];
    int32_t nRows;
    uint32_t nLargest;
    int32_t bOpened;
    HANDLE hFile;
};

SurfaceCache sSurfaceCache;
AlphaCache sAlphaCache;
// Whether lost textures come back from the caches: switched by the options and off while a cache is rebuilt.
struct RestoreSwitch {
    int32_t on = 0;
};
RestoreSwitch sRestore;

// A fresh file: whatever lay at the name before (an old cache, a link) is removed first, and the new
// one is made only if nothing is there, so the cache is never written through somebody else's file.
HANDLE CreateCacheFile(const char* name) {
    DeleteFileA(name);
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The rebuild reads the file it made from the start through the handle it already holds, rather
// than opening the name again, which somebody may have replaced meanwhile; what is recorded after the
// rebuild is appended behind the rows read.
int32_t Rewind(int32_t opened, HANDLE file) {
    return opened && file != INVALID_HANDLE_VALUE && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0;
}

int32_t WriteAll(HANDLE file, const void* data, uint32_t bytes) {
    DWORD written = 0;
    return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

int32_t ReadAll(HANDLE file, void* data, uint32_t bytes) {
    DWORD read = 0;
    return ReadFile(file, data, bytes, &read, nullptr) && read == bytes;
}

// The bytes a picture takes in a cache: its own bfSize, when the picture is sound.
uint32_t PictureBytes(const void* bmp, uint32_t bytes) {
    BmpInfo info;
    return ReadBmpInfo(bmp, bytes, &info) ? info.nFileSize : 0;
}

bool SurfaceInTable(const SurfaceRecord* r) {
    for (SurfaceRecord* s : gpDisplayState->apSurface)
        if (s && s == r) return true;
    return false;
}

int32_t OpenSurfaceCache() {
    if (sSurfaceCache.bOpened) return 1;
    HANDLE f = CreateCacheFile(kSurfaceCacheName);
    if (f == INVALID_HANDLE_VALUE) return 0;
    sSurfaceCache.hFile = f;
    sSurfaceCache.bOpened = 1;
    PushCleanup(ReleaseSurfaceCache);
    return 1;
}

int32_t AddSurfaceRow(SurfaceRecord* record, TextureEntry* entry, int32_t kind, const void* bmp,
                      uint32_t bytes) {
    if (!sRestore.on) return 0;
    uint32_t size = PictureBytes(bmp, bytes);
    // The index has room for 300 pictures; later ones are not rebuilt.
    if (!size || sSurfaceCache.nRows >= kSurfaceCacheRows || !OpenSurfaceCache()) return 0;
    if (!WriteAll(sSurfaceCache.hFile, bmp, size)) return 0;
    sSurfaceCache.aRow[sSurfaceCache.nRows++] = SurfaceCacheRow{record, entry, size, kind};
    if (size > sSurfaceCache.nLargest) sSurfaceCache.nLargest = size;
    return 1;
}

} // namespace

void EnableRestoreCache(int32_t on) {
    sRestore.on = on;
    SetSurfaceCacheHooks(SurfaceCacheHooks{RecordSurfacePicture, ForgetCachedSurface});
    SetTextureCacheHooks(TextureCacheHooks{RecordTexturePicture, RecordAlphaPictures, ForgetCachedTexture});
}
int32_t IsRestoreCacheOn() {
    return sRestore.on;
}

int32_t RecordSurfacePicture(SurfaceRecord* record, const void* bmp, uint32_t bytes) {
    return AddSurfaceRow(record, nullptr, CACHE_PICTURE, bmp, bytes);
}

int32_t RecordTexturePicture(TextureEntry* entry, const void* bmp, uint32_t bytes) {
    return AddSurfaceRow(nullptr, entry, CACHE_TEXTURE, bmp, bytes);
}

int32_t RecordAlphaPictures(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes) {
    if (!sRestore.on || !gDisplayDirect3D.bHardware || GetRenderMode() == 2 ||
        GetSelectedDisplayDriver() != 0)
        return 0;
    uint32_t colour = PictureBytes(colourBmp, colourBytes), alpha = PictureBytes(alphaBmp, alphaBytes);
    // The index has room for 5 alpha textures; later ones are not rebuilt.
    if (!colour || !alpha || sAlphaCache.nRows >= kAlphaCacheRows) return 0;
    if (!sAlphaCache.bOpened) {
        HANDLE f = CreateCacheFile(kAlphaCacheName);
        if (f == INVALID_HANDLE_VALUE) return 0;
        sAlphaCache.hFile = f;
        sAlphaCache.bOpened = 1;
        PushCleanup(ReleaseAlphaCache);
    }
    if (!WriteAll(sAlphaCache.hFile, colourBmp, colour) || !WriteAll(sAlphaCache.hFile, alphaBmp, alpha))
        return 0;
    sAlphaCache.aRow[sAlphaCache.nRows++] = AlphaCacheRow{entry, colour, alpha};
    if (colour > sAlphaCache.nLargest) sAlphaCache.nLargest = colour;
    if (alpha > sAlphaCache.nLargest) sAlphaCache.nLargest = alpha;
    return 1;
}

void ForgetCachedSurface(const SurfaceRecord* record) {
    for (int32_t i = 0; i < sSurfaceCache.nRows; ++i)
        if (sSurfaceCache.aRow[i].pRecord == record) sSurfaceCache.aRow[i].pRecord = nullptr;
}

void ForgetCachedTexture(const TextureEntry* entry) {
    for (int32_t i = 0; i < sSurfaceCache.nRows; ++i)
        if (sSurfaceCache.aRow[i].pEntry == entry) sSurfaceCache.aRow[i].pEntry = nullptr;
    for (int32_t i = 0; i < sAlphaCache.nRows; ++i)
        if (sAlphaCache.aRow[i].pEntry == entry) sAlphaCache.aRow[i].pEntry = nullptr;
}

int32_t ReleaseSurfaceCache() {
    sRestore.on = 0;
    if (sSurfaceCache.bOpened) {
        if (sSurfaceCache.hFile != INVALID_HANDLE_VALUE) CloseHandle(sSurfaceCache.hFile);
        DeleteFileA(kSurfaceCacheName);
    }
    sSurfaceCache = SurfaceCache{};
    return 1;
}

int32_t ReleaseAlphaCache() {
    sRestore.on = 0;
    if (sAlphaCache.bOpened) {
        if (sAlphaCache.hFile != INVALID_HANDLE_VALUE) CloseHandle(sAlphaCache.hFile);
        DeleteFileA(kAlphaCacheName);
    }
    sAlphaCache = AlphaCache{};
    return 1;
}

int32_t GetSurfaceCacheRowCount() {
    return sSurfaceCache.nRows;
}
int32_t GetAlphaCacheRowCount() {
    return sAlphaCache.nRows;
}

int32_t RestoreAllTextures() {
    if (GetRenderMode() == 2 || GetSelectedDisplayDriver() != 0) return 1;
    // Nothing is recorded while the files are read back; a file that cannot be read back leaves the
    // recording as it was, so the pictures loaded after a failed rebuild are still kept.
    const int32_t wasOn = sRestore.on;
    sRestore.on = 0;
    {
        if (!Rewind(sSurfaceCache.bOpened, sSurfaceCache.hFile)) {
            sRestore.on = wasOn;
            return 0;
        }
        uint8_t* buffer = static_cast<uint8_t*>(AllocMemory(sSurfaceCache.nLargest));
        for (int32_t i = 0; buffer && i < sSurfaceCache.nRows; ++i) {
            const SurfaceCacheRow& row = sSurfaceCache.aRow[i];
            if (!ReadAll(sSurfaceCache.hFile, buffer, row.nBytes)) break;
            if (row.nKind == CACHE_PICTURE && row.pRecord && SurfaceInTable(row.pRecord))
                LoadSurfaceFromBmp(row.pRecord, buffer, row.nBytes, 0);
            else if (row.nKind == CACHE_TEXTURE && row.pEntry)
                RebuildTexturePixels(row.pEntry, buffer, row.nBytes);
        }
        FreeMemory(buffer);
    }
    if (sAlphaCache.nRows > 0) {
        if (!Rewind(sAlphaCache.bOpened, sAlphaCache.hFile)) {
            sRestore.on = wasOn;
            return 0;
        }
        uint8_t* colour = static_cast<uint8_t*>(AllocMemory(sAlphaCache.nLargest));
        uint8_t* alpha = static_cast<uint8_t*>(AllocMemory(sAlphaCache.nLargest));
        for (int32_t i = 0; colour && alpha && i < sAlphaCache.nRows; ++i) {
            const AlphaCacheRow& row = sAlphaCache.aRow[i];
            if (!ReadAll(sAlphaCache.hFile, colour, row.nColourBytes) ||
                !ReadAll(sAlphaCache.hFile, alpha, row.nAlphaBytes))
                break;
            if (row.pEntry) RebuildAlphaTexture(row.pEntry, colour, row.nColourBytes, alpha, row.nAlphaBytes);
        }
        FreeMemory(colour);
        FreeMemory(alpha);
    }
    sRestore.on = 1;
    return 1;
}
