// Player controls over the real control table: keyboard sets and the joystick stand-in polled as
// the race frame polls them, then one tick of a player's inputs into the car; the in-race buttons,
// the launch grip, the skip latch and the hot keys.
#include "game/race/field/playercontrols.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/engine/input/forcefeedback.h"
#include "game/engine/render/scenedraw.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/field/blasts.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/host/host.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/game/race/fixtures/race_state.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/field/testing.h"
#include "game/race/state/testing.h"

namespace {

constexpr int32_t kJoystickEntry = 5; // after four keyboard sets and the separator

// The hook lambdas capture nothing, so they count through this array. SetUp does not clear it, so
// the link-up test zeroes it before each check.
int gLinkCalls[5]; // statistics, raise, lower, load, unpack
// SetLinkMessageHooks is given the address of this object, so it lives at file scope and outlasts
// the test body; TearDown clears that pointer.
LinkMessageHooks gCountingLink;

// Fixture that puts player 0 in a running race on a keyboard, with the lights at 4, no pause, no
// lockout and no launch grip. Tests change the devices or the state, then call Tick and read what
// reached the car and gPlayerControls.
class PlayerControls : public RaceState {
protected:
    void SetUp() override {
        RaceState::SetUp();
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        PlatformTestFailDirectInput(0);
        GameInfo* info = gpGameInfo;
        info->bMirrorView = info->bUpsideDownView = 0;
        info->nSplitLayout = 0;
        info->ChampInfo.nState = RACE_ON;
        // Row i reads control entry i, so player 0 has the first keyboard set; -1 stands for no
        // second device. The default keys go into the rows here and are applied further down, once
        // InitControls has run.
        for (int32_t i = 0; i < kPlayerRows; ++i) {
            ControlConfig& row = info->aControlConfig[i];
            row.nDevice = i;
            row.nSecondaryDevice = -1;
            row.bAnalogueAccelerate = row.bAnalogueBrake = 1;
            SetDefaultButtonMasks(&row);
            SetDefaultKeyBindings(i);
        }
        SetRacePaused(0);
        SetTrafficLightState(4);
        SetTvCameraMode(0);
        SetPauseLockout(0);
        SetSkipButton(0, 0);
        for (int32_t p = 0; p < kPlayerRows; ++p) {
            SetLaunchGrip(p, 0);
            SetRearView(p, 0);
            SetPlayerView(p, VIEW_CHASE);
            SetPlayerCar(p, p);
        }
        // The order matters: the control table is set up, the rows' keys are applied to it, the
        // key snapshot is emptied so that no press carries over from an earlier test, and player 0
        // is bound last.
        InitControls(4);
        ApplyKeyBindings();
        ClearKeySnapshot();
        BindPlayerDevices(0);
    }
    void TearDown() override {
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        InitControls(0);
        SetLinkMessageHooks(nullptr);
        InstallSubsystemHooks();
        RaceState::TearDown();
    }

