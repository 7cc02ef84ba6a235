// The run's limits and scripted keys as the window layer asks for them (run.cpp).
#pragma once
#include <cstdint>

// 1 once PLATFORM_SECONDS or PLATFORM_FRAMES has run out.
int PlatformRunLimitReached();
// The next scripted key event that is due now.
int PlatformTakeScriptedKey(int* virtualKey, int* down);
// The clock reading at which the next scripted event or limit falls due; 0 when none is known.
int PlatformNextRunDeadline(uint64_t* counts);
