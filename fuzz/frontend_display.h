// The front end's display for the targets that feed its packs: one driver with the 640x480 8-bit
// mode, opened 2D as the front-end start opens it, and everything put back after each input.
#pragma once
#include "fuzz/display_machine.h"

inline void OpenFuzzFrontEndDisplay() {
    FuzzOpenDisplayMachine({640, 480, 8, 0, DISPLAY_2D_ONLY});
}

inline void CloseFuzzFrontEndDisplay() {
    UnwindAllCleanups();
    ResetDisplayModule();
    PlatformDDrawReset();
    FuzzCheckGameClean();
}
