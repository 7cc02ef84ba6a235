// Pages the extension offers in its page table but never creates, and what the virtual desktop keeps:
// the visible resolution, by width class, in kelvor.ini. The hardware-acceleration page
// (template 105), whose thirteen boxes switch drawing functions of the display driver off through
// the driver key's "HW Acceleration Settings", and the cursor-colour page (template 104), three
// colour bars whose values are kept nowhere. The value names come from the string table, since
// they name registry values.
#pragma once
#include "platform/shell.h"

// Names of the visible resolutions by width class (640 wide first).
constexpr int kVisibleResolutionCount = 6;
extern const char* const VisibleResolutionNames[kVisibleResolutionCount];
extern const int kVisibleResolutionWidths[kVisibleResolutionCount];
int ReadVisibleResolution();           // the stored name's index, in any letter case; -1 for none
int WriteVisibleResolution(int index); // the index's name; the empty text for -1 (or no index)

INT_PTR AccelerationPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetAccelerationLabels(HWND dialog);
void ReadAccelerationSwitches(HWND dialog);  // 1 checked; 0, missing or another number unchecked
void WriteAccelerationSwitches(HWND dialog); // "%d" of each box

constexpr int kAccelerationSwitchCount = 13;
struct AccelerationSwitch {
    int control;
    UINT valueName, label; // strings
};
extern const AccelerationSwitch kAccelerationSwitches[kAccelerationSwitchCount];

// Bars 0, 1 and 2 at (80, 99 + 50 x id), 200 x 20 pixels, 0 to 255, made when the page opens.
INT_PTR CursorColorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
constexpr int kCursorBarCount = 3;
constexpr int kCursorBarStart = 200;
