// The race's hooks into the program's shell, which sits above the race and registers the table at
// start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

// What the race calls of the program's shell: the way back to the front end, the focus callbacks,
// the frame pacing and the window messages.
struct RaceShellHooks {
    void (*ReturnToFrontEnd)();
    void (*SetFrontEndInitialised)(int32_t ready);
    void (*SetActivateHandler)(void (*handler)());
    void (*SetDeactivateHandler)(void (*handler)());
    void (*SetFramePeriod)(int32_t a, int32_t b);
    void (*WaitFrame)();
    void (*PumpMessages)();      // every waiting window message
    int32_t (*IsAppActive)();    // the window has the focus
    int32_t (*WaitForMessage)(); // waits for one message and dispatches it; 0 when the program quits
};

void SetRaceShellHooks(const RaceShellHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const RaceShellHooks& Shell();
