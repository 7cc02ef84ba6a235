// The best-lap ghost of time trials: its lap loaded at the race load and started with the race.
#pragma once
#include <cstdint>

void LoadGhostLap();
void StartGhostLap();
// The make of the ghost's car and its driver's name.
int32_t GetGhostCar();
const char* GetGhostDriverName();
