#include "platform/shell/dialogs.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/shell/testing.h"

namespace {

constexpr int kMaxWindows = 128;
constexpr int kMaxClasses = 32;
constexpr int kMaxMessages = 256;
constexpr size_t kMaxText = 1024;

struct WindowClass {
    bool used;
    std::string name;
    HINSTANCE instance;
    WNDPROC proc;
};

struct Window {
    bool used;
    HWND parent;
    int id;
    WNDPROC proc;
    DLGPROC dialogProc;
    std::string className;
    std::string text;
    DWORD style;
    int changed; // PSM_CHANGED received (sheet frames)
};

struct StringTable {
    HINSTANCE module;
    WORD language;
    const ShellString* rows;
    int count;
};

struct DialogSet {
    HINSTANCE module;
    const ShellDialogTemplate* templates;
    int count;
};

struct WindowState {
    WindowClass classes[kMaxClasses];
    HWND__ handles[kMaxWindows];
    Window windows[kMaxWindows];
    int liveWindows;
    std::vector<std::string> messages;
    std::vector<StringTable> strings;
    std::vector<DialogSet> dialogs;
    int failCreation;
    int languageSet;
    WORD language;
};

WindowState& State() {
    static WindowState s{};
    return s;
}

Window* Find(HWND hwnd) {
    WindowState& s = State();
    for (int i = 0; i < kMaxWindows; ++i)
        if (hwnd == &s.handles[i]) return s.windows[i].used ? &s.windows[i] : nullptr;
    return nullptr;
}

HWND TakeWindow(HWND parent, int id, const char* className, const char* text, DWORD style) {
    WindowState& s = State();
    for (int i = 0; i < kMaxWindows; ++i) {
        if (s.windows[i].used) continue;
        s.windows[i] = Window{};
        Window& w = s.windows[i];
        w.used = true;
        w.parent = parent;
        w.id = id;
        w.className = className ? className : "";
        w.text = text ? std::string(text).substr(0, kMaxText) : "";
        w.style = style;
        ++s.liveWindows;
        return &s.handles[i];
    }
    return nullptr;
}

WindowClass* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    for (WindowClass& c : State().classes)
        if (c.used && strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

void CopyText(const std::string& text, LPSTR out, int outSize, int* copied) {
    *copied = 0;
    if (!out || outSize <= 0) return;
    size_t n = text.size() < size_t(outSize - 1) ? text.size() : size_t(outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    *copied = static_cast<int>(n);
}

HWND__ gCursor, gWhiteBrush;

} // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return 0;
    WindowState& s = State();
    for (int i = 0; i < kMaxClasses; ++i) {
        if (s.classes[i].used) continue;
        s.classes[i] = WindowClass{true, wc->lpszClassName, wc->hInstance, wc->lpfnWndProc};
        return static_cast<ATOM>(0xC000 + i);
    }
    return 0;
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
    WindowClass* c = FindClass(name);
    if (!c || c->instance != instance) return FALSE;
    c->used = false;
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int, int, int, int, HWND parent,
                     HMENU menu, HINSTANCE, LPVOID) {
    WindowState& s = State();
    if (s.failCreation) return nullptr;
    WindowClass* c = FindClass(className);
    if (!c) return nullptr;
    HWND hwnd =
        TakeWindow(parent, static_cast<int>(reinterpret_cast<intptr_t>(menu)), className, title, style);
    if (!hwnd) return nullptr;
    Find(hwnd)->proc = c->proc;
    if (c->proc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    WindowState& s = State();
    // Children go first, as on Windows.
    for (int i = 0; i < kMaxWindows; ++i)
        if (s.windows[i].used && s.windows[i].parent == hwnd) DestroyWindow(&s.handles[i]);
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if ((w = Find(hwnd)) != nullptr) {
        w->used = false;
        --s.liveWindows;
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_SETTEXT:
        w->text = lParam ? std::string(reinterpret_cast<const char*>(lParam)).substr(0, kMaxText) : "";
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (w->dialogProc) {
        DLGPROC proc = w->dialogProc;
        INT_PTR handled = proc(hwnd, message, wParam, lParam);
        if (handled || !(w = Find(hwnd))) return handled;
        if (message == WM_SETTEXT) return DefWindowProcA(hwnd, message, wParam, lParam);
        return 0;
    }
    if (w->proc) return w->proc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETTEXT: {
        int n;
        CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam), &n);
        return n;
    }
    default:
        if (message == 0x0468 /* PSM_CHANGED */) w->changed++;
        return 0;
    }
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    auto& list = State().messages;
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    if (list.size() >= kMaxMessages) return 0;
    list.push_back(name);
    return static_cast<UINT>(0xC000 + list.size() - 1);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    w->text = text ? std::string(text).substr(0, kMaxText) : "";
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int outSize) {
    Window* w = Find(hwnd);
    int n = 0;
    if (w)
        CopyText(w->text, out, outSize, &n);
    else if (out && outSize > 0)
        out[0] = 0;
    return n;
}

