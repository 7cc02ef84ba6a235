/*
 * Turns the local players' bound devices into raw car inputs and handles the buttons that act
 * outside the car, such as views, look-back, horn and skip. Binding comes first: a player's
 * configuration row and device pointers sit in one static state, and until the row is set the
 * action tests answer 0. ApplyPlayerInput then runs the readers in a fixed order for one car,
 * while a remote link-up row is unpacked from its message instead. The skip press it stores is
 * read later by CheckSkipInput, and the pause lockout is counted down by InRaceHotKeys.
 */
#include "game/race/field/playercontrols.h"

#include "game/engine/display/displayenum.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/sound/sound.h"
#include "game/race/field/blasts.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/progress.h"
#include "game/race/car/viewhooks.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/field/testing.h"

namespace {
// The players' controls and views between ticks; no race's load resets them.
struct PlayerControlState {
    // The part other files may read, through gPlayerControls; writes from outside go through the
    // setters below.
    PlayerControlShared shared;
    // 1 from PlayHorn until StopHorn, so a held button starts the sound once.
    int32_t hornOn[kPlayerRows]{};
    // 1 while looking back; it blocks view changes, which keeps savedView valid until the button
    // is released.
    int16_t rearView[kPlayerRows]{};
    int16_t savedView[kPlayerRows]{}; // the view to return to after looking back
};
PlayerControlState s;
} // namespace
// A const view bound at compile time, so it can be used even during another file's static
// initialisation.
constinit const PlayerControlShared& gPlayerControls = s.shared;

