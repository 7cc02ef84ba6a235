// The shell's property-sheet extension protocol: the interfaces an in-process server hands the
// Display Properties, and the common controls' property-sheet pages.
#pragma once
#include "platform/win32/types.h"
#include "platform/shell/dialogs.h"

extern const IID IID_IShellExtInit;
extern const IID IID_IShellPropSheetExt;

struct ITEMIDLIST;
struct IDataObject;

struct IShellExtInit : IUnknown {
    virtual HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* data, HKEY progId) = 0;
};

struct PROPSHEETPAGEA;
DECLARE_HANDLE(HPROPSHEETPAGE);
typedef BOOL (*LPFNADDPROPSHEETPAGE)(HPROPSHEETPAGE page, LPARAM lParam);
typedef UINT (*LPFNPSPCALLBACKA)(HWND window, UINT message, PROPSHEETPAGEA* page);

struct IShellPropSheetExt : IUnknown {
    virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) = 0;
    virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replacePage, LPARAM lParam) = 0;
};

// Page flags
#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USEHICON 0x0002
#define PSP_USEICONID 0x0004
#define PSP_USETITLE 0x0008
#define PSP_USECALLBACK 0x0080

// The first layout of the record, as Windows 95 knows it: its size on a 32-bit system is 40 bytes,
// which is what a page description states in dwSize. Pointers here are the host's width.
#define PROPSHEETPAGEA_WIN95_SIZE 40
struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCSTR pszTemplate; // a dialog id through MAKEINTRESOURCE
    HICON hIcon;
    LPCSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKA pfnCallback;
    UINT* pcRefParent;
};
typedef PROPSHEETPAGEA* LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;

// Null for a description the sheet cannot use (wrong size, no procedure, or no template).
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// Notifications a page receives through WM_NOTIFY
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSNRET_NOERROR 0
