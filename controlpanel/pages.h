// The dialog procedures of the page table. The information and screen-control pages take part in
// the sheet (they record their windows and the active page); what they show is yet to come. The
// gamma, chroma, virtual-desktop and acceleration pages are never created.
#pragma once
#include "platform/shell.h"

INT_PTR InfoPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ScreenControlProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AccelerationPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The outside gamma tool changed its settings: the switches are read again.
void ReloadGammaState();
void ReloadChromaState();
