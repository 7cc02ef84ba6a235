#include "game/race/controlfilter.h"

// Not built yet: controls are not filtered, so there is no feel to set up; the inputs change nothing
// and the steering angle, torques and gear stay as they are.
void InitSteeringFeel() {}
void FilterCarControls(CarDrivetrain*, CarBody*) {}
