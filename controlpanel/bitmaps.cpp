#include "controlpanel/bitmaps.h"

#include <cstdio>
#include <strings.h>

#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"

namespace {

// The control's top-left corner in the dialog's client coordinates.
int ItemOrigin(HWND dialog, int controlId, POINT* at) {
    HWND item = GetDlgItem(dialog, controlId);
    RECT r{};
    if (!item || !GetWindowRect(item, &r)) return 0;
    *at = POINT{r.left, r.top};
    return ScreenToClient(dialog, at);
}

// The control's corner and the bitmap, or 0 with nothing left open.
int Prepare(HWND dialog, int bitmapId, int controlId, POINT* at, HBITMAP* bitmap, BITMAP* size) {
    if (!ItemOrigin(dialog, controlId, at)) return 0;
    *bitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(bitmapId));
    if (!*bitmap) return 0;
    if (!GetObjectA(*bitmap, sizeof *size, size)) {
        DeleteObject(*bitmap);
        return 0;
    }
    return 1;
}

struct MemoryBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // A context holding a new bitmap: of the target's kind, or monochrome.
    int Make(HDC target, int width, int height, bool mono) {
        dc = CreateCompatibleDC(target);
        bitmap =
            mono ? CreateBitmap(width, height, 1, 1, nullptr) : CreateCompatibleBitmap(target, width, height);
        if (dc && bitmap) old = SelectObject(dc, bitmap);
        return dc && bitmap && old;
    }
    void Free() {
        if (dc && old) SelectObject(dc, old);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        *this = MemoryBitmap{};
    }
};

int ScreenCapability(int index) {
    HDC dc = GetDC(nullptr);
    int value = GetDeviceCaps(dc, index);
    ReleaseDC(nullptr, dc);
    return value;
}

} // namespace

