// Player controls in a race: each local player's devices and the in-race hot keys.
#pragma once
#include <cstdint>

struct CarDrivetrain;

extern int8_t gPauseLockout;   // ticks during which Escape opens no pause menu
extern int32_t gLaunchGrip[4]; // per local player, 16.16: the start-launch bonus or penalty

// Refreshes player p's configuration row and devices from the game state; every frame.
void RebindPlayerDevices(int32_t p);
// Pause, camera and link-up keys of a controller.
void InRaceHotKeys(int32_t controller);
// The player row's devices bound to the car it drives.
void BindPlayerDevices(int32_t car, int32_t row);
// Player p's devices into the car's inputs, once per tick for each human-driven car.
void ApplyPlayerInput(CarDrivetrain* drivetrain, int32_t p);
// 1 when the player asks to skip.
int32_t CheckSkipInput();
