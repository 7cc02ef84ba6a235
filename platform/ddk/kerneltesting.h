// Test controls of the driver-kit stand-in's kernel calls: the selectors, the heaps, the screen and the
// virtual clock. Tests reach them through platform/ddk/testing.h.
#pragma once
#include "platform/win32/types.h"

#include <string>
#include <vector>

// Selectors for MapSLFix: a new selector over [base, base + limit]; 0 when the table is full.
WORD DdkAllocSelector(void* base, DWORD limit);
void DdkFreeSelector(WORD selector);

// The driver heaps: HeapCreate fails while creation failure is set; the n-th allocation from now fails
// when failAfter is n (0: never). Counts are over every heap.
void DdkHeapFailCreate(int fail);
void DdkHeapFailAfter(int allocations);
int DdkHeapLiveBlocks();
int DdkHeapCreateCalls();

// The screen GDI reports.
void DdkSetScreen(int width, int height, int bitsPerPixel);
int DdkThreadCallsDisabled(); // DisableThreadLibraryCalls calls so far

// The virtual clock in performance-counter ticks; each reading of the counter or of the beam moves it
// on by a small step.
uint64_t DdkClockTicks();
uint64_t DdkClockRead(); // moves the clock on one step and answers it
void DdkClockAdvance(uint64_t ticks);

// The counter readings QueryPerformanceCounter answered since the last clear, in order.
const std::vector<uint64_t>& DdkCounterReadings();
void DdkClearCounterReadings();
// Every priority class set, in order, and the debug text written so far.
const std::vector<DWORD>& DdkPriorityLog();
const std::string& DdkDebugText();
void DdkClearDebugText();

// The stand-in as a new process finds it: no selectors, no failures set, the counts, the clock and the
// logs at zero, the 640x480 16-bit screen, normal priority. Heaps stay with whoever made them until
// HeapDestroy, so the live-block count goes on counting theirs.
void DdkResetKernel();