HWND GetDlgItem(HWND dialog, int id) {
    WindowState& s = State();
    for (int i = 0; i < kMaxWindows; ++i)
        if (s.windows[i].used && s.windows[i].parent == dialog && s.windows[i].id == id && dialog)
            return &s.handles[i];
    return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int outSize) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), out, outSize));
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
    return nullptr;
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return reinterpret_cast<HCURSOR>(&gCursor);
}
HGDIOBJ GetStockObject(int) {
    return &gWhiteBrush;
}

// The table of the system language when the module has one, else the English table; a string the
// chosen table lacks is empty, as with the system's resource loader.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int outSize) {
    if (!out || outSize <= 0) return 0;
    out[0] = 0;
    WORD language = ShellSystemLanguage();
    bool haveTable = false;
    for (const StringTable& t : State().strings)
        if (t.module == instance && t.language == language) haveTable = true;
    if (!haveTable) language = LANG_ENGLISH_US;
    for (const StringTable& t : State().strings) {
        if (t.module != instance || t.language != language) continue;
        for (int i = 0; i < t.count; ++i)
            if (t.rows[i].id == id) {
                int n;
                CopyText(t.rows[i].text, out, outSize, &n);
                return n;
            }
    }
    return 0;
}

void ShellRegisterStrings(HINSTANCE module, WORD language, const ShellString* rows, int count) {
    State().strings.push_back({module, language, rows, count});
}

void ShellRegisterDialogs(HINSTANCE module, const ShellDialogTemplate* templates, int count) {
    State().dialogs.push_back({module, templates, count});
}

void ShellForgetModule(HINSTANCE module) {
    WindowState& s = State();
    std::erase_if(s.strings, [&](const StringTable& t) { return t.module == module; });
    std::erase_if(s.dialogs, [&](const DialogSet& d) { return d.module == module; });
    for (WindowClass& c : s.classes)
        if (c.used && c.instance == module) c.used = false;
}

HINSTANCE ShellModuleOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

const ShellDialogTemplate* ShellFindDialog(HINSTANCE module, int id) {
    for (const DialogSet& d : State().dialogs) {
        if (d.module != module) continue;
        for (int i = 0; i < d.count; ++i)
            if (d.templates[i].id == id) return &d.templates[i];
    }
    return nullptr;
}

WORD ShellSystemLanguage() {
    WindowState& s = State();
    if (s.languageSet) return s.language;
    const char* env = std::getenv("PLATFORM_LANGID");
    if (env && std::atoi(env) == LANG_CHINESE_TRADITIONAL) return LANG_CHINESE_TRADITIONAL;
    return LANG_ENGLISH_US;
}

// Test controls and the sheet host's part.
void ShellSetSystemLanguage(WORD language) {
    State().languageSet = 1;
    State().language = language;
}
void ShellFailWindowCreation(int on) {
    State().failCreation = on;
}
int ShellLiveWindowCount() {
    return State().liveWindows;
}
int ShellClassExists(LPCSTR name) {
    return FindClass(name) != nullptr;
}
int ShellWindowChangedCount(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->changed : 0;
}

// As Windows does with a display change: every top-level window with a procedure hears it.
void ShellBroadcast(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& s = State();
    for (int i = 0; i < kMaxWindows; ++i)
        if (s.windows[i].used && !s.windows[i].parent && s.windows[i].proc)
            SendMessageA(&s.handles[i], message, wParam, lParam);
}

HWND ShellCreatePlainWindow(HWND parent, int id, const char* kind, const char* text) {
    return TakeWindow(parent, id, kind, text, 0);
}

HWND ShellCreateDialogWindow(HWND parent, HINSTANCE module, int templateId, DLGPROC proc, LPARAM initParam) {
    HWND dialog = TakeWindow(parent, 0, "#32770", "", WS_CHILD);
    if (!dialog) return nullptr;
    if (const ShellDialogTemplate* t = ShellFindDialog(module, templateId))
        for (int i = 0; i < t->count; ++i)
            TakeWindow(dialog, t->items[i].id, t->items[i].kind, t->items[i].text, WS_CHILD);
    Find(dialog)->dialogProc = proc;
    SendMessageA(dialog, WM_INITDIALOG, 0, initParam);
    return dialog;
}

int ShellDescribeWindow(HWND hwnd, char* out, int outSize) {
    std::string text;
    Window* w = Find(hwnd);
    if (w) {
        WindowState& s = State();
        for (int i = 0; i < kMaxWindows; ++i) {
            const Window& c = s.windows[i];
            if (!c.used || c.parent != hwnd) continue;
            text += std::to_string(c.id) + " " + c.className + ": " + c.text + "\n";
        }
    }
    int n;
    CopyText(text, out, outSize, &n);
    return n;
}