namespace {

constexpr int32_t kEnterKey = 13;
constexpr int32_t kEscapeKey = 27;
constexpr int32_t kF5Key = 116;
constexpr int32_t kF11Key = 122;
constexpr int32_t kF12Key = 123;
constexpr int32_t kNumLockKey = 144;
constexpr int32_t kLensNear = 0xA3D7;     // 0.64: chase and high chase with one player
constexpr int32_t kLensFar = 0xB333;      // 0.7: the other views with one player
constexpr int32_t kLensSplit = 0x10000;   // 1.0: several players side by side
constexpr int32_t kLensStacked = 0x1383A; // 1.22: several players one above the other
constexpr int32_t kNearDistance = 0x4000; // 0.25
// 1.0 in 16.16, compared with the phase timer in CheckSkipInput.
constexpr int32_t kSkipAfterSeconds = 0x10000;

bool IsPlayer(int32_t p) {
    return p >= 0 && p < kPlayerRows;
}

bool IsLinkUp() {
    return gpGameInfo->nGameMode == LINK_UP;
}

int32_t LocalPlayers() {
    return gpGameInfo->nLocalPlayers;
}

bool IsAnalogueKind(int32_t kind) {
    return kind == CONTROL_ANALOGUE_JOYSTICK || kind == CONTROL_ANALOGUE_OTHER;
}

bool Held(int32_t action, int32_t p) {
    return TestPlayerActionHeld(action, p) != 0;
}

bool Pressed(int32_t action, int32_t p) {
    return TestPlayerActionPressed(action, p) != 0;
}

// An unbound device reads as no buttons, so callers need no null check of their own.
uint32_t DeviceBits(const ControlEntry* device, uint32_t mask, bool pressed) {
    if (!device) return 0;
    return mask & (pressed ? device->dwPressed : device->dwHeld);
}

// The same action may sit on two devices, each with its own mask; either one triggers it. An
// unbound row, an unknown action or p = -1 gives 0, unlike the button tests below, where -1 means
// every device.
uint32_t ActionBits(int32_t action, int32_t p, bool pressed) {
    if (!IsPlayer(p) || action < 0 || action >= kControlActions || !s.shared.playerConfig[p]) return 0;
    const ControlConfig& row = *s.shared.playerConfig[p];
    return DeviceBits(s.shared.playerDevice[p], uint32_t(row.anButtonMask[action]), pressed) |
           DeviceBits(s.shared.playerSecondDevice[p], uint32_t(row.anSecondaryMask[action]), pressed);
}

// Recovers the car's row from its address in gCarDrivetrain; -1 when the pointer lies outside the
// table.
int32_t CarOf(const CarDrivetrain* drivetrain) {
    const ptrdiff_t car = drivetrain - gCarDrivetrain;
    return car >= 0 && car < kCarRows ? int32_t(car) : -1;
}

// The analogue readings of a device read as analogue; others read as centred.
void AnalogueReading(const ControlEntry* device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (!device || !IsAnalogueKind(device->nKind)) return;
    *x = device->analogue.nX;
    *y = device->analogue.nY;
}

// The launch bonus or penalty wears off a step a tick; at 0 the player's own grip returns.
void DecayLaunchGrip(int32_t car, int32_t p) {
    // Works from either side of 0. With a step of 115, a bonus of 200 becomes 85, and the next
    // step would give -30, so the grip is cleared and the player's normal grip restored instead of
    // overshooting.
    const int32_t grip = gRace.launchGrip[p];
    if (grip == 0) return;
    const int32_t next = grip < 0 ? grip + kLaunchGripStep : grip - kLaunchGripStep;
    if ((grip < 0 && next >= 0) || (grip > 0 && next <= 0)) {
        SetLaunchGrip(p, 0);
        ResetPlayerGrip(car);
        return;
    }
    SetLaunchGrip(p, next);
    ApplyCarGrip(&gCarDrivetrain[car], next);
}

// One stick axis carries both pedals: y = -0x8000 gives Accel 0x8000 and no brake, y = 0x8000 the
// reverse. Each pedal follows its own kind, so an analogue throttle can go with a brake on a
// button.
void ReadPedals(CarDrivetrain& d, int32_t p, int32_t y) {
    if (d.Power == DIGITAL)
        d.Accel = Held(ACTION_ACCELERATE, p) ? FIXED_ONE : 0;
    else
        d.Accel = y <= 0 ? -y : 0;
    if (d.BrakeKind == DIGITAL)
        d.Brake = Held(ACTION_BRAKE, p) ? FIXED_ONE : 0;
    else
        d.Brake = y > 0 ? y : 0;
}

// A mirrored or upside-down picture swaps the steering, so the car turns the way the screen shows.
void ReadSteering(CarDrivetrain& d, int32_t p, int32_t x) {
    const GameInfo& info = *gpGameInfo;
    // With both flips on, the two swaps cancel and the steering stays as it is.
    const bool swapped = info.bMirrorView != info.bUpsideDownView;
    if (d.Steering == DIGITAL) {
        d.Left = d.Right = 0;
        // The action is swapped and not the result, so d.Left still means the car's own left. When
        // both directions are held, the first one tested wins.
        const int32_t first = swapped ? ACTION_STEER_RIGHT : ACTION_STEER_LEFT;
        const int32_t second = swapped ? ACTION_STEER_LEFT : ACTION_STEER_RIGHT;
        if (Held(first, p))
            d.Left = FIXED_ONE;
        else if (Held(second, p))
            d.Right = FIXED_ONE;
        return;
    }
    // Analogue steering is stored as zero or a negative amount on one side: x = -0x4000 gives
    // Right = -0x4000, and x = 0x4000 gives Left = -0x4000. A swapped picture turns that sign
    // round below, while digital steering stores a positive FIXED_ONE.
    if (x < 0) {
        d.Left = 0;
        d.Right = x;
    } else {
        d.Left = -x;
        d.Right = 0;
    }
    if (swapped) {
        d.Left = -d.Left;
        d.Right = -d.Right;
    }
}

// Uses presses, not holds, so one push asks for one gear. When both buttons go down in the same
// tick, the change down wins because it is written last.
void ReadGears(CarDrivetrain& d, int32_t p) {
    d.nGearInput = 0;
    if (Pressed(ACTION_GEAR_UP, p)) d.nGearInput = 1;
    if (Pressed(ACTION_GEAR_DOWN, p)) d.nGearInput = -1;
}

// A held skip button asks only on its first tick.
void ReadSkip(int32_t p) {
    const ControlEntry* device = s.shared.playerDevice[p];
    // Either the Enter key or the skip button of the player's primary device counts; the latch
    // keeps this tick's state for the next comparison.
    const int32_t down = TestKey(kEnterKey, KEY_PRESSED) || (device && (device->dwHeld & kSkipButton));
    s.shared.skipPressed = down && !s.shared.skipLatch;
    s.shared.skipLatch = down;
}

// Answers 1 for a lone player's cockpit view, unless HasZBufferlessHsr says otherwise.
int32_t CockpitLastFor(bool cockpitView) {
    return cockpitView && LocalPlayers() == 1 && !HasZBufferlessHsr() ? 1 : 0;
}

// The lens and projection of the views after a view change, and the split of two players.
void SetViewProjection(int32_t view) {
    const GameInfo& info = *gpGameInfo;
    if (LocalPlayers() == 1)
        s.shared.viewLens = view == VIEW_CHASE || view == VIEW_HIGH_CHASE ? kLensNear : kLensFar;
    else
        s.shared.viewLens = info.nSplitLayout == 1 ? kLensStacked : kLensSplit;
    // The lens must be chosen before this call, and the two-player scaling below comes after it
    // because it adjusts the projection set here.
    SetProjection(s.shared.viewLens, kNearDistance, 0, GetRaceDetailLimits().nFarDistance, info.bMirrorView,
                  info.bUpsideDownView);
    if (LocalPlayers() == 2) {
        // Layout 0 halves the second scale factor, any other layout the first, so each half-screen
        // picture keeps its proportions.
        if (info.nSplitLayout == 0)
            ScaleProjection(FIXED_ONE, FIXED_ONE / 2);
        else
            ScaleProjection(FIXED_ONE / 2, FIXED_ONE);
        // Nothing in this function puts the flag back to 0; that takes a call of
        // SetSplitProjection.
        s.shared.splitProjection = 1;
    }
    ForceFullSceneMark();
}

// Steps to the next view and wraps after the bonnet view. What follows the bonnet view depends on
// the player count and the cheats: chase with several players, otherwise the airborne camera, the
// TV cameras or the in-car view, in that order of preference.
void ChangeView(int32_t car, int32_t p) {
    const ViewServiceHooks& hooks = ViewService();
    const GameInfo& info = *gpGameInfo;
    int32_t view = hooks.GetPlayerView(p) + 1;
    // Cleared on every change, so the TV cameras stay on only if the cheat branch below selects
    // them again.
    hooks.SetTvCameraMode(0);
    // This vehicle has no cockpit or mirror view, so a step that lands on one goes to the chase
    // view.
    if (gCarBody[car].nCarType == kSpecialHeavyCarType && (view == VIEW_IN_CAR || view == VIEW_REAR))
        view = VIEW_CHASE;
    SetCockpitLast(CockpitLastFor(view == VIEW_REAR)); // past the bonnet view comes the in-car view
    SetViewProjection(view);
    if (view > VIEW_BONNET) {
        if (LocalPlayers() >= 2) {
            view = VIEW_CHASE;
        } else if (info.abCheat[kAirborneViewCheat]) {
            view = VIEW_AIRBORNE;
        } else if (info.abCheat[kTvCameraViewCheat]) {
            // The TV cameras share the airborne view's number; the mode set next is what tells
            // them apart.
            view = VIEW_AIRBORNE;
            hooks.SetTvCameraMode(1);
        } else {
            view = VIEW_IN_CAR;
        }
    }
    hooks.SetPlayerView(p, int16_t(view));
}

// Looking back holds the rear view while the button is down; a digital stick's look-back direction
// counts only with the stick centred, so a diagonal does not look back.
void LookBack(int32_t p) {
    const ViewServiceHooks& hooks = ViewService();
    const bool held = Held(ACTION_LOOK_BACK, p);
    if (held && !s.rearView[p]) {
        const bool steering = Held(ACTION_STEER_LEFT, p) || Held(ACTION_STEER_RIGHT, p);
        // Returns before anything is saved, so the test repeats each tick and the rear view starts
        // once the stick is centred with the button still down. After that, steering does not end
        // it.
        if (steering && s.shared.rearNeedsCentre[p]) return;
        ForceFullSceneMark();
        s.rearView[p] = 1;
        s.savedView[p] = hooks.GetPlayerView(p);
        hooks.SetPlayerView(p, VIEW_REAR);
    } else if (!held && s.rearView[p]) {
        ForceFullSceneMark();
        s.rearView[p] = 0;
        hooks.SetPlayerView(p, s.savedView[p]);
        // The cockpit drawing order has to follow the view being restored, not the rear view just
        // left.
        SetCockpitLast(CockpitLastFor(s.savedView[p] == VIEW_IN_CAR));
    }
}

void ReadViews(int32_t car, int32_t p) {
    const GameInfo& info = *gpGameInfo;
    // Barred while looking back, since the release would overwrite the new view with the saved
    // one.
    if (Pressed(ACTION_CHANGE_VIEW, p) && !s.rearView[p]) ChangeView(car, p);
    if (TestKey(kF5Key, KEY_PRESSED) && info.abCheat[kTvCameraViewCheat]) {
        ForceFullSceneMark();
        const ViewServiceHooks& hooks = ViewService();
        // The toggle works for a single player; with a split screen the key just marks the scene
        // for a full redraw.
        if (LocalPlayers() == 1) hooks.SetTvCameraMode(hooks.GetTvCameraMode() ? 0 : 1);
    }
    // Runs after the view change, so a look back begun in the same tick saves the new view.
    LookBack(p);
}

// The horn sounds while held once the start lights have gone; the special vehicle fires instead.
void ReadHorn(int32_t car, int32_t p) {
    const SoundServiceHooks& hooks = SoundService();
    const bool held = Held(ACTION_HORN, p);
    // The release is handled before the phase tests, so a horn still sounding when the race phase
    // ends can be stopped.
    if (!held && s.hornOn[p]) {
        s.hornOn[p] = 0;
        hooks.StopHorn(p);
    }
    if (!held || gpGameInfo->ChampInfo.nState != RACE_ON) return;
    // In a race the horn stays silent while the lights are in state 3; a qualifying session skips
    // this test.
    if (!gRace.qualifyingSession && GetTrafficLightState() == 3) return;
    if (gCarBody[car].nCarType == kSpecialHeavyCarType) {
        // hornOn is not set here, so FireProjectile is asked again on every tick the button is
        // held.
        FireProjectile(p, 1);
    } else if (!s.hornOn[p]) {
        hooks.PlayHorn(p);
        s.hornOn[p] = 1;
    }
}

} // namespace

