#include "platform/win32/version.h"

#include <cstdio>

#include "platform/bytes.h"
#include "platform/win32/core.h"
#include "platform/win32/paths.h"
#include "platform/win32/hostfiles.h"

namespace {

constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr DWORD kErrorInsufficientBuffer = 122;

// The record of the file, whole: 1 when the file exists and begins with a sound record.
int ReadRecord(LPCSTR fileName, BYTE (&record)[VERSION_RECORD_SIZE]) {
    char path[1024];
    if (!fileName || !PlatformResolvePath(fileName, path, sizeof path)) {
        SetLastError(kErrorFileNotFound);
        return 0;
    }
    FILE* f = PlatformOpenRegularStream(path);
    if (!f) {
        SetLastError(kErrorFileNotFound);
        return 0;
    }
    size_t got = std::fread(record, 1, sizeof record, f);
    std::fclose(f);
    const ByteReader fields(record, got);
    uint32_t size = 0, signature = 0;
    if (got != sizeof record || std::memcmp(record, VERSION_RECORD_MAGIC, 4) != 0 || !fields.U32At(4, size) ||
        size != VERSION_RECORD_SIZE || !fields.U32At(VERSION_RECORD_FIXED_OFFSET, signature) ||
        signature != VS_FFI_SIGNATURE) {
        SetLastError(kErrorResourceTypeNotFound);
        return 0;
    }
    return 1;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    BYTE record[VERSION_RECORD_SIZE];
    return ReadRecord(fileName, record) ? VERSION_RECORD_SIZE : 0;
}

// A buffer shorter than the record gets its first bytes, as the real call truncates; the root block
// then refuses to answer past the end of what was copied.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
    BYTE record[VERSION_RECORD_SIZE];
    if (!data || !ReadRecord(fileName, record)) return FALSE;
    if (size < 8) {
        SetLastError(kErrorInsufficientBuffer);
        return FALSE;
    }
    DWORD n = size < VERSION_RECORD_SIZE ? size : VERSION_RECORD_SIZE;
    std::memcpy(data, record, n);
    // The copied size stands in the record, so a later query knows how much is there.
    BYTE* out = static_cast<BYTE*>(data);
    out[4] = BYTE(n), out[5] = out[6] = out[7] = 0;
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (!block || !subBlock || !buffer || !length) return FALSE;
    if (std::strcmp(subBlock, "\\") != 0) return FALSE;
    // The block is one that GetFileVersionInfoA filled, at least its first eight bytes.
    const BYTE* p = static_cast<const BYTE*>(block);
    if (std::memcmp(p, VERSION_RECORD_MAGIC, 4) != 0 || LoadU32(p + 4) < VERSION_RECORD_SIZE) return FALSE;
    *buffer = const_cast<BYTE*>(p + VERSION_RECORD_FIXED_OFFSET);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
