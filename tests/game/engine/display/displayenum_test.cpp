// Display enumeration on configured machines: the drivers kept, their mode lists and slots, the
// rounded video memory; the installed memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/fixtures/display_fixture.h"
#include "game/engine/display/textureformats.h"

namespace {

struct Offer {
    int width, height, bits;
    std::vector<int> rates;
};

// The offers go in as a driver reports them; n16 and n8 are the counts kept, and the slot lists
// hold the widths of the lowest, middle and highest mode. An empty slot list goes with a count of
// 0.
struct ModeListCase {
    const char* what;
    std::vector<Offer> offers;
    int32_t n16;
    std::vector<int> slots16; // widths of the three slots (when n16 > 0)
    int32_t n8;
    std::vector<int> slots8;
};

using Enumeration = DisplayMachine;

TEST_F(Enumeration, ModeListsKeepTheGamesSizesSortedInThreeSlots) {
    // Each refresh rate of a size counts as a mode of its own, and the count stops at 3. In the
    // first row 640x480 at three rates and 320x240 make four modes, sorted as 320, 640, 640, 640,
    // which gives a count of 3 and the slots 320, 640, 640.
    const ModeListCase cases[] = {
        {"640x480 at three rates and 320x240 once",
         {{640, 480, 16, {60, 72, 75}}, {320, 240, 16, {}}},
         3,
         {320, 640, 640},
         0,
         {}},
        {"800x600 and above only", {{800, 600, 16, {60}}, {1024, 768, 8, {60}}}, 0, {}, 0, {}},
        {"one mode fills every slot", {{512, 384, 16, {60}}}, 1, {512, 512, 512}, 0, {}},
        {"two modes: middle and highest hold the second",
         {{640, 480, 8, {60}}, {320, 240, 8, {60}}},
         0,
         {},
         2,
         {320, 640, 640}},
        {"other depths and sizes are dropped",
         {{640, 480, 24, {60}},
          {640, 400, 8, {60}},
          {320, 200, 16, {60}},
          {512, 384, 8, {60}},
          {320, 240, 32, {}}},
         0,
         {},
         1,
         {512, 512, 512}},
        {"all three of both depths",
         {{640, 480, 8, {}},
          {512, 384, 8, {}},
          {320, 240, 8, {}},
          {640, 480, 16, {}},
          {320, 240, 16, {}},
          {512, 384, 16, {}}},
         3,
         {320, 512, 640},
         3,
         {320, 512, 640}},
    };
    for (const ModeListCase& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1);
        for (const Offer& o : c.offers) {
            int i = PlatformAddDisplayMode(m.aDrivers[0], o.width, o.height, o.bits, {});
            for (int r : o.rates) m.aDrivers[0].aModes[i].aRates[m.aDrivers[0].aModes[i].nRates++] = r;
        }
        PlatformDDrawConfigure(m);
        DisplayDeviceInfo info{};
        ASSERT_EQ(EnumerateDisplayDevices(&info, nullptr), 1);
        const DriverInfo& d = info.aDriver[0];
        EXPECT_EQ(d.nModes16, c.n16) << c.what;
        EXPECT_EQ(d.nModes8, c.n8) << c.what;
        for (size_t s = 0; s < c.slots16.size(); ++s)
            EXPECT_EQ(d.aMode16[s].nWidth, c.slots16[s]) << c.what << s;
        for (size_t s = 0; s < c.slots8.size(); ++s)
            EXPECT_EQ(d.aMode8[s].nWidth, c.slots8[s]) << c.what << s;
    }
}

// The rates split as 8 + 8 + 4, which makes exactly 20 modes before the other sizes come. If those
// were still taken, sorting would put 320 in the first slot and 640 in the last, so 512 in both
// shows that the cut comes before the sort.
TEST_F(Enumeration, AtMostTwentyModesOfADepthAreListed) {
    PlatformDisplayMachine m = Machine(1);
    // Twenty 512x384 offers fill the list, so the 640x480 and 320x240 offers after them are dropped.
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {60, 61, 62, 63, 64, 65, 66, 67});
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {70, 71, 72, 73, 74, 75, 76, 77});
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {80, 81, 82, 83});
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 16, {60});
    PlatformAddDisplayMode(m.aDrivers[0], 320, 240, 16, {60});
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.aDriver[0].nModes16, 3);
    EXPECT_EQ(info.aDriver[0].aMode16[0].nWidth, 512);
    EXPECT_EQ(info.aDriver[0].aMode16[2].nWidth, 512);
}

