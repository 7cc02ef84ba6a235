/*
 * Keeps the viewports, materials, lights and textures of Direct3D, the numeric handles for
 * materials and textures, and a trace of calls. The tables behind T() list the live objects:
 * creation adds an entry, and LastReleased removes it before the object is deleted. They hold
 * plain pointers without references, so looking an interface pointer up in a list also shows
 * whether it belongs to a live object. The last part turns DirectDraw surfaces into the target and
 * texture descriptions that the rasteriser works from.
 */
#include "platform/d3d/objects.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/standin.h"

namespace {

// The lists at the end of the handle arrays cover all live objects, while an object enters a
// handle array only once its handle is asked for. Handle 0 stands for none, which is why slot 0
// stays empty.
struct Tables {
    std::array<D3DMaterialObject*, kMaxMaterialHandles> materials{}; // by handle; slot 0 unused
    std::array<D3DTextureObject*, kMaxTextureHandles> textures{};
    std::vector<D3DViewportObject*> viewports;
    std::vector<D3DLightObject*> lights;
    std::vector<D3DMaterialObject*> materialObjects;
    std::vector<D3DTextureObject*> textureObjects;
    std::vector<std::string> trace;
    int bTraceOn = 0; // a test's switch
};

// Made at the first call and left allocated, so objects released during program exit can still
// take themselves out.
Tables& T() {
    static Tables* t = new Tables();
    return *t;
}

// Hands out the lowest free slot: with 1 and 3 taken, the next handle is 2. Numbers are used again
// once their object is gone, so an old handle may come to name a newer object. Returns 0 when the
// table is full.
template <typename Table, typename Object> DWORD TakeHandle(Table& table, Object* object) {
    for (size_t i = 1; i < table.size(); i++)
        if (!table[i]) {
            table[i] = object;
            return DWORD(i);
        }
    return 0;
}

// Must run before the object is deleted, or its handle would still lead to freed memory.
template <typename Table, typename Object> void DropHandle(Table& table, Object* object) {
    for (auto& slot : table)
        if (slot == object) slot = nullptr;
}

} // namespace

// A long run keeps only its first lines.
constexpr size_t kMaxTraceLines = 200000;

// Formatting every call costs the game a share of its frame and keeps the lines all run: the lines are
// made only when someone can read them.
int D3DTraceOn() {
    // The environment is read once, at the first call, and later changes to it go unnoticed. An
    // empty variable counts as unset. The switch in the table is read afresh each time.
    static const int logged = [] {
        const char* log = std::getenv("PLATFORM_LOG");
        return log && *log ? 1 : 0;
    }();
    return T().bTraceOn || logged;
}

void PlatformD3DSetTrace(int on) {
    T().bTraceOn = on != 0;
}

void D3DTrace(const char* format, ...) {
    // Both tests come before any formatting, so a trace that is off or full costs little. The
    // caller's arguments are still evaluated.
    if (!D3DTraceOn() || T().trace.size() >= kMaxTraceLines) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Lines longer than 511 characters are cut.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    T().trace.emplace_back(line);
}

