// The game left alone: the shell's main tick on the virtual clock, from a first start through the
// language page and the main menu's idle time into a demonstration race, which ends by its own time,
// and back to the menu, where the next one starts after the shorter idle time that follows one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/displayenum.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"
#include "tools/makedisc/disc.h"

namespace {

HINSTANCE Instance() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

double Seconds(uint64_t counts) {
    return double(counts) / 1193182.0;
}

struct Change {
    int tick;
    double at; // seconds of the platform clock
    int32_t inRace;
};

} // namespace

TEST(DemonstrationRace, StartsFromTheIdleMenuEndsByItselfAndComesAgain) {
    PlatformTestResetRun();
    PlatformTestClockSetVirtual(1, 0);
    PlatformTestResetWindows();
    PlatformTestSetOtherInstance(0);
    const std::string folder = std::string(BREVANOX_BUILD_DIR) + "/state/demo-cycle/";
    ASSERT_EQ(MakeDisc(folder), 1);
    const std::string line = folder + "install/ " + folder + "cd/ 4";

    // The program's start as WinMain makes it, then its loop tick by tick.
    ResetShellState();
    ResetGameInfo();
    InstallSubsystemHooks();
    InitMemoryHeap(ChooseHeapSize(GetPhysicalMemoryMB()) * kHeapSizeScale);
    CheckStartupArguments(line.c_str());
    ASSERT_EQ(OpenGameWindow(Instance(), MainWndProc), 1);
    ASSERT_EQ(gShell.firstStart, 1);

    std::vector<Change> changes;
    int32_t inRace = gShell.inRace;
    int tick = 0;
    // Two demonstrations and the idle time between them: about 300 s of game time.
    for (; tick < 12000 && changes.size() < 3; ++tick) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        ASSERT_EQ(gShell.quitRequested, 0);
        RunMainTick();
        // The start set the settings up; the demonstrations then race at 320x240, as a player who
        // chose it would see them: a quarter of the pixels to draw under the sanitizers, and no
        // pixel of them is looked at here.
        if (tick == 0) gpGameInfo->nResolution = 0;
        if (gShell.inRace != inRace) {
            inRace = gShell.inRace;
            changes.push_back({tick, Seconds(PlatformClockPeek()), inRace});
        }
    }
    ASSERT_EQ(changes.size(), 3u) << "ticks run: " << tick;
    EXPECT_EQ(changes[0].inRace, 1);
    EXPECT_EQ(changes[1].inRace, 0);
    EXPECT_EQ(changes[2].inRace, 1);
    // The films (20 frames at 5 a second), the title's 5 s and the fades, then 1200 ticks of the
    // language page and 1800 on the idle menu, at 30 ticks a second.
    EXPECT_NEAR(changes[0].at, 110.5, 1.0);
    // The demonstration ends itself after its 90 s (and the time its load and fade take).
    EXPECT_GE(changes[1].at - changes[0].at, 90.0);
    EXPECT_LE(changes[1].at - changes[0].at, 100.0);
    // Back on the menu the next starts 300 ticks later, once the front end is up again.
    EXPECT_NEAR(changes[2].at - changes[1].at, 10.0, 1.0);
    EXPECT_EQ(gpGameInfo->bAttractDemo, 1);

    SetShuttingDown();
    UnwindAllCleanups();
    EXPECT_EQ(GetCleanupCount(), 0);
    PlatformTestClockSetVirtual(0, 0);
}
