#include "game/engine/core/cleanup.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/display/display.h"
#include "game/app/shell.h"
#include "game/engine/display/vgapalette.h"
#include "platform/win32.h"

namespace {

struct CleanupStack {
    std::array<CleanupFunction, kCleanupSlots> slots;
    int32_t count;
};
CleanupStack gCleanup;

constexpr int kWarningTextSize = 1024;

struct WarningColour {
    uint8_t index, red, green, blue;
};
// In the order they are written to the DAC.
constexpr WarningColour kWarningColours[] = {{0, 0, 0, 0},         {249, 250, 0, 0},     {7, 192, 192, 192},
                                             {247, 160, 160, 160}, {248, 128, 128, 128}, {251, 255, 255, 0},
                                             {255, 255, 255, 255}};

} // namespace

int32_t PushCleanup(CleanupFunction release, int32_t) {
    if (!release) return -1;
    for (int32_t i = 0; i < gCleanup.count; i++)
        if (gCleanup.slots[i] == release) return i;
    if (gCleanup.count >= kCleanupSlots) return -1;
    gCleanup.slots[gCleanup.count] = release;
    return gCleanup.count++;
}

void UnwindCleanups(int32_t level) {
    // A level of -1 (a push that failed) unwinds everything and never reads below slot 0.
    if (level < 0) level = 0;
    while (gCleanup.count > level) {
        gCleanup.count--;
        CleanupFunction release = gCleanup.slots[gCleanup.count];
        gCleanup.slots[gCleanup.count] = nullptr;
        char trace[32];
        std::snprintf(trace, sizeof trace, "Clean-up level %d\n", static_cast<int>(gCleanup.count));
        OutputDebugStringA(trace);
        release();
    }
}

void UnwindAllCleanups() {
    UnwindCleanups(0);
}

int32_t GetCleanupCount() {
    return gCleanup.count;
}

#ifdef BREVANOX_FATAL_HOOK
namespace {
FatalHook gFatalHook;
}
void SetFatalHook(FatalHook hook) {
    gFatalHook = hook;
}
#endif

void ReportFatal(const char* message) {
    UnwindAllCleanups();
#ifdef BREVANOX_FATAL_HOOK
    if (gFatalHook) gFatalHook(message ? message : "");
#endif
    MessageBoxA(gMainWindow, message ? message : "", "Run-Time Error!", MB_TASKMODAL);
    ExitProcess(1);
}

int32_t ReportWarning(const char* message) {
    DisplayState* display = gpDisplayState;
    const bool hasDirectDraw = display && display->pDirectDraw;
    // The palette is saved only together with the DAC, so only then is there something to put back.
    const bool hasPalette = hasDirectDraw && display->pPalette;
    uint8_t savedDac[kDacBytes];
    PALETTEENTRY savedPalette[256];
    if (hasDirectDraw) {
        ReadDac(savedDac);
        if (hasPalette) display->pPalette->GetEntries(0, 0, 256, savedPalette);
        for (const WarningColour& c : kWarningColours) SetDacEntry(c.index, c.red, c.green, c.blue);
        if (hasPalette) {
            PALETTEENTRY warning[256];
            std::memcpy(warning, savedPalette, sizeof warning);
            for (const WarningColour& c : kWarningColours) {
                warning[c.index].peRed = c.red;
                warning[c.index].peGreen = c.green;
                warning[c.index].peBlue = c.blue;
            }
            display->pPalette->SetEntries(0, 0, 256, warning);
        }
        display->pDirectDraw->FlipToGDISurface();
    }
    char text[kWarningTextSize];
    // The message is an argument, never a format: file names may hold '%'.
    std::snprintf(text, sizeof text, "%s\nDo you want to quit?", message ? message : "");
    if (MessageBoxA(gMainWindow, text, "Run-Time Warning!", MB_TASKMODAL | MB_YESNO) == IDYES) {
        UnwindAllCleanups();
        ExitProcess(1);
    }
    if (hasDirectDraw) WriteDac(savedDac);
    if (hasPalette) display->pPalette->SetEntries(0, 0, 256, savedPalette);
    return 0;
}
