/*
 * Keeps the page's window in gPageWindows while the dialog exists and records it as the active
 * kind on selection; clearing the entry only if it still holds this dialog protects a newer
 * window's entry.
 */
#include "controlpanel/pages.h"

#include "controlpanel/pagestate.h"

INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        gPageWindows[PAGE_VDESK] = dialog;
        return TRUE;
    case WM_DESTROY:
        if (gPageWindows[PAGE_VDESK] == dialog) gPageWindows[PAGE_VDESK] = nullptr;
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == PSN_SETACTIVE) gnActivePageKind = PAGE_VDESK;
        return FALSE;
    }
    default:
        return FALSE;
    }
}
