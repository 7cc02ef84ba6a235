/*
 * Keeps the two root folders in fixed buffers, both empty until set. Each setter stores its folder
 * with a closing backslash, so that a file name can be appended directly.
 */
#include "game/engine/files.h"

#include <cstring>

#include "game/engine/cleanup.h"
#include "platform/win32.h"

namespace {

char gHardDrivePath[MAX_PATH];
char gCdPath[MAX_PATH];

// Folder plus backslash, cut to fit the buffer.
void StoreFolder(char* out, const char* folder, bool always) {
    size_t length = std::strlen(folder);
    // Two bytes stay free for the backslash and the terminating zero.
    if (length > MAX_PATH - 2) length = MAX_PATH - 2;
    std::memcpy(out, folder, length);
    if (always || length == 0 || out[length - 1] != '\\') out[length++] = '\\';
    out[length] = 0;
}

} // namespace

void SetHardDrivePath(const char* folder) {
    if (!folder) ReportFatal("Error : No Hard-Drive path specified");
    StoreFolder(gHardDrivePath, folder, false);
}

void SetCdPath(const char* folder) {
    if (!folder) ReportFatal("Error : No CD path specified");
    StoreFolder(gCdPath, folder, true);
}

const char* GetHardDrivePath() {
    return gHardDrivePath;
}
const char* GetCdPath() {
    return gCdPath;
}
