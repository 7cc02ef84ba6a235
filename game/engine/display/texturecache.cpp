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

// Each cache from its first row until its clean-up; and, for the program's life, whether lost
// textures come back from them: switched by the options and off while a cache is rebuilt.
struct TextureCaches {
    SurfaceCache surface{};
    AlphaCache alpha{};
    int32_t restoreOn = 0;
};
TextureCaches sCaches;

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
    if (sCaches.surface.bOpened) return 1;
    HANDLE f = CreateCacheFile(kSurfaceCacheName);
    if (f == INVALID_HANDLE_VALUE) return 0;
    sCaches.surface.hFile = f;
    sCaches.surface.bOpened = 1;
    PushCleanup(ReleaseSurfaceCache);
    return 1;
}

int32_t AddSurfaceRow(SurfaceRecord* record, TextureEntry* entry, int32_t kind, const void* bmp,
                      uint32_t bytes) {
    if (!sCaches.restoreOn) return 0;
    uint32_t size = PictureBytes(bmp, bytes);
    // The index has room for 300 pictures; later ones are not rebuilt.
    if (!size || sCaches.surface.nRows >= kSurfaceCacheRows || !OpenSurfaceCache()) return 0;
    if (!WriteAll(sCaches.surface.hFile, bmp, size)) return 0;
    sCaches.surface.aRow[sCaches.surface.nRows++] = SurfaceCacheRow{record, entry, size, kind};
    if (size > sCaches.surface.nLargest) sCaches.surface.nLargest = size;
    return 1;
}

} // namespace

void EnableRestoreCache(int32_t on) {
    sCaches.restoreOn = on;
    SetSurfaceCacheHooks(SurfaceCacheHooks{RecordSurfacePicture, ForgetCachedSurface});
    SetTextureCacheHooks(TextureCacheHooks{RecordTexturePicture, RecordAlphaPictures, ForgetCachedTexture});
}
int32_t IsRestoreCacheOn() {
    return sCaches.restoreOn;
}

int32_t RecordSurfacePicture(SurfaceRecord* record, const void* bmp, uint32_t bytes) {
    return AddSurfaceRow(record, nullptr, CACHE_PICTURE, bmp, bytes);
}

int32_t RecordTexturePicture(TextureEntry* entry, const void* bmp, uint32_t bytes) {
    return AddSurfaceRow(nullptr, entry, CACHE_TEXTURE, bmp, bytes);
}

int32_t RecordAlphaPictures(TextureEntry* entry, const void* colourBmp, uint32_t colourBytes,
                            const void* alphaBmp, uint32_t alphaBytes) {
    if (!sCaches.restoreOn || !gDisplayDirect3D.bHardware || GetRenderMode() == 2 ||
        GetSelectedDisplayDriver() != 0)
        return 0;
    uint32_t colour = PictureBytes(colourBmp, colourBytes), alpha = PictureBytes(alphaBmp, alphaBytes);
    // The index has room for 5 alpha textures; later ones are not rebuilt.
    if (!colour || !alpha || sCaches.alpha.nRows >= kAlphaCacheRows) return 0;
    if (!sCaches.alpha.bOpened) {
        HANDLE f = CreateCacheFile(kAlphaCacheName);
        if (f == INVALID_HANDLE_VALUE) return 0;
        sCaches.alpha.hFile = f;
        sCaches.alpha.bOpened = 1;
        PushCleanup(ReleaseAlphaCache);
    }
    if (!WriteAll(sCaches.alpha.hFile, colourBmp, colour) || !WriteAll(sCaches.alpha.hFile, alphaBmp, alpha))
        return 0;
    sCaches.alpha.aRow[sCaches.alpha.nRows++] = AlphaCacheRow{entry, colour, alpha};
    if (colour > sCaches.alpha.nLargest) sCaches.alpha.nLargest = colour;
    if (alpha > sCaches.alpha.nLargest) sCaches.alpha.nLargest = alpha;
    return 1;
}