// The four button tests differ in the device they read and in held against pressed. A row outside
// the player table answers 0, except -1, which takes the whole control table.
uint32_t TestPlayerButtonsHeld(uint32_t mask, int32_t p) {
    if (p == -1) return mask & GetAllControlsHeld();
    return IsPlayer(p) ? DeviceBits(s.shared.playerDevice[p], mask, false) : 0;
}

uint32_t TestPlayerButtonsPressed(uint32_t mask, int32_t p) {
    if (p == -1) return mask & GetAllControlsPressed();
    return IsPlayer(p) ? DeviceBits(s.shared.playerDevice[p], mask, true) : 0;
}

uint32_t TestSecondButtonsHeld(uint32_t mask, int32_t p) {
    if (p == -1) return mask & GetAllControlsHeld();
    return IsPlayer(p) ? DeviceBits(s.shared.playerSecondDevice[p], mask, false) : 0;
}

uint32_t TestSecondButtonsPressed(uint32_t mask, int32_t p) {
    if (p == -1) return mask & GetAllControlsPressed();
    return IsPlayer(p) ? DeviceBits(s.shared.playerSecondDevice[p], mask, true) : 0;
}

uint32_t TestPlayerActionHeld(int32_t action, int32_t p) {
    return ActionBits(action, p, false);
}

