#include "game/race/controlfilter.h"

// Not built yet: controls are not filtered, so there is no feel to set up and no reduction to apply.
void InitSteeringFeel() {}
void ApplyAutoGearboxReduction(int32_t) {}
