// The DirectDraw objects, surfaces and palettes of the simulated display.
#include "platform/ddraw.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw/present.h"
#include "platform/ddraw/standin.h"
#include "platform/ddraw/testing.h"
#include "platform/vga/vga.h"
#include "platform/win32/clock.h"
#include "platform/win32/comobject.h"

const IID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const IID IID_IDirectDrawSurface = {
    0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectDrawPalette = {
    0x6C14DB84, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

// A full trace drops new lines and keeps the old ones, so a line number a test has noted stays
// good until the trace is cleared.
constexpr int kMaxTraceLines = 200000;

struct Surface;
struct Palette;
void Use(IDirectDrawSurface* s);
struct DirectDrawObject;

// One per driver, at the driver's index. The texture count is used just for a driver with texture
// memory of its own; otherwise textures are charged to video.
struct Pool {
    uint32_t video, texture; // bytes in use
};

// All the simulation's state in one place. The lists hold plain pointers without references: each
// object takes itself out before it is deleted, and AsSurface and AsPalette check a caller's
// pointer against them. The query and hook pointers stay null until somebody sets them, so each is
// tested before it is called.
struct State {
    PlatformDisplayMachine machine;
    std::vector<std::string> trace;
    std::vector<Surface*> surfaces;
    std::vector<Palette*> palettes;
    std::vector<DirectDrawObject*> objects;
    Pool pools[kPlatformMaxDrivers];
    PlatformDisplayNow display;
    // Null while no object holds the screen. It carries no reference, so the owner has to clear it
    // before it goes.
    DirectDrawObject* exclusiveOwner;
    PlatformInterfaceQuery ddQuery, surfaceQuery;
    PlatformSurfaceGone surfaceGone;
    PlatformSurfaceUse surfaceUse;
};

PlatformDisplayMachine MakeDefaultMachine();

// Built on first use and not deleted, so it serves other files' static initialisers and code that
// runs at exit. MakeDefaultMachine runs inside the initialiser and must therefore not call S()
// itself.
State& S() {
    static State* s = [] {
        // The parentheses zero the pools, the owner and the hooks, which have no initialisers of
        // their own.
        State* init = new State();
        init->machine = MakeDefaultMachine();
        init->display = {init->machine.nDesktopWidth,
                         init->machine.nDesktopHeight,
                         init->machine.nDesktopBits,
                         60,
                         0,
                         0,
                         -1};
        return init;
    }();
    return *s;
}

void Trace(const char* format, ...) {
    State& s = S();
    if (static_cast<int>(s.trace.size()) >= kMaxTraceLines) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s.trace.emplace_back(line);
}

// Writes the call and its result as one trace line and hands the result back, so a method can log
// and return in one statement. A good flip reads "Flip -> 0x00000000". A full trace changes
// nothing about the result.
HRESULT Answer(HRESULT hr, const char* format, ...) {
    State& s = S();
    if (static_cast<int>(s.trace.size()) >= kMaxTraceLines) return hr;
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) n = 0;
    // vsnprintf answers the length it wanted, which may exceed the buffer. Cutting at 200 keeps
    // line + n inside it and leaves 56 bytes for the result, which needs 15 with its terminator.
    if (n > 200) n = 200;
    std::snprintf(line + n, sizeof line - n, " -> 0x%08X", static_cast<uint32_t>(hr));
    s.trace.emplace_back(line);
    return hr;
}

// A null name becomes an empty one, and a name too long for the field is cut with its terminator
// kept.
void CopyName(char* out, size_t size, const char* in) {
    std::snprintf(out, size, "%s", in ? in : "");
}

PlatformDisplayMachine MakeDefaultMachine() {
    PlatformDisplayMachine m{};
    m.nDesktopWidth = 640;
    m.nDesktopHeight = 480;
    m.nDesktopBits = 8;
    m.nVblank = VBLANK_OK;
    // One display card with a 3D chip on it, as the game's box asks for.
    int d = PlatformAddDisplayDriver(m, "Primary Display Driver", "display", 1, 4u << 20, 1);
    // The 8-bit modes are listed before the 16-bit ones, and EnumDisplayModes hands them out in
    // this order. 60 comes first among the rates because SetDisplayMode takes the first when the
    // caller names none.
    for (int bits : {8, 16}) {
        PlatformAddDisplayMode(m.aDrivers[d], 320, 240, bits, {60, 72, 75});
        PlatformAddDisplayMode(m.aDrivers[d], 512, 384, bits, {60, 72, 75});
        PlatformAddDisplayMode(m.aDrivers[d], 640, 480, bits, {60, 72, 75});
        PlatformAddDisplayMode(m.aDrivers[d], 800, 600, bits, {60, 72, 75});
    }
    return m;
}

// All three numbers must match exactly; no nearest mode is looked for. The pointer leads into the
// machine record, so it is good until PlatformDDrawConfigure overwrites that.
const PlatformDisplayMode* FindMode(const PlatformDisplayDriver& d, int w, int h, int bits) {
    for (int i = 0; i < d.nModes && i < kPlatformMaxModes; ++i) {
        const PlatformDisplayMode& m = d.aModes[i];
        if (m.width == w && m.height == h && m.bits == bits) return &m;
    }
    return nullptr;
}

const PlatformDisplayDriver* Driver(int index) {
    const PlatformDisplayMachine& m = S().machine;
    if (index < 0 || index >= m.nDrivers) return nullptr;
    return &m.aDrivers[index];
}

// Keeps what GetDeviceCaps reports in step with the simulated mode; code that changes the mode
// calls this as well.
void SetGdiScreen(int w, int h, int bits) {
    PlatformSetDeviceCaps(HORZRES, w);
    PlatformSetDeviceCaps(VERTRES, h);
    PlatformSetDeviceCaps(BITSPIXEL, bits);
}

// Indexed depths get their index flag beside DDPF_RGB and no masks. 16 bits is 5-6-5 unless rgb555
// asks for 5-5-5. Any depth without a case, 24 and 32 among them, gets 8-8-8 masks with red
// highest.
DDPIXELFORMAT FormatForBits(int bits, int rgb555) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwRGBBitCount = static_cast<DWORD>(bits);
    switch (bits) {
    case 1:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED1;
        break;
    case 2:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED2;
        break;
    case 4:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4;
        break;
    case 8:
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        break;
    case 16:
        f.dwFlags = DDPF_RGB;
        if (rgb555) {
            f.dwRBitMask = 0x7C00;
            f.dwGBitMask = 0x03E0;
            f.dwBBitMask = 0x001F;
        } else {
            f.dwRBitMask = 0xF800;
            f.dwGBitMask = 0x07E0;
            f.dwBBitMask = 0x001F;
        }
        break;
    default:
        f.dwFlags = DDPF_RGB;
        f.dwRBitMask = 0xFF0000;
        f.dwGBitMask = 0x00FF00;
        f.dwBBitMask = 0x0000FF;
        break;
    }
    return f;
}

