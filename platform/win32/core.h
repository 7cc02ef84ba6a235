// Process-wide services: message boxes, debug trace, process exit, the command line and the clocks.
// Message boxes print "[TITLE] TEXT" to standard error and answer as PLATFORM_MSGBOX says (or the
// box's default button when it is unset), so headless runs can be read and scripted: one button name
// answers every box; a comma-separated list answers the boxes in turn, its last name repeating. With
// a window system (the sdl backend) and no scripted answer the box is also shown and the click
// answers. Beeps are recorded, not played.
#pragma once
#include "platform/win32/types.h"

// MessageBoxA types and answers
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_RETRYCANCEL 0x00000005
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040
#define MB_ICONASTERISK MB_ICONINFORMATION
#define MB_DEFBUTTON1 0x00000000
#define MB_DEFBUTTON2 0x00000100
#define MB_DEFBUTTON3 0x00000200
#define MB_APPLMODAL 0x00000000
#define MB_SYSTEMMODAL 0x00001000
#define MB_TASKMODAL 0x00002000
#define MB_SETFOREGROUND 0x00010000
#define MB_TOPMOST 0x00040000
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void OutputDebugStringA(LPCSTR text);
BOOL Beep(DWORD frequency, DWORD duration); // KERNEL32
BOOL MessageBeep(UINT type);                // USER32
#define MB_DEFAULT_BEEP 0xFFFFFFFF
[[noreturn]] void ExitProcess(UINT exitCode);
LPSTR GetCommandLineA();
DWORD GetLastError();
void SetLastError(DWORD error);

// The clocks: one source behind all of them (platform/win32/clock.h).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Set by the program entry before WinMain runs.
void PlatformSetCommandLine(const char* fullLine);
// Who asked the run to end from outside the program: 0 nobody, 1 the window's close button, 2 Ctrl+C
// in the terminal (after which a program ends with 130, as a shell expects). The run's limits are
// neither.
int PlatformCloseRequest();
