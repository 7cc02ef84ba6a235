// The Display Properties' part, headless: loads the control panel extension with dlopen, asks it for
// its class object and page extension, takes the pages it adds, drives their dialog procedures and
// prints what happens, one line each. The simulated Kelvor driver and chip stand behind the screen.
//
//   displayprops [--library PATH] [--accept N] [--mode WxHxBPP] [--no-chip] [--ic N] [--ms N] [--vg N]
//                [--offered TEMPLATE] [--show] [--shots DIR] [--apply] [--cancel]
//                [--display-change] [--change-to WxHxBPP] [--hold ID] [--press ID] [--choose ID=INDEX]
//                [--answers LIST]
//
// --show shows every page taken, in turn, and prints its controls; --shots DIR then paints each
// shown page and writes it as DIR/pageN-TEMPLATE.png. --offered TEMPLATE adds, after the module's
// pages, a page the extension offers but never creates (one of its page table, or the cursor-colour
// page 104), built from this program's own copy of the extension's parts (the module exports only its two
// entries). --change-to sets a new mode before --display-change tells the hidden window; the shown pages are
// printed again.
// --hold ID draws that owner-drawn button pressed in the shots; after the shots, --press ID clicks a
// button or ticks a box and --choose ID=INDEX picks a list item, on the first shown page that has
// the control, in the order given. --answers answers the message boxes in turn (ok,cancel,...).
// Apply and Cancel each print the escape commands they sent, the CRT controller's retrace registers
// and the driver key's values for the screen's mode afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "controlpanel/extrapages.h"
#include "controlpanel/resources.h"
#include "controlpanel/server.h"
#include "controlpanel/settings.h"
#include "platform/shell/testing.h"
#include "platform/vga/kelvorchip.h"
#include "platform/win32/gdi.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing.h"

namespace {

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT (*CanUnloadNowFn)();

const CLSID kExtensionClass = {0x921BD320, 0x8CB5, 0x11CF, {0x84, 0xCF, 0x88, 0x58, 0x35, 0xD9, 0xDC, 0x01}};

std::string DefaultLibrary() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "libkv95cpl.so";
    self[n] = 0;
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../lib/libkv95cpl.so";
}

// Windows keeps the mode in the registry and the screen reports it.
void SetMode(const char* text) {
    int w = 0, h = 0, bpp = 0;
    if (std::sscanf(text, "%dx%dx%d", &w, &h, &bpp) != 3) return;
    PlatformSetDeviceCaps(HORZRES, w);
    PlatformSetDeviceCaps(VERTRES, h);
    PlatformSetDeviceCaps(BITSPIXEL, bpp);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, "Display\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    char value[32];
    std::snprintf(value, sizeof value, "%d,%d", w, h);
    RegSetValueExA(key, "Resolution", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD(std::strlen(value) + 1));
    std::snprintf(value, sizeof value, "%d", bpp);
    RegSetValueExA(key, "BitsPerPixel", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD(std::strlen(value) + 1));
    RegCloseKey(key);
}

void PrintPage(int index) {
    const ShellPageRecord* r = ShellSheetPage(index);
    if (!r) return;
    std::printf("page %d: template %d title \"%s\" flags 0x%X size %u\n", index, r->templateId, r->title,
                unsigned(r->dwFlags), unsigned(r->dwSize));
}

void PrintWindow(int index) {
    char text[4096];
    HWND window = ShellSheetPageWindow(index);
    ShellDescribeWindow(window, text, sizeof text);
    std::printf("page %d shows:\n%s", index, text);
}

void WriteShot(const std::string& folder, int index) {
    const ShellPageRecord* r = ShellSheetPage(index);
    HWND window = ShellSheetPageWindow(index);
    if (!r || !window) return;
    std::string path =
        folder + "/page" + std::to_string(index) + "-" + std::to_string(r->templateId) + ".png";
    int ok = ShellPaintPage(window) && ShellWritePagePicture(window, path.c_str());
    std::printf("shot %s: %s\n", path.c_str(), ok ? "written" : "failed");
}

struct Action {
    enum Kind { Press, Choose } kind;
    int control, index;
};

HWND ShownControl(int id) {
    for (int i = 0; i < ShellSheetPageCount(); ++i)
        if (HWND control = GetDlgItem(ShellSheetPageWindow(i), id)) return control;
    return nullptr;
}

void RunAction(const Action& a) {
    HWND control = ShownControl(a.control);
    if (!control) {
        std::printf("no control %d shown\n", a.control);
        return;
    }
    if (a.kind == Action::Press) {
        ShellClickButton(control);
        std::printf("pressed %d\n", a.control);
    } else {
        ShellChooseListItem(control, a.index);
        std::printf("chose item %d of %d\n", a.index, a.control);
    }
}

