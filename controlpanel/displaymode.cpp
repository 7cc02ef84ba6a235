#include "controlpanel/displaymode.h"

#include "controlpanel/escape.h"
#include "controlpanel/settings.h"

namespace {

constexpr UINT kDesktopProblemString = 1;
constexpr UINT kMonitorProblemString = 2;
bool gInQueryDisplayMode;
bool gLoaderBusy;

void ProblemBox(UINT stringId) {
    char text[256];
    LoadStringA(gModuleInstance, stringId, text, sizeof text);
    MessageBoxA(nullptr, text, gProductCaption, MB_OK | MB_ICONERROR);
}

} // namespace

void SetLoaderBusy(int busy) {
    gLoaderBusy = busy != 0;
}

int ClassifyDepth(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 4:
        return 0;
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 5;
    }
}

int ClassifyWidth(int32_t width) {
    switch (width) {
    case 640:
        return 0;
    case 800:
        return 1;
    case 1024:
        return 2;
    case 1152:
        return 3;
    case 1280:
        return 4;
    case 1600:
        return 5;
    default:
        return 6;
    }
}

// The hidden window runs this for every message, including those a box's own loop dispatches
// while it is open: such a nested call only refreshes the record and shows no further boxes.
void QueryDisplayMode() {
    bool nested = gInQueryDisplayMode;
    gInQueryDisplayMode = true;
    QueryRefreshRates();
    int read = ReadDisplaySettings(&gDisplayMode);
    gDisplayMode.nDepthClass = ClassifyDepth(gDisplayMode.nBitsPerPixel);
    gDisplayMode.nWidthClass = ClassifyWidth(gDisplayMode.nWidth);
    // No boxes while the module is being loaded: the loader is not the place for a dialog.
    if (!read && !nested && !gLoaderBusy) {
        ProblemBox(kDesktopProblemString);
        ProblemBox(kMonitorProblemString);
    }
    gInQueryDisplayMode = nested;
}
