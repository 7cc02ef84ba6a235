/*
 * Routes each window, event, screen and message-box call to one of two backends, SDL or headless,
 * through a table of function pointers. The first call that needs the table settles the choice and
 * starts the backend, falling back to headless if SDL does not start. The state lives in gHost
 * until HostShutdown clears it, after which the next call chooses and starts again. Logging stands
 * apart and works without a backend.
 */
#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/backends.h"

namespace {

struct HostState {
    int chosen;
    int started;
    HostBackend backend;
    const HostOps* ops;
};
HostState gHost;

} // namespace

HostBackend HostRequestedBackend() {
    const char* video = std::getenv("PLATFORM_VIDEO");
    if (video && std::strcmp(video, "sdl") == 0) return HostBackend::Sdl;
    if (video && std::strcmp(video, "null") == 0) return HostBackend::Null;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display. Any other PLATFORM_VIDEO value also
    // ends up here.
    return (x && *x) || (wayland && *wayland) ? HostBackend::Sdl : HostBackend::Null;
}

namespace {

const HostOps& Ops() {
    if (!gHost.chosen) {
        gHost.backend = HostRequestedBackend();
        gHost.chosen = 1;
    }
    if (!gHost.started) {
        // Marked as started, with the headless table in place, before SDL starts: a host call made
        // from inside that start gets this table instead of starting again.
        gHost.started = 1;
        gHost.ops = &NullHostOps();
        if (gHost.backend == HostBackend::Sdl) {
            if (SdlHostOps().start()) {
                gHost.ops = &SdlHostOps();
            } else {
                HostTrace("host: the SDL video backend did not start; running headless\n");
                gHost.backend = HostBackend::Null;
            }
        }
        // Tested afresh rather than as an else, so that it also covers the fallback just above.
        if (gHost.backend == HostBackend::Null) gHost.ops->start();
    }
    return *gHost.ops;
}

} // namespace

HostBackend HostActiveBackend() {
    // Run for its effect: the fallback may change the backend, so the answer is settled only after
    // the start.
    Ops();
    return gHost.backend;
}

int HostPollEvent(HostEvent* event) {
    if (!event) return 0;
    *event = HostEvent{};
    return Ops().pollEvent(event);
}
void HostWaitForEvent(uint32_t milliseconds) {
    Ops().waitForEvent(milliseconds);
}
int HostCreateWindow(const char* caption, int width, int height) {
    return Ops().createWindow(caption ? caption : "", width, height);
}
void HostShowWindow(int show) {
    Ops().showWindow(show);
}
void HostDestroyWindow() {
    Ops().destroyWindow();
}
SDL_Window* HostSdlWindow() {
    return Ops().sdlWindow();
}
void HostScreenSize(int* width, int* height) {
    // These sizes stand if the backend writes nothing.
    int w = 640, h = 480;
    Ops().screenSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}
void HostShowCursor(int show) {
    Ops().showCursor(show);
}
int HostMessageBox(const char* title, const char* text, unsigned type, int defaultAnswer) {
    return Ops().messageBox(title ? title : "", text ? text : "", type, defaultAnswer);
}

void HostSelectBackend(HostBackend backend) {
    // Must come first, because shutting down clears the chosen mark set below.
    HostShutdown();
    gHost.backend = backend;
    gHost.chosen = 1;
}

void HostShutdown() {
    if (gHost.started && gHost.ops) gHost.ops->stop();
    gHost.started = 0;
    // Forgets a selected backend too, so the next start reads the environment again.
    gHost.chosen = 0;
    gHost.ops = nullptr;
}

void HostTrace(const char* text) {
    if (!text) return;
    const char* log = std::getenv("PLATFORM_LOG");
    if (!log || !*log) return;
    if (std::strcmp(log, "-") == 0) {
        std::fputs(text, stderr);
        return;
    }
    // Opened and closed on each call, so every line is handed to the system at once; if the file
    // cannot be opened the text is dropped.
    if (FILE* f = std::fopen(log, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}
