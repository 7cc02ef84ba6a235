// Win32 version-information calls (VERSION) over version records of our own. A program file of this
// system carries its version as one record at the start of the file:
//   offset 0  "BVER"  magic
//   offset 4  u32     size of the whole record (60)
//   offset 8  VS_FIXEDFILEINFO, 52 bytes, little-endian, dwSignature 0xFEEF04BD
// The fixture writers in tools/makedisc produce such files; a file without the record has no version.
#pragma once
#include "platform/win32/types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VERSION_RECORD_MAGIC "BVER"
#define VERSION_RECORD_SIZE 60
#define VERSION_RECORD_FIXED_OFFSET 8

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle); // 0 when the file has no record
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// Only the root block "\" is known: it answers the fixed file information.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
