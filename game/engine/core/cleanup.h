// The clean-up stack and the two error boxes. Every component that takes a resource pushes one release
// function the first time it initialises; shutdown, the fatal error and leaving exclusive display mode
// unwind the stack newest first. The boxes learn their owner window and the colours to show them in
// from the display, through hooks it registers.
#pragma once
#include <cstdint>

#include "platform/win32.h"

typedef int32_t (*CleanupFunction)();

constexpr int32_t kCleanupSlots = 64;

// The level of the function: its old level when it is already pushed, -1 for null or a full stack.
int32_t PushCleanup(CleanupFunction release, int32_t spare = 0);
// Calls and removes every function at or above level, newest first; the count is shortened before
// each call, so a push from inside a release takes the freed slot.
void UnwindCleanups(int32_t level);
void UnwindAllCleanups();
int32_t GetCleanupCount();

// Unwinds everything, shows the message titled "Run-Time Error!" and ends the process with 1.
[[noreturn]] void ReportFatal(const char* message);
// Asks whether to quit; Yes unwinds everything and ends the process with 1, No returns.
int32_t ReportWarning(const char* message);

// What the boxes need of the display. Any member may be null: no owner, no colour change.
struct ErrorBoxHooks {
    HWND (*pOwnerWindow)();
    // Around the warning box: the box colours are put in and, when the game goes on, taken out again.
    void (*pShowBoxColours)();
    void (*pHideBoxColours)();
};
void SetErrorBoxHooks(const ErrorBoxHooks& hooks);
