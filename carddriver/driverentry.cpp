/*
 * Publishes the driver's capabilities and callbacks to DirectDraw and Direct3D through the record
 * shared with the 16-bit driver. DriverInit maps that record first, then FillHalTables rebuilds
 * the tables inside it and has FillD3dDriverData fill the Direct3D tables, which are globals of
 * this module. Registration, which sets up the heap and the chip addresses, follows the tables. A
 * repeated DriverInit rewrites the tables but leaves the context and texture handle tables alone,
 * until ResetDriverState puts everything back.
 */
#include "carddriver/driverentry.h"
#include "carddriver/chipowner.h"
#include "carddriver/contextrecord.h"
#include "carddriver/contexts.h"
#include "carddriver/driverglobals.h"
#include "carddriver/blitter.h"
#include "carddriver/flip.h"
#include "carddriver/renderstates.h"
#include "carddriver/surfaces.h"
#include "carddriver/texhandles.h"

#include <cstring>

D3DHAL_GLOBALDRIVERDATA gD3dDriverData;
D3DHAL_CALLBACKS gD3dCallbacks;
DDSURFACEDESC gTextureFormats[1];

namespace {

constexpr D3DPRIMCAPS kPrimCaps = {
    sizeof(D3DPRIMCAPS),
    D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCCW,
    D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_FOGVERTEX,
    D3DPCMPCAPS_ALL,
    D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA,
    D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA,
    0,
    D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARFLATRGB |
        D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAFLATSTIPPLED |
        D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD,
    D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_TRANSPARENCY,
    D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR,
    D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_COPY,
    D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP,
    8,
    8,
};
// Pins the combined bits at compile time, so a changed or redefined capability flag stops the
// build instead of altering what applications are told.
static_assert(kPrimCaps.dwShadeCaps == 0xC328A && kPrimCaps.dwRasterCaps == 0xB1);

// Set once the context and texture handle tables have been emptied. It keeps a later DriverInit
// from dropping handles that are still in use; only ResetDriverState lowers it.
bool gbHandleTablesCleared = false;

} // namespace

// Constant source for hwCaps, copied whole into the driver data at each fill. Lines and triangles
// share kPrimCaps, so a change there alters both.
const D3DDEVICEDESC_V1 DeviceCapsTemplate = {
    sizeof(D3DDEVICEDESC_V1),
    D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
        D3DDD_DEVICEZBUFFERBITDEPTH | D3DDD_MAXVERTEXCOUNT,
    D3DCOLOR_RGB,
    D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_SORTINCREASINGZ | D3DDEVCAPS_SORTEXACT |
        D3DDEVCAPS_TEXTUREVIDEOMEMORY,
    {sizeof(D3DTRANSFORMCAPS), 0},
    FALSE,
    {sizeof(D3DLIGHTINGCAPS), 0, 0, 0},
    kPrimCaps,
    kPrimCaps,
    DDBD_16,
    DDBD_16,
    0,
    2048,
};

// The instance is stored whatever the reason for the call, because FillHalTables later copies it
// into the HAL info. Thread notifications are switched off at attach, since nothing here acts on
// them.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    SetDriverInstance(instance);
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

extern "C" DWORD WINAPI DriverInit(DWORD segmentedShared) {
    // The 16-bit driver's pointer is taken on trust there; here an unmapped one leaves nothing to fill.
    if (!AttachSharedData(segmentedShared)) return 1;
    // Needs the record attached just before: the fill writes through gpSharedData without testing
    // it.
    FillHalTables();
    // Only asks for the refresh measurement. The first flip check or lock carries it out, so
    // DriverInit itself does not wait for the beam.
    gpSharedData->bRecalibrate = 1;
    return 1;
}

// Describes the single texture format, 16 bits with five each for red, green and blue. The top bit
// is left out of every mask, so no alpha is announced. The return value is the number of entries
// filled and must stay in step with the size of gTextureFormats.
int FillTextureFormats() {
    DDSURFACEDESC& d = gTextureFormats[0];
    memset(&d, 0, sizeof d);
    d.dwSize = sizeof(DDSURFACEDESC);
    d.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = 16;
    d.ddpfPixelFormat.dwRBitMask = 0x7C00;
    d.ddpfPixelFormat.dwGBitMask = 0x3E0;
    d.ddpfPixelFormat.dwBBitMask = 0x1F;
    d.ddpfPixelFormat.dwRGBAlphaBitMask = 0;
    return 1;
}

