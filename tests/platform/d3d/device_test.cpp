// The Direct3D stand-in through its interfaces on DirectDraw surfaces: device profiles and their
// refusals, texture formats, viewports and clears, the own transform, lighting and clipping, textures,
// the software device's colour rule and the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d.h"
#include "platform/testing.h"

namespace {

// Packs 8-bit channels as a 5:6:5 target stores them, dropping the low 3, 2 and 3 bits: (173, 89,
// 12) becomes 21, 22, 1, that is 0xAAC1. Nothing is rounded up, so expected and drawn colours must
// be cut the same way.
uint16_t Pack565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// Clamps to 0..1 and rounds to a byte: 0.25 gives 63.75 + 0.5, cut to 64.
int Byte(double c) {
    return c <= 0 ? 0 : c >= 1 ? 255 : int(c * 255 + 0.5);
}

// Holds one DirectDraw object, its two Direct3D interfaces and, after Scene, a target, a Z buffer,
// a device and a viewport. Tests draw through dev2 and read the result back with Rgb, Raw and
// PlatformD3DDepth. The interface pointers are mostly not released one by one; the platform's
// resets between tests clear what is left.
struct Direct3D : ::testing::Test {
    IDirectDraw* dd = nullptr;
    IDirect3D* d3d = nullptr;
    IDirect3D2* d3d2 = nullptr;
    // Null until Scene runs, which Restart relies on.
    IDirectDrawSurface* target = nullptr;
    IDirectDrawSurface* zbuffer = nullptr;
    // dev2 and dev are two interfaces of the same device: DrawPrimitive needs the newer one, while
    // GetCaps, EnumTextureFormats and a texture's GetHandle are called here with the older.
    IDirect3DDevice2* dev2 = nullptr;
    IDirect3DDevice* dev = nullptr;
    IDirect3DViewport2* viewport = nullptr;

    void SetUp() override {
        PlatformDDrawReset();
        PlatformD3DReset();
        Open();
    }
    void TearDown() override { Restart(false); }
    // DirectDraw's reset frees surfaces newest first, so the Z buffer is detached from its target first.
    void Restart(bool open = true) {
        if (target && zbuffer) target->DeleteAttachedSurface(0, zbuffer);
        // Cleared because the reset is about to free both surfaces; a second Restart, or TearDown
        // with no new Scene in between, would otherwise detach through freed pointers.
        target = zbuffer = nullptr;
        PlatformD3DReset();
        PlatformDDrawReset();
        PlatformD3DReset();
        if (open) Open();
    }
    // ASSERT inside a helper returns from that helper alone, so the test body goes on after a
    // failure here; the same holds for Scene, SetViewport and Fill.
    void Open() {
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D, reinterpret_cast<void**>(&d3d)), D3D_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d2)), D3D_OK);
    }
    // Creates a surface of the exact size, format and capabilities given. The function returns a
    // value, which rules out ASSERT, so a failed creation is recorded and the test goes on. The
    // caller holds the one reference.
    IDirectDrawSurface* Surface(int w, int h, const DDPIXELFORMAT& format, DWORD caps) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.ddpfPixelFormat = format;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }
    // A render target with a Z buffer, a device of the given kind, and one current viewport.
    void Scene(const GUID& device, const DDPIXELFORMAT& format, int w = 64, int h = 64) {
        target = Surface(w, h, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.dwZBufferBitDepth = 16;
        d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(dd->CreateSurface(&d, &zbuffer, nullptr), DD_OK);
        ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        ASSERT_EQ(d3d2->CreateDevice(device, target, &dev2), D3D_OK);
        ASSERT_EQ(dev2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&dev)), D3D_OK);
        ASSERT_EQ(d3d2->CreateViewport(&viewport, nullptr), D3D_OK);
        ASSERT_EQ(dev2->AddViewport(viewport), D3D_OK);
        SetViewport(0, 0, DWORD(w), DWORD(h));
        ASSERT_EQ(dev2->SetCurrentViewport(viewport), D3D_OK);
        D3DRECT all = {0, 0, w, h};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_ZBUFFER), D3D_OK);
    }
    // Half the size as scale and 1 as maximum map clip -1..1 onto the whole rectangle: in a
    // 64-wide viewport x = 0.5 lands at 32 + 32 x 0.5 = 48. Positions in the transform tests are
    // worked out this way.
    void SetViewport(DWORD x, DWORD y, DWORD w, DWORD h) {
        D3DVIEWPORT v{};
        v.dwSize = sizeof v;
        v.dwX = x, v.dwY = y, v.dwWidth = w, v.dwHeight = h;
        v.dvScaleX = float(w) / 2, v.dvScaleY = float(h) / 2;
        v.dvMaxX = v.dvMaxY = 1;
        ASSERT_EQ(viewport->SetViewport(&v), D3D_OK);
    }
    // Makes a material and returns its handle on dev2, so Scene has to come first. The default
    // ramp of one shade makes the software device draw the plain diffuse colour.
    D3DMATERIALHANDLE Material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient = {}, D3DCOLORVALUE emissive = {},
                               DWORD rampSize = 1) {
        IDirect3DMaterial2* m = nullptr;
        EXPECT_EQ(d3d2->CreateMaterial(&m, nullptr), D3D_OK);
        D3DMATERIAL desc{};
        desc.dwSize = sizeof desc;
        desc.diffuse = diffuse;
        desc.ambient = ambient;
        desc.emissive = emissive;
        desc.dwRampSize = rampSize;
        EXPECT_EQ(m->SetMaterial(&desc), D3D_OK);
        D3DMATERIALHANDLE h = 0;
        EXPECT_EQ(m->GetHandle(dev2, &h), D3D_OK);
        return h;
    }
    // Rgb gives the pixel widened to 0xRRGGBB, Raw the value as stored: the full white of a 5:6:5
    // target reads 0xFFFFFF and 0xFFFF.
    uint32_t Rgb(int x, int y) { return PlatformD3DPixelRgb(target, x, y); }
    uint16_t Raw(int x, int y) { return uint16_t(PlatformSurfacePixel(target, x, y)); }
    // Draws a rectangle in screen coordinates as a strip of two triangles. The corners run
    // clockwise, so the default culling keeps them, and the texture coordinates run from 0 to 1,
    // which gives a 2x2 texture's texels a quarter each.
    void Fill(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) {
        D3DTLVERTEX v[4] = {{x0, y0, z, 1, colour, 0, 0, 0},
                            {x1, y0, z, 1, colour, 0, 1, 0},
                            {x0, y1, z, 1, colour, 0, 0, 1},
                            {x1, y1, z, 1, colour, 0, 1, 1}};
        ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 4, D3DDP_WAIT), D3D_OK);
    }
};

// Filled by ListDevice; entry i of each list belongs to the i-th device offered.
struct Offered {
    std::vector<std::string> descriptions, names;
    std::vector<DWORD> hwFlags;
    std::vector<D3DCOLORMODEL> helModels;
    std::vector<GUID> guids;
};

// Enumeration callback: ctx is the Offered to fill. hw describes the card's side and hel the
// emulation's, so a device with hw->dwFlags of 0 has no hardware behind it. The strings are
// copied, and D3DENUMRET_OK asks for the next device.
HRESULT ListDevice(GUID* guid, char* description, char* name, D3DDEVICEDESC* hw, D3DDEVICEDESC* hel,
                   void* ctx) {
    auto* o = static_cast<Offered*>(ctx);
    o->descriptions.push_back(description);
    o->names.push_back(name);
    o->hwFlags.push_back(hw->dwFlags);
    o->helModels.push_back(hel->dcmColorModel);
    o->guids.push_back(*guid);
    EXPECT_EQ(hw->dwSize, 204u);
    return D3DENUMRET_OK;
}

TEST_F(Direct3D, EnumeratesTheCardThenTheRampDevice) {
    Offered o;
    ASSERT_EQ(d3d->EnumDevices(ListDevice, &o), D3D_OK);
    ASSERT_EQ(o.descriptions.size(), 2u);
    EXPECT_EQ(o.descriptions[0], "Virtual 3D card");
    EXPECT_NE(o.hwFlags[0], 0u);
    EXPECT_TRUE(o.guids[0] == IID_IDirect3DHALDevice);
    EXPECT_EQ(o.descriptions[1], "Ramp software device");
    EXPECT_EQ(o.hwFlags[1], 0u);
    EXPECT_EQ(o.helModels[1], DWORD(D3DCOLOR_MONO));
    EXPECT_TRUE(o.guids[1] == IID_IDirect3DRampDevice);

    // A driver without a 3D card offers the software device alone.
    PlatformD3DReset();
    // The machine has to be configured before Open, which fetches the interfaces afresh from it.
    PlatformDisplayMachine m = PlatformDDrawDefaultMachine();
    m.aDrivers[0].bHardware3D = 0;
    PlatformDDrawConfigure(m);
    Open();
    Offered plain;
    d3d2->EnumDevices(ListDevice, &plain);
    ASSERT_EQ(plain.descriptions.size(), 1u);
    EXPECT_EQ(plain.descriptions[0], "Ramp software device");
    IDirectDrawSurface* s = Surface(8, 8, PlatformD3DTextureFormat(5, 6, 5, 0), DDSCAPS_3DDEVICE);
    // Asking for the card's device by name must fail although the target's format would suit it,
    // and leave the output null.
    IDirect3DDevice2* d = nullptr;
    EXPECT_EQ(d3d2->CreateDevice(IID_IDirect3DHALDevice, s, &d), D3DERR_INVALID_DEVICE);
    EXPECT_EQ(d, nullptr);
}

