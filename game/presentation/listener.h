// The sound listener: where each local player hears the race from, how loud and where to the side
// a sound at a point of the track is for them.
#pragma once
#include <cstdint>

constexpr int32_t kListenerAxisLimit = 80 << 16; // 80.0: the farthest axis difference counted

// dx*dx + dz*dz in 16.16 with each absolute axis difference first limited to 80.0; height is ignored.
int32_t GroundDistanceSquared(const int32_t* a, const int32_t* b);
