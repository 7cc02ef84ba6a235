// The Direct3D object of a DirectDraw object (both interfaces), the device profiles it offers, and
// the hooks through which DirectDraw objects and texture surfaces answer the Direct3D interfaces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3d/objects.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/standin.h"
#include "platform/vga/vga.h"

// The identifiers in this block share all bytes but the last, which runs from 0x01 to 0x0C. A new
// one needs a last byte of its own, since QueryInterface tells interfaces apart by the whole
// value.
const IID IID_IDirect3D = {0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x01}};
const IID IID_IDirect3D2 = {0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x02}};
const IID IID_IDirect3DDevice = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x03}};
const IID IID_IDirect3DDevice2 = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x04}};
const IID IID_IDirect3DHALDevice = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x05}};
const IID IID_IDirect3DRampDevice = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x06}};
const IID IID_IDirect3DRGBDevice = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x07}};
const IID IID_IDirect3DViewport = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x08}};
const IID IID_IDirect3DViewport2 = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x09}};
const IID IID_IDirect3DMaterial2 = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x0A}};
const IID IID_IDirect3DLight = {0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x0B}};
const IID IID_IDirect3DTexture = {
    0x3BA1D000, 0x5B01, 0x11D0, {0x9A, 0x10, 0x42, 0x52, 0x56, 0x4E, 0x58, 0x0C}};

