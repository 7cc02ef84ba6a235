// Files: the hard-drive (installation) and CD folders given on the command line, and whole-file load,
// save and size query relative to them. Full paths are built in 264-character buffers.
#pragma once
#include <cstdint>

enum PathKind : int32_t {
    PATH_AS_GIVEN = 0,
    PATH_HARD_DRIVE = 1,
    PATH_CD = 2,
};

constexpr int kFullPathSize = 264; // a full path fits in 263 characters
constexpr int kHardDriveFolderLength = 263;
constexpr int kCdFolderLength = 259;

void SetHardDrivePath(const char* folder); // fatal when null; ends in a backslash
void SetCdPath(const char* folder);        // fatal when null; a backslash is always appended
const char* GetHardDrivePath();
const char* GetCdPath();

// 1 and folder + name in out (kFullPathSize bytes); 0 when the result would not fit.
// PATH_HARD_DRIVE and PATH_CD take their folder, any other kind the name as given.
int BuildFullPath(char* out, const char* name, int32_t kind);

// folder + name as messages show it, in the host's form (one kind of separator), in out
// (kFullPathSize bytes), cut when it does not fit.
void BuildMessagePath(char* out, const char* name, int32_t kind);

// The size in bytes; -1 when the file cannot be opened (nothing is shown); 0 when the size cannot be read.
int32_t KdGetFileSize(const char* name, int32_t kind);
// A heap block holding the whole file (free it with FreeMemory); fatal when it cannot be opened or read;
// null when its size cannot be taken.
void* LoadWholeFile(const char* name, int32_t kind);
uint32_t GetLastLoadedSize();
// Creates or replaces the file (PATH_HARD_DRIVE, or the name as given) with the bytes. When it cannot be
// written, the quit-or-continue warning; answering No goes on without the file. 1 when saved.
int KdSaveFile(const char* name, int32_t kind, const void* buffer, uint32_t bytes);
// As KdSaveFile without the warning: 0 when the file could not be written, the old one kept.
int KdSaveFileQuietly(const char* name, int32_t kind, const void* buffer, uint32_t bytes);
