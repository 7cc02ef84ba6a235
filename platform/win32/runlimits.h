// The run's limits and scripted keys as the window layer asks for them (run.cpp).
#pragma once
#include <cstdint>

// 1 once PLATFORM_SECONDS or PLATFORM_FRAMES has run out, or a held run's standard input has ended.
int PlatformRunLimitReached();
// The first top-level window holds its single-instance lock: a held run says "ready".
void PlatformRunWindowLocked();
// The next scripted key event that is due now.
int PlatformTakeScriptedKey(int* virtualKey, int* down);
// The clock reading, still to come, at which the next scripted event or limit falls due; 0 when none.
int PlatformNextRunDeadline(uint64_t* counts);