void ForgetCachedSurface(const SurfaceRecord* record) {
    for (int32_t i = 0; i < sCaches.surface.nRows; ++i)
        if (sCaches.surface.aRow[i].pRecord == record) sCaches.surface.aRow[i].pRecord = nullptr;
}

void ForgetCachedTexture(const TextureEntry* entry) {
    for (int32_t i = 0; i < sCaches.surface.nRows; ++i)
        if (sCaches.surface.aRow[i].pEntry == entry) sCaches.surface.aRow[i].pEntry = nullptr;
    for (int32_t i = 0; i < sCaches.alpha.nRows; ++i)
        if (sCaches.alpha.aRow[i].pEntry == entry) sCaches.alpha.aRow[i].pEntry = nullptr;
}

int32_t ReleaseSurfaceCache() {
    sCaches.restoreOn = 0;
    if (sCaches.surface.bOpened) {
        if (sCaches.surface.hFile != INVALID_HANDLE_VALUE) CloseHandle(sCaches.surface.hFile);
        DeleteFileA(kSurfaceCacheName);
    }
    sCaches.surface = SurfaceCache{};
    return 1;
}

int32_t ReleaseAlphaCache() {
    sCaches.restoreOn = 0;
    if (sCaches.alpha.bOpened) {
        if (sCaches.alpha.hFile != INVALID_HANDLE_VALUE) CloseHandle(sCaches.alpha.hFile);
        DeleteFileA(kAlphaCacheName);
    }
    sCaches.alpha = AlphaCache{};
    return 1;
}

int32_t GetSurfaceCacheRowCount() {
    return sCaches.surface.nRows;
}
int32_t GetAlphaCacheRowCount() {
    return sCaches.alpha.nRows;
}

int32_t RestoreAllTextures() {
    if (GetRenderMode() == 2 || GetSelectedDisplayDriver() != 0) return 1;
    // Nothing is recorded while the files are read back; a file that cannot be read back leaves the
    // recording as it was, so the pictures loaded after a failed rebuild are still kept.
    const int32_t wasOn = sCaches.restoreOn;
    sCaches.restoreOn = 0;
    {
        if (!Rewind(sCaches.surface.bOpened, sCaches.surface.hFile)) {
            sCaches.restoreOn = wasOn;
            return 0;
        }
        uint8_t* buffer = static_cast<uint8_t*>(AllocMemory(sCaches.surface.nLargest));
        for (int32_t i = 0; buffer && i < sCaches.surface.nRows; ++i) {
            const SurfaceCacheRow& row = sCaches.surface.aRow[i];
            if (!ReadAll(sCaches.surface.hFile, buffer, row.nBytes)) break;
            if (row.nKind == CACHE_PICTURE && row.pRecord && SurfaceInTable(row.pRecord))
                LoadSurfaceFromBmp(row.pRecord, buffer, row.nBytes, 0);
            else if (row.nKind == CACHE_TEXTURE && row.pEntry)
                RebuildTexturePixels(row.pEntry, buffer, row.nBytes);
        }
        FreeMemory(buffer);
    }
    if (sCaches.alpha.nRows > 0) {
        if (!Rewind(sCaches.alpha.bOpened, sCaches.alpha.hFile)) {
            sCaches.restoreOn = wasOn;
            return 0;
        }
        uint8_t* colour = static_cast<uint8_t*>(AllocMemory(sCaches.alpha.nLargest));
        uint8_t* alpha = static_cast<uint8_t*>(AllocMemory(sCaches.alpha.nLargest));
        for (int32_t i = 0; colour && alpha && i < sCaches.alpha.nRows; ++i) {
            const AlphaCacheRow& row = sCaches.alpha.aRow[i];
            if (!ReadAll(sCaches.alpha.hFile, colour, row.nColourBytes) ||
                !ReadAll(sCaches.alpha.hFile, alpha, row.nAlphaBytes))
                break;
            if (row.pEntry) RebuildAlphaTexture(row.pEntry, colour, row.nColourBytes, alpha, row.nAlphaBytes);
        }
        FreeMemory(colour);
        FreeMemory(alpha);
    }
    sCaches.restoreOn = 1;
    return 1;
}
