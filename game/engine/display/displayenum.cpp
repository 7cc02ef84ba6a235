/*
 * Lists the machine's display drivers and records what the Direct3D device in use can do.
 * EnumerateDisplayDevices lets DirectDraw call back once per driver, then opens each one to read
 * its video memory, sort its usable modes into three slots and score its 3D hardware. The result
 * is kept in sDevices, and callers receive copies. ProbeDeviceCaps separately fills sDeviceCaps,
 * which the small query functions at the end read, so they answer 0 until a device has been
 * probed. The two records are independent: forgetting the driver list leaves the capabilities as
 * they were.
 */
#include "game/engine/display/displayenum.h"

#include <cstring>

#include "game/engine/core/cmdline.h"
#include "game/engine/display/textureformats.h"
#include "platform/d3d.h"
#include "platform/win32.h"

namespace {

// The devices as the first enumeration found them; ResetDisplayDeviceCache forgets them.
struct DisplayDeviceCache {
    // The pGuid pointers in here point into this same object, so any copy handed out must have
    // them redirected to its own rows.
    DisplayDeviceInfo info{};
    int32_t valid = 0;
    // Kept beside the list because DisplayDeviceInfo has no room for names; the index is the
    // driver's row.
    char names[kMaxDisplayDrivers][kDisplayDeviceNameSize]{};
};
DisplayDeviceCache sDevices;

// One flag per capability of the Direct3D device in use.
struct DeviceCaps {
    int32_t bHardwareDevice;
    int32_t bCullNone, bCullCw, bCullCcw;
    int32_t bTextureVideoMemory, bTextureSystemMemory;
    int32_t bExecuteSystemMemory, bExecuteVideoMemory;
    int32_t bDrawPrimTLVertex;
    int32_t bFilterNearest, bFilterLinear;
    int32_t bPerspective, bSquareOnly, bTransparency;
    int32_t bStipple, bZBufferlessHsr;
    int32_t bAlphaFlatBlend, bAlphaFlatStipple, bAlphaGouraudBlend, bAlphaGouraudStipple;
    int32_t bSrcAlphaInvSrcAlpha, bOneInvSrcColor;
    int32_t bBlendAdd, bBlendCopy, bBlendDecal, bBlendModulate, bBlendModulateMask;
    int32_t bBlendDecalAlpha, bBlendModulateAlpha;
    int32_t bZNever, bZLess, bZLessEqual, bZAlways;
    // A bit mask, not a depth: one device may report several DDBD_ flags at once.
    uint32_t dwZBufferDepths;
};
DeviceCaps sDeviceCaps;

// DirectDraw calls this once per driver, with a null GUID for the primary one. The row goes to the
// list passed as context, but the name goes straight to sDevices, so the context has to be the
// cached list for the two to match. The GUID is copied because the pointer belongs to the
// enumeration, and pGuid then refers to the copy.
BOOL AddDisplayDriver(GUID* guid, char* description, char*, void* context) {
    auto* info = static_cast<DisplayDeviceInfo*>(context);
    if (info->nDrivers >= kMaxDisplayDrivers) return DDENUMRET_CANCEL;
    int32_t i = info->nDrivers++;
    // At most 63 characters and the terminator: the front end prints the name as a string.
    std::strncpy(sDevices.names[i], description ? description : "", kDisplayDeviceNameSize - 1);
    sDevices.names[i][kDisplayDeviceNameSize - 1] = 0;
    DriverInfo& row = info->aDriver[i];
    if (guid) {
        row.Guid = *guid;
        row.pGuid = &row.Guid;
    } else {
        row.pGuid = nullptr;
    }
    // Stops as soon as the last row is filled, so a fourth driver is not even offered.
    return info->nDrivers < kMaxDisplayDrivers ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

// Collects the accepted modes of one driver, split by depth, before three of each are picked. Must
// start zeroed, since the callback appends at n8 and n16.
struct ModeLists {
    int32_t n8, n16;
    DriverMode a8[kMaxListedModes], a16[kMaxListedModes];
};

// Keeps only 320x240, 512x384 and 640x480 in 8 or 16 bits. Other modes, and those beyond
// kMaxListedModes for a depth, are dropped, but the answer stays DDENUMRET_OK so that the
// enumeration goes on to the remaining modes.
HRESULT AddDisplayMode(DDSURFACEDESC* desc, void* context) {
    auto* lists = static_cast<ModeLists*>(context);
    if (!desc) return DDENUMRET_OK;
    int32_t w = static_cast<int32_t>(desc->dwWidth), h = static_cast<int32_t>(desc->dwHeight);
    DWORD bits = desc->ddpfPixelFormat.dwRGBBitCount;
    bool usable = (w == 320 && h == 240) || (w == 512 && h == 384) || (w == 640 && h == 480);
    if (!usable || (bits != 8 && bits != 16)) return DDENUMRET_OK;
    int32_t& n = bits == 8 ? lists->n8 : lists->n16;
    DriverMode* list = bits == 8 ? lists->a8 : lists->a16;
    if (n < kMaxListedModes) list[n++] = DriverMode{w, h};
    return DDENUMRET_OK;
}

// Bubble sort, smallest first. Two modes change places only when the first is at least as large in
// both directions and not identical; without the test for identical modes, two equal neighbours
// would be swapped for ever.
void SortModes(DriverMode* list, int32_t n) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            DriverMode& a = list[i];
            DriverMode& b = list[i + 1];
            bool differ = a.nWidth != b.nWidth || a.nHeight != b.nHeight;
            if (differ && a.nWidth >= b.nWidth && a.nHeight >= b.nHeight) {
                DriverMode t = a;
                a = b;
                b = t;
                swapped = true;
            }
        }
    }
}

