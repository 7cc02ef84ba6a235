// The race harness: a race run frame by frame, headless, on the sample disc. It writes the disc,
// sets the hard-drive and CD folders, gives the display a 3D card with 640x480 modes (16-bit for the
// race, 8-bit for the front end), switches to the virtual clock and registers every subsystem's
// services as the program does; Start fills the game state for a race, seeds the game's random
// numbers and enters the race as the start-race screen does; the frames run through RunRaceFrame.
#pragma once
#include <functional>
#include <string>

#include "game/app/shell.h"
#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/input/controls.h"
#include "game/engine/maths/fixed.h"
#include "game/frontend/frontend.h"
#include "game/presentation/calllog.h"
#include "game/presentation/commentary.h"
#include "game/presentation/debris.h"
#include "game/presentation/racesound.h"
#include "game/presentation/weather.h"
#include "game/race/carload.h"
#include "game/race/carrecords.h"
#include "game/race/damage.h"
#include "game/race/drivers.h"
#include "game/race/progress.h"
#include "game/race/racecontrol.h"
#include "game/race/raceframe.h"
#include "game/race/raceload.h"
#include "game/race/recovery.h"
#include "game/race/walls.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/runtime.h"
#include "tests/game/fixtures/display_fixture.h"
#include "tools/makedisc/disc.h"
#include "tools/racerun/racesetup.h"

// The race a test runs: a single race on circuit 0 over 3 laps, dry, one local player, by default.
using RaceSettings = RaceRunSettings;

class RaceHarness : public DisplayMachine {
protected:
    static constexpr uint32_t kRaceHeapBytes = 16u << 20;

    void SetUp() override {
        DisplayMachine::SetUp();
        // The race's heap is the size the program takes, not the file tests' small one.
        UnwindAllCleanups();
        InitMemoryHeap(kRaceHeapBytes);
        RenderMode("0");
        PlatformD3DReset();
        PlatformTestClockSetVirtual(1, 0);
        ASSERT_EQ(MakeDisc(root), 1);
        SetHardDrivePath("c:\\install");
        SetCdPath("c:\\cd");
        ConfigureMachine(640, 480);
        BuildTrigTables();
        InstallSubsystemHooks();
        ClearPresentationLog();
    }
    void TearDown() override {
        gInRace = 0;
        UnwindAllCleanups();
        PlatformD3DReset();
        PlatformTestClockSetVirtual(0, 0);
        DisplayMachine::TearDown();
    }

    // One driver on a 3D card with the race's mode in 16 bits and the front end's 640x480 in 8 bits.
    void ConfigureMachine(int width, int height) {
        PlatformDisplayMachine m = Machine(1);
        m.aDrivers[0].bHardware3D = 1;
        PlatformAddDisplayMode(m.aDrivers[0], 640, 480, 8, {60});
        PlatformAddDisplayMode(m.aDrivers[0], width, height, 16, {60});
        PlatformDDrawConfigure(m);
    }

    // The game state of a race, then into the race as the start-race screen and the shell do it.
    void Start(const RaceSettings& s = RaceSettings{}) {
        GameInfo* info = gpGameInfo;
        // Every race starts on a whole second of the clock, so that the milliseconds it reads from
        // the counter round alike however many races ran before it.
        const uint64_t now = PlatformClockPeek();
        PlatformTestClockJump((kPlatformCounterFrequency - now % kPlatformCounterFrequency) %
                              kPlatformCounterFrequency);
        PrepareRace(info, s);
        StartControls(info);
        ResetStateThatOutlivesARace();
        StartRaceScreen(info);
        gInRace = 1; // the shell's answer to the screen
        frames = 0;
    }

    // The control devices as the front end's start-up opens them: four keyboard sets with the keys of
    // the game state, then the joysticks; a test's own settings of its players' devices follow.
    void StartControls(GameInfo* info) {
        InitControls(4);
        ApplyKeyBindings();
        if (beforeRace) beforeRace(info);
    }

    // What a race leaves behind for the next one, reset through each module's own function: the
    // presentation's call log and the answers a test may have set, the race tick count and margin, the
    // cars' wall contact rows.
    void ResetStateThatOutlivesARace() {
        ClearDriverRecords();
        ClearCarRecords();
        ClearPresentationLog();
        SetCommentaryAnswer(0);
        SetFlyingPartCount(0);
        SetFreeScrapeChannel(0);
        SetHorizonIndex(0);
        ResetDamageState();
        ClearScrapeChannels();
        ResetRaceTickCount();
        ResetWallContactState();
    }

    // With the autopilot on, a local player's car that the race gives to its player goes straight
    // back to its computer driver after every frame.
    void SetAutopilot(int on) { autopilot = on; }

    void Frame() {
        RunRaceFrame();
        frames++;
        if (autopilot) RunAutopilot();
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) Frame();
    }
    // Runs frames until the predicate holds (checked after each frame); false when limit frames ran first.
    bool RunUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; i++) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    bool RunUntilPhase(int16_t phase, int limit) {
        return RunUntil([phase] { return Phase() == phase; }, limit);
    }

    static int16_t Phase() { return gpGameInfo->ChampInfo.nState; }
    static int Calls(const char* op) { return CountPresentationCalls(op); }

    int frames = 0;
    int autopilot = 0;
    std::function<void(GameInfo*)> beforeRace; // runs after the devices open, before the race loads
};