TEST_F(Enumeration, FourDriversListTheFirstThree) {
    PlatformDisplayMachine m = Machine(4);
    for (int i = 0; i < 4; ++i) StandardModes(m.aDrivers[i], 8);
    // A description longer than the 64-character slot is cut, not run on.
    std::string longName(100, 'x');
    std::snprintf(m.aDrivers[2].szDescription, sizeof m.aDrivers[2].szDescription, "%s", longName.c_str());
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 3);
    EXPECT_EQ(info.nDefaultDriver, 2);
    EXPECT_EQ(info.nSelectedDriver, 0);
    // The primary driver has no GUID, as in DirectDraw's own enumeration, so its pointer is null.
    // For driver 1 pGuid must point into this very record: a plain copy of the cached list would
    // leave it pointing at the Guid of the source.
    EXPECT_EQ(info.aDriver[0].pGuid, nullptr);
    ASSERT_NE(info.aDriver[1].pGuid, nullptr);
    EXPECT_EQ(*info.aDriver[1].pGuid, PlatformDDrawMachine().aDrivers[1].Guid);
    EXPECT_EQ(info.aDriver[1].pGuid, &info.aDriver[1].Guid);
    EXPECT_STREQ(GetDisplayDeviceName(0), "Driver 0");
    EXPECT_STREQ(GetDisplayDeviceName(1), "Driver 1");
    // The 64 characters include the ending zero, so 63 of the 100 remain.
    EXPECT_EQ(std::string(GetDisplayDeviceName(2)), std::string(63, 'x'));
    EXPECT_STREQ(GetDisplayDeviceName(3), "");
    // Every object made for the listing is gone again.
    EXPECT_EQ(PlatformDDrawObjectCount(), 0);
    EXPECT_EQ(PlatformDisplayState().bExclusive, 0);
}

// The machine changes from two drivers to three with no reset between, and the second call must
// still answer 2 without one DirectDraw call. This is why the tests that loop over several
// machines reset the module first.
TEST_F(Enumeration, TheListIsMadeOncePerProcess) {
    PlatformDisplayMachine m = Machine(2);
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo first{}, second{};
    EnumerateDisplayDevices(&first, nullptr);
    PlatformDDrawConfigure(Machine(3));
    PlatformDDrawClearTrace();
    EnumerateDisplayDevices(&second, nullptr);
    EXPECT_EQ(second.nDrivers, 2);
    EXPECT_EQ(PlatformDDrawTraceCount(), 0);
}

TEST_F(Enumeration, RenderModeOneListsOneDriver) {
    RenderMode("1");
    PlatformDisplayMachine m = Machine(3);
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 1);
    EXPECT_EQ(info.nDefaultDriver, 0);
}

// The failing driver stays in the list, so driver numbers do not shift, but the 16-bit modes it
// offers cannot be read and its count and score stay 0.
TEST_F(Enumeration, ADriverThatCannotBeCreatedHasNoModes) {
    PlatformDisplayMachine m = Machine(2);
    StandardModes(m.aDrivers[1], 16);
    m.aDrivers[1].bCreateFails = 1;
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 2);
    EXPECT_EQ(info.aDriver[1].nModes16, 0);
    EXPECT_EQ(info.aDriver[1].nScore, 0);
}

