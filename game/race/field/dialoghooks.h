// The race's hooks into the presentation's dialogs, which sit above the race and register the table
// at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

// The pause menu's pages as the race sees them.
constexpr int32_t kPausePageMain = 0;
constexpr int32_t kPausePageOptions = 1;
constexpr int32_t kPausePageQuitQuestion = 2;
constexpr int32_t kPausePageRaceAgain = 3;
constexpr int32_t kPausePageValue = 4; // no item leads to it
constexpr int32_t kPausePageFocusLost = 5;

// What the race calls of the pause menu and the end-of-round dialog.
struct DialogServiceHooks {
    int32_t (*GetPauseQuit)();
    void (*ClearPauseQuit)();
    int32_t (*GetPausePage)();
    void (*RequestPause)(int32_t page, int32_t controller, int32_t allowEscape);
    void (*ApplyPauseRequest)();
    void (*OpenPauseMenu)(int32_t page, int32_t controller, int32_t allowEscape);
    void (*RunPauseMenu)();
    void (*ResumeRace)();
    void (*DrawPauseMenu)();
    void (*RunStageEndDialog)();
    void (*ReadRaceDialogInput)();
    // What closing the pause menu restores: the race state and the phase.
    void (*SetPauseRestore)(int16_t dataState, int16_t phase);
};

void SetDialogServiceHooks(const DialogServiceHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const DialogServiceHooks& DialogService();
