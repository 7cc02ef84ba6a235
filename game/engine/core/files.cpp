#include "game/engine/core/files.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"
#include "platform/win32.h"
#include "platform/extensions.h"

namespace {

// The folders the command line named and the size of the last whole load, for the process.
struct FilesState {
    char hardDrivePath[kFullPathSize];
    char cdPath[kFullPathSize];
    int hardDrivePathSet;
    int cdPathSet;
    // A folder too long for any full path: every name built on it counts as one that cannot be opened.
    int hardDrivePathTooLong;
    int cdPathTooLong;
    uint32_t lastLoadedSize;
};
FilesState s;

// Stores folder + an optional backslash in out when it fits in limit characters.
int StoreFolder(char* out, const char* folder, int appendAlways, size_t limit) {
    size_t length = std::strlen(folder);
    int append = appendAlways || length == 0 || folder[length - 1] != '\\';
    if (length + append > limit) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, folder, length);
    if (append) out[length++] = '\\';
    out[length] = 0;
    return 1;
}

const char* FolderOf(int32_t kind, int* tooLong) {
    *tooLong = 0;
    if (kind == PATH_HARD_DRIVE) {
        *tooLong = s.hardDrivePathTooLong;
        return s.hardDrivePath;
    }
    if (kind == PATH_CD) {
        *tooLong = s.cdPathTooLong;
        return s.cdPath;
    }
    return "";
}

HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

void SetHardDrivePath(const char* folder) {
    if (!folder) ReportFatal("Error : No Hard-Drive path specified");
    s.hardDrivePathTooLong = !StoreFolder(s.hardDrivePath, folder, 0, kHardDriveFolderLength);
    s.hardDrivePathSet = 1;
}

void SetCdPath(const char* folder) {
    if (!folder) ReportFatal("Error : No CD path specified");
    s.cdPathTooLong = !StoreFolder(s.cdPath, folder, 1, kCdFolderLength);
    s.cdPathSet = 1;
}

const char* GetHardDrivePath() {
    return s.hardDrivePath;
}
const char* GetCdPath() {
    return s.cdPath;
}

int BuildFullPath(char* out, const char* name, int32_t kind) {
    if (!out) return 0;
    out[0] = 0;
    if (!name) return 0;
    int tooLong;
    const char* folder = FolderOf(kind, &tooLong);
    size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
    if (tooLong || folderLength + nameLength > kFullPathSize - 1) return 0;
    // Names completed by a folder stay inside it, whatever data they were built from.
    if (kind == PATH_HARD_DRIVE || kind == PATH_CD) {
        if (!PlatformNameStaysInside(name)) return 0;
    }
    std::memcpy(out, folder, folderLength);
    std::memcpy(out + folderLength, name, nameLength + 1);
    return 1;
}

void BuildMessagePath(char* out, const char* name, int32_t kind) {
    int tooLong;
    const char* folder = FolderOf(kind, &tooLong);
    std::snprintf(out, kFullPathSize, "%s%s", folder, name ? name : "");
    // A folder given in the host's form (with slashes) would otherwise show the disc's backslashes
    // after it, and the backslash the folder got: the whole path is shown in the host's form.
    if (!std::strchr(folder, '/')) return;
    size_t kept = 0;
    for (size_t i = 0; out[i]; ++i) {
        const char c = out[i] == '\\' ? '/' : out[i];
        if (c == '/' && kept > 0 && out[kept - 1] == '/') continue;
        out[kept++] = c;
    }
    out[kept] = 0;
}

int32_t KdGetFileSize(const char* name, int32_t kind) {
    char path[kFullPathSize];
    if (!BuildFullPath(path, name, kind)) return -1;
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    CloseHandle(file);
    // A size that the answer cannot hold counts as one that cannot be read.
    if (size == INVALID_FILE_SIZE || high != 0 || size > 0x7FFFFFFFu) return 0;
    return static_cast<int32_t>(size);
}

void* LoadWholeFile(const char* name, int32_t kind) {
    char path[kFullPathSize], message[kFullPathSize + 64];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (BuildFullPath(path, name, kind)) file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        BuildMessagePath(path, name, kind);
        std::snprintf(message, sizeof message, "*** FILE ERROR ***\nThe file '%s' could not be opened\n",
                      path);
        ReportFatal(message);
    }
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE || high != 0) {
        CloseHandle(file);
        return nullptr;
    }
    void* block = AllocMemory(size);
    s.lastLoadedSize = size;
    DWORD read = 0;
    BOOL ok = block && ReadFile(file, block, size, &read, nullptr);
    CloseHandle(file);
    if (!ok || read != size) {
        if (block) FreeMemory(block);
        BuildMessagePath(path, name, kind);
        std::snprintf(message, sizeof message, "*** Error reading file '%s'", path);
        ReportFatal(message);
    }
    return block;
}

uint32_t GetLastLoadedSize() {
    return s.lastLoadedSize;
}

namespace {

// The bytes go to name.tmp first and replace the file only once all of them are written, so a full
// disk or a failed write keeps the old file whole.
int SaveReplacing(const char* path, const void* buffer, uint32_t bytes) {
    char temporary[kFullPathSize + 8];
    std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
    HANDLE file =
        CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    BOOL ok = WriteFile(file, buffer, bytes, &written, nullptr) && written == bytes;
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    const int saved = ok && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING);
    if (!saved) DeleteFileA(temporary);
    return saved;
}

int32_t SaveKind(int32_t kind) {
    // Nothing is ever written to the CD folder: only the hard-drive kind takes a folder.
    return kind == PATH_HARD_DRIVE ? PATH_HARD_DRIVE : PATH_AS_GIVEN;
}

} // namespace

int KdSaveFile(const char* name, int32_t kind, const void* buffer, uint32_t bytes) {
    const int32_t saveKind = SaveKind(kind);
    char path[kFullPathSize], message[kFullPathSize + 64];
    const int saved = BuildFullPath(path, name, saveKind) && SaveReplacing(path, buffer, bytes);
    if (!saved) {
        BuildMessagePath(path, name, saveKind);
        std::snprintf(message, sizeof message, "KdSaveFile() : Could not create file %s", path);
        ReportWarning(message);
    }
    return saved;
}

int KdSaveFileQuietly(const char* name, int32_t kind, const void* buffer, uint32_t bytes) {
    char path[kFullPathSize];
    return BuildFullPath(path, name, SaveKind(kind)) && SaveReplacing(path, buffer, bytes);
}