TEST_F(Enumeration, VideoMemoryIsRoundedUpWithTheDesktop) {
    // For the primary driver the memory of a 640x480 desktop is added, and the sum goes up to the
    // next power of two unless it is one already. 1482752 + 614400 is exactly 2097152 and stays;
    // 2097152 + 614400 = 2711552 becomes 4194304. At 8 bits the desktop adds 307200, so 1048576
    // ends at 2097152.
    const struct {
        uint32_t memory;
        int primary, desktopBits;
        uint32_t rounded;
    } cases[] = {
        {1482752, 1, 16, 2097152}, // 1,482,752 + 614,400 of a 640x480x16 desktop
        {2097152, 1, 16, 4194304},
        {2097152, 0, 16, 2097152}, // another driver adds no desktop
        {1048576, 1, 8, 2097152},  // + 307,200
        {1, 0, 8, 1},
    };
    for (const auto& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1, c.memory);
        m.aDrivers[0].bPrimary = c.primary;
        m.nDesktopBits = c.desktopBits;
        PlatformDDrawConfigure(m);
        DisplayDeviceInfo info{};
        EnumerateDisplayDevices(&info, nullptr);
        EXPECT_EQ(info.aDriver[0].nVideoMemory, c.rounded) << c.memory;
    }
    EXPECT_EQ(RoundVideoMemory(1, 0), 1u); // memory + desktop - 1 of 0 gives 1
    // A power of two is left alone and one byte more doubles it; 0x80000000 is the highest power
    // that 32 bits can hold.
    EXPECT_EQ(RoundVideoMemory(0x40000000, 0), 0x40000000u);
    EXPECT_EQ(RoundVideoMemory(0x40000001, 0), 0x80000000u);
}

TEST_F(Enumeration, PhysicalMemoryInWholeMegabytesPlusOne) {
    // The bytes are divided by 1048576, the remainder is dropped and 1 is added. One byte short of
    // 16 MB therefore counts as 15 + 1 = 16, while exactly 16 MB gives 17.
    const struct {
        uint64_t bytes;
        int32_t mb;
    } cases[] = {{16777216, 17}, {16777215, 16}, {33554432, 33}, {8u << 20, 9}};
    for (const auto& c : cases) {
        PlatformTestSetPhysicalMemory(c.bytes);
        EXPECT_EQ(GetPhysicalMemoryMB(), c.mb) << c.bytes;
    }
    PlatformTestSetPhysicalMemory(0);
}

} // namespace