// Takes the first, middle and last of a sorted list. Five modes give entries 0, 2 and 4. With two
// modes the slots hold entries 0, 1 and 1 and the count is 2; with one mode all three slots repeat
// it and the count is 1. An empty list sets the count to 0 and leaves the slots alone.
void PickModeSlots(const DriverMode* list, int32_t n, DriverMode* slots, int32_t& count) {
    count = 0;
    if (n <= 0) return;
    slots[0] = list[0];
    slots[1] = list[n / 2];
    slots[2] = list[n - 1];
    count = n < kDriverModeSlots ? n : kDriverModeSlots;
}

// Needs dd2 at the exclusive level set by the caller. For the primary driver the memory taken by
// the desktop is added to what DirectDraw reports: 1024x768 in 16 bits is 1572864 bytes, which
// with a reported 2621440 makes exactly 4 MB. Other drivers add nothing.
void ListDriverModes(IDirectDraw2* dd2, DriverInfo& row) {
    uint32_t desktop = 0;
    if (!row.pGuid) {
        HDC dc = GetDC(nullptr);
        uint32_t w = static_cast<uint32_t>(GetDeviceCaps(dc, HORZRES));
        uint32_t h = static_cast<uint32_t>(GetDeviceCaps(dc, VERTRES));
        uint32_t bits = static_cast<uint32_t>(GetDeviceCaps(dc, BITSPIXEL));
        ReleaseDC(nullptr, dc);
        desktop = w * h * bits / 8;
    }
    DDCAPS hal{}, hel{};
    // DirectDraw checks dwSize before it fills a structure, so both must be set before GetCaps.
    hal.dwSize = sizeof hal;
    hel.dwSize = sizeof hel;
    dd2->GetCaps(&hal, &hel);
    row.nVideoMemory = RoundVideoMemory(hal.dwVidMemTotal, desktop);

    ModeLists lists{};
    // With DDEDM_REFRESHRATES each refresh rate counts as a mode of its own, so the same size can
    // appear several times in the lists.
    dd2->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &lists, AddDisplayMode);
    SortModes(lists.a8, lists.n8);
    SortModes(lists.a16, lists.n16);
    PickModeSlots(lists.a8, lists.n8, row.aMode8, row.nModes8);
    PickModeSlots(lists.a16, lists.n16, row.aMode16, row.nModes16);
}

// Judges one Direct3D device by its hardware description. A device without hardware flags, or
// without nearest-point filtering, scores 0. Otherwise it starts at 2 and gains one point each for
// linear filtering, linear mipmapping, textures in system memory and a Z buffer, so 6 is the
// highest score.
HRESULT ScoreDevice(GUID*, char*, char*, D3DDEVICEDESC* hw, D3DDEVICEDESC*, void* context) {
    auto* row = static_cast<DriverInfo*>(context);
    if (!hw || hw->dwFlags == 0) {
        row->nScore = 0;
        return D3DENUMRET_OK;
    }
    DWORD filter = hw->dpcTriCaps.dwTextureFilterCaps;
    if (!(filter & D3DPTFILTERCAPS_NEAREST)) {
        row->nScore = 0;
        return D3DENUMRET_OK;
    }
    int32_t score = 2;
    row->bHardware3D = 1;
    row->bHardware = 1;
    if (filter & D3DPTFILTERCAPS_LINEAR) {
        row->bBilinear = 1;
        ++score;
    }
    if (filter & D3DPTFILTERCAPS_LINEARMIPLINEAR) ++score;
    if (hw->dwDevCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY) {
        row->bTextureSystemMemory = 1;
        ++score;
    }
    DWORD z = hw->dwDeviceZBufferBitDepth;
    // When several depths are offered the smallest of the three wins: a device with 16 and 32 bits
    // is recorded as 16. An 8-bit Z buffer alone counts as none.
    int32_t depth = (z & DDBD_16) ? 16 : (z & DDBD_24) ? 24 : (z & DDBD_32) ? 32 : 0;
    if (depth) {
        row->nZBufferDepth = depth;
        row->bZBuffer = 1;
        ++score;
    }
    row->nScore = score;
    return D3DENUMRET_OK;
}