// Fills the two Direct3D tables and hands back their addresses. Both are globals, so the pointers
// stay good while the module is loaded and the caller frees nothing.
int FillD3dDriverData(D3DHAL_GLOBALDRIVERDATA** driverData, D3DHAL_CALLBACKS** callbacks) {
    if (!gbHandleTablesCleared) {
        ClearContextTable();
        ClearTexHandleTable();
        gbHandleTablesCleared = true;
    }
    memset(&gD3dDriverData, 0, sizeof gD3dDriverData);
    gD3dDriverData.dwSize = sizeof(D3DHAL_GLOBALDRIVERDATA);
    gD3dDriverData.hwCaps = DeviceCapsTemplate;
    gD3dDriverData.dwNumVertices = 0;
    gD3dDriverData.dwNumClipVertices = 0;
    // Taking the count from the filler keeps the announced number equal to the entries written.
    gD3dDriverData.dwNumTextureFormats = DWORD(FillTextureFormats());
    gD3dDriverData.lpTextureFormats = gTextureFormats;

    memset(&gD3dCallbacks, 0, sizeof gD3dCallbacks);
    gD3dCallbacks.dwSize = sizeof(D3DHAL_CALLBACKS);
    gD3dCallbacks.ContextCreate = HalContextCreate;
    gD3dCallbacks.ContextDestroy = HalContextDestroy;
    gD3dCallbacks.ContextDestroyAll = HalContextDestroyAll;
    gD3dCallbacks.RenderState = HalRenderState;
    gD3dCallbacks.RenderPrimitive = HalRenderPrimitive;
    gD3dCallbacks.TextureCreate = HalTextureCreate;
    gD3dCallbacks.TextureDestroy = HalTextureDestroy;
    gD3dCallbacks.TextureSwap = HalTextureSwap;
    gD3dCallbacks.TextureGetSurf = HalTextureGetSurf;

    *driverData = &gD3dDriverData;
    *callbacks = &gD3dCallbacks;
    return 1;
}

