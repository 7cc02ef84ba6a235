// The race frame: loads a race on its first call and runs one frame of it on every call.
#pragma once
#include <cstdint>

int32_t RunRaceFrame();
