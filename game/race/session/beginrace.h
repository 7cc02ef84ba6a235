// The one reset of a race: every race module's own reset, in one list, then the detail limits by the
// settings and the presentation's own list (its BeginRace hook), run by the race loader right after it
// wipes the race heap, so that a race starts alike however many ran before it in the process.
// It also pushes the race heap's clean-up, which forgets every pointer into the heap and turns the race
// scene off when the heap is released.
#pragma once
#include <cstdint>

void BeginRace();
// Nulls every pointer the race keeps into its heap (car nodes, car models and roots, damage's part
// nodes, the scene's race entries) and turns the race scene off; 1, as a clean-up returns.
int32_t ForgetRaceHeap();
