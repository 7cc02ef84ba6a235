#include "platform/shell/dialogs.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/shell/testing.h"

namespace {

constexpr size_t kMaxMessages = 256;
constexpr size_t kMaxText = 1024;
const char kDialogClass[] = "#32770";
const char kControlClass[] = "ShellControl";

// What this layer knows of the windows it made: dialogs, their controls and sheet frames.
struct ShellWindow {
    HWND hwnd;
    HWND parent;
    int id;
    std::string kind;
    std::string text;
    DLGPROC dialogProc;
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

struct ShellState {
    std::vector<ShellWindow> windows;
    std::vector<std::string> messages;
    std::vector<StringTable> strings;
    std::vector<DialogSet> dialogs;
    int languageSet;
    WORD language;
};

ShellState& State() {
    static ShellState s{};
    return s;
}

ShellWindow* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (ShellWindow& w : State().windows)
        if (w.hwnd == hwnd) return &w;
    return nullptr;
}

void Forget(HWND hwnd) {
    std::erase_if(State().windows, [&](const ShellWindow& w) { return w.hwnd == hwnd; });
}

void CopyText(const std::string& text, LPSTR out, int outSize, int* copied) {
    *copied = 0;
    if (!out || outSize <= 0) return;
    size_t n = text.size() < size_t(outSize - 1) ? text.size() : size_t(outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    *copied = static_cast<int>(n);
}

// The text messages and the frame's change notice, for every window of this layer.
LRESULT CommonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* w = Find(hwnd);
    switch (message) {
    case WM_SETTEXT:
        if (!w) return FALSE;
        w->text = lParam ? std::string(reinterpret_cast<const char*>(lParam)).substr(0, kMaxText) : "";
        return TRUE;
    case WM_GETTEXT: {
        int n = 0;
        if (w) CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam), &n);
        return n;
    }
    case WM_DESTROY:
        Forget(hwnd);
        return 0;
    case PSM_CHANGED:
        if (w) w->changed++;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CommonProc(hwnd, message, wParam, lParam);
}

// A dialog's procedure answers first; what it leaves goes the common way.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* w = Find(hwnd);
    if (w && w->dialogProc) {
        INT_PTR handled = w->dialogProc(hwnd, message, wParam, lParam);
        if (handled && message != WM_DESTROY) return handled;
    }
    return CommonProc(hwnd, message, wParam, lParam);
}

void EnsureClasses() {
    for (int i = 0; i < 2; ++i) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = i ? ControlWindowProc : DialogWindowProc;
        wc.lpszClassName = i ? kControlClass : kDialogClass;
        RegisterClassA(&wc); // answers 0 once it exists
    }
}

HWND MakeWindow(const char* className, HWND parent, int id, const char* kind, const char* text,
                DLGPROC proc) {
    EnsureClasses();
    DWORD style = parent ? WS_CHILD : WS_OVERLAPPED;
    HWND hwnd = CreateWindowExA(0, className, text, style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (!hwnd) return nullptr;
    State().windows.push_back(
        {hwnd, parent, id, kind ? kind : "", text ? std::string(text).substr(0, kMaxText) : "", proc, 0});
    return hwnd;
}

} // namespace

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    auto& list = State().messages;
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    if (list.size() >= kMaxMessages) return 0;
    list.push_back(name);
    return static_cast<UINT>(0xC000 + list.size() - 1);
}

HWND GetParent(HWND hwnd) {
    ShellWindow* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return IsWindow(hwnd) && SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))
               ? TRUE
               : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int outSize) {
    if (out && outSize > 0) out[0] = 0;
    if (!IsWindow(hwnd)) return 0;
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(outSize), reinterpret_cast<LPARAM>(out)));
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!dialog) return nullptr;
    for (const ShellWindow& w : State().windows)
        if (w.parent == dialog && w.id == id) return w.hwnd;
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
    ShellState& s = State();
    std::erase_if(s.strings, [&](const StringTable& t) { return t.module == module; });
    std::erase_if(s.dialogs, [&](const DialogSet& d) { return d.module == module; });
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
    ShellState& s = State();
    if (s.languageSet) return s.language;
    const char* env = std::getenv("PLATFORM_LANGID");
    if (env && std::atoi(env) == LANG_CHINESE_TRADITIONAL) return LANG_CHINESE_TRADITIONAL;
    return LANG_ENGLISH_US;
}

void ShellSetSystemLanguage(WORD language) {
    State().languageSet = 1;
    State().language = language;
}

int ShellLiveWindowCount() {
    return static_cast<int>(State().windows.size());
}

// A class exists when registering it again is refused.
int ShellClassExists(LPCSTR name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc)) return 1;
    UnregisterClassA(name, nullptr);
    return 0;
}

int ShellWindowChangedCount(HWND hwnd) {
    ShellWindow* w = Find(hwnd);
    return w ? w->changed : 0;
}

HWND ShellCreatePlainWindow(HWND parent, int id, const char* kind, const char* text) {
    return MakeWindow(kControlClass, parent, id, kind, text, nullptr);
}

HWND ShellCreateDialogWindow(HWND parent, HINSTANCE module, int templateId, DLGPROC proc, LPARAM initParam) {
    HWND dialog = MakeWindow(kDialogClass, parent, 0, "dialog", "", nullptr);
    if (!dialog) return nullptr;
    if (const ShellDialogTemplate* t = ShellFindDialog(module, templateId))
        for (int i = 0; i < t->count; ++i)
            MakeWindow(kControlClass, dialog, t->items[i].id, t->items[i].kind, t->items[i].text, nullptr);
    if (ShellWindow* w = Find(dialog)) w->dialogProc = proc;
    SendMessageA(dialog, WM_INITDIALOG, 0, initParam);
    return dialog;
}

int ShellDescribeWindow(HWND hwnd, char* out, int outSize) {
    std::string text;
    if (Find(hwnd))
        for (const ShellWindow& c : State().windows)
            if (c.parent == hwnd) text += std::to_string(c.id) + " " + c.kind + ": " + c.text + "\n";
    int n;
    CopyText(text, out, outSize, &n);
    return n;
}
