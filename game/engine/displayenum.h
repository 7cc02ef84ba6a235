// Display enumeration and device capabilities.
#pragma once
#include <cstdint>

// Whole mebibytes of total physical memory (GlobalMemoryStatus) plus 1.
int32_t GetPhysicalMemoryMB();
