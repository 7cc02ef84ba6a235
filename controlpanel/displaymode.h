// The current display mode: gDisplayMode read again from Windows' display settings with the
// driver's refresh rates, its depth and width classes, and the two problem boxes when the
// settings cannot be read (never while the module's loader runs).
#pragma once
#include <cstdint>

#include "controlpanel/pagestate.h"

void QueryDisplayMode();
int ClassifyDepth(int32_t bitsPerPixel);
int ClassifyWidth(int32_t width);
// While set, QueryDisplayMode shows no boxes: the loader is not the place for a dialog.
void SetLoaderBusy(int busy);