// A device is created or refused by its kind, the target's memory and the target's format. The
// card, as set up by default, refuses system memory and 8-bit targets; the ramp device takes both.
TEST_F(Direct3D, CreateDeviceRefusals) {
    struct Case {
        const char* name;
        const GUID* device;
        DDPIXELFORMAT format;
        DWORD memory;
        HRESULT expected;
    };
    // The arguments are the bits of red, green, blue and alpha; four zeros ask for the 8-bit
    // palettised format.
    const DDPIXELFORMAT rgb565 = PlatformD3DTextureFormat(5, 6, 5, 0);
    const DDPIXELFORMAT rgb555 = PlatformD3DTextureFormat(5, 5, 5, 0);
    const DDPIXELFORMAT pal8 = PlatformD3DTextureFormat(0, 0, 0, 0);
    const Case cases[] = {
        {"hal 565 video", &IID_IDirect3DHALDevice, rgb565, DDSCAPS_VIDEOMEMORY, D3D_OK},
        {"hal 555 video", &IID_IDirect3DHALDevice, rgb555, DDSCAPS_VIDEOMEMORY, D3D_OK},
        {"hal system memory", &IID_IDirect3DHALDevice, rgb565, DDSCAPS_SYSTEMMEMORY,
         D3DERR_SURFACENOTINVIDMEM},
        {"hal 8-bit", &IID_IDirect3DHALDevice, pal8, DDSCAPS_VIDEOMEMORY, DDERR_INVALIDPIXELFORMAT},
        {"ramp system memory", &IID_IDirect3DRampDevice, rgb565, DDSCAPS_SYSTEMMEMORY, D3D_OK},
        {"ramp 8-bit", &IID_IDirect3DRampDevice, pal8, DDSCAPS_SYSTEMMEMORY, D3D_OK},
        {"unknown device", &IID_IDirect3DRGBDevice, rgb565, DDSCAPS_VIDEOMEMORY, D3DERR_INVALID_DEVICE},
    };
    for (const Case& k : cases) {
        IDirectDrawSurface* s =
            Surface(16, 16, k.format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | k.memory);
        IDirect3DDevice2* d = nullptr;
        EXPECT_EQ(d3d2->CreateDevice(*k.device, s, &d), k.expected) << k.name;
        EXPECT_EQ(d != nullptr, k.expected == D3D_OK) << k.name;
        if (d) {
            // The test holds the one reference, so this frees the device, ahead of the surface it
            // draws into.
            EXPECT_EQ(d->Release(), 0u);
        }
        s->Release();
    }
    // Matches the two card rows that succeed; a refused one must not be logged with code 0.
    EXPECT_EQ(PlatformD3DTraceCountOf("CreateDevice Direct3D HAL -> 00000000"), 2);
}

// stopAfter ends the enumeration early; 100 is more than a profile here offers, so by default the
// list is complete.
struct Formats {
    std::vector<DDPIXELFORMAT> list;
    size_t stopAfter = 100;
};

// The format is stored before the count is compared, so stopAfter = 1 yields one format, not none.
HRESULT ListFormat(DDSURFACEDESC* desc, void* ctx) {
    auto* f = static_cast<Formats*>(ctx);
    EXPECT_TRUE(desc->dwFlags & DDSD_PIXELFORMAT);
    f->list.push_back(desc->ddpfPixelFormat);
    return f->list.size() >= f->stopAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

// Writes the channel masks in hex, with a trailing a when the format has alpha pixels: 5:6:5 gives
// f800 7e0 1f 0. Palettised formats have no masks worth comparing and get a name.
std::string Describe(const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_PALETTEINDEXED8) return "pal8";
    char s[64];
    std::snprintf(s, sizeof s, "%x %x %x %x%s", unsigned(f.dwRBitMask), unsigned(f.dwGBitMask),
                  unsigned(f.dwBBitMask), unsigned(f.dwRGBAlphaBitMask),
                  f.dwFlags & DDPF_ALPHAPIXELS ? " a" : "");
    return s;
}

// Formats must come out in the order the profile lists them, since a program may take the first
// that suits it. The last row cancels after one and expects the rest not to be offered.
TEST_F(Direct3D, TextureFormatsInConfiguredOrder) {
    struct Case {
        const char* name;
        const GUID* device;
        std::vector<DDPIXELFORMAT> configured; // empty: the default profile
        size_t stopAfter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"hal", &IID_IDirect3DHALDevice, {}, 100, {"f800 7e0 1f 0", "7c00 3e0 1f 8000 a", "f00 f0 f f000 a"}},
        {"ramp", &IID_IDirect3DRampDevice, {}, 100, {"pal8"}},
        {"hal reordered",
         &IID_IDirect3DHALDevice,
         {PlatformD3DTextureFormat(4, 4, 4, 4), PlatformD3DTextureFormat(3, 3, 2, 8),
          PlatformD3DTextureFormat(5, 5, 5, 0), PlatformD3DTextureFormat(0, 0, 0, 0)},
         100,
         {"f00 f0 f f000 a", "e0 1c 3 ff00 a", "7c00 3e0 1f 0", "pal8"}},
        {"cancelled", &IID_IDirect3DHALDevice, {}, 1, {"f800 7e0 1f 0"}},
    };
    for (const Case& k : cases) {
        // Starts from the default profiles and replaces the card's list if the row has one; the
        // ramp device's list stays. The profiles are set before the device is created.
        PlatformD3DProfile profiles[2] = {PlatformD3DHalProfile(), PlatformD3DRampProfile()};
        if (!k.configured.empty()) {
            profiles[0].nFormats = int(k.configured.size());
            for (size_t i = 0; i < k.configured.size(); i++) profiles[0].aFormats[i] = k.configured[i];
        }
        PlatformD3DSetProfiles(profiles, 2);
        IDirectDrawSurface* s = Surface(8, 8, PlatformD3DTextureFormat(5, 6, 5, 0), DDSCAPS_3DDEVICE);
        IDirect3DDevice2* d2 = nullptr;
        ASSERT_EQ(d3d2->CreateDevice(*k.device, s, &d2), D3D_OK) << k.name;
        IDirect3DDevice* d = nullptr;
        ASSERT_EQ(d2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&d)), D3D_OK);
        Formats f;
        f.stopAfter = k.stopAfter;
        ASSERT_EQ(d->EnumTextureFormats(ListFormat, &f), D3D_OK);
        std::vector<std::string> got;
        for (const DDPIXELFORMAT& p : f.list) got.push_back(Describe(p));
        EXPECT_EQ(got, k.expected) << k.name;
    }
}

// One filter mask is replaced and one raster bit added to the default, and both must come back
// through GetCaps. With a single profile set, a single device is offered.
TEST_F(Direct3D, ProfileCapabilitiesAreConfigurable) {
    PlatformD3DProfile hal = PlatformD3DHalProfile();
    hal.Hw.dpcTriCaps.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR;
    hal.Hw.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    PlatformD3DSetProfiles(&hal, 1);
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    D3DDEVICEDESC hw{}, hel{};
    ASSERT_EQ(dev->GetCaps(&hw, &hel), D3D_OK);
    EXPECT_EQ(hw.dpcTriCaps.dwTextureFilterCaps,
              DWORD(D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR));
    EXPECT_TRUE(hw.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR);
    EXPECT_EQ(hw.dwDeviceZBufferBitDepth, DWORD(DDBD_16));
    EXPECT_EQ(hel.dwFlags, 0u);
    Offered o;
    d3d->EnumDevices(ListDevice, &o);
    EXPECT_EQ(o.descriptions.size(), 1u);
}

TEST_F(Direct3D, ClearFillsRectanglesWithTheBackgroundAndFarDepth) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    Fill(0, 0, 64, 64, 0xFFFFFFFF, 0.25f);
    // Depth is 16 bits, rounded: 0.25 gives 16384. Depth and colour outside the cleared rectangles
    // must keep the values of this first drawing.
    const uint16_t drawn = uint16_t(0.25f * 65535 + 0.5f);
    D3DMATERIALHANDLE h = Material({173 / 255.f, 89 / 255.f, 12 / 255.f, 0});
    EXPECT_NE(h, 0u);
    ASSERT_EQ(viewport->SetBackground(h), D3D_OK);
    // Right and bottom edges are exclusive, so column 19 is cleared and column 20 is not. The
    // second rectangle reaches past the 64x64 target and must be cut to it.
    D3DRECT rects[2] = {{4, 4, 20, 12}, {60, 60, 100, 100}};
    ASSERT_EQ(viewport->Clear(2, rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), D3D_OK);
    EXPECT_EQ(Raw(4, 4), Pack565(173, 89, 12));
    EXPECT_EQ(Raw(19, 11), Pack565(173, 89, 12));
    EXPECT_EQ(Raw(20, 11), 0xFFFF);
    EXPECT_EQ(Raw(63, 63), Pack565(173, 89, 12));
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 4, 4), 0xFFFF);
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 3, 4), drawn);
    D3DRECT only = {0, 0, 64, 64};
    // A clear of depth alone must leave the colour as drawn.
    ASSERT_EQ(viewport->Clear(1, &only, D3DCLEAR_ZBUFFER), D3D_OK);
    EXPECT_EQ(Raw(0, 0), 0xFFFF);
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 0, 0), 0xFFFF);
    EXPECT_STREQ(PlatformD3DTraceLine(PlatformD3DTraceCount() - 1), "Clear 1 2 0 0 64 64");
}

