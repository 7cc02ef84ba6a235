// The Direct3D objects behind the interfaces, shared between the stand-in's own modules: viewports,
// materials, lights and textures with their handle tables, and the device record that draws.
#pragma once
#include <array>
#include <cstdint>

#include "platform/d3d.h"
#include "platform/d3d/raster.h"
#include "platform/ddraw/standin.h"
#include "platform/win32/comobject.h"

constexpr int kMaxMaterialHandles = 8192;
constexpr int kMaxTextureHandles = 8192;
constexpr int kMaxViewportLights = 16;
constexpr int kMaxDeviceViewports = 16;
constexpr int kMaxTextureFormats = 8;

struct D3DDevice;

struct D3DViewportObject final : ComObject<D3DViewportObject, IDirect3DViewport2> {
    D3DVIEWPORT desc{};
    int bDescSet = 0;
    D3DMATERIALHANDLE hBackground = 0;
    D3DDevice* pDevice = nullptr; // the device it was added to
    int nLights = 0;
    std::array<IDirect3DLight*, kMaxViewportLights> apLights{};

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void LastReleased();
    HRESULT GetViewport(D3DVIEWPORT* viewport) override;
    HRESULT SetViewport(D3DVIEWPORT* viewport) override;
    HRESULT SetBackground(D3DMATERIALHANDLE material) override;
    HRESULT GetBackground(D3DMATERIALHANDLE* material, BOOL* valid) override;
    HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) override;
    HRESULT AddLight(IDirect3DLight* light) override;
    HRESULT DeleteLight(IDirect3DLight* light) override;
};

struct D3DMaterialObject final : ComObject<D3DMaterialObject, IDirect3DMaterial2> {
    D3DMATERIAL desc{};
    D3DMATERIALHANDLE handle = 0;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void LastReleased();
    HRESULT SetMaterial(D3DMATERIAL* material) override;
    HRESULT GetMaterial(D3DMATERIAL* material) override;
    HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) override;
};

struct D3DLightObject final : ComObject<D3DLightObject, IDirect3DLight> {
    D3DLIGHT desc{};
    int bSet = 0;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void LastReleased();
    HRESULT SetLight(D3DLIGHT* light) override;
    HRESULT GetLight(D3DLIGHT* light) override;
};

struct D3DTextureObject final : ComObject<D3DTextureObject, IDirect3DTexture> {
    IDirectDrawSurface* pSurface = nullptr; // one reference held; null once the surface is gone
    D3DTEXTUREHANDLE handle = 0;
    // The texels' alpha class (RasterTexture's bOpaque, bOpaqueUnkeyed) as measured at the surface's
    // version nAlphaVersion; 0: never measured.
    uint64_t nAlphaVersion = 0;
    int bOpaque = 0, bOpaqueUnkeyed = 0;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void LastReleased();
    HRESULT GetHandle(IDirect3DDevice* device, D3DTEXTUREHANDLE* handle) override;
    HRESULT Load(IDirect3DTexture* source) override;
    HRESULT Unload() override;
};

// Handle lookups; null for 0, unknown or released handles.
D3DMaterialObject* FindMaterial(D3DMATERIALHANDLE handle);
D3DTextureObject* FindTexture(D3DTEXTUREHANDLE handle);
D3DLightObject* AsLight(IDirect3DLight* light);
D3DViewportObject* AsViewport(IDirect3DViewport* viewport);

// The texture interface of a surface (made on first query); the DirectDraw stand-in asks through this.
HRESULT QueryTextureOfSurface(IUnknown* surface, REFIID riid, void** out);
void ForgetSurface(IDirectDrawSurface* surface);
void ReleaseAllObjects();
HRESULT NewViewport(IDirect3DViewport2** out);
HRESULT NewLight(IDirect3DLight** out);
HRESULT NewMaterial(IDirect3DMaterial2** out);

// Target description of a render surface (and its attached Z buffer); 0 when it cannot be drawn into.
int DescribeTarget(IDirectDrawSurface* surface, RasterTarget& target);
// Texel description of a texture surface for drawing; palette filled for palettised surfaces, view
// the surface's as it was read.
int DescribeTexture(IDirectDrawSurface* surface, RasterTexture& texture, uint32_t* palette,
                    PlatformSurfaceView& view);
// The texel kind of a pixel format, or -1.
int TexelKindOf(const DDPIXELFORMAT& format);

// Trace of the calls tests look for, one line per call.
void D3DTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
