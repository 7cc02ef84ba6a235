#include "platform/d3d/device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d/testing.h"
#include "platform/ddraw/standin.h"
#include "platform/vga/vga.h"

namespace {

std::vector<D3DDevice*>& Devices() {
    static std::vector<D3DDevice*>* devices = new std::vector<D3DDevice*>();
    return *devices;
}

// The recorded drawing: one list, of one device at a time.
struct Recording {
    RasterList* list = nullptr;           // made at the first recorded draw, kept
    D3DDevice* device = nullptr;          // whose drawing the list holds; null: empty
    IDirectDrawSurface* target = nullptr; // the surfaces it draws into
    IDirectDrawSurface* z = nullptr;
    RasterState state{}; // of the draw under way, again after a flush
    RasterTexture texture{};
    IDirectDrawSurface* source = nullptr;
};

Recording& R() {
    static Recording* recording = new Recording();
    return *recording;
}

// The opaque draws without depth that open a scene (the sky behind everything) wait, and the draws
// after them that write without reading what is beneath mark the pixels they write. At the first draw
// that could read or blend with the target, or whatever else flushes the drawing, the waiting draws
// are drawn where nothing was marked: each pixel comes out as drawing them first makes it, without
// filling what was to be covered anyway.
constexpr int kMaxDeferredDraws = 8;
constexpr int kMaxDeferredTriangles = 8192;

struct DeferredDraw {
    RasterState state;
    RasterTexture texture;
    std::array<uint32_t, 256> palette; // a palettised texture's, as it was
    IDirectDrawSurface* source;        // whose texels it reads, or null
    int nFirst, nCount;                // its triangles
};

struct Deferral {
    D3DDevice* device = nullptr; // whose draws wait; null: none
    RasterTarget target{};
    IDirectDrawSurface* surface = nullptr;
    int nDraws = 0;
    int bMarking = 0; // a draw after them marks what it writes
    std::array<DeferredDraw, kMaxDeferredDraws> draws{};
    std::vector<RasterTriangleVertices> triangles;
    std::vector<uint16_t> marks; // 0 where a later draw wrote, else 0xFFFF
    int bOff = 0;                // a test's: every draw drawn at once
    int nWaited = 0;             // draws that waited, for a test
};

Deferral& Deferred() {
    static Deferral* deferral = new Deferral();
    return *deferral;
}

// Draws the recorded list, leaving any waiting draws waiting.
void FlushList() {
    Recording& r = R();
    if (!r.device) return;
    r.device = nullptr;
    r.target = r.z = nullptr;
    DrawRasterList(*r.list);
}

// Draws what waits, on one thread now, on more into the list in order after what marked.
void DrawDeferred() {
    Deferral& d = Deferred();
    D3DDevice* device = d.device;
    if (!device) return;
    d.device = nullptr;
    const bool recorded = RasterThreadCount() > 1;
    // On one thread now, what was recorded and marked on more is drawn first.
    if (!recorded) FlushList();
    // Rows covered whole since are left out, as a row's pixels do not depend on which other rows
    // are drawn; on threads the marks are still being written.
    int32_t top = 0, bottom = d.target.nHeight;
    if (!recorded && d.bMarking) {
        const size_t width = size_t(d.target.nWidth);
        auto open = [&](int32_t y) {
            const uint16_t* row = d.marks.data() + size_t(y) * width;
            uint16_t any = 0;
            for (size_t x = 0; x < width; x++) any |= row[x];
            return any != 0;
        };
        while (top < bottom && !open(top)) top++;
        while (bottom > top && !open(bottom - 1)) bottom--;
    }
    for (int i = 0; i < d.nDraws; i++) {
        DeferredDraw& draw = d.draws[size_t(i)];
        RasterState state = draw.state;
        state.nClipY0 = std::max(state.nClipY0, top);
        state.nClipY1 = std::min(state.nClipY1, bottom);
        if (state.nClipY0 >= state.nClipY1) continue;
        if (state.pTexture) state.pTexture = &draw.texture;
        state.pMark = d.marks.data();
        state.nMarkPitch = int32_t(d.target.nWidth * 2);
        state.nMarkUse = RASTER_MARK_UNWRITTEN;
        const RasterTriangleVertices* triangles = d.triangles.data() + draw.nFirst;
        if (!recorded) {
            RasterTriangles(d.target, state, triangles, draw.nCount);
            continue;
        }
        device->Record(d.target, state, draw.source);
        for (int k = 0; k < draw.nCount; k++)
            device->RecordTriangle(triangles[k][0], triangles[k][1], triangles[k][2]);
    }
    d.nDraws = 0;
    d.bMarking = 0;
    d.triangles.clear();
}

int ReadsDeferred(IDirectDrawSurface* surface) {
    const Deferral& d = Deferred();
    if (!d.device || !surface) return 0;
    if (surface == d.surface) return 1;
    for (int i = 0; i < d.nDraws; i++)
        if (d.draws[size_t(i)].source == surface) return 1;
    return 0;
}

bool SameTarget(const RasterTarget& a, const RasterTarget& b) {
    return a.pPixels == b.pPixels && a.nPitch == b.nPitch && a.nWidth == b.nWidth && a.nHeight == b.nHeight &&
           a.nKind == b.nKind && a.pZ == b.pZ && a.nZPitch == b.nZPitch && a.pNearest == b.pNearest &&
           a.pPalette == b.pPalette;
}

// Opens the list for the device's target in the state of the draw under way.
void OpenList(D3DDevice* device, const RasterTarget& target) {
    Recording& r = R();
    if (!r.list) r.list = new RasterList();
    BeginRasterList(*r.list, target);
    r.device = device;
    r.target = device->pTarget;
    PlatformSurfaceView v;
    r.z = PlatformPeekSurfaceView(device->pTarget, &v) ? v.pAttachedZ : nullptr;
    RasterListState(*r.list, r.state, r.source);
}

const D3DDEVICEDESC& ActiveDesc(const PlatformD3DProfile& p) {
    return p.Hw.dwFlags ? p.Hw : p.Hel;
}

// A triangle wholly left or right of the clip fills no pixel: its rows' ends, on its edges, stay
// within its corners' x, to far less than the margin of a pixel.
bool BesideClip(float x0, float x1, float x2, float left, float right) {
    return std::max({x0, x1, x2}) < left - 1.f || std::min({x0, x1, x2}) > right + 1.f;
}

uint32_t ToColourByte(float c) {
    return c > 0.f ? (c < 1.f ? uint32_t(c * 255.f + 0.5f) : 255u) : 0u;
}

// Lit vertices on a device that colours by material: the shade of the material's ramp that the
// vertex's intensity (its brightest channel) picks; the vertex keeps its alpha. A ramp of one shade
// holds the diffuse colour alone, so the intensity picks nothing there; a longer ramp is taken as
// fine enough to scale the diffuse colour by the intensity.
uint32_t MaterialColour(D3DCOLOR vertex, const D3DMATERIAL* material) {
    const uint32_t intensity = material && material->dwRampSize == 1
                                   ? 255u
                                   : std::max({vertex >> 16 & 0xFF, vertex >> 8 & 0xFF, vertex & 0xFF});
    float r = material ? material->diffuse.r : 1.f, g = material ? material->diffuse.g : 1.f,
          b = material ? material->diffuse.b : 1.f;
    auto channel = [&](float c) { return (ToColourByte(c) * intensity + 127) / 255; };
    return (vertex & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void Transform4(const D3DVECTOR& p, const D3DMATRIX& m, PipelineVertex& out) {
    float* o = &out.x;
    for (int c = 0; c < 4; c++) o[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
}

void SetColours(PipelineVertex& v, D3DCOLOR colour, D3DCOLOR specular) {
    v.r = float(colour >> 16 & 0xFF) / 255.f, v.g = float(colour >> 8 & 0xFF) / 255.f;
    v.b = float(colour & 0xFF) / 255.f, v.a = float(colour >> 24) / 255.f;
    v.sr = float(specular >> 16 & 0xFF) / 255.f, v.sg = float(specular >> 8 & 0xFF) / 255.f;
    v.sb = float(specular & 0xFF) / 255.f;
}

void DefaultStates(D3DDevice& d) {
    auto& rs = d.renderState;
    rs.fill(0);
    rs[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    rs[D3DRENDERSTATE_ZENABLE] = TRUE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    rs[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    rs[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_SUBPIXEL] = TRUE;
    d.lightState.fill(0);
    d.lightState[D3DLIGHTSTATE_COLORMODEL] = ActiveDesc(d.profile).dcmColorModel;
    d.world = d.view = d.projection = IdentityMatrix();
}

// The alpha class of a texture's texels, measured again only once its surface changed. A surface a
// device draws into, or one held locked, changes without a new version: it is measured every time.
void TakeAlphaClass(D3DTextureObject& object, const PlatformSurfaceView& view, RasterTexture& texture) {
    if (!texture.bHasAlpha) return;
    if (object.nAlphaVersion == view.nVersion && object.nAlphaVersion != 0) {
        texture.bOpaque = object.bOpaque;
        texture.bOpaqueUnkeyed = object.bOpaqueUnkeyed;
        return;
    }
    MeasureTextureAlpha(texture);
    if (view.bLocked) return;
    for (const D3DDevice* d : Devices())
        if (d->pTarget == object.pSurface) return;
    object.nAlphaVersion = view.nVersion;
    object.bOpaque = texture.bOpaque;
    object.bOpaqueUnkeyed = texture.bOpaqueUnkeyed;
}

} // namespace

HRESULT CreateD3DDevice(const PlatformD3DProfile& profile, IDirectDrawSurface* target, D3DDevice** out) {
    *out = nullptr;
    PlatformSurfaceView v;
    if (!target || !PlatformGetSurfaceView(target, &v)) return DDERR_INVALIDPARAMS;
    if (v.bLost) return DDERR_SURFACELOST;
    const DWORD bits = v.Format.dwRGBBitCount;
    if (bits != 8 && bits != 16) return DDERR_INVALIDPIXELFORMAT;
    if (bits == 8 && (!profile.b8BitTarget || !(v.Format.dwFlags & DDPF_PALETTEINDEXED8)))
        return DDERR_INVALIDPIXELFORMAT;
    if (profile.bVideoMemoryOnly && (v.dwCaps & DDSCAPS_SYSTEMMEMORY)) return D3DERR_SURFACENOTINVIDMEM;
    D3DDevice* d = new D3DDevice();
    d->profile = profile;
    d->pTarget = target;
    target->AddRef();
    DefaultStates(*d);
    Devices().push_back(d);
    *out = d;
    return D3D_OK;
}

D3DDevice* AsDevice(IDirect3DDevice* device) {
    for (D3DDevice* d : Devices())
        if (static_cast<IDirect3DDevice*>(d) == device) return d;
    return nullptr;
}

D3DDevice* AsDevice(IDirect3DDevice2* device) {
    for (D3DDevice* d : Devices())
        if (static_cast<IDirect3DDevice2*>(d) == device) return d;
    return nullptr;
}

void ForgetDeviceTarget(IDirectDrawSurface* surface) {
    for (D3DDevice* d : Devices())
        if (d->pTarget == surface) d->pTarget = nullptr;
}

void ReleaseAllDevices() {
    // The workers may still be drawing it: it is finished while its surfaces are still there.
    FlushDrawing();
    for (D3DDevice* d : Devices()) delete d;
    Devices().clear();
}

void PlatformD3DSetDeferring(int on) {
    FlushDrawing();
    Deferred().bOff = !on;
    Deferred().nWaited = 0;
}

int PlatformD3DDeferredCount() {
    return Deferred().nWaited;
}

void FlushDrawing() {
    DrawDeferred();
    FlushList();
}

void FlushDrawingOf(IDirectDrawSurface* surface) {
    const Recording& r = R();
    if (ReadsDeferred(surface) ||
        (r.device && surface && (surface == r.target || surface == r.z || RasterListReads(*r.list, surface))))
        FlushDrawing();
}

void D3DDevice::Record(const RasterTarget& target, const RasterState& state, IDirectDrawSurface* texture) {
    Recording& r = R();
    if (r.device && (r.device != this || !SameTarget(r.list->target, target))) FlushList();
    // A draw that reads what the list draws into sees it drawn.
    if (texture && (texture == r.target || texture == r.z)) FlushList();
    r.state = state;
    r.source = texture;
    if (state.pTexture) {
        r.texture = *state.pTexture;
        r.state.pTexture = &r.texture;
    }
    if (!r.device) {
        OpenList(this, target);
        return;
    }
    if (!RasterListState(*r.list, r.state, r.source)) {
        FlushList();
        OpenList(this, target);
    }
}

int D3DDevice::MakeRoom(int vertices, int commands) {
    Recording& r = R();
    if (RasterListRoom(*r.list, vertices, commands)) return 0;
    const RasterTarget target = r.list->target;
    FlushList();
    OpenList(this, target);
    return 1;
}

void D3DDevice::RecordTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
    MakeRoom(3, 1);
    RasterList& list = *R().list;
    const int a = RasterListVertex(list, v0), b = RasterListVertex(list, v1);
    RasterListTriangle(list, a, b, RasterListVertex(list, v2));
}

void D3DDevice::RecordLine(const RasterVertex& v0, const RasterVertex& v1) {
    MakeRoom(2, 1);
    RasterList& list = *R().list;
    const int a = RasterListVertex(list, v0);
    RasterListLine(list, a, RasterListVertex(list, v1));
}

int D3DDevice::Defer(const RasterTarget& target, RasterState& state, D3DPRIMITIVETYPE type, DWORD count,
                     IDirectDrawSurface* source) {
    Deferral& d = Deferred();
    const bool first = bInScene && !bDrawnInScene;
    bDrawnInScene = 1;
    const bool readsTarget = source && source == pTarget;
    const bool triangles =
        type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
    // Each triangle in, clipped, may come out as a fan of this many.
    const uint64_t most = uint64_t(count) * (kMaxClippedVertices - 2);
    const bool waits = triangles && !state.bZEnable && !state.bAlphaBlend && !readsTarget &&
                       d.triangles.size() + most <= size_t(kMaxDeferredTriangles);
    if (d.device) {
        if (d.device == this && SameTarget(d.target, target)) {
            if (waits && !d.bMarking && d.nDraws < kMaxDeferredDraws) {
                d.nDraws++;
            } else if (!state.bAlphaBlend && !readsTarget) {
                state.pMark = d.marks.data();
                state.nMarkPitch = int32_t(target.nWidth * 2);
                state.nMarkUse = RASTER_MARK_WRITTEN;
                d.bMarking = 1;
                return 0;
            } else {
                DrawDeferred();
                return 0;
            }
        } else {
            DrawDeferred();
            return 0;
        }
    } else {
        if (!waits || !first || d.bOff || target.nWidth <= 0 || target.nHeight <= 0) return 0;
        // The list's draws may still read the marks of the last scene.
        FlushList();
        d.device = this;
        d.target = target;
        d.surface = pTarget;
        d.nDraws = 1;
        d.bMarking = 0;
        d.triangles.clear();
        d.marks.assign(size_t(target.nWidth) * size_t(target.nHeight), 0xFFFF);
    }
    d.nWaited++;
    DeferredDraw& draw = d.draws[size_t(d.nDraws - 1)];
    draw.state = state;
    draw.source = source;
    draw.nFirst = int(d.triangles.size());
    draw.nCount = 0;
    if (state.pTexture) {
        draw.texture = *state.pTexture;
        if (draw.texture.pPalette) {
            std::copy_n(draw.texture.pPalette, draw.palette.size(), draw.palette.begin());
            draw.texture.pPalette = draw.palette.data();
        }
    }
    return 1;
}

void D3DDevice::AddDeferredTriangles() {
    Deferral& d = Deferred();
    DeferredDraw& draw = d.draws[size_t(d.nDraws - 1)];
    // At depth 1 they pass only where the marks were left at 0xFFFF.
    for (RasterTriangleVertices t : triangles) {
        for (RasterVertex& v : t) v.z = 1.f;
        d.triangles.push_back(t);
    }
    draw.nCount = int(d.triangles.size()) - draw.nFirst;
}

HRESULT D3DDevice::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice2)
        *out = static_cast<IDirect3DDevice2*>(this);
    else if (riid == IID_IDirect3DDevice)
        *out = static_cast<IDirect3DDevice*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

void D3DDevice::LastReleased() {
    if (R().device == this || Deferred().device == this) FlushDrawing();
    auto& list = Devices();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (int i = 0; i < nViewports; i++) {
        D3DViewportObject* v = apViewports[size_t(i)];
        if (v->pDevice == this) v->pDevice = nullptr;
        v->Release();
    }
    if (pTarget) pTarget->Release();
    delete this;
}

HRESULT D3DDevice::GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* hel) {
    if (!hw || !hel) return DDERR_INVALIDPARAMS;
    *hw = profile.Hw;
    *hel = profile.Hel;
    return D3D_OK;
}

HRESULT D3DDevice::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    for (int i = 0; i < profile.nFormats && i < kPlatformMaxD3DFormats; i++) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof(DDSURFACEDESC);
        desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = profile.aFormats[i];
        if (callback(&desc, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

HRESULT D3DDevice::AddViewport(IDirect3DViewport* viewport) {
    D3DViewportObject* v = AsViewport(viewport);
    if (!v) return DDERR_INVALIDPARAMS;
    for (int i = 0; i < nViewports; i++)
        if (apViewports[size_t(i)] == v) return DDERR_INVALIDPARAMS;
    if (nViewports >= kMaxDeviceViewports) return DDERR_OUTOFMEMORY;
    apViewports[size_t(nViewports++)] = v;
    v->pDevice = this;
    v->AddRef();
    return D3D_OK;
}

HRESULT D3DDevice::DeleteViewport(IDirect3DViewport* viewport) {
    for (int i = 0; i < nViewports; i++) {
        D3DViewportObject* v = apViewports[size_t(i)];
        if (static_cast<IDirect3DViewport*>(v) != viewport) continue;
        for (int k = i; k + 1 < nViewports; k++) apViewports[size_t(k)] = apViewports[size_t(k + 1)];
        nViewports--;
        if (pCurrentViewport == v) pCurrentViewport = nullptr;
        if (v->pDevice == this) v->pDevice = nullptr;
        v->Release();
        return D3D_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT D3DDevice::AddViewport(IDirect3DViewport2* viewport) {
    return AddViewport(static_cast<IDirect3DViewport*>(viewport));
}

HRESULT D3DDevice::DeleteViewport(IDirect3DViewport2* viewport) {
    return DeleteViewport(static_cast<IDirect3DViewport*>(viewport));
}

HRESULT D3DDevice::SetCurrentViewport(IDirect3DViewport2* viewport) {
    for (int i = 0; i < nViewports; i++)
        if (static_cast<IDirect3DViewport*>(apViewports[size_t(i)]) == viewport) {
            pCurrentViewport = apViewports[size_t(i)];
            return D3D_OK;
        }
    return DDERR_INVALIDPARAMS;
}

HRESULT D3DDevice::GetCurrentViewport(IDirect3DViewport2** viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    *viewport = pCurrentViewport;
    if (!pCurrentViewport) return D3DERR_NOVIEWPORTS;
    pCurrentViewport->AddRef();
    return D3D_OK;
}

HRESULT D3DDevice::BeginScene() {
    D3DTrace("BeginScene");
    if (bInScene) return D3DERR_SCENE_IN_SCENE;
    bInScene = 1;
    bDrawnInScene = 0;
    return D3D_OK;
}

HRESULT D3DDevice::EndScene() {
    D3DTrace("EndScene");
    if (!bInScene) return D3DERR_SCENE_NOT_IN_SCENE;
    bInScene = 0;
    FlushDrawing();
    return D3D_OK;
}

HRESULT D3DDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    D3DTrace("SetRenderState %u %u", unsigned(state), unsigned(value));
    if (state == 0 || state >= DWORD(kD3DRenderStateCount)) return DDERR_INVALIDPARAMS;
    renderState[state] = value;
    return D3D_OK;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state == 0 || state >= DWORD(kD3DRenderStateCount)) return DDERR_INVALIDPARAMS;
    *value = renderState[state];
    return D3D_OK;
}

HRESULT D3DDevice::SetLightState(D3DLIGHTSTATETYPE state, DWORD value) {
    D3DTrace("SetLightState %u %u", unsigned(state), unsigned(value));
    if (state == 0 || state >= DWORD(kD3DLightStateCount)) return DDERR_INVALIDPARAMS;
    lightState[state] = value;
    return D3D_OK;
}

HRESULT D3DDevice::GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) {
    if (!value || state == 0 || state >= DWORD(kD3DLightStateCount)) return DDERR_INVALIDPARAMS;
    *value = lightState[state];
    return D3D_OK;
}

HRESULT D3DDevice::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return DDERR_INVALIDPARAMS;
    const float* m = &matrix->m[0][0];
    D3DTrace("SetTransform %u %g %g %g %g / %g %g %g %g / %g %g %g %g / %g %g %g %g", unsigned(state), m[0],
             m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
        world = *matrix;
        return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW:
        view = *matrix;
        return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION:
        projection = *matrix;
        return D3D_OK;
    default:
        return DDERR_INVALIDPARAMS;
    }
}

HRESULT D3DDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return DDERR_INVALIDPARAMS;
    switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
        *matrix = world;
        return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW:
        *matrix = view;
        return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION:
        *matrix = projection;
        return D3D_OK;
    default:
        return DDERR_INVALIDPARAMS;
    }
}

