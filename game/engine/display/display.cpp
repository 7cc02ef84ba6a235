#include "game/engine/display/display.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/dac.h"
#include "game/engine/display/testing.h"
#include "platform/vga.h"
#include "platform/win32.h"

namespace {

struct VideoMemoryClass {
    int32_t nClass;
    int32_t bKnown;
};

// What the player is told wherever the display cannot be had.
constexpr const char* kOutOfVideoMemory = "Out of Video Memory.\nTry running the game within a lower "
                                          "graphical resolution.\nor force it to Software.\n";

// The display gpDisplayState names at start; ResetDisplayModule clears the one it names.
struct DisplayScreen {
    DisplayState state{};
};
DisplayScreen sScreen;

// What the display's openings set up; ResetDisplayModule starts it afresh.
struct DisplayModule {
    DisplayDirect3D direct3D{};
    int32_t device = -1;
    int32_t forcedSoftware = 1;
    VideoMemoryClass videoMemoryClass[kMaxDisplayDrivers]{};
    int32_t modeIndex = 0;
    int32_t cleanupLevel = 0;    // of ReleaseDisplay while the display is open; 0 after leaving
    DisplayDeviceInfo devices{}; // the working copy of the last opening
    int32_t flipChain = 0;       // the primary surface has an attached back buffer
};
DisplayModule sDisplay;

struct WarningColour {
    uint8_t index, red, green, blue;
};
// The warning box's own colours, in the order they are written to the DAC.
constexpr WarningColour kWarningColours[] = {{0, 0, 0, 0},         {249, 250, 0, 0},     {7, 192, 192, 192},
                                             {247, 160, 160, 160}, {248, 128, 128, 128}, {251, 255, 255, 0},
                                             {255, 255, 255, 255}};

// What the screen showed before the warning box, put back when the game goes on.
struct BoxColours {
    int32_t bDac, bPalette;
    uint8_t aDac[kDacBytes];
    PALETTEENTRY aPalette[256];
};
// Kept across the openings, for the program's life.
struct DisplayProcess {
    PALETTEENTRY savedSystemPalette[256]{};
    HWND window = nullptr;
    int32_t shuttingDown = 0; // the display releases the driver objects too
    BoxColours boxColours{};
};
DisplayProcess sProcess;

HWND BoxOwnerWindow() {
    return sProcess.window;
}

void ShowBoxColours() {
    DisplayState* display = gpDisplayState;
    sProcess.boxColours.bDac = display->pDirectDraw != nullptr;
    // The palette is saved only together with the DAC, so only then is there something to put back.
    sProcess.boxColours.bPalette = sProcess.boxColours.bDac && display->pPalette;
    if (!sProcess.boxColours.bDac) return;
    ReadDac(sProcess.boxColours.aDac);
    if (sProcess.boxColours.bPalette) display->pPalette->GetEntries(0, 0, 256, sProcess.boxColours.aPalette);
    for (const WarningColour& c : kWarningColours) SetDacEntry(c.index, c.red, c.green, c.blue);
    if (sProcess.boxColours.bPalette) {
        PALETTEENTRY warning[256];
        std::memcpy(warning, sProcess.boxColours.aPalette, sizeof warning);
        for (const WarningColour& c : kWarningColours) {
            warning[c.index].peRed = c.red;
            warning[c.index].peGreen = c.green;
            warning[c.index].peBlue = c.blue;
        }
        display->pPalette->SetEntries(0, 0, 256, warning);
    }
    display->pDirectDraw->FlipToGDISurface();
}

void HideBoxColours() {
    DisplayState* display = gpDisplayState;
    if (sProcess.boxColours.bDac) WriteDac(sProcess.boxColours.aDac);
    if (sProcess.boxColours.bPalette && display->pPalette)
        display->pPalette->SetEntries(0, 0, 256, sProcess.boxColours.aPalette);
    sProcess.boxColours.bDac = sProcess.boxColours.bPalette = 0;
}

void RegisterBoxHooks() {
    SetErrorBoxHooks(ErrorBoxHooks{BoxOwnerWindow, ShowBoxColours, HideBoxColours});
}

constexpr int kPaletteFileEntriesAt = 24;
constexpr int kPaletteFileSize = kPaletteFileEntriesAt + 256 * 4;

void ClearHardwareFlags(DriverInfo& d) {
    d.bHardware3D = 0;
    d.bBilinear = 0;
    d.bZBuffer = 0;
    d.bHardware = 0;
    d.bTextureSystemMemory = 1;
    d.nScore = 0;
}

uint8_t CountBits(uint32_t mask) {
    uint8_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

void ClearDisplaySurface(IDirectDrawSurface* surface) {
    if (!surface) return;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void ReleaseDirect3DInterfaces();

void CreateDisplayDevice(int32_t device) {
    DisplayState* d = gpDisplayState;
    // An object of another driver goes first; then the selected driver's is made when none exists.
    if (sDisplay.device != -1 && sDisplay.device != device) {
        ReleaseDirect3DInterfaces();
        if (d->pDirectDraw2) d->pDirectDraw2->Release();
        if (d->pDirectDraw) d->pDirectDraw->Release();
        d->pDirectDraw2 = nullptr;
        d->pDirectDraw = nullptr;
        sDisplay.device = -1;
    }
    if (!d->pDirectDraw) {
        d->pDirectDraw2 = nullptr;
        DirectDrawCreate(sDisplay.devices.aDriver[device].pGuid, &d->pDirectDraw, nullptr);
        if (d->pDirectDraw)
            d->pDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&d->pDirectDraw2));
    }
    // Nothing can be shown without the driver's object.
    if (!d->pDirectDraw || !d->pDirectDraw2) ReportFatal(kOutOfVideoMemory);
    sDisplay.device = device;
    d->pDirectDraw2->SetCooperativeLevel(sProcess.window,
                                         DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX);
}

HRESULT ChooseDirect3DDevice(GUID* guid, char*, char*, D3DDEVICEDESC* hw, D3DDEVICEDESC* hel, void*) {
    DisplayDirect3D& d3d = sDisplay.direct3D;
    if (guid) d3d.DeviceGuid = *guid;
    bool qualifies = d3d.bHardware ? hw && (hw->dwDeviceZBufferBitDepth & DDBD_16)
                                   : hel && (hel->dwDeviceZBufferBitDepth & DDBD_16) &&
                                         (hel->dcmColorModel & D3DCOLOR_MONO);
    if (!qualifies) return D3DENUMRET_OK;
    d3d.bDeviceFound = 1;
    return D3DENUMRET_CANCEL;
}

void CreateDirect3DInterfaces(const DriverInfo& driver) {
    DisplayDirect3D& d3d = sDisplay.direct3D;
    IDirectDraw* dd = gpDisplayState->pDirectDraw;
    if (!d3d.pDirect3D) dd->QueryInterface(IID_IDirect3D, reinterpret_cast<void**>(&d3d.pDirect3D));
    if (!d3d.pDirect3D2) dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d.pDirect3D2));
    d3d.bHardware = driver.bHardware3D;
    d3d.bZInVideoMemory = driver.bHardware3D;
    // When no device qualifies, the last one offered stays.
    if (d3d.pDirect3D2) d3d.pDirect3D2->EnumDevices(ChooseDirect3DDevice, nullptr);
}

