#include "game/engine/lines3d.h"

// The list is always empty until lines can be queued.
void DrawLines3D(CameraRecord*) {}