namespace {

struct Direct3DObject;

// The profiles on offer, of which the first nProfiles entries of aProfiles count, and the live
// Direct3D objects. The list holds plain pointers and no references, so each object has to take
// itself out before it is deleted.
struct Profiles {
    int nProfiles = 0;
    PlatformD3DProfile aProfiles[kPlatformMaxD3DProfiles];
    std::vector<Direct3DObject*> objects;
};

Profiles& P();

// One blend mask serves as both source and destination caps, and the alpha compare is fixed to
// ALWAYS. The stipple sizes stay zero; a profile that stipples sets them on the result.
D3DPRIMCAPS PrimCaps(DWORD misc, DWORD raster, DWORD zcmp, DWORD blend, DWORD shade, DWORD texture,
                     DWORD filter, DWORD textureBlend, DWORD address) {
    D3DPRIMCAPS c{};
    c.dwSize = sizeof(D3DPRIMCAPS);
    c.dwMiscCaps = misc;
    c.dwRasterCaps = raster;
    c.dwZCmpCaps = zcmp;
    c.dwSrcBlendCaps = c.dwDestBlendCaps = blend;
    c.dwAlphaCmpCaps = D3DPCMPCAPS_ALWAYS;
    c.dwShadeCaps = shade;
    c.dwTextureCaps = texture;
    c.dwTextureFilterCaps = filter;
    c.dwTextureBlendCaps = textureBlend;
    c.dwTextureAddressCaps = address;
    return c;
}

// A description with its size filled in and no flags set, which is how a profile says that it has
// nothing on the hardware side or on the emulated side.
D3DDEVICEDESC EmptyDesc() {
    D3DDEVICEDESC d{};
    d.dwSize = sizeof(D3DDEVICEDESC);
    return d;
}

// The description of the side that does the drawing. Lines report the same caps as triangles, and
// the vertex and light limits come from the constants the rest of the code uses, so what a program
// reads here follows when those change.
D3DDEVICEDESC FullDesc(D3DCOLORMODEL model, DWORD devCaps, const D3DPRIMCAPS& tri, DWORD renderDepths,
                       DWORD lightingModel) {
    D3DDEVICEDESC d = EmptyDesc();
    // The flags name the members that hold values. A program may skip a group whose flag is
    // missing, so a group filled below needs its flag here.
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRANSFORMCAPS | D3DDD_LIGHTINGCAPS |
                D3DDD_BCLIPPING | D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                D3DDD_DEVICEZBUFFERBITDEPTH | D3DDD_MAXBUFFERSIZE | D3DDD_MAXVERTEXCOUNT;
    d.dcmColorModel = model;
    d.dwDevCaps = devCaps;
    d.dtcTransformCaps = {sizeof(D3DTRANSFORMCAPS), D3DTRANSFORMCAPS_CLIP};
    d.bClipping = TRUE;
    d.dlcLightingCaps = {sizeof(D3DLIGHTINGCAPS),
                         D3DLIGHTCAPS_POINT | D3DLIGHTCAPS_SPOT | D3DLIGHTCAPS_DIRECTIONAL |
                             D3DLIGHTCAPS_PARALLELPOINT,
                         lightingModel, kMaxViewportLights};
    d.dpcLineCaps = tri;
    d.dpcTriCaps = tri;
    d.dwDeviceRenderBitDepth = renderDepths;
    d.dwDeviceZBufferBitDepth = DDBD_16;
    d.dwMaxBufferSize = 0;
    d.dwMaxVertexCount = kMaxPrimitiveVertices;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = 256;
    return d;
}

// Cuts text that is too long and still ends it with a zero, provided size is that of the whole
// array.
void SetText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

// A profile that needs no card is offered on any driver. One that does is offered where the driver
// index lies in the machine's list and that driver has 3D hardware, so a negative or too large
// index hides it.
bool OfferedOn(const PlatformD3DProfile& p, int driver) {
    if (!p.bNeedsCard) return true;
    const PlatformDisplayMachine& m = PlatformDDrawMachine();
    return driver >= 0 && driver < m.nDrivers && m.aDrivers[driver].bHardware3D;
}

// The Direct3D side of one DirectDraw object. QueryDirect3D makes it at the first query and finds
// it again through P().objects while it lives; its reference keeps the DirectDraw object alive at
// least as long.
struct Direct3DObject final : ComObject<Direct3DObject, IDirect3D, IDirect3D2> {
    IDirectDraw* pDirectDraw = nullptr; // one reference held
    int nDriver = 0;

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered through the IDirect3D base each time. Both interfaces carry an
        // IUnknown, and COM wants one object to give the same pointer for it whichever interface
        // is asked.
        if (riid == IID_IUnknown || riid == IID_IDirect3D)
            *out = static_cast<IDirect3D*>(this);
        else if (riid == IID_IDirect3D2)
            *out = static_cast<IDirect3D2*>(this);
        else
            return pDirectDraw ? pDirectDraw->QueryInterface(riid, out) : E_NOINTERFACE;
        // Reached for the object's own interfaces alone. A query passed on to DirectDraw has
        // returned by now, and counting it here would add a reference to the wrong object.
        // QueryDirect3D turns down other identifiers, so the two don't hand a query back and
        // forth.
        AddRef();
        return S_OK;
    }
    // The object leaves the list first, so that QueryDirect3D can't find it while it is going
    // away.
    void LastReleased() {
        auto& list = P().objects;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Copied out because the member is gone after the delete. DirectDraw is released last,
        // since that may end the DirectDraw object too.
        IDirectDraw* dd = pDirectDraw;
        delete this;
        if (dd) dd->Release();
    }
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        for (int i = 0; i < P().nProfiles; i++) {
            // The callback gets pointers into this copy, so whatever it writes leaves the table
            // alone. The copy ends with the turn of the loop, and a program must copy what it
            // wants to keep.
            PlatformD3DProfile p = P().aProfiles[i];
            if (!OfferedOn(p, nDriver)) continue;
            if (callback(&p.Guid, p.szDescription, p.szName, &p.Hw, &p.Hel, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    }
    HRESULT CreateLight(IDirect3DLight** light, IUnknown* outer) override {
        if (!light) return DDERR_INVALIDPARAMS;
        if (outer) return CLASS_E_NOAGGREGATION;
        return NewLight(light);
    }
    HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) override {
        if (!material) return DDERR_INVALIDPARAMS;
        if (outer) return CLASS_E_NOAGGREGATION;
        return NewMaterial(material);
    }
    HRESULT CreateViewport(IDirect3DViewport** viewport, IUnknown* outer) override {
        if (!viewport) return DDERR_INVALIDPARAMS;
        if (outer) return CLASS_E_NOAGGREGATION;
        // NewViewport fills in the newer interface. The assignment below converts it to the older
        // one, its base, which a cast of the caller's pointer-to-pointer would not do.
        IDirect3DViewport2* v = nullptr;
        HRESULT hr = NewViewport(&v);
        *viewport = v;
        return hr;
    }
    HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) override {
        if (!viewport) return DDERR_INVALIDPARAMS;
        if (outer) return CLASS_E_NOAGGREGATION;
        return NewViewport(viewport);
    }
    // Uses the first profile that has the identifier and is offered on this driver; a later one
    // with the same identifier gets its turn only if the earlier is not offered. With no match the
    // result stays D3DERR_INVALID_DEVICE, and the trace shows "?" as the name.
    HRESULT CreateDevice(REFCLSID guid, IDirectDrawSurface* target, IDirect3DDevice2** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        HRESULT hr = D3DERR_INVALID_DEVICE;
        const char* name = "?";
        for (int i = 0; i < P().nProfiles; i++) {
            const PlatformD3DProfile& p = P().aProfiles[i];
            if (!(p.Guid == guid) || !OfferedOn(p, nDriver)) continue;
            name = p.szName;
            D3DDevice* d = nullptr;
            hr = CreateD3DDevice(p, target, &d);
            if (SUCCEEDED(hr)) *out = static_cast<IDirect3DDevice2*>(d);
            // A refused target ends the search too, so the caller sees the reason that
            // CreateD3DDevice gave.
            break;
        }
        D3DTrace("CreateDevice %s -> %08x", name, unsigned(hr));
        return hr;
    }
};

