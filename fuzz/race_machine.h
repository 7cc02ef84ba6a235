// The race's display for targets that make surfaces, textures or models: a 16-bit display (320x240
// unless the target asks for another mode) on a 3D card's hardware device, on the DirectDraw and
// Direct3D stand-ins, with a scene root. Opened for each input and unwound after it, so every input
// starts from the same machine.
#pragma once
#include "fuzz/display_machine.h"
#include "fuzz/harness.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderersetup.h"
#include "game/engine/render/scene.h"
#include "game/race/session/shellhooks.h"
#include "platform/testing.h"

// 1 when the machine is open; 0 when the display would not open (a fault of the harness).
inline int FuzzOpenRace(const char* target, uint32_t heapBytes,
                        const FuzzDisplayMode& mode = {320, 240, 16, 1, 0}) {
    FuzzGameSetUp(target, heapBytes);
    static const int trig = (BuildTrigTables(), 0);
    (void)trig;
    FuzzOpenDisplayMachine(mode);
    InitRenderer3D();
    if (!gpRender3DState || !gpRender3DState->pDevice2) FuzzFail("the renderer does not open");
    if (!CreateSceneRoot()) FuzzFail("no scene root");
    return 1;
}

// Hooks for a race the target drives itself: the window always has the focus; nothing else of the
// shell is called.
inline const RaceShellHooks* FuzzRaceShell() {
    static const RaceShellHooks hooks = [] {
        RaceShellHooks h{};
        h.PumpMessages = [] {};
        h.IsAppActive = [] { return int32_t{1}; };
        return h;
    }();
    return &hooks;
}

// Gives back everything the input and the machine took; then nothing may be left.
inline void FuzzCloseRace() {
    UnwindAllCleanups();
    ResetDisplayModule();
    PlatformDDrawReset();
    PlatformD3DReset();
    FuzzCheckNoHandles();
}
