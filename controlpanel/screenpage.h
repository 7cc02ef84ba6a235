// The screen-control page (template 102): the refresh rate of the current mode from the rates the
// display driver offers, the override of the monitor's recommendation, and the picture's position
// nudged through the CRT controller's retrace registers (ports 0x3D4/0x3D5), at most five steps
// each way since the last reset. Rates and centering are stored per mode in the driver key; the
// driver is told by SM and SC to apply them. The state below is shared by every instance of the
// page in the process.
#pragma once
#include <cstdint>

#include "platform/shell.h"

// CRT controller registers 04 (horizontal retrace start), 05 (horizontal retrace end), 07
// (overflow), 10 (vertical retrace start, low 8 bits) and 11 (vertical retrace end).
struct CrtcSnapshot {
    int32_t nHorzRetraceStart;
    int32_t nHorzRetraceEnd;
    int32_t nOverflow;
    int32_t nVertRetraceStart;
    int32_t nVertRetraceEnd;
};
extern CrtcSnapshot gCrtc;

struct ScreenControlState {
    int32_t bCenteringUnchanged = 1; // no step since activation or the last reset
    int32_t bNoStoredDeleted = 1;    // 0 while the reset button has deleted a value Cancel puts back
    int32_t bRefreshCapped = 0;      // the list forced a lower rate; nRefreshBeforeCap was in force
    int32_t nRefreshBeforeCap = 0;
    int32_t bModeChanged = 0; // a display change arrived while the page existed; never cleared
    int32_t bOverrideAtOpen = 0;
    int32_t nUpSteps = 0, nDownSteps = 0, nLeftSteps = 0, nRightSteps = 0;
};
extern ScreenControlState gScreenControl;

constexpr int kMaxCenteringSteps = 5;

INT_PTR ScreenControlProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetScreenControlLabels(HWND dialog);

// Refresh rates.
void FillRefreshCombo(HWND dialog);
void ApplyRefreshRate(HWND dialog);
void WriteCurrentRefreshRate(int32_t rate);
int32_t ReadCurrentRefreshRate();

// Centering.
void SaveCrtcRegisters();
void RestoreCrtcRegisters();
void NudgeVerticalRetrace(int up);
void NudgeHorizontalRetrace(int left);
void LoadStoredCentering();
void StoreCentering();
void ResetStoredCentering();
void RewriteStoredCentering();
// A stored CRTC Registers text: exactly five hexadecimal numbers of at most 0xFF (04, 05, 07, 10,
// 11), each after the first behind one separator that is neither blank nor a hexadecimal digit;
// blanks may stand around them. 0, with the snapshot untouched, for anything else.
int ParseStoredCentering(const char* text, CrtcSnapshot* out);
