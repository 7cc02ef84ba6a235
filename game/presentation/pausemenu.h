// The pause menu: freezes the race and, while open, runs in place of the race's update; the same
// machinery shows the race-again question and, on page 5, the hidden pause of a lost focus.
// Closing it outside link-up play moves every race timer on by the paused span.
#pragma once
#include <cstdint>

extern int16_t gRacePaused; // the menu is open and the race frozen
extern int32_t gPauseQuit;  // a quit was confirmed; the race frame leaves and clears it

constexpr int32_t kPauseHoldOff = 4;

void ResetPauseMenu();
// Queues an opening for the next frame; ApplyPauseRequest opens it.
void RequestPause(int32_t page, int32_t controller, int32_t allowEscape);
void ApplyPauseRequest();
void OpenPauseMenu(int32_t page, int32_t controller, int32_t allowEscape);
void RunPauseMenu();
void ResumeRace();
void DrawPauseMenu();
// What closing the menu restores: the race state and the phase.
void SetPauseRestore(int16_t dataState, int16_t phase);

int32_t GetPausePage();
int32_t GetPauseHoldOff();
int32_t GetRacePaused();
int32_t GetPauseQuit();
void ClearPauseQuit();
// The quit actions of the menu.
void ConfirmPauseQuit();