TEST_F(Direct3D, TransformedVerticesAreScissoredToTheViewport) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    // The quad is far larger than the viewport, which covers 8 to 39 both ways. These vertices are
    // already in screen coordinates and skip the transform, so the viewport's edges have to be
    // enforced on the drawing itself.
    SetViewport(8, 8, 32, 32);
    dev2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Fill(-10, -10, 100, 100, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(8, 8), 0xFFFFFFu);
    EXPECT_EQ(Rgb(39, 39), 0xFFFFFFu);
    EXPECT_EQ(Rgb(7, 20), 0u);
    EXPECT_EQ(Rgb(40, 20), 0u);
    EXPECT_EQ(Rgb(20, 40), 0u);
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 20, 20), uint16_t(0.5f * 65535 + 0.5f));
}

// The lighting formula, worked in the test: emissive + ambient x material ambient + for each light
// colour x material diffuse x max(0, N.L) x 1 / (a0 + a1 d + a2 d^2).
struct Light {
    // A directional light uses direction; a point light uses position and the attenuation factors
    // a0 to a2. The unused fields are zero in the table below.
    int type;
    double colour[3], position[3], direction[3], a0, a1, a2;
};

// Computes one vertex's colour in doubles, apart from the platform's own code, and leaves it as
// bytes in out. Normals are taken as unit length and positions as world positions, which holds
// under the identity transforms of the test. Specular light plays no part.
void Expected(const D3DVERTEX& v, const double diffuse[3], const double ambientMaterial[3],
              const double emissive[3], const double ambient[3], const std::vector<Light>& lights,
              int out[3]) {
    double n[3] = {v.nx, v.ny, v.nz};
    for (int c = 0; c < 3; c++) {
        double sum = emissive[c] + ambient[c] * ambientMaterial[c];
        for (const Light& l : lights) {
            double L[3], atten = 1;
            if (l.type == D3DLIGHT_DIRECTIONAL) {
                double len = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                                       l.direction[2] * l.direction[2]);
                // The light's direction points away from it, so L, towards the light, is its
                // negative; distance does not count.
                for (int k = 0; k < 3; k++) L[k] = -l.direction[k] / len;
            } else {
                double d[3] = {l.position[0] - v.x, l.position[1] - v.y, l.position[2] - v.z};
                double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3; k++) L[k] = d[k] / dist;
                atten = 1 / (l.a0 + l.a1 * dist + l.a2 * dist * dist);
            }
            double ndotl = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
            // A light behind the surface adds nothing; without the test its negative share would
            // darken the sum.
            if (ndotl > 0) sum += l.colour[c] * diffuse[c] * ndotl * atten;
        }
        out[c] = Byte(sum);
    }
}

TEST_F(Direct3D, LitVerticesFollowTheLightingFormula) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    const double diffuse[3] = {0.8, 0.6, 0.4}, ambientMaterial[3] = {0.2, 0.3, 0.1},
                 emissive[3] = {0.05, 0, 0.1};
    const double ambient[3] = {64 / 255.0, 32 / 255.0, 128 / 255.0};
    // The same numbers as the arrays above, in the platform's types; the two must be changed
    // together.
    D3DMATERIALHANDLE h = Material({0.8f, 0.6f, 0.4f, 0.5f}, {0.2f, 0.3f, 0.1f, 1}, {0.05f, 0, 0.1f, 0});
    dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, h);
    dev2->SetLightState(D3DLIGHTSTATE_AMBIENT, RGBA_MAKE(64, 32, 128, 255));
    const std::vector<Light> lights = {
        {D3DLIGHT_DIRECTIONAL, {0.5, 0.7, 0.9}, {0, 0, 0}, {0, 0, 1}, 0, 0, 0},
        {D3DLIGHT_POINT, {0.6, 0.4, 0.2}, {1, 1, -1}, {0, 0, 0}, 1, 0.2, 0.1},
    };
    for (const Light& l : lights) {
        IDirect3DLight* light = nullptr;
        ASSERT_EQ(d3d2->CreateLight(&light, nullptr), D3D_OK);
        D3DLIGHT desc{};
        desc.dwSize = sizeof desc;
        desc.dltType = D3DLIGHTTYPE(l.type);
        desc.dcvColor = {float(l.colour[0]), float(l.colour[1]), float(l.colour[2]), 1};
        desc.dvPosition = {float(l.position[0]), float(l.position[1]), float(l.position[2])};
        desc.dvDirection = {float(l.direction[0]), float(l.direction[1]), float(l.direction[2])};
        desc.dvRange = 100;
        desc.dvAttenuation0 = float(l.a0), desc.dvAttenuation1 = float(l.a1),
        desc.dvAttenuation2 = float(l.a2);
        ASSERT_EQ(light->SetLight(&desc), D3D_OK);
        ASSERT_EQ(viewport->AddLight(light), D3D_OK);
    }
    // Screen corners (16, 16), (48, 16), (16, 48) under identity transforms.
    D3DVERTEX v[3] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0},
                      {0.5f, 0.5f, 0.5f, 0, 0.6f, -0.8f, 0, 0},
                      {-0.5f, -0.5f, 0.5f, 0.6f, 0, -0.8f, 0, 0}};
    // Flat shading takes the first vertex of the triangle: rotating the indices shows each corner.
    dev2->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    // Cyclic rotations keep the winding, so no triangle is culled, while the corner that gives the
    // flat colour changes.
    WORD rotations[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (int corner = 0; corner < 3; corner++) {
        D3DRECT all = {0, 0, 64, 64};
        viewport->Clear(1, &all, D3DCLEAR_ZBUFFER);
        ASSERT_EQ(dev2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v, 3, rotations[corner], 3, 0),
                  D3D_OK);
        int rgb[3];
        // For corner 0, red is emissive 0.05 plus ambient 0.25 x 0.2, plus 0.4 from the
        // directional light, plus about 0.17 from the point light at distance 2.18: 0.673 in all,
        // byte 172, stored as 21.
        Expected(v[corner], diffuse, ambientMaterial, emissive, ambient, lights, rgb);
        EXPECT_EQ(Raw(20, 20), Pack565(rgb[0], rgb[1], rgb[2])) << "corner " << corner;
    }
    // Gouraud shading shows the first corner's own colour at its pixel.
    dev2->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    D3DRECT all = {0, 0, 64, 64};
    viewport->Clear(1, &all, D3DCLEAR_ZBUFFER);
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v, 3, 0), D3D_OK);
    int rgb[3];
    Expected(v[0], diffuse, ambientMaterial, emissive, ambient, lights, rgb);
    // The pixel at (16, 16) lies on the first corner, where the other two corners have no share
    // yet; column 15 is outside the triangle.
    EXPECT_EQ(Raw(16, 16), Pack565(rgb[0], rgb[1], rgb[2]));
    EXPECT_EQ(Raw(15, 16), 0);
}

TEST_F(Direct3D, LightsWithoutEffect) {
    // A spot with zero cone angles and a directional light without direction add nothing.
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material({1, 1, 1, 1}, {}, {0.25f, 0.25f, 0.25f, 0}));
    // theta and phi stay 0, so the spot's cone is closed although it points towards the triangle.
    D3DLIGHT spot{};
    spot.dwSize = sizeof spot;
    spot.dltType = D3DLIGHT_SPOT;
    spot.dcvColor = {1, 1, 1, 1};
    spot.dvPosition = {0, 0, -1};
    spot.dvDirection = {0, 0, 1};
    spot.dvAttenuation0 = 1;
    // A direction of length 0 cannot be normalised, so such a light needs handling apart from the
    // formula.
    D3DLIGHT dark = spot;
    dark.dltType = D3DLIGHT_DIRECTIONAL;
    dark.dvDirection = {0, 0, 0};
    for (D3DLIGHT* desc : {&spot, &dark}) {
        IDirect3DLight* l = nullptr;
        d3d2->CreateLight(&l, nullptr);
        l->SetLight(desc);
        viewport->AddLight(l);
    }
    D3DVERTEX v[3] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0},
                      {0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0},
                      {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0, 0}};
    dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v, 3, 0);
    EXPECT_EQ(Raw(20, 20), Pack565(64, 64, 64));
    // Opening the cone lets the spot through.
    spot.dvTheta = 0.5f, spot.dvPhi = 1.0f;
    IDirect3DLight* l = nullptr;
    d3d2->CreateLight(&l, nullptr);
    l->SetLight(&spot);
    viewport->AddLight(l);
    D3DRECT all = {0, 0, 64, 64};
    viewport->Clear(1, &all, D3DCLEAR_ZBUFFER);
    dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v, 3, 0);
    // The corner lies about 0.44 radians off the spot's axis, within the outer half-angle of 0.5,
    // and N.L is about 0.90 there. Together with the emissive 0.25 the sum passes 1 and is clamped
    // to white.
    EXPECT_EQ(Rgb(16, 16), 0xFFFFFFu);
}