uint32_t TestPlayerActionPressed(int32_t action, int32_t p) {
    return ActionBits(action, p, true);
}

// Points straight at the settings row in gpGameInfo, so changed masks count at once, while a
// changed device number needs another call. The car's input kinds are left alone;
// BindPlayerDevices sets those.
void RebindPlayerDevices(int32_t p) {
    if (!IsPlayer(p)) return;
    ControlConfig& row = gpGameInfo->aControlConfig[p];
    s.shared.playerConfig[p] = &row;
    s.shared.playerDevice[p] = GetControlEntry(row.nDevice);
    s.shared.playerSecondDevice[p] =
        row.nSecondaryDevice == -1 ? nullptr : GetControlEntry(row.nSecondaryDevice);
}

void RebindFirstPlayer() {
    RebindPlayerDevices(0);
}

// With the row gone, the player's action tests answer 0 until the next rebind; the device pointers
// stay.
void ClearPlayerConfig(int32_t p) {
    if (IsPlayer(p)) s.shared.playerConfig[p] = nullptr;
}

void SetSkipButton(int32_t pressed, int32_t held) {
    s.shared.skipPressed = pressed;
    s.shared.skipLatch = held;
}

// Changes the flag but not the view shown. After 0, a button still held starts a new look back,
// which saves whatever view is current then.
void SetRearView(int32_t p, int32_t on) {
    if (IsPlayer(p)) s.rearView[p] = static_cast<int16_t>(on);
}

