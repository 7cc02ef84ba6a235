/*
 * Turns the byte count that Windows reports into mebibytes: 134217728 bytes answer 129.
 */
#include "game/engine/displayenum.h"

#include "platform/win32.h"

int32_t GetPhysicalMemoryMB() {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return static_cast<int32_t>(uint64_t(status.dwTotalPhys) >> 20) + 1;
}
