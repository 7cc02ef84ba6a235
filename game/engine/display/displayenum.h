// Display enumeration and device capabilities: the display drivers of the machine (at most three)
// with the 8- and 16-bit modes the game can use and a rough Direct3D hardware score, listed once per
// process; the yes/no capabilities of the Direct3D device in use; the installed memory.
#pragma once
#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"

constexpr int32_t kMaxDisplayDrivers = 3;
constexpr int32_t kMaxListedModes = 20; // per depth, while listing
constexpr int32_t kDriverModeSlots = 3; // lowest, middle, highest
constexpr int32_t kDisplayDeviceNameSize = 64;

struct DriverMode {
    int32_t nWidth;
    int32_t nHeight;
};

struct DriverInfo {
    GUID* pGuid; // null for the primary display driver, else &Guid
    GUID Guid;
    int32_t bHardware3D;
    int32_t bBilinear;
    int32_t bZBuffer;
    int32_t nZBufferDepth;
    int32_t bHardware;
    int32_t bTextureSystemMemory;
    uint32_t nVideoMemory; // rounded up to a power of two
    int32_t nModes8;
    DriverMode aMode8[kDriverModeSlots];
    int32_t nModes16;
    DriverMode aMode16[kDriverModeSlots];
    int32_t nScore;
};

struct DisplayDeviceInfo {
    int32_t nDrivers;
    int32_t nDefaultDriver; // nDrivers - 1
    int32_t nSelectedDriver;
    DriverInfo aDriver[kMaxDisplayDrivers];
};

// Fills info and answers 1; the first call enumerates, later calls copy the cached list.
int32_t EnumerateDisplayDevices(DisplayDeviceInfo* info, HWND window);
const char* GetDisplayDeviceName(int32_t index); // "" for an index that names no driver

// The smallest power of two at or above memory + desktop bytes, as the mode lister finds it.
uint32_t RoundVideoMemory(uint32_t memory, uint32_t desktopBytes);

// Fills the capabilities from the descriptions of the Direct3D device in use; called by the Direct3D
// set-up once the device exists. Without a device (null) every flag is 0.
void ProbeDeviceCaps(IDirect3DDevice2* device);
int32_t IsHardwareDevice();
int32_t CanCullNone();
int32_t CanCullCw();
int32_t CanCullCcw();
int32_t CanTextureVideoMemory();
int32_t CanTextureSystemMemory();
int32_t CanExecuteSystemMemory();
int32_t CanExecuteVideoMemory();
int32_t CanFilterNearest();
int32_t CanFilterLinear();
int32_t CanPerspectiveTexture();
int32_t IsSquareTextureOnly();
int32_t CanColourKeyTexture();
int32_t CanStipple();
int32_t HasZBufferlessHsr();
int32_t CanAlphaFlatBlend();
int32_t CanAlphaFlatStipple();
int32_t CanAlphaGouraudBlend();
int32_t CanAlphaGouraudStipple();
int32_t CanBlendSrcAlphaInvSrcAlpha();
int32_t CanBlendOneInvSrcColor();
int32_t CanTextureBlendAdd();
int32_t CanTextureBlendCopy();
int32_t CanTextureBlendDecal();
int32_t CanTextureBlendModulate();
int32_t CanTextureBlendModulateMask();
int32_t CanTextureBlendDecalAlpha();
int32_t CanTextureBlendModulateAlpha();
int32_t CanZCompareNever();
int32_t CanZCompareLess();
int32_t CanZCompareLessEqual();
int32_t CanZCompareAlways();
uint32_t GetZBufferDepths(); // the raw DDBD_ flags

// Installed physical memory in whole megabytes, plus 1.
int32_t GetPhysicalMemoryMB();

// Forgets the cached list (tests start each machine afresh).
void ResetDisplayDeviceCache();
