// Player controls in a race: each local player's devices bound from the player's control settings,
// their raw inputs written into the car once a tick (launch grip, throttle, brake, steering, gears),
// the in-race buttons (views, look-back, horn, skip) and the hot keys. Tests of a player's buttons
// answer 0 for a player without a bound device. Filtering the raw inputs is the control filter's.
#pragma once
#include <cstdint>

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"

struct CarDrivetrain;

// Actions in the order of a ControlConfig row's masks and keys.
enum PlayerAction : int32_t {
    ACTION_ACCELERATE = 0,
    ACTION_BRAKE = 1,
    ACTION_STEER_LEFT = 2,
    ACTION_STEER_RIGHT = 3,
    ACTION_GEAR_UP = 4,
    ACTION_GEAR_DOWN = 5,
    ACTION_LOOK_BACK = 6,
    ACTION_CHANGE_VIEW = 7,
    ACTION_HORN = 8,
};

constexpr int32_t kLaunchGripStep = 115;    // per tick towards 0
constexpr int32_t kSkipButton = 0x10;       // held on the primary device, like Enter
constexpr int32_t kAirborneViewCheat = 16;  // abCheat: the view button reaches the airborne camera
constexpr int32_t kTvCameraViewCheat = 13;  // abCheat: ... or the trackside TV cameras
constexpr int32_t kSpecialHeavyCarType = 8; // no cockpit or mirror view; the horn fires its gun

// The players' devices and in-race buttons between ticks; no race's load resets them.
struct PlayerControlShared {
    ControlConfig* playerConfig[kPlayerRows]{};
    ControlEntry* playerDevice[kPlayerRows]{};
    ControlEntry* playerSecondDevice[kPlayerRows]{}; // null when there is none
    int32_t rearNeedsCentre[kPlayerRows]{};          // look-back sits on a digital stick direction
    int32_t skipPressed{};                           // the skip button went down this tick
    int32_t skipLatch{};                             // it was down the tick before
    int8_t pauseLockout{};                           // ticks during which Escape opens no pause menu
    int32_t viewLens{};                              // 16.16, of the last view change
    int32_t splitProjection{};                       // the last view change scaled a two-player projection
};
extern const PlayerControlShared& gPlayerControls;
// The rows and views as a race's input leaves them: the skip button pressed this tick and held the
// tick before, player p looking back, the two-player projection scaled, player p's row unbound.
void SetSkipButton(int32_t pressed, int32_t held);
void SetRearView(int32_t p, int32_t on);
void ClearPlayerConfig(int32_t p);

// Escape opens no pause menu for this many ticks (the pause menu's resume and reset and race control's
// first line crossing set it).
void SetPauseLockout(int8_t ticks);

// The mask ANDed with the held / newly pressed bits of player p's primary (second) device; p = -1
// tests every device of the control table.
uint32_t TestPlayerButtonsHeld(uint32_t mask, int32_t p);
uint32_t TestPlayerButtonsPressed(uint32_t mask, int32_t p);
uint32_t TestSecondButtonsHeld(uint32_t mask, int32_t p);
uint32_t TestSecondButtonsPressed(uint32_t mask, int32_t p);
// The action's primary mask on the primary device, or its secondary mask on the second device.
uint32_t TestPlayerActionHeld(int32_t action, int32_t p);
uint32_t TestPlayerActionPressed(int32_t action, int32_t p);

// At track load for the player of a car: devices, force-feedback slot and the car's input kinds
// (kept in its driver record for the computer driver's return). A link-up race binds row 0 only.
void BindPlayerDevices(int32_t p);
// Refreshes player p's configuration row and devices only; every frame.
void RebindPlayerDevices(int32_t p);
void RebindFirstPlayer();
// Player p's devices into the car's inputs, once per tick for each human-driven car; a remote
// link-up row takes the inputs its peer sent.
void ApplyPlayerInput(CarDrivetrain* drivetrain, int32_t p);
// Escape opens the pause menu for the controller; the link-up statistics keys.
void InRaceHotKeys(int32_t controller);
// 1 when the player asks to skip (speech is stopped then).
int32_t CheckSkipInput();