// Flags once set stay set; the score is that of the last device offered.
void ScoreDirect3DDevices(IDirectDraw* dd, DriverInfo& row) {
    IDirect3D* d3d = nullptr;
    // Without Direct3D the row keeps its zero score and flags.
    if (dd->QueryInterface(IID_IDirect3D, reinterpret_cast<void**>(&d3d)) != S_OK || !d3d) return;
    d3d->EnumDevices(ScoreDevice, &row);
    d3d->Release();
}

// Asked at each call: the set-up chooses its formats after the probe and may find no alpha format.
int32_t HasAlphaTextureFormat() {
    return GetAlphaTextureFormat() ? 1 : 0;
}

} // namespace

// The loop walks down from the top bit until the next lower bit is set in the total minus one. For
// 3000000 bytes that lower bit is 2097152, so the answer is 4194304. Subtracting one first keeps
// an exact power as it is: 4194304 stays 4194304.
uint32_t RoundVideoMemory(uint32_t memory, uint32_t desktopBytes) {
    uint32_t value = memory + desktopBytes - 1u; // wraps to all ones for an empty driver, as the game's did
    uint32_t bit = 0x80000000u;
    while (bit > 1u && !((bit >> 1) & value)) bit >>= 1;
    return bit;
}

// The window matters only on the call that enumerates, where it carries the cooperative level. The
// list is marked valid even if no driver was found, so the machine is not asked again until
// ResetDisplayDeviceCache.
int32_t EnumerateDisplayDevices(DisplayDeviceInfo* info, HWND window) {
    if (!info) return 0;
    if (!sDevices.valid) {
        DisplayDeviceInfo& list = sDevices.info;
        // The callbacks count nDrivers upwards and only turn flags on, so the list must begin at
        // zero.
        list = DisplayDeviceInfo{};
        std::memset(sDevices.names, 0, sizeof sDevices.names);
        DirectDrawEnumerateA(AddDisplayDriver, &list);
        // Render mode 1 keeps just the first driver; the others are never opened.
        if (GetRenderMode() == 1 && list.nDrivers > 1) list.nDrivers = 1;
        for (int32_t i = 0; i < list.nDrivers; ++i) {
            DriverInfo& row = list.aDriver[i];
            IDirectDraw* dd = nullptr;
            IDirectDraw2* dd2 = nullptr;
            // A driver that cannot be opened keeps its place in the list, with no modes and a
            // score of 0, so the row numbers still agree with the names.
            if (DirectDrawCreate(row.pGuid, &dd, nullptr) != DD_OK || !dd) continue;
            if (dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd2)) == S_OK && dd2) {
                // Mode X modes are listed only when DDSCL_ALLOWMODEX is set together with the
                // exclusive full-screen level. The window returns to the normal level before the
                // 3D devices are scored and the objects released.
                dd2->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX);
                ListDriverModes(dd2, row);
                dd2->SetCooperativeLevel(window, DDSCL_NORMAL);
                ScoreDirect3DDevices(dd, row);
                dd2->Release();
            }
            dd->Release();
        }
        list.nDefaultDriver = list.nDrivers - 1;
        list.nSelectedDriver = 0;
        sDevices.valid = 1;
    }
    *info = sDevices.info;
    // The copy's GUID pointers point at its own rows.
    for (DriverInfo& row : info->aDriver)
        if (row.pGuid) row.pGuid = &row.Guid;
    return 1;
}

// The pointer leads into the cache, so its text is lost when the cache is reset. Rows that were
// never filled read as an empty string.
const char* GetDisplayDeviceName(int32_t index) {
    if (index < 0 || index >= kMaxDisplayDrivers) return "";
    return sDevices.names[index];
}

void ResetDisplayDeviceCache() {
    sDevices = DisplayDeviceCache{};
}

