// Direct3D immediate mode as the programs use it: the Direct3D objects of a DirectDraw object, the
// hardware ("virtual 3D card") and Ramp software devices, viewports, materials, lights and textures.
// Everything draws for real through the software rasteriser into DirectDraw surfaces.
#pragma once
#include "platform/d3d/records.h"
#include "platform/ddraw.h"

// Interfaces
struct IDirect3DDevice;
struct IDirect3DDevice2;
struct IDirect3DViewport;
struct IDirect3DViewport2;
struct IDirect3DMaterial2;
struct IDirect3DLight;
struct IDirect3DTexture;

extern const IID IID_IDirect3D;
extern const IID IID_IDirect3D2;
extern const IID IID_IDirect3DDevice;
extern const IID IID_IDirect3DDevice2;
extern const IID IID_IDirect3DHALDevice;
extern const IID IID_IDirect3DRampDevice;
extern const IID IID_IDirect3DRGBDevice;
extern const IID IID_IDirect3DViewport;
extern const IID IID_IDirect3DViewport2;
extern const IID IID_IDirect3DMaterial2;
extern const IID IID_IDirect3DLight;
extern const IID IID_IDirect3DTexture;

// The active description is hw when its dwFlags is non-zero, else hel.
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, char* description, char* name, D3DDEVICEDESC* hw,
                                            D3DDEVICEDESC* hel, void* context);
// The device passes a local description that is gone once the callback returns, so copy what is to
// be kept. Only the caps and the pixel format are filled in.
typedef HRESULT (*LPD3DENUMTEXTUREFORMATSCALLBACK)(DDSURFACEDESC* format, void* context);
#define D3DENUMRET_CANCEL 0
#define D3DENUMRET_OK 1

struct IDirect3D : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateLight(IDirect3DLight** light, IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport** viewport, IUnknown* outer) = 0;
};

struct IDirect3D2 : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateLight(IDirect3DLight** light, IUnknown* outer) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) = 0;
    virtual HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface* target, IDirect3DDevice2** out) = 0;
};

// One device object implements this and IDirect3DDevice2. QueryInterface switches between them, so
// viewports and scene state are shared.
struct IDirect3DDevice : IUnknown {
    virtual HRESULT GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* hel) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) = 0;
    // Takes a reference on the viewport. Adding the same one twice is refused, as is one beyond
    // the device's fixed limit.
    virtual HRESULT AddViewport(IDirect3DViewport* viewport) = 0;
    // Drops the reference AddViewport took. If this was the current viewport, the device has none
    // until another is set.
    virtual HRESULT DeleteViewport(IDirect3DViewport* viewport) = 0;
    virtual HRESULT BeginScene() = 0;
    // Draws whatever is still recorded or waiting, so the target is complete only after this or
    // another flush.
    virtual HRESULT EndScene() = 0;
};

struct IDirect3DDevice2 : IUnknown {
    virtual HRESULT GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* hel) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) = 0;
    virtual HRESULT AddViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT DeleteViewport(IDirect3DViewport2* viewport) = 0;
    // The viewport must already have been added to this device, and no further reference is taken.
    virtual HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) = 0;
    // Adds a reference that the caller must release. With no current viewport it stores null and
    // answers D3DERR_NOVIEWPORTS.
    virtual HRESULT GetCurrentViewport(IDirect3DViewport2** viewport) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // The value is stored unchecked and read at the next draw; only state 0 and states past the
    // table are refused.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) = 0;
    // The matrix is copied. Vertices go through world, then view, then projection, multiplied
    // together at each draw that needs them.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // A count of 0 succeeds without drawing, even with null vertices. D3DVT_TLVERTEX vertices are
    // already in screen space and may be drawn without a viewport, over the whole target; the
    // other vertex types then fail with D3DERR_INVALIDCURRENTVIEWPORT. The flags are not used.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                  DWORD count, DWORD flags) = 0;
    // A primitive with an index at or past vertexCount is dropped and the rest are drawn: with 4
    // vertices, 0 1 2 0 2 4 draws only the first triangle. Null indices draw the vertices in
    // order.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                         DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) = 0;
};

struct IDirect3DViewport : IUnknown {
    virtual HRESULT GetViewport(D3DVIEWPORT* viewport) = 0;
    // Draws are clipped to the part of the rectangle inside the target: x 600 and width 100 on a
    // 640-wide target leave 600 to 640.
    virtual HRESULT SetViewport(D3DVIEWPORT* viewport) = 0;
    virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
    virtual HRESULT GetBackground(D3DMATERIALHANDLE* material, BOOL* valid) = 0;
    virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) = 0;
    // Lights affect only D3DVT_VERTEX vertices, and a light whose description has not been set is
    // skipped.
    virtual HRESULT AddLight(IDirect3DLight* light) = 0;
    virtual HRESULT DeleteLight(IDirect3DLight* light) = 0;
};

// Adds no methods, so the device's IDirect3DViewport2 calls can pass the pointer on as an
// IDirect3DViewport.
struct IDirect3DViewport2 : IDirect3DViewport {};

struct IDirect3DMaterial2 : IUnknown {
    virtual HRESULT SetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL* material) = 0;
    // The handle is what D3DLIGHTSTATE_MATERIAL takes; each draw looks the material up from it
    // again.
    virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) = 0;
};

struct IDirect3DLight : IUnknown {
    virtual HRESULT SetLight(D3DLIGHT* light) = 0;
    virtual HRESULT GetLight(D3DLIGHT* light) = 0;
};

struct IDirect3DTexture : IUnknown {
    // The handle goes into D3DRENDERSTATE_TEXTUREHANDLE. This wants the older device interface, so
    // a holder of IDirect3DDevice2 queries for IDirect3DDevice first.
    virtual HRESULT GetHandle(IDirect3DDevice* device, D3DTEXTUREHANDLE* handle) = 0;
    virtual HRESULT Load(IDirect3DTexture* source) = 0;
    virtual HRESULT Unload() = 0;
};

typedef IDirect3D* LPDIRECT3D;
typedef IDirect3D2* LPDIRECT3D2;
typedef IDirect3DDevice* LPDIRECT3DDEVICE;
typedef IDirect3DDevice2* LPDIRECT3DDEVICE2;
typedef IDirect3DViewport* LPDIRECT3DVIEWPORT;
typedef IDirect3DViewport2* LPDIRECT3DVIEWPORT2;
typedef IDirect3DMaterial2* LPDIRECT3DMATERIAL2;
typedef IDirect3DLight* LPDIRECT3DLIGHT;
typedef IDirect3DTexture* LPDIRECT3DTEXTURE;