bool IsPalettized(const DDPIXELFORMAT& f) {
    return (f.dwFlags &
            (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
}

// Lives by its reference count: the creator holds one reference and each surface it is attached to
// holds another. The list in State holds none.
struct Palette final : ComObject<Palette, IDirectDrawPalette> {
    DWORD caps = 0;
    // 256 or 16, set by CreatePalette. The array keeps its full length, so in a 16-entry palette
    // the entries past 15 stay black.
    int size = 256;
    PALETTEENTRY entries[256] = {};
    // A count and not a flag, since the same palette may be set on more than one primary surface.
    // SetPalette and Destroy take it down again.
    int onPrimary = 0; // attached to a primary surface: it is the display palette

    // Copies a range of entries into the VGA palette registers, which colour lookups such as
    // NearestEntry read. Loading all 256 from a 16-entry palette turns registers 16 to 255 black.
    void LoadDac(DWORD start, DWORD count) {
        VgaRegisterFile* vga = VgaRegisters();
        for (DWORD i = start; i < start + count && i < 256; ++i) {
            vga->dac[i][0] = entries[i].peRed;
            vga->dac[i][1] = entries[i].peGreen;
            vga->dac[i][2] = entries[i].peBlue;
        }
        // Moves once for a whole load, after its last colour is written.
        vga->dacSerial++;
    }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectDrawPalette) {
            *out = static_cast<IDirectDrawPalette*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    void LastReleased() {
        auto& list = S().palettes;
        // Leaves the list before the delete, so that AsPalette cannot match a pointer to freed
        // memory.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        delete this;
    }
    HRESULT GetCaps(DWORD* out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = caps;
        return DD_OK;
    }
    HRESULT GetEntries(DWORD, DWORD start, DWORD count, LPPALETTEENTRY out) override {
        // Written as a subtraction because start + count could wrap. With size 256 and start 250
        // the count may be at most 6; start 256 with count 0 passes and copies nothing.
        if (!out || start > static_cast<DWORD>(size) || count > static_cast<DWORD>(size) - start)
            return DDERR_INVALIDPARAMS;
        for (DWORD i = 0; i < count; ++i) out[i] = entries[start + i];
        return DD_OK;
    }
    HRESULT SetEntries(DWORD, DWORD start, DWORD count, LPPALETTEENTRY in) override {
        if (!in || start > static_cast<DWORD>(size) || count > static_cast<DWORD>(size) - start)
            return Answer(DDERR_INVALIDPARAMS, "Palette.SetEntries %u %u", start, count);
        for (DWORD i = 0; i < count; ++i) entries[start + i] = in[i];
        // A palette on a primary surface changes the shown colours at once; one attached elsewhere
        // just stores them until it is set on a primary.
        if (onPrimary > 0) LoadDac(start, count);
        return Answer(DD_OK, "Palette.SetEntries %u %u", start, count);
    }
};

// Numbers every change of any surface's pixels; never reset, so that no two states of any two surfaces
// share a number, even across resets.
uint64_t gSurfaceChanges = 0;

// Pixels are one byte vector in the surface's own format, with rows pitch bytes apart. In a flip
// chain the front surface is the root and owns the list, back buffers point to it, and neither
// link holds a reference. A surface outside a chain has a null root.
struct Surface final : ComObject<Surface, IDirectDrawSurface> {
    int driver = 0;
    uint64_t version = ++gSurfaceChanges; // see PlatformSurfaceView
    int width = 0, height = 0, pitch = 0;
    DDPIXELFORMAT format{};
    DWORD caps = 0;
    std::vector<uint8_t> memory;
    int pool = 0; // 0 none, 1 video, 2 texture
    // What was charged to the pool is remembered here, so that FreePool gives back the same
    // amount.
    uint32_t poolBytes = 0;
    bool lost = false, locked = false;
    Surface* root = nullptr;     // first surface of the flip chain this one belongs to (itself for the root)
    std::vector<Surface*> chain; // the root's list: front first, then the back buffers
    Surface* z = nullptr;        // attached Z buffer (one reference held)
    Palette* palette = nullptr;  // attached palette (one reference held)
    bool hasSourceKey = false;
    DDCOLORKEY sourceKey{};

    int Bits() const { return static_cast<int>(format.dwRGBBitCount); }
    bool IsFront() const { return (caps & DDSCAPS_PRIMARYSURFACE) != 0; }
    bool InChain() const { return root != nullptr; }

    // Puts the value together low byte first, the order Put writes. Nothing is checked here, so x
    // and y must lie inside the surface. Depths below 8 bits answer 0.
    uint32_t Get(int x, int y) const {
        const uint8_t* p = memory.data() + static_cast<size_t>(y) * pitch;
        switch (Bits()) {
        case 8:
            return p[x];
        case 16:
            return p[2 * x] | (uint32_t(p[2 * x + 1]) << 8);
        case 24:
            return p[3 * x] | (uint32_t(p[3 * x + 1]) << 8) | (uint32_t(p[3 * x + 2]) << 16);
        case 32:
            return p[4 * x] | (uint32_t(p[4 * x + 1]) << 8) | (uint32_t(p[4 * x + 2]) << 16) |
                   (uint32_t(p[4 * x + 3]) << 24);
        default:
            return 0;
        }
    }
    void Changed() { version = ++gSurfaceChanges; }
    // Writes one byte for each 8 bits of depth, so a depth below 8 writes nothing. It does not
    // renumber the surface: callers call Changed once for a whole run of pixels.
    void Put(int x, int y, uint32_t v) {
        uint8_t* p = memory.data() + static_cast<size_t>(y) * pitch;
        int bytes = Bits() / 8;
        for (int i = 0; i < bytes; ++i) p[bytes * x + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // One row is built pixel by pixel and copied down the rectangle.
    void FillRect(const RECT& r, uint32_t v) {
        if (r.right <= r.left || r.bottom <= r.top) return;
        for (int x = r.left; x < r.right; ++x) Put(x, r.top, v);
        size_t bytes = static_cast<size_t>(r.right - r.left) * (Bits() / 8);
        // The finished top row, from which the rows below are copied. The copy starts one row
        // down, so source and destination do not overlap, as memcpy demands.
        const uint8_t* first =
            memory.data() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * (Bits() / 8);
        for (int y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(memory.data() + static_cast<size_t>(y) * pitch +
                            static_cast<size_t>(r.left) * (Bits() / 8),
                        first, bytes);
    }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectDrawSurface) {
            *out = static_cast<IDirectDrawSurface*>(this);
            AddRef();
            return S_OK;
        }
        // An interface not known here goes to the hook that PlatformSetSurfaceQuery set, with the
        // out pointer already null.
        if (S().surfaceQuery) return S().surfaceQuery(static_cast<IDirectDrawSurface*>(this), riid, out);
        return E_NOINTERFACE;
    }
    void LastReleased();
    void Destroy();

    HRESULT AddAttachedSurface(IDirectDrawSurface* other) override;
    HRESULT Blt(LPRECT destRect, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags,
                LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* other) override;
    HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS wanted, IDirectDrawSurface** out) override;
    HRESULT GetCaps(LPDDSCAPS out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        out->dwCaps = caps;
        return DD_OK;
    }
    HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) override {
        if (!key) return DDERR_INVALIDPARAMS;
        if (!(flags & DDCKEY_SRCBLT) || !hasSourceKey) return DDERR_NOCOLORKEY;
        *key = sourceKey;
        return DD_OK;
    }
    HRESULT GetPalette(IDirectDrawPalette** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = palette;
        if (!palette) return DDERR_NOPALETTEATTACHED;
        palette->AddRef();
        return DD_OK;
    }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = format;
        return DD_OK;
    }
    // Clears whatever the caller left in the record except dwSize, then sets a flag for each field
    // it fills. The back buffer count appears just on the front surface of a chain: three surfaces
    // report 2.
    void Describe(DDSURFACEDESC& d) const {
        DWORD size = d.dwSize;
        d = DDSURFACEDESC{};
        d.dwSize = size;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.lPitch = pitch;
        d.ddpfPixelFormat = format;
        d.ddsCaps.dwCaps = caps;
        if (format.dwFlags & DDPF_ZBUFFER) {
            d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
            d.dwZBufferBitDepth = format.dwZBufferBitDepth;
        }
        if (root && root == this && chain.size() > 1) {
            d.dwFlags |= DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = static_cast<DWORD>(chain.size() - 1);
        }
        if (hasSourceKey) {
            d.dwFlags |= DDSD_CKSRCBLT;
            d.ddckCKSrcBlt = sourceKey;
        }
    }
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC d) override {
        // The caller must set dwSize first; a record of another size is refused before anything is
        // written to it.
        if (!d || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        Describe(*d);
        return DD_OK;
    }
    HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
    // A rectangle moves the returned pointer but does not narrow the lock: the whole surface
    // counts as locked until Unlock. The pitch reported stays that of the full surface, so the
    // caller steps rows with it.
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC d, DWORD flags, HANDLE) override {
        if (!d || d->dwSize != sizeof(DDSURFACEDESC)) return Answer(DDERR_INVALIDPARAMS, "Lock");
        if (lost) return Answer(DDERR_SURFACELOST, "Lock");
        if (locked) return Answer(DDERR_SURFACEBUSY, "Lock");
        size_t offset = 0;
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->right > width || rect->bottom > height ||
                rect->left >= rect->right || rect->top >= rect->bottom)
                return Answer(DDERR_INVALIDRECT, "Lock");
            // On a 640-wide 16-bit surface the pitch is 1280, so a rectangle at left 10, top 2
            // starts at 2 * 1280 + 10 * 16 / 8 = 2580 bytes.
            offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * Bits() / 8;
        }
        Use(this);
        Describe(*d);
        d->dwFlags |= DDSD_LPSURFACE;
        d->lpSurface = memory.data() + offset;
        locked = true;
        // Numbered here and again in Unlock, because the caller may write through the pointer at
        // any time in between. A view taken during the lock then differs from one taken after it.
        Changed();
        return Answer(DD_OK, "Lock %dx%d", width, height);
    }
    HRESULT Restore() override;
    HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override {
        if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
        // A null key removes the key. The old values stay in sourceKey, so hasSourceKey has to be
        // tested before they are used.
        hasSourceKey = key != nullptr;
        if (key) sourceKey = *key;
        // No pixel changes, but the key is part of the surface's view, so the surface gets a new
        // number as well.
        Changed();
        return Answer(DD_OK, "SetColorKey %u %u", key ? key->dwColorSpaceLowValue : 0,
                      key ? key->dwColorSpaceHighValue : 0);
    }
    HRESULT SetPalette(IDirectDrawPalette* p) override;
    HRESULT Unlock(LPVOID) override {
        if (!locked) return DDERR_NOTLOCKED;
        locked = false;
        Changed();
        return DD_OK;
    }
};

