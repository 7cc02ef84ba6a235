// Presentation of the primary surface: each presented frame is turned into red, green and blue,
// kept in memory, written as PNG when PLATFORM_SHOTS asks for it, shown by the host backend and
// counted by the platform core.
#pragma once
#include "platform/ddraw.h"

void PresentSurface(IDirectDrawSurface* front);
void ResetPresentation();
// The window shows the last frame again when the hardware palette changed since (fades change only
// the palette); neither counted nor written as a shot.
void RefreshShownFrame();
