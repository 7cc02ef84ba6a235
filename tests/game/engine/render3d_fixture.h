// A machine for the renderer's tests: one display driver, with or without a 3D card, opened on the
// DirectDraw stand-in, and the Direct3D stand-in with the device profiles a test chooses.
#pragma once
#include <cstring>
#include <vector>

#include "display_fixture.h"
#include "game/engine/fixed.h"
#include "game/engine/render3d.h"

class RendererMachine : public DisplayMachine {
protected:
    void SetUp() override {
        DisplayMachine::SetUp();
        PlatformD3DReset();
        BuildTrigTables();
    }
    void TearDown() override {
        UnwindAllCleanups();
        PlatformD3DReset();
        DisplayMachine::TearDown();
    }

    // Opens the display on a fresh machine; profiles null keeps the stand-in's HAL and Ramp devices.
    void Open(int card, int bits8, int bits16, int32_t flags,
              const std::vector<PlatformD3DProfile>* profiles = nullptr) {
        if (GetDisplayCleanupLevel() > 0) LeaveExclusiveMode();
        ResetDisplayModule();
        ResetDisplayDeviceCache();
        PlatformDDrawReset();
        PlatformD3DReset();
        if (profiles) PlatformD3DSetProfiles(profiles->data(), static_cast<int>(profiles->size()));
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = card;
        if (bits8) StandardModes(m.aDrivers[0], 8);
        if (bits16) StandardModes(m.aDrivers[0], 16);
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, 0, nullptr, flags, 0, 60, 0), 1);
    }
    // A 320x240 16-bit display on a 3D card with the renderer made on it.
    void OpenRace(const std::vector<PlatformD3DProfile>* profiles = nullptr) {
        Open(1, 0, 1, 0, profiles);
        InitRenderer3D();
        ASSERT_NE(gpRender3DState->pDevice2, nullptr);
    }
    // 1 when the device is the hardware one.
    static int IsHal(IDirect3DDevice* device) {
        D3DDEVICEDESC hw{}, hel{};
        hw.dwSize = hel.dwSize = sizeof hw;
        device->GetCaps(&hw, &hel);
        return hw.dwFlags != 0;
    }
    static DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        gpRender3DState->pDevice2->GetRenderState(state, &value);
        return value;
    }
    static uint32_t Pixel(int x, int y) { return PlatformSurfacePixel(gpDisplayState->Back.pSurface, x, y); }

    PALETTEENTRY gPalette[256] = {};
};