// Tells the hook, if one is set, that a surface's pixels are about to be read or written. Callers
// do this after their checks, so a refused call is not announced, and before they touch the
// memory.
void Use(IDirectDrawSurface* s) {
    if (S().surfaceUse && s) S().surfaceUse(s);
}

// Compares addresses and does not read through the pointer, so a foreign or destroyed surface
// gives null instead of a crash. The search is linear in the number of live surfaces.
Surface* AsSurface(IDirectDrawSurface* s) {
    if (!s) return nullptr;
    for (Surface* known : S().surfaces)
        if (static_cast<IDirectDrawSurface*>(known) == s) return known;
    return nullptr;
}

Palette* AsPalette(IDirectDrawPalette* p) {
    if (!p) return nullptr;
    for (Palette* known : S().palettes)
        if (static_cast<IDirectDrawPalette*>(known) == p) return known;
    return nullptr;
}

// Gives the surface's bytes back to the pool they came from. Setting pool to 0 makes a second call
// do nothing, and the min stops the unsigned count at 0 instead of letting it wrap.
void FreePool(Surface* s) {
    if (s->pool == 0 || s->driver < 0 || s->driver >= kPlatformMaxDrivers) return;
    Pool& p = S().pools[s->driver];
    uint32_t& used = s->pool == 2 ? p.texture : p.video;
    used -= std::min(used, s->poolBytes);
    s->pool = 0;
    s->poolBytes = 0;
}

// Tears down one surface whatever its reference count. The gone hook runs first, while the surface
// is still listed and whole, so it can still look it up. The chain is not handled here: callers
// unlink it beforehand.
void Surface::Destroy() {
    State& s = S();
    if (s.surfaceGone) s.surfaceGone(static_cast<IDirectDrawSurface*>(this));
    if (z) {
        // The member is cleared before the release, since the release may destroy the Z buffer and
        // nothing should find it through this surface after that.
        Surface* attached = z;
        z = nullptr;
        attached->Release();
    }
    if (palette) {
        if (IsFront()) palette->onPrimary--;
        Palette* p = palette;
        palette = nullptr;
        p->Release();
    }
    FreePool(this);
    s.surfaces.erase(std::remove(s.surfaces.begin(), s.surfaces.end(), this), s.surfaces.end());
    delete this;
}

// Decides what the last release means. A back buffer without references stays, because the chain
// still needs it; the front surface takes the chain apart; a surface outside a chain is destroyed.
void Surface::LastReleased() {
    if (root && root != this) return; // a back buffer lives as long as its chain
    if (root == this) {
        // A copy without the front, since the chain itself is emptied before any member goes. With
        // two back buffers and one still held by a caller, the free one is destroyed here and the
        // held one goes on with a null root until its own last release.
        std::vector<Surface*> members(chain.begin() + 1, chain.end());
        chain.clear();
        root = nullptr;
        for (Surface* m : members) {
            m->root = nullptr;
            // Someone still holds this back buffer: it goes on alone until released.
            if (m->refs == 0) m->Destroy();
        }
    }
    Destroy();
}

// Works on the whole chain from whichever member is called. Members that were not lost keep their
// pixels and their numbers.
HRESULT Surface::Restore() {
    std::vector<Surface*> members;
    if (root)
        members = root->chain;
    else
        members.push_back(this);
    for (Surface* m : members) {
        if (!m->lost) continue;
        Use(m);
        // The contents of a lost surface are gone; the owner draws them again.
        std::fill(m->memory.begin(), m->memory.end(), 0);
        m->lost = false;
        m->Changed();
    }
    return Answer(DD_OK, "Restore %dx%d", width, height);
}

HRESULT Surface::SetPalette(IDirectDrawPalette* p) {
    // A null pointer detaches the palette; a pointer that is not a live palette of this module is
    // refused. Detaching leaves the colours in the VGA registers as they were.
    Palette* pal = AsPalette(p);
    if (p && !pal) return DDERR_INVALIDOBJECT;
    if (pal && !IsPalettized(format)) return Answer(DDERR_INVALIDPIXELFORMAT, "SetPalette");
    if (palette) {
        if (IsFront()) palette->onPrimary--;
        palette->Release();
    }
    palette = pal;
    if (pal) {
        pal->AddRef();
        if (IsFront()) {
            pal->onPrimary++;
            // Setting a palette on the primary shows it at once, and the whole of it is loaded
            // because the registers may hold another palette's colours.
            pal->LoadDac(0, 256);
        }
    }
    return Answer(DD_OK, "SetPalette %s", pal ? "palette" : "null");
}

// The one attachment made by hand is a Z buffer; back buffers are joined when the primary is
// created. The reference taken here is given back by DeleteAttachedSurface or by Destroy.
HRESULT Surface::AddAttachedSurface(IDirectDrawSurface* other) {
    Surface* o = AsSurface(other);
    if (!o || o == this) return DDERR_INVALIDPARAMS;
    if (!(o->caps & DDSCAPS_ZBUFFER)) return Answer(DDERR_CANNOTATTACHSURFACE, "AddAttachedSurface");
    if (o->width != width || o->height != height)
        return Answer(DDERR_CANNOTATTACHSURFACE, "AddAttachedSurface");
    if (z) return Answer(DDERR_SURFACEALREADYATTACHED, "AddAttachedSurface");
    z = o;
    o->AddRef();
    return Answer(DD_OK, "AddAttachedSurface zbuffer");
}

HRESULT Surface::DeleteAttachedSurface(DWORD, IDirectDrawSurface* other) {
    // A null surface detaches whichever Z buffer is attached; a named one must be the one
    // attached.
    if (!z || (other && AsSurface(other) != z)) return DDERR_NOTFOUND;
    Surface* attached = z;
    z = nullptr;
    attached->Release();
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS wanted, IDirectDrawSurface** out) {
    if (!wanted || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    Surface* found = nullptr;
    if (wanted->dwCaps & DDSCAPS_ZBUFFER) {
        // DDSCAPS_ZBUFFER is tested first, so a request that also names a back buffer gets the Z
        // buffer or nothing.
        found = z;
    } else if ((wanted->dwCaps & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)) && root) {
        auto& c = root->chain;
        auto it = std::find(c.begin(), c.end(), this);
        // Answers the next surface in the chain, wrapping at the end. In a chain of front, first
        // and second back buffer, the front gives the first, the first gives the second and the
        // second gives the front.
        if (it != c.end() && c.size() > 1) found = (it + 1 == c.end()) ? c.front() : *(it + 1);
    }
    if (!found) return Answer(DDERR_NOTFOUND, "GetAttachedSurface %08X", wanted->dwCaps);
    // For a back buffer this may be its first reference, since it starts with none and is kept by
    // the chain.
    found->AddRef();
    *out = found;
    return Answer(DD_OK, "GetAttachedSurface %08X", wanted->dwCaps);
}

