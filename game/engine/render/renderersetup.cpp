#include "game/engine/render/renderersetup.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/core/cmdline.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/textureformats.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"

namespace {

// Texture-format candidates of one enumeration.
struct FormatChoice {
    TextureFormat Palettized, Opaque, Alpha;
    int32_t bPalettized, bOpaque, bAlpha;
    int32_t bAlphaIs4444;
    int32_t nRenderMode;
    int32_t nDisplayBits;
};

template <typename T> void ReleaseAndForget(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The display's Direct3D interfaces and choices. The state holds its own reference to each
// interface, released with the renderer; the display releases its own when it is left.
void TakeDisplayDirect3D() {
    Render3DState* r = gpRender3DState;
    ReleaseAndForget(r->pDirect3D);
    ReleaseAndForget(r->pDirect3D2);
    r->pDirect3D = gDisplayDirect3D.pDirect3D;
    r->pDirect3D2 = gDisplayDirect3D.pDirect3D2;
    if (r->pDirect3D) r->pDirect3D->AddRef();
    if (r->pDirect3D2) r->pDirect3D2->AddRef();
    r->bHardware = gDisplayDirect3D.bHardware;
    r->bZInVideoMemory = gDisplayDirect3D.bZInVideoMemory;
    r->DeviceGuid = gDisplayDirect3D.DeviceGuid;
}

void CreateZBuffer() {
    DisplayState* d = gpDisplayState;
    // A second set-up on the same display keeps the Z buffer already attached to the back buffer.
    if (!d->pDirectDraw2 || d->ZBuffer.pSurface) return;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    desc.dwWidth = static_cast<DWORD>(d->nWidth);
    desc.dwHeight = static_cast<DWORD>(d->nHeight);
    desc.dwZBufferBitDepth = 16;
    desc.ddsCaps.dwCaps =
        DDSCAPS_ZBUFFER | (gpRender3DState->bZInVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    d->pDirectDraw2->CreateSurface(&desc, &d->ZBuffer.pSurface, nullptr);
    if (!d->ZBuffer.pSurface) return;
    d->ZBuffer.Rect = Rect16{0, 0, static_cast<int16_t>(d->nWidth), static_cast<int16_t>(d->nHeight)};
    d->ZBuffer.byBitsPerPixel = 16;
    d->ZBuffer.byMemory = gpRender3DState->bZInVideoMemory ? 1 : 2;
    if (d->Back.pSurface) d->Back.pSurface->AddAttachedSurface(d->ZBuffer.pSurface);
}

bool Counts(const TextureFormat& f, int r, int g, int b, int a) {
    return f.byRedBits == r && f.byGreenBits == g && f.byBlueBits == b && f.byAlphaBits == a;
}

HRESULT ChooseTextureFormat(DDSURFACEDESC* desc, void* context) {
    FormatChoice& c = *static_cast<FormatChoice*>(context);
    if (!desc) return D3DENUMRET_OK;
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    const bool mode3 = c.nRenderMode == 3;
    TextureFormat f;
    DescribeTextureFormat(pf, &f);
    f.Desc = *desc;
    if (pf.dwFlags & DDPF_PALETTEINDEXED8) {
        if (mode3 && c.nDisplayBits != 8) return D3DENUMRET_OK;
        if (pf.dwFlags & DDPF_ALPHAPIXELS) return D3DENUMRET_OK;
        c.Palettized = f;
        c.bPalettized = 1;
    } else if (pf.dwFlags & DDPF_RGB) {
        if (!(pf.dwFlags & DDPF_ALPHAPIXELS) && !mode3) {
            f.byAlphaBits = 0;
            if (Counts(f, 5, 5, 5, 0) || Counts(f, 5, 6, 5, 0)) {
                c.Opaque = f;
                c.bOpaque = 1;
            }
        } else if (Counts(f, 4, 4, 4, 4) || Counts(f, 3, 3, 2, 8) || (mode3 && Counts(f, 5, 5, 5, 1))) {
            if (!c.bAlphaIs4444) {
                c.Alpha = f;
                c.bAlpha = 1;
                c.bAlphaIs4444 = Counts(f, 4, 4, 4, 4);
            }
        }
    }
    return D3DENUMRET_OK;
}

void ChooseTextureFormats() {
    Render3DState* r = gpRender3DState;
    FormatChoice c{};
    c.nRenderMode = GetRenderMode();
    c.nDisplayBits = gpDisplayState->nBitsPerPixel;
    *r->pOpaqueFormat = TextureFormat{};
    r->pDevice->EnumTextureFormats(ChooseTextureFormat, &c);
    if (c.bPalettized)
        *r->pOpaqueFormat = c.Palettized;
    else if (c.bOpaque)
        *r->pOpaqueFormat = c.Opaque;
    if (c.bAlpha) {
        *r->pAlphaFormat = c.Alpha;
    } else {
        FreeMemory(r->pAlphaFormat);
        r->pAlphaFormat = nullptr;
    }
}

void CreateViewports(int32_t width, int32_t height) {
    Render3DState* r = gpRender3DState;
    if (r->pDirect3D) r->pDirect3D->CreateViewport(&r->pViewport, nullptr);
    if (r->pViewport) r->pDevice->AddViewport(r->pViewport);
    r->pDirect3D2->CreateViewport(&r->pViewport2, nullptr);
    if (r->pViewport2) r->pDevice2->AddViewport(r->pViewport2);
    FillViewportDesc(&r->FullViewport, 0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (r->pViewport) r->pViewport->SetViewport(&r->FullViewport);
    if (r->pViewport2) {
        r->pViewport2->SetViewport(&r->FullViewport);
        r->pDevice2->SetCurrentViewport(r->pViewport2);
    }
}

void SetDefaultRenderStates() {
    Render3DState* r = gpRender3DState;
    IDirect3DDevice2* d = r->pDevice2;
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_SUBPIXEL, r->bHardware ? TRUE : FALSE);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST);
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
    if (CanStipple() || CanAlphaFlatStipple() || CanAlphaGouraudStipple())
        d->SetRenderState(D3DRENDERSTATE_STIPPLEDALPHA, TRUE);
    const bool gouraud = r->bHardware || gpDisplayState->nBitsPerPixel == 8;
    d->SetRenderState(D3DRENDERSTATE_SHADEMODE, gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

} // namespace

void InitRenderer3D() {
    Render3DState* r = gpRender3DState;
    // A set-up over one that was never released lets the old objects go first.
    if (r->pDevice2 || r->pDevice || r->pViewport || r->pViewport2 || r->pDirect3D || r->pDirect3D2)
        ReleaseRenderer3D();
    // Nothing of an earlier renderer or race carries over; what the state still points at was freed.
    ResetRender3DState();
    TakeDisplayDirect3D();

    // The display's surface table is left alone: the opening has emptied it, and its surfaces must
    // stay listed to be released and restored. Textures still listed are released, not forgotten.
    ReleaseAllTextures();
    // A new renderer draws the cockpit in the ordinary passes until a race says otherwise.
    SetCockpitLast(0);
    // The texture formats are chosen again: the new device may offer others.
    if (r->pOpaqueFormat) FreeMemory(r->pOpaqueFormat);
    if (r->pAlphaFormat) FreeMemory(r->pAlphaFormat);
    r->pOpaqueFormat = static_cast<TextureFormat*>(AllocMemory(sizeof(TextureFormat)));
    r->pAlphaFormat = static_cast<TextureFormat*>(AllocMemory(sizeof(TextureFormat)));
    // The Z buffer must be attached to the back buffer before a device is made on it.
    CreateZBuffer();
    // Hardware, else Ramp, else nothing is set up and nothing will be drawn.
    IDirectDrawSurface* back = gpDisplayState->Back.pSurface;
    if (r->pDirect3D2 && back) {
        if (FAILED(r->pDirect3D2->CreateDevice(IID_IDirect3DHALDevice, back, &r->pDevice2)) || !r->pDevice2) {
            r->pDevice2 = nullptr;
            r->pDirect3D2->CreateDevice(IID_IDirect3DRampDevice, back, &r->pDevice2);
        }
    }
    // Nothing will release what was taken: it goes now.
    if (!r->pDevice2 || !r->pOpaqueFormat || !r->pAlphaFormat) {
        ReleaseRenderer3D();
        return;
    }
    // Capabilities, texture formats and video memory are known before any texture is made.
    r->pDevice2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&r->pDevice));
    ProbeDeviceCaps(r->pDevice2);
    if (r->pDevice) ChooseTextureFormats();
    SetTextureDevice(r->pDevice, r->pOpaqueFormat, r->pAlphaFormat);
    GetVideoMemoryClass();
    // Every frame counts on a viewport, the default states and the projection being set.
    CreateViewports(gpDisplayState->nWidth, gpDisplayState->nHeight);
    SetDefaultRenderStates();
    SetDefaultProjection();
    // Views search for visible cells only once a track's grid is built.
    MarkGridUnbuilt();
    // Unwinding releases textures and materials first, then the objects.
    SetMaterialReleaseHook(ForgetTextureMaterial);
    PushCleanup(ReleaseRenderer3D);
    PushCleanup(ReleaseTexturesAndMaterials);
}

int32_t ReleaseRenderer3D() {
    Render3DState* r = gpRender3DState;
    // The materials were made on the objects that go now.
    ReleaseAllMaterials();
    ReleaseBackgroundMaterial();
    // Each pointer held one reference; none is kept once released, whatever the count says.
    ReleaseAndForget(r->pViewport);
    ReleaseAndForget(r->pViewport2);
    ReleaseAndForget(r->pDevice);
    ReleaseAndForget(r->pDevice2);
    ReleaseAndForget(r->pDirect3D);
    ReleaseAndForget(r->pDirect3D2);
    if (r->pOpaqueFormat) FreeMemory(r->pOpaqueFormat);
    r->pOpaqueFormat = nullptr;
    if (r->pAlphaFormat) FreeMemory(r->pAlphaFormat);
    r->pAlphaFormat = nullptr;
    SetTextureDevice(nullptr, nullptr, nullptr);
    ResetRender3DState();
    return 1;
}

int32_t ReleaseTexturesAndMaterials() {
    ReleaseAllTextures();
    ReleaseAllMaterials();
    ReleaseBackgroundMaterial();
    return 1;
}