int DrawBitmapAtItem(HWND dialog, HDC dc, int bitmapId, int controlId) {
    POINT at;
    HBITMAP bitmap;
    BITMAP size;
    if (!Prepare(dialog, bitmapId, controlId, &at, &bitmap, &size)) return 0;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = memory ? SelectObject(memory, bitmap) : nullptr;
    if (old) {
        BitBlt(dc, at.x, at.y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    DeleteObject(bitmap);
    return 1;
}

// The mask method: where the bitmap has the key colour the target shows through.
int DrawBitmapKeyed(HWND dialog, HDC dc, int bitmapId, int controlId, COLORREF key) {
    POINT at;
    HBITMAP bitmap;
    BITMAP info;
    if (!Prepare(dialog, bitmapId, controlId, &at, &bitmap, &info)) return 0;
    // The bitmap in a context like the target's, its size in the target's logical units.
    HDC image = CreateCompatibleDC(dc);
    HGDIOBJ oldImage = image ? SelectObject(image, bitmap) : nullptr;
    if (!oldImage) {
        if (image) DeleteDC(image);
        DeleteObject(bitmap);
        return 0;
    }
    SetMapMode(image, GetMapMode(dc));
    POINT size{info.bmWidth, info.bmHeight};
    DPtoLP(image, &size, 1);
    const int w = size.x, h = size.y;
    MemoryBitmap saved, mask, inverse, work;
    if (saved.Make(dc, w, h, false) && mask.Make(dc, w, h, true) && inverse.Make(dc, w, h, true) &&
        work.Make(dc, w, h, false)) {
        // A copy to put back at the end.
        BitBlt(saved.dc, 0, 0, w, h, image, 0, 0, SRCCOPY);
        // The mask: white where the key colour is; and its inverse.
        COLORREF background = SetBkColor(image, key);
        BitBlt(mask.dc, 0, 0, w, h, image, 0, 0, SRCCOPY);
        SetBkColor(image, background);
        BitBlt(inverse.dc, 0, 0, w, h, mask.dc, 0, 0, NOTSRCCOPY);
        // The target under the rectangle with the image's area black.
        BitBlt(work.dc, 0, 0, w, h, dc, at.x, at.y, SRCCOPY);
        BitBlt(work.dc, 0, 0, w, h, mask.dc, 0, 0, SRCAND);
        // The image with its key-coloured pixels black.
        BitBlt(image, 0, 0, w, h, inverse.dc, 0, 0, SRCAND);
        // Both together, onto the target.
        BitBlt(work.dc, 0, 0, w, h, image, 0, 0, SRCPAINT);
        BitBlt(dc, at.x, at.y, w, h, work.dc, 0, 0, SRCCOPY);
        BitBlt(image, 0, 0, w, h, saved.dc, 0, 0, SRCCOPY);
    }
    saved.Free();
    mask.Free();
    inverse.Free();
    work.Free();
    SelectObject(image, oldImage);
    DeleteDC(image);
    DeleteObject(bitmap);
    return 1;
}

int FillBitmapArea(HWND dialog, HDC dc, int bitmapId, int controlId, COLORREF colour) {
    POINT at;
    HBITMAP bitmap;
    BITMAP size;
    if (!Prepare(dialog, bitmapId, controlId, &at, &bitmap, &size)) return 0;
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush) {
        RECT area{at.x, at.y, at.x + size.bmWidth, at.y + size.bmHeight};
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
    DeleteObject(bitmap);
    return 1;
}

int GetScreenBitsPerPixel() {
    return ScreenCapability(BITSPIXEL);
}

int GetScreenWidth() {
    return ScreenCapability(HORZRES);
}

COLORREF GetScreenPixel(int x, int y) {
    HDC dc = GetDC(nullptr);
    COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return colour;
}

namespace {

enum ProbeControl {
    ID_PROBE_RED = 1041,
    ID_PROBE_GREEN = 1042,
    ID_PROBE_BLUE = 1043,
    ID_PROBE_X = 1044,
    ID_PROBE_Y = 1045,
    ID_PROBE_TEXT = 1050,
};
constexpr UINT kCaptureString = 561;
constexpr int kSampleWidth = 40, kSampleHeight = 25;

HHOOK gProbeHook;

void ShowNumber(HWND page, int control, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(page, control, text);
}

int LargeFonts() {
    char fonts[12];
    ReadFontsFon(fonts);
    return strcasecmp(fonts, "8514sys.fon") == 0;
}

// The sample sits at the page's left edge + 205 and bottom edge - 45 (+ 275 and - 55 with large
// fonts), those edges in screen coordinates, drawn where that lands in the page's client area.
void DrawSample(HWND page, HDC dc, COLORREF colour) {
    RECT r{};
    if (!GetWindowRect(page, &r)) return;
    const bool large = LargeFonts();
    POINT at{r.left + (large ? 275 : 205), r.bottom - (large ? 55 : 45)};
    ScreenToClient(page, &at);
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    if (brush && pen) {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Ellipse(dc, at.x, at.y, at.x + kSampleWidth, at.y + kSampleHeight);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    if (brush) DeleteObject(brush);
    if (pen) DeleteObject(pen);
}

void ShowProbe(HWND page, HDC dc, POINT at) {
    ShowNumber(page, ID_PROBE_X, at.x);
    ShowNumber(page, ID_PROBE_Y, at.y);
    const COLORREF colour = GetScreenPixel(at.x, at.y);
    ShowNumber(page, ID_PROBE_RED, GetRValue(colour));
    ShowNumber(page, ID_PROBE_GREEN, GetGValue(colour));
    ShowNumber(page, ID_PROBE_BLUE, GetBValue(colour));
    DrawSample(page, dc, colour == CLR_INVALID ? RGB(0, 0, 0) : colour);
}

} // namespace

LRESULT CALLBACK ProbeHookProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(gProbeHook, code, wParam, lParam);
}

// Messages are waited for rather than polled; the pixel is read again only when the mouse moved.
void RunPixelProbe(HWND page) {
    char text[80];
    LoadStringA(gModuleInstance, kCaptureString, text, sizeof text);
    SetDlgItemTextA(page, ID_PROBE_TEXT, text);
    gProbeHook = SetWindowsHookExA(WH_JOURNALRECORD, ProbeHookProc, gModuleInstance, 0);
    SetCapture(page);
    SetCursor(LoadCursorA(nullptr, IDC_UPARROW));
    HDC dc = GetDC(page);
    POINT shown{-1, -1}, at{-1, -1};
    bool seen = false, running = true;
    while (running) {
        MSG msg;
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The application is quitting: the probe ends and leaves the quit for the main loop.
            if (got == 0) PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.hwnd == page) {
            if (msg.message == WM_MOUSEMOVE) {
                at = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                ClientToScreen(page, &at);
                seen = true;
                DispatchMessageA(&msg);
            } else if (msg.message == WM_PAINT) {
                DispatchMessageA(&msg);
            }
        } else if (msg.message == WM_KEYDOWN) {
            running = false;
        } else {
            DispatchMessageA(&msg);
        }
        if (running && seen && (at.x != shown.x || at.y != shown.y) && dc) {
            shown = at;
            ShowProbe(page, dc, at);
        }
    }
    SetDlgItemTextA(page, ID_PROBE_TEXT, " ");
    ReleaseCapture();
    if (gProbeHook) UnhookWindowsHookEx(gProbeHook);
    gProbeHook = nullptr;
    if (dc) ReleaseDC(page, dc);
}
