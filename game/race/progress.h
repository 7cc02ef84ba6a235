// Race progress: each car's place on the circuit, lap crossings and road order, and the hand-over
// of a car between its human player and its computer driver.
#pragma once
#include <cstdint>

extern uint8_t gPitExitMsgTicks; // the pit-exit notice

// One tick for all cars.
void UpdateRaceProgress();
// The computer driver takes the car; a human's input kinds and gearbox are saved for its return.
void GiveCarToComputer(int32_t car);
// A car with a player row goes back to its player with the saved input kinds and gearbox.
void GiveCarToPlayer(int32_t car);
