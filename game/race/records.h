// Lap records and high scores.
#pragma once
#include <cstdint>

// The car's last lap offered to the circuit's lap record.
void UpdateLapRecord(int32_t car);
