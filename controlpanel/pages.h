// The dialog procedures of the page table that have no module of their own yet (the information
// page has, in infopage.h). The screen-control page takes part in the sheet (it records its window
// and the active page); what it shows is yet to come. The gamma, chroma, virtual-desktop and
// acceleration pages are never created.
#pragma once
#include "platform/shell.h"

INT_PTR ScreenControlProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AccelerationPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The outside gamma tool changed its settings: the switches are read again.
void ReloadGammaState();
void ReloadChromaState();