void ReleaseDirect3DInterfaces() {
    DisplayDirect3D& d3d = sDisplay.direct3D;
    if (d3d.pDirect3D2) d3d.pDirect3D2->Release();
    if (d3d.pDirect3D) d3d.pDirect3D->Release();
    d3d.pDirect3D2 = nullptr;
    d3d.pDirect3D = nullptr;
}

int32_t CreateDisplaySurfaces(int32_t noFlipChain) {
    DisplayState* d = gpDisplayState;
    IDirectDraw2* dd2 = d->pDirectDraw2;
    if (!sDisplay.direct3D.bHardware) noFlipChain = 1;
    sDisplay.flipChain = 0;
    if (!noFlipChain) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        if (dd2->CreateSurface(&desc, &d->Primary.pSurface, nullptr) == DD_OK && d->Primary.pSurface) {
            DDSCAPS caps{DDSCAPS_BACKBUFFER};
            d->Primary.pSurface->GetAttachedSurface(&caps, &d->Back.pSurface);
            sDisplay.flipChain = d->Back.pSurface != nullptr;
        }
        // A flip chain that does not fit in video memory: a system-memory back buffer instead.
        if (!sDisplay.flipChain) {
            if (d->Back.pSurface) d->Back.pSurface->Release();
            if (d->Primary.pSurface) d->Primary.pSurface->Release();
            d->Back.pSurface = nullptr;
            d->Primary.pSurface = nullptr;
        }
    }
    if (!sDisplay.flipChain) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        dd2->CreateSurface(&desc, &d->Primary.pSurface, nullptr);
        desc = DDSURFACEDESC{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = static_cast<DWORD>(d->nWidth);
        desc.dwHeight = static_cast<DWORD>(d->nHeight);
        desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE;
        dd2->CreateSurface(&desc, &d->Back.pSurface, nullptr);
    }
    if (!d->Primary.pSurface || !d->Back.pSurface) ReportFatal(kOutOfVideoMemory);
    ClearDisplaySurface(d->Primary.pSurface);
    ClearDisplaySurface(d->Back.pSurface);

    Rect16 whole{0, 0, static_cast<int16_t>(d->nWidth), static_cast<int16_t>(d->nHeight)};
    d->Primary.Rect = whole;
    d->Back.Rect = whole;
    d->Primary.byBitsPerPixel = static_cast<uint8_t>(d->nBitsPerPixel);
    d->Back.byBitsPerPixel = static_cast<uint8_t>(d->nBitsPerPixel);
    d->Primary.byMemory = 1;
    d->Back.byMemory = sDisplay.flipChain ? 1 : 2;

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    d->Primary.pSurface->GetSurfaceDesc(&desc);
    d->byRedBits = CountBits(desc.ddpfPixelFormat.dwRBitMask);
    d->byGreenBits = CountBits(desc.ddpfPixelFormat.dwGBitMask);
    d->byBlueBits = CountBits(desc.ddpfPixelFormat.dwBBitMask);
    return d->nBitsPerPixel == 8;
}

