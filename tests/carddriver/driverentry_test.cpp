/*
 * Checks what registering the driver leaves in the record it shares with the display driver: the
 * HAL info, the callback tables, the Direct3D description, and the state that a second
 * registration keeps or clears. Tests on DriverEntry begin with no card, so they can wrap the init
 * function, make the heap fail or load the built library, and they stop whatever they start. Tests
 * on CardTest find a running card in sd. Expected sizes, flags and capabilities are mostly
 * literals, so a changed driver constant shows up as a failure.
 */
#include "driverfixture.h"
#include "carddriver/contexts.h"
#include "carddriver/texhandles.h"
#include "carddriver/version.h"

#include <cstring>
#include <dlfcn.h>

namespace {

// A copy taken the moment DriverInit returns. The display driver fills in the mode afterwards, so
// dwDisplayWidth is still 0 here although it reads 640 once DisplayDriverStart is done.
DDHALINFO gCaptured;
// Stands in for DriverInit in DisplayDriverStart and passes its answer on, so the start goes ahead
// as usual.
DWORD WINAPI CapturingInit(DWORD shared) {
    DWORD answer = DriverInit(shared);
    memcpy(&gCaptured, &DisplayDriverShared()->ddHalInfo, sizeof gCaptured);
    return answer;
}

// Keeps the low 32 bits, the width of a pointer field in the record.
DWORD Addr(const void* p) {
    return DWORD(reinterpret_cast<uintptr_t>(p));
}

// Reads the table as DWORDs and counts the nonzero ones from index firstEntry on. bytes is the
// size of the whole table, header included: 48 bytes with firstEntry 2 looks at words 2 to 11.
int NonNullEntries(const void* table, DWORD bytes, int firstEntry) {
    const DWORD* w = static_cast<const DWORD*>(table);
    int n = 0;
    for (DWORD i = DWORD(firstEntry); i < bytes / 4; i++) n += w[i] != 0;
    return n;
}

struct DriverEntry : FreshCard {};

} // namespace

// The image is built from the registration table: every listed field set, every other byte zero, and
// the video-memory part left for the display driver apart from its alignments.
TEST_F(DriverEntry, HalInfoImageOnAZeroedRecord) {
    // Must come before the start, because the hInstance expected in the image is the one DllMain
    // stored.
    DllMain(reinterpret_cast<HINSTANCE>(&gTestModule), DLL_PROCESS_ATTACH, nullptr);
    ASSERT_EQ(DisplayDriverStart(CapturingInit, 640, 480, 16), 1u);
    SharedDriverData* sd = DisplayDriverShared();

    DDHALINFO e;
    // memset rather than field initialisers, because the memcmp below compares raw bytes, padding
    // included.
    memset(&e, 0, sizeof e);
    e.dwSize = 460;
    e.lpDDCallbacks = &sd->ddCallbacks;
    e.lpDDSurfaceCallbacks = &sd->ddSurfaceCallbacks;
    e.lpDDPaletteCallbacks = &sd->ddPaletteCallbacks;
    e.vmiData.dwOffscreenAlign = e.vmiData.dwOverlayAlign = e.vmiData.dwTextureAlign = 32;
    e.vmiData.dwZBufferAlign = e.vmiData.dwAlphaAlign = 32;
    e.ddCaps.dwCaps = 0x44204C1;
    e.ddCaps.dwCKeyCaps = 0x201;
    e.ddCaps.dwZBufferBitDepths = 0x400;
    e.ddCaps.dwRops[0] = 0x1;
    // The raster operations form a bitmap indexed by code: word 6, bit 12 is 6 x 32 + 12 = 204 =
    // 0xCC, the source copy. Words 0 and 7 give codes 0x00 and 0xFF.
    e.ddCaps.dwRops[6] = 0x1000;
    e.ddCaps.dwRops[7] = 0x80000000;
    e.ddCaps.ddsCaps.dwCaps = 0x21250;
    e.dwModeIndex = 0xFFFFFFFF;
    e.lpPDevice = sd->dwPDevice;
    e.hInstance = reinterpret_cast<HINSTANCE>(&gTestModule);
    e.lpD3DGlobalDriverData = &gD3dDriverData;
    e.lpD3DHALCallbacks = &gD3dCallbacks;
    EXPECT_EQ(memcmp(&e, &gCaptured, sizeof e), 0);
    const BYTE* raw = reinterpret_cast<const BYTE*>(&gCaptured);
    // Both sides of the memcmp use the same struct, so a shifted layout would pass it; these reads
    // pin the byte offsets. The tables also lie back to back: 0xF78 + 48 = 0xFA8, and 0xFA8 + 64 =
    // 0xFE8.
    EXPECT_EQ(LoadU32(raw + 0), 460u);
    EXPECT_EQ(LoadU32(raw + 4), Addr(sd) + 0xF78);
    EXPECT_EQ(LoadU32(raw + 8), Addr(sd) + 0xFA8);
    EXPECT_EQ(LoadU32(raw + 12), Addr(sd) + 0xFE8);
    EXPECT_EQ(sd->bRecalibrate, 1u);
    DisplayDriverStop();
}

