// Whole files and folders by name: delete, copy, move, attributes, folders, the temporary and current
// folders, and OpenFile's existence test. Names resolve through PlatformResolvePath.
#pragma once
#include "platform/win32/types.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#endif
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004

BOOL DeleteFileA(LPCSTR name);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// MOVEFILE_DELAY_UNTIL_REBOOT is not offered: there is no reboot to wait for.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// A file answers ARCHIVE (READONLY too when it cannot be written), a folder DIRECTORY.
DWORD GetFileAttributesA(LPCSTR name);
// Fails with ERROR_ALREADY_EXISTS when the folder is there.
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR name);
// The platform's temporary folder (the state directory's temp/), ending with a separator.
DWORD GetTempPathA(DWORD outSize, LPSTR out);
DWORD GetCurrentDirectoryA(DWORD outSize, LPSTR out);
// The process's current folder: relative names resolve against it from then on.
BOOL SetCurrentDirectoryA(LPCSTR name);

typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OFS_MAXPATHNAME 128

struct OFSTRUCT {
    BYTE cBytes;     // size of the record
    BYTE fFixedDisk; // nonzero for a hard disk
    WORD nErrCode;   // the error when the call failed
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
static_assert(sizeof(OFSTRUCT) == 136);
static_assert(offsetof(OFSTRUCT, szPathName) == 8);
typedef OFSTRUCT* LPOFSTRUCT;

#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
#define OF_PARSE 0x00000100
#define OF_DELETE 0x00000200
#define OF_VERIFY 0x00000400
#define OF_CANCEL 0x00000800
#define OF_CREATE 0x00001000
#define OF_PROMPT 0x00002000
#define OF_EXIST 0x00004000
#define OF_REOPEN 0x00008000

// OF_EXIST (a file that can be opened for reading), OF_PARSE (the full name only) and OF_DELETE;
// each fills the record's full name. OF_EXIST and OF_DELETE answer 1 when they succeed, OF_PARSE 0.
// Opening for reading or writing is done through CreateFileA and LZOpenFileA: here it fails.
HFILE OpenFile(LPCSTR name, LPOFSTRUCT record, UINT style);