TEST_F(Direct3D, ClipsAgainstTheNearPlaneAndTheViewport) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    // Projection z' = z - 0.5, w = 1: the near plane is z = 0.5.
    D3DMATRIX p{};
    for (int i = 0; i < 4; i++) p.m[i][i] = 1;
    // Row vectors are used, so the translation sits in the fourth row.
    p.m[3][2] = -0.5f;
    ASSERT_EQ(dev2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p), D3D_OK);
    // The first corner lies in front of the near plane; its two edges cross it halfway, at x = 0
    // (screen x 32), so the triangle loses everything left of x = 32.
    D3DLVERTEX v[3] = {{-0.5f, 0.5f, 0.0f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {0.5f, 0.5f, 1.0f, 0, 0xFFFFFFFF, 0, 0, 0},
                       {0.5f, -0.5f, 1.0f, 0, 0xFFFFFFFF, 0, 0, 0}};
    // On screen the corners are (16, 16), (48, 16) and (48, 48), with z' of -0.5, 0.5 and 0.5. Row
    // 20 is covered from about x = 20 to 47 before clipping, so the reads at 25 and 31 show what
    // the near plane took away.
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v, 3, 0), D3D_OK);
    EXPECT_EQ(Rgb(25, 20), 0u);
    EXPECT_EQ(Rgb(31, 20), 0u);
    EXPECT_EQ(Rgb(32, 20), 0xFFFFFFu);
    EXPECT_EQ(Rgb(47, 20), 0xFFFFFFu);
    EXPECT_EQ(Rgb(48, 20), 0u);
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 40, 20), uint16_t(0.25f * 65535 + 0.5f)); // z' = -0.5 + (x - 16) / 32

    // Far beyond the viewport on every side: clipped to its rectangle.
    D3DRECT all = {0, 0, 64, 64};
    viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    SetViewport(8, 8, 32, 32);
    // The projection is still in force, so z = 1 becomes 0.5. With a viewport 32 wide the quad
    // spans 24 - 48 to 24 + 48, that is -24 to 72, and must be cut to 8..39.
    D3DLVERTEX q[4] = {{-3, 3, 1, 0, 0xFF00FF00, 0, 0, 0},
                       {3, 3, 1, 0, 0xFF00FF00, 0, 0, 0},
                       {-3, -3, 1, 0, 0xFF00FF00, 0, 0, 0},
                       {3, -3, 1, 0, 0xFF00FF00, 0, 0, 0}};
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, q, 4, 0), D3D_OK);
    EXPECT_EQ(Rgb(8, 8), 0x00FF00u);
    EXPECT_EQ(Rgb(39, 39), 0x00FF00u);
    EXPECT_EQ(Rgb(7, 20), 0u);
    EXPECT_EQ(Rgb(40, 20), 0u);
    EXPECT_EQ(Rgb(20, 7), 0u);
    EXPECT_EQ(Rgb(20, 40), 0u);
}

TEST_F(Direct3D, WorldViewProjectionOrder) {
    // clip = p x World x View x Projection: a translation in World, then a scale in View.
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    D3DMATRIX world{}, view{};
    for (int i = 0; i < 4; i++) world.m[i][i] = view.m[i][i] = 1;
    world.m[3][0] = 0.25f; // x + 0.25
    view.m[0][0] = 2;      // then x 2
    dev2->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    dev2->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    // A point at x = 0 lands at clip x 0.5: screen 32 + 32 x 0.5 = 48.
    D3DLVERTEX line[2] = {{0, 0.25f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                          {0, -0.25f, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}};
    // The line runs from y = 24 to 40. In the other order, scale before translation, x would be
    // 0.25 and the line would stand at column 40.
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, line, 2, 0), D3D_OK);
    EXPECT_EQ(Rgb(48, 24), 0xFFFFFFu);
    EXPECT_EQ(Rgb(48, 39), 0xFFFFFFu);
    EXPECT_EQ(Rgb(48, 40), 0u); // the last pixel of a line is not drawn
    EXPECT_EQ(Rgb(47, 30), 0u);

    // A perspective projection (w = z, z' = z / 4) divides by w: (0.5, 0.25, 2) lands at
    // (32 + 32 x 0.25, 32 - 32 x 0.125) = (40, 28) with depth 0.25.
    D3DMATRIX identity{}, p{};
    for (int i = 0; i < 4; i++) identity.m[i][i] = 1;
    p.m[0][0] = p.m[1][1] = 1, p.m[2][2] = 0.25f, p.m[2][3] = 1;
    // World and View go back to identity, or the translation and scale above would still apply.
    dev2->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    dev2->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    dev2->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
    D3DLVERTEX far[2] = {{0.5f, 0.25f, 2, 0, 0xFFFF0000, 0, 0, 0}, {0.5f, -0.25f, 2, 0, 0xFFFF0000, 0, 0, 0}};
    // Both ends have w = 2: y runs from 32 - 4 = 28 to 32 + 4 = 36, the last row left out, and
    // depth is z' / w = 0.5 / 2 = 0.25.
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, far, 2, 0), D3D_OK);
    EXPECT_EQ(Rgb(40, 28), 0xFF0000u);
    EXPECT_EQ(Rgb(40, 35), 0xFF0000u);
    EXPECT_EQ(Rgb(40, 36), 0u);
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 40, 30), uint16_t(0.25f * 65535 + 0.5f));
}

TEST_F(Direct3D, StripsFlipTheWindingOfOddTriangles) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    // Flat colour shows which vertex counts as a triangle's first. In the strip's second triangle,
    // vertices 1, 2, 3, the corners run the other way round and would be culled if the winding
    // were not flipped.
    dev2->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    // Clockwise first triangle; under CULL_CCW both halves of the strip show, each in its first
    // vertex's colour.
    D3DTLVERTEX v[4] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                        {32, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                        {0, 32, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                        {32, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 4, 0), D3D_OK);
    EXPECT_EQ(Rgb(4, 4), 0xFF0000u);
    EXPECT_EQ(Rgb(28, 28), 0x00FF00u);
    // Nothing for no indices, and indices past the vertices are skipped.
    D3DRECT all = {0, 0, 64, 64};
    viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // The second triangle names vertex 9 of 4. With a count of 0 nothing is drawn; with 6 the
    // first triangle is drawn and the second dropped without an error.
    WORD indices[6] = {0, 1, 2, 1, 3, 9};
    EXPECT_EQ(dev2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 4, indices, 0, 0), D3D_OK);
    // 65536 is one more than a 16-bit count holds. v has 4 vertices, so the refusal must come
    // before vertices are read.
    EXPECT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 65536, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dev2->DrawPrimitive(D3DPRIMITIVETYPE(9), D3DVT_TLVERTEX, v, 4, 0), D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(Rgb(4, 4), 0u);
    EXPECT_EQ(dev2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 4, indices, 6, 0), D3D_OK);
    EXPECT_EQ(Rgb(4, 4), 0xFF0000u);
    EXPECT_EQ(Rgb(28, 28), 0u);
}

TEST_F(Direct3D, RampColoursByTheShadeOfTheMaterialsRampTheVertexPicks) {
    // The software device takes the colour from the current material's ramp, the vertex's brightest
    // channel picking the shade: a ramp of one shade is the diffuse colour whatever the vertex, a
    // longer one scales it by that intensity. The card takes the vertex colour.
    struct Case {
        const GUID* device;
        D3DCOLORVALUE material;
        DWORD rampSize;
        D3DCOLOR vertex;
        uint32_t expected;
    };
    // Expected values are what a 5:6:5 pixel shows after widening: 200 is cut to 25 and 50, which
    // widen to 206 (CE) and 203 (CB). In the fifth row the vertex (100, 50, 25) counts for its
    // brightest channel alone, 100, so the material gives (100, 50, 0), shown as 63 30 00.
    const Case cases[] = {
        {&IID_IDirect3DRampDevice, {0, 0, 1, 1}, 1, 0xFFFF0000, 0x0000FF},
        {&IID_IDirect3DRampDevice, {0, 0, 1, 1}, 16, 0xFFFF0000, 0x0000FF},
        {&IID_IDirect3DRampDevice, {1, 1, 1, 1}, 16, 0xFFC8C8C8, 0xCECBCE},    // 200 grey stored in 5:6:5
        {&IID_IDirect3DRampDevice, {1, 1, 1, 1}, 1, 0xFFC8C8C8, 0xFFFFFF},     // one shade: white
        {&IID_IDirect3DRampDevice, {1, 0.5f, 0, 1}, 16, 0xFF643219, 0x633000}, // intensity 100: (100, 50, 0)
        {&IID_IDirect3DRampDevice, {1, 0.5f, 0, 1}, 1, 0xFF643219, 0xFF8200},  // (255, 128, 0)
        {&IID_IDirect3DHALDevice, {0, 0, 1, 1}, 1, 0xFFFF0000, 0xFF0000},
    };
    for (const Case& k : cases) {
        // A row may need another device, so the scene is rebuilt; the material follows Scene
        // because its handle belongs to the new device.
        Restart();
        Scene(*k.device, PlatformD3DTextureFormat(5, 6, 5, 0));
        dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material(k.material, {}, {}, k.rampSize));
        Fill(0, 0, 16, 16, k.vertex);
        EXPECT_EQ(Rgb(4, 4), k.expected) << std::hex << k.vertex << " ramp " << std::dec << k.rampSize;
    }
}

