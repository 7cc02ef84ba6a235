// The headless backend: no window system. Input comes from the scripted input of the window layer.
#include "platform/host/backends.h"

#include <ctime>

namespace {

// No code here writes these fields, so ScreenSize answers 640x480 throughout.
struct NullState {
    int screenWidth = 640;
    int screenHeight = 480;
};
NullState gNull;

int Start() {
    return 1;
}
void Stop() {}
int PollEvent(HostEvent*) {
    return 0;
}
void WaitForEvent(uint32_t milliseconds) {
    // nanosleep refuses a nanosecond part of a billion or more, hence the split: 1500 ms becomes 1
    // s and 500000000 ns.
    timespec ts{static_cast<time_t>(milliseconds / 1000u),
                static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal ends the sleep early and the rest is not slept.
    nanosleep(&ts, nullptr);
}
int CreateWindow(const char*, int, int) {
    return 1;
}
void ShowWindow(int) {}
void DestroyWindow() {}
SDL_Window* Window() {
    return nullptr;
}
void ScreenSize(int* width, int* height) {
    *width = gNull.screenWidth;
    *height = gNull.screenHeight;
}
void ShowCursor(int) {}
int MessageBox(const char*, const char*, unsigned, int) {
    return 0;
}

} // namespace

const HostOps& NullHostOps() {
    // Filled by position, so the order must follow the fields of HostOps.
    static const HostOps kOps = {Start,         Stop,   PollEvent,  WaitForEvent, CreateWindow, ShowWindow,
                                 DestroyWindow, Window, ScreenSize, ShowCursor,   MessageBox};
    return kOps;
}
