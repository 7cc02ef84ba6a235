// A display for the surface and texture tests: one driver (a 3D card or not) opened at 640x480 in 8
// or 16 bits, the Direct3D stand-in hooked in, and on request a device with its texture formats.
#pragma once
#include <vector>

#include "display_fixture.h"
#include "game/engine/materials.h"
#include "game/engine/pictures.h"
#include "game/engine/render3d.h"
#include "game/engine/surfaces.h"
#include "game/engine/texturecache.h"
#include "game/engine/textures.h"
#include "tools/makedisc/bmpwriter.h"

class SurfaceMachine : public DisplayMachine {
protected:
    void SetUp() override {
        DisplayMachine::SetUp();
        PlatformD3DReset();
    }
    void TearDown() override {
        ForgetDevice();
        DisplayMachine::TearDown();
    }
    void ForgetDevice() {
        ReleaseAllTextures();
        for (MaterialSlot* slot : gpRender3DState->apMaterial) ReleaseMaterial(slot);
        gpRender3DState->pDirect3D2 = nullptr;
        SetTextureDevice(nullptr, nullptr, nullptr);
        gpRender3DState->pDevice2 = nullptr;
        ProbeDeviceCaps();
        if (device) device->Release();
        if (device2) device2->Release();
        if (d3d) d3d->Release();
        device = nullptr;
        device2 = nullptr;
        d3d = nullptr;
    }
    // Everything made so far forgotten, for the next case of a table.
    void Restart() {
        ForgetDevice();
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformD3DReset();
    }

    struct Card {
        int bits = 16;
        int hardware = 1;
        uint32_t video = 8u << 20;
        uint32_t texture = 0;
        int rgb555 = 0;
    };
    void Open(const Card& c) {
        PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
        m.nDrivers = 0;
        PlatformAddDisplayDriver(m, "Card", "card", 1, c.video, c.hardware);
        m.aDrivers[0].nTextureMemory = c.texture;
        m.aDrivers[0].bRgb555 = c.rgb555;
        StandardModes(m.aDrivers[0], c.bits);
        PlatformDDrawConfigure(m);
        for (int i = 0; i < 256; ++i)
            palette[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        ASSERT_EQ(
            OpenDisplay(palette, 2, nullptr, c.bits == 16 ? DISPLAY_FORCE_16BIT : DISPLAY_2D_ONLY, 0, 60, 0),
            1);
        ASSERT_EQ(gpDisplayState->nBitsPerPixel, c.bits);
        ASSERT_EQ(gDisplayDirect3D.bHardware, c.hardware); // the card's hardware device was found
    }
    // A device on the back buffer, its capabilities probed; the opaque format and, unless null, the
    // alpha format. Without colourKey the device lacks colour-key transparency.
    void Device(const DDPIXELFORMAT& opaqueFormat, const DDPIXELFORMAT* alphaFormat, int colourKey = 1,
                int squareOnly = 0) {
        if (!colourKey || squareOnly) {
            PlatformD3DProfile profiles[2] = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
            for (PlatformD3DProfile& p : profiles)
                for (D3DDEVICEDESC* d : {&p.Hw, &p.Hel}) {
                    if (!colourKey) d->dpcTriCaps.dwTextureCaps &= ~DWORD(D3DPTEXTURECAPS_TRANSPARENCY);
                    if (squareOnly) d->dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
                }
            PlatformD3DSetProfiles(profiles, 2);
        }
        ASSERT_EQ(gpDisplayState->pDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d)),
                  S_OK);
        if (d3d->CreateDevice(IID_IDirect3DHALDevice, gpDisplayState->Back.pSurface, &device2) != D3D_OK) {
            ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRampDevice, gpDisplayState->Back.pSurface, &device2),
                      D3D_OK);
        }
        ASSERT_EQ(device2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&device)), S_OK);
        DescribeTextureFormat(opaqueFormat, &opaque);
        if (alphaFormat) DescribeTextureFormat(*alphaFormat, &alpha);
        SetTextureDevice(device, &opaque, alphaFormat ? &alpha : nullptr);
        gpRender3DState->pDevice2 = device2;
        gpRender3DState->pDirect3D2 = d3d; // the default materials are made through it
        ProbeDeviceCaps();
        ASSERT_EQ(CanColourKeyTexture(), colourKey);
        ASSERT_EQ(IsSquareTextureOnly(), squareOnly);
    }

    static uint32_t Pixel(SurfaceRecord* r, int x, int y) { return PlatformSurfacePixel(r->pSurface, x, y); }
    static uint32_t Pixel(IDirectDrawSurface* s, int x, int y) { return PlatformSurfacePixel(s, x, y); }
    static uint32_t Bytes(const std::vector<uint8_t>& b) { return uint32_t(b.size()); }

    PALETTEENTRY palette[256];
    IDirect3D2* d3d = nullptr;
    IDirect3DDevice2* device2 = nullptr;
    IDirect3DDevice* device = nullptr;
    TextureFormat opaque{}, alpha{};
};