// A two-tone sprite on the software device: a light texel modulated by a one-shade material shows
// the texel times the material's colour, whatever grey the vertices carry; a ramp of 16 shades
// scales by the vertex grey as well.
TEST_F(Direct3D, RampSpritesShowTheirTexelTimesTheMaterialsShade) {
    // A grey as a 5:6:5 target stores and shows it.
    auto shown = [](int grey) {
        // The top bits are repeated into the low ones, as widening to 8 bits does: 94 is cut to 11
        // and 23, which become 90 and 93, hence 0x5A5D5A.
        const uint32_t r = uint32_t(grey >> 3), g = uint32_t(grey >> 2);
        const uint32_t five = r << 3 | r >> 2, six = g << 2 | g >> 4;
        return five << 16 | six << 8 | five;
    };
    struct Case {
        float material;
        DWORD rampSize;
        D3DCOLOR vertex;
        int grey; // texel 240 times the shade
    };
    // Adding 127 before dividing by 255 rounds to the nearest: 240 x 100 / 255 gives 94, and with
    // the shade of 20 it gives 19. Rows two and three differ in vertex grey alone and expect the
    // same result, since a ramp of one shade ignores it.
    const Case cases[] = {
        {1.f, 1, 0xFFC8C8C8, 240},                             // bright: the texel itself
        {100 / 255.f, 1, 0xFF323232, (240 * 100 + 127) / 255}, // dim: 94
        {100 / 255.f, 1, 0xFFC8C8C8, (240 * 100 + 127) / 255},
        {100 / 255.f, 16, 0xFF323232, (240 * 20 + 127) / 255}, // 100 x 50 / 255 = 20, then the texel
    };
    for (const Case& k : cases) {
        Restart();
        Scene(IID_IDirect3DRampDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
        IDirectDrawSurface* texture = Surface(2, 2, PlatformD3DTextureFormat(0, 0, 0, 0), DDSCAPS_TEXTURE);
        PALETTEENTRY entries[256] = {};
        entries[5] = {240, 240, 240, 0};
        IDirectDrawPalette* palette = nullptr;
        ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
        texture->SetPalette(palette);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) PlatformSetSurfacePixel(texture, x, y, 5);
        IDirect3DTexture* tex = nullptr;
        ASSERT_EQ(texture->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&tex)), D3D_OK);
        D3DTEXTUREHANDLE h = 0;
        tex->GetHandle(dev, &h);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, h);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
        const float m = k.material;
        dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material({m, m, m, 1}, {m, m, m, 1}, {}, k.rampSize));
        Fill(0, 0, 16, 16, k.vertex);
        EXPECT_EQ(Rgb(4, 4), shown(k.grey))
            << std::hex << k.vertex << " ramp " << std::dec << k.rampSize << " grey " << k.grey;
    }
}

TEST_F(Direct3D, EightBitTargetsUseTheNearestPaletteEntry) {
    Scene(IID_IDirect3DRampDevice, PlatformD3DTextureFormat(0, 0, 0, 0));
    PALETTEENTRY entries[256] = {};
    // Index 1 is an exact match for the red drawn; index 3, slightly darker, is the next best once
    // index 1 turns green.
    entries[1] = {255, 0, 0, 0};
    entries[2] = {0, 0, 255, 0};
    entries[3] = {250, 0, 0, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    ASSERT_EQ(target->SetPalette(palette), DD_OK);
    dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material({1, 0, 0, 1}));
    Fill(0, 0, 16, 16, 0xFFFF0000);
    EXPECT_EQ(PlatformSurfacePixel(target, 4, 4), 1u);
    EXPECT_EQ(Rgb(4, 4), 0xFF0000u);
    // A new palette is noticed at the next draw.
    entries[1] = {0, 255, 0, 0};
    // Changes the palette in place, without SetPalette on the target, so a lookup kept from the
    // first draw would still answer 1.
    palette->SetEntries(0, 0, 256, entries);
    D3DRECT all = {0, 0, 64, 64};
    viewport->Clear(1, &all, D3DCLEAR_ZBUFFER);
    Fill(0, 0, 16, 16, 0xFFFF0000);
    EXPECT_EQ(PlatformSurfacePixel(target, 4, 4), 3u);
}

TEST_F(Direct3D, StippledAlphaOnTheSoftwareDeviceBlendingOnTheCard) {
    struct Case {
        const GUID* device;
        int blended;
    };
    for (const Case& k : {Case{&IID_IDirect3DHALDevice, 1}, Case{&IID_IDirect3DRampDevice, 0}}) {
        Restart();
        Scene(*k.device, PlatformD3DTextureFormat(5, 6, 5, 0));
        dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material({1, 1, 1, 1}));
        dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev2->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_STIPPLEDALPHA, TRUE);
        Fill(0, 0, 16, 16, 0x80FFFFFF);
        // Alpha 0x80 is about one half. The card mixes white over black to 128, shown as 0x848284,
        // in all 16 pixels; the software device writes full white to 8 pixels of this 4x4 block
        // and skips the other 8.
        int white = 0, black = 0, grey = 0;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                uint32_t p = Rgb(x, y);
                white += p == 0xFFFFFF, black += p == 0, grey += p == 0x848284;
            }
        EXPECT_EQ(grey, k.blended ? 16 : 0);
        EXPECT_EQ(white, k.blended ? 0 : 8);
        EXPECT_EQ(black, k.blended ? 0 : 8);
    }
}

TEST_F(Direct3D, TextureSurfacesLoadKeyAndDraw) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    const DDPIXELFORMAT f = PlatformD3DTextureFormat(5, 6, 5, 0);
    IDirectDrawSurface* source = Surface(2, 2, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface* texture = Surface(2, 2, f, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
    // Red, blue, green and white, one to a quarter of the quad drawn below.
    PlatformSetSurfacePixel(source, 0, 0, 0xF800);
    PlatformSetSurfacePixel(source, 1, 0, 0x001F);
    PlatformSetSurfacePixel(source, 0, 1, 0x07E0);
    PlatformSetSurfacePixel(source, 1, 1, 0xFFFF);
    IDirect3DTexture *src = nullptr, *tex = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&src)), D3D_OK);
    ASSERT_EQ(texture->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&tex)), D3D_OK);
    D3DTEXTUREHANDLE h = 0, again = 0;
    ASSERT_EQ(tex->GetHandle(dev, &h), D3D_OK);
    EXPECT_NE(h, 0u);
    ASSERT_EQ(tex->Load(src), D3D_OK);
    ASSERT_EQ(tex->GetHandle(dev, &again), D3D_OK);
    // The handle outlives a Load, so a render state that names it stays valid.
    EXPECT_EQ(again, h);
    EXPECT_EQ(PlatformSurfacePixel(texture, 1, 1), 0xFFFFu);
    // A texture of another size is not loaded.
    IDirectDrawSurface* other = Surface(4, 4, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirect3DTexture* otherTex = nullptr;
    other->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&otherTex));
    EXPECT_EQ(tex->Load(otherTex), D3DERR_TEXTURE_LOAD_FAILED);

    // Low and high ends are equal: pure blue alone is keyed.
    DDCOLORKEY key = {0x001F, 0x001F};
    ASSERT_EQ(texture->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, h);
    dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
    dev2->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    Fill(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(2, 2), 0xFF0000u);
    EXPECT_EQ(Rgb(12, 2), 0u);
    // A keyed texel writes neither colour nor depth; a depth write would hide later drawing behind
    // an invisible pixel.
    EXPECT_EQ(PlatformD3DDepth(zbuffer, 12, 2), 0xFFFF);
    EXPECT_EQ(Rgb(2, 12), 0x00FF00u);
    EXPECT_EQ(Rgb(12, 12), 0xFFFFFFu);
    char line[64];
    // 5 is the triangle strip, 3 the transformed vertex type, 4 the vertex count. The line has to
    // be the last one, so the reads above must add nothing to the trace.
    std::snprintf(line, sizeof line, "DrawPrimitive 5 3 4 tex=%u mat=0", unsigned(h));
    EXPECT_EQ(PlatformD3DTraceFind(line), PlatformD3DTraceCount() - 1);
    EXPECT_GE(PlatformD3DTraceFind("SetRenderState 41 1"), 0);
}

TEST_F(Direct3D, PalettisedTexturesOnTheSoftwareDevice) {
    Scene(IID_IDirect3DRampDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    IDirectDrawSurface* texture = Surface(2, 1, PlatformD3DTextureFormat(0, 0, 0, 0), DDSCAPS_TEXTURE);
    PALETTEENTRY entries[256] = {};
    entries[7] = {0, 255, 0, 0};
    entries[9] = {255, 255, 0, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    texture->SetPalette(palette);
    PlatformSetSurfacePixel(texture, 0, 0, 7);
    PlatformSetSurfacePixel(texture, 1, 0, 9);
    IDirect3DTexture* tex = nullptr;
    ASSERT_EQ(texture->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&tex)), D3D_OK);
    D3DTEXTUREHANDLE h = 0;
    tex->GetHandle(dev, &h);
    dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, h);
    // Copying shows the texel as it is, so no material has to be selected on the software device.
    dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_COPY);
    Fill(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(3, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(12, 3), 0xFFFF00u);
}

TEST_F(Direct3D, ATexturesAlphaIsMeasuredAgainOnceItsSurfaceChanges) {
    // A 4:4:4:4 texture drawn blended over red: opaque texels write their colour. Each way of changing
    // the surface makes its texels clear, and the next draw must see them so.
    const DDPIXELFORMAT f = PlatformD3DTextureFormat(4, 4, 4, 4);
    enum Change { LOCK, BLT, BLTFAST, LOAD };
    for (Change change : {LOCK, BLT, BLTFAST, LOAD}) {
        Restart();
        Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0), 16, 16);
        IDirectDrawSurface* texture = Surface(2, 2, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface* clear = Surface(2, 2, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) {
                // In 4:4:4:4 the top digit is alpha: 0xF0F0 is opaque green and 0x00F0 the same
                // green fully clear, so alpha alone decides whether green or red shows.
                PlatformSetSurfacePixel(texture, x, y, 0xF0F0);
                PlatformSetSurfacePixel(clear, x, y, 0x00F0);
            }
        IDirect3DTexture *tex = nullptr, *clearTex = nullptr;
        ASSERT_EQ(texture->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&tex)), D3D_OK);
        ASSERT_EQ(clear->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&clearTex)), D3D_OK);
        D3DTEXTUREHANDLE h = 0;
        ASSERT_EQ(tex->GetHandle(dev, &h), D3D_OK);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, h);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
        dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev2->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        // Paints the target red with blending and texture off, which wipes the previous result,
        // then draws the textured quad over it. Green means the texels were taken as opaque, red
        // as clear. The handle is selected anew, but it is the same one before and after the
        // change.
        auto draw = [&] {
            dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
            Fill(0, 0, 16, 16, 0xFFFF0000);
            dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, h);
            Fill(0, 0, 16, 16, 0xFFFFFFFF);
            return Rgb(8, 8);
        };
        // This draw has to come first: it makes the device look at the opaque texels, so that a
        // result kept too long would show green again in the second.
        EXPECT_EQ(draw(), 0x00FF00u) << change;
        switch (change) {
        case LOCK: {
            DDSURFACEDESC d{};
            d.dwSize = sizeof d;
            ASSERT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
                        0x00F0;
            ASSERT_EQ(texture->Unlock(nullptr), DD_OK);
            break;
        }
        case BLT:
            ASSERT_EQ(texture->Blt(nullptr, clear, nullptr, DDBLT_WAIT, nullptr), DD_OK);
            break;
        case BLTFAST:
            ASSERT_EQ(texture->BltFast(0, 0, clear, nullptr, DDBLTFAST_WAIT), DD_OK);
            break;
        case LOAD:
            ASSERT_EQ(tex->Load(clearTex), D3D_OK);
            break;
        }
        EXPECT_EQ(draw(), 0xFF0000u) << change;
    }
}

