// CONTROL.DAT: any file is taken whole or refused, and the table it leaves polls without harm.
#include "fuzz/harness.h"
#include "game/engine/input/controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("controltable", 1 << 20);
    FuzzPut(root + "/game/CONTROL.DAT", data, size);
    InitControls(4);
    int32_t loaded = 0;
    FuzzGuard([&] { loaded = LoadControlTable(); });
    // Only one direction is required: a load that reports success needs a file of exactly
    // kControlTableBytes, while a file of that size may still be refused.
    FUZZ_CHECK(loaded == 0 || size == kControlTableBytes);
    // These checks run whether or not the load succeeded, so a refused file must also leave every
    // kind and joystick id in range.
    for (int32_t i = 0; i < kControlEntries; i++) {
        const ControlEntry* e = GetControlEntry(i);
        int32_t k = e->nKind;
        FUZZ_CHECK(k == CONTROL_NONE || k == CONTROL_DIGITAL_JOYSTICK || k == CONTROL_KEYBOARD ||
                   k == CONTROL_ANALOGUE_JOYSTICK || k == CONTROL_ANALOGUE_OTHER);
        FUZZ_CHECK(e->nJoystickId >= -1 && e->nJoystickId <= 15);
    }
    PollAllControls();
    FuzzCheckGameClean();
    return 0;
}
