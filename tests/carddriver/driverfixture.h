// A card in a mode with ZKHAL registered on it, and the test's DirectDraw/Direct3D over its tables.
#pragma once
#include "carddriver/driverentry.h"
#include "carddriver/driverglobals.h"
#include "platform/ddk.h"
#include "platform/ddk/testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline char gTestModule;

// What an earlier test left behind, undone through each owner's reset: the stand-ins and the driver
// as just loaded.
inline void ResetCard() {
    ResetStandIns();
    ResetDriverState();
}

// Every fixture that reaches the card starts from here.
struct FreshCard : ::testing::Test {
    void SetUp() override { ResetCard(); }
};

inline SharedDriverData* StartCard(int width = 640, int height = 480, int bpp = 16) {
    DllMain(reinterpret_cast<HINSTANCE>(&gTestModule), DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(DisplayDriverStart(DriverInit, width, height, bpp), 1u);
    SharedDriverData* sd = DisplayDriverShared();
    HalCallerStart(&sd->ddHalInfo);
    return sd;
}

inline void StopCard() {
    HalCallerStop();
    DisplayDriverStop();
}

struct CardTest : FreshCard {
    SharedDriverData* sd = nullptr;
    void SetUp() override {
        FreshCard::SetUp();
        sd = StartCard();
    }
    void TearDown() override { StopCard(); }

    // The render target at the frame buffer's start, a z-buffer after it.
    HalSurface* Target() { return HalCallerCardSurface(0, 640, 480, 16, 0x200); }
    HalSurface* ZBuffer() { return HalCallerCardSurface(640 * 480 * 2, 640, 480, 16, 0x20000); }
    DWORD Create(HalSurface* target, HalSurface* z, DWORD pid, HRESULT expect = DD_OK) {
        DWORD handle = 0;
        HRESULT rval = 1;
        EXPECT_EQ(CallContextCreate(target, z, pid, &handle, &rval), 1);
        EXPECT_EQ(rval, expect);
        return handle;
    }
};

// One write the chip took, as the driver tests compare them.
struct TraceWord {
    WORD tag;
    DWORD value;
    bool direct;
    bool operator==(const TraceWord&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const TraceWord& w) {
    return o << (w.direct ? "direct " : "pair ") << w.tag << " = 0x" << std::hex << w.value << std::dec;
}
inline std::vector<TraceWord> Trace() {
    std::vector<TraceWord> out;
    for (const ChipWrite& c : ChipModelTrace()) out.push_back({c.tag, c.value, c.direct != 0});
    return out;
}