// Built at the first call, so it can be used while other files' static objects are still being set
// up, and left allocated so that releases during program exit still find it.
Profiles& P() {
    static Profiles* p = [] {
        Profiles* init = new Profiles();
        init->aProfiles[0] = PlatformD3DHalProfile();
        init->aProfiles[1] = PlatformD3DRampProfile();
        init->nProfiles = 2;
        return init;
    }();
    return *p;
}

// The path from a DirectDraw object to its Direct3D object. Repeated queries on one DirectDraw
// object reach the same Direct3D object, as long as someone holds a reference to it.
HRESULT QueryDirect3D(IUnknown* object, REFIID riid, void** out) {
    if (!(riid == IID_IDirect3D) && !(riid == IID_IDirect3D2)) return E_NOINTERFACE;
    // The cast is unchecked: this may be installed as the query hook of DirectDraw objects and
    // nothing else.
    IDirectDraw* dd = static_cast<IDirectDraw*>(object);
    Direct3DObject* found = nullptr;
    for (Direct3DObject* o : P().objects)
        if (o->pDirectDraw == dd) found = o;
    if (found) return found->QueryInterface(riid, out);
    Direct3DObject* o = new Direct3DObject();
    o->pDirectDraw = dd;
    o->nDriver = PlatformDirectDrawDriver(dd);
    dd->AddRef();
    P().objects.push_back(o);
    HRESULT hr = o->QueryInterface(riid, out);
    // A new object starts with one reference and QueryInterface adds the caller's. Dropping the
    // first leaves the caller as the sole owner, and would delete the object had the query failed.
    o->Release();
    return hr;
}

void SurfaceGone(IDirectDrawSurface* surface) {
    ForgetSurface(surface);
}

// Runs at program start and again in PlatformD3DReset, so it must stay fit to run more than once.
// The use hook has recorded drawing finished before DirectDraw touches a surface that it involves.
void InstallHooks() {
    PlatformSetDirectDrawQuery(QueryDirect3D);
    PlatformSetSurfaceQuery(QueryTextureOfSurface);
    PlatformSetSurfaceGoneHook(SurfaceGone);
    PlatformSetSurfaceUseHook(FlushDrawingOf);
}

// DirectDraw objects answer IDirect3D from the start of every program that links Direct3D.
const int kHooked = (InstallHooks(), 1);

} // namespace

