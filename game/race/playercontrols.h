// Player controls in a race: each local player's devices and the in-race hot keys.
#pragma once
#include <cstdint>

// Refreshes player p's configuration row and devices from the game state; every frame.
void RebindPlayerDevices(int32_t p);
// Pause, camera and link-up keys of a controller.
void InRaceHotKeys(int32_t controller);
// The player row's devices bound to the car it drives.
void BindPlayerDevices(int32_t car, int32_t row);
