// Car simulation states: how fully each car is simulated. FULL cars run the multi-pass physics, RED
// cars (computer cars driving quietly on their wheels) the reduced step; a computer car stuck on its
// roof or side is settled as a wreck and removed once no viewport sees it. The states are assigned
// when qualifying or a race starts and change every tick, keeping at most fullCarLimit cars near
// player 0 FULL besides every human's car.
#pragma once
#include <cstdint>

// Set by each race's assignment and every tick's update; nothing resets them in between.
struct SimStateCounts {
    int16_t fullCarLimit = 0; // 4
    int16_t fullCarCount = 0; // counted by the last UpdateCarSimStates
};
extern const SimStateCounts& gSimStateCounts;

void AssignCarSimStates();
// Once per race tick before the cars' controls; only with fewer than two local players.
void UpdateCarSimStates();
void PromoteRedCars();
// The after-step work of one car by its state, after the physics and the car-to-car collisions.
void UpdateCarByState(int32_t car);
// For the viewport being drawn (0-3): which crashed cars it sees.
void MarkVisibleCrashedCars(int32_t viewport);
