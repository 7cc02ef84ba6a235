// The race tick: one step of the simulated world, run by the phase handlers that move cars, and the
// start lights it steps before the race.
#pragma once
#include <cstdint>

void RaceTick();
// first: the lights phase has just been entered.
void StepStartLights(int32_t first);

// The player row driving the car (gPlayerCar), or -1.
int32_t FindPlayerOfCar(int32_t car);
void ResetCatchUp();
void ResetRaceCounters();
// The catch-up rule of races with several local players or link-up: the grips of the cars behind.
void ApplyCatchUp();
