// The input script (PLATFORM_INPUT): any text loads; every event it gives comes out in frame order as
// a key the window layer can take.
#include "fuzz/harness.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/runlimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = FuzzFolder("script") + "/input.txt";
    static const int once = (setenv("PLATFORM_INPUT", file.c_str(), 1), 0);
    (void)once;
    FuzzPut(file, data, size);
    PlatformTestResetRun();
    PlatformTestClockSetVirtual(1, 0);
    // Past the last frame a script can name, so every event is due.
    PlatformTestClockJump((uint64_t(0xFFFFFFFF) + 1) * kPlatformCounterFrequency / 25 + 1);
    int keys = 0, joysticks = 0, rejected = 0;
    PlatformTestScriptCounts(&keys, &joysticks, &rejected);
    int taken = 0, key = 0, down = 0;
    while (PlatformTakeScriptedKey(&key, &down)) {
        FUZZ_CHECK(key >= 0 && key <= 255);
        ++taken;
    }
    FUZZ_CHECK(taken == keys);
    PlatformTestClockSetVirtual(0, 0);
    return 0;
}
