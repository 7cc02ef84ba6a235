// A small window table for programs built without USER32's own (platform/win32/window.cpp): the
// calls a shell extension makes of it, defined weak so that the full window core, where it is
// linked in, takes every one of them over. Windows hear WM_NCCREATE, WM_CREATE and WM_DESTROY,
// children go before their parents, and messages are only sent, never queued.
#include <string>
#include <strings.h>

#include "platform/shell/testing.h"
#include "platform/win32/window.h"

#define WEAK __attribute__((weak))

namespace {

constexpr int kMaxClasses = 32;
constexpr int kMaxWindows = 128;

struct FallbackClass {
    bool used;
    std::string name;
    WNDPROC proc;
};

struct FallbackWindow {
    bool used;
    bool destroying;
    // An index into classes. It stays valid because UnregisterClassA refuses while a window still
    // uses the class.
    int classIndex;
    HWND parent;
    std::string caption;
};

struct FallbackState {
    FallbackClass classes[kMaxClasses];
    HWND__ handles[kMaxWindows];
    FallbackWindow windows[kMaxWindows];
    int failCreate;
};

FallbackState& State() {
    static FallbackState s{};
    return s;
}

// A window being destroyed is still found, so its procedure can send itself messages during
// WM_DESTROY; IsWindow already denies it.
FallbackWindow* Find(HWND hwnd) {
    FallbackState& s = State();
    for (int i = 0; i < kMaxWindows; ++i)
        if (hwnd == &s.handles[i]) return s.windows[i].used ? &s.windows[i] : nullptr;
    return nullptr;
}

int FindClass(LPCSTR name) {
    if (!name) return -1;
    // Class names compare without regard to case, as in USER32.
    for (int i = 0; i < kMaxClasses; ++i)
        if (State().classes[i].used && strcasecmp(State().classes[i].name.c_str(), name) == 0) return i;
    return -1;
}

int gArrow;

} // namespace

WEAK ATOM RegisterClassA(const WNDCLASSA* wc) {
    // A name already registered is refused, including one that differs only in case.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc ||
        FindClass(wc->lpszClassName) >= 0)
        return 0;
    for (int i = 0; i < kMaxClasses; ++i) {
        FallbackClass& c = State().classes[i];
        if (c.used) continue;
        c = FallbackClass{true, wc->lpszClassName, wc->lpfnWndProc};
        // Slot 3 gives 0xC003. The value is never 0, which is the answer for failure.
        return static_cast<ATOM>(0xC000 + i);
    }
    return 0;
}

WEAK BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    int index = FindClass(name);
    if (index < 0) return FALSE;
    for (const FallbackWindow& w : State().windows)
        if (w.used && w.classIndex == index) return FALSE;
    State().classes[index] = FallbackClass{};
    return TRUE;
}

WEAK HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD, int, int, int, int, HWND parent,
                          HMENU, HINSTANCE, LPVOID) {
    FallbackState& s = State();
    int classIndex = FindClass(className);
    // A parent has to be a live window of this table; null makes a top-level window.
    if (s.failCreate || classIndex < 0 || (parent && !Find(parent))) return nullptr;
    for (int i = 0; i < kMaxWindows; ++i) {
        if (s.windows[i].used) continue;
        // The slot is filled before the procedure runs, so calls made on the handle from
        // WM_NCCREATE or WM_CREATE already find the window.
        s.windows[i] = FallbackWindow{true, false, classIndex, parent, title ? title : ""};
        HWND hwnd = &s.handles[i];
        WNDPROC proc = s.classes[classIndex].proc;
        // A 0 from WM_NCCREATE stops before WM_CREATE is sent. Either refusal goes through
        // DestroyWindow, which also takes down children made so far and frees the slot.
        if (!proc(hwnd, WM_NCCREATE, 0, 0) || proc(hwnd, WM_CREATE, 0, 0) == -1) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        return hwnd;
    }
    return nullptr;
}

WEAK BOOL DestroyWindow(HWND hwnd) {
    FallbackWindow* w = Find(hwnd);
    if (!w || w->destroying) return FALSE;
    // Set before any message goes out, so a second DestroyWindow from inside the procedure returns
    // FALSE instead of recursing.
    w->destroying = true;
    FallbackState& s = State();
    // Each child runs through this same function, so whole subtrees are gone before the parent
    // hears WM_DESTROY. The slot is cleared last, as the procedure may still use the handle.
    for (int i = 0; i < kMaxWindows; ++i)
        if (s.windows[i].used && s.windows[i].parent == hwnd) DestroyWindow(&s.handles[i]);
    WNDPROC proc = s.classes[w->classIndex].proc;
    proc(hwnd, WM_DESTROY, 0, 0);
    proc(hwnd, WM_NCDESTROY, 0, 0);
    *w = FallbackWindow{};
    return TRUE;
}

WEAK BOOL IsWindow(HWND hwnd) {
    FallbackWindow* w = Find(hwnd);
    return w && !w->destroying;
}

WEAK HWND FindWindowA(LPCSTR className, LPCSTR caption) {
    FallbackState& s = State();
    int classIndex = className ? FindClass(className) : -1;
    if (className && classIndex < 0) return nullptr;
    for (int i = 0; i < kMaxWindows; ++i) {
        const FallbackWindow& w = s.windows[i];
        // Child windows are passed over: the search covers top-level windows. A null class or
        // caption matches anything, and the lowest slot wins.
        if (!w.used || w.destroying || w.parent) continue;
        if (className && w.classIndex != classIndex) continue;
        if (caption && w.caption != caption) continue;
        return &s.handles[i];
    }
    return nullptr;
}

WEAK LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    FallbackWindow* w = Find(hwnd);
    if (!w) return 0;
    // Calls the procedure directly and returns its answer; a handle that is not found gives 0.
    return State().classes[w->classIndex].proc(hwnd, message, wParam, lParam);
}

WEAK LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_NCCREATE:
        // CreateWindowExA gives up on 0 here, so a procedure that passes everything on can still
        // be created.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

WEAK HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    // The address of a static serves as a non-null handle, the same for every cursor asked for.
    return reinterpret_cast<HCURSOR>(&gArrow);
}

WEAK void PlatformTestFailCreateWindow(int fail) {
    State().failCreate = fail;
}