HRESULT D3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                                 DWORD flags) {
    return Draw("DrawPrimitive", type, vertexType, vertices, count, nullptr, 0);
}

HRESULT D3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                        DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) {
    return Draw("DrawIndexedPrimitive", type, vertexType, vertices, vertexCount, indices ? indices : nullptr,
                indices ? indexCount : 0);
}

int D3DDevice::Target(RasterTarget& target) {
    if (!DescribeTarget(pTarget, target)) return 0;
    if (target.nKind != RASTER_PAL8) return 1;
    PlatformSurfaceView v;
    PlatformPeekSurfaceView(pTarget, &v);
    PALETTEENTRY entries[256] = {};
    std::array<uint32_t, 256> palette{};
    if (v.pPalette && SUCCEEDED(v.pPalette->GetEntries(0, 0, 256, entries))) {
        for (int i = 0; i < 256; i++)
            palette[size_t(i)] =
                uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue;
    } else {
        // The shown palette is the one the DAC holds.
        const VgaRegisterFile* vga = VgaRegisters();
        for (int i = 0; i < 256; i++)
            palette[size_t(i)] =
                uint32_t(vga->dac[i][0]) << 16 | uint32_t(vga->dac[i][1]) << 8 | vga->dac[i][2];
    }
    // Recorded drawing reads the palette and its nearest colours as they were, maybe on a worker now.
    if (palette != targetPalette) {
        if (R().device == this || Deferred().device == this) FlushDrawing();
        targetPalette = palette;
    }
    if (!bNearestBuilt || targetPalette != nearestPalette) {
        nearest.resize(kNearestTableSize);
        BuildNearestTable(targetPalette.data(), nearest.data());
        nearestPalette = targetPalette;
        bNearestBuilt = 1;
    }
    target.pNearest = nearest.data();
    target.pPalette = targetPalette.data();
    return 1;
}

