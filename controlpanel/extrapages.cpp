/*
 * Matches the stored visible resolution with its name table and runs two dialog pages. The
 * acceleration page works from one table whose rows tie a check box to the string naming its
 * driver value and the string labelling it, so filling the page and applying it walk the same
 * rows. The boxes are filled once, at dialog creation, and written back on Apply. The
 * cursor-colour page creates its scroll bars itself and moves them as their messages arrive.
 */
#include "controlpanel/extrapages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"

const char* const VisibleResolutionNames[kVisibleResolutionCount] = {"640x480",  "800x600",   "1024x768",
                                                                     "1152x864", "1280x1024", "1600x1200"};
// Runs parallel to VisibleResolutionNames: entry 2 is 1024 here and "1024x768" there, so the two
// tables must change together.
const int kVisibleResolutionWidths[kVisibleResolutionCount] = {640, 800, 1024, 1152, 1280, 1600};

int ReadVisibleResolution() {
    char text[kRegTextSize] = {};
    ReadVisibleResolutionText(text, sizeof text);
    // The names hold a lower-case x and strcmp tells case apart, so the text is lowered first:
    // "1024X768" gives index 2. The cast keeps tolower defined for characters above 127.
    for (char* c = text; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    for (int i = 0; i < kVisibleResolutionCount; ++i)
        if (!std::strcmp(text, VisibleResolutionNames[i])) return i;
    return -1;
}

int WriteVisibleResolution(int index) {
    return WriteVisibleResolutionText(
        index >= 0 && index < kVisibleResolutionCount ? VisibleResolutionNames[index] : "");
}

// The last two rows break the run of consecutive ids, so a row cannot be computed from the first
// one.
const AccelerationSwitch kAccelerationSwitches[kAccelerationSwitchCount] = {
    {1082, 583, 564}, {1083, 584, 565}, {1084, 585, 566}, {1085, 586, 567}, {1086, 587, 568},
    {1087, 588, 569}, {1088, 589, 570}, {1089, 590, 571}, {1090, 591, 572}, {1091, 592, 573},
    {1092, 593, 574}, {1123, 610, 609}, {1124, 612, 611},
};

namespace {

constexpr int kGroupControl = 1094;
constexpr UINT kGroupString = 576;
constexpr int kLabelSize = 80;

constexpr int kBarLeft = 80, kBarTop = 99, kBarSpacing = 50, kBarWidth = 200, kBarHeight = 20;
constexpr int kBarMax = 255, kBarPage = 15;

int Clamp(int value) {
    return value < 0 ? 0 : value > kBarMax ? kBarMax : value;
}

// The loop index is both the bar's control id, passed in the menu argument as child windows
// require, and its row: the tops come out at 99, 149 and 199.
void MakeCursorBars(HWND dialog) {
    for (int id = 0; id < kCursorBarCount; ++id) {
        HWND bar = CreateWindowExA(
            0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE, kBarLeft, kBarTop + kBarSpacing * id, kBarWidth,
            kBarHeight, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), gModuleInstance, nullptr);
        // A bar that could not be created is skipped and the remaining ones are still made.
        if (!bar) continue;
        SetScrollRange(bar, SB_CTL, 0, kBarMax, TRUE);
        SetScrollPos(bar, SB_CTL, kCursorBarStart, TRUE);
    }
}

// A scroll bar control does not keep its new position by itself; without the SetScrollPos at the
// end the thumb would spring back. Codes not listed, such as the end of a scroll, leave the bar
// where it is.
void MoveCursorBar(HWND bar, int code, int thumb) {
    int at = GetScrollPos(bar, SB_CTL);
    switch (code) {
    case SB_LINELEFT:
        at = Clamp(at - 1);
        break;
    case SB_LINERIGHT:
        at = Clamp(at + 1);
        break;
    case SB_PAGELEFT:
        at -= kBarPage;
        break;
    case SB_PAGERIGHT:
        at += kBarPage;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        at = thumb;
        break;
    default:
        return;
    }
    SetScrollPos(bar, SB_CTL, at, TRUE);
}

// PSM_CHANGED tells the property sheet that this page holds unsaved changes, which enables its
// Apply button.
void Changed(HWND dialog) {
    SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

} // namespace

void SetAccelerationLabels(HWND dialog) {
    char label[kLabelSize];
    for (const AccelerationSwitch& s : kAccelerationSwitches) {
        LoadStringA(gModuleInstance, s.label, label, sizeof label);
        SetDlgItemTextA(dialog, s.control, label);
    }
    LoadStringA(gModuleInstance, kGroupString, label, sizeof label);
    SetDlgItemTextA(dialog, kGroupControl, label);
}

void ReadAccelerationSwitches(HWND dialog) {
    for (const AccelerationSwitch& s : kAccelerationSwitches) {
        char name[kLabelSize];
        LoadStringA(gModuleInstance, s.valueName, name, sizeof name);
        CheckDlgButton(dialog, s.control, UINT(ReadDriverInt(HW_ACCELERATION_SETTINGS, name)));
    }
}

void WriteAccelerationSwitches(HWND dialog) {
    for (const AccelerationSwitch& s : kAccelerationSwitches) {
        char name[kLabelSize], text[16];
        LoadStringA(gModuleInstance, s.valueName, name, sizeof name);
        std::snprintf(text, sizeof text, "%d", int(IsDlgButtonChecked(dialog, s.control)));
        WriteDriverValue(HW_ACCELERATION_SETTINGS, name, text);
    }
}

INT_PTR AccelerationPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        SetAccelerationLabels(dialog);
        ReadAccelerationSwitches(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        // Becoming active only records the page kind. The boxes are not read again, so ticks not
        // yet applied survive a switch between pages.
        if (header->code == PSN_SETACTIVE) {
            gnActivePageKind = PAGE_ACCEL;
            return TRUE;
        }
        if (header->code == PSN_APPLY) {
            WriteAccelerationSwitches(dialog);
            return TRUE;
        }
        return FALSE;
    }
    case WM_PAINT: {
        // BeginPaint and EndPaint validate the window. Since TRUE stops the default handling,
        // leaving them out would bring WM_PAINT back without end.
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

INT_PTR CursorColorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        MakeCursorBars(dialog);
        return TRUE;
    case WM_HSCROLL:
        // lParam holds the bar's handle when a scroll bar control sends the message, and is null
        // for a window's own scroll bar.
        if (lParam) MoveCursorBar(reinterpret_cast<HWND>(lParam), LOWORD(wParam), short(HIWORD(wParam)));
        return TRUE;
    case WM_COMMAND:
        Changed(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}
