// The race's effects service: the table of the flyer, weather, effect-pass and flying-part calls the
// race makes, registered at start-up.
#pragma once

void RegisterEffectService();