    // Injects one key event. The key then counts as down until an up event is injected, so a test
    // that leaves out the release is holding the key.
    static void Key(int vk, int down) {
        PlatformTestInjectHostEvent(
            HostEvent{down ? HostEventKind::KeyDown : HostEventKind::KeyUp, vk, 0, 0});
    }
    static void Keys(const std::vector<int>& vks, int down) {
        for (int vk : vks) Key(vk, down);
    }
    // Player 0 reads a joystick as analogue (or digitally), bound as the track load binds it.
    static void UseJoystick(int analogue, int forceFeedback = 0) {
        // The joystick has to be attached before InitControls, so that the rebuilt table has it at
        // kJoystickEntry. Binding comes last because it carries the analogue or digital kind into
        // the car, which tests check before any tick.
        PlatformTestSetJoystick(0, 12, forceFeedback);
        InitControls(4);
        SetControlAnalogue(kJoystickEntry, analogue);
        gpGameInfo->aControlConfig[0].nDevice = kJoystickEntry;
        BindPlayerDevices(0);
    }
    // One frame's polling and snapshot, then one tick of player p's inputs.
    static CarDrivetrain& Tick(int32_t p = 0) {
        // Only the local players' rows are polled. A row without a second device passes -1 to
        // PollControl. The rebinding follows the polling, so it works from what this frame's polls
        // found.
        for (int32_t i = 0; i < gpGameInfo->nLocalPlayers; ++i) {
            PollControl(gpGameInfo->aControlConfig[i].nDevice);
            PollControl(gpGameInfo->aControlConfig[i].nSecondaryDevice);
            RebindPlayerDevices(i);
        }
        // The snapshot is taken after the polling and before the inputs are applied, so that an
        // injected press is seen in this very tick.
        UpdateKeySnapshot();
        // The car is looked up through playerCar, and its live record is returned, so a caller may
        // read further fields after the tick.
        CarDrivetrain& d = gCarDrivetrain[gRace.playerCar[p]];
        ApplyPlayerInput(&d, p);
        return d;
    }
};

// Mirroring and turning upside down each swap left and right, so both together cancel out. With
// both keys held left wins first and is swapped afterwards, which is why the mirrored case expects
// right. The pedals do not exclude each other: up and down together give full Accel and full
// Brake.
TEST_F(PlayerControls, KeyboardDrivesTheCarTheWayThePictureShows) {
    struct Case {
        std::vector<int> keys;
        int32_t mirror, upsideDown;
        int32_t left, right, accel, brake;
    };
    const Case kCases[] = {
        {{VK_UP}, 0, 0, 0, 0, FIXED_ONE, 0},
        {{VK_DOWN}, 0, 0, 0, 0, 0, FIXED_ONE},
        {{VK_UP, VK_DOWN, VK_LEFT}, 0, 0, FIXED_ONE, 0, FIXED_ONE, FIXED_ONE},
        {{VK_RIGHT}, 0, 0, 0, FIXED_ONE, 0, 0},
        {{VK_LEFT, VK_RIGHT}, 0, 0, FIXED_ONE, 0, 0, 0}, // both: left
        {{VK_LEFT, VK_RIGHT}, 1, 0, 0, FIXED_ONE, 0, 0}, // mirrored: right
        {{VK_LEFT}, 1, 0, 0, FIXED_ONE, 0, 0},
        {{VK_RIGHT}, 0, 1, FIXED_ONE, 0, 0, 0},
        {{VK_LEFT}, 1, 1, FIXED_ONE, 0, 0, 0}, // mirrored and upside down: as it was
        {{}, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        gpGameInfo->bMirrorView = c.mirror;
        gpGameInfo->bUpsideDownView = c.upsideDown;
        Keys(c.keys, 1);
        const CarDrivetrain& d = Tick();
        EXPECT_EQ(d.Left, c.left) << c.keys.size() << c.mirror << c.upsideDown;
        EXPECT_EQ(d.Right, c.right) << c.keys.size() << c.mirror << c.upsideDown;
        EXPECT_EQ(d.Accel, c.accel) << c.keys.size();
        EXPECT_EQ(d.Brake, c.brake) << c.keys.size();
        // The keys go up without a tick of their own; the next case's Tick polls the release
        // together with its own presses. The last case, with no keys, shows that nothing stays
        // behind.
        for (int vk : c.keys) Key(vk, 0);
    }
    EXPECT_EQ(gCarDrivetrain[0].Steering, DIGITAL);
}

// The axes run from 0 to 65535 around 0x8000. Full travel to the low end gives FIXED_ONE, to the
// high end 0xFFFC. Left and Right carry a sign here: x at 0 puts -FIXED_ONE in Right, x at 65535
// puts -0xFFFC in Left, and mirroring flips the sign without changing the field. On y an offset of
// 200 still counts as centred, while 201 already gives an Accel of 2.
TEST_F(PlayerControls, AnalogueJoystickThroughItsRanges) {
    struct Case {
        uint32_t x, y, buttons;
        int32_t mirror;
        int32_t left, right, accel, brake;
    };
    const Case kCases[] = {
        {0x8000, 0, 0, 0, 0, 0, FIXED_ONE, 0},    // full forward
        {0x8000, 65535, 0, 0, 0, 0, 0, 0xFFFC},   // pulled back
        {0x8000, 0x8000 - 200, 0, 0, 0, 0, 0, 0}, // inside the dead zone
        {0, 0x8000, 0, 0, 0, -FIXED_ONE, 0, 0},   // Right - Left is the stick's x
        {65535, 0x8000, 0, 0, -0xFFFC, 0, 0, 0},  //
        {0, 0x8000, 0, 1, 0, FIXED_ONE, 0, 0},    // mirrored: negated
        {65535, 0x8000, 0, 1, 0xFFFC, 0, 0, 0},   //
        {0x8000, 0x8000, 1, 0, 0, 0, 0, 0},       // the accelerate button does nothing
        {0x8000 + 601, 0x8000 - 201, 0, 0, -2, 0, 2, 0},
    };
    UseJoystick(1);
    // A reference to the live record, so the checks below read the values left by the latest
    // binding or tick.
    const CarDrivetrain& car = gCarDrivetrain[0];
    EXPECT_EQ(car.Steering, ANALOG);
    EXPECT_EQ(car.Power, ANALOG);
    EXPECT_EQ(car.BrakeKind, ANALOG);
    EXPECT_EQ(gDriverRecord[0].nSavedSteering, ANALOG);
    for (const Case& c : kCases) {
        gpGameInfo->bMirrorView = c.mirror;
        PlatformTestSetJoystickPosition(0, c.x, c.y, c.buttons);
        const CarDrivetrain& d = Tick();
        EXPECT_EQ(d.Left, c.left) << c.x << " " << c.y << " " << c.mirror;
        EXPECT_EQ(d.Right, c.right) << c.x << " " << c.y << " " << c.mirror;
        EXPECT_EQ(d.Accel, c.accel) << c.x << " " << c.y;
        EXPECT_EQ(d.Brake, c.brake) << c.x << " " << c.y;
    }

    // Without the analogue pedals, the buttons of their masks accelerate (button 1) and brake (4).
    gpGameInfo->bMirrorView = 0;
    gpGameInfo->aControlConfig[0].bAnalogueAccelerate = 0;
    gpGameInfo->aControlConfig[0].bAnalogueBrake = 0;
    // Clearing the flags in the row is not enough: binding again is what turns Power and BrakeKind
    // to DIGITAL, while Steering keeps following the stick.
    BindPlayerDevices(0);
    EXPECT_EQ(car.Steering, ANALOG);
    EXPECT_EQ(car.Power, DIGITAL);
    EXPECT_EQ(car.BrakeKind, DIGITAL);
    // The stick is fully forward, which would be full throttle on an analogue pedal, so Accel
    // staying 0 shows that the axis is ignored. Bit 3 is button 4, the brake.
    PlatformTestSetJoystickPosition(0, 0x8000, 0, 1u << 3);
    EXPECT_EQ(Tick().Accel, 0);
    EXPECT_EQ(car.Brake, FIXED_ONE);

    // Read digitally, the stick steers by its directions.
    UseJoystick(0);
    EXPECT_EQ(car.Steering, DIGITAL);
    // The stick is hard left and button 1 is down, so one tick has to give both digital steering
    // and digital throttle.
    PlatformTestSetJoystickPosition(0, 0, 0x8000, 1);
    EXPECT_EQ(Tick().Left, FIXED_ONE);
    EXPECT_EQ(car.Accel, FIXED_ONE);
}

// F asks for a gear up and V for a gear down, each for the single tick in which the key goes down.
// Holding or releasing gives 0, and when both go down in the same tick V wins with -1.
TEST_F(PlayerControls, GearsOnThePressOnly) {
    struct Step {
        std::vector<int> down, up;
        int8_t gear;
    };
    const Step kSteps[] = {
        {{'F'}, {}, 1}, {{}, {}, 0}, {{}, {'F'}, 0}, {{'V'}, {}, -1}, {{}, {'V'}, 0}, {{'F', 'V'}, {}, -1},
    };
    for (const Step& s : kSteps) {
        Keys(s.down, 1);
        Keys(s.up, 0);
        // The pointer difference is the index of the step, printed when the check fails.
        EXPECT_EQ(Tick().nGearInput, s.gear) << &s - kSteps;
    }
}

TEST_F(PlayerControls, AHeldSkipAsksOnce) {
    struct Step {
        int enterDown;
        int32_t skip;
    };
    const Step kSteps[] = {{1, 1}, {1, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 0}};
    for (const Step& s : kSteps) {
        // The down event is injected again on each held step, as a repeating keyboard would do,
        // and must not count as a new press. Only the release in the fourth step lets the fifth
        // ask again.
        Key(VK_RETURN, s.enterDown);
        Tick();
        EXPECT_EQ(gPlayerControls.skipPressed, s.skip) << &s - kSteps;
    }
    // The accelerate button of the primary device is a skip button too, also held.
    Key(VK_UP, 1);
    Tick();
    EXPECT_EQ(gPlayerControls.skipPressed, 1);
    Tick();
    EXPECT_EQ(gPlayerControls.skipPressed, 0);
}

// With the skip button the wait must be longer than a second: 1100 ms skips, exactly 1000 ms does
// not, and without the button even 5000 ms does nothing. A fresh key press skips at once, whatever
// the button or the time.
TEST_F(PlayerControls, SkipAfterASecondOrOnAnyKey) {
    struct Case {
        int32_t skipPressed;
        uint32_t waitedMs;
        int key;
        int32_t skip;
    };
    const Case kCases[] = {
        {1, 1100, 0, 1}, {1, 1000, 0, 0}, {0, 5000, 0, 0}, {0, 0, 'Q', 1}, {1, 0, 'Q', 1},
    };
    for (const Case& c : kCases) {
        ClearKeySnapshot();
        if (c.key) Key(c.key, 1);
        UpdateKeySnapshot();
        // The clock is set before the phase timer starts, so the wait is measured from 10000; the
        // first case then stands at 11100.
        SetRaceClock(10000);
        StartPhaseTimer(3);
        SetRaceClock(gRace.raceClock + c.waitedMs);
        // The latch is handed back unchanged, so that only the pressed state differs from case to
        // case.
        SetSkipButton(c.skipPressed, gPlayerControls.skipLatch);
        recorder.Clear();
        EXPECT_EQ(CheckSkipInput(), c.skip) << &c - kCases;
        if (c.key) Key(c.key, 0);
    }
    // A key held down answers once.
    ClearKeySnapshot();
    Key('Q', 1);
    UpdateKeySnapshot();
    SetSkipButton(0, gPlayerControls.skipLatch);
    EXPECT_EQ(CheckSkipInput(), 1);
    // No new snapshot is taken between the two calls, so the first call itself must have used the
    // key up.
    EXPECT_EQ(CheckSkipInput(), 0);
}

// The grip wears towards zero from either side. The numbers fit a step of 115 a tick: 5242 - 45 *
// 115 = 67, which is less than one step, so the 46th tick ends at 0 and must not overshoot into
// the other sign. That same tick replaces the car's grip with the human profile.
TEST_F(PlayerControls, LaunchGripWearsOffThenTheHumanProfile) {
    for (int32_t start : {-5242, 5242}) {
        CarDrivetrain& d = gCarDrivetrain[0];
        SetLaunchGrip(0, start);
        // The car's own grip values are set to match the starting launch grip, as SetLaunchGrip is
        // given only the player's row.
        ApplyCarGrip(&d, start);
        for (int tick = 1; tick <= 45; ++tick) Tick();
        const int32_t left = start < 0 ? -67 : 67;
        EXPECT_EQ(gRace.launchGrip[0], left) << start;
        for (int32_t g : d.anGrip) EXPECT_EQ(g, left) << start;
        Tick();
        EXPECT_EQ(gRace.launchGrip[0], 0) << start;
        const std::vector<int32_t> human = {0, 0, 0, 0, 0xCCC, 0, 0, 0};
        EXPECT_EQ(std::vector<int32_t>(d.anGrip, d.anGrip + 8), human) << start;
    }
    // Paused, it holds.
    SetLaunchGrip(0, -5242);
    // Tick still runs the whole input path while paused; the wear alone has to stop.
    SetRacePaused(1);
    Tick();
    EXPECT_EQ(gRace.launchGrip[0], -5242);
}

// Each press moves to the next view allowed. View 1 is passed over in a split screen and for the
// special vehicle, and view 0 turns up between 4 and 1 only with one of the two cheats. For one
// player the lens depends on the view; in a split screen it depends on the layout, with 0x1383A
// when stacked and 0x10000 otherwise.
TEST_F(PlayerControls, ViewButtonCycles) {
    struct Case {
        const char* what;
        int32_t players, split, carType, cheat;
        int16_t start;
        std::vector<int16_t> views;
        std::vector<int32_t> lenses;
    };
    const Case kCases[] = {
        {"one player", 1, 0, 0, -1, VIEW_CHASE, {3, 4, 1, 2}, {0xA3D7, 0xB333, 0xB333, 0xA3D7}},
        {"split side by side", 2, 0, 0, -1, VIEW_CHASE, {3, 4, 2, 3}, {0x10000, 0x10000, 0x10000, 0x10000}},
        {"split stacked", 2, 1, 0, -1, VIEW_CHASE, {3, 4, 2}, {0x1383A, 0x1383A, 0x1383A}},
        {"four players", 4, 0, 0, -1, VIEW_BONNET, {2}, {0x10000}},
        {"airborne camera", 1, 0, 0, kAirborneViewCheat, VIEW_BONNET, {0, 1}, {0xB333, 0xB333}},
        {"TV cameras", 1, 0, 0, kTvCameraViewCheat, VIEW_BONNET, {0, 1}, {0xB333, 0xB333}},
        {"special vehicle",
         1,
         0,
         kSpecialHeavyCarType,
         -1,
         VIEW_HIGH_CHASE,
         {4, 2, 3},
         {0xB333, 0xA3D7, 0xA3D7}},
    };
    for (const Case& c : kCases) {
        gpGameInfo->nLocalPlayers = c.players;
        gpGameInfo->nSplitLayout = c.split;
        // A cheat of -1 means none. The flag is cleared again at the end of the case, or the
        // following cases would cycle through the extra view too.
        if (c.cheat >= 0) gpGameInfo->abCheat[c.cheat] = 1;
        gCarBody[0].nCarType = static_cast<int8_t>(c.carType);
        SetPlayerView(0, c.start);
        // Cleared first, so that the check after the presses shows the button itself turned it on,
        // which it does for two players but not for one or four.
        SetSplitProjection(0);
        for (size_t i = 0; i < c.views.size(); ++i) {
            Key('C', 1);
            Tick();
            // The release goes in before the second tick, so that tick sees the key up and the
            // next pass of the loop counts as a new press.
            Key('C', 0);
            EXPECT_EQ(gCameraChoice.playerView[0], c.views[i]) << c.what << " press " << i;
            EXPECT_EQ(gPlayerControls.viewLens, c.lenses[i]) << c.what << " press " << i;
            const int32_t tv = c.cheat == kTvCameraViewCheat && c.views[i] == VIEW_AIRBORNE;
            EXPECT_EQ(gCameraChoice.tvCameraMode, tv) << c.what << " press " << i;
            Tick(); // held: no further change
            EXPECT_EQ(gCameraChoice.playerView[0], c.views[i]) << c.what << " press " << i;
        }
        EXPECT_EQ(gPlayerControls.splitProjection, c.players == 2 ? 1 : 0) << c.what;
        if (c.cheat >= 0) gpGameInfo->abCheat[c.cheat] = 0;
    }
    // Outside the racing phases the button changes nothing.
    gpGameInfo->nLocalPlayers = 1;
    gCarBody[0].nCarType = 0;
    SetPlayerView(0, VIEW_CHASE);
    // Each phase gets a full press and release, so no key is still held when the next phase is
    // tried.
    for (int16_t phase : {END_RACE, SHOW_QUAL_RES, ROUND_INTRO}) {
        gpGameInfo->ChampInfo.nState = phase;
        Key('C', 1);
        Tick();
        Key('C', 0);
        Tick();
        EXPECT_EQ(gCameraChoice.playerView[0], VIEW_CHASE) << phase;
    }
}

// Looking back replaces the player's view while the key is held, and letting go must bring back
// the view from before, here the in-car one.
TEST_F(PlayerControls, LookBackHoldsTheRearView) {
    SetPlayerView(0, VIEW_IN_CAR);
    Key('Z', 1);
    Tick();
    EXPECT_EQ(gCameraChoice.playerView[0], VIEW_REAR);
    Key('C', 1); // no view change while looking back
    Tick();
    EXPECT_EQ(gCameraChoice.playerView[0], VIEW_REAR);
    Key('C', 0);
    // Cleared while still looking back, so the 1 expected below can come only from the return to
    // the in-car view.
    SetCockpitLast(0);
    Key('Z', 0);
    Tick();
    EXPECT_EQ(gCameraChoice.playerView[0], VIEW_IN_CAR);
    EXPECT_EQ(gSceneDraw.cockpitLast, 1);

    // On a digital stick's down direction, looking back waits for the stick to be centred.
    UseJoystick(0);
    // Binding works this flag out, so it is right before the first poll of the stick.
    EXPECT_EQ(gPlayerControls.rearNeedsCentre[0], 1);
    SetPlayerView(0, VIEW_CHASE);
    // Down and hard left together keep the chase view. With x back at 0x8000 and y unchanged, the
    // next position does look back.
    PlatformTestSetJoystickPosition(0, 0, 65535, 0);
    Tick();
    EXPECT_EQ(gCameraChoice.playerView[0], VIEW_CHASE);
    PlatformTestSetJoystickPosition(0, 0x8000, 65535, 0);
    Tick();
    EXPECT_EQ(gCameraChoice.playerView[0], VIEW_REAR);
    // Read as analogue the stick needs no centring.
    UseJoystick(1);
    EXPECT_EQ(gPlayerControls.rearNeedsCentre[0], 0);
}

// The horn needs the lights at 4, except in a qualifying session, where 3 will do. Two ticks with
// the key held must start it once, and the release stops it only if it had started.
TEST_F(PlayerControls, HornSoundsWhileHeldOnceTheLightsHaveGone) {
    struct Case {
        int16_t phase, lights;
        int32_t qualifying;
        int plays;
    };
    const Case kCases[] = {
        {RACE_ON, 4, 0, 1},
        {RACE_ON, 3, 0, 0},
        {RACE_ON, 3, 1, 1},
        {TRAFFIC_LIGHTS, 2, 0, 0},
    };
    for (const Case& c : kCases) {
        gpGameInfo->ChampInfo.nState = c.phase;
        SetTrafficLightState(c.lights);
        SetQualifyingSession(c.qualifying);
        recorder.Clear();
        Key('1', 1);
        Tick();
        Tick();
        EXPECT_EQ(recorder.Count("PlayHorn"), c.plays) << &c - kCases;
        Key('1', 0);
        Tick();
        EXPECT_EQ(recorder.Count("StopHorn"), c.plays) << &c - kCases;
    }
    // The special vehicle's horn fires its gun instead.
    gpGameInfo->ChampInfo.nState = RACE_ON;
    SetTrafficLightState(4);
    gCarBody[0].nCarType = kSpecialHeavyCarType;
    // The slots are emptied first, so that a projectile in slot 0 can only be the one fired by
    // this press.
    ClearProjectiles();
    recorder.Clear();
    Key('1', 1);
    Tick();
    Key('1', 0);
    EXPECT_EQ(gWeaponSlots.projectiles[0].bInFlight, 1);
    EXPECT_EQ(recorder.Count("PlayHorn"), 0);
}

// A lockout blocks the menu, and one call of InRaceHotKeys takes one off it: 2 becomes 1, and in
// the results phase 1 becomes 0. Escape opens the menu while racing or at the lights, but not in a
// demonstration, the results or the race end.
TEST_F(PlayerControls, EscapeOpensThePauseMenuUnlessLockedOut) {
    struct Case {
        const char* what;
        int16_t phase;
        int32_t demo;
        int8_t lockout;
        int opens;
        int8_t lockoutAfter;
    };
    const Case kCases[] = {
        {"racing", RACE_ON, 0, 0, 1, 0},        {"locked out", RACE_ON, 0, 2, 0, 1},
        {"demonstration", RACE_ON, 1, 0, 0, 0}, {"lights", TRAFFIC_LIGHTS, 0, 0, 1, 0},
        {"results", SHOW_QUAL_RES, 0, 1, 0, 0}, {"race end", END_RACE, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        gpGameInfo->ChampInfo.nState = c.phase;
        SetDemoRace(c.demo);
        SetPauseLockout(c.lockout);
        SetRacePaused(0);
        recorder.Clear();
        Key(VK_ESCAPE, 1);
        UpdateKeySnapshot();
        InRaceHotKeys(2);
        Key(VK_ESCAPE, 0);
        // The hot key only leaves a request; the race is not paused until the request is applied
        // here.
        ApplyPauseRequest();
        EXPECT_EQ(recorder.Count("RequestPause"), c.opens) << c.what;
        EXPECT_EQ(GetRacePaused(), c.opens) << c.what;
        if (c.opens) {
            const RecordedCall* call = recorder.Last("RequestPause");
            // A fatal check, since the lines after it read through the pointer.
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->anArg[0], kPausePageMain);
            EXPECT_EQ(call->anArg[1], 2);
            EXPECT_EQ(call->anArg[2], 1);
        }
        EXPECT_EQ(gPlayerControls.pauseLockout, c.lockoutAfter) << c.what;
        // Takes in the release of Escape, so that the next case's key down is a fresh press.
        UpdateKeySnapshot();
    }
    // Between rounds the dialog reads the keys.
    SetDemoRace(0);
    gpGameInfo->ChampInfo.nState = ROUND_END;
    recorder.Clear();
    InRaceHotKeys(0);
    EXPECT_EQ(recorder.Count("ReadRaceDialogInput"), 1);
}

TEST_F(PlayerControls, LinkUpStatisticsKeys) {
    // Starts from a copy of the current hooks, so those not replaced below keep their behaviour.
    gCountingLink = LinkMessages();
    gCountingLink.StartLinkStats = [] { gLinkCalls[0]++; };
    gCountingLink.RaiseSendLevel = [] { gLinkCalls[1]++; };
    gCountingLink.LowerSendLevel = [] { gLinkCalls[2]++; };
    SetLinkMessageHooks(&gCountingLink);
    gpGameInfo->nGameMode = LINK_UP;
    struct Case {
        std::vector<int> keys;
        std::vector<int> calls;
    };
    // F11 and F12 are alternatives, and F11 wins when both are pressed. Num Lock is tested apart
    // from them, so it can act in the same call as F12.
    const Case kCases[] = {
        {{VK_NUMLOCK}, {1, 0, 0}},
        {{VK_F11}, {0, 1, 0}},
        {{VK_F12}, {0, 0, 1}},
        {{VK_F11, VK_F12}, {0, 1, 0}},
        {{VK_NUMLOCK, VK_F12}, {1, 0, 1}},
    };
    for (const Case& c : kCases) {
        for (int& n : gLinkCalls) n = 0;
        Keys(c.keys, 1);
        UpdateKeySnapshot();
        InRaceHotKeys(0);
        Keys(c.keys, 0);
        UpdateKeySnapshot();
        EXPECT_EQ(std::vector<int>(gLinkCalls, gLinkCalls + 3), c.calls) << c.keys.size();
    }
    // A remote row's car takes what its peer sent, and nothing of this machine's devices.
    gCountingLink.LoadCarControls = [](uint32_t packed[2], int32_t row) {
        gLinkCalls[3]++;
        packed[0] = uint32_t(row);
    };
    // Set after the hooks were installed and not installed again: the calls go through the stored
    // pointer, so changes to gCountingLink take effect at once.
    gCountingLink.UnpackCarControls = [](int32_t car, const uint32_t packed[2]) {
        gLinkCalls[4]++;
        gCarDrivetrain[car].Accel = int32_t(packed[0]) << 16;
    };
    for (int& n : gLinkCalls) n = 0;
    // Row 5 is not a local player and drives car 9. The load hook writes the row number into the
    // first word and the unpack hook shifts it up by 16, so an Accel of 5 << 16 proves that both
    // the row and the car were passed on correctly.
    SetPlayerCar(5, 9);
    SetLaunchGrip(0, -5242);
    // Return is held and a launch grip is set for player 0, so the checks below would notice if
    // the remote row read this machine's keys or wore the grip.
    Key(VK_RETURN, 1);
    UpdateKeySnapshot();
    // Called directly and not through Tick, which would poll the local devices first.
    ApplyPlayerInput(&gCarDrivetrain[9], 5);
    EXPECT_EQ(gCarDrivetrain[9].Accel, 5 << 16);
    EXPECT_EQ(gLinkCalls[3], 1);
    EXPECT_EQ(gLinkCalls[4], 1);
    EXPECT_EQ(gPlayerControls.skipPressed, 0);
    EXPECT_EQ(gRace.launchGrip[0], -5242);
    Key(VK_RETURN, 0);

    // Outside link-up the keys do nothing.
    gpGameInfo->nGameMode = SINGLE_RACE;
    for (int& n : gLinkCalls) n = 0;
    Key(VK_F11, 1);
    UpdateKeySnapshot();
    InRaceHotKeys(0);
    EXPECT_EQ(gLinkCalls[1], 0);
}

TEST_F(PlayerControls, BindingAndButtonTests) {
    // A second device adds its own masks; -1 tests every device.
    GameInfo* info = gpGameInfo;
    info->aControlConfig[0].nSecondaryDevice = 1; // keypad set
    // The keypad's 8 is the fifth key of its set, bit 4, hence 0x10. Tick polls the second device
    // and rebinds the row, so writing to the row is enough.
    info->aControlConfig[0].anSecondaryMask[ACTION_ACCELERATE] = 0x10;
    Key(VK_NUMPAD8, 1);
    Tick();
    EXPECT_EQ(TestSecondButtonsHeld(0x1F, 0), 0x10u);
    EXPECT_EQ(TestPlayerButtonsHeld(0x1F, 0), 0u);
    EXPECT_NE(TestPlayerActionHeld(ACTION_ACCELERATE, 0), 0u);
    EXPECT_EQ(gCarDrivetrain[0].Accel, FIXED_ONE);
    EXPECT_EQ(TestPlayerButtonsHeld(0x10, -1), 0x10u);
    EXPECT_EQ(TestPlayerButtonsPressed(0x10, -1), 0x10u);
    EXPECT_EQ(TestPlayerActionHeld(ACTION_ACCELERATE, 4), 0u);
    // An action index one past the last must answer 0, as must the unused index 7 below.
    EXPECT_EQ(TestPlayerActionHeld(kControlActions, 0), 0u);
    EXPECT_EQ(TestPlayerButtonsHeld(0x10, 7), 0u);
    Key(VK_NUMPAD8, 0);

    // A link-up race binds only its local row; a computer driver's return restores the kinds.
    info->nGameMode = LINK_UP;
    // The row's config is cleared first, so finding it still null after the call shows that
    // binding left the row alone.
    ClearPlayerConfig(1);
    BindPlayerDevices(1);
    EXPECT_EQ(gPlayerControls.playerConfig[1], nullptr);
    info->nGameMode = SINGLE_RACE;
    // Binding saves the car's present gearbox in the driver record, so it has to be set before the
    // call.
    gCarDrivetrain[0].nGearbox = GEARBOX_MANUAL;
    BindPlayerDevices(0);
    EXPECT_EQ(gDriverRecord[0].nSavedGearbox, GEARBOX_MANUAL);
    EXPECT_EQ(gCarBody[0].nFeedbackSlot, -1);
    EXPECT_EQ(gPlayerControls.rearNeedsCentre[0], 0);
    // A pad that plays effects gives the car its force-feedback slot.
    UseJoystick(1, 1);
    EXPECT_EQ(gCarBody[0].nFeedbackSlot, 0);
    ReleaseForceFeedback();
}

// Row 1 falls back to entry 1, the keyboard of its own number, with that set's default key and
// mask in place of the joystick's. Its second device is gone too and becomes -1. Row 0 still has
// its device, so its redefined key must survive.
TEST_F(PlayerControls, AGoneDeviceFallsBackToItsKeyboard) {
    GameInfo* info = gpGameInfo;
    info->nLocalPlayers = 2;
    ControlConfig& row = info->aControlConfig[1];
    row.nDevice = 9; // a joystick that is not there any more
    row.nSecondaryDevice = 6;
    row.anKey[ACTION_ACCELERATE] = 'W';
    row.anButtonMask[ACTION_ACCELERATE] = 0x4000;
    info->aControlConfig[0].anKey[ACTION_ACCELERATE] = 'Q'; // kept: its keyboard is there
    BindRaceControls();
    EXPECT_EQ(row.nDevice, 1);
    EXPECT_EQ(row.bAnalogueJoystick, 1);
    EXPECT_EQ(row.nSecondaryDevice, -1);
    EXPECT_EQ(row.anKey[ACTION_ACCELERATE], VK_NUMPAD8);
    EXPECT_EQ(row.anButtonMask[ACTION_ACCELERATE], 0x10);
    // The control table has to agree with the row: index 4 holds the key whose bit is the mask
    // 0x10.
    EXPECT_EQ(GetControlEntry(1)->abyKeys[4], VK_NUMPAD8);
    EXPECT_EQ(info->aControlConfig[0].anKey[ACTION_ACCELERATE], 'Q');
}

} // namespace