// Callers often hand in the kept copy itself (the race and the front end open the display on it).
void KeepPalette(DisplayState* d, const PALETTEENTRY* palette) {
    if (palette != d->aPalette) std::memcpy(d->aPalette, palette, sizeof d->aPalette);
}

void PrepareDisplayPalette(PALETTEENTRY* palette, const char* paletteFile) {
    DisplayState* d = gpDisplayState;
    HDC dc = GetDC(nullptr);
    SetSystemPaletteUse(dc, SYSPAL_NOSTATIC);
    GetSystemPaletteEntries(dc, 0, 256, sProcess.savedSystemPalette);
    ReleaseDC(nullptr, dc);

    palette[0] = PALETTEENTRY{0, 0, 0, 0x40};
    for (int i = 1; i < 255; ++i) palette[i].peFlags = 0x44;
    palette[255].peFlags = 0x40;
    if (paletteFile) LoadPaletteFile(paletteFile, palette);

    d->pDirectDraw2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, palette, &d->pPalette, nullptr);
    if (!d->pPalette) return;
    d->Primary.pSurface->SetPalette(d->pPalette);
    d->Back.pSurface->SetPalette(d->pPalette);
    d->pPalette->SetEntries(0, 0, 256, palette);
    KeepPalette(d, palette);
}

} // namespace

DisplayState* gpDisplayState = &sScreen.state; // loose: tests point it at a display of their own
constinit const DisplayDirect3D& gDisplayDirect3D = sDisplay.direct3D;