TEST_F(Direct3D, TheTraceIsKeptOnlyWhenAskedFor) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    // Scene has already written to the trace; it is emptied so that the counts start from 0.
    PlatformD3DClearTrace();
    PlatformD3DSetTrace(0);
    dev2->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    Fill(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(PlatformD3DTraceCount(), 0);
    PlatformD3DSetTrace(1);
    Fill(0, 0, 8, 8, 0xFFFFFFFF);
    // One line, for the second Fill; the state change and draw made while the trace was off are
    // not added afterwards.
    EXPECT_EQ(PlatformD3DTraceCount(), 1);
    EXPECT_STREQ(PlatformD3DTraceLine(0), "DrawPrimitive 5 3 4 tex=0 mat=0");
}

// What a frame does between two of its draws, where the drawing recorded for the rasteriser's threads
// must land first (or, for what a draw copies, must not be seen by the draws before).
enum MidFrame {
    NOTHING,
    TARGET_LOCK,   // pixels written through a lock of the target
    FILL_ONTO,     // a colour fill blitted onto the target
    BLIT_FROM,     // the target copied out: the copy must hold the draws before
    TEXTURE_LOCK,  // the texels rewritten through a lock
    TEXTURE_LOAD,  // ... and loaded from another texture
    TEXTURE_KEY,   // the texture's colour key changed
    Z_CLEAR,       // the Z buffer cleared through the viewport
    TEXTURE_GONE,  // the texture released: the draws after it are untextured
    PALETTE,       // an 8-bit target's palette changed (the software device)
    SECOND_DEVICE, // another device draws into the same target
    LIST_FULL,     // one draw of more triangles than a recorded list holds
};

// What two runs are compared by. copy stays as the surface was created unless the case copies the
// target out, and waited is set by DeferredSky alone.
struct FramePicture {
    std::vector<uint8_t> pixels, depth, copy;
    int waited = 0; // draws that waited
};

// Returns the surface's memory, pitch times height, any padding included, or nothing if the
// surface is null or cannot be locked. The lock must also bring out drawing still recorded for the
// threads, so that what is read is the finished picture.
std::vector<uint8_t> LockedBytes(IDirectDrawSurface* surface) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (!surface || surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return {};
    const uint8_t* p = static_cast<const uint8_t*>(d.lpSurface);
    std::vector<uint8_t> bytes(p, p + size_t(d.lPitch) * d.dwHeight);
    surface->Unlock(nullptr);
    return bytes;
}

struct ThreadedFrames : Direct3D {
    // One scene of large and small triangles and lines across a full-size target, opaque and
    // blended, textured and not, colour-keyed, depth-tested, culled or not, transformed by the device and
    // not, with `what` done halfway: every pixel and depth, and the blitted copy.
    FramePicture Draw(int threads, MidFrame what) {
        // Runs with different thread counts are comparable because the rest is fixed: the device
        // is rebuilt, textures follow formulas and the vertices come from a generator with a
        // constant seed.
        FramePicture out;
        Restart();
        PlatformD3DSetThreads(threads);
        const bool eightBit = what == PALETTE;
        Scene(eightBit ? IID_IDirect3DRampDevice : IID_IDirect3DHALDevice,
              PlatformD3DTextureFormat(eightBit ? 0 : 5, eightBit ? 0 : 6, eightBit ? 0 : 5, 0), 640, 480);
        PALETTEENTRY entries[256] = {};
        for (int i = 0; i < 256; i++) entries[i] = {BYTE(i * 37), BYTE(i * 11), BYTE(i), 0};
        IDirectDrawPalette* palette = nullptr;
        if (eightBit) {
            EXPECT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
            EXPECT_EQ(target->SetPalette(palette), DD_OK);
            dev2->SetLightState(D3DLIGHTSTATE_MATERIAL, Material({1, 1, 1, 1}));
        }
        const DDPIXELFORMAT f = PlatformD3DTextureFormat(4, 4, 4, 4);
        IDirectDrawSurface* texture = Surface(16, 16, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface* other = Surface(16, 16, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                PlatformSetSurfacePixel(texture, x, y, uint32_t(x * 4099 + y * 257) & 0xFFFF);
                PlatformSetSurfacePixel(other, x, y, uint32_t(x * 313 + y * 7919) & 0xFFFF);
            }
        DDCOLORKEY key = {0x1234, 0x5FFF};
        texture->SetColorKey(DDCKEY_SRCBLT, &key);
        IDirect3DTexture *tex = nullptr, *otherTex = nullptr;
        EXPECT_EQ(texture->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&tex)), D3D_OK);
        EXPECT_EQ(other->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&otherTex)), D3D_OK);
        D3DTEXTUREHANDLE h = 0;
        EXPECT_EQ(tex->GetHandle(dev, &h), D3D_OK);
        IDirectDrawSurface* copy = Surface(
            640, 480, eightBit ? PlatformD3DTextureFormat(0, 0, 0, 0) : PlatformD3DTextureFormat(5, 6, 5, 0),
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        dev2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        dev2->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA);
        // The calls must come in the same order in each run. Members inside braces are evaluated
        // from left to right, so the vertex initialisers below keep that order too.
        uint32_t seed = 5;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        auto coord = [&](float range) { return float(next() >> 8 & 0xFFFF) / 65536.f * range; };
        for (int draw = 0; draw < 24; draw++) {
            // Twelve draws lie before the change and twelve after, so there is drawing on both
            // sides of it.
            if (draw == 12) MidScene(what, texture, other, tex, otherTex, copy, palette, entries);
            // The states change with different periods, so the 24 draws meet many combinations:
            // draw 7, for example, blends a linearly filtered texture without writing depth.
            dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, draw % 3 == 1);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, draw % 4 ? h : 0);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, draw % 2 ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
            dev2->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, draw % 5 != 2);
            dev2->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, draw % 7 == 3);
            // Some draws cull either winding: the dropped triangles are never recorded.
            dev2->SetRenderState(D3DRENDERSTATE_CULLMODE, draw % 8 == 3   ? D3DCULL_CCW
                                                          : draw % 8 == 6 ? D3DCULL_CW
                                                                          : D3DCULL_NONE);
            // Sets the scatter around a vertex's own centre: with 700 a corner can lie up to 350
            // pixels beyond the target's edge, with 200 up to 100.
            const float scale = draw % 2 ? 700.f : 200.f;
            if (draw % 6 == 5) {
                // Untransformed lit vertices, clipped by the device, in a strip.
                std::vector<D3DLVERTEX> v(30);
                for (D3DLVERTEX& x : v) {
                    // The range is -1.2 to 1.2, a little beyond the visible -1 to 1, so triangles
                    // can need clipping.
                    x.x = coord(2.4f) - 1.2f, x.y = coord(2.4f) - 1.2f, x.z = coord(1);
                    x.color = next(), x.specular = 0, x.tu = coord(2), x.tv = coord(2);
                }
                EXPECT_EQ(
                    dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, v.data(), DWORD(v.size()), 0),
                    D3D_OK);
                continue;
            }
            std::vector<D3DTLVERTEX> v(60);
            for (D3DTLVERTEX& x : v) {
                const float cx = coord(640), cy = coord(480);
                x = {cx + coord(scale) - scale / 2,
                     cy + coord(scale) - scale / 2,
                     coord(1),
                     0.5f + coord(1),
                     next(),
                     0,
                     coord(4) - 2,
                     coord(4) - 2};
            }
            if (draw % 6 == 3) {
                // Indexed: the corners share vertices.
                std::vector<WORD> indices(90);
                for (WORD& i : indices) i = WORD(next() % v.size());
                EXPECT_EQ(dev2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v.data(),
                                                     DWORD(v.size()), indices.data(), DWORD(indices.size()),
                                                     0),
                          D3D_OK);
                continue;
            }
            const D3DPRIMITIVETYPE type = draw % 6 == 4 ? D3DPT_LINESTRIP : D3DPT_TRIANGLELIST;
            EXPECT_EQ(dev2->DrawPrimitive(type, D3DVT_TLVERTEX, v.data(), DWORD(v.size()), 0), D3D_OK);
        }
        EXPECT_EQ(dev2->BeginScene(), D3D_OK);
        EXPECT_EQ(dev2->EndScene(), D3D_OK);
        out.pixels = LockedBytes(target);
        out.depth = LockedBytes(zbuffer);
        out.copy = LockedBytes(copy);
        // Back to 0, so the count chosen here does not stay in force for later tests.
        PlatformD3DSetThreads(0);
        return out;
    }
    // Does the one thing the case names between draws 11 and 12. texture and tex are passed by
    // reference because TEXTURE_GONE releases them and sets them to null for the caller.
    void MidScene(MidFrame what, IDirectDrawSurface*& texture, IDirectDrawSurface* other,
                  IDirect3DTexture*& tex, IDirect3DTexture* otherTex, IDirectDrawSurface* copy,
                  IDirectDrawPalette* palette, PALETTEENTRY* entries) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        switch (what) {
        case NOTHING:
            break;
        case TARGET_LOCK:
            ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
            // The rectangle covers a part of the target that is also drawn on, so draws that land
            // on the wrong side of the lock change the picture.
            for (int y = 100; y < 300; y++)
                for (int x = 50; x < 400; x++)
                    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
                        uint16_t(x * y);
            ASSERT_EQ(target->Unlock(nullptr), DD_OK);
            break;
        case FILL_ONTO: {
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillColor = 0x7BEF;
            RECT r = {30, 40, 600, 420};
            ASSERT_EQ(target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
            break;
        }
        case BLIT_FROM:
            ASSERT_EQ(copy->BltFast(0, 0, target, nullptr, DDBLTFAST_WAIT), DD_OK);
            break;
        case TEXTURE_LOCK:
            ASSERT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
            // Flips red and green and keeps blue and alpha, since the middle digits of 4:4:4:4 are
            // red and green. The XOR also reads the old texels.
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] ^=
                        0x0FF0;
            ASSERT_EQ(texture->Unlock(nullptr), DD_OK);
            break;
        case TEXTURE_LOAD:
            ASSERT_EQ(tex->Load(otherTex), D3D_OK);
            break;
        case TEXTURE_KEY: {
            DDCOLORKEY key = {0x8000, 0xFFFF};
            ASSERT_EQ(texture->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
            break;
        }
        case Z_CLEAR: {
            D3DRECT half = {0, 0, 640, 240};
            ASSERT_EQ(viewport->Clear(1, &half, D3DCLEAR_ZBUFFER), D3D_OK);
            break;
        }
        case TEXTURE_GONE: {
            // tex and texture each hold a reference to the same surface, so both are released; the
            // count must then fall at once by one, even though earlier draws still used its
            // texels.
            const int surfaces = PlatformDDrawSurfaceCount();
            tex->Release();
            texture->Release();
            tex = nullptr, texture = nullptr;
            ASSERT_EQ(PlatformDDrawSurfaceCount(), surfaces - 1);
            break;
        }
        case PALETTE:
            for (int i = 0; i < 256; i++) entries[i] = {BYTE(255 - i), BYTE(i * 3), BYTE(i * 7), 0};
            // The entries change under a target already drawn on. Nearest indices chosen by
            // earlier draws belong to the old palette, those of later draws to the new.
            ASSERT_EQ(palette->SetEntries(0, 0, 256, entries), DD_OK);
            break;
        case SECOND_DEVICE: {
            // Its draw has to land after the first device's recorded draws and before the later
            // ones. It is released right after drawing, so its triangle must not be lost with it.
            IDirect3DDevice2* second = nullptr;
            ASSERT_EQ(d3d2->CreateDevice(IID_IDirect3DHALDevice, target, &second), D3D_OK);
            second->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
            second->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            D3DTLVERTEX v[3] = {{0, 0, 0, 1, 0xFF00FF00, 0, 0, 0},
                                {640, 100, 0, 1, 0xFF0000FF, 0, 0, 0},
                                {100, 480, 0, 1, 0xFFFF0000, 0, 0, 0}};
            ASSERT_EQ(second->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 3, 0), D3D_OK);
            second->Release();
            break;
        }
        case LIST_FULL: {
            // Small overlapping triangles over a grid of shared vertices across the target, in a fixed
            // pseudo-random order.
            std::vector<D3DTLVERTEX> v;
            // 64 x 48 = 3072 vertices, 10 pixels apart and slightly slanted. Depth rises to (63 +
            // 47) / 112, just under 1.
            for (int y = 0; y < 48; y++)
                for (int x = 0; x < 64; x++)
                    v.push_back({float(x) * 10.f + float(y) * 0.1f, float(y) * 10.f + float(x) * 0.1f,
                                 float(x + y) / 112.f, 1, 0xFF000000u | uint32_t(x * 0x40000 + y * 0x500), 0,
                                 float(x), float(y)});
            std::vector<WORD> indices;
            uint32_t seed = 11;
            for (int t = 0; t < 36000; t++) {
                seed = seed * 1664525u + 1013904223u;
                // The lower half of the grid only once the list was full: its vertices go into the
                // list drawn anew, where the upper half's must have gone again.
                const int x = int(seed >> 8) % 63, y = int(seed >> 20) % (t < 33000 ? 23 : 47);
                // x is at most 62 and y at most 46, so the corners to the right and in the row
                // below still lie in the grid. The first 33000 triangles keep y below 23 and so
                // touch rows 0 to 23.
                indices.insert(indices.end(),
                               {WORD(y * 64 + x), WORD(y * 64 + x + 1), WORD(y * 64 + x + 64)});
            }
            ASSERT_EQ(dev2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v.data(),
                                                 DWORD(v.size()), indices.data(), DWORD(indices.size()), 0),
                      D3D_OK);
            break;
        }
        }
    }
};