// Packs the channels from the lowest bit up as blue, green, red, alpha. With 5, 6, 5, 0 the masks
// are 0x001F for blue, 0x07E0 for green and 0xF800 for red. No colour bits at all asks for the
// 8-bit palette format. TexelKindOf compares masks exactly, so a format it has no row for can't be
// used as a texture.
DDPIXELFORMAT PlatformD3DTextureFormat(int redBits, int greenBits, int blueBits, int alphaBits) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    if (redBits == 0 && greenBits == 0 && blueBits == 0) {
        f.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
        f.dwRGBBitCount = 8;
        return f;
    }
    f.dwFlags = DDPF_RGB | (alphaBits ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = 16;
    f.dwBBitMask = (1u << blueBits) - 1;
    f.dwGBitMask = ((1u << greenBits) - 1) << blueBits;
    f.dwRBitMask = ((1u << redBits) - 1) << (blueBits + greenBits);
    // For 4, 4, 4, 4 this is 0xF shifted up by 12, or 0xF000. With no alpha bits the mask is zero
    // and the alpha flag above stays off.
    f.dwRGBAlphaBitMask = alphaBits ? ((1u << alphaBits) - 1) << (redBits + greenBits + blueBits) : 0;
    return f;
}

// The hardware profile: the Hw side is full and Hel is empty. bNeedsCard is what makes OfferedOn
// hide it on drivers without 3D hardware.
PlatformD3DProfile PlatformD3DHalProfile() {
    PlatformD3DProfile p{};
    SetText(p.szDescription, sizeof p.szDescription, "Virtual 3D card");
    SetText(p.szName, sizeof p.szName, "Direct3D HAL");
    p.Guid = IID_IDirect3DHALDevice;
    const DWORD blend =
        D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_INVSRCCOLOR;
    const D3DPRIMCAPS tri = PrimCaps(D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW,
                                     D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL, 0xFF, blend,
                                     D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                                         D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                                         D3DPSHADECAPS_ALPHAGOURAUDBLEND,
                                     D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_TRANSPARENCY,
                                     D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR,
                                     D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_MODULATEALPHA |
                                         D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_COPY | D3DPTBLENDCAPS_ADD,
                                     D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP);
    p.Hw = FullDesc(D3DCOLOR_RGB,
                    D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX,
                    tri, DDBD_16, D3DLIGHTINGMODEL_RGB);
    p.Hel = EmptyDesc();
    p.nFormats = 3;
    p.aFormats[0] = PlatformD3DTextureFormat(5, 6, 5, 0);
    p.aFormats[1] = PlatformD3DTextureFormat(5, 5, 5, 1);
    p.aFormats[2] = PlatformD3DTextureFormat(4, 4, 4, 4);
    p.bNeedsCard = 1;
    p.bVideoMemoryOnly = 1;
    return p;
}

// The software profile, the mirror of the hardware one: Hel is full and Hw is empty. It reports no
// blend modes and offers stippled alpha in their place, with palette textures as its one format.
PlatformD3DProfile PlatformD3DRampProfile() {
    PlatformD3DProfile p{};
    SetText(p.szDescription, sizeof p.szDescription, "Ramp software device");
    SetText(p.szName, sizeof p.szName, "Ramp Emulation");
    p.Guid = IID_IDirect3DRampDevice;
    D3DPRIMCAPS tri = PrimCaps(
        D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW,
        D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_STIPPLE, 0xFF, 0,
        D3DPSHADECAPS_COLORFLATMONO | D3DPSHADECAPS_COLORGOURAUDMONO | D3DPSHADECAPS_ALPHAFLATSTIPPLED,
        D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_TRANSPARENCY, D3DPTFILTERCAPS_NEAREST,
        D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_COPY | D3DPTBLENDCAPS_DECAL,
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP);
    // Has to come before FullDesc, which copies these caps into both the line and the triangle
    // members.
    tri.dwStippleWidth = tri.dwStippleHeight = 4;
    p.Hw = EmptyDesc();
    p.Hel = FullDesc(D3DCOLOR_MONO, D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_TEXTURESYSTEMMEMORY, tri,
                     DDBD_8 | DDBD_16, D3DLIGHTINGMODEL_MONO);
    p.Hel.dwMinStippleWidth = p.Hel.dwMaxStippleWidth = 4;
    p.Hel.dwMinStippleHeight = p.Hel.dwMaxStippleHeight = 4;
    p.nFormats = 1;
    p.aFormats[0] = PlatformD3DTextureFormat(0, 0, 0, 0);
    p.b8BitTarget = 1;
    p.bMaterialColour = 1;
    return p;
}