namespace {

// The drivers are listed anew at every opening, then one is chosen: the first for the software
// renderer, the configuration's otherwise (the first when it names none); a 2D screen takes the first
// where its own has no 8-bit mode, and never the 3D hardware.
int32_t ChooseDisplayDriver(int32_t device, int32_t flags) {
    int32_t renderMode = GetRenderMode();
    if (renderMode == 1) device = 0;
    EnumerateDisplayDevices(&sDisplay.devices, sProcess.window);
    if (device < 0 || device >= sDisplay.devices.nDrivers) device = 0;
    sDisplay.devices.nSelectedDriver = device;

    // Memory decisions follow the first driver's 3D hardware.
    sDisplay.forcedSoftware = sDisplay.devices.aDriver[0].bHardware3D ? 0 : 1;
    if (renderMode == 1) {
        sDisplay.forcedSoftware = 1;
        ClearHardwareFlags(sDisplay.devices.aDriver[sDisplay.devices.nSelectedDriver]);
    }
    if (flags & DISPLAY_2D_ONLY) {
        if (sDisplay.devices.aDriver[sDisplay.devices.nSelectedDriver].nModes8 == 0)
            sDisplay.devices.nSelectedDriver = 0;
        ClearHardwareFlags(sDisplay.devices.aDriver[sDisplay.devices.nSelectedDriver]);
    }
    return sDisplay.devices.nSelectedDriver;
}

// 16 bits where the card draws 3D with a Z buffer or the caller forces them, else 8; a driver without
// a mode of that depth is given the other depth's list. The index past the list takes its last mode.
const DriverMode& ChooseDisplayMode(const DriverInfo& driver, int32_t flags, int32_t* modeIndex,
                                    int32_t* bitsOut) {
    int32_t use16 = (driver.bHardware3D && driver.bZBuffer && driver.bHardware && driver.nModes16 > 0) ||
                    (flags & DISPLAY_FORCE_16BIT);
    int32_t bits = use16 ? 16 : 8;
    int32_t n = use16 ? driver.nModes16 : driver.nModes8;
    const DriverMode* modes = use16 ? driver.aMode16 : driver.aMode8;
    if (n == 0) {
        bits = use16 ? 8 : 16;
        n = use16 ? driver.nModes8 : driver.nModes16;
        modes = use16 ? driver.aMode8 : driver.aMode16;
    }
    if (n == 0) ReportFatal(kOutOfVideoMemory);
    if (*modeIndex > n - 1 || *modeIndex < 0) *modeIndex = n - 1;
    *bitsOut = bits;
    return modes[*modeIndex];
}

// The size and centre every drawing reads; a refresh rate the card refuses is dropped.
void SetDisplayModeSize(DisplayState* d, const DriverMode& mode, int32_t bits, int32_t refreshRate) {
    d->nWidth = mode.nWidth;
    d->nHeight = mode.nHeight;
    d->nBitsPerPixel = bits;
    d->fHalfWidth = static_cast<float>(d->nWidth) / 2.0f;
    d->fHalfHeight = static_cast<float>(d->nHeight) / 2.0f;
    d->nCentreX = static_cast<int32_t>(static_cast<uint32_t>(d->nWidth) << 16) / 2;
    d->nCentreY = static_cast<int32_t>(static_cast<uint32_t>(d->nHeight) << 16) / 2;
    if (d->pDirectDraw2->SetDisplayMode(static_cast<DWORD>(d->nWidth), static_cast<DWORD>(d->nHeight),
                                        static_cast<DWORD>(bits), static_cast<DWORD>(refreshRate),
                                        0) != DD_OK)
        d->pDirectDraw2->SetDisplayMode(static_cast<DWORD>(d->nWidth), static_cast<DWORD>(d->nHeight),
                                        static_cast<DWORD>(bits), 0, 0);
}

} // namespace

int32_t OpenDisplay(PALETTEENTRY* palette, int32_t modeIndex, const char* paletteFile, int32_t flags,
                    int32_t device, int32_t refreshRate, int32_t noFlipChain) {
    DisplayState* d = gpDisplayState;
    RegisterBoxHooks();
    // Nothing of the last opening is kept: its surfaces went with it.
    d->Primary = SurfaceRecord{};
    d->Back = SurfaceRecord{};
    for (SurfaceRecord*& s : d->apSurface) s = nullptr;
    sDisplay.direct3D.bDeviceFound = 0;
    d->bVblankFailed = 0;

    const int32_t selected = ChooseDisplayDriver(device, flags);
    DriverInfo& driver = sDisplay.devices.aDriver[selected];
    // The chosen driver's DirectDraw object sets the mode below; its Direct3D interfaces come with it.
    CreateDisplayDevice(selected);
    CreateDirect3DInterfaces(driver);
    int32_t bits = 8;
    const DriverMode& mode = ChooseDisplayMode(driver, flags, &modeIndex, &bits);
    SetDisplayModeSize(d, mode, bits, refreshRate);

    // The palette needs the primary surface to attach to.
    if (CreateDisplaySurfaces(noFlipChain) && palette) PrepareDisplayPalette(palette, paletteFile);

    // Unwinding releases the surfaces before the display that made them.
    sDisplay.cleanupLevel = PushCleanup(ReleaseDisplay);
    PushCleanup(ReleaseAllSurfaces);
    sDisplay.modeIndex = modeIndex;
    return 1;
}