TEST_F(ThreadedFrames, EveryThreadCountDrawsTheSamePixels) {
    // Drawn with one, two and eight threads, every pixel and depth agree, whatever the frame does
    // halfway; a flush missed there shows as the draws after it seen before it, or the other way.
    const MidFrame cases[] = {NOTHING,     TARGET_LOCK, FILL_ONTO,    BLIT_FROM, TEXTURE_LOCK,  TEXTURE_LOAD,
                              TEXTURE_KEY, Z_CLEAR,     TEXTURE_GONE, PALETTE,   SECOND_DEVICE, LIST_FULL};
    for (MidFrame what : cases) {
        const FramePicture one = Draw(1, what);
        // An 8-bit target has one byte a pixel, the 5:6:5 target two; the exact size also shows
        // that the rows carry no padding.
        ASSERT_EQ(one.pixels.size(), what == PALETTE ? 640u * 480u : 640u * 480u * 2u) << what;
        // Empty pictures would agree as well, so more than a third of the bytes must be non-zero.
        int drawn = 0;
        for (size_t i = 0; i < one.pixels.size(); i++) drawn += one.pixels[i] != 0;
        EXPECT_GT(drawn, int(one.pixels.size()) / 3) << what;
        if (what == BLIT_FROM) {
            EXPECT_NE(one.copy, std::vector<uint8_t>(one.copy.size(), 0));
        }
        for (int threads : {2, 8}) {
            const FramePicture many = Draw(threads, what);
            // Compared as a truth value, since a failed EXPECT_EQ would print the pictures'
            // contents.
            EXPECT_TRUE(many.pixels == one.pixels) << what << " on " << threads;
            EXPECT_TRUE(many.depth == one.depth) << what << " on " << threads;
            EXPECT_TRUE(many.copy == one.copy) << what << " on " << threads;
        }
    }
}

enum SkyCase {
    // SKY_KEYED is settled when the textures are set up, SKY_ONLY by leaving out the later draws;
    // the rest but COVERED act in Halfway.
    SKY_ONLY,      // nothing after the sky: the end of the scene draws it
    COVERED,       // opaque draws over it, keyed and not, with and without depth writes, lines
    BLENDED_AFTER, // a blended draw halfway sees the sky beneath
    SKY_KEYED,     // the sky's own keyed texels leave what was there before the scene
    TARGET_LOCKED, // the target written through a lock halfway
    COPIED_OUT,    // the target blitted out halfway: the copy holds the sky
    SKY_RELOADED,  // the sky's texture loaded anew halfway: the sky keeps the texels it had
    CLEARED,       // a clear of the colour halfway
};

