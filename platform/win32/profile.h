// Profile files (INI): sections of key=value lines, read and written in place. Section and key names
// match ignoring case; a write changes only its own line and keeps the rest of the file as it was.
// A bare file name ("WIN.INI", "SYSTEM.INI") lives in the Windows folder; any other name resolves
// through PlatformResolvePath. The Windows folder is PLATFORM_WINDOWS_DIR (by default the state
// directory's windows/) and holds SYSTEM\ for the system folder.
#pragma once
#include "platform/win32/types.h"

// Answers the characters copied without the terminator. A null section lists every section name and a
// null key every key of the section, each name terminated, the list ending with an empty name.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD outSize,
                               LPCSTR fileName);
// The leading decimal number of the value (0 when it has none); defaultValue when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A null value removes the key, a null key removes the whole section. Creates the file when missing.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The same on WIN.INI.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD outSize);
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);

// The folder's path without a trailing separator; the length, or the size needed (with the terminator)
// when out is too small.
UINT GetWindowsDirectoryA(LPSTR out, UINT outSize);
UINT GetSystemDirectoryA(LPSTR out, UINT outSize);