HRESULT Surface::Flip(IDirectDrawSurface*, DWORD flags) {
    if (!root || root != this || chain.size() < 2) return Answer(DDERR_NOTFLIPPABLE, "Flip");
    // Every member is checked before any memory moves, so a refused flip leaves the chain as it
    // was.
    for (Surface* m : chain) {
        if (m->lost) return Answer(DDERR_SURFACELOST, "Flip");
        if (m->locked) return Answer(DDERR_SURFACEBUSY, "Flip");
    }
    for (Surface* m : chain) Use(m);
    // The front takes the first back buffer's pixels, each back buffer the next one's, the last the old
    // front's.
    for (size_t i = 0; i + 1 < chain.size(); ++i) std::swap(chain[i]->memory, chain[i + 1]->memory);
    // With pixels A, B, C from the front on, the swaps give B, A, C and then B, C, A. Whole
    // buffers change owner, so a pixel pointer kept from before the flip now belongs to another
    // surface of the chain.
    for (Surface* m : chain) m->Changed();
    HRESULT hr = Answer(DD_OK, "Flip");
    PresentSurface(static_cast<IDirectDrawSurface*>(this));
    return hr;
}

// Accepts a rectangle inside w by h that holds at least one pixel. Right and bottom are exclusive,
// so right may equal w.
bool RectInside(const RECT& r, int w, int h) {
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

// Both ends belong to the key, so equal low and high values hide a single colour. Raw pixel values
// are compared as whole numbers, not channel by channel.
bool KeyHides(const Surface& src, uint32_t v) {
    return v >= src.sourceKey.dwColorSpaceLowValue && v <= src.sourceKey.dwColorSpaceHighValue;
}

// Reads from a bare pointer and not from a surface, because CopyPixels may be reading its private
// copy of the source.
uint32_t ReadPixel(const uint8_t* base, int pitch, int bits, int x, int y) {
    const uint8_t* p = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * (bits / 8);
    uint32_t v = 0;
    for (int i = 0; i < bits / 8; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Copies src's rectangle onto dst's, scaling by nearest pixel; a source that is the destination is
// read from a copy, so overlapping rectangles come out as if copied at once.
void CopyPixels(Surface& dst, const RECT& d, Surface& src, const RECT& sr, bool keyed) {
    dst.Changed();
    std::vector<uint8_t> copy;
    const uint8_t* base = src.memory.data();
    if (&src == &dst) {
        copy = src.memory;
        base = copy.data();
    }
    int bits = src.Bits();
    int dw = d.right - d.left, dh = d.bottom - d.top;
    int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // Equal sizes without a key need no look at single pixels, so whole rows are copied. For a
    // surface blitted onto itself, base is the copy, so memcpy sees no overlap.
    if (dw == sw && dh == sh && !keyed && bits >= 8) {
        size_t rowBytes = static_cast<size_t>(dw) * (bits / 8);
        for (int y = 0; y < dh; ++y)
            std::memcpy(dst.memory.data() + static_cast<size_t>(d.top + y) * dst.pitch +
                            static_cast<size_t>(d.left) * (bits / 8),
                        base + static_cast<size_t>(sr.top + y) * src.pitch +
                            static_cast<size_t>(sr.left) * (bits / 8),
                        rowBytes);
        return;
    }
    for (int y = 0; y < dh; ++y) {
        // The 64-bit product cannot overflow before the division. Two source rows onto four give
        // 0, 0, 1, 1 for y from 0 to 3; the result stays below sh because y stays below dh.
        int sy = sr.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
        for (int x = 0; x < dw; ++x) {
            int sx = sr.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
            uint32_t v = ReadPixel(base, src.pitch, bits, sx, sy);
            // A hidden source pixel leaves the destination pixel as it was. When the blit scales,
            // the key is tested on the source pixel picked, and no colours are blended.
            if (keyed && KeyHides(src, v)) continue;
            dst.Put(d.left + x, d.top + y, v);
        }
    }
}

// Checks everything first and draws last, so a refused blit changes no pixel. Wait flags make no
// difference, as the copy is finished when the call returns.
HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags,
                     LPDDBLTFX fx) {
    RECT d = destRect ? *destRect : RECT{0, 0, width, height};
    if (lost) return Answer(DDERR_SURFACELOST, "Blt");
    if (locked) return Answer(DDERR_SURFACEBUSY, "Blt");
    if (!RectInside(d, width, height))
        return Answer(DDERR_INVALIDRECT, "Blt %d %d %d %d", d.left, d.top, d.right, d.bottom);
    // Tested before the source is looked at: with this flag the source surface and its rectangle
    // are ignored.
    if (flags & DDBLT_COLORFILL) {
        if (!fx) return Answer(DDERR_INVALIDPARAMS, "Blt fill");
        Use(this);
        FillRect(d, fx->dwFillColor);
        Changed();
        HRESULT hr =
            Answer(DD_OK, "Blt fill %d %d %d %d %08X", d.left, d.top, d.right, d.bottom, fx->dwFillColor);
        // Drawing on a primary surface is shown at once; drawing on a back buffer waits for Flip
        // to present it.
        if (IsFront()) PresentSurface(static_cast<IDirectDrawSurface*>(this));
        return hr;
    }
    Surface* src = AsSurface(source);
    if (!src) return Answer(DDERR_INVALIDPARAMS, "Blt");
    if (src->lost) return Answer(DDERR_SURFACELOST, "Blt");
    if (src->locked && src != this) return Answer(DDERR_SURFACEBUSY, "Blt");
    // Compares the depth and not the channel masks: 16-bit pixels are copied bit for bit whatever
    // layout each side has.
    if (src->Bits() != Bits()) return Answer(DDERR_INVALIDPIXELFORMAT, "Blt");
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->width, src->height};
    if (!RectInside(s, src->width, src->height))
        return Answer(DDERR_INVALIDRECT, "Blt from %d %d %d %d", s.left, s.top, s.right, s.bottom);
    bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !src->hasSourceKey) return Answer(DDERR_NOCOLORKEY, "Blt");
    Use(this);
    Use(src);
    CopyPixels(*this, d, *src, s, keyed);
    HRESULT hr = Answer(DD_OK, "Blt %d %d %d %d from %d %d %d %d%s", d.left, d.top, d.right, d.bottom, s.left,
                        s.top, s.right, s.bottom, keyed ? " key" : "");
    if (IsFront()) PresentSurface(static_cast<IDirectDrawSurface*>(this));
    return hr;
}

// The destination takes its size from the source rectangle, so this blit cannot scale. Its key
// flag is a different bit from the one Blt uses.
HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags) {
    if (lost) return Answer(DDERR_SURFACELOST, "BltFast");
    if (locked) return Answer(DDERR_SURFACEBUSY, "BltFast");
    Surface* src = AsSurface(source);
    if (!src) return Answer(DDERR_INVALIDPARAMS, "BltFast");
    if (src->lost) return Answer(DDERR_SURFACELOST, "BltFast");
    if (src->locked && src != this) return Answer(DDERR_SURFACEBUSY, "BltFast");
    if (src->Bits() != Bits()) return Answer(DDERR_INVALIDPIXELFORMAT, "BltFast");
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->width, src->height};
    if (!RectInside(s, src->width, src->height))
        return Answer(DDERR_INVALIDRECT, "BltFast from %d %d %d %d", s.left, s.top, s.right, s.bottom);
    // Added in 64 bits, because x and y are unsigned and may be anything up to 0xFFFFFFFF: x =
    // 0xFFFFFFFF with width 2 gives a large right edge here and not 1.
    int64_t right = int64_t(x) + (s.right - s.left), bottom = int64_t(y) + (s.bottom - s.top);
    if (x > static_cast<DWORD>(width) || y > static_cast<DWORD>(height) || right > width || bottom > height)
        return Answer(DDERR_INVALIDRECT, "BltFast %u %u", x, y);
    // The casts to LONG lose nothing, since the test above has bounded every edge by the surface's
    // size.
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(right), static_cast<LONG>(bottom)};
    bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
    if (keyed && !src->hasSourceKey) return Answer(DDERR_NOCOLORKEY, "BltFast");
    Use(this);
    Use(src);
    CopyPixels(*this, d, *src, s, keyed);
    HRESULT hr = Answer(DD_OK, "BltFast %u %u from %d %d %d %d%s", x, y, s.left, s.top, s.right, s.bottom,
                        keyed ? " key" : "");
    if (IsFront()) PresentSurface(static_cast<IDirectDrawSurface*>(this));
    return hr;
}

// The simulated monitor starts a retrace at every multiple of its period on the platform clock.
void WaitForRetrace() {
    int rate = S().display.nRefreshRate > 0 ? S().display.nRefreshRate : 60;
    // The clock ticks in one refresh, cut to a whole number; at 60 Hz it is a sixtieth of the
    // counter frequency.
    uint64_t period = kPlatformCounterFrequency / static_cast<uint64_t>(rate);
    uint64_t now = PlatformClockPeek();
    // Goes to the next multiple strictly after now: with a period of 100, 250 waits until 300, and
    // 300 itself waits until 400. Two waits in a row thus span a full frame.
    PlatformClockWaitUntil((now / period + 1) * period);
}

