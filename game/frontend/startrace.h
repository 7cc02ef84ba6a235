// The hand-over from the front end to the race, the title, hold and quit-question screens that no
// flow leads to, the cleared back buffer, and the front end's millisecond waits.
#pragma once
#include <cstdint>

struct GameInfo;

constexpr char kTitleText[] = "VEXALINE";
constexpr int32_t kTitleY = 100;

// StartRaceScreen and QuitScreen are declared with the front end's services (frontend.h).
int32_t RunTitleScreen(GameInfo* info);
int32_t HoldScreen(GameInfo* info);
int32_t RunQuitQuestion(GameInfo* info);
// Fills the display's back buffer with colour 0.
void ClearBackBuffer();
// Waits n milliseconds of the tick counter, pumping messages a front-end frame at a time; the
// second ends early while a key or control is held. Both end at a pending quit.
void WaitMs(int32_t n);
void WaitMsOrKey(int32_t n);

// Puts the title's pen back (BeginFrontEnd).
void ResetTitleScreens();