namespace {

// What one draw takes from the device's states, its vertices aside.
struct DrawCall {
    D3DPRIMITIVETYPE type;
    DWORD count;       // vertices or indices the primitives take, in order
    DWORD vertexCount; // vertices given
    const WORD* indices;
    RasterTarget target;
    RasterState state;
    D3DVIEWPORT viewport;
    bool recorded; // into the list for the rasteriser's threads, else drawn now
    bool defer;    // its triangles wait
    float clipLeft, clipRight;
    float zBias;
    const D3DMATERIAL* material;
    bool byMaterial;
};

DWORD VertexOf(const DrawCall& call, DWORD i) {
    return call.indices ? call.indices[i] : i;
}

RasterVertex Biased(const DrawCall& call, RasterVertex v) {
    v.z -= call.zBias;
    return v;
}

// Each triangle of a list, strip (every other one turned back to keep its winding) or fan, in order.
template <class Triangle> void ForEachTriangle(D3DPRIMITIVETYPE type, DWORD count, Triangle triangle) {
    if (type == D3DPT_TRIANGLELIST)
        for (DWORD i = 0; i + 2 < count; i += 3) triangle(i, i + 1, i + 2);
    else if (type == D3DPT_TRIANGLESTRIP)
        for (DWORD i = 0; i + 2 < count; i++) i & 1 ? triangle(i, i + 2, i + 1) : triangle(i, i + 1, i + 2);
    else if (type == D3DPT_TRIANGLEFAN)
        for (DWORD i = 1; i + 1 < count; i++) triangle(0, i, i + 1);
}

// Each line of a list or strip in order, and each point as a line from its vertex to itself.
template <class Line> void ForEachLine(D3DPRIMITIVETYPE type, DWORD count, Line line) {
    if (type == D3DPT_LINELIST)
        for (DWORD i = 0; i + 1 < count; i += 2) line(i, i + 1);
    else if (type == D3DPT_LINESTRIP)
        for (DWORD i = 0; i + 1 < count; i++) line(i, i + 1);
    else if (type == D3DPT_POINTLIST)
        for (DWORD i = 0; i < count; i++) line(i, i);
}

void TraceDraw(const D3DDevice& d, const char* name, D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
               DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    const DWORD textureHandle = d.renderState[D3DRENDERSTATE_TEXTUREHANDLE];
    const DWORD materialHandle = d.lightState[D3DLIGHTSTATE_MATERIAL];
    if (indices)
        D3DTrace("%s %u %u %u %u tex=%u mat=%u", name, unsigned(type), unsigned(vertexType),
                 unsigned(vertexCount), unsigned(indexCount), unsigned(textureHandle),
                 unsigned(materialHandle));
    else
        D3DTrace("%s %u %u %u tex=%u mat=%u", name, unsigned(type), unsigned(vertexType),
                 unsigned(vertexCount), unsigned(textureHandle), unsigned(materialHandle));
}

// The rasteriser's state from the device's render states (the clip and the texture aside).
RasterState RenderStateOf(const D3DDevice& d, const RasterTarget& target) {
    const D3DDEVICEDESC& desc = ActiveDesc(d.profile);
    const auto& rs = d.renderState;
    RasterState state = DefaultRasterState(target);
    state.bZEnable = rs[D3DRENDERSTATE_ZENABLE] != 0;
    state.bZWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    state.nZFunc = rs[D3DRENDERSTATE_ZFUNC];
    state.nCull = rs[D3DRENDERSTATE_CULLMODE];
    state.nShade = rs[D3DRENDERSTATE_SHADEMODE];
    state.bPerspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    state.nMag = rs[D3DRENDERSTATE_TEXTUREMAG];
    state.nMin = rs[D3DRENDERSTATE_TEXTUREMIN];
    state.nAddress = rs[D3DRENDERSTATE_TEXTUREADDRESS];
    state.nMapBlend = rs[D3DRENDERSTATE_TEXTUREMAPBLEND];
    state.bAlphaBlend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    state.nSrcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    state.nDestBlend = rs[D3DRENDERSTATE_DESTBLEND];
    state.bColorKey = rs[D3DRENDERSTATE_COLORKEYENABLE] != 0;
    state.bSpecular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    const bool canStipple = (desc.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_STIPPLE) ||
                            (desc.dpcTriCaps.dwShadeCaps &
                             (D3DPSHADECAPS_ALPHAFLATSTIPPLED | D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED));
    state.bStipple = state.bAlphaBlend && rs[D3DRENDERSTATE_STIPPLEDALPHA] && canStipple;
    return state;
}

// The clip of the current viewport, within the target; 0 when there is none and the vertices need one
// (screen vertices are drawn over the whole target without).
int ClipToViewport(const D3DDevice& d, D3DVERTEXTYPE vertexType, DrawCall& call) {
    const RasterTarget& target = call.target;
    RasterState& state = call.state;
    call.viewport = D3DVIEWPORT{};
    if (!d.pCurrentViewport || !d.pCurrentViewport->bDescSet) return vertexType == D3DVT_TLVERTEX;
    const D3DVIEWPORT& viewport = call.viewport = d.pCurrentViewport->desc;
    state.nClipX0 = int32_t(std::min<DWORD>(viewport.dwX, DWORD(target.nWidth)));
    state.nClipY0 = int32_t(std::min<DWORD>(viewport.dwY, DWORD(target.nHeight)));
    state.nClipX1 =
        int32_t(std::min<uint64_t>(uint64_t(viewport.dwX) + viewport.dwWidth, uint64_t(target.nWidth)));
    state.nClipY1 =
        int32_t(std::min<uint64_t>(uint64_t(viewport.dwY) + viewport.dwHeight, uint64_t(target.nHeight)));
    return 1;
}

// The current texture into texture and the state, with its alpha class where it blends; the surface
// whose texels the draw reads, or null.
IDirectDrawSurface* BindTexture(D3DDevice& d, RasterState& state, RasterTexture& texture) {
    D3DTextureObject* object = FindTexture(d.renderState[D3DRENDERSTATE_TEXTUREHANDLE]);
    PlatformSurfaceView view;
    if (object && DescribeTexture(object->pSurface, texture, d.texturePalette.data(), view))
        state.pTexture = &texture;
    if (state.pTexture && state.bAlphaBlend && !state.bStipple) TakeAlphaClass(*object, view, texture);
    return state.pTexture ? object->pSurface : nullptr;
}

// The draw's triangles as they were gathered: waiting, or drawn now.
void DrawGatheredTriangles(D3DDevice& d, const DrawCall& call) {
    if (call.defer)
        d.AddDeferredTriangles();
    else if (!d.triangles.empty())
        RasterTriangles(call.target, call.state, d.triangles.data(), int(d.triangles.size()));
}

void DrawLine(D3DDevice& d, const DrawCall& call, RasterVertex va, RasterVertex vb, bool point) {
    if (point) vb.x += 1.f;
    if (call.recorded)
        d.RecordLine(va, vb);
    else
        RasterLine(call.target, call.state, va, vb);
}

// Screen vertices, drawn as they come.
void DrawScreenVertices(D3DDevice& d, const DrawCall& call, const D3DTLVERTEX* tl) {
    const DWORD vertexCount = call.vertexCount;
    auto get = [&](DWORD i) {
        const D3DTLVERTEX& s = tl[i];
        RasterVertex v{s.sx, s.sy, s.sz, s.rhw, s.color, s.specular, s.tu, s.tv};
        if (call.byMaterial) v.color = MaterialColour(v.color, call.material);
        return Biased(call, v);
    };
    // Recorded, each vertex goes into the list once, at its first corner.
    if (call.recorded) d.listIndex.assign(vertexCount, -1);
    auto corner = [&](DWORD i) {
        int32_t& slot = d.listIndex[i];
        if (slot < 0) slot = RasterListVertex(*R().list, get(i));
        return slot;
    };
    d.triangles.clear();
    ForEachTriangle(call.type, call.count, [&](DWORD a, DWORD b, DWORD c) {
        a = VertexOf(call, a), b = VertexOf(call, b), c = VertexOf(call, c);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
        if (BesideClip(tl[a].sx, tl[b].sx, tl[c].sx, call.clipLeft, call.clipRight)) return;
        if (!call.recorded) {
            d.triangles.push_back({get(a), get(b), get(c)});
            return;
        }
        if (d.MakeRoom(3, 1)) std::fill(d.listIndex.begin(), d.listIndex.end(), -1);
        const int32_t ia = corner(a), ib = corner(b);
        RasterListTriangle(*R().list, ia, ib, corner(c));
    });
    DrawGatheredTriangles(d, call);
    ForEachLine(call.type, call.count, [&](DWORD a, DWORD b) {
        a = VertexOf(call, a), b = VertexOf(call, b);
        if (a >= vertexCount || b >= vertexCount) return;
        DrawLine(d, call, get(a), get(b), a == b);
    });
}

// What lights untransformed vertices: the material, the ambient light, the viewport's lights and the eye.
LightingSetup LightingOf(const D3DDevice& d, const DrawCall& call) {
    LightingSetup setup{};
    if (call.material) setup.material = *call.material;
    const DWORD ambient = d.lightState[D3DLIGHTSTATE_AMBIENT];
    setup.ambient = {float(ambient >> 16 & 0xFF) / 255.f, float(ambient >> 8 & 0xFF) / 255.f,
                     float(ambient & 0xFF) / 255.f, float(ambient >> 24) / 255.f};
    if (d.pCurrentViewport)
        for (int i = 0; i < d.pCurrentViewport->nLights && setup.nLights < kMaxPipelineLights; i++) {
            D3DLightObject* l = AsLight(d.pCurrentViewport->apLights[size_t(i)]);
            if (l && l->bSet) setup.aLights[setup.nLights++] = l->desc;
        }
    setup.bSpecular = call.state.bSpecular;
    const D3DMATRIX eye = InverseAffine(d.view);
    setup.eye = {eye.m[3][0], eye.m[3][1], eye.m[3][2]};
    return setup;
}

// Untransformed vertices into the device's transformed ones, each once: lit here (D3DVT_VERTEX) or
// already lit (D3DVT_LVERTEX).
void TransformVertices(D3DDevice& d, const DrawCall& call, D3DVERTEXTYPE vertexType, const void* vertices) {
    const D3DMATRIX wvp = MultiplyMatrix(MultiplyMatrix(d.world, d.view), d.projection);
    d.transformed.resize(call.vertexCount);
    if (vertexType == D3DVT_VERTEX) {
        const LightingSetup setup = LightingOf(d, call);
        const D3DVERTEX* in = static_cast<const D3DVERTEX*>(vertices);
        for (DWORD i = 0; i < call.vertexCount; i++) {
            PipelineVertex& out = d.transformed[i];
            const D3DVECTOR p = {in[i].x, in[i].y, in[i].z};
            Transform4(p, wvp, out);
            float colour[4], specular[3];
            LightPoint(setup, TransformPoint(p, d.world),
                       TransformNormal({in[i].nx, in[i].ny, in[i].nz}, d.world), colour, specular);
            out.r = colour[0], out.g = colour[1], out.b = colour[2], out.a = colour[3];
            out.sr = specular[0], out.sg = specular[1], out.sb = specular[2];
            out.u = in[i].tu, out.v = in[i].tv;
        }
        return;
    }
    const D3DLVERTEX* in = static_cast<const D3DLVERTEX*>(vertices);
    for (DWORD i = 0; i < call.vertexCount; i++) {
        PipelineVertex& out = d.transformed[i];
        Transform4({in[i].x, in[i].y, in[i].z}, wvp, out);
        SetColours(out, call.byMaterial ? MaterialColour(in[i].color, call.material) : in[i].color,
                   in[i].specular);
        out.u = in[i].tu, out.v = in[i].tv;
    }
}

// The transformed vertices' primitives, each clipped to the view and taken to the screen.
void DrawTransformedVertices(D3DDevice& d, const DrawCall& call) {
    const DWORD vertexCount = call.vertexCount;
    const D3DVIEWPORT& viewport = call.viewport;
    const float maxX = viewport.dvMaxX > 0.f ? viewport.dvMaxX : 1.f;
    const float maxY = viewport.dvMaxY > 0.f ? viewport.dvMaxY : 1.f;
    const bool flat = call.state.nShade == D3DSHADE_FLAT;
    d.triangles.clear();
    ForEachTriangle(call.type, call.count, [&](DWORD a, DWORD b, DWORD c) {
        a = VertexOf(call, a), b = VertexOf(call, b), c = VertexOf(call, c);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
        PipelineVertex in[3] = {d.transformed[a], d.transformed[b], d.transformed[c]};
        if (flat)
            for (int k = 1; k < 3; k++) {
                in[k].r = in[0].r, in[k].g = in[0].g, in[k].b = in[0].b, in[k].a = in[0].a;
                in[k].sr = in[0].sr, in[k].sg = in[0].sg, in[k].sb = in[0].sb;
            }
        PipelineVertex out[kMaxClippedVertices];
        int n = ClipPolygon(in, 3, out, maxX, maxY);
        if (n < 3) return;
        RasterVertex screen[kMaxClippedVertices];
        for (int k = 0; k < n; k++) screen[k] = Biased(call, ToScreen(out[k], viewport));
        for (int k = 1; k + 1 < n; k++)
            if (BesideClip(screen[0].x, screen[k].x, screen[k + 1].x, call.clipLeft, call.clipRight))
                continue;
            else if (call.recorded)
                d.RecordTriangle(screen[0], screen[k], screen[k + 1]);
            else
                d.triangles.push_back({screen[0], screen[k], screen[k + 1]});
    });
    DrawGatheredTriangles(d, call);
    ForEachLine(call.type, call.count, [&](DWORD a, DWORD b) {
        a = VertexOf(call, a), b = VertexOf(call, b);
        if (a >= vertexCount || b >= vertexCount) return;
        PipelineVertex pa = d.transformed[a], pb = d.transformed[b];
        if (!ClipSegment(pa, pb, maxX, maxY)) return;
        DrawLine(d, call, Biased(call, ToScreen(pa, viewport)), Biased(call, ToScreen(pb, viewport)), a == b);
    });
}

} // namespace