// Clears the old flags first, so a null device leaves every answer at 0. Call it again whenever
// the device changes, because the query functions read only this snapshot.
void ProbeDeviceCaps(IDirect3DDevice2* device2) {
    sDeviceCaps = DeviceCaps{};
    if (!device2) return;
    D3DDEVICEDESC hw{}, hel{};
    hw.dwSize = sizeof hw;
    hel.dwSize = sizeof hel;
    IDirect3DDevice* device = nullptr;
    // Prefers the older device interface for the descriptions and falls back to the one passed in.
    // The queried interface holds its own reference and must be released here.
    if (device2->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void**>(&device)) == S_OK && device) {
        device->GetCaps(&hw, &hel);
        device->Release();
    } else {
        device2->GetCaps(&hw, &hel);
    }
    DeviceCaps& c = sDeviceCaps;
    c.bHardwareDevice = hw.dwFlags != 0;
    // All flags come from one description: the hardware's if it has any flags, otherwise the
    // software emulation's. The two are never mixed.
    const D3DDEVICEDESC& d = c.bHardwareDevice ? hw : hel;
    const D3DPRIMCAPS& t = d.dpcTriCaps;
    // Gives exactly 1 or 0, which lets the blend pairs below be joined with a plain &.
    auto has = [](DWORD caps, DWORD bit) { return (caps & bit) ? 1 : 0; };
    c.bCullNone = has(t.dwMiscCaps, D3DPMISCCAPS_CULLNONE);
    c.bCullCw = has(t.dwMiscCaps, D3DPMISCCAPS_CULLCW);
    c.bCullCcw = has(t.dwMiscCaps, D3DPMISCCAPS_CULLCCW);
    c.bTextureVideoMemory = has(d.dwDevCaps, D3DDEVCAPS_TEXTUREVIDEOMEMORY);
    c.bTextureSystemMemory = has(d.dwDevCaps, D3DDEVCAPS_TEXTURESYSTEMMEMORY);
    c.bExecuteSystemMemory = has(d.dwDevCaps, D3DDEVCAPS_EXECUTESYSTEMMEMORY);
    c.bExecuteVideoMemory = has(d.dwDevCaps, D3DDEVCAPS_EXECUTEVIDEOMEMORY);
    c.bDrawPrimTLVertex = has(d.dwDevCaps, D3DDEVCAPS_DRAWPRIMTLVERTEX);
    c.bFilterNearest = has(t.dwTextureFilterCaps, D3DPTFILTERCAPS_NEAREST);
    c.bFilterLinear = has(t.dwTextureFilterCaps, D3DPTFILTERCAPS_LINEAR);
    c.bPerspective = has(t.dwTextureCaps, D3DPTEXTURECAPS_PERSPECTIVE);
    c.bSquareOnly = has(t.dwTextureCaps, D3DPTEXTURECAPS_SQUAREONLY);
    c.bTransparency = has(t.dwTextureCaps, D3DPTEXTURECAPS_TRANSPARENCY);
    c.bStipple = has(t.dwRasterCaps, D3DPRASTERCAPS_STIPPLE);
    c.bZBufferlessHsr = has(t.dwRasterCaps, D3DPRASTERCAPS_ZBUFFERLESSHSR);
    c.bAlphaFlatBlend = has(t.dwShadeCaps, D3DPSHADECAPS_ALPHAFLATBLEND);
    c.bAlphaFlatStipple = has(t.dwShadeCaps, D3DPSHADECAPS_ALPHAFLATSTIPPLED);
    c.bAlphaGouraudBlend = has(t.dwShadeCaps, D3DPSHADECAPS_ALPHAGOURAUDBLEND);
    c.bAlphaGouraudStipple = has(t.dwShadeCaps, D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED);
    // A blend pair counts only if the source factor and the destination factor are both supported.
    c.bSrcAlphaInvSrcAlpha =
        has(t.dwSrcBlendCaps, D3DPBLENDCAPS_SRCALPHA) & has(t.dwDestBlendCaps, D3DPBLENDCAPS_INVSRCALPHA);
    c.bOneInvSrcColor =
        has(t.dwSrcBlendCaps, D3DPBLENDCAPS_ONE) & has(t.dwDestBlendCaps, D3DPBLENDCAPS_INVSRCCOLOR);
    c.bBlendAdd = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_ADD);
    c.bBlendCopy = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_COPY);
    c.bBlendDecal = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_DECAL);
    c.bBlendModulate = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_MODULATE);
    c.bBlendModulateMask = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_MODULATEMASK);
    c.bBlendDecalAlpha = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_DECALALPHA);
    c.bBlendModulateAlpha = has(t.dwTextureBlendCaps, D3DPTBLENDCAPS_MODULATEALPHA);
    c.bZNever = has(t.dwZCmpCaps, D3DPCMPCAPS_NEVER);
    c.bZLess = has(t.dwZCmpCaps, D3DPCMPCAPS_LESS);
    c.bZLessEqual = has(t.dwZCmpCaps, D3DPCMPCAPS_LESSEQUAL);
    c.bZAlways = has(t.dwZCmpCaps, D3DPCMPCAPS_ALWAYS);
    c.dwZBufferDepths = d.dwDeviceZBufferBitDepth;
}