int PlatformD3DTraceCount() {
    return int(T().trace.size());
}
// An index out of range gives an empty string. The pointer holds until the trace grows or is
// cleared, since growth can move the strings.
const char* PlatformD3DTraceLine(int index) {
    return index >= 0 && index < int(T().trace.size()) ? T().trace[size_t(index)].c_str() : "";
}
// Searching backwards from position 0 can match nowhere but at the start, which makes this a test
// for a prefix. To find the next match, pass the last result plus one as from.
int PlatformD3DTraceFind(const char* prefix, int from) {
    for (int i = std::max(from, 0); i < int(T().trace.size()); i++)
        if (T().trace[size_t(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}
int PlatformD3DTraceCountOf(const char* prefix) {
    int n = 0;
    for (const std::string& line : T().trace) n += line.rfind(prefix, 0) == 0;
    return n;
}
void PlatformD3DClearTrace() {
    T().trace.clear();
}

// Viewports

HRESULT D3DViewportObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // One pointer serves all three identifiers, because the newer viewport interface derives from
    // the older one.
    if (riid == IID_IUnknown || riid == IID_IDirect3DViewport || riid == IID_IDirect3DViewport2) {
        *out = static_cast<IDirect3DViewport2*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void D3DViewportObject::LastReleased() {
    auto& list = T().viewports;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Gives back the references that AddLight took, which may end lights that nobody else holds.
    for (int i = 0; i < nLights; i++) apLights[size_t(i)]->Release();
    delete this;
}

HRESULT D3DViewportObject::GetViewport(D3DVIEWPORT* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    // A viewport has no area until SetViewport succeeds, and the caller is told so instead of
    // getting an empty one.
    if (!bDescSet) return D3DERR_VIEWPORTDATANOTSET;
    *viewport = desc;
    return D3D_OK;
}

HRESULT D3DViewportObject::SetViewport(D3DVIEWPORT* viewport) {
    // The size is compared before anything is copied, so a refused call leaves the earlier
    // viewport in place.
    if (!viewport || viewport->dwSize != sizeof(D3DVIEWPORT)) return DDERR_INVALIDPARAMS;
    D3DTrace("SetViewport %u %u %u %u", unsigned(viewport->dwX), unsigned(viewport->dwY),
             unsigned(viewport->dwWidth), unsigned(viewport->dwHeight));
    desc = *viewport;
    bDescSet = 1;
    return D3D_OK;
}

// Stores the handle and takes no reference, so the material can go away while it is the
// background. Handle 0 is refused, which means that a background can be replaced but not removed.
HRESULT D3DViewportObject::SetBackground(D3DMATERIALHANDLE material) {
    D3DTrace("SetBackground %u", unsigned(material));
    if (!FindMaterial(material)) return DDERR_INVALIDPARAMS;
    hBackground = material;
    return D3D_OK;
}

HRESULT D3DViewportObject::GetBackground(D3DMATERIALHANDLE* material, BOOL* valid) {
    if (!material || !valid) return DDERR_INVALIDPARAMS;
    *material = hBackground;
    *valid = hBackground != 0;
    return D3D_OK;
}

HRESULT D3DViewportObject::Clear(DWORD count, D3DRECT* rects, DWORD flags) {
    if (count && rects)
        D3DTrace("Clear %u %u %d %d %d %d", unsigned(count), unsigned(flags), int(rects[0].x1),
                 int(rects[0].y1), int(rects[0].x2), int(rects[0].y2));
    else
        D3DTrace("Clear %u %u", unsigned(count), unsigned(flags));
    // Clearing goes through the device that the viewport was added to, so a viewport without one
    // has nothing to clear.
    if (!pDevice) return D3DERR_INVALIDCURRENTVIEWPORT;
    if (count && !rects) return DDERR_INVALIDPARAMS;
    // Recorded drawing comes before the clear in program order. Drawn later, it would show on top
    // of the cleared area.
    FlushDrawing();
    RasterTarget target;
    if (!pDevice->Target(target)) return DDERR_SURFACELOST;
    uint32_t colour = 0;
    // The material is looked up at each clear, so a change made by SetMaterial shows in the next
    // one. With no background, or one that has gone, the colour is black.
    if (const D3DMaterialObject* m = FindMaterial(hBackground)) {
        // Rounds to the nearest step and clamps: 0.5 becomes 128, while 1 and above become 255.
        // Negative values and NaN fail the first comparison and give 0.
        auto byte = [](float c) { return c > 0.f ? (c < 1.f ? uint32_t(c * 255.f + 0.5f) : 255u) : 0u; };
        colour = byte(m->desc.diffuse.r) << 16 | byte(m->desc.diffuse.g) << 8 | byte(m->desc.diffuse.b);
    }
    // A count of 0 clears nothing and still succeeds. Depth is set to 0xFFFF, the farthest value
    // that 16 bits hold.
    for (DWORD i = 0; i < count; i++)
        RasterClear(target, rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2,
                    (flags & D3DCLEAR_TARGET) != 0, colour, (flags & D3DCLEAR_ZBUFFER) != 0, 0xFFFF);
    return D3D_OK;
}

HRESULT D3DViewportObject::AddLight(IDirect3DLight* light) {
    if (!AsLight(light)) return DDERR_INVALIDPARAMS;
    // A light can be in a viewport once. This test comes before the one for room, so a repeat in a
    // full viewport is reported as a bad parameter.
    for (int i = 0; i < nLights; i++)
        if (apLights[size_t(i)] == light) return DDERR_INVALIDPARAMS;
    if (nLights >= kMaxViewportLights) return D3DERR_TOOMANYLIGHTS;
    apLights[size_t(nLights++)] = light;
    // Taken after all checks have passed, so a refused light keeps its count. DeleteLight or
    // LastReleased gives it back.
    light->AddRef();
    return D3D_OK;
}

HRESULT D3DViewportObject::DeleteLight(IDirect3DLight* light) {
    for (int i = 0; i < nLights; i++)
        if (apLights[size_t(i)] == light) {
            // Closes the gap and keeps the order: A, B, C without B becomes A, C. The light is
            // released after it has left the array, because that may delete it.
            for (int k = i; k + 1 < nLights; k++) apLights[size_t(k)] = apLights[size_t(k + 1)];
            nLights--;
            light->Release();
            return D3D_OK;
        }
    return DDERR_INVALIDPARAMS;
}

// Compares the pointer with the live viewports and doesn't follow it, so a null or foreign pointer
// gives null. The cast turns each object into the same interface before comparing.
D3DViewportObject* AsViewport(IDirect3DViewport* viewport) {
    for (D3DViewportObject* v : T().viewports)
        if (static_cast<IDirect3DViewport*>(v) == viewport) return v;
    return nullptr;
}

// Materials

HRESULT D3DMaterialObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DMaterial2) {
        *out = static_cast<IDirect3DMaterial2*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void D3DMaterialObject::LastReleased() {
    auto& list = T().materialObjects;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // From here on the handle finds nothing, so a viewport that still has it as background clears
    // to black.
    DropHandle(T().materials, this);
    delete this;
}

HRESULT D3DMaterialObject::SetMaterial(D3DMATERIAL* material) {
    if (!material || material->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
    const D3DMATERIAL& m = *material;
    D3DTrace(
        "SetMaterial %u diffuse %g %g %g %g ambient %g %g %g %g specular %g %g %g emissive %g %g %g power %g "
        "tex=%u ramp=%u",
        unsigned(handle), m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a, m.ambient.r, m.ambient.g,
        m.ambient.b, m.ambient.a, m.specular.r, m.specular.g, m.specular.b, m.emissive.r, m.emissive.g,
        m.emissive.b, m.dvPower, unsigned(m.hTexture), unsigned(m.dwRampSize));
    desc = m;
    return D3D_OK;
}

HRESULT D3DMaterialObject::GetMaterial(D3DMATERIAL* material) {
    if (!material) return DDERR_INVALIDPARAMS;
    *material = desc;
    return D3D_OK;
}

// The device is checked to be a live one and otherwise plays no part: a material has one handle,
// made at the first request and kept for its life. When the table is full, 0 is stored, and a
// later call tries again.
HRESULT D3DMaterialObject::GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* out) {
    if (!out || !AsDevice(device)) return DDERR_INVALIDPARAMS;
    if (!handle) handle = TakeHandle(T().materials, this);
    *out = handle;
    return handle ? D3D_OK : DDERR_OUTOFMEMORY;
}

// Gives null for 0, for a number beyond the table and for an empty slot. No reference is added, so
// the result is for use at once and not for keeping.
D3DMaterialObject* FindMaterial(D3DMATERIALHANDLE handle) {
    return handle && handle < DWORD(kMaxMaterialHandles) ? T().materials[handle] : nullptr;
}

// Lights

HRESULT D3DLightObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DLight) {
        *out = static_cast<IDirect3DLight*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void D3DLightObject::LastReleased() {
    auto& list = T().lights;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
}

HRESULT D3DLightObject::SetLight(D3DLIGHT* light) {
    // The range test relies on the light types being numbered in sequence from POINT to
    // PARALLELPOINT.
    if (!light || light->dwSize != sizeof(D3DLIGHT) || light->dltType < D3DLIGHT_POINT ||
        light->dltType > D3DLIGHT_PARALLELPOINT)
        return DDERR_INVALIDPARAMS;
    const D3DLIGHT& l = *light;
    D3DTrace("SetLight %u colour %g %g %g position %g %g %g direction %g %g %g range %g attenuation %g %g %g",
             unsigned(l.dltType), l.dcvColor.r, l.dcvColor.g, l.dcvColor.b, l.dvPosition.x, l.dvPosition.y,
             l.dvPosition.z, l.dvDirection.x, l.dvDirection.y, l.dvDirection.z, l.dvRange, l.dvAttenuation0,
             l.dvAttenuation1, l.dvAttenuation2);
    desc = l;
    bSet = 1;
    return D3D_OK;
}

// Unlike GetViewport, this succeeds before anything has been set and then returns the values the
// object started with.
HRESULT D3DLightObject::GetLight(D3DLIGHT* light) {
    if (!light) return DDERR_INVALIDPARAMS;
    *light = desc;
    return D3D_OK;
}

D3DLightObject* AsLight(IDirect3DLight* light) {
    for (D3DLightObject* l : T().lights)
        if (static_cast<IDirect3DLight*>(l) == light) return l;
    return nullptr;
}

// Textures

HRESULT D3DTextureObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirect3DTexture) {
        *out = static_cast<IDirect3DTexture*>(this);
        AddRef();
        return S_OK;
    }
    // Other identifiers go to the surface, as texture and surface act as one object. After
    // ForgetSurface has cut the link they are refused.
    if (pSurface) return pSurface->QueryInterface(riid, out);
    return E_NOINTERFACE;
}

void D3DTextureObject::LastReleased() {
    auto& list = T().textureObjects;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    DropHandle(T().textures, this);
    // The surface is released last, from a copy, because that can end it and call ForgetSurface,
    // which walks the texture list. This object has to be out of that list by then.
    IDirectDrawSurface* surface = pSurface;
    delete this;
    if (surface) surface->Release();
}

HRESULT D3DTextureObject::GetHandle(IDirect3DDevice* device, D3DTEXTUREHANDLE* out) {
    if (!out || !AsDevice(device)) return DDERR_INVALIDPARAMS;
    if (!handle) handle = TakeHandle(T().textures, this);
    *out = handle;
    return handle ? D3D_OK : DDERR_OUTOFMEMORY;
}

// Copies the source's pixels into this texture. The bytes are moved without conversion, so size,
// bit depth, flags and masks must all agree. Palettes are not copied.
HRESULT D3DTextureObject::Load(IDirect3DTexture* source) {
    D3DTextureObject* from = nullptr;
    // Accepts a source that is in the list of live textures and no other, so a null or foreign
    // pointer ends as a bad parameter.
    for (D3DTextureObject* t : T().textureObjects)
        if (static_cast<IDirect3DTexture*>(t) == source) from = t;
    PlatformSurfaceView dst, src;
    if (!from || !pSurface || !from->pSurface || !PlatformGetSurfaceView(pSurface, &dst) ||
        !PlatformGetSurfaceView(from->pSurface, &src))
        return DDERR_INVALIDPARAMS;
    if (dst.bLost || src.bLost) return DDERR_SURFACELOST;
    if (src.nWidth != dst.nWidth || src.nHeight != dst.nHeight ||
        src.Format.dwRGBBitCount != dst.Format.dwRGBBitCount || src.Format.dwFlags != dst.Format.dwFlags ||
        src.Format.dwRBitMask != dst.Format.dwRBitMask || src.Format.dwGBitMask != dst.Format.dwGBitMask ||
        src.Format.dwBBitMask != dst.Format.dwBBitMask ||
        src.Format.dwRGBAlphaBitMask != dst.Format.dwRGBAlphaBitMask)
        return D3DERR_TEXTURE_LOAD_FAILED;
    // The pixels of one row without padding: 256 pixels of 16 bits make 512 bytes. Each surface
    // steps by its own pitch, since the two may differ.
    const size_t rowBytes = size_t(dst.nWidth) * (dst.Format.dwRGBBitCount / 8);
    for (int y = 0; y < dst.nHeight; y++)
        std::copy_n(src.pPixels + ptrdiff_t(y) * src.nPitch, rowBytes,
                    dst.pPixels + ptrdiff_t(y) * dst.nPitch);
    // Reported once all rows are in place, so whoever reacts to the change sees the new pixels.
    PlatformSurfaceChanged(pSurface);
    return D3D_OK;
}

// Texels are read from the surface itself, and there is no separate copy to give up.
HRESULT D3DTextureObject::Unload() {
    return D3D_OK;
}

D3DTextureObject* FindTexture(D3DTEXTUREHANDLE handle) {
    return handle && handle < DWORD(kMaxTextureHandles) ? T().textures[handle] : nullptr;
}

// Installed as the query hook of surfaces. A surface has at most one texture object at a time, so
// repeated queries lead to the same handle. Surfaces made without the texture capability are
// refused.
HRESULT QueryTextureOfSurface(IUnknown* object, REFIID riid, void** out) {
    if (!(riid == IID_IDirect3DTexture)) return E_NOINTERFACE;
    IDirectDrawSurface* surface = static_cast<IDirectDrawSurface*>(object);
    PlatformSurfaceView view;
    if (!PlatformPeekSurfaceView(surface, &view) || !(view.dwCaps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
    for (D3DTextureObject* t : T().textureObjects)
        if (t->pSurface == surface) {
            t->AddRef();
            *out = static_cast<IDirect3DTexture*>(t);
            return S_OK;
        }
    // The new object's first reference passes straight to the caller, so there is no AddRef for
    // it. The reference on the surface is given back in LastReleased.
    D3DTextureObject* t = new D3DTextureObject();
    t->pSurface = surface;
    surface->AddRef();
    T().textureObjects.push_back(t);
    *out = static_cast<IDirect3DTexture*>(t);
    return S_OK;
}

// Recorded drawing is finished first, while the pixels are still there. Textures then lose their
// pointer without a Release, as the surface is already ending; their handles stay, but lead to a
// texture with no surface.
void ForgetSurface(IDirectDrawSurface* surface) {
    FlushDrawingOf(surface);
    for (D3DTextureObject* t : T().textureObjects)
        if (t->pSurface == surface) t->pSurface = nullptr;
    ForgetDeviceTarget(surface);
}

// Deletes all objects whatever their counts, without going through LastReleased, which would
// change the lists during these loops. The handle arrays are emptied as well, so that old handles
// find nothing.
void ReleaseAllObjects() {
    Tables& t = T();
    for (D3DViewportObject* v : t.viewports) delete v;
    for (D3DLightObject* l : t.lights) delete l;
    for (D3DTextureObject* x : t.textureObjects) delete x;
    for (D3DMaterialObject* m : t.materialObjects) delete m;
    t.materialObjects.clear();
    t.materials.fill(nullptr);
    t.viewports.clear();
    t.lights.clear();
    t.textureObjects.clear();
    t.textures.fill(nullptr);
    t.trace.clear();
}

// The reference that the object starts with becomes the caller's, here and in the two functions
// below.
HRESULT NewViewport(IDirect3DViewport2** out) {
    D3DViewportObject* v = new D3DViewportObject();
    T().viewports.push_back(v);
    *out = v;
    return D3D_OK;
}

HRESULT NewLight(IDirect3DLight** out) {
    D3DLightObject* l = new D3DLightObject();
    T().lights.push_back(l);
    *out = l;
    return D3D_OK;
}

HRESULT NewMaterial(IDirect3DMaterial2** out) {
    D3DMaterialObject* m = new D3DMaterialObject();
    T().materialObjects.push_back(m);
    *out = m;
    return D3D_OK;
}

// Finds the rasteriser's name for a pixel format, or -1 for one it can't read. Palette formats are
// settled first, as masks mean nothing for them.
int TexelKindOf(const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return TEXEL_PAL8;
    if (!(f.dwFlags & DDPF_RGB) || f.dwRGBBitCount != 16) return -1;
    // The alpha mask counts only when the flag is set, so 5-5-5 masks with a stray alpha mask are
    // read as plain RGB555.
    const DWORD alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    struct Kind {
        DWORD r, g, b, a;
        int kind;
    };
    // All four masks must match a row exactly. The format made from 4, 4, 4, 4 has red 0x0F00,
    // green 0x00F0, blue 0x000F and alpha 0xF000, and so is TEXEL_ARGB4444.
    static constexpr Kind kinds[] = {
        {0xF800, 0x07E0, 0x001F, 0, TEXEL_RGB565},        {0x7C00, 0x03E0, 0x001F, 0, TEXEL_RGB555},
        {0x7C00, 0x03E0, 0x001F, 0x8000, TEXEL_ARGB1555}, {0x0F00, 0x00F0, 0x000F, 0xF000, TEXEL_ARGB4444},
        {0x00E0, 0x001C, 0x0003, 0xFF00, TEXEL_ARGB8332},
    };
    for (const Kind& k : kinds)
        if (f.dwRBitMask == k.r && f.dwGBitMask == k.g && f.dwBBitMask == k.b && alpha == k.a) return k.kind;
    return -1;
}

// Returns 0 for a surface that is lost, has no pixels or has a format that can't be drawn into.
// The green mask alone separates the 16-bit kinds: six bits of green mean 565, five mean 555. For
// 8-bit targets the palette is left to the caller.
int DescribeTarget(IDirectDrawSurface* surface, RasterTarget& target) {
    target = RasterTarget{};
    PlatformSurfaceView v;
    if (!surface || !PlatformPeekSurfaceView(surface, &v) || v.bLost || !v.pPixels) return 0;
    if (v.Format.dwFlags & DDPF_PALETTEINDEXED8)
        target.nKind = RASTER_PAL8;
    else if (v.Format.dwRGBBitCount == 16 && v.Format.dwGBitMask == 0x07E0)
        target.nKind = RASTER_RGB565;
    else if (v.Format.dwRGBBitCount == 16 && v.Format.dwGBitMask == 0x03E0)
        target.nKind = RASTER_RGB555;
    else
        return 0;
    target.pPixels = v.pPixels;
    target.nPitch = v.nPitch;
    target.nWidth = v.nWidth;
    target.nHeight = v.nHeight;
    PlatformSurfaceView z;
    // The Z buffer must cover the whole target, so that each pixel has a depth cell. One that is
    // missing, lost or unsuitable doesn't fail the call; the target is then described without
    // depth.
    if (v.pAttachedZ && PlatformPeekSurfaceView(v.pAttachedZ, &z) && !z.bLost && z.pPixels &&
        z.Format.dwZBufferBitDepth == 16 && z.nWidth >= v.nWidth && z.nHeight >= v.nHeight) {
        target.pZ = reinterpret_cast<uint16_t*>(z.pPixels);
        target.nZPitch = z.nPitch;
    }
    return 1;
}

// The caller supplies room for 256 palette entries and must keep it as long as the texture, which
// points into it. The view comes back as well, for what the texture description leaves out.
int DescribeTexture(IDirectDrawSurface* surface, RasterTexture& texture, uint32_t* palette,
                    PlatformSurfaceView& v) {
    texture = RasterTexture{};
    v = PlatformSurfaceView{};
    if (!surface || !PlatformPeekSurfaceView(surface, &v) || v.bLost || !v.pPixels || v.nWidth <= 0 ||
        v.nHeight <= 0)
        return 0;
    int kind = TexelKindOf(v.Format);
    if (kind < 0) return 0;
    texture.pTexels = v.pPixels;
    texture.nPitch = v.nPitch;
    texture.nWidth = v.nWidth;
    texture.nHeight = v.nHeight;
    texture.nKind = kind;
    texture.bHasAlpha = kind == TEXEL_ARGB1555 || kind == TEXEL_ARGB4444 || kind == TEXEL_ARGB8332;
    // Textures with alpha are measured only where a blend asks (MeasureTextureAlpha).
    texture.bOpaque = texture.bOpaqueUnkeyed = !texture.bHasAlpha;
    // The key is a range of raw pixel values, passed on as DirectDraw stores it.
    texture.bHasKey = v.bHasSourceKey;
    texture.nKeyLow = v.SourceKey.dwColorSpaceLowValue;
    texture.nKeyHigh = v.SourceKey.dwColorSpaceHighValue;
    if (kind == TEXEL_PAL8) {
        // Starts zeroed, so a surface without a palette is drawn in opaque black. Each entry gets
        // full alpha: red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
        PALETTEENTRY entries[256] = {};
        if (v.pPalette) v.pPalette->GetEntries(0, 0, 256, entries);
        for (int i = 0; i < 256; i++)
            palette[i] = 0xFF000000u | uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 |
                         entries[i].peBlue;
        texture.pPalette = palette;
    }
    return 1;
}
