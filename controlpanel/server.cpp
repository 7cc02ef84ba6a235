/*
 * Serves the property pages to the shell as an in-process COM server. DllGetClassObject hands out
 * a class factory, the factory creates an extension, and the extension's AddPages has the pages
 * built by CreatePropertyPages and CreatePage before offering them to the shell. Page handles
 * travel between those steps in gPageHandles, indexed by slot. Both object classes count
 * themselves in gnLiveObjects, which DllCanUnloadNow weighs together with the lock count. A hidden
 * window, made when pages are first requested, relays display changes and two tool messages to the
 * page windows.
 */
#include "controlpanel/server.h"

#include <cstdio>
#include <new>

#include "controlpanel/displaymode.h"
#include "controlpanel/escape.h"
#include "controlpanel/extrapages.h"
#include "controlpanel/gammapages.h"
#include "controlpanel/infopage.h"
#include "controlpanel/vdeskpage.h"
#include "controlpanel/screenpage.h"
#include "controlpanel/settings.h"

const CLSID CLSID_DisplayPageExtension = {
    0x921BD320, 0x8CB5, 0x11CF, {0x84, 0xCF, 0x88, 0x58, 0x35, 0xD9, 0xDC, 0x01}};

int32_t gnLiveObjects;
int32_t gnServerLocks;
HWND gNotifyWindow;

// Rows are picked by index: CreatePropertyPages asks for rows 0 and 1, so reordering the table
// changes which pages appear.
const PageTableRow PageTable[kPageCount] = {
    {101, InfoPageProc, 1, 533}, {102, ScreenControlProc, 1, 537}, {175, GammaPageProc, 0, 0},
    {180, ChromaPageProc, 0, 0}, {103, VirtualDesktopProc, 0, 0},  {105, AccelerationPageProc, 0, 0},
};

namespace {

constexpr int kTitleSize = 80;
// The page record holds only a pointer to its title, so the text lives in static storage, one
// buffer per slot.
char gPageTitles[kPageCount][kTitleSize];

} // namespace

ExtensionClassFactory::ExtensionClassFactory() {
    ++gnLiveObjects;
}
ExtensionClassFactory::~ExtensionClassFactory() {
    --gnLiveObjects;
}

HRESULT ExtensionClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        // New objects start at count 0; this first reference belongs to the client that asked for
        // the interface.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ExtensionClassFactory::AddRef() {
    return ++nRefCount;
}

ULONG ExtensionClassFactory::Release() {
    if (--nRefCount != 0) return nRefCount;
    delete this;
    // The object no longer exists here, so a literal 0 is returned instead of the member.
    return 0;
}

HRESULT ExtensionClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    DisplayPageExtension* extension = new (std::nothrow) DisplayPageExtension;
    if (!extension) return E_OUTOFMEMORY;
    HRESULT hr = extension->QueryInterface(riid, ppv);
    // A refused interface leaves the count at 0, so the object is deleted directly; Release would
    // wrap the unsigned count to 4294967295 and free nothing.
    if (FAILED(hr)) delete extension;
    return hr;
}

// Locks are counted, as COM asks of a server: a client that locked it holds no object and may create
// one later, so the module stays until every lock is undone. Unlocking without a lock changes nothing.
HRESULT ExtensionClassFactory::LockServer(BOOL lock) {
    if (lock)
        ++gnServerLocks;
    else if (gnServerLocks > 0)
        --gnServerLocks;
    return S_OK;
}

DisplayPageExtension::DisplayPageExtension() {
    ++gnLiveObjects;
}
DisplayPageExtension::~DisplayPageExtension() {
    --gnLiveObjects;
}

HRESULT DisplayPageExtension::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellPropSheetExt)) {
        *ppv = static_cast<IShellPropSheetExt*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG DisplayPageExtension::AddRef() {
    return ++nRefCount;
}

ULONG DisplayPageExtension::Release() {
    if (--nRefCount != 0) return nRefCount;
    delete this;
    return 0;
}

HRESULT DisplayPageExtension::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
    int count = 0;
    CreatePropertyPages(&count);
    HRESULT hr = S_OK;
    // The failure is sticky: once a page is refused, the later ones are destroyed without being
    // offered. If page 0 is taken and page 1 refused, page 0 stays with the shell and the result
    // is still E_FAIL. Each slot is cleared first, so no handle lingers after its ownership has
    // passed on.
    for (int i = 0; i < count; ++i) {
        HPROPSHEETPAGE page = gPageHandles[i];
        gPageHandles[i] = nullptr;
        if (!page) continue;
        // A page the shell has not taken is still ours to destroy.
        if (hr != S_OK || !addPage || !addPage(page, lParam)) {
            DestroyPropertySheetPage(page);
            hr = E_FAIL;
        }
    }
    return hr;
}

HRESULT DisplayPageExtension::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) {
    return E_FAIL;
}

