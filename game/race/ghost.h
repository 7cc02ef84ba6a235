// The best-lap ghost of time trials.
#pragma once
#include <cstdint>

// Once per frame in a time trial: records the player's lap and plays the ghost's.
void UpdateGhostLap();
// A lap of the time trial ended in lapMs.
void OnGhostLapCompleted(uint32_t lapMs);
// The timing starts at the line: recording and playing begin.
void RestartGhostLap();
// Car 0's best lap shows the stored best time.
void ShowStoredBestTime();
