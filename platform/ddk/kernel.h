// The system calls the card driver makes: 16:16 pointer mapping, the driver heap, the DLL entry's
// thread-notification switch and the GDI screen queries. Backed by the driver-kit stand-in.
#pragma once
#include "platform/win32/types.h"

// A 16:16 pointer (selector in the high word) to a flat pointer; null for an unknown selector or an
// offset beyond the selector's limit.
LPVOID MapSLFix(DWORD segmentedPointer);

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_SHARED = 0x04000000;
HANDLE HeapCreate(DWORD flOptions, DWORD dwInitialSize, DWORD dwMaximumSize); // null on failure
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, DWORD dwBytes);                 // null on failure
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
BOOL HeapDestroy(HANDLE hHeap); // frees the heap with every block still in it

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
BOOL DisableThreadLibraryCalls(HINSTANCE hModule);

// The performance counter, at 1,193,182 Hz, on the virtual clock the chip's beam also runs on: every
// reading moves it on, so timing loops end and repeat exactly.
constexpr DWORD kPerformanceFrequency = 1193182;
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
HDC GetDC(HWND hWnd);
int GetDeviceCaps(HDC hdc, int index);
int ReleaseDC(HWND hWnd, HDC hdc);

// The process priority class: recorded by the stand-in, never applied to the process.
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
HANDLE GetCurrentProcess();
DWORD GetPriorityClass(HANDLE hProcess);
BOOL SetPriorityClass(HANDLE hProcess, DWORD priorityClass);

// Text for a debugger; the stand-in keeps it for tests.
void OutputDebugStringA(LPCSTR text);
