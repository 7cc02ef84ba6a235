// Win32 file calls on handles: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize,
// FlushFileBuffers and CloseHandle. Names go through PlatformResolvePath (backslashes, drive letters,
// case-insensitive components), so "DATA\X.BFP" finds data/x.bfp.
//
// Handles: every kernel handle the platform hands out comes from one table. A handle records its kind
// and its object; CloseHandle looks the handle up and calls the close function registered for its kind,
// so other areas (processes, threads) add their handles with PlatformNewHandle and their kind's close
// function with PlatformRegisterHandleKind. A value the table did not hand out fails with
// ERROR_INVALID_HANDLE and is never dereferenced.
#pragma once
#include "platform/win32/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// GetLastError codes set by these calls
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct OVERLAPPED; // asynchronous file access is not offered: a non-null OVERLAPPED fails
typedef OVERLAPPED* LPOVERLAPPED;

// INVALID_HANDLE_VALUE on failure, with GetLastError set.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE object);

// The handle table. Kinds 1-15; files are kind 1.
enum : uint32_t {
    PLATFORM_HANDLE_FILE = 1,
    PLATFORM_HANDLE_PROCESS = 2,
    PLATFORM_HANDLE_THREAD = 3,
    PLATFORM_HANDLE_KINDS = 16,
};
constexpr int kPlatformMaxHandles = 256;
typedef BOOL (*PlatformCloseFunction)(void* object);

// 1 when the kind's close function is set (a later call replaces it); 0 for a kind out of range.
int PlatformRegisterHandleKind(uint32_t kind, PlatformCloseFunction close);
// A new handle for object, or null when the table is full or the kind is out of range.
HANDLE PlatformNewHandle(uint32_t kind, void* object);
// The object behind a live handle of that kind, or null.
void* PlatformHandleObject(HANDLE handle, uint32_t kind);
// Handles still open (for tests that check nothing leaks).
int PlatformOpenHandleCount();

// Platform-internal: replaces the file `to` by `from` in one step (both Windows-style names); 1 on success.
// The old `to` stays intact when the rename fails.
int PlatformReplaceFile(const char* from, const char* to);
// Platform-internal: removes a file (a Windows-style name); 1 on success.
int PlatformRemoveFile(const char* name);
