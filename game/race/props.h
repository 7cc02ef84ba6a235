// Trackside objects: tumbling, tipping, knockable and animated props.
#pragma once
#include <cstdint>

struct CarBody;

// One tick of every tumbling, tipping, knockable and animated prop, each list last to first.
void StepTrackObjects();
// Contacts of the first carCount cars with the tumbling, tipping and knockable props.
void CollideCarWithProps(CarBody* cars, int32_t carCount);
