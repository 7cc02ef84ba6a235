// The Direct3D set-up: on a freshly opened display, the renderer's device (hardware on the back
// buffer, else Ramp) with its Z buffer, the two texture formats, the two viewports, the default
// render states and the default projection; and its release.
#pragma once
#include <cstdint>

void InitRenderer3D();
int32_t ReleaseRenderer3D();
// The clean-up function of the set-up: every texture, every material slot, then the background
// material. Answers 1.
int32_t ReleaseTexturesAndMaterials();