// Rebuilds every table from zero, so nothing from an earlier registration survives in them.
// Returns 1 when the driver heap exists and 0 otherwise; the tables are complete either way.
int FillHalTables() {
    SharedDriverData* sd = gpSharedData;

    DDHAL_DDCALLBACKS& dd = sd->ddCallbacks;
    memset(&dd, 0, sizeof dd);
    dd.dwSize = sizeof(DDHAL_DDCALLBACKS);
    // DirectDraw uses a callback only when its bit is set here, so the flags and the pointers
    // assigned below must change together.
    dd.dwFlags = DDHAL_CB32_CREATESURFACE | DDHAL_CB32_WAITFORVERTICALBLANK | DDHAL_CB32_CANCREATESURFACE |
                 DDHAL_CB32_GETSCANLINE;
    dd.CreateSurface = HalCreateSurface;
    dd.WaitForVerticalBlank = HalWaitForVerticalBlank;
    dd.CanCreateSurface = HalCanCreateSurface;
    dd.GetScanLine = HalGetScanLine;

    DDHAL_DDSURFACECALLBACKS& surf = sd->ddSurfaceCallbacks;
    memset(&surf, 0, sizeof surf);
    surf.dwSize = sizeof(DDHAL_DDSURFACECALLBACKS);
    surf.dwFlags = DDHAL_SURFCB32_DESTROYSURFACE | DDHAL_SURFCB32_FLIP | DDHAL_SURFCB32_LOCK |
                   DDHAL_SURFCB32_BLT | DDHAL_SURFCB32_GETBLTSTATUS | DDHAL_SURFCB32_GETFLIPSTATUS;
    surf.DestroySurface = HalDestroySurface;
    surf.Flip = HalFlip;
    surf.Lock = HalLock;
    surf.Blt = HalBlt;
    surf.GetBltStatus = HalGetBltStatus;
    surf.GetFlipStatus = HalGetFlipStatus;

    memset(&sd->ddPaletteCallbacks, 0, sizeof sd->ddPaletteCallbacks);
    // The palette table is present but announces no callbacks, leaving palette work to DirectDraw.
    sd->ddPaletteCallbacks.dwSize = sizeof(DDHAL_DDPALETTECALLBACKS);
    sd->ddPaletteCallbacks.dwFlags = 0;

    DDHALINFO& hi = sd->ddHalInfo;
    memset(&hi, 0, sizeof hi);
    hi.dwSize = sizeof(DDHALINFO);
    // These pointers lead to the tables filled above in the same shared record.
    hi.lpDDCallbacks = &sd->ddCallbacks;
    hi.lpDDSurfaceCallbacks = &sd->ddSurfaceCallbacks;
    hi.lpDDPaletteCallbacks = &sd->ddPaletteCallbacks;
    hi.vmiData.dwOffscreenAlign = 32;
    hi.vmiData.dwOverlayAlign = 32;
    hi.vmiData.dwTextureAlign = 32;
    hi.vmiData.dwZBufferAlign = 32;
    hi.vmiData.dwAlphaAlign = 32;
    hi.ddCaps.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTQUEUE | DDCAPS_GDI | DDCAPS_READSCANLINE |
                       DDCAPS_COLORKEY | DDCAPS_BLTCOLORFILL;
    hi.ddCaps.dwCKeyCaps = DDCKEYCAPS_DESTBLT | DDCKEYCAPS_SRCBLT;
    hi.ddCaps.dwFXCaps = 0;
    hi.ddCaps.dwZBufferBitDepths = DDBD_16;
    hi.ddCaps.dwNumFourCCCodes = 0;
    // The array holds one bit per raster operation code, 32 to a word. SRCCOPY is code 0xCC, or
    // 204: 204 / 32 picks word 6 and the remainder 12 picks bit 0x1000.
    hi.ddCaps.dwRops[0] = 0x1;        // BLACKNESS
    hi.ddCaps.dwRops[6] = 0x1000;     // SRCCOPY
    hi.ddCaps.dwRops[7] = 0x80000000; // WHITENESS
    hi.ddCaps.ddsCaps.dwCaps =
        DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER;
    hi.dwModeIndex = DDUNSUPPORTEDMODE;
    hi.lpdwFourCC = nullptr;
    hi.lpPDevice = sd->dwPDevice;
    hi.hInstance = gDriverInstance;

    memset(sd->abSharedSpare0, 0, sizeof sd->abSharedSpare0);
    sd->wSharedSpare1 = 0;
    sd->wSharedSpare2 = 0;

    // Writes straight into two fields of the HAL info, so it has to come after the memset that
    // clears that structure.
    FillD3dDriverData(&hi.lpD3DGlobalDriverData, &hi.lpD3DHALCallbacks);

    // The heap result is held back until the end, so the owner save areas and the blit state are
    // still reset when no heap could be made.
    int heap = SetUpRegistration();
    InitOwnerSaveAreas();
    memset(sd->adwBlitState, 0, sizeof sd->adwBlitState);
    return heap;
}

// Empties the handle tables before ResetDriverGlobals destroys the heap that holds their records,
// so no entry is left pointing into a dead heap. With the flag lowered, the next fill clears the
// tables again.
void ResetDriverState() {
    ClearContextTable();
    ClearTexHandleTable();
    gbHandleTablesCleared = false;
    memset(&gD3dDriverData, 0, sizeof gD3dDriverData);
    memset(&gD3dCallbacks, 0, sizeof gD3dCallbacks);
    memset(gTextureFormats, 0, sizeof gTextureFormats);
    ResetFlipState();
    ResetBltJob();
    ResetDriverGlobals();
}

#ifdef ZKHAL_SHARED_LIBRARY
// The runtime's start-up code calls the DLL entry when the library is loaded.
namespace {
char gModuleAnchor;
// Initialising this constant is what runs DllMain, with the address of a module-local byte as the
// instance handle. The stored handle is not overwritten by later start-up code, because
// gDriverInstance has a constant initialiser that takes effect before any dynamic one.
const BOOL gAttached = DllMain(reinterpret_cast<HINSTANCE>(&gModuleAnchor), DLL_PROCESS_ATTACH, nullptr);
} // namespace
#endif
