// A Direct3D stand-in scene for the renderer's tests: a 5:6:5 target with a Z buffer, a device of the
// chosen kind, one full viewport, the renderer's state pointed at them and the device's capabilities
// probed, and a game heap for the material slots.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "game/engine/cleanup.h"
#include "game/engine/displayenum.h"
#include "game/engine/heap.h"
#include "game/engine/materials.h"
#include "game/engine/render3d.h"
#include "platform/d3d.h"
#include "platform/testing.h"

// A test calls Open itself after SetUp; until then target, zbuffer, dev2 and viewport are null.
struct D3DScene : ::testing::Test {
    IDirectDraw* dd = nullptr;
    IDirect3D2* d3d2 = nullptr;
    IDirectDrawSurface* target = nullptr;
    IDirectDrawSurface* zbuffer = nullptr;
    IDirect3DDevice2* dev2 = nullptr;
    IDirect3DViewport2* viewport = nullptr;
    // Open reads both, so a test wanting another size sets them first.
    int width = 64, height = 48;

    void SetUp() override {
        PlatformDDrawReset();
        PlatformD3DReset();
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d2)), D3D_OK);
        // A heap of 1 MB, which must exist before materials are made.
        InitMemoryHeap(1u << 20);
        gpRender3DState->pDirect3D2 = d3d2;
    }
    void TearDown() override {
        // Materials are released first, while the device and the Direct3D pointer are still in the
        // renderer's state.
        for (MaterialSlot* slot : gpRender3DState->apMaterial) ReleaseMaterial(slot);
        gpRender3DState->pDevice2 = nullptr;
        gpRender3DState->pDirect3D2 = nullptr;
        gpRender3DState->bHardware = 0;
        // Probing again with no device set keeps this test's capabilities from carrying over into
        // the next.
        ProbeDeviceCaps();
        UnwindAllCleanups();
        // Both are set only if Open got that far, so a test that never opened skips this.
        if (target && zbuffer) target->DeleteAttachedSurface(0, zbuffer);
        PlatformD3DReset();
        PlatformDDrawReset();
        PlatformD3DReset();
    }
    // profiles: the devices offered instead of the stand-in's own.
    void Open(const GUID& device, const PlatformD3DProfile* profiles = nullptr, int count = 0) {
        // Has to come before CreateDevice, which picks from the devices on offer.
        if (profiles) PlatformD3DSetProfiles(profiles, count);
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = DWORD(width);
        d.dwHeight = DWORD(height);
        d.ddpfPixelFormat = PlatformD3DTextureFormat(5, 6, 5, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(dd->CreateSurface(&d, &target, nullptr), DD_OK);
        DDSURFACEDESC z{};
        z.dwSize = sizeof z;
        z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        z.dwWidth = DWORD(width);
        z.dwHeight = DWORD(height);
        z.dwZBufferBitDepth = 16;
        z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(dd->CreateSurface(&z, &zbuffer, nullptr), DD_OK);
        // The Z buffer is attached before the device is created, because Direct3D looks for depth
        // among the target's attachments at that point.
        ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        ASSERT_EQ(d3d2->CreateDevice(device, target, &dev2), D3D_OK);
        ASSERT_EQ(d3d2->CreateViewport(&viewport, nullptr), D3D_OK);
        // A viewport must belong to the device before it can be made current.
        ASSERT_EQ(dev2->AddViewport(viewport), D3D_OK);
        D3DVIEWPORT v{};
        v.dwSize = sizeof v;
        v.dwWidth = DWORD(width), v.dwHeight = DWORD(height);
        // Half the size each way: for 64 x 48 the scales are 32 and 24, so coordinates from -1 to
        // 1 span the target.
        v.dvScaleX = float(width) / 2, v.dvScaleY = float(height) / 2;
        v.dvMaxX = v.dvMaxY = 1;
        v.dvMaxZ = 1;
        ASSERT_EQ(viewport->SetViewport(&v), D3D_OK);
        ASSERT_EQ(dev2->SetCurrentViewport(viewport), D3D_OK);
        gpRender3DState->pDevice2 = dev2;
        // Compares addresses, not contents, so hardware is set only when the caller passes
        // IID_IDirect3DHALDevice itself and not a copy.
        gpRender3DState->bHardware = &device == &IID_IDirect3DHALDevice ? 1 : 0;
        // Needs pDevice2 in place, so it follows the assignments above.
        ProbeDeviceCaps();
        Clear();
        // Last, so that CountTrace counts the test's own calls and not this setup.
        PlatformD3DClearTrace();
    }
    void Clear() {
        // The rectangle is given by its corners, so width and height serve as the right and bottom
        // edges.
        D3DRECT all = {0, 0, width, height};
        viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    }
    uint32_t Rgb(int x, int y) { return PlatformD3DPixelRgb(target, x, y); }
    void SetTransform(D3DTRANSFORMSTATETYPE which, const float* m) {
        D3DMATRIX d;
        // Copies a full 4 x 4 matrix, so m must point to 16 floats.
        std::memcpy(d.m, m, sizeof d.m);
        dev2->SetTransform(which, &d);
    }
    int CountTrace(const char* prefix) { return PlatformD3DTraceCountOf(prefix); }
};
