// The key tables behind GetAsyncKeyState and GetKeyState, as the window layer feeds them.
#pragma once
#include <cstdint>

// A key went down or up on the host or in the script: the asynchronous table changes now. Sided
// Shift, Ctrl and Alt codes also move the generic code, which is down while either side is.
// Answers the code the key message carries (the generic one for the sided keys).
int KeyboardHostKey(int virtualKey, int down);
// 1 while the key is down now, without the side effects of GetAsyncKeyState.
int KeyboardIsDown(int virtualKey);
// The program took a key message: the keyboard state follows it (a key down toggles the key).
void KeyboardMessageTaken(unsigned message, uintptr_t wParam);
// The code of a key name as scripts write it ("RETURN", "VK_ESCAPE", "lshift", "A", "7", "0x41"); -1 if
// unknown.
int KeyboardCodeOfName(const char* name);
// Forgets every key: for tests.
void KeyboardReset();

// Provided by the window layer: look at the host's input now; a synthesised key event.
void PlatformPumpHostInput();
void PlatformPostKeyMessage(int virtualKey, int down, int scanCode);
// A service that runs each time the window layer looks at its input (the sound output mixes there, so
// sound plays on while the program only pumps messages); one hook, null to remove.
void PlatformSetPumpHook(void (*hook)());
// A player that runs beside it (the MCI film player): pump runs at each look at the input after the
// pump hook, and nextDue answers 1 and the clock reading at which it next has something to do, so a
// wait for messages ends there (on the virtual clock, time jumps to it). Null to remove.
void PlatformSetPlaybackHook(void (*pump)(), int (*nextDue)(uint64_t* counts));
// The network's service (the DirectPlay stand-in): runs at each look at the input, and nextDue, when it
// answers 1, gives the clock reading of its next delivery, where a wait for messages ends. Null to remove.
void PlatformSetNetworkHook(void (*service)(), int (*nextDue)(uint64_t* counts));
// Posts WM_ACTIVATEAPP (active) to every top-level window, as a return from another program would.
void PlatformPostAppActivation(int active);
