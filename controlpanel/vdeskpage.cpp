/*
 * Runs a property-sheet page around one shared record, gVirtualDesktop. Opening loads the saved
 * index, and SetUpVisibleSlider then brings the controls into line with the current width class;
 * the same routine runs again after a display change, or when activation or Apply finds another
 * class. Scrolling and the switch change only the record and what the page shows. The setting is
 * written on Apply, or on Cancel, which puts back the value read at opening.
 */
#include "controlpanel/vdeskpage.h"

#include <cstdio>

#include "controlpanel/bitmaps.h"
#include "controlpanel/extrapages.h"
#include "controlpanel/pagestate.h"

VirtualDesktopState gVirtualDesktop{-1, -1, 0, 0};

namespace {

enum VirtualDesktopControl {
    ID_LOGO = 1001,
    ID_TRACKBAR = 1113,
    ID_LABEL = 1114,
    ID_SWITCH = 1115,
    ID_GROUP = 1116,
    ID_MONITOR = 1117,
    ID_DESKTOP = 1118,
    ID_ARROW = 1119,
};

constexpr UINT kSwitchString = 577, kResolutionString = 578;
constexpr int kLogoBitmap = 107, kDesktopBitmap = 199, kMonitorBitmap = 201, kArrowBitmap = 202;
// COLORREF keeps red in its lowest byte, so 0x0000FF is pure red, not blue.
constexpr COLORREF kLogoKey = 0xC0C0C0, kMonitorKey = 0x0000FF, kArrowKey = 0x000000;
constexpr int kPreviewInset = 7;
constexpr int kLabelSize = 80;

// A class outside the table becomes 0, for which SetUpVisibleSlider disables both controls, so
// callers can index the tables with the result unchecked.
int CurrentWidthClass() {
    const int w = gDisplayMode.nWidthClass;
    return w < 0 || w >= kVisibleResolutionCount ? 0 : w;
}

LRESULT Trackbar(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, ID_TRACKBAR, message, wParam, lParam);
}

// CheckDlgButton sends no click notification, so setting the box here does not come back through
// WM_COMMAND and mark the page as changed.
void SetSwitch(HWND dialog, bool on) {
    gVirtualDesktop.bSwitchOn = on;
    CheckDlgButton(dialog, ID_SWITCH, on ? BST_CHECKED : BST_UNCHECKED);
}

void Changed(HWND dialog) {
    SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
    DrawVisiblePreview(dialog);
}

// The width class changed since the slider was last set up.
void FollowWidthClass(HWND dialog) {
    // SetUpVisibleSlider stores the class it used, so further calls do nothing until the class
    // changes again.
    if (CurrentWidthClass() != gVirtualDesktop.nWidthClass) SetUpVisibleSlider(dialog);
}

void SetLabel(HWND dialog, int control, UINT string) {
    char label[kLabelSize];
    LoadStringA(gModuleInstance, string, label, sizeof label);
    SetDlgItemTextA(dialog, control, label);
}

void Paint(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    if (dc) {
        DrawBitmapKeyed(dialog, dc, kLogoBitmap, ID_LOGO, kLogoKey);
        DrawBitmapKeyed(dialog, dc, kMonitorBitmap, ID_MONITOR, kMonitorKey);
        DrawBitmapAtItem(dialog, dc, kDesktopBitmap, ID_DESKTOP);
        DrawBitmapKeyed(dialog, dc, kArrowBitmap, ID_ARROW, kArrowKey);
    }
    EndPaint(dialog, &paint);
    // Must follow EndPaint: it draws over the monitor bitmap through its own GetDC, which is not
    // clipped to the update region.
    DrawVisiblePreview(dialog);
}

} // namespace

void SetUpVisibleSlider(HWND dialog) {
    VirtualDesktopState& s = gVirtualDesktop;
    const int w = CurrentWidthClass();
    s.nWidthClass = w;
    HWND trackbar = GetDlgItem(dialog, ID_TRACKBAR), box = GetDlgItem(dialog, ID_SWITCH);
    // Nothing is smaller than class 0, so there is no choice to offer: both controls are disabled
    // and the switch goes off, which makes Apply write -1.
    if (w == 0) {
        EnableWindow(trackbar, FALSE);
        EnableWindow(box, FALSE);
        s.nVisibleIndex = 0;
        Trackbar(dialog, TBM_SETPOS, TRUE, 0);
        UpdateVisibleLabel(dialog);
        SetSwitch(dialog, false);
        return;
    }
    // A choice wider than the current mode is cut to w and switched off: with w = 2 and index 4,
    // the index becomes 2, the disabled thumb stands at 2 and Apply writes -1.
    if (w < s.nVisibleIndex) {
        s.bSwitchOn = 0;
        s.nVisibleIndex = w;
    }
    EnableWindow(box, TRUE);
    EnableWindow(trackbar, s.bSwitchOn ? TRUE : FALSE);
    SetSwitch(dialog, s.bSwitchOn != 0);
    Trackbar(dialog, TBM_SETRANGE, TRUE, MAKELONG(0, w));
    Trackbar(dialog, TBM_SETPOS, TRUE, s.bSwitchOn ? s.nVisibleIndex : w);
    // The label is built from the trackbar's own position, so this has to come after TBM_SETPOS.
    UpdateVisibleLabel(dialog);
}