std::string DriverValue(const char* section, const char* name) {
    std::string path = std::string(DRIVER_KEY) + "\\" + section;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
    char text[128] = {};
    DWORD size = sizeof text - 1;
    LONG got = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return got == ERROR_SUCCESS ? "\"" + std::string(text) + "\"" : "(none)";
}

// What an Apply or Cancel did: the commands sent, the registers, the mode's values.
void PrintOutcome(const char* what) {
    std::string commands;
    for (int i = 0; i < KelvorEscapeCallCount(); ++i)
        commands += std::string(" ") + KelvorEscapeCalls()[i].command;
    std::printf("%s: escapes%s\n", what, commands.c_str());
    std::printf("%s: crtc 04=%02x 05=%02x 07=%02x 10=%02x 11=%02x\n", what, KelvorCrtcRegister(0x04),
                KelvorCrtcRegister(0x05), KelvorCrtcRegister(0x07), KelvorCrtcRegister(0x10),
                KelvorCrtcRegister(0x11));
    HDC dc = GetDC(nullptr);
    char mode[48], modeRate[64];
    std::snprintf(mode, sizeof mode, "%dx%dx%d", GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
                  GetDeviceCaps(dc, BITSPIXEL));
    ReleaseDC(nullptr, dc);
    std::snprintf(modeRate, sizeof modeRate, "%sx%d", mode, KelvorDriver()->currentRate);
    std::printf("%s: Current Refresh Rates\\%s = %s\n", what, mode,
                DriverValue("Current Refresh Rates", mode).c_str());
    std::printf("%s: Override Refresh Rates\\%s = %s\n", what, mode,
                DriverValue("Override Refresh Rates", mode).c_str());
    std::printf("%s: CRTC Registers\\%s = %s\n", what, modeRate,
                DriverValue("CRTC Registers", modeRate).c_str());
    KelvorClearEscapeLog();
}

// A page of the page table that the module never creates, from this program's copy of the parts.
int gAnchor;
bool gPartsAttached;

int OfferPage(int templateId) {
    HINSTANCE self = ShellModuleOf(&gAnchor);
    if (!gPartsAttached) {
        RegisterModuleResources(self);
        DllMain(self, DLL_PROCESS_ATTACH, nullptr);
        gPartsAttached = true;
    }
    // The cursor-colour page's procedure is in no table of the module.
    const PageTableRow cursorColour{104, CursorColorProc, 0, 0};
    for (const PageTableRow* at = PageTable; at <= PageTable + kPageCount; ++at) {
        const PageTableRow& row = at < PageTable + kPageCount ? *at : cursorColour;
        if (row.nTemplate != templateId) continue;
        static char title[80];
        std::snprintf(title, sizeof title, "Page %d", templateId);
        PROPSHEETPAGEA page{};
        page.dwSize = PROPSHEETPAGEA_WIN95_SIZE;
        page.dwFlags = PSP_USETITLE;
        page.hInstance = self;
        page.pszTemplate = MAKEINTRESOURCEA(templateId);
        page.pszTitle = title;
        page.pfnDlgProc = row.pfnProc;
        HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page);
        if (!handle) return 0;
        if (ShellSheetAddPage(handle, 0)) return 1;
        DestroyPropertySheetPage(handle);
        return 0;
    }
    return 0;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: displayprops [--library PATH] [--accept N] [--mode WxHxBPP] [--no-chip] [--ic N] "
                 "[--ms N] [--vg N] [--offered TEMPLATE] [--show] [--shots DIR] [--apply] [--cancel] "
                 "[--display-change] [--change-to WxHxBPP] [--hold ID] [--press ID] [--choose ID=INDEX] "
                 "[--answers LIST]\n");
}

// What the command line asks for.
struct Options {
    std::string library = DefaultLibrary();
    int accept = 16, show = 0, apply = 0, cancel = 0, displayChange = 0, chip = 1, offered = 0;
    KelvorDriverConfig driver = KelvorDefaultDriver();
    const char* mode = nullptr;
    const char* changeTo = nullptr;
    std::string shots;
    std::vector<Action> actions;
    std::vector<int> held;
};

