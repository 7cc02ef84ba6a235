// Processes and the system's version. CreateProcessA starts a host program: the program name
// resolves through PlatformResolvePath and the command line is split into arguments by the C runtime's
// rules, as the started program would split it. GetVersionExA answers Windows 95 unless
// PLATFORM_WINVER says otherwise ("95", "nt" or "win32s").
#pragma once
#include "platform/win32/types.h"
#include "platform/win32/window.h" // the show modes of a start-up record

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize; // set by the caller to the record's size
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

BOOL GetVersionExA(LPOSVERSIONINFOA info);

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_SUSPENDED 0x00000004

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// With an application name that program starts and the command line only supplies the arguments
// (its first word stays the program's own name); without one the command line's first word, in
// quotes when it holds blanks, is the program. The environment is a block of "NAME=value" strings
// ending with an empty one, or null for the caller's; a null folder keeps the caller's.
// CREATE_SUSPENDED is not offered. Nonzero when the program started; CloseHandle releases both handles.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);

// Above 31 when the program started; 2 when it was not found, 11 when it is not a program.
UINT WinExec(LPCSTR commandLine, UINT showCommand);

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#define STILL_ACTIVE 0x00000103u

// On a process handle: waits until the program ends (INFINITE, or milliseconds).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// STILL_ACTIVE while it runs, then its exit code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The full path of a name: a drive path or a host path as it is, a relative one joined to the current
// folder with "." and ".." folded. The length, or the size needed with the terminator when out is too
// small; 0 on failure. filePart, when given, points at the last component in out.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD outSize, LPSTR out, LPSTR* filePart);