// Also tells which description the other answers come from: 1 for hardware, 0 for software
// emulation or no device.
int32_t IsHardwareDevice() {
    return sDeviceCaps.bHardwareDevice;
}
int32_t CanCullNone() {
    return sDeviceCaps.bCullNone;
}
int32_t CanCullCw() {
    return sDeviceCaps.bCullCw;
}
int32_t CanCullCcw() {
    return sDeviceCaps.bCullCcw;
}
int32_t CanTextureVideoMemory() {
    return sDeviceCaps.bTextureVideoMemory;
}
int32_t CanTextureSystemMemory() {
    return sDeviceCaps.bTextureSystemMemory;
}
int32_t CanExecuteSystemMemory() {
    return sDeviceCaps.bExecuteSystemMemory;
}
int32_t CanExecuteVideoMemory() {
    return sDeviceCaps.bExecuteVideoMemory;
}
int32_t CanFilterNearest() {
    return sDeviceCaps.bFilterNearest;
}
int32_t CanFilterLinear() {
    return sDeviceCaps.bFilterLinear;
}
int32_t CanPerspectiveTexture() {
    return sDeviceCaps.bPerspective;
}
// A restriction rather than an ability: 1 means textures must be as wide as they are high.
int32_t IsSquareTextureOnly() {
    return sDeviceCaps.bSquareOnly;
}
int32_t CanColourKeyTexture() {
    return sDeviceCaps.bTransparency;
}
int32_t CanStipple() {
    return sDeviceCaps.bStipple;
}
int32_t HasZBufferlessHsr() {
    return sDeviceCaps.bZBufferlessHsr;
}
int32_t CanAlphaFlatBlend() {
    return sDeviceCaps.bAlphaFlatBlend;
}
int32_t CanAlphaFlatStipple() {
    return sDeviceCaps.bAlphaFlatStipple;
}
int32_t CanAlphaGouraudBlend() {
    return sDeviceCaps.bAlphaGouraudBlend;
}
int32_t CanAlphaGouraudStipple() {
    return sDeviceCaps.bAlphaGouraudStipple;
}
int32_t CanBlendSrcAlphaInvSrcAlpha() {
    return sDeviceCaps.bSrcAlphaInvSrcAlpha;
}
int32_t CanBlendOneInvSrcColor() {
    return sDeviceCaps.bOneInvSrcColor;
}
int32_t CanTextureBlendAdd() {
    return sDeviceCaps.bBlendAdd;
}
int32_t CanTextureBlendCopy() {
    return sDeviceCaps.bBlendCopy;
}
int32_t CanTextureBlendDecal() {
    return sDeviceCaps.bBlendDecal;
}
int32_t CanTextureBlendModulate() {
    return sDeviceCaps.bBlendModulate;
}
int32_t CanTextureBlendModulateMask() {
    return sDeviceCaps.bBlendModulateMask;
}
// Both also need the alpha texture format the Direct3D set-up chose.
int32_t CanTextureBlendDecalAlpha() {
    return sDeviceCaps.bBlendDecalAlpha && HasAlphaTextureFormat();
}
int32_t CanTextureBlendModulateAlpha() {
    return sDeviceCaps.bBlendModulateAlpha && HasAlphaTextureFormat();
}
int32_t CanZCompareNever() {
    return sDeviceCaps.bZNever;
}
int32_t CanZCompareLess() {
    return sDeviceCaps.bZLess;
}
int32_t CanZCompareLessEqual() {
    return sDeviceCaps.bZLessEqual;
}
int32_t CanZCompareAlways() {
    return sDeviceCaps.bZAlways;
}
// Test single bits such as DDBD_16; the value as a whole is not a number of bits.
uint32_t GetZBufferDepths() {
    return sDeviceCaps.dwZBufferDepths;
}

int32_t GetPhysicalMemoryMB() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    // The shift drops the fraction and the 1 makes up for it: 66500000 bytes are 63 whole
    // megabytes and give 64, while exactly 67108864 bytes give 65.
    return static_cast<int32_t>(static_cast<uint64_t>(status.dwTotalPhys) >> 20) + 1;
}