// The slot selects the title buffer and handle entry, the row selects the template and dialog
// procedure. An index out of range creates nothing, and a failed creation leaves a null handle
// that AddPages skips.
void CreatePage(int slot, int row, int titleString) {
    if (slot < 0 || slot >= kPageCount || row < 0 || row >= kPageCount) return;
    LoadStringA(gModuleInstance, static_cast<UINT>(titleString), gPageTitles[slot], kTitleSize);
    PROPSHEETPAGEA page{};
    page.dwSize = PROPSHEETPAGEA_WIN95_SIZE;
    page.dwFlags = PSP_USETITLE | PSP_USEHICON;
    page.hInstance = gModuleInstance;
    page.pszTemplate = MAKEINTRESOURCEA(PageTable[row].nTemplate);
    page.hIcon = LoadIconA(gModuleInstance, nullptr);
    page.pszTitle = gPageTitles[slot];
    page.pfnDlgProc = PageTable[row].pfnProc;
    page.lParam = 0;
    gPageHandles[slot] = CreatePropertySheetPageA(&page);
}

int CreatePropertyPages(int* count) {
    *count = 0;
    int chip = DetectChip();
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = NotifyWindowProc;
    wc.hInstance = gModuleInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "MyClass";
    // For a later sheet the class already exists and this call fails; the result is ignored
    // because the first registration still serves.
    RegisterClassA(&wc);
    // One hidden window serves every sheet of the process; it goes when the module unloads.
    if (!gNotifyWindow || !IsWindow(gNotifyWindow)) {
        // Without WS_VISIBLE the window stays unseen, but being top-level it receives the
        // WM_DISPLAYCHANGE broadcast, which a message-only window would not.
        gNotifyWindow = CreateWindowExA(0, "MyClass", "SortDemo Sample Application", WS_OVERLAPPEDWINDOW,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                        nullptr, gModuleInstance, nullptr);
        if (!gNotifyWindow) MessageBoxA(nullptr, "window fail", nullptr, MB_OK);
    }
    // Leaving here or at the version check keeps *count at 0, so AddPages returns S_OK with no
    // pages added.
    if (chip <= 0) return 0;
    ReadDriverInfo();
    uint16_t minor = gDriverInfo.awDriverVersion[1], build = gDriverInfo.awDriverVersion[2];
    // With minor version 3, build 1100 is turned away and 1101 passes; minor versions other than 2
    // and 3 pass with any build.
    if ((minor == 2 && build < 96) || (minor == 3 && build < 1101)) return 0;
    ReadGammaChromaState(&gGammaEnabled, &gChromaEnabled);
    ReadHardwareAccelerationFlag();
    ReadLanguageCode(gLanguageCode);
    CreatePage(0, 0, PageTable[0].nTitleString);
    *count = 1;
    CreatePage(1, 1, PageTable[1].nTitleString);
    *count = 2;
    return 1;
}

LRESULT NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The mode is queried before anything is forwarded, because SendMessageA runs the page's
    // handler before it returns.
    QueryDisplayMode();
    // The range check guards the array index; a page kind outside 0 to 5 means nothing is sent.
    if (message == WM_DISPLAYCHANGE && gnActivePageKind >= 0 && gnActivePageKind <= 5)
        SendMessageA(gPageWindows[gnActivePageKind], WM_DISPLAYCHANGE, 0, 0);
    if (message == gToolChromaMsg) {
        ReloadChromaState();
        SendMessageA(gPageWindows[PAGE_CHROMA], WM_DISPLAYCHANGE, 0, 0);
    } else if (message == gToolGammaMsg) {
        ReloadGammaState();
        SendMessageA(gPageWindows[PAGE_GAMMA], WM_DISPLAYCHANGE, 0, 0);
    }
    if (message == WM_DESTROY && window == gNotifyWindow) gNotifyWindow = nullptr;
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModuleInstance = instance;
        SetLoaderBusy(1);
        QueryDisplayMode();
        SetLoaderBusy(0);
    } else if (reason == DLL_PROCESS_DETACH) {
        // The window procedure goes with the module, so its window must go first.
        SetLoaderBusy(1);
        // DestroyWindow calls NotifyWindowProc synchronously, so the module's code must still be
        // present. It also has to precede UnregisterClassA, which fails while a window of the
        // class exists.
        if (gNotifyWindow) DestroyWindow(gNotifyWindow);
        SetLoaderBusy(0);
        gNotifyWindow = nullptr;
        UnregisterClassA("MyClass", gModuleInstance);
    }
    return TRUE;
}

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_DisplayPageExtension)) return CLASS_E_CLASSNOTAVAILABLE;
    ExtensionClassFactory* factory = new (std::nothrow) ExtensionClassFactory;
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // A factory nobody took is not left behind.
    if (FAILED(hr)) delete factory;
    return hr;
}

HRESULT DllCanUnloadNow() {
    return gnLiveObjects != 0 || gnServerLocks != 0 ? S_FALSE : S_OK;
}
}
