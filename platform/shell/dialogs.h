// Windows, dialogs and module resources as a property-sheet extension uses them: window classes
// and hidden windows with a window procedure, registered messages, dialog pages built from a
// module's templates with their controls, and string tables chosen by the system language.
// Messages are sent, not queued: a shell extension's pages only ever receive sent messages here.
#pragma once
#include "platform/win32/types.h"

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) (((ULONG_PTR)(p) >> 16) == 0)

#ifndef WM_CREATE
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_DISPLAYCHANGE 0x007E
#define WM_NOTIFY 0x004E
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_DRAWITEM 0x002B
#define WM_USER 0x0400
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x80000000)
#endif
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

ATOM RegisterClassA(const WNDCLASSA* windowClass); // 0 when the class exists already
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessageA(LPCSTR name); // 0xC000-0xFFFF; the same name answers the same message
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR out, int outSize);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int outSize);
HICON LoadIconA(HINSTANCE instance, LPCSTR name); // null: this system's modules carry no icons
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int outSize);
HGDIOBJ GetStockObject(int which);

// Module resources, registered by the module when it loads (the loader's part on Windows).
#define LANG_ENGLISH_US 1033
#define LANG_CHINESE_TRADITIONAL 1028
struct ShellString {
    UINT id;
    const char* text; // UTF-8
};
struct ShellDialogItem {
    int id;
    const char* kind; // "static", "button", "groupbox", "combobox", ...
    const char* text;
    short x, y, width, height;
};
struct ShellDialogTemplate {
    int id;
    short width, height;
    const ShellDialogItem* items;
    int count;
};
void ShellRegisterStrings(HINSTANCE module, WORD language, const ShellString* rows, int count);
void ShellRegisterDialogs(HINSTANCE module, const ShellDialogTemplate* templates, int count);
void ShellForgetModule(HINSTANCE module);     // when it unloads: its resources and classes go
HINSTANCE ShellModuleOf(const void* address); // the module that holds the address
const ShellDialogTemplate* ShellFindDialog(HINSTANCE module, int id);
// The language whose table LoadStringA uses: PLATFORM_LANGID (1033 or 1028), else 1033. A module
// without a table in that language answers from its English one.
WORD ShellSystemLanguage();