void UpdateVisibleLabel(HWND dialog) {
    char label[kLabelSize], text[kLabelSize + 16];
    LoadStringA(gModuleInstance, kResolutionString, label, sizeof label);
    const int at = int(Trackbar(dialog, TBM_GETPOS));
    const char* name = at >= 0 && at < kVisibleResolutionCount ? VisibleResolutionNames[at] : "";
    std::snprintf(text, sizeof text, "%s %s", label, name);
    SetDlgItemTextA(dialog, ID_LABEL, text);
}

void DrawVisiblePreview(HWND dialog) {
    const VirtualDesktopState& s = gVirtualDesktop;
    HWND frame = GetDlgItem(dialog, ID_MONITOR);
    RECT r{};
    if (!frame || !GetWindowRect(frame, &r)) return;
    POINT at{r.left, r.top};
    ScreenToClient(dialog, &at);
    HBITMAP bitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(kDesktopBitmap));
    if (!bitmap) return;
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    // The visible part of the desktop, as a share of the current width.
    int visibleWidth = 1, currentWidth = 1;
    const int w = CurrentWidthClass();
    if (s.bSwitchOn && w > 0 && s.nVisibleIndex >= 0 && s.nVisibleIndex < kVisibleResolutionCount) {
        visibleWidth = kVisibleResolutionWidths[s.nVisibleIndex];
        currentWidth = kVisibleResolutionWidths[w];
    }
    // Multiplying first, in 64 bits, keeps the fraction and avoids overflow: 640 visible of 1024
    // takes 62 of 100 columns. The height uses the same width ratio, so the picture keeps its
    // proportions.
    const int sourceWidth = int(int64_t(size.bmWidth) * visibleWidth / currentWidth);
    const int sourceHeight = int(int64_t(size.bmHeight) * visibleWidth / currentWidth);
    HDC dc = GetDC(dialog);
    HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ old = memory ? SelectObject(memory, bitmap) : nullptr;
    if (old && sourceWidth > 0 && sourceHeight > 0)
        StretchBlt(dc, at.x + kPreviewInset, at.y + kPreviewInset, size.bmWidth, size.bmHeight, memory, 0, 0,
                   sourceWidth, sourceHeight, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    if (old) SelectObject(memory, old);
    if (memory) DeleteDC(memory);
    if (dc) ReleaseDC(dialog, dc);
    DeleteObject(bitmap);
}

INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    VirtualDesktopState& s = gVirtualDesktop;
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        SetLabel(dialog, ID_SWITCH, kSwitchString);
        SetLabel(dialog, ID_GROUP, kResolutionString);
        s.nIndexAtOpen = s.nVisibleIndex = ReadVisibleResolution();
        s.bSwitchOn = s.nVisibleIndex != -1;
        SetUpVisibleSlider(dialog);
        gPageWindows[PAGE_VDESK] = dialog;
        return TRUE;
    case WM_PAINT:
        Paint(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        switch (header->code) {
        case PSN_SETACTIVE:
            gnActivePageKind = PAGE_VDESK;
            FollowWidthClass(dialog);
            return TRUE;
        case PSN_APPLY:
            // The class may have changed since activation; this cuts the index to it before the
            // write.
            FollowWidthClass(dialog);
            WriteVisibleResolution(s.bSwitchOn ? s.nVisibleIndex : -1);
            return TRUE;
        case PSN_RESET:
            // Apply leaves nIndexAtOpen alone, so Cancel also undoes an earlier Apply.
            WriteVisibleResolution(s.nIndexAtOpen);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DISPLAYCHANGE:
        // Drops an index left from the old mode, so that it is not compared with the new class.
        if (!s.bSwitchOn) s.nVisibleIndex = -1;
        SetUpVisibleSlider(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != ID_SWITCH) return FALSE;
        s.bSwitchOn = IsDlgButtonChecked(dialog, ID_SWITCH) == BST_CHECKED;
        EnableWindow(GetDlgItem(dialog, ID_TRACKBAR), s.bSwitchOn ? TRUE : FALSE);
        Changed(dialog);
        return TRUE;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, ID_TRACKBAR)) return FALSE;
        // Asked of the control because wParam carries a position only for thumb messages, not for
        // keys or page clicks.
        s.nVisibleIndex = int(Trackbar(dialog, TBM_GETPOS));
        UpdateVisibleLabel(dialog);
        Changed(dialog);
        return TRUE;
    case WM_DESTROY:
        // Cleared only if the entry is still this dialog, so another window registered since then
        // keeps its place.
        if (gPageWindows[PAGE_VDESK] == dialog) gPageWindows[PAGE_VDESK] = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
