// Test controls of the Direct3D stand-in: the device profiles offered (their descriptions, every
// capability bit and the texture formats in order), colours and depths of surfaces, and a trace of
// render-state, light-state, transform, material, light, draw and clear calls. Only tests include this.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d.h"
#include "platform/d3d/profile.h"

// The defaults: the virtual 3D card's hardware device and the Ramp software device.
PlatformD3DProfile PlatformD3DHalProfile();
PlatformD3DProfile PlatformD3DRampProfile();
DDPIXELFORMAT PlatformD3DTextureFormat(int redBits, int greenBits, int blueBits,
                                       int alphaBits); // 0,0,0,0: PAL8

// Forgets every Direct3D object, the trace and the configured profiles, hooks the stand-in into
// DirectDraw again and keeps the trace from then on.
void PlatformD3DReset();
// The rasteriser's threads, 1 to 8 (0: PLATFORM_THREADS or the machine's, as PlatformD3DReset sets).
void PlatformD3DSetThreads(int count);
// Opaque draws without depth that open a scene wait until a draw could see beneath them, and then
// fill only what was not drawn over since; 0 draws each at once, to compare (PlatformD3DReset sets
// 1). The count of draws that waited since it was last set.
void PlatformD3DSetDeferring(int on);
int PlatformD3DDeferredCount();
void PlatformD3DSetProfiles(const PlatformD3DProfile* profiles, int count); // in enumeration order
int PlatformD3DProfileCount();
const PlatformD3DProfile& PlatformD3DGetProfile(int index);

// The colour of a pixel of any 8- or 16-bit surface as 0x00RRGGBB (8-bit through its palette or the
// DAC), and the stored depth of a Z-buffer surface.
uint32_t PlatformD3DPixelRgb(IDirectDrawSurface* surface, int x, int y);
uint16_t PlatformD3DDepth(IDirectDrawSurface* zbuffer, int x, int y);

// The trace: "SetRenderState 9 2", "SetLightState 1 3", "SetTransform 1 ...", "SetMaterial 4 ...",
// "SetLight ...", "DrawPrimitive 4 3 6 tex=1 mat=2", "DrawIndexedPrimitive 4 1 4 6 tex=0 mat=2",
// "Clear 1 3 0 0 640 480", "BeginScene", "EndScene".
// Kept only while a test asks for it (PlatformD3DReset does, a benchmark may turn it off) or
// PLATFORM_LOG is set; the game alone keeps none.
void PlatformD3DSetTrace(int on);
int PlatformD3DTraceCount();
const char* PlatformD3DTraceLine(int index);
int PlatformD3DTraceFind(const char* prefix, int from = 0); // first line at or after from, or -1
int PlatformD3DTraceCountOf(const char* prefix);
void PlatformD3DClearTrace();
// The trace line of SetRenderState(state, value), and the start of it for any value.
inline std::string PlatformD3DStateLine(D3DRENDERSTATETYPE state) {
    return "SetRenderState " + std::to_string(unsigned(state)) + " ";
}
inline std::string PlatformD3DStateLine(D3DRENDERSTATETYPE state, DWORD value) {
    return PlatformD3DStateLine(state) + std::to_string(unsigned(value));
}
