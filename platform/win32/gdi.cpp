#include "platform/win32/gdi.h"

#include <array>

namespace {

constexpr int kCapsCount = 128;
constexpr int kMaxContexts = 64;

struct GdiState {
    std::array<int, kCapsCount> caps;
    std::array<PALETTEENTRY, 256> palette;
    std::array<HDC__, kMaxContexts> contexts; // handles point into this table
    std::array<bool, kMaxContexts> inUse;
    int openCount;
    PlatformEscapeHandler escape;
};

// A 640x480 screen of 256 colours at 60 Hz until a display model says otherwise.
void DefaultScreen(GdiState& s) {
    s.caps.fill(0);
    s.caps[HORZRES] = 640;
    s.caps[VERTRES] = 480;
    s.caps[BITSPIXEL] = 8;
    s.caps[PLANES] = 1;
    s.caps[RASTERCAPS] = RC_PALETTE;
    s.caps[SIZEPALETTE] = 256;
    s.caps[NUMRESERVED] = 20;
    s.caps[VREFRESH] = 60;
    for (int i = 0; i < 256; ++i) s.palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
}

GdiState& State() {
    static GdiState s = [] {
        GdiState init{};
        DefaultScreen(init);
        return init;
    }();
    return s;
}

int ContextIndex(HDC dc) {
    GdiState& s = State();
    for (int i = 0; i < kMaxContexts; ++i)
        if (dc == &s.contexts[i]) return s.inUse[i] ? i : -1;
    return -1;
}

HDC TakeContext() {
    GdiState& s = State();
    for (int i = 0; i < kMaxContexts; ++i) {
        if (s.inUse[i]) continue;
        s.inUse[i] = true;
        ++s.openCount;
        return &s.contexts[i];
    }
    return nullptr;
}

int GiveBack(HDC dc) {
    int i = ContextIndex(dc);
    if (i < 0) return 0;
    State().inUse[i] = false;
    --State().openCount;
    return 1;
}

} // namespace

HDC GetDC(HWND) {
    return TakeContext();
}
int ReleaseDC(HWND, HDC dc) {
    return GiveBack(dc);
}
HDC CreateDCA(LPCSTR, LPCSTR, LPCSTR, const void*) {
    return TakeContext();
}
BOOL DeleteDC(HDC dc) {
    return GiveBack(dc);
}

int GetDeviceCaps(HDC dc, int index) {
    if (ContextIndex(dc) < 0 || index < 0 || index >= kCapsCount) return 0;
    return State().caps[index];
}

UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, LPPALETTEENTRY entries) {
    if (ContextIndex(dc) < 0 || !entries || first >= 256) return 0;
    if (count > 256 - first) count = 256 - first;
    for (UINT i = 0; i < count; ++i) entries[i] = State().palette[first + i];
    return count;
}

// Stock objects and those of the stand-ins are not reference-counted: selecting answers the
// object itself so that the caller's restore puts it back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    return ContextIndex(dc) < 0 ? nullptr : object;
}
BOOL DeleteObject(HGDIOBJ object) {
    return object != nullptr;
}

HGDIOBJ GetStockObject(int which) {
    static std::array<int, 20> stock;
    return which >= 0 && which < static_cast<int>(stock.size()) ? &stock[which] : nullptr;
}

int ExtEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
    if (ContextIndex(dc) < 0) return -1;
    PlatformEscapeHandler handler = State().escape;
    return handler ? handler(escape, inSize, in, outSize, out) : 0;
}

void PlatformSetDeviceCaps(int index, int value) {
    if (index >= 0 && index < kCapsCount) State().caps[index] = value;
}

void PlatformSetSystemPalette(UINT first, UINT count, const PALETTEENTRY* entries) {
    if (!entries || first >= 256) return;
    if (count > 256 - first) count = 256 - first;
    for (UINT i = 0; i < count; ++i) State().palette[first + i] = entries[i];
}

void PlatformResetGdi() {
    GdiState& s = State();
    DefaultScreen(s);
    s.inUse.fill(false);
    s.openCount = 0;
    s.escape = nullptr;
}

int PlatformOpenDCCount() {
    return State().openCount;
}
void PlatformSetEscapeHandler(PlatformEscapeHandler handler) {
    State().escape = handler;
}