// One object serves both interfaces. Methods with the same signature in each share a single body;
// the two forms of SetDisplayMode differ, and the short one calls the long one.
struct DirectDrawObject final : ComObject<DirectDrawObject, IDirectDraw, IDirectDraw2> {
    int driver = 0;
    DWORD level = 0;

    const PlatformDisplayDriver& D() const { return S().machine.aDrivers[driver]; }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the IDirectDraw side whichever interface asks, because COM
        // tells objects apart by comparing their IUnknown pointers.
        if (riid == IID_IUnknown || riid == IID_IDirectDraw) {
            *out = static_cast<IDirectDraw*>(this);
        } else if (riid == IID_IDirectDraw2) {
            *out = static_cast<IDirectDraw2*>(this);
        } else if (S().ddQuery) {
            return S().ddQuery(static_cast<IDirectDraw*>(this), riid, out);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    void LastReleased() {
        State& s = S();
        // Gives up the screen before the delete, so exclusiveOwner does not point at freed memory
        // and the desktop mode comes back. Surfaces and palettes made through this object are not
        // released here; they live by their own references.
        if (s.exclusiveOwner == this) LeaveExclusive();
        s.objects.erase(std::remove(s.objects.begin(), s.objects.end(), this), s.objects.end());
        Trace("DirectDraw.Release driver %d", driver);
        delete this;
    }

    // Writes the whole display record back to the desktop at 60 Hz and tells GDI. It does not
    // check who owns the screen, so callers test that first.
    void LeaveExclusive() {
        State& s = S();
        const PlatformDisplayMachine& m = s.machine;
        s.exclusiveOwner = nullptr;
        s.display = {m.nDesktopWidth, m.nDesktopHeight, m.nDesktopBits, 60, DDSCL_NORMAL, 0, -1};
        SetGdiScreen(m.nDesktopWidth, m.nDesktopHeight, m.nDesktopBits);
    }

    HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!(flags & (DDPCAPS_8BIT | DDPCAPS_4BIT)) || !entries)
            return Answer(DDERR_INVALIDPARAMS, "CreatePalette %08X", flags);
        Palette* p = new Palette();
        p->caps = flags;
        // DDPCAPS_8BIT wins when both size bits are set. The caller's array must hold that many
        // entries, as all of them are read.
        p->size = (flags & DDPCAPS_8BIT) ? 256 : 16;
        for (int i = 0; i < p->size; ++i) p->entries[i] = entries[i];
        S().palettes.push_back(p);
        *out = p;
        return Answer(DD_OK, "CreatePalette %08X", flags);
    }

    HRESULT CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** out, IUnknown*) override;

    HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                             LPDDENUMMODESCALLBACK callback) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        Trace("EnumDisplayModes %08X", flags);
        const PlatformDisplayDriver& d = D();
        for (int i = 0; i < d.nModes && i < kPlatformMaxModes; ++i) {
            const PlatformDisplayMode& m = d.aModes[i];
            // A filter field counts only when its flag is set. From a pixel format filter just the
            // bit count is compared.
            if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != DWORD(m.width)) continue;
            if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != DWORD(m.height)) continue;
            if (filter && (filter->dwFlags & DDSD_PIXELFORMAT) &&
                filter->ddpfPixelFormat.dwRGBBitCount != DWORD(m.bits))
                continue;
            // Without the flag a mode is listed once with rate 0. With it a mode is listed once
            // per rate, so 640x480 at 8 bits on the default machine comes three times. The clamp
            // still gives a mode without rates one call, also with rate 0.
            int rates = (flags & DDEDM_REFRESHRATES) ? std::clamp(m.nRates, 1, kPlatformMaxRates) : 1;
            for (int r = 0; r < rates; ++r) {
                DDSURFACEDESC sd{};
                sd.dwSize = sizeof sd;
                sd.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
                sd.dwWidth = DWORD(m.width);
                sd.dwHeight = DWORD(m.height);
                sd.lPitch = m.width * m.bits / 8;
                sd.ddpfPixelFormat = FormatForBits(m.bits, d.bRgb555);
                sd.dwRefreshRate = ((flags & DDEDM_REFRESHRATES) && m.nRates > 0) ? DWORD(m.aRates[r]) : 0;
                if (callback(&sd, context) == DDENUMRET_CANCEL) return DD_OK;
            }
        }
        return DD_OK;
    }
    HRESULT FlipToGDISurface() override { return Answer(DD_OK, "FlipToGDISurface"); }
    HRESULT GetCaps(LPDDCAPS hal, LPDDCAPS hel) override {
        // Both records are checked before either is filled, so a failure leaves the two untouched.
        if ((hal && hal->dwSize != sizeof(DDCAPS)) || (hel && hel->dwSize != sizeof(DDCAPS)))
            return Answer(DDERR_INVALIDPARAMS, "GetCaps");
        const PlatformDisplayDriver& d = D();
        const Pool& p = S().pools[driver];
        if (hal) {
            *hal = DDCAPS{};
            hal->dwSize = sizeof(DDCAPS);
            hal->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_PALETTE |
                          (d.bHardware3D ? DDCAPS_3D : 0);
            hal->dwPalCaps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
            hal->dwZBufferBitDepths = d.bHardware3D ? DDBD_16 : 0;
            hal->dwVidMemTotal = d.nVideoMemory;
            // The min keeps the unsigned result from wrapping should more be in use than the
            // driver now has, as after the machine is configured anew.
            hal->dwVidMemFree = d.nVideoMemory - std::min(d.nVideoMemory, p.video);
        }
        if (hel) {
            *hel = DDCAPS{};
            hel->dwSize = sizeof(DDCAPS);
            hel->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_PALETTE;
            hel->dwPalCaps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
            hel->dwZBufferBitDepths = DDBD_16;
        }
        return Answer(DD_OK, "GetCaps");
    }
    HRESULT GetDisplayMode(LPDDSURFACEDESC d) override {
        if (!d || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        const PlatformDisplayNow& now = S().display;
        *d = DDSURFACEDESC{};
        d->dwSize = sizeof(DDSURFACEDESC);
        d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        d->dwWidth = DWORD(now.nWidth);
        d->dwHeight = DWORD(now.nHeight);
        d->lPitch = now.nWidth * now.nBits / 8;
        d->dwRefreshRate = DWORD(now.nRefreshRate);
        d->ddpfPixelFormat = FormatForBits(now.nBits, D().bRgb555);
        return DD_OK;
    }
    HRESULT RestoreDisplayMode() override {
        // For an object that does not hold the screen this changes nothing but still succeeds. The
        // owner gets the desktop size back and stays exclusive.
        if (S().exclusiveOwner == this) {
            const PlatformDisplayMachine& m = S().machine;
            PlatformDisplayNow& now = S().display;
            now.nWidth = m.nDesktopWidth;
            now.nHeight = m.nDesktopHeight;
            now.nBits = m.nDesktopBits;
            now.nRefreshRate = 60;
            SetGdiScreen(m.nDesktopWidth, m.nDesktopHeight, m.nDesktopBits);
        }
        return Answer(DD_OK, "RestoreDisplayMode");
    }
    // Refusals come before any change. A second exclusive request by the owner passes; a request
    // without DDSCL_EXCLUSIVE makes the owner let go of the screen.
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        State& s = S();
        if ((flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN))
            return Answer(DDERR_INVALIDPARAMS, "SetCooperativeLevel %08X", flags);
        if ((flags & DDSCL_EXCLUSIVE) && s.exclusiveOwner && s.exclusiveOwner != this)
            return Answer(DDERR_NOEXCLUSIVEMODE, "SetCooperativeLevel %08X", flags);
        level = flags;
        if (flags & DDSCL_EXCLUSIVE) {
            s.exclusiveOwner = this;
            s.display.bExclusive = 1;
            s.display.nDriver = driver;
        } else if (s.exclusiveOwner == this) {
            LeaveExclusive();
        }
        // Must come after LeaveExclusive, which overwrites the whole display record.
        s.display.dwCooperativeLevel = flags;
        return Answer(DD_OK, "SetCooperativeLevel %08X", flags);
    }
    HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bits) override { return SetDisplayMode(w, h, bits, 0, 0); }
    HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bits, DWORD rate, DWORD flags) override {
        const PlatformDisplayMode* m = FindMode(D(), int(w), int(h), int(bits));
        bool rateOk = rate == 0;
        // The rate must be one the mode lists, unless it is 0. Asking the default 640x480 mode for
        // 72 passes, while 85 answers DDERR_INVALIDMODE and leaves the display alone.
        if (m)
            for (int i = 0; i < m->nRates && i < kPlatformMaxRates; ++i)
                rateOk = rateOk || DWORD(m->aRates[i]) == rate;
        if (!m || !rateOk) return Answer(DDERR_INVALIDMODE, "SetDisplayMode %u %u %u %u", w, h, bits, rate);
        PlatformDisplayNow& now = S().display;
        now.nWidth = int(w);
        now.nHeight = int(h);
        now.nBits = int(bits);
        now.nRefreshRate = rate ? int(rate) : (m->nRates > 0 ? m->aRates[0] : 60);
        SetGdiScreen(int(w), int(h), int(bits));
        return Answer(DD_OK, "SetDisplayMode %u %u %u %u", w, h, bits, rate);
    }
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE) override {
        // Runs whatever the machine is set to answer, so the shown frame is refreshed even when
        // the wait itself is made to fail.
        RefreshShownFrame();
        switch (S().machine.nVblank) {
        case VBLANK_FAIL:
            return Answer(DDERR_GENERIC, "WaitForVerticalBlank %u", flags);
        case VBLANK_NOTIMPL:
            return Answer(E_NOTIMPL, "WaitForVerticalBlank %u", flags);
        default:
            WaitForRetrace();
            return Answer(DD_OK, "WaitForVerticalBlank %u", flags);
        }
    }
    HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) override {
        if (!caps) return DDERR_INVALIDPARAMS;
        const State& s = S();
        const PlatformDisplayDriver& d = D();
        const Pool& p = s.pools[driver];
        bool texture = (caps->dwCaps & DDSCAPS_TEXTURE) != 0;
        if (texture ? s.machine.bTextureQueryFails : s.machine.bVideoQueryFails)
            return Answer(DDERR_NODIRECTDRAWHW, "GetAvailableVidMem %08X", caps->dwCaps);
        uint32_t all = d.nVideoMemory, used = p.video;
        // The same choice TakePool makes, so the numbers reported here are those the next texture
        // is measured against.
        if (texture && d.nTextureMemory) {
            all = d.nTextureMemory;
            used = p.texture;
        }
        if (total) *total = all;
        if (free) *free = all - std::min(all, used);
        return Answer(DD_OK, "GetAvailableVidMem %08X", caps->dwCaps);
    }
};