namespace {

struct ScoreCase {
    const char* what;
    std::vector<PlatformD3DProfile> profiles;
    int card; // the driver has a 3D card
    int32_t hardware3D, bilinear, zbuffer, zdepth, textureSystem, score;
};

// Takes the hardware profile, adds and removes texture filters, adds device bits and replaces the
// Z depths. Removal comes after addition, so a filter named in both is gone.
PlatformD3DProfile Hal(DWORD addFilter = 0, DWORD dropFilter = 0, DWORD devCaps = 0,
                       DWORD zDepths = DDBD_16) {
    PlatformD3DProfile p = PlatformD3DHalProfile();
    p.Hw.dpcTriCaps.dwTextureFilterCaps = (p.Hw.dpcTriCaps.dwTextureFilterCaps | addFilter) & ~dropFilter;
    p.Hw.dwDevCaps |= devCaps;
    p.Hw.dwDeviceZBufferBitDepth = zDepths;
    return p;
}

TEST_F(Enumeration, Direct3DDevicesAreScoredInTheOrderOffered) {
    const PlatformD3DProfile ramp = PlatformD3DRampProfile();
    // Nearest and linear filtering with a Z buffer score 4, and losing either linear filtering or
    // the Z buffer costs one point. The extras of the second row bring 2 more. Where 24 and 32
    // bits of Z are both offered, 24 is reported. Without nearest filtering a device does not
    // count as hardware and the fields stay 0. A software device after the hardware one sets the
    // score back to 0 but leaves the other fields as they were found.
    const ScoreCase cases[] = {
        {"nearest and linear, 16-bit Z", {Hal()}, 1, 1, 1, 1, 16, 0, 4},
        {"every extra",
         {Hal(D3DPTFILTERCAPS_LINEARMIPLINEAR, 0, D3DDEVCAPS_TEXTURESYSTEMMEMORY, DDBD_24 | DDBD_32)},
         1,
         1,
         1,
         1,
         24,
         1,
         6},
        {"32-bit Z only, nearest only", {Hal(0, D3DPTFILTERCAPS_LINEAR, 0, DDBD_32)}, 1, 1, 0, 1, 32, 0, 3},
        {"no Z", {Hal(0, 0, 0, 0)}, 1, 1, 1, 0, 0, 0, 3},
        {"hardware without nearest filtering", {Hal(0, D3DPTFILTERCAPS_NEAREST)}, 1, 0, 0, 0, 0, 0, 0},
        {"hardware then software: the score is the last one's", {Hal(), ramp}, 1, 1, 1, 1, 16, 0, 0},
        {"software then hardware", {ramp, Hal()}, 1, 1, 1, 1, 16, 0, 4},
        {"software only", {ramp}, 1, 0, 0, 0, 0, 0, 0},
        {"no 3D card: the hardware device is not offered", {Hal(), ramp}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const ScoreCase& c : cases) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformD3DSetProfiles(c.profiles.data(), int(c.profiles.size()));
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = c.card;
        PlatformDDrawConfigure(m);
        DisplayDeviceInfo info{};
        EnumerateDisplayDevices(&info, nullptr);
        const DriverInfo& d = info.aDriver[0];
        EXPECT_EQ(d.bHardware3D, c.hardware3D) << c.what;
        EXPECT_EQ(d.bHardware, c.hardware3D) << c.what;
        EXPECT_EQ(d.bBilinear, c.bilinear) << c.what;
        EXPECT_EQ(d.bZBuffer, c.zbuffer) << c.what;
        EXPECT_EQ(d.nZBufferDepth, c.zdepth) << c.what;
        EXPECT_EQ(d.bTextureSystemMemory, c.textureSystem) << c.what;
        EXPECT_EQ(d.nScore, c.score) << c.what;
        EXPECT_EQ(PlatformDDrawObjectCount(), 0) << c.what; // the Direct3D object let its DirectDraw go
    }
}

typedef int32_t (*CapsGetter)();
// The order matters: CapsBit and the software test below name a getter by its position here,
// counted from 0, so an entry put in the middle would shift the numbers after it.
const CapsGetter kGetters[] = {
    IsHardwareDevice,
    CanCullNone,
    CanCullCw,
    CanCullCcw,
    CanTextureVideoMemory,
    CanTextureSystemMemory,
    CanExecuteSystemMemory,
    CanExecuteVideoMemory,
    CanFilterNearest,
    CanFilterLinear,
    CanPerspectiveTexture,
    IsSquareTextureOnly,
    CanColourKeyTexture,
    CanStipple,
    HasZBufferlessHsr,
    CanAlphaFlatBlend,
    CanAlphaFlatStipple,
    CanAlphaGouraudBlend,
    CanAlphaGouraudStipple,
    CanBlendSrcAlphaInvSrcAlpha,
    CanBlendOneInvSrcColor,
    CanTextureBlendAdd,
    CanTextureBlendCopy,
    CanTextureBlendDecal,
    CanTextureBlendModulate,
    CanTextureBlendModulateMask,
    CanTextureBlendDecalAlpha,
    CanTextureBlendModulateAlpha,
    CanZCompareNever,
    CanZCompareLess,
    CanZCompareLessEqual,
    CanZCompareAlways,
};
constexpr int kGetterCount = int(sizeof kGetters / sizeof kGetters[0]);

enum CapsField { DEV, MISC, RASTER, ZCMP, SRC, DEST, SHADE, TEX, FILTER, TBLEND, ZDEPTH };

struct CapsBit {
    CapsField field;
    DWORD bit;
    int getter;          // index in kGetters that must change, -1 for none
    int alphaFormat = 0; // the Direct3D set-up has an alpha texture format
};

// Returns a reference, so the caller can set a bit in place. The primitive fields come from the
// triangle caps; ZDEPTH has no case of its own and falls to the default, the mask of Z depths.
DWORD& Field(D3DDEVICEDESC& d, CapsField f) {
    D3DPRIMCAPS& t = d.dpcTriCaps;
    switch (f) {
    case DEV:
        return d.dwDevCaps;
    case MISC:
        return t.dwMiscCaps;
    case RASTER:
        return t.dwRasterCaps;
    case ZCMP:
        return t.dwZCmpCaps;
    case SRC:
        return t.dwSrcBlendCaps;
    case DEST:
        return t.dwDestBlendCaps;
    case SHADE:
        return t.dwShadeCaps;
    case TEX:
        return t.dwTextureCaps;
    case FILTER:
        return t.dwTextureFilterCaps;
    case TBLEND:
        return t.dwTextureBlendCaps;
    default:
        return d.dwDeviceZBufferBitDepth;
    }
}

// Opens a display, makes a Direct3D device on its back buffer and collects the answers of the
// getters. A probe starts by dropping the one before, so one test can run many probes on different
// profiles.
class DeviceCapsProbe : public DisplayMachine {
protected:
    void TearDown() override {
        Drop();
        DisplayMachine::TearDown();
    }
    // The device was made from the opened display's Direct3D and back buffer, so it is released
    // before the module is reset. With no device the release is skipped, and clearing the pointer
    // lets Drop run again without a second release.
    void Drop() {
        if (device) device->Release();
        device = nullptr;
        ResetDisplayModule();
        PlatformDDrawReset();
    }
    IDirect3DDevice2* device = nullptr;
    // The probe's answers on a device made from the one profile given.
    std::vector<int32_t> Probe(const PlatformD3DProfile& profile, uint32_t* zDepths = nullptr,
                               int alphaFormat = 0) {
        Drop();
        PlatformD3DSetProfiles(&profile, 1);
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        StandardModes(m.aDrivers[0], 16);
        PlatformDDrawConfigure(m);
        OpenDisplay(nullptr, 0, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 0);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns the answers.
        EXPECT_EQ(
            gDisplayDirect3D.pDirect3D2->CreateDevice(profile.Guid, gpDisplayState->Back.pSurface, &device),
            D3D_OK);
        ProbeDeviceCaps(device);
        TextureFormat alpha{};
        // The format has to be set while the getters are asked, since the two alpha blend getters
        // depend on it as well as on the device. It is taken back before returning, because alpha
        // is a local and the next probe must start without it.
        if (alphaFormat) SetTextureFormats(nullptr, &alpha);
        std::vector<int32_t> answers;
        for (CapsGetter g : kGetters) answers.push_back(g());
        SetTextureFormats(nullptr, nullptr);
        if (zDepths) *zDepths = GetZBufferDepths();
        return answers;
    }
};

TEST_F(DeviceCapsProbe, EachCapabilityBitMovesItsOneGetter) {
    // A hardware device with nothing but its name, so that each bit shows alone; the blend pairs
    // keep their destination halves.
    PlatformD3DProfile bare = PlatformD3DHalProfile();
    bare.bVideoMemoryOnly = 0; // without nearest filtering the opening takes it for no 3D card
    D3DDEVICEDESC& hw = bare.Hw;
    hw.dwDevCaps = 0;
    hw.dpcTriCaps = D3DPRIMCAPS{};
    // Clearing the whole structure also cleared its size, which has to be set again.
    hw.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
    // A blend getter needs both halves of its pair. With the destination bits already there,
    // adding D3DPBLENDCAPS_SRCALPHA alone completes the pair for getter 19, and D3DPBLENDCAPS_ONE
    // does the same for getter 20.
    hw.dpcTriCaps.dwDestBlendCaps = D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_INVSRCCOLOR;
    const CapsBit bits[] = {
        {MISC, D3DPMISCCAPS_CULLNONE, 1},
        {MISC, D3DPMISCCAPS_CULLCW, 2},
        {MISC, D3DPMISCCAPS_CULLCCW, 3},
        {DEV, D3DDEVCAPS_TEXTUREVIDEOMEMORY, 4},
        {DEV, D3DDEVCAPS_TEXTURESYSTEMMEMORY, 5},
        {DEV, D3DDEVCAPS_EXECUTESYSTEMMEMORY, 6},
        {DEV, D3DDEVCAPS_EXECUTEVIDEOMEMORY, 7},
        {DEV, D3DDEVCAPS_DRAWPRIMTLVERTEX, -1}, // recorded, no getter
        {FILTER, D3DPTFILTERCAPS_NEAREST, 8},
        {FILTER, D3DPTFILTERCAPS_LINEAR, 9},
        {TEX, D3DPTEXTURECAPS_PERSPECTIVE, 10},
        {TEX, D3DPTEXTURECAPS_SQUAREONLY, 11},
        {TEX, D3DPTEXTURECAPS_TRANSPARENCY, 12},
        {RASTER, D3DPRASTERCAPS_STIPPLE, 13},
        {RASTER, D3DPRASTERCAPS_ZBUFFERLESSHSR, 14},
        {SHADE, D3DPSHADECAPS_ALPHAFLATBLEND, 15},
        {SHADE, D3DPSHADECAPS_ALPHAFLATSTIPPLED, 16},
        {SHADE, D3DPSHADECAPS_ALPHAGOURAUDBLEND, 17},
        {SHADE, D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED, 18},
        {SRC, D3DPBLENDCAPS_SRCALPHA, 19},
        {SRC, D3DPBLENDCAPS_ONE, 20},
        {TBLEND, D3DPTBLENDCAPS_ADD, 21},
        {TBLEND, D3DPTBLENDCAPS_COPY, 22},
        {TBLEND, D3DPTBLENDCAPS_DECAL, 23},
        {TBLEND, D3DPTBLENDCAPS_MODULATE, 24},
        {TBLEND, D3DPTBLENDCAPS_MODULATEMASK, 25},
        // Without an alpha texture format the alpha blends are not offered, whatever the device says.
        {TBLEND, D3DPTBLENDCAPS_DECALALPHA, -1},
        {TBLEND, D3DPTBLENDCAPS_MODULATEALPHA, -1},
        {TBLEND, D3DPTBLENDCAPS_DECALALPHA, 26, 1},
        {TBLEND, D3DPTBLENDCAPS_MODULATEALPHA, 27, 1},
        {TBLEND, 0, -1, 1}, // the format alone offers nothing
        {ZCMP, D3DPCMPCAPS_NEVER, 28},
        {ZCMP, D3DPCMPCAPS_LESS, 29},
        {ZCMP, D3DPCMPCAPS_LESSEQUAL, 30},
        {ZCMP, D3DPCMPCAPS_ALWAYS, 31},
        {ZCMP, D3DPCMPCAPS_GREATER, -1},
    };
    uint32_t depths = 0;
    const std::vector<int32_t> base = Probe(bare, &depths);
    ASSERT_EQ(base.size(), size_t(kGetterCount));
    EXPECT_EQ(base[0], 1);
    for (int i = 1; i < kGetterCount; ++i) EXPECT_EQ(base[i], 0) << i;
    EXPECT_EQ(depths, uint32_t(DDBD_16));
    for (const CapsBit& b : bits) {
        // A fresh copy for each row, so bits do not pile up. All getters are compared, not just
        // the expected one: for D3DPMISCCAPS_CULLCW getter 2 must go from 0 to 1 and the others
        // must stay, which also catches a bit read by the wrong getter.
        PlatformD3DProfile p = bare;
        Field(p.Hw, b.field) |= b.bit;
        std::vector<int32_t> got = Probe(p, nullptr, b.alphaFormat);
        for (int i = 0; i < kGetterCount; ++i)
            EXPECT_EQ(got[i], base[i] + (i == b.getter ? 1 : 0))
                << "field " << b.field << " bit " << b.bit << " getter " << i;
    }
    PlatformD3DProfile z = bare;
    z.Hw.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24;
    Probe(z, &depths);
    EXPECT_EQ(depths, uint32_t(DDBD_16 | DDBD_24));
}

// The two descriptions are made to disagree: square-only and stipple are set in Hel, perspective
// in Hw. Getters 11 and 13 must answer 1 and getter 10 must answer 0, so these answers come from
// Hel.
TEST_F(DeviceCapsProbe, ASoftwareDeviceIsReadFromItsSoftwareDescription) {
    PlatformD3DProfile ramp = PlatformD3DRampProfile();
    ramp.Hel.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_STIPPLE;
    ramp.Hel.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_SQUAREONLY;
    ramp.Hw = D3DDEVICEDESC{};
    ramp.Hw.dwSize = sizeof(D3DDEVICEDESC);
    ramp.Hw.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE; // not read: dwFlags is 0
    std::vector<int32_t> got = Probe(ramp);
    EXPECT_EQ(got[0], 0);  // IsHardwareDevice
    EXPECT_EQ(got[13], 1); // CanStipple
    EXPECT_EQ(got[11], 1); // IsSquareTextureOnly
    EXPECT_EQ(got[10], 0); // CanPerspectiveTexture
}

TEST_F(DeviceCapsProbe, NoDeviceNoCapabilities) {
    Probe(PlatformD3DHalProfile());
    Drop();
    // Probing null must leave each getter at 0, IsHardwareDevice included, though a hardware
    // device was probed before.
    ProbeDeviceCaps(nullptr);
    for (CapsGetter g : kGetters) EXPECT_EQ(g(), 0);
}

} // namespace
