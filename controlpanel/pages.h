// The dialog procedure of the page table that has no module of its own yet: the virtual-desktop
// page, which is never created (the others are in infopage.h, screenpage.h, gammapages.h and
// extrapages.h).
#pragma once
#include "platform/shell.h"

INT_PTR VirtualDesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