// Takes bytes from the driver's pool the surface belongs in; false when it is full.
bool TakePool(Surface* s, bool texture) {
    const PlatformDisplayDriver* d = Driver(s->driver);
    if (!d) return false;
    Pool& p = S().pools[s->driver];
    // Without texture memory of its own, a driver keeps textures in the video pool.
    bool separate = texture && d->nTextureMemory != 0;
    uint32_t all = separate ? d->nTextureMemory : d->nVideoMemory;
    uint32_t& used = separate ? p.texture : p.video;
    uint32_t bytes = static_cast<uint32_t>(s->memory.size());
    // Compared against the room left, so that no sum can wrap. With 4,194,304 bytes and 4,000,000
    // in use, 194,304 are left, and a 640x480 surface of 8 bits, 307,200 bytes, is refused.
    // Nothing has been charged at that point.
    if (bytes > all - std::min(all, used)) return false;
    used += bytes;
    s->pool = separate ? 2 : 1;
    s->poolBytes = bytes;
    return true;
}

// Makes and lists a surface with zeroed pixels but charges no pool; callers that want video memory
// call TakePool next, which reads the size of the memory allocated here.
Surface* NewSurface(int driver, int w, int h, const DDPIXELFORMAT& f, DWORD caps) {
    Surface* s = new Surface();
    s->driver = driver;
    s->width = w;
    s->height = h;
    s->format = f;
    s->caps = caps;
    int bits = static_cast<int>(f.dwRGBBitCount);
    // Rounds up to whole bytes for depths below 8: ten pixels of 1 bit take (10 + 7) / 8 = 2
    // bytes. Deeper formats divide evenly.
    s->pitch = (w * bits + 7) / 8;
    s->memory.assign(static_cast<size_t>(s->pitch) * h, 0);
    S().surfaces.push_back(s);
    return s;
}

