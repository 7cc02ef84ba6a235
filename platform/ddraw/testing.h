// Test controls of the DirectDraw stand-in: the simulated machine (display drivers in order, their
// modes and refresh rates, video and texture memory, the 3D card, 5:6:5 or 5:5:5 primaries, the
// answer of vertical-blank waits), focus loss, the pixels of any surface, the presented frames and
// a trace of the calls made. Only tests include this.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "platform/ddraw.h"
#include "platform/ddraw/standin.h"

// Releases every object, forgets the trace and frames, and puts the default machine back. The hooks of
// other stand-ins stay: they are told of each surface that goes.
void PlatformDDrawReset();
// Replaces the machine; objects made before keep working on the old settings where they need them.
void PlatformDDrawConfigure(const PlatformDisplayMachine& machine);
PlatformDisplayMachine PlatformDDrawDefaultMachine();
// Adds a driver with the given modes (all at the listed rates) to a machine; answers its index or -1.
int PlatformAddDisplayDriver(PlatformDisplayMachine& machine, const char* description, const char* name,
                             int primary, uint32_t videoMemory, int hardware3D);
int PlatformAddDisplayMode(PlatformDisplayDriver& driver, int width, int height, int bits,
                           std::initializer_list<int> rates);

// The trace: one line per call, "Name arg arg -> result" with results in hex.
int PlatformDDrawTraceCount();
const char* PlatformDDrawTraceLine(int index);
int PlatformDDrawTraceFind(const char* prefix, int from = 0); // first line at or after from, or -1
int PlatformDDrawTraceCountOf(const char* prefix);
void PlatformDDrawClearTrace();

// Objects alive now.
int PlatformDDrawObjectCount();
int PlatformDDrawSurfaceCount();
int PlatformDDrawPaletteCount();

// The raw value of one pixel (8, 16, 24 or 32 bits); 0 outside the surface.
uint32_t PlatformSurfacePixel(IDirectDrawSurface* surface, int x, int y);
void PlatformSetSurfacePixel(IDirectDrawSurface* surface, int x, int y, uint32_t value);
