// The Direct3D device: both interfaces of one object, its render and light states, transforms,
// viewports and scenes, and the drawing of primitives through the pipeline and the rasteriser.
#pragma once
#include <array>
#include <vector>

#include "platform/d3d/objects.h"
#include "platform/d3d/pipeline.h"
#include "platform/d3d/profile.h"
#include "platform/d3d/rasterthreads.h"

constexpr DWORD kMaxPrimitiveVertices = 65535; // per DrawPrimitive, as the descriptions report

struct D3DDevice final : ComObject<D3DDevice, IDirect3DDevice, IDirect3DDevice2> {
    PlatformD3DProfile profile{};
    IDirectDrawSurface* pTarget = nullptr; // one reference held; null once the surface is gone
    std::array<DWORD, kD3DRenderStateCount> renderState{};
    std::array<DWORD, kD3DLightStateCount> lightState{};
    D3DMATRIX world{}, view{}, projection{};
    int nViewports = 0;
    std::array<D3DViewportObject*, kMaxDeviceViewports> apViewports{};
    D3DViewportObject* pCurrentViewport = nullptr;
    int bInScene = 0;
    int bDrawnInScene = 0;
    // Nearest-colour table of an 8-bit target, rebuilt when its palette changes.
    std::vector<uint8_t> nearest;
    std::array<uint32_t, 256> nearestPalette{};
    int bNearestBuilt = 0;
    std::array<uint32_t, 256> targetPalette{};
    std::array<uint32_t, 256> texturePalette{};
    std::vector<PipelineVertex> transformed;
    std::vector<RasterTriangleVertices> triangles; // one draw's, in order, on one thread
    std::vector<int32_t> listIndex;                // recorded: each vertex's index in the list, or -1

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void LastReleased();
    HRESULT GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* hel) override;
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) override;
    HRESULT AddViewport(IDirect3DViewport* viewport) override;
    HRESULT DeleteViewport(IDirect3DViewport* viewport) override;
    HRESULT AddViewport(IDirect3DViewport2* viewport) override;
    HRESULT DeleteViewport(IDirect3DViewport2* viewport) override;
    HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) override;
    HRESULT GetCurrentViewport(IDirect3DViewport2** viewport) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
    HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                          DWORD flags) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                 DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) override;

    // The render target ready for drawing (8-bit targets with their nearest-colour table).
    int Target(RasterTarget& target);
    HRESULT Draw(const char* name, D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices,
                 DWORD vertexCount, const WORD* indices, DWORD indexCount);
    // On more than one thread a draw is recorded: the state for its triangles and lines, then each.
    void Record(const RasterTarget& target, const RasterState& state, IDirectDrawSurface* texture);
    // 1 when the list was drawn and begun again to make room.
    int MakeRoom(int vertices, int commands);
    void RecordTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);
    void RecordLine(const RasterVertex& v0, const RasterVertex& v1);
    // 1 when the draw waits (an opaque draw without depth opening the scene); else it may be set to
    // mark what it writes for the draws that wait, which are drawn first when it could read them.
    int Defer(const RasterTarget& target, RasterState& state, D3DPRIMITIVETYPE type, DWORD count,
              IDirectDrawSurface* source);
    void AddDeferredTriangles(); // the waiting draw's, from triangles
};

// Makes a device of the profile on the target; the result code says why one is refused.
HRESULT CreateD3DDevice(const PlatformD3DProfile& profile, IDirectDrawSurface* target, D3DDevice** out);
D3DDevice* AsDevice(IDirect3DDevice* device);
D3DDevice* AsDevice(IDirect3DDevice2* device);
// A surface is going away: devices drawing into it stop.
void ForgetDeviceTarget(IDirectDrawSurface* surface);
void ReleaseAllDevices();

// The drawing recorded on the rasteriser's threads (one device's at a time, in one list) is drawn
// when anything else may see or change what it touches: DirectDraw's use of the target, its Z
// buffer or a texture it reads (FlushDrawingOf), a clear, the end of a scene, another device's
// draw, a change to one thread, a full list.
void FlushDrawing();
void FlushDrawingOf(IDirectDrawSurface* surface);
