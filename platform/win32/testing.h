// Test controls of the win32 layer: the clock, the run's limits and script, windows, memory.
#pragma once
#include <cstdint>

#include "platform/host/host.h"

// Message boxes and beeps, as they happened (the first 256 of each). A script of answers stands in
// for PLATFORM_MSGBOX, in its form, until it is set to null.
struct PlatformMessageBoxRecord {
    char text[512];
    char caption[128];
    unsigned type;
    int answer;
};
struct PlatformBeepRecord {
    int message; // 0 Beep (frequency, duration), 1 MessageBeep (type)
    unsigned long first, second;
};
void PlatformTestScriptMessageBoxes(const char* answers);
int PlatformTestMessageBoxCount();
const PlatformMessageBoxRecord* PlatformTestMessageBoxes();
int PlatformTestBeepCount();
const PlatformBeepRecord* PlatformTestBeeps();
void PlatformTestClearBoxesAndBeeps();

// The clock: switch to the virtual clock at `start` counts (or back to the real one), set the
// advance of every reading, jump ahead.
void PlatformTestClockSetVirtual(int isVirtual, uint64_t start);
void PlatformTestClockSetStep(uint64_t step);
void PlatformTestClockJump(uint64_t counts);
// The calendar time crt::time answers, in seconds (0: the host's).
void PlatformTestSetCalendarTime(int64_t seconds);

// The run: forget limits, script and presented frames; the environment is read again at next use.
void PlatformTestResetRun();
void PlatformTestScriptCounts(int* keys, int* joysticks, int* rejected);
// Input that answers the run as it goes (a tool that steers a car, say): the hook is called once for
// each presented frame, at the first look at the script in that frame, and the keys it adds there are
// due at once, after the script's own events due by then: a script naming them at that frame runs the
// same.
void PlatformTestSetFrameInputHook(void (*hook)(uint32_t frame));
void PlatformTestAddScriptedKey(int virtualKey, int down);

// Windows: forget every window, class, message and key; make the next registrations or creations
// fail (1) or work (0); the screen size GetSystemMetrics answers (0, 0: the host's); what FindWindowA
// says about other processes (-1: ask the lock, 0: none runs, 1: one runs).
void PlatformTestResetWindows();
void PlatformTestFailRegisterClass(int fail);
void PlatformTestFailCreateWindow(int fail);
void PlatformTestSetScreenSize(int width, int height);
void PlatformTestSetOtherInstance(int state);
// An event as if the host reported it, taken at the next look at the queue.
void PlatformTestInjectHostEvent(const HostEvent& event);
int PlatformTestAppActive();
int PlatformTestCursorShown();
int PlatformTestQueuedMessages();
// Rests taken by PeekMessageA between empty polls of a tight loop since the last reset.
int PlatformTestPollRests();
// Hooks installed and not removed; calls of hook procedures (by the queue and by CallNextHookEx).
int PlatformTestLiveHookCount();
int PlatformTestHookCallCount();

// Memory: the physical memory GlobalMemoryStatus answers (0: the backend's own); after `skip` more
// allocations, the next `count` fail (-1: every one; 0: none).
void PlatformTestSetPhysicalMemory(uint64_t bytes);
void PlatformTestFailAllocations(int skip, int count);