TEST_F(CardTest, CallbackTablesHoldExactlyTheRegisteredEntries) {
    EXPECT_EQ(sd->ddCallbacks.dwSize, 48u);
    EXPECT_EQ(sd->ddCallbacks.dwFlags, 0xB2u);
    EXPECT_EQ(sd->ddSurfaceCallbacks.dwSize, 64u);
    EXPECT_EQ(sd->ddSurfaceCallbacks.dwFlags, 0x32Bu);
    EXPECT_EQ(sd->ddPaletteCallbacks.dwSize, 16u);
    EXPECT_EQ(sd->ddPaletteCallbacks.dwFlags, 0u);
    int ddEntries = NonNullEntries(&sd->ddCallbacks, 48, 2) + NonNullEntries(&sd->ddSurfaceCallbacks, 64, 2) +
                    NonNullEntries(&sd->ddPaletteCallbacks, 16, 2);
    // Agrees with the flags above: 0xB2 has four bits set, 0x32B has six, and the palette table
    // has none.
    EXPECT_EQ(ddEntries, 10);
    // Each flag bit names the entry it stands for.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ((sd->ddCallbacks.dwFlags >> i) & 1,
                  DWORD(reinterpret_cast<const DWORD*>(&sd->ddCallbacks)[2 + i] != 0));
    // 14 is the 64 bytes as 16 words less the size and flags words; the 10 above comes from 48
    // bytes in the same way.
    for (int i = 0; i < 14; i++)
        EXPECT_EQ((sd->ddSurfaceCallbacks.dwFlags >> i) & 1,
                  DWORD(reinterpret_cast<const DWORD*>(&sd->ddSurfaceCallbacks)[2 + i] != 0));

    const D3DHAL_CALLBACKS* cb = sd->ddHalInfo.lpD3DHALCallbacks;
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->dwSize, 140u);
    // Only the size word comes before the entries in this table, so counting starts at word 1. The
    // count cannot tell which entries are set, hence the spot checks that follow.
    EXPECT_EQ(NonNullEntries(cb, 140, 1), 9);
    EXPECT_EQ(cb->SceneCapture, nullptr);
    EXPECT_EQ(cb->GetState, nullptr);
    EXPECT_NE(cb->ContextCreate, nullptr);
    EXPECT_NE(cb->TextureGetSurf, nullptr);
}

TEST_F(CardTest, Direct3DDriverDataAndTextureFormat) {
    const D3DHAL_GLOBALDRIVERDATA* g = sd->ddHalInfo.lpD3DGlobalDriverData;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->dwSize, 192u);
    EXPECT_EQ(g->dwNumVertices, 0u);
    EXPECT_EQ(g->dwNumClipVertices, 0u);
    EXPECT_EQ(g->dwNumTextureFormats, 1u);
    const D3DDEVICEDESC_V1& c = g->hwCaps;
    EXPECT_EQ(c.dwSize, 172u);
    EXPECT_EQ(c.dwFlags, 0x5E3u);
    EXPECT_EQ(c.dcmColorModel, 2u);
    EXPECT_EQ(c.dwDevCaps, 0x20Bu);
    EXPECT_EQ(c.dtcTransformCaps.dwSize, 8u);
    EXPECT_EQ(c.dtcTransformCaps.dwCaps, 0u);
    EXPECT_EQ(c.bClipping, 0);
    EXPECT_EQ(c.dlcLightingCaps.dwSize, 16u);
    EXPECT_EQ(c.dwDeviceRenderBitDepth, 0x400u);
    EXPECT_EQ(c.dwDeviceZBufferBitDepth, 0x400u);
    EXPECT_EQ(c.dwMaxBufferSize, 0u);
    EXPECT_EQ(c.dwMaxVertexCount, 2048u);
    for (const D3DPRIMCAPS* p : {&c.dpcLineCaps, &c.dpcTriCaps}) {
        EXPECT_EQ(p->dwMiscCaps, 0x50u);
        EXPECT_EQ(p->dwRasterCaps, 0xB1u);
        EXPECT_EQ(p->dwZCmpCaps, 0xFFu);
        EXPECT_EQ(p->dwSrcBlendCaps, 0x13u);
        EXPECT_EQ(p->dwDestBlendCaps, 0x22u);
        EXPECT_EQ(p->dwAlphaCmpCaps, 0u);
        EXPECT_EQ(p->dwShadeCaps, 0xC328Au);
        EXPECT_EQ(p->dwTextureCaps, 0xBu);
        EXPECT_EQ(p->dwTextureFilterCaps, 0x3u);
        EXPECT_EQ(p->dwTextureBlendCaps, 0x43u);
        EXPECT_EQ(p->dwTextureAddressCaps, 0x7u);
        EXPECT_EQ(p->dwStippleWidth, 8u);
        EXPECT_EQ(p->dwStippleHeight, 8u);
    }
    // Also covers the fields not listed in the loop, which must at least agree between lines and
    // triangles.
    EXPECT_EQ(memcmp(&c.dpcLineCaps, &c.dpcTriCaps, sizeof(D3DPRIMCAPS)), 0);

    const DDSURFACEDESC& f = g->lpTextureFormats[0];
    DDSURFACEDESC e;
    memset(&e, 0, sizeof e);
    e.dwSize = 108;
    e.dwFlags = 0x1001;
    e.ddsCaps.dwCaps = 0x1000;
    // 16 bits per pixel with five each for red, green and blue; the top bit, 0x8000, belongs to no
    // mask.
    e.ddpfPixelFormat = {32, 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0};
    EXPECT_EQ(memcmp(&e, &f, sizeof e), 0);
}

