// The dialog procedures of the page table that have no module of their own yet (the information
// and screen-control pages have, in infopage.h and screenpage.h; the acceleration page in
// extrapages.h). The gamma, chroma and virtual-desktop pages are never created.
#pragma once
#include "platform/shell.h"

INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The outside gamma tool changed its settings: the switches are read again.
void ReloadGammaState();
void ReloadChromaState();