// Compares a sky drawn at once with one held back until it is known what covers it. Draw paints
// the scene with deferring off or on, and Halfway makes the case's change between the eighth and
// ninth later draw.
struct DeferredSky : Direct3D {
    // A scene opening with two opaque sky draws without depth over a target holding a pattern, then
    // the case's draws: every pixel and depth, and the copy.
    FramePicture Draw(int threads, int deferring, SkyCase what) {
        FramePicture out;
        Restart();
        PlatformD3DSetThreads(threads);
        // Set before the scene opens; 0 draws the sky where it stands in the order, 1 lets it
        // wait.
        PlatformD3DSetDeferring(deferring);
        Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0), 640, 480);
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        // The pattern is one flat value whose bytes, 69 4A in memory, the test looks for
        // afterwards.
        fx.dwFillColor = 0x4A69;
        EXPECT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        const DDPIXELFORMAT f = PlatformD3DTextureFormat(5, 6, 5, 0);
        IDirectDrawSurface* sky = Surface(16, 16, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface* other = Surface(16, 16, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface* ground = Surface(16, 16, f, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                PlatformSetSurfacePixel(sky, x, y, uint32_t(x * 2053 + y * 131) & 0xFFFF);
                PlatformSetSurfacePixel(other, x, y, uint32_t(x * 97 + y * 4111) & 0xFFFF);
                PlatformSetSurfacePixel(ground, x, y, uint32_t(x * 4099 + y * 257) & 0xFFFF);
            }
        DDCOLORKEY key = {0x1234, 0x5FFF};
        // The ground is keyed in all cases, so the waiting sky must show through its holes. The
        // sky gets the same key in SKY_KEYED alone, although the key state is on whenever the sky
        // is drawn.
        ground->SetColorKey(DDCKEY_SRCBLT, &key);
        if (what == SKY_KEYED) sky->SetColorKey(DDCKEY_SRCBLT, &key);
        IDirect3DTexture *skyTex = nullptr, *otherTex = nullptr, *groundTex = nullptr;
        EXPECT_EQ(sky->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&skyTex)), D3D_OK);
        EXPECT_EQ(other->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&otherTex)), D3D_OK);
        EXPECT_EQ(ground->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&groundTex)), D3D_OK);
        D3DTEXTUREHANDLE hSky = 0, hGround = 0;
        EXPECT_EQ(skyTex->GetHandle(dev, &hSky), D3D_OK);
        EXPECT_EQ(groundTex->GetHandle(dev, &hGround), D3D_OK);
        IDirectDrawSurface* copy = Surface(640, 480, f, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        dev2->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        dev2->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
        EXPECT_EQ(dev2->BeginScene(), D3D_OK);
        // The sky: a dome of two draws without depth, the second over part of the first.
        dev2->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        dev2->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
        dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, hSky);
        // The outer corners lie outside the target, so the dome covers it whole, and the differing
        // fourth values make perspective matter: a pixel worked out late has to get the same texel
        // as one drawn in order.
        D3DTLVERTEX dome[6] = {
            {-20, -10, 0.9f, 0.5f, 0xFFFFFFFF, 0, 0, 0}, {660, -30, 0.7f, 1.5f, 0xFFC0E0FF, 0, 3, 0},
            {-40, 500, 0.2f, 1.f, 0xFF8080FF, 0, 0, 2},  {680, 520, 1.4f, 0.7f, 0xFFFFFF80, 0, 3, 2},
            {320, 600, 0.5f, 1.f, 0xFF40FF40, 0, 1, 3},  {100, 700, 0.5f, 1.f, 0xFF40FF40, 0, 0, 3}};
        EXPECT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, dome, 6, 0), D3D_OK);
        D3DTLVERTEX band[3] = {{0, 120, 0.5f, 1.f, 0xFFFF8040, 0, 0, 0},
                               {640, 60, 0.5f, 1.f, 0xFF4080FF, 0, 2, 0},
                               {320, 300, 0.5f, 1.f, 0xFFFFFFFF, 0, 1, 1}};
        // No depth is used, so where the band overlaps the dome the later draw wins; the waiting
        // sky must keep that order.
        EXPECT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, band, 3, 0), D3D_OK);
        uint32_t seed = 7;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        auto coord = [&](float range) { return float(next() >> 8 & 0xFFFF) / 65536.f * range; };
        const int draws = what == SKY_ONLY ? 0 : 16;
        for (int draw = 0; draw < draws; draw++) {
            if (draw == 8) Halfway(what, skyTex, otherTex, copy);
            // Draws 4, 9 and 14 ignore depth, and draws 2, 6 and 10 test it without writing it.
            // These cover the sky and leave no mark in the Z buffer, so depth alone cannot tell
            // where the sky is hidden.
            dev2->SetRenderState(D3DRENDERSTATE_ZENABLE, draw % 5 != 4);
            dev2->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, draw % 4 != 2);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, draw % 3 ? hGround : 0);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, draw % 2 ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
            dev2->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, draw % 3 == 1);
            // Blended with opaque vertices: drawn as written, so it covers what is beneath.
            dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
            std::vector<D3DTLVERTEX> v(30);
            for (D3DTLVERTEX& x : v)
                x = {coord(700) - 30, coord(540) - 30, coord(1), 0.5f + coord(1), next() | 0xFF000000u, 0,
                     coord(4) - 2,    coord(4) - 2};
            const D3DPRIMITIVETYPE type = draw % 7 == 6 ? D3DPT_LINESTRIP : D3DPT_TRIANGLELIST;
            EXPECT_EQ(dev2->DrawPrimitive(type, D3DVT_TLVERTEX, v.data(), DWORD(v.size()), 0), D3D_OK);
        }
        // The end of the scene is the last moment for a waiting sky, so the reads below must find
        // it drawn.
        EXPECT_EQ(dev2->EndScene(), D3D_OK);
        out.pixels = LockedBytes(target);
        out.depth = LockedBytes(zbuffer);
        out.copy = LockedBytes(copy);
        out.waited = PlatformD3DDeferredCount();
        PlatformD3DSetThreads(0);
        return out;
    }
    // Changes made here to the render states do not leak into the next draw, as the loop sets
    // depth, texture and blending again.
    void Halfway(SkyCase what, IDirect3DTexture* skyTex, IDirect3DTexture* otherTex,
                 IDirectDrawSurface* copy) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        switch (what) {
        case BLENDED_AFTER: {
            dev2->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
            dev2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
            dev2->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
            // The alphas differ by corner and none is opaque, so the result depends on the sky
            // beneath, which has to be there before this draw.
            D3DTLVERTEX v[4] = {{0, 0, 0.5f, 1, 0x80FF0000, 0, 0, 0},
                                {640, 0, 0.5f, 1, 0x20FFFF00, 0, 0, 0},
                                {0, 480, 0.5f, 1, 0xC00000FF, 0, 0, 0},
                                {640, 480, 0.5f, 1, 0x6000FF00, 0, 0, 0}};
            ASSERT_EQ(dev2->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 4, 0), D3D_OK);
            break;
        }
        case TARGET_LOCKED:
            ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
            for (int y = 100; y < 300; y++)
                for (int x = 50; x < 400; x++) {
                    uint16_t& p =
                        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x];
                    // The old pixel goes into the new one, so a sky still waiting at the lock
                    // would give a different picture.
                    p = uint16_t(p ^ (x * y));
                }
            ASSERT_EQ(target->Unlock(nullptr), DD_OK);
            break;
        case COPIED_OUT:
            ASSERT_EQ(copy->BltFast(0, 0, target, nullptr, DDBLTFAST_WAIT), DD_OK);
            break;
        case SKY_RELOADED:
            // The sky was drawn with the old texels, so they must be used or kept before the load
            // replaces them.
            ASSERT_EQ(skyTex->Load(otherTex), D3D_OK);
            break;
        case CLEARED: {
            // Colour alone is cleared. A sky drawn late must not come back inside this rectangle.
            D3DRECT part = {40, 30, 500, 400};
            ASSERT_EQ(viewport->Clear(1, &part, D3DCLEAR_TARGET), D3D_OK);
            break;
        }
        default:
            break;
        }
    }
};

TEST_F(DeferredSky, ComesOutAsDrawnFirst) {
    // The sky waits, and is then drawn only where nothing covered it: every pixel, depth and copy
    // the same as drawing it first, on one thread and on eight, whatever the scene does after it.
    const SkyCase cases[] = {SKY_ONLY,      COVERED,    BLENDED_AFTER, SKY_KEYED,
                             TARGET_LOCKED, COPIED_OUT, SKY_RELOADED,  CLEARED};
    for (SkyCase what : cases) {
        const FramePicture first = Draw(1, 0, what);
        EXPECT_EQ(first.waited, 0) << what;
        // The pattern before the scene shows only through the sky's own keyed texels.
        const std::vector<uint8_t> before = {0x69, 0x4A};
        int pattern = 0;
        for (size_t i = 0; i + 1 < first.pixels.size(); i += 2)
            pattern += first.pixels[i] == before[0] && first.pixels[i + 1] == before[1];
        if (what == SKY_KEYED) {
            // Shows that the key left holes; with none, this case would repeat COVERED.
            EXPECT_GT(pattern, 1000);
        } else if (what == SKY_ONLY) {
            EXPECT_EQ(pattern, 0);
        } else if (what == COPIED_OUT) {
            EXPECT_NE(first.copy, std::vector<uint8_t>(first.copy.size(), 0));
        }
        for (int threads : {1, 8}) {
            const FramePicture waited = Draw(threads, 1, what);
            // Checks that the sky really waited; equal pictures prove nothing if both were drawn
            // the same way.
            EXPECT_EQ(waited.waited, 2) << what << " on " << threads;
            EXPECT_TRUE(waited.pixels == first.pixels) << what << " on " << threads;
            EXPECT_TRUE(waited.depth == first.depth) << what << " on " << threads;
            EXPECT_TRUE(waited.copy == first.copy) << what << " on " << threads;
        }
    }
}

TEST_F(Direct3D, MaterialHandlesAreStableAndScenesPair) {
    Scene(IID_IDirect3DHALDevice, PlatformD3DTextureFormat(5, 6, 5, 0));
    IDirect3DMaterial2* m = nullptr;
    d3d2->CreateMaterial(&m, nullptr);
    D3DMATERIALHANDLE a = 0, b = 0;
    // A second request returns the handle given before, and another material gets another one.
    m->GetHandle(dev2, &a);
    m->GetHandle(dev2, &b);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(Material({1, 1, 1, 1}), a);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    DWORD z = 0;
    // The defaults matter to the tests above, which draw clockwise triangles and compare exact
    // colours without setting these states.
    dev2->GetRenderState(D3DRENDERSTATE_ZFUNC, &z);
    EXPECT_EQ(z, DWORD(D3DCMP_LESSEQUAL));
    dev2->GetRenderState(D3DRENDERSTATE_CULLMODE, &z);
    EXPECT_EQ(z, DWORD(D3DCULL_CCW));
    dev2->GetRenderState(D3DRENDERSTATE_DITHERENABLE, &z);
    EXPECT_EQ(z, 0u);
    dev2->GetRenderState(D3DRENDERSTATE_FOGENABLE, &z);
    EXPECT_EQ(z, 0u);
}

} // namespace
