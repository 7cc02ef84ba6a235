// The information page (template 101): the driver's and program's versions, the colour depth, the
// resolution, the card with its memory, BIOS and manufacturer, the gamma and chroma switches and the
// refresh rate, with the board logo keyed on white at control 1136. Every value is asked again on
// every paint, activation and display change; the page keeps nothing but its window.
#pragma once
#include "platform/shell.h"

INT_PTR InfoPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetInfoPageLabels(HWND dialog);
void FillInfoPage(HWND dialog);

// The memory size the driver reports that has no text of its own: "%u KB." of its size.
constexpr UINT kMemoryKilobytesString = 24;
