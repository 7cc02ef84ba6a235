// The in-process server the Display Properties load: its one class, the class factory and the
// page extension, the page table and page creation with the chip check and the driver's version
// gate, the hidden window that passes display changes to the open pages, and the current mode.
#pragma once
#include <cstdint>

#include "controlpanel/displaymode.h"
#include "controlpanel/pagestate.h"
#include "platform/shell.h"

extern const CLSID CLSID_DisplayPageExtension; // {921BD320-8CB5-11CF-84CF-885835D9DC01}

struct ExtensionClassFactory : IClassFactory {
    uint32_t nRefCount = 0;
    ExtensionClassFactory();
    virtual ~ExtensionClassFactory();
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;
};

struct DisplayPageExtension : IShellPropSheetExt {
    uint32_t nRefCount = 0;
    DisplayPageExtension();
    virtual ~DisplayPageExtension();
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) override;
    HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replacePage, LPARAM lParam) override;
};

struct PageTableRow {
    int nTemplate;
    DLGPROC pfnProc;
    int bCreated;
    int nTitleString; // 0: none
};
extern const PageTableRow PageTable[kPageCount];

extern int32_t gnLiveObjects;
extern int32_t gnServerLocks;
extern HWND gNotifyWindow;

int CreatePropertyPages(int* count);
void CreatePage(int slot, int row, int titleString);
LRESULT NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module's only exports.
#define KV95_EXPORT __attribute__((visibility("default")))
extern "C" {
KV95_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
KV95_EXPORT HRESULT DllCanUnloadNow();
}
