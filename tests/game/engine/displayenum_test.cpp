// Display enumeration on configured machines: the drivers kept, their mode lists and slots, the
// rounded video memory; the installed memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_fixture.h"

namespace {

struct Offer {
    int width, height, bits;
    std::vector<int> rates;
};

// The expected counts stop at three, the number of slots: four 16-bit offers, 640x480 at three
// rates and 320x240 once, still give n16 = 3. An empty slot list means that the slots of that
// depth are not looked at.
struct ModeListCase {
    const char* what;
    std::vector<Offer> offers;
    int32_t n16;
    std::vector<int> slots16; // widths of the three slots (when n16 > 0)
    int32_t n8;
    std::vector<int> slots8;
};

using Enumeration = DisplayMachine;

// Only 320x240, 512x384 and 640x480 at 8 or 16 bits survive, and they come out by rising size
// whatever the order of the offers.
TEST_F(Enumeration, ModeListsKeepTheGamesSizesSortedInThreeSlots) {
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
        // Without both resets the second case would get the list made for the first.
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1);
        for (const Offer& o : c.offers) {
            // The mode goes in without rates and its index is kept, so that the loop below can
            // append them one by one. A mode left without rates still counts as one offer.
            int i = PlatformAddDisplayMode(m.aDrivers[0], o.width, o.height, o.bits, {});
            for (int r : o.rates) m.aDrivers[0].aModes[i].aRates[m.aDrivers[0].aModes[i].nRates++] = r;
        }
        PlatformDDrawConfigure(m);
        DisplayDeviceInfo info{};
        // The answer is 1 in every case, also where no mode is kept.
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

TEST_F(Enumeration, AtMostTwentyModesOfADepthAreListed) {
    PlatformDisplayMachine m = Machine(1);
    // Twenty 512x384 offers fill the list, so the 640x480 and 320x240 offers after them are dropped.
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {60, 61, 62, 63, 64, 65, 66, 67});
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {70, 71, 72, 73, 74, 75, 76, 77});
    // These four rates bring the offers to 8 + 8 + 4 = 20, the last that fit.
    PlatformAddDisplayMode(m.aDrivers[0], 512, 384, 16, {80, 81, 82, 83});
    PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 16, {60});
    PlatformAddDisplayMode(m.aDrivers[0], 320, 240, 16, {60});
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    // Twenty modes are listed, yet the count is that of the slots.
    EXPECT_EQ(info.aDriver[0].nModes16, 3);
    // Had the 320x240 offer got in, it would be sorted to the front and this slot would hold 320;
    // a 640x480 one would show in the last slot.
    EXPECT_EQ(info.aDriver[0].aMode16[0].nWidth, 512);
    EXPECT_EQ(info.aDriver[0].aMode16[2].nWidth, 512);
}

TEST_F(Enumeration, FourDriversListTheFirstThree) {
    PlatformDisplayMachine m = Machine(4);
    for (int i = 0; i < 4; ++i) StandardModes(m.aDrivers[i], 8);
    // A description longer than the 64-character slot is cut, not run on.
    std::string longName(100, 'x');
    // The long name goes to the third driver, the last one that is listed.
    std::snprintf(m.aDrivers[2].szDescription, sizeof m.aDrivers[2].szDescription, "%s", longName.c_str());
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 3);
    EXPECT_EQ(info.nDefaultDriver, 2);
    EXPECT_EQ(info.nSelectedDriver, 0);
    // The first driver has no GUID; DirectDraw takes a null one for the active display driver.
    EXPECT_EQ(info.aDriver[0].pGuid, nullptr);
    ASSERT_NE(info.aDriver[1].pGuid, nullptr);
    EXPECT_EQ(*info.aDriver[1].pGuid, PlatformDDrawMachine().aDrivers[1].Guid);
    // The pointer leads into the entry itself, so a plain copy of the structure would still point
    // at the GUID in the one it was copied from.
    EXPECT_EQ(info.aDriver[1].pGuid, &info.aDriver[1].Guid);
    EXPECT_STREQ(GetDisplayDeviceName(0), "Driver 0");
    EXPECT_STREQ(GetDisplayDeviceName(1), "Driver 1");
    // The slot of 64 holds 63 characters and the terminator.
    EXPECT_EQ(std::string(GetDisplayDeviceName(2)), std::string(63, 'x'));
    // An index past the list gives an empty name, not null.
    EXPECT_STREQ(GetDisplayDeviceName(3), "");
    // Every object made for the listing is gone again.
    EXPECT_EQ(PlatformDDrawObjectCount(), 0);
    EXPECT_EQ(PlatformDisplayState().bExclusive, 0);
}

TEST_F(Enumeration, TheListIsMadeOncePerProcess) {
    PlatformDisplayMachine m = Machine(2);
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo first{}, second{};
    EnumerateDisplayDevices(&first, nullptr);
    PlatformDDrawConfigure(Machine(3));
    // Cleared after the new machine is installed, so whatever the trace holds at the end comes
    // from the second enumeration alone.
    PlatformDDrawClearTrace();
    EnumerateDisplayDevices(&second, nullptr);
    // Still the two drivers of the first machine, although three are configured by now.
    EXPECT_EQ(second.nDrivers, 2);
    EXPECT_EQ(PlatformDDrawTraceCount(), 0);
}

TEST_F(Enumeration, RenderModeOneListsOneDriver) {
    // Set before the enumeration, since a list once made is not made again.
    RenderMode("1");
    PlatformDisplayMachine m = Machine(3);
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 1);
    EXPECT_EQ(info.nDefaultDriver, 0);
}

TEST_F(Enumeration, ADriverThatCannotBeCreatedHasNoModes) {
    PlatformDisplayMachine m = Machine(2);
    StandardModes(m.aDrivers[1], 16);
    // The modes are offered all the same, so the zeros below come from the failed creation and not
    // from an empty driver.
    m.aDrivers[1].bCreateFails = 1;
    PlatformDDrawConfigure(m);
    DisplayDeviceInfo info{};
    EnumerateDisplayDevices(&info, nullptr);
    EXPECT_EQ(info.nDrivers, 2);
    EXPECT_EQ(info.aDriver[1].nModes16, 0);
    EXPECT_EQ(info.aDriver[1].nScore, 0);
}

// The primary driver's memory gets the size of a 640x480 desktop added, and the sum goes up to the
// next power of two. 1,482,752 + 614,400 is exactly 2,097,152 and stays; 2,097,152 + 614,400 =
// 2,711,552 goes up to 4,194,304.
TEST_F(Enumeration, VideoMemoryIsRoundedUpWithTheDesktop) {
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
    // An exact power of two stays as it is; one byte more, as in the next line, doubles it.
    EXPECT_EQ(RoundVideoMemory(0x40000000, 0), 0x40000000u);
    EXPECT_EQ(RoundVideoMemory(0x40000001, 0), 0x80000000u);
}

// The bytes are divided down to whole megabytes before one is added: 16,777,216 gives 16 + 1 = 17,
// and one byte less gives 15 + 1 = 16.
TEST_F(Enumeration, PhysicalMemoryInWholeMegabytesPlusOne) {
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
