// The virtual desktop page (template 103): a visible resolution smaller than the desktop for a
// panning display, chosen on a trackbar from 640 x 480 up to the current width class and kept in
// kelvor.ini [Vistrel] VisibleResolution (extrapages.h); a switch turns it off. The preview shows
// the part of the desktop picture the visible resolution would show, enlarged into the monitor.
#pragma once
#include <cstdint>

#include "platform/shell.h"

struct VirtualDesktopState {
    int32_t nIndexAtOpen;  // VisibleResolutionNames index read when the page opened, -1 none
    int32_t nVisibleIndex; // the current one, -1 none
    int32_t bSwitchOn;
    int32_t nWidthClass; // last seen, a class above 5 counted as 0
};
extern VirtualDesktopState gVirtualDesktop;

INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetUpVisibleSlider(HWND dialog);
void UpdateVisibleLabel(HWND dialog); // string 578, a blank and the trackbar position's name
// Bitmap 199's top-left part, its size times visible width / current width (truncated) when the
// switch is on, stretched onto the bitmap's own size 7 pixels into frame 1117.
void DrawVisiblePreview(HWND dialog);