// A depth buffer is judged by its depth and any other format by its bit count alone; flags and
// channel masks are not checked here.
bool ValidFormat(const DDPIXELFORMAT& f) {
    if (f.dwFlags & DDPF_ZBUFFER)
        return f.dwZBufferBitDepth == 16 || f.dwZBufferBitDepth == 24 || f.dwZBufferBitDepth == 32;
    switch (f.dwRGBBitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// The primary surface and, with a flipping chain, its back buffers, all of the display's mode.
HRESULT CreatePrimarySurface(int driver, const DDSURFACEDESC& desc, DWORD caps, const PlatformDisplayNow& now,
                             const PlatformDisplayDriver& d, IDirectDrawSurface** out) {
    int backs = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? int(desc.dwBackBufferCount) : 0;
    bool flip = (caps & DDSCAPS_FLIP) && (caps & DDSCAPS_COMPLEX);
    // A back buffer count and the flip and complex caps must come together: a count without both
    // caps is refused, and so are both caps without a count. At most three back buffers are taken.
    if (backs < 0 || backs > 3 || (backs > 0) != flip)
        return Answer(DDERR_INVALIDCAPS, "CreateSurface primary");
    DDPIXELFORMAT f = FormatForBits(now.nBits, d.bRgb555);
    // Of the caps asked for just these three are carried over, and the rest are set here. The size
    // and format in the description are not read, because the display mode decides them.
    DWORD keep = caps & (DDSCAPS_3DDEVICE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    Surface* front =
        NewSurface(driver, now.nWidth, now.nHeight, f,
                   DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | keep | (backs ? DDSCAPS_FRONTBUFFER : 0));
    if (backs) {
        front->root = front;
        front->chain.push_back(front);
        for (int i = 0; i < backs; ++i) {
            Surface* b = NewSurface(driver, now.nWidth, now.nHeight, f,
                                    DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY | keep);
            b->refs = 0; // held by the chain until somebody asks for it
            b->root = front;
            front->chain.push_back(b);
            if (!TakePool(b, false)) {
                // The back buffer that found no room is already in the chain, so releasing the
                // front takes it down together with those made before it.
                front->Release();
                return Answer(DDERR_OUTOFVIDEOMEMORY, "CreateSurface primary %d", backs);
            }
        }
    }
    *out = front;
    return Answer(DD_OK, "CreateSurface primary %dx%dx%d backbuffers %d caps %08X", now.nWidth, now.nHeight,
                  now.nBits, backs, caps);
}

// The pixel format an off-screen surface is made in: a depth buffer's depth, the format it names,
// or the display's.
DDPIXELFORMAT OffscreenFormat(const DDSURFACEDESC& desc, DWORD caps, const PlatformDisplayNow& now,
                              const PlatformDisplayDriver& d) {
    DDPIXELFORMAT f{};
    // A depth buffer takes its depth from the depth field first and from a pixel format second.
    // With neither the depth stays 0, which ValidFormat then refuses.
    if (caps & DDSCAPS_ZBUFFER) {
        f.dwSize = sizeof f;
        f.dwFlags = DDPF_ZBUFFER;
        if (desc.dwFlags & DDSD_ZBUFFERBITDEPTH)
            f.dwZBufferBitDepth = desc.dwZBufferBitDepth;
        else if (desc.dwFlags & DDSD_PIXELFORMAT)
            f.dwZBufferBitDepth = desc.ddpfPixelFormat.dwZBufferBitDepth;
    } else if (desc.dwFlags & DDSD_PIXELFORMAT) {
        f = desc.ddpfPixelFormat;
        // The caller's size field is not checked but replaced, so the stored format carries the
        // right one.
        f.dwSize = sizeof f;
    } else {
        f = FormatForBits(now.nBits, d.bRgb555);
    }
    return f;
}

// Primary surfaces branch off early, since they need no size. For the others size and format are
// checked before anything is allocated, so the one failure that has a surface to undo is a full
// pool.
HRESULT DirectDrawObject::CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** out, IUnknown*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return Answer(DDERR_INVALIDPARAMS, "CreateSurface");
    DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
    const PlatformDisplayNow& now = S().display;
    const PlatformDisplayDriver& d = D();
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY))
        return Answer(DDERR_INVALIDCAPS, "CreateSurface %08X", caps);
    if (caps & DDSCAPS_PRIMARYSURFACE) return CreatePrimarySurface(driver, *desc, caps, now, d, out);

    if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0 || desc->dwWidth > 4096 || desc->dwHeight > 4096)
        return Answer(DDERR_INVALIDPARAMS, "CreateSurface");
    int w = int(desc->dwWidth), h = int(desc->dwHeight);
    const DDPIXELFORMAT f = OffscreenFormat(*desc, caps, now, d);
    if (!ValidFormat(f)) return Answer(DDERR_INVALIDPIXELFORMAT, "CreateSurface %dx%d", w, h);

    bool texture = (caps & DDSCAPS_TEXTURE) != 0;
    DWORD memoryKind = caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
    Surface* s = NewSurface(driver, w, h, f, caps);
    // Three cases: system memory alone charges no pool; video memory alone fails when the pool is
    // full; with neither asked for, video memory is tried and system memory is the fallback.
    if (memoryKind != DDSCAPS_SYSTEMMEMORY) {
        if (TakePool(s, texture)) {
            // The caps record where the surface ended up, for GetCaps to report.
            // PlatformDDrawLoseFocus goes by the same bit, so a surface that fell back to system
            // memory is not lost.
            s->caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
        } else if (memoryKind == DDSCAPS_VIDEOMEMORY) {
            s->Release();
            return Answer(DDERR_OUTOFVIDEOMEMORY, "CreateSurface %dx%dx%d caps %08X", w, h,
                          int(f.dwRGBBitCount), caps);
        } else {
            s->caps |= DDSCAPS_SYSTEMMEMORY; // no room in video memory: the driver takes system memory
        }
    }
    *out = s;
    return Answer(DD_OK, "CreateSurface %dx%dx%d caps %08X", w, h, int(f.dwRGBBitCount), s->caps);
}

} // namespace

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    Trace("DirectDrawEnumerateA");
    const PlatformDisplayMachine& m = S().machine;
    for (int i = 0; i < m.nDrivers && i < kPlatformMaxDrivers; ++i) {
        PlatformDisplayDriver d = m.aDrivers[i]; // the callback gets copies it may keep or change
        // The primary driver is listed without a GUID, and passing that null on to
        // DirectDrawCreate opens it again.
        GUID* guid = d.bPrimary ? nullptr : &d.Guid;
        if (!callback(guid, d.szDescription, d.szName, context)) break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const PlatformDisplayMachine& m = S().machine;
    int found = -1;
    for (int i = 0; i < m.nDrivers && i < kPlatformMaxDrivers && found < 0; ++i) {
        const PlatformDisplayDriver& d = m.aDrivers[i];
        // A given GUID is compared with the secondary drivers only, so the GUID a primary driver
        // has in the machine record does not open it.
        if (guid ? (!d.bPrimary && d.Guid == *guid) : d.bPrimary != 0) found = i;
    }
    // Without a primary driver listed, a null GUID opens the first one.
    if (found < 0 && !guid && m.nDrivers > 0) found = 0;
    if (found < 0) return Answer(DDERR_INVALIDPARAMS, "DirectDrawCreate");
    if (m.aDrivers[found].bCreateFails)
        return Answer(DDERR_NODIRECTDRAWHW, "DirectDrawCreate driver %d", found);
    DirectDrawObject* dd = new DirectDrawObject();
    dd->driver = found;
    S().objects.push_back(dd);
    *out = static_cast<IDirectDraw*>(dd);
    return Answer(DD_OK, "DirectDrawCreate driver %d", found);
}

// Test controls and stand-in services

const PlatformDisplayMachine& PlatformDDrawMachine() {
    return S().machine;
}

PlatformDisplayMachine PlatformDDrawDefaultMachine() {
    return MakeDefaultMachine();
}

// Appends a driver with no modes and answers its index, or -1 when the table is full. Modes are
// then added through aDrivers at that index.
int PlatformAddDisplayDriver(PlatformDisplayMachine& m, const char* description, const char* name,
                             int primary, uint32_t videoMemory, int hardware3D) {
    if (m.nDrivers < 0 || m.nDrivers >= kPlatformMaxDrivers) return -1;
    int index = m.nDrivers++;
    PlatformDisplayDriver& d = m.aDrivers[index];
    d = PlatformDisplayDriver{};
    CopyName(d.szDescription, sizeof d.szDescription, description);
    CopyName(d.szName, sizeof d.szName, name);
    d.bPrimary = primary;
    // The index goes into the first and the last field, so each driver of a machine has its own
    // GUID and gets the same one on each run.
    d.Guid = GUID{0x5A3C0000u + uint32_t(index),
                  0x1997,
                  0x0501,
                  {0x9B, 0x31, 0x42, 0x52, 0x45, 0x56, 0x41, uint8_t(index)}};
    d.nVideoMemory = videoMemory;
    d.bHardware3D = hardware3D;
    return index;
}

// Answers the new mode's index, or -1 when the driver's table is full. Rates beyond
// kPlatformMaxRates are dropped without a sign, and the first one given becomes the default.
int PlatformAddDisplayMode(PlatformDisplayDriver& d, int width, int height, int bits,
                           std::initializer_list<int> rates) {
    if (d.nModes < 0 || d.nModes >= kPlatformMaxModes) return -1;
    PlatformDisplayMode& m = d.aModes[d.nModes];
    m = PlatformDisplayMode{width, height, bits, 0, {}};
    for (int r : rates)
        if (m.nRates < kPlatformMaxRates) m.aRates[m.nRates++] = r;
    return d.nModes++;
}

void PlatformDDrawConfigure(const PlatformDisplayMachine& machine) {
    State& s = S();
    s.machine = machine;
    // Clamped because the rest of the code indexes the driver table by this count.
    s.machine.nDrivers = std::clamp(s.machine.nDrivers, 0, kPlatformMaxDrivers);
    // While an object holds the screen its mode stays; otherwise the display takes the new desktop
    // size.
    if (!s.exclusiveOwner) {
        s.display.nWidth = machine.nDesktopWidth;
        s.display.nHeight = machine.nDesktopHeight;
        s.display.nBits = machine.nDesktopBits;
    }
    SetGdiScreen(machine.nDesktopWidth, machine.nDesktopHeight, machine.nDesktopBits);
}

void PlatformDDrawReset() {
    State& s = S();
    // Surfaces first (chains release their members), then palettes and objects still held. Every
    // surface goes, so attached Z buffers are only forgotten: one may already be gone before its owner.
    for (Surface* sf : s.surfaces) sf->z = nullptr;
    while (!s.surfaces.empty()) {
        Surface* sf = s.surfaces.back();
        sf->root = nullptr;
        sf->chain.clear();
        // Called directly, whatever the reference count, so pointers a test still holds are dead
        // after the reset. Destroy takes the surface off the list, which is what ends the loop.
        sf->Destroy();
    }
    while (!s.palettes.empty()) {
        // Comes after the surfaces, which release their palettes as they go. What is left here is
        // still held by callers and is deleted without regard to its count.
        Palette* p = s.palettes.back();
        s.palettes.pop_back();
        delete p;
    }
    while (!s.objects.empty()) {
        DirectDrawObject* o = s.objects.back();
        s.objects.pop_back();
        delete o;
    }
    s.exclusiveOwner = nullptr;
    for (Pool& p : s.pools) p = Pool{};
    s.trace.clear();
    // The owner has been cleared above, so this also puts the display at the default desktop size.
    // The hooks are not touched and outlive a reset.
    PlatformDDrawConfigure(MakeDefaultMachine());
    s.display = {s.machine.nDesktopWidth, s.machine.nDesktopHeight, s.machine.nDesktopBits, 60, 0, 0, -1};
    ResetPresentation();
}

// Plays another application taking the screen. Surfaces in video memory are marked lost but keep
// their pixels until Restore clears them; blits, locks and flips are refused until then.
void PlatformDDrawLoseFocus() {
    Trace("LoseFocus");
    for (Surface* s : S().surfaces)
        if (s->caps & DDSCAPS_VIDEOMEMORY) s->lost = true;
}

