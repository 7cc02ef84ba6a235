// Test controls of the WinMM stand-in: the attached joysticks, their positions and failures, and the
// number of wave-out devices.
#pragma once
#include <cstdint>

// Attaches (buttons > 0) or detaches (buttons 0) joystick `number` as a test device, centred.
void PlatformTestSetJoystick(int number, int buttons, int forceFeedback);
// Moves a test or scripted joystick: axes 0-65535, bit n of buttons for button n + 1.
void PlatformTestSetJoystickPosition(int number, uint32_t x, uint32_t y, uint32_t buttons);
// While set, position reads (failReads) or capability queries (failCaps) of the joystick fail.
void PlatformTestFailJoystick(int number, int failReads, int failCaps);
// Forgets every joystick and setting (the script's joysticks come back at the next use).
void PlatformTestResetJoysticks();
// The count waveOutGetNumDevs answers (-1: the backend's own).
void PlatformTestSetWaveOutDevices(int count);

// The MCI commands sent, in order (the first 256 kept): device, message, flags and result, with what
// each carried: the element or type name (open), the window and show state (window), the rectangle
// (put).
#include "platform/winmm.h"
struct PlatformMciCommand {
    MCIDEVICEID device;
    UINT message;
    DWORD flags;
    MCIERROR result;
    char name[128];
    HWND window;
    int show;
    RECT rect;
};
int PlatformTestMciCommandCount();
const PlatformMciCommand* PlatformTestMciCommand(int index); // null outside the record
// The index of the first command of the message at or after from, or -1.
int PlatformTestMciFind(UINT message, int from = 0);
void PlatformTestClearMciCommands();
// Devices open now; closes them all and forgets the record.
int PlatformTestMciOpenDevices();
void PlatformTestResetMci();
