#include "game/race/props.h"

// Not built yet: there are no props on the track.
void StepTrackObjects() {}
void CollideCarWithProps(CarBody*, int32_t) {}