HRESULT D3DDevice::Draw(const char* name, D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                        const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    TraceDraw(*this, name, type, vertexType, vertexCount, indices, indexCount);
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    if (vertexType < D3DVT_VERTEX || vertexType > D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
    DrawCall call{};
    call.type = type;
    call.count = indices ? indexCount : vertexCount;
    call.vertexCount = vertexCount;
    call.indices = indices;
    if (call.count == 0 || vertexCount == 0) return D3D_OK;
    if (vertexCount > kMaxPrimitiveVertices) return DDERR_INVALIDPARAMS;
    if (!vertices) return DDERR_INVALIDPARAMS;
    call.recorded = RasterThreadCount() > 1;
    // On one thread every draw is drawn at once, after whatever was recorded before.
    if (!call.recorded) FlushList();
    if (!Target(call.target)) return DDERR_SURFACELOST;
    call.state = RenderStateOf(*this, call.target);
    if (!ClipToViewport(*this, vertexType, call)) return D3DERR_INVALIDCURRENTVIEWPORT;
    RasterTexture texture{};
    IDirectDrawSurface* const source = BindTexture(*this, call.state, texture);
    call.defer = Defer(call.target, call.state, type, call.count, source) != 0;
    if (call.defer) call.recorded = false;
    if (call.recorded) Record(call.target, call.state, source);
    const D3DMaterialObject* materialObject = FindMaterial(lightState[D3DLIGHTSTATE_MATERIAL]);
    call.material = materialObject ? &materialObject->desc : nullptr;
    call.byMaterial = profile.bMaterialColour != 0;
    call.clipLeft = float(std::max(call.state.nClipX0, 0));
    call.clipRight = float(std::min(call.state.nClipX1, call.target.nWidth));
    // Depth bias: each step pulls the primitive four 16-bit depth units toward the viewer.
    call.zBias = float(std::min<DWORD>(renderState[D3DRENDERSTATE_ZBIAS], 16)) * (4.f / 65535.f);
    if (vertexType == D3DVT_TLVERTEX) {
        DrawScreenVertices(*this, call, static_cast<const D3DTLVERTEX*>(vertices));
        return D3D_OK;
    }
    TransformVertices(*this, call, vertexType, vertices);
    DrawTransformedVertices(*this, call);
    return D3D_OK;
}
