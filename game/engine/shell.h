// The application shell: the program entry, the game window and its procedure, the message loop, the
// main tick that runs a front-end or a race frame, the idle and attract timers, and frame pacing.
#pragma once
#include <cstdint>

#include "platform/win32/types.h"

extern HINSTANCE gInstance;
extern HWND gMainWindow;