int PlatformDDrawTraceCount() {
    return static_cast<int>(S().trace.size());
}
const char* PlatformDDrawTraceLine(int index) {
    const auto& t = S().trace;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index].c_str() : "";
}
// Answers the first line at or after from that starts with the prefix, or -1. A null or empty
// prefix matches every line, and a negative start counts as 0.
int PlatformDDrawTraceFind(const char* prefix, int from) {
    const auto& t = S().trace;
    std::string p = prefix ? prefix : "";
    for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
        if (t[i].compare(0, p.size(), p) == 0) return i;
    return -1;
}
int PlatformDDrawTraceCountOf(const char* prefix) {
    int n = 0;
    for (int i = PlatformDDrawTraceFind(prefix, 0); i >= 0; i = PlatformDDrawTraceFind(prefix, i + 1)) ++n;
    return n;
}
void PlatformDDrawClearTrace() {
    S().trace.clear();
}

int PlatformDDrawObjectCount() {
    return static_cast<int>(S().objects.size());
}
int PlatformDDrawSurfaceCount() {
    return static_cast<int>(S().surfaces.size());
}
int PlatformDDrawPaletteCount() {
    return static_cast<int>(S().palettes.size());
}

// Answers 0 for a null or unknown surface, a point outside it or a depth below 8 bits, so 0 alone
// does not prove a black pixel. A lost surface can still be read.
uint32_t PlatformSurfacePixel(IDirectDrawSurface* surface, int x, int y) {
    Surface* s = AsSurface(surface);
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height || s->Bits() < 8) return 0;
    Use(s);
    return s->Get(x, y);
}

void PlatformSetSurfacePixel(IDirectDrawSurface* surface, int x, int y, uint32_t value) {
    Surface* s = AsSurface(surface);
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height || s->Bits() < 8) return;
    Use(s);
    s->Put(x, y, value);
    s->Changed();
}

// The same view as the peek, but it announces the use first. Take this one to work on the pixels
// and the peek to look without setting off the hook.
int PlatformGetSurfaceView(IDirectDrawSurface* surface, PlatformSurfaceView* view) {
    Surface* s = AsSurface(surface);
    if (!s || !view) return 0;
    Use(s);
    return PlatformPeekSurfaceView(surface, view);
}

int PlatformPeekSurfaceView(IDirectDrawSurface* surface, PlatformSurfaceView* view) {
    Surface* s = AsSurface(surface);
    if (!s || !view) return 0;
    *view = PlatformSurfaceView{};
    // Leads straight into the surface's own buffer. It is good until the surface is destroyed or a
    // flip hands that buffer to another surface of the chain.
    view->pPixels = s->memory.data();
    view->nPitch = s->pitch;
    view->nWidth = s->width;
    view->nHeight = s->height;
    view->Format = s->format;
    view->dwCaps = s->caps;
    view->bLost = s->lost;
    view->bLocked = s->locked;
    // Handed out without a reference, as is the palette below, so a caller that keeps either must
    // add its own.
    view->pAttachedZ = s->z;
    view->pPalette = s->palette;
    view->bHasSourceKey = s->hasSourceKey;
    view->SourceKey = s->sourceKey;
    view->nDriver = s->driver;
    view->nVersion = s->version;
    return 1;
}

// For code that writes through a view's pixel pointer: the surface cannot notice such writes, so
// without this call its number stays the same.
void PlatformSurfaceChanged(IDirectDrawSurface* surface) {
    if (Surface* s = AsSurface(surface)) s->Changed();
}

int PlatformDirectDrawDriver(IUnknown* directDraw) {
    for (DirectDrawObject* o : S().objects)
        if (static_cast<IUnknown*>(static_cast<IDirectDraw*>(o)) == directDraw ||
            static_cast<IUnknown*>(static_cast<IDirectDraw2*>(o)) == directDraw)
            return o->driver;
    return -1;
}

void PlatformSetDirectDrawQuery(PlatformInterfaceQuery query) {
    S().ddQuery = query;
}
void PlatformSetSurfaceQuery(PlatformInterfaceQuery query) {
    S().surfaceQuery = query;
}
void PlatformSetSurfaceGoneHook(PlatformSurfaceGone hook) {
    S().surfaceGone = hook;
}
void PlatformSetSurfaceUseHook(PlatformSurfaceUse hook) {
    S().surfaceUse = hook;
}

namespace {

// Scales an 8-bit channel to its mask's width and moves it into place. For 0x80 and mask 0x07E0
// the shift is 5 and the width 6: 0x80 >> 2 is 32, and 32 << 5 is 0x0400. Masks of 8 bits or more
// shift the channel up instead.
uint32_t PackChannel(uint8_t c, uint32_t mask) {
    // The count of trailing zeros is undefined for 0, so a missing mask has to leave first.
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask >> shift);
    return bits >= 8 ? uint32_t(c) << (shift + bits - 8) : uint32_t(c >> (8 - bits)) << shift;
}

// The palette entry nearest a colour, from the hardware palette the screen shows through.
uint8_t NearestEntry(const uint8_t* c) {
    const VgaRegisterFile* vga = VgaRegisters();
    int best = 0;
    // Larger than any real distance, which is at most 3 * 255 * 255 = 195075, so entry 0 is taken
    // at first.
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        int dr = vga->dac[i][0] - c[0], dg = vga->dac[i][1] - c[1], db = vga->dac[i][2] - c[2];
        int d = dr * dr + dg * dg + db * db;
        // Strictly less, so the lowest index wins among equally near colours.
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return static_cast<uint8_t>(best);
}

} // namespace

// Draws a picture of three bytes per pixel, red first, scaled by nearest pixel onto the first
// primary surface that is neither lost nor locked. Answers 0 without drawing when there is no such
// surface or a size is not positive.
int PlatformShowPicture(int left, int top, int width, int height, const uint8_t* rgb, int pictureWidth,
                        int pictureHeight) {
    Surface* front = nullptr;
    for (Surface* s : S().surfaces)
        if (s->IsFront() && !s->lost && !s->locked) {
            front = s;
            break;
        }
    if (!front || !rgb || width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return 0;
    Trace("ShowPicture %d %d %d %d", left, top, width, height);
    Use(front);
    front->Changed();
    const DDPIXELFORMAT& f = front->format;
    // Clips to the surface. A rectangle wholly outside it leaves the loops empty, and the call
    // still presents and answers 1.
    int x0 = std::max(left, 0), y0 = std::max(top, 0);
    int x1 = std::min(left + width, front->width), y1 = std::min(top + height, front->height);
    // A few colours fill a film's frame: the last one looked up in the palette is kept.
    uint32_t lastColour = 0xFFFFFFFFu, lastValue = 0;
    for (int y = y0; y < y1; ++y) {
        int sy = static_cast<int>(int64_t(y - top) * pictureHeight / height);
        for (int x = x0; x < x1; ++x) {
            // Measured from the unclipped left edge, so clipping cuts the picture instead of
            // shifting it. With left -10, width 100 and a picture 50 wide, screen column 0 shows
            // picture column 10 * 50 / 100 = 5.
            int sx = static_cast<int>(int64_t(x - left) * pictureWidth / width);
            const uint8_t* c = rgb + (static_cast<size_t>(sy) * pictureWidth + sx) * 3;
            uint32_t colour = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            // The starting value has bits above the 24 of a colour, so the first pixel cannot
            // match it and is looked up.
            if (colour != lastColour) {
                lastColour = colour;
                lastValue = front->Bits() == 8
                                ? NearestEntry(c)
                                : PackChannel(c[0], f.dwRBitMask) | PackChannel(c[1], f.dwGBitMask) |
                                      PackChannel(c[2], f.dwBBitMask);
            }
            front->Put(x, y, lastValue);
        }
    }
    PresentSurface(static_cast<IDirectDrawSurface*>(front));
    return 1;
}

// Answers a copy, so a caller's record does not follow later mode changes.
PlatformDisplayNow PlatformDisplayState() {
    return S().display;
}

UINT SetSystemPaletteUse(HDC, UINT use) {
    // Kept apart from State, so PlatformDDrawReset does not put it back: a setting made in one
    // test is still there in the next.
    static UINT current = SYSPAL_STATIC;
    UINT previous = current;
    current = use;
    Trace("SetSystemPaletteUse %u", use);
    return previous;
}
