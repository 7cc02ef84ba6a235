// Dialogs and module resources as a property-sheet extension uses them: registered messages,
// dialog pages built from a module's templates with their controls, and string tables chosen by
// the system language. Pages only ever receive sent messages here.
#pragma once
#include "platform/win32/types.h"
#include "platform/win32/window.h"

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) (((ULONG_PTR)(p) >> 16) == 0)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// The window calls themselves are USER32's (platform/win32/window.h); these are the ones a dialog
// page adds. A dialog and its controls are windows whose texts, ids and parents this layer keeps.
UINT RegisterWindowMessageA(LPCSTR name); // 0xC000-0xFFFF; the same name answers the same message
HWND GetParent(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR out, int outSize);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int outSize);
HICON LoadIconA(HINSTANCE instance, LPCSTR name); // null: this system's modules carry no icons
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int outSize);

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
