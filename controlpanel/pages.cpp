#include "controlpanel/pages.h"

#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"

namespace {

// The part every page shares: its window while it lives, and the active kind on PSN_SETACTIVE.
INT_PTR SheetPart(int kind, HWND dialog, UINT message, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        gPageWindows[kind] = dialog;
        return TRUE;
    case WM_DESTROY:
        if (gPageWindows[kind] == dialog) gPageWindows[kind] = nullptr;
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == PSN_SETACTIVE) gnActivePageKind = kind;
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    return SheetPart(PAGE_GAMMA, dialog, message, lParam);
}

INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    return SheetPart(PAGE_CHROMA, dialog, message, lParam);
}

INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    return SheetPart(PAGE_VDESK, dialog, message, lParam);
}

void ReloadGammaState() {
    int32_t chroma = gChromaEnabled;
    ReadGammaChromaState(&gGammaEnabled, &chroma);
}

void ReloadChromaState() {
    int32_t gamma = gGammaEnabled;
    ReadGammaChromaState(&gamma, &gChromaEnabled);
}
