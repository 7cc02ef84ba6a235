// Test controls of the race cameras: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/presentation/cameras/racecameras.h"

// The circuit's load places the TV cameras; a test that stages its own puts them here.
void SetTvCameras(const TvCameras& cameras);
