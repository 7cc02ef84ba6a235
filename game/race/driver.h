// The computer drivers' decisions. Today the braking-distance table the decisions read.
#pragma once
#include <cstdint>

constexpr int32_t kBrakingEntries = 237; // whole speeds 0-236

// 16.16 distances to stop from each whole speed, piecewise linear through six knots.
extern int32_t gBrakingTable[kBrakingEntries];

void BuildBrakingTable();
