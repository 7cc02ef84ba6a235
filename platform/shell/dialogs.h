// Dialogs and module resources as a property-sheet extension uses them: registered messages,
// dialog pages built from a module's templates with their controls, and string tables chosen by
// the system language. Pages only ever receive sent messages here.
//
// Layout: a dialog unit is a quarter of 6 pixels across and an eighth of 13 pixels down (the base
// units of the dialog font), so a 250 x 220 page is 375 x 357 pixels; a sheet's page sits at
// (6, 24) in its frame. Control kinds: "static" (text from the left), "static right", "groupbox"
// (a frame with its caption), "picture" (a sunken frame the page draws into), "scrollbar",
// "combobox" (a drop-down list, drawn closed with its selection), "checkbox" (an auto check box),
// "radio" (a radio button; its parent checks and unchecks the group), "edit" (a one-line text
// field), "trackbar" (the common controls' slider), "ownerdraw" (a button its parent draws on
// WM_DRAWITEM), and any other kind drawn as a plain raised box with its text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) (((ULONG_PTR)(p) >> 16) == 0)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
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
// A colour bitmap of the module's BMP picture with that id (MAKEINTRESOURCE); null when the module
// has none or its bytes are not a picture this layer reads (1, 4, 8 or 24 bits, uncompressed).
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
BOOL MapDialogRect(HWND dialog, LPRECT rect); // dialog units to pixels, by the rule above
BOOL OffsetRect(LPRECT rect, int dx, int dy);
int GetDlgCtrlID(HWND window);

// Scroll-bar controls, from a template or made at run time with CreateWindowExA of class
// "SCROLLBAR" (its menu argument the id). The bar keeps its range and position; what the user does
// reaches the parent as WM_HSCROLL with the code in the low word of wParam, the thumb's position in
// the high word, and the bar as lParam.
typedef int* LPINT;
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINELEFT 0
#define SB_LINERIGHT 1
#define SB_PAGELEFT 2
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_LEFT 6
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, LPINT minimum, LPINT maximum);
int SetScrollPos(HWND window, int bar, int position, BOOL redraw); // the previous position
int GetScrollPos(HWND window, int bar);

// Drop-down lists ("combobox"): items with a data word each and one selection (-1 none). Choosing
// an item sends the parent WM_COMMAND with CBN_SELCHANGE.
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CBN_SELCHANGE 1
// Buttons: a click sends the parent WM_COMMAND with BN_CLICKED (an auto check box turns its mark
// over first).
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check); // check one, uncheck the rest
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Edit fields: the text is the control's; leaving the field sends the parent WM_COMMAND with
// EN_KILLFOCUS, a change of its text by the user EN_CHANGE.
#define EN_CHANGE 0x0300
#define EN_KILLFOCUS 0x0200
// The trackbar: a range (TBM_SETRANGE with MAKELONG(minimum, maximum) in lParam) and a position
// kept inside it; the user moving it sends the parent WM_HSCROLL with TB_THUMBPOSITION and the
// position in wParam, the trackbar as lParam.
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_THUMBPOSITION 4
#define TB_ENDTRACK 8
// Owner-drawn buttons: whenever the page is drawn the parent gets WM_DRAWITEM with this record,
// hDC a context of the parent window, released after the call.
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODS_SELECTED 0x0001
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem; // the button in its own client coordinates
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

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
struct ShellBitmap {
    int id;
    const uint8_t* bytes; // a BMP file
    size_t size;
};
void ShellRegisterBitmaps(HINSTANCE module, const ShellBitmap* rows, int count);
void ShellForgetModule(HINSTANCE module);     // when it unloads: its resources and classes go
HINSTANCE ShellModuleOf(const void* address); // the module that holds the address
const ShellDialogTemplate* ShellFindDialog(HINSTANCE module, int id);
// The language whose table LoadStringA uses: PLATFORM_LANGID (1033 or 1028), else 1033. A module
// without a table in that language answers from its English one.
WORD ShellSystemLanguage();