void SetSplitProjection(int32_t scaled) {
    s.shared.splitProjection = scaled;
}

void BindPlayerDevices(int32_t p) {
    // In a link-up race the other rows belong to remote players, whose inputs come by message.
    if (IsLinkUp() && p != 0) return;
    if (!IsPlayer(p)) return;
    RebindPlayerDevices(p);
    const ControlConfig& row = *s.shared.playerConfig[p];
    const ControlEntry* device = s.shared.playerDevice[p];
    const int32_t car = gRace.playerCar[p];
    // The devices are already bound at this point, so a player without a car still has working
    // buttons.
    if (car < 0 || car >= kCarRows) return;
    CarBody& b = gCarBody[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    b.nFeedbackSlot = int8_t(FindForceFeedbackSlot(device ? device->nJoystickId : -1));
    // A digital device has no axis to read, so all three inputs fall back to buttons, whatever the
    // settings ask for.
    if (device && IsAnalogueKind(device->nKind)) {
        d.Steering = ANALOG;
        d.Power = row.bAnalogueAccelerate ? ANALOG : DIGITAL;
        d.BrakeKind = row.bAnalogueBrake ? ANALOG : DIGITAL;
    } else {
        d.Steering = d.Power = d.BrakeKind = DIGITAL;
    }
    DriverRecord& r = gDriverRecord[car];
    // Saved after the kinds are chosen, because GiveCarToPlayer restores exactly these when the
    // computer hands the car back.
    r.nSavedSteering = d.Steering;
    r.nSavedPower = d.Power;
    r.nSavedBrake = d.BrakeKind;
    r.nSavedGearbox = d.nGearbox;
    const int32_t lookBack = row.anButtonMask[ACTION_LOOK_BACK];
    // The mask must equal up or down exactly; look-back on another button needs no centred stick.
    s.shared.rearNeedsCentre[p] =
        (lookBack == CTRL_UP || lookBack == CTRL_DOWN) && device && device->nKind == CONTROL_DIGITAL_JOYSTICK;
    s.hornOn[p] = 0;
}

// Writes one tick of input into the car. The pointer must lie in gCarDrivetrain, since the car's
// row is worked out from it; a bad pointer or row leaves everything unchanged.
void ApplyPlayerInput(CarDrivetrain* drivetrain, int32_t p) {
    if (!drivetrain) return;
    if (IsLinkUp() && p != 0) {
        if (p < 0 || p >= kPlayerCarRows) return;
        const int32_t car = gRace.playerCar[p];
        if (car < 0 || car >= kCarRows) return;
        uint32_t packed[2] = {};
        // The controls are unpacked into the car that gRace.playerCar names for this row, not
        // through the pointer passed in.
        LinkMessages().LoadCarControls(packed, p);
        LinkMessages().UnpackCarControls(car, packed);
        return;
    }
    const int32_t car = CarOf(drivetrain);
    if (!IsPlayer(p) || car < 0) return;
    CarDrivetrain& d = *drivetrain;
    // The bonus is measured in ticks of racing, so a pause must not use it up.
    if (!GetRacePaused()) DecayLaunchGrip(car, p);
    s.shared.skipPressed = 0;
    int32_t x, y;
    AnalogueReading(s.shared.playerDevice[p], &x, &y);
    ReadPedals(d, p, y);
    ReadSteering(d, p, x);
    ReadGears(d, p);
    ReadSkip(p);
    const int16_t phase = gpGameInfo->ChampInfo.nState;
    // Views can change from the rolling start or the lights onwards; pedals, steering and gears
    // are read in every phase. The horn stays outside this test so that its release is seen.
    if (phase == ROLL_START || phase == RACE_ON || phase == TRAFFIC_LIGHTS) ReadViews(car, p);
    ReadHorn(car, p);
}

void InRaceHotKeys(int32_t controller) {
    const DialogServiceHooks& hooks = DialogService();
    // The result phases offer no pause menu, the round's end passes input to its dialog, and other
    // phases let Escape pause unless it is a demo race. The link-up keys below work in all of
    // them.
    switch (gpGameInfo->ChampInfo.nState) {
    case END_QUALIFY:
    case SHOW_QUAL_RES:
    case END_RACE:
    case SHOW_CHAMP_RES:
    case AFTER_RACE:
    case STAGE_RESULTS:
        break;
    case ROUND_END:
        hooks.ReadRaceDialogInput();
        break;
    default:
        if (!gRace.raceData.bDemoRace && TestKey(kEscapeKey, KEY_PRESSED) && s.shared.pauseLockout == 0) {
            hooks.RequestPause(kPausePageMain, controller, 1);
            return;
        }
        break;
    }
    // Counts down once a call: with a lockout of 2, Escape is ignored on two calls and works on
    // the third.
    if (s.shared.pauseLockout > 0) s.shared.pauseLockout = int8_t(s.shared.pauseLockout - 1);
    if (!IsLinkUp()) return;
    const LinkMessageHooks& link = LinkMessages();
    if (TestKey(kNumLockKey, KEY_PRESSED)) link.StartLinkStats();
    if (TestKey(kF11Key, KEY_PRESSED)) {
        link.RaiseSendLevel();
        return;
    }
    if (TestKey(kF12Key, KEY_PRESSED)) link.LowerSendLevel();
}

int32_t CheckSkipInput() {
    // Taken on every call, before the timer is looked at, and an answer of 1 skips at once without
    // the wait.
    const int32_t any = TakeAnyKeyPress();
    const int32_t waited = GetPhaseTimerSeconds(3);
    // The skip button needs more than 1.0 on the phase timer, so a press carried over from the
    // phase before does not skip this one. A negative reading counts as long enough.
    if ((s.shared.skipPressed && (waited > kSkipAfterSeconds || waited < 0)) || any == 1) {
        StopSpeechStreams();
        return 1;
    }
    return 0;
}

void SetPauseLockout(int8_t ticks) {
    s.shared.pauseLockout = ticks;
}