TEST_F(CardTest, SecondDriverInitKeepsContextsAndStartsTheRestAfresh) {
    DWORD ctx = Create(Target(), nullptr, 7);
    D3DHAL_TEXTURECREATEDATA tex{};
    tex.dwhContext = ctx;
    tex.lpDDS = &Target()->lcl;
    sd->ddHalInfo.lpD3DHALCallbacks->TextureCreate(&tex);
    ASSERT_EQ(tex.ddrval, DD_OK);
    // These two checks show that the work above left state behind, so the zeros expected after the
    // mode change prove a reset.
    EXPECT_EQ(sd->dwChipOwner, DWORD(2));
    EXPECT_NE(sd->adwBlitState[kBlitStateHwContextBits], 0u);
    sd->adwBlitState[kBlitStateBlitMode] = 5;
    WriteLe32(sd->abSharedSpare0, 0x11111111);
    sd->wSharedSpare1 = 0x2222;
    sd->wSharedSpare2 = 0x3333;
    sd->bRecalibrate = 0;
    int heapsBefore = DdkHeapCreateCalls();

    // Setting a mode runs DriverInit again on the same shared record.
    EXPECT_EQ(DisplayDriverSetMode(800, 600, 16), 1u);
    EXPECT_NE(LookupContext(ctx), nullptr);
    EXPECT_NE(LookupTexHandle(tex.dwHandle), nullptr);
    EXPECT_EQ(sd->dwChipOwner, 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(SaveAreaWord(sd, int(SaveAreaStart(sd, k))), 0u);
    // Area 1 runs from dword 70 up to 106, so it takes 36 dwords.
    EXPECT_EQ(SaveAreaStart(sd, 1), 70u);
    EXPECT_EQ(SaveAreaStart(sd, 2), 106u);
    EXPECT_EQ(sd->wOwnerCount, 3);
    EXPECT_EQ(sd->wSaveAreaDwords, 176);
    for (DWORD w : sd->adwBlitState) EXPECT_EQ(w, 0u);
    EXPECT_EQ(LoadU32(sd->abSharedSpare0), 0u);
    EXPECT_EQ(sd->wSharedSpare1, 0);
    EXPECT_EQ(sd->wSharedSpare2, 0);
    EXPECT_EQ(sd->bRecalibrate, 1u);
    // The old heap has to be reused, since the context and texture handles made before the mode
    // change must still resolve.
    EXPECT_EQ(DdkHeapCreateCalls(), heapsBefore);
}

TEST_F(DriverEntry, HeapCreationFailing) {
    // Set before StartCard, because the heap is created during DriverInit.
    DdkHeapFailCreate(1);
    SharedDriverData* sd = StartCard(); // DriverInit answers 1 whatever the heap did
    EXPECT_EQ(ghDriverHeap, nullptr);
    EXPECT_EQ(FillHalTables(), 0);
    DWORD handle = 0;
    HRESULT rval = 0;
    // The return value 1 says the driver handled the call; the failure itself is reported through
    // rval, which starts as 0 so that the error must have been written.
    EXPECT_EQ(CallContextCreate(HalCallerCardSurface(0, 640, 480, 16, 0x200), nullptr, 1, &handle, &rval), 1);
    EXPECT_EQ(rval, E_OUTOFMEMORY);
    EXPECT_EQ(DdkHeapLiveBlocks(), 0);
    EXPECT_EQ(sd->adwBlitState[kBlitStateHwContextBits], 0u);

    // A later registration tries again.
    DdkHeapFailCreate(0);
    EXPECT_EQ(DisplayDriverSetMode(640, 480, 16), 1u);
    EXPECT_NE(ghDriverHeap, nullptr);
    EXPECT_EQ(CallContextCreate(HalCallerCardSurface(0, 640, 480, 16, 0x200), nullptr, 1, &handle, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    StopCard();
}

TEST_F(DriverEntry, UnmappedPointerFillsNothing) {
    DdkAllocSelector(nullptr, 0);
    // The argument is a selector in the high word and an offset in the low word, here selector
    // 0x1234 with offset 0. When it cannot be mapped, the answer is still 1 and gpSharedData stays
    // null.
    EXPECT_EQ(DriverInit(0x12340000), 1u); // no such selector
    EXPECT_EQ(gpSharedData, nullptr);
    EXPECT_EQ(DriverInit(0), 1u);
}

TEST_F(DriverEntry, DllMainKeepsTheInstance) {
    int before = DdkThreadCallsDisabled();
    DllMain(reinterpret_cast<HINSTANCE>(&gTestModule), DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(gDriverInstance, reinterpret_cast<HINSTANCE>(&gTestModule));
    EXPECT_EQ(DdkThreadCallsDisabled(), before + 1);
    // Reason 2 is DLL_THREAD_ATTACH. The instance passed in is stored for it too, here null, but
    // thread calls are not disabled a second time.
    DllMain(nullptr, 2, nullptr);
    EXPECT_EQ(gDriverInstance, nullptr);
    EXPECT_EQ(DdkThreadCallsDisabled(), before + 1);
}

// The deliverable: loaded as the display driver loads it, entered through its one export.
TEST_F(DriverEntry, SharedLibraryRegistersThroughItsExport) {
    // RTLD_NOW resolves the library's function symbols at load, so a missing one fails here and
    // not at a later call.
    void* lib = dlopen(BREVANOX_BUILD_DIR "/lib/libzkhal.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<DRIVERINITPROC>(dlsym(lib, "DriverInit"));
    ASSERT_NE(init, nullptr);
    // An internal function of the driver must stay hidden from the library's users.
    EXPECT_EQ(dlsym(lib, "FillHalTables"), nullptr);
    ASSERT_EQ(DisplayDriverStart(init, 640, 480, 16), 1u);
    const DDHALINFO& hi = DisplayDriverShared()->ddHalInfo;
    EXPECT_EQ(hi.dwSize, 460u);
    EXPECT_NE(hi.hInstance, nullptr); // the library's entry ran at load
    EXPECT_EQ(hi.lpD3DGlobalDriverData->dwSize, 192u);
    EXPECT_EQ(hi.vmiData.dwDisplayWidth, 640u);
    DisplayDriverStop();
}

TEST_F(DriverEntry, VersionResource) {
    const DriverVersionResource& v = gVersionResource;
    // Each DWORD packs two 16-bit parts, high part first: 4 and 3, then 0 and 2120, which the
    // strings below spell as 4.03.00.2120.
    EXPECT_EQ(v.dwFileVersionMS >> 16, 4u);
    EXPECT_EQ(v.dwFileVersionMS & 0xFFFF, 3u);
    EXPECT_EQ(v.dwFileVersionLS >> 16, 0u);
    EXPECT_EQ(v.dwFileVersionLS & 0xFFFF, 2120u);
    EXPECT_EQ(v.dwProductVersionMS, v.dwFileVersionMS);
    EXPECT_EQ(v.dwProductVersionLS, v.dwFileVersionLS);
    EXPECT_EQ(v.dwFileType, 3u);
    EXPECT_STREQ(v.szFileVersion, "4.03.00.2120");
    EXPECT_STREQ(v.szProductVersion, "4.03.00.2120");
    EXPECT_STREQ(v.szFileDescription, "Zenkart VLB DirectX Driver");
    EXPECT_STREQ(v.szInternalName, "ZKHAL");
    EXPECT_STREQ(v.szOriginalFilename, "ZKHAL");
}
