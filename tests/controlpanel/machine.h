// A machine for the control panel extension: a registry file, a Windows folder with its system
// folder, a trace file, the screen, the Kelvor chip's ports and its display driver, all fresh.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/shell/testing.h"
#include "platform/vga.h"
#include "platform/vga/kelvorchip.h"
#include "platform/vga/vga.h"
#include "platform/win32.h"
#include "tools/makedisc/versioninfo.h"

// A notice of the sheet to one of its pages, as the frame sends it.
inline LRESULT NotifyPage(HWND page, UINT code) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = ShellSheetFrame();
    n.hdr.code = code;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// A page of the module's templates made in an open sheet, as the sheet shows it.
inline HWND OpenSheetPage(HINSTANCE module, int templateId, DLGPROC proc) {
    ShellSheetOpen(16);
    HWND page = ShellCreateDialogWindow(ShellSheetFrame(), module, templateId, proc, 0);
    NotifyPage(page, PSN_SETACTIVE);
    return page;
}

inline std::string ItemText(HWND page, int id) {
    char text[128];
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

struct TestMachine {
    std::string root;
    TestMachine() {
        // Under the build tree, never a fixed system folder.
        std::string base = BREVANOX_BUILD_DIR "/state";
        std::filesystem::create_directories(base);
        std::string pattern = base + "/kv95-test-XXXXXX";
        root = mkdtemp(pattern.data()) ? pattern : base + "/kv95-test";
        std::filesystem::create_directories(root + "/windows/SYSTEM");
        setenv("PLATFORM_REGISTRY", (root + "/registry.ini").c_str(), 1);
        setenv("PLATFORM_WINDOWS_DIR", (root + "/windows").c_str(), 1);
        setenv("PLATFORM_LOG", (root + "/trace.log").c_str(), 1);
        unsetenv("PLATFORM_LANGID");
        PlatformRegistryReload();
        PlatformResetGdi();
        VgaReset();
        KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
        KelvorDriverInstall(KelvorDefaultDriver());
    }
    ~TestMachine() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Windows' own record of the mode, and the screen reporting it.
    void SetMode(int width, int height, int bpp) {
        PlatformSetDeviceCaps(HORZRES, width);
        PlatformSetDeviceCaps(VERTRES, height);
        PlatformSetDeviceCaps(BITSPIXEL, bpp);
        char text[32];
        std::snprintf(text, sizeof text, "%d,%d", width, height);
        SetText(HKEY_CURRENT_CONFIG, "Display\\Settings", "Resolution", text);
        std::snprintf(text, sizeof text, "%d", bpp);
        SetText(HKEY_CURRENT_CONFIG, "Display\\Settings", "BitsPerPixel", text);
    }
    static void SetRaw(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                       DWORD size) {
        HKEY key;
        if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static void SetText(HKEY root, const char* path, const char* name, const std::string& text) {
        SetRaw(root, path, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
    }
    void WriteDriverFile(uint16_t major, uint16_t minor, uint16_t build) {
        WriteVersionedFile(root, "windows/SYSTEM/KELVOR.DRV",
                           {{major, minor, 0, build}, {major, minor, 0, build}});
    }
    void WriteProgramFile(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        WriteVersionedFile(root, "windows/SYSTEM/KV95.DLL", {{a, b, c, d}, {a, b, c, d}});
    }
    std::string Trace() const {
        std::ifstream in(root + "/trace.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
