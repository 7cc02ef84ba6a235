// The best-lap ghost of time trials: its lap loaded at the race load and started with the race.
#pragma once
#include <cstdint>

void LoadGhostLap();
void StartGhostLap();
// The make of the ghost's car and its driver's name.
int32_t GetGhostCar();
const char* GetGhostDriverName();
// Once per frame in a time trial: records the player's lap and plays the ghost's.
void UpdateGhostLap();
// A lap of the time trial ended in lapMs.
void OnGhostLapCompleted(uint32_t lapMs);
// The timing starts at the line: recording and playing begin.
void RestartGhostLap();
// Car 0's best lap shows the stored best time.
void ShowStoredBestTime();
