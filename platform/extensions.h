// What the programs take from the platform beyond the Windows calls: the C runtime of the original
// platform (crt::, its random numbers and clock) and the names-to-paths helpers (PlatformResolvePath,
// PlatformNameStaysInside) for names read from data.
#pragma once
#include "platform/win32/paths.h"
#include "platform/win32/runtime.h"
