// Windows-style names to host paths. Backslashes become slashes, a drive letter maps to its folder
// (c: to PLATFORM_C_DRIVE, any other letter X to PLATFORM_X_DRIVE, by default folders of the state
// directory), and every component is matched case-insensitively against what exists, so a disc laid
// out in any case works and a write to a name that exists in another case goes to that file.
#pragma once
#include <cstddef>

// 1 and the host path in out; 0 when the result does not fit.
int PlatformResolvePath(const char* name, char* out, size_t outSize);

// 1 when a relative name taken from data stays inside the folder it is resolved against: not absolute,
// no drive letter, and no ".." that climbs above its start.
int PlatformNameStaysInside(const char* name);

// The folder behind a drive letter ('c' for c:\), created on first use; the state directory is
// $XDG_STATE_HOME/brevanox (or ~/.local/state/brevanox).
int PlatformDriveFolder(char letter, char* out, size_t outSize);
int PlatformStateFolder(char* out, size_t outSize);