// -1 when the options are read into *o; otherwise the exit code (0 after --help, 2 for an
// unknown option).
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--library")
            o->library = next, ++i;
        else if (a == "--accept")
            o->accept = std::atoi(next), ++i;
        else if (a == "--mode")
            o->mode = next, ++i;
        else if (a == "--ic")
            o->driver.icAnswer = std::atoi(next), ++i;
        else if (a == "--ms")
            o->driver.msAnswer = int(std::strtol(next, nullptr, 0)), ++i;
        else if (a == "--vg")
            o->driver.vgAnswer = std::atoi(next), ++i;
        else if (a == "--no-chip")
            o->chip = 0;
        else if (a == "--show")
            o->show = 1;
        else if (a == "--apply")
            o->apply = 1;
        else if (a == "--cancel")
            o->cancel = 1;
        else if (a == "--display-change")
            o->displayChange = 1;
        else if (a == "--change-to")
            o->changeTo = next, ++i;
        else if (a == "--offered")
            o->offered = std::atoi(next), ++i;
        else if (a == "--shots")
            o->shots = next, ++i;
        else if (a == "--hold")
            o->held.push_back(std::atoi(next)), ++i;
        else if (a == "--press")
            o->actions.push_back({Action::Press, std::atoi(next), 0}), ++i;
        else if (a == "--choose" && std::strchr(next, '='))
            o->actions.push_back({Action::Choose, std::atoi(next), std::atoi(std::strchr(next, '=') + 1)}),
                ++i;
        else if (a == "--answers")
            PlatformTestScriptMessageBoxes(next), ++i;
        else {
            std::fprintf(stderr, "displayprops: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return -1;
}

// The extension's pages in the sheet, shown, changed, applied or cancelled as the options ask,
// then the sheet closed.
void RunSheet(IShellPropSheetExt* extension, const Options& o) {
    ShellSheetOpen(o.accept);
    HRESULT hr = extension->AddPages(ShellSheetAddPage, 0);
    std::printf("AddPages: 0x%08X offered %d taken %d\n", unsigned(hr), ShellSheetOfferedCount(),
                ShellSheetPageCount());
    if (o.offered) std::printf("offered %d: %s\n", o.offered, OfferPage(o.offered) ? "taken" : "not built");
    for (int i = 0; i < ShellSheetPageCount(); ++i) PrintPage(i);
    if (o.show)
        for (int i = 0; i < ShellSheetPageCount(); ++i) {
            ShellSheetShowPage(i);
            for (int id : o.held)
                if (HWND button = GetDlgItem(ShellSheetPageWindow(i), id)) ShellSetButtonPressed(button, 1);
            PrintWindow(i);
            if (!o.shots.empty()) WriteShot(o.shots, i);
        }
    if (o.displayChange) {
        if (o.changeTo) SetMode(o.changeTo);
        // What Windows sends every top-level window after a mode change.
        if (HWND notify = FindWindowA("MyClass", nullptr)) SendMessageA(notify, WM_DISPLAYCHANGE, 0, 0);
        std::printf("display change sent\n");
        if (o.show && o.changeTo)
            for (int i = 0; i < ShellSheetPageCount(); ++i) PrintWindow(i);
    }
    for (const Action& a : o.actions) RunAction(a);
    if (o.apply) {
        KelvorClearEscapeLog();
        ShellSheetApply();
        std::printf("applied\n");
        PrintOutcome("apply");
    }
    if (o.cancel) {
        KelvorClearEscapeLog();
        ShellSheetCancel();
        std::printf("cancelled\n");
        PrintOutcome("cancel");
    }
    ShellSheetClose();
}

} // namespace

int main(int argc, char** argv) {
    // The boxes print to standard error: unbuffered, both keep the order things happened in.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options o;
    if (const int code = ParseOptions(argc, argv, &o); code >= 0) return code;
    KelvorDriverConfig driver = o.driver;
    if (!o.chip) driver.icAnswer = 0;
    KelvorDriverInstall(driver);
    if (o.chip) {
        KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
        KelvorSetExtendedBase(0x0240); // the extended-register window the gamma pages reach
    } else {
        KelvorChipRemove();
    }
    if (o.mode) SetMode(o.mode);

    void* module = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::printf("load failed: %s\n", dlerror());
        return 1;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    if (!getClassObject || !canUnloadNow) {
        std::printf("exports missing\n");
        dlclose(module);
        return 1;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(kExtensionClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    std::printf("DllGetClassObject: 0x%08X\n", unsigned(hr));
    if (FAILED(hr) || !factory) {
        dlclose(module);
        return 1;
    }
    IShellPropSheetExt* extension = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IShellPropSheetExt, reinterpret_cast<void**>(&extension));
    std::printf("CreateInstance: 0x%08X\n", unsigned(hr));
    factory->Release();
    int exitCode = 1;
    if (SUCCEEDED(hr) && extension) {
        RunSheet(extension, o);
        extension->Release();
        exitCode = 0;
    }
    std::printf("DllCanUnloadNow: %s\n", canUnloadNow() == S_OK ? "S_OK" : "S_FALSE");
    dlclose(module);
    // The parts' own hidden window goes as the module's does.
    if (gPartsAttached) DllMain(ShellModuleOf(&gAnchor), DLL_PROCESS_DETACH, nullptr);
    std::printf("windows left: %d, pages left: %d, device contexts left: %d, keys left: %d\n",
                ShellLiveWindowCount(), ShellLivePageCount(), PlatformOpenDCCount(),
                PlatformRegistryOpenKeys());
    std::printf("GDI objects left: %d\n", PlatformGdiObjectCount());
    return exitCode;
}