int32_t ReleaseDisplay() {
    DisplayState* d = gpDisplayState;
    if (d->nBitsPerPixel == 8 && d->pPalette) {
        d->pPalette->Release();
        d->pPalette = nullptr;
    }
    // The display holds one reference to each; the Z buffer may live on a little longer inside
    // the back buffer's attachment, so none of the pointers is kept once released.
    for (SurfaceRecord* r : {&d->ZBuffer, &d->Back, &d->Primary}) {
        if (r->pSurface) r->pSurface->Release();
        r->pSurface = nullptr;
    }
    ReleaseDirect3DInterfaces();
    if (sProcess.shuttingDown) {
        if (d->pDirectDraw2) d->pDirectDraw2->Release();
        if (d->pDirectDraw) d->pDirectDraw->Release();
        d->pDirectDraw2 = nullptr;
        d->pDirectDraw = nullptr;
        sDisplay.device = -1;
    }
    sDisplay.flipChain = 0;
    return 1;
}

int32_t ReleaseAllSurfaces() {
    DisplayState* d = gpDisplayState;
    for (SurfaceRecord*& r : d->apSurface) {
        if (!r) continue;
        if (r->pSurface) r->pSurface->Release();
        FreeMemory(r);
        r = nullptr;
    }
    return 1;
}

void LeaveExclusiveMode() {
    DisplayState* d = gpDisplayState;
    if (d->pDirectDraw2) d->pDirectDraw2->SetCooperativeLevel(sProcess.window, DDSCL_NORMAL);
    // Only what the display's opening pushed is unwound. Level 0 is the heap's, never the display's:
    // leaving without an open display (or twice) must not take the heap and the window with it.
    if (sDisplay.cleanupLevel > 0) UnwindCleanups(sDisplay.cleanupLevel);
    sDisplay.cleanupLevel = 0;
}

void WaitVgaRetrace() {
    while (inp(0x3DA) & 0x08) {
    }
    while (!(inp(0x3DA) & 0x08)) {
    }
}

int32_t PresentFrame() {
    DisplayState* d = gpDisplayState;
    if (!d->Primary.pSurface || !d->Back.pSurface) return 1;
    // A hardware device flips its chain; an opening without one blits (the front end, the films).
    if (sDisplay.direct3D.bHardware && sDisplay.flipChain) {
        d->Primary.pSurface->Flip(nullptr, DDFLIP_WAIT);
        return 1;
    }
    // Without a flip chain the frame waits for the vertical blank before its blit, where a flip is
    // only queued: a software race's frames end on retraces, so their measured lengths (and the race
    // they step) differ from a 3D card's, on the virtual clock too.
    // The game's window covers the screen from its top-left corner: the client origin is (0, 0).
    POINT origin{0, 0};
    if (d->bVblankFailed) {
        WaitVgaRetrace();
    } else if (d->pDirectDraw2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr) != DD_OK) {
        d->bVblankFailed = 1;
    }
    RECT whole{0, 0, d->nWidth, d->nHeight};
    d->Primary.pSurface->BltFast(static_cast<DWORD>(origin.x), static_cast<DWORD>(origin.y), d->Back.pSurface,
                                 &whole, DDBLTFAST_WAIT);
    return 1;
}

int32_t ShowBackBuffer(DisplayState* display) {
    if (!display || !display->Primary.pSurface || !display->Back.pSurface) return 1;
    display->Primary.pSurface->Blt(nullptr, display->Back.pSurface, nullptr, DDBLT_WAIT, nullptr);
    return 1;
}

void RestoreLostSurfaces() {
    DisplayState* d = gpDisplayState;
    if (!d) return;
    auto restore = [](SurfaceRecord* r) {
        if (r && r->pSurface && r->pSurface->IsLost() == DDERR_SURFACELOST) r->pSurface->Restore();
    };
    restore(&d->Primary);
    restore(&d->Back);
    restore(&d->ZBuffer);
    for (SurfaceRecord* r : d->apSurface) restore(r);
}

