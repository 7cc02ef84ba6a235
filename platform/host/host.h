// The host backends behind the stand-ins: `null` (headless) and `sdl` (an SDL2 window), both
// compiled in and chosen at the first use by PLATFORM_VIDEO (`sdl` or `null`; when unset, `sdl` if
// DISPLAY or WAYLAND_DISPLAY is set, else `null`). An sdl backend that cannot start falls back to null.
#pragma once
#include <cstdint>

struct SDL_Window;

enum class HostBackend { Null, Sdl };

// The backend in use (started at the first call); the one the environment asks for.
HostBackend HostActiveBackend();
HostBackend HostRequestedBackend();

// What the host reports; the window layer turns it into window messages.
enum class HostEventKind { None, FocusGained, FocusLost, Exposed, Close, KeyDown, KeyUp };

struct HostEvent {
    HostEventKind kind;
    int32_t virtualKey; // KeyDown/KeyUp: the sided code for Shift, Ctrl and Alt (0xA0-0xA5)
    int32_t repeat;     // KeyDown: the key was already down
    int32_t scanCode;
};

// Lets the window layer take every waiting host event now: keys reach the key tables at once,
// focus changes become WM_ACTIVATEAPP at the program's next look at its queue. For stand-ins that
// wait without the message queue; events are not to be taken with HostPollEvent outside the window layer.
void HostPumpEvents();

// 1 and the next event when one waits; 0 otherwise (the window layer's own reading).
int HostPollEvent(HostEvent* event);
// Waits at most `milliseconds` for an event to arrive (it is then taken with HostPollEvent).
void HostWaitForEvent(uint32_t milliseconds);

// The one host window: created hidden for the program's first top-level window, full screen on the
// desktop when shown. 1 on success; the null backend always succeeds.
int HostCreateWindow(const char* caption, int width, int height);
void HostShowWindow(int show);
void HostDestroyWindow();
// The SDL window while the sdl backend has one, else null: for the display stand-in.
SDL_Window* HostSdlWindow();

// The desktop size: the sdl backend's display mode, 640x480 headless.
void HostScreenSize(int* width, int* height);
void HostShowCursor(int show);

// Shows a message box of the given MB_ type and answers the IDxx of the button clicked, or 0 when
// no box can be shown (the null backend never shows one).
int HostMessageBox(const char* title, const char* text, unsigned type, int defaultAnswer);

// A trace line to PLATFORM_LOG (a file the line is added to, or `-` for standard error); nothing
// when it is unset. OutputDebugStringA writes through it, so the host needs no window layer to trace.
void HostTrace(const char* text);

// Tests choose the backend before the first use; after HostShutdown the environment is read again.
void HostSelectBackend(HostBackend backend);
void HostShutdown();