// Returns the module to a known state. Objects are deleted whatever their reference counts, so no
// interface pointer obtained earlier may be used afterwards. Devices go before the viewports and
// textures that they work with.
void PlatformD3DReset() {
    (void)kHooked;
    ReleaseAllDevices();
    ReleaseAllObjects();
    // Deleted directly, because LastReleased would erase entries from the list while this loop
    // walks it.
    for (Direct3DObject* o : P().objects) delete o;
    P().objects.clear();
    P().aProfiles[0] = PlatformD3DHalProfile();
    P().aProfiles[1] = PlatformD3DRampProfile();
    P().nProfiles = 2;
    // Tracing is on after a reset, although it starts switched off in a fresh program.
    PlatformD3DSetTrace(1);
    SetRasterThreadCount(0);
    PlatformD3DSetDeferring(1);
    InstallHooks();
}

void PlatformD3DSetThreads(int count) {
    SetRasterThreadCount(count);
}

// A count outside the table is cut to fit. Entries past the new count keep their old contents, but
// the loops that offer profiles stop at nProfiles.
void PlatformD3DSetProfiles(const PlatformD3DProfile* profiles, int count) {
    count = std::clamp(count, 0, kPlatformMaxD3DProfiles);
    for (int i = 0; i < count; i++) P().aProfiles[i] = profiles[i];
    P().nProfiles = count;
}

int PlatformD3DProfileCount() {
    return P().nProfiles;
}

// The index is clamped to the size of the table and not to the number on offer, so it can return
// an entry that isn't offered.
const PlatformD3DProfile& PlatformD3DGetProfile(int index) {
    return P().aProfiles[std::clamp(index, 0, kPlatformMaxD3DProfiles - 1)];
}

// Reads one pixel as 0xRRGGBB, so red 0x12, green 0x34 and blue 0x56 give 0x123456. A surface that
// can't be drawn into gives 0, the same as black.
uint32_t PlatformD3DPixelRgb(IDirectDrawSurface* surface, int x, int y) {
    // Without this, drawing that is still recorded would be missing from the pixel.
    FlushDrawingOf(surface);
    RasterTarget target;
    if (!DescribeTarget(surface, target)) return 0;
    uint32_t palette[256] = {};
    if (target.nKind == RASTER_PAL8) {
        PlatformSurfaceView v;
        PlatformGetSurfaceView(surface, &v);
        PALETTEENTRY entries[256] = {};
        if (v.pPalette && SUCCEEDED(v.pPalette->GetEntries(0, 0, 256, entries))) {
            for (int i = 0; i < 256; i++)
                palette[i] =
                    uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue;
        } else {
            // An 8-bit surface with no palette of its own, or one that can't be read, takes its
            // colours from the VGA registers.
            const VgaRegisterFile* vga = VgaRegisters();
            for (int i = 0; i < 256; i++)
                palette[i] = uint32_t(vga->dac[i][0]) << 16 | uint32_t(vga->dac[i][1]) << 8 | vga->dac[i][2];
        }
        // The target now points at the local table, so it must not outlive this call.
        target.pPalette = palette;
    }
    return UnpackPixel(target, x, y);
}

// Returns 0 when the surface is not a readable 16-bit Z buffer or the point lies outside it, which
// a caller can't tell from a stored depth of 0.
uint16_t PlatformD3DDepth(IDirectDrawSurface* zbuffer, int x, int y) {
    PlatformSurfaceView v;
    if (!zbuffer || !PlatformGetSurfaceView(zbuffer, &v) || !v.pPixels || v.Format.dwZBufferBitDepth != 16 ||
        x < 0 || y < 0 || x >= v.nWidth || y >= v.nHeight)
        return 0;
    // Rows are nPitch bytes apart, which may be more than the width needs. With a pitch of 1280, x
    // = 3 and y = 2 give offset 2566. The two bytes are joined low byte first.
    const uint8_t* p = v.pPixels + ptrdiff_t(y) * v.nPitch + ptrdiff_t(x) * 2;
    return uint16_t(p[0] | p[1] << 8);
}