void LoadPaletteFile(const char* name, PALETTEENTRY* palette) {
    auto* file = static_cast<uint8_t*>(LoadWholeFile(name, PATH_CD));
    // A file too short for its 256 entries is as unusable as a missing one; the message names the
    // full path as the loader's own does, and says what was wrong with the file.
    if (!file || GetLastLoadedSize() < static_cast<uint32_t>(kPaletteFileSize)) {
        char path[kFullPathSize], what[64], message[kFullPathSize + 128];
        BuildMessagePath(path, name, PATH_CD);
        if (file)
            std::snprintf(what, sizeof what, "is too short for a palette: %lu bytes of %d",
                          static_cast<unsigned long>(GetLastLoadedSize()), int(kPaletteFileSize));
        else
            std::snprintf(what, sizeof what, "could not be measured");
        if (file) FreeMemory(file);
        std::snprintf(message, sizeof message, "*** FILE ERROR ***\nThe file '%s' %s\n", path, what);
        ReportFatal(message);
    }
    const uint8_t* entry = file + kPaletteFileEntriesAt;
    for (int i = 0; i < 256; ++i, entry += 4) {
        palette[i].peRed = entry[0];
        palette[i].peGreen = entry[1];
        palette[i].peBlue = entry[2];
    }
    FreeMemory(file);
}

void SetDisplayPalette(const PALETTEENTRY* palette) {
    DisplayState* d = gpDisplayState;
    if (!palette || !d->pPalette) return;
    KeepPalette(d, palette);
    d->pPalette->SetEntries(0, 0, 256, d->aPalette);
}

void RestoreSystemPalette() {
    DisplayState* d = gpDisplayState;
    if (d->nBitsPerPixel == 8 && d->pPalette) d->pPalette->SetEntries(0, 0, 255, sProcess.savedSystemPalette);
}

int32_t GetDisplayModeIndex() {
    return sDisplay.modeIndex;
}

uint32_t GetTotalVideoMemory() {
    IDirectDraw2* dd2 = gpDisplayState->pDirectDraw2;
    if (!dd2) return 0;
    DDSCAPS video{DDSCAPS_VIDEOMEMORY}, texture{DDSCAPS_TEXTURE};
    DWORD videoTotal = 0, textureTotal = 0, free = 0;
    if (dd2->GetAvailableVidMem(&video, &videoTotal, &free) != DD_OK) videoTotal = 0;
    if (dd2->GetAvailableVidMem(&texture, &textureTotal, &free) != DD_OK) return 0;
    if (videoTotal == textureTotal) return videoTotal;
    return videoTotal + textureTotal;
}

int32_t GetVideoMemoryClass() {
    if (sDisplay.forcedSoftware) return 2;
    int32_t driver = sDisplay.devices.nSelectedDriver;
    if (driver < 0 || driver >= kMaxDisplayDrivers) driver = 0;
    VideoMemoryClass& cached = sDisplay.videoMemoryClass[driver];
    if (cached.bKnown) return cached.nClass;
    uint32_t bytes = GetTotalVideoMemory();
    int32_t memoryClass = 7;
    if (bytes == 0) {
        memoryClass = 2;
    } else {
        uint32_t kb = bytes >> 10;
        if (kb < 1024)
            memoryClass = 3;
        else if (kb < 2048)
            memoryClass = 4;
        else if (kb < 4096)
            memoryClass = 5;
        else if (kb < 8192)
            memoryClass = 6;
    }
    cached.nClass = memoryClass;
    cached.bKnown = 1;
    return memoryClass;
}

int32_t GetDisplayDevice() {
    return sDisplay.device;
}
int32_t GetForcedSoftware() {
    return sDisplay.forcedSoftware;
}
void SetDisplayCleanupLevel(int32_t level) {
    sDisplay.cleanupLevel = level;
}

int32_t GetDisplayCleanupLevel() {
    return sDisplay.cleanupLevel;
}
int32_t GetSelectedDisplayDriver() {
    return sDisplay.devices.nSelectedDriver;
}
int32_t DisplayUsesFlipChain() {
    return sDisplay.flipChain;
}

void SetDisplayWindow(HWND window) {
    sProcess.window = window;
    RegisterBoxHooks();
}

void SetDisplayShuttingDown(int32_t on) {
    sProcess.shuttingDown = on ? 1 : 0;
}

void ResetDisplayModule() {
    DisplayState* d = gpDisplayState;
    if (d->pPalette) d->pPalette->Release();
    for (SurfaceRecord* r : {&d->ZBuffer, &d->Back, &d->Primary})
        if (r->pSurface) r->pSurface->Release();
    ReleaseDirect3DInterfaces();
    if (d->pDirectDraw2) d->pDirectDraw2->Release();
    if (d->pDirectDraw) d->pDirectDraw->Release();
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    sDisplay = DisplayModule{};
    ResetDisplayDeviceCache();
}
