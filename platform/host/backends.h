// The calls each backend provides; host.cpp picks one table and forwards to it.
#pragma once
#include "platform/host/host.h"

struct HostOps {
    int (*start)();
    void (*stop)();
    int (*pollEvent)(HostEvent* event);
    void (*waitForEvent)(uint32_t milliseconds);
    int (*createWindow)(const char* caption, int width, int height);
    void (*showWindow)(int show);
    void (*destroyWindow)();
    SDL_Window* (*sdlWindow)();
    void (*screenSize)(int* width, int* height);
    void (*showCursor)(int show);
    int (*messageBox)(const char* title, const char* text, unsigned type, int defaultAnswer);
};

const HostOps& NullHostOps();
const HostOps& SdlHostOps();
