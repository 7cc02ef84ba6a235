// The live input (PLATFORM_INPUT_LIVE), read here from a file: any bytes arrive in any pieces; every
// event they give comes out in frame order as a key the window layer can take.
#include "fuzz/harness.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "platform/win32/runlimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = FuzzFolder("livescript") + "/input.txt";
    static const int once = (setenv("PLATFORM_INPUT_LIVE", file.c_str(), 1), 0);
    (void)once;
    FuzzPut(file, data, size);
    PlatformTestResetRun();
    PlatformTestClockSetVirtual(1, 0);
    PlatformFramePresented();
    int taken = 0, key = 0, down = 0;
    while (PlatformTakeScriptedKey(&key, &down)) {
        FUZZ_CHECK(key >= 0 && key <= 255);
        ++taken;
    }
    int keys = 0, joysticks = 0, rejected = 0;
    PlatformTestScriptCounts(&keys, &joysticks, &rejected);
    FUZZ_CHECK(taken <= keys);
    PlatformTestResetRun();
    PlatformTestClockSetVirtual(0, 0);
    return 0;
}
