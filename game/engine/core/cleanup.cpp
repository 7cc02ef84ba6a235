#include "game/engine/core/cleanup.h"

#include <array>
#include <cstdio>

#include "platform/win32.h"

namespace {

struct CleanupStack {
    std::array<CleanupFunction, kCleanupSlots> slots;
    int32_t count;
};
CleanupStack gCleanup;

constexpr int kWarningTextSize = 1024;

ErrorBoxHooks gBoxHooks;

HWND BoxOwner() {
    return gBoxHooks.pOwnerWindow ? gBoxHooks.pOwnerWindow() : nullptr;
}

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

void SetErrorBoxHooks(const ErrorBoxHooks& hooks) {
    gBoxHooks = hooks;
}

void ReportFatal(const char* message) {
    UnwindAllCleanups();
#ifdef BREVANOX_FATAL_HOOK
    if (gFatalHook) gFatalHook(message ? message : "");
#endif
    MessageBoxA(BoxOwner(), message ? message : "", "Run-Time Error!", MB_TASKMODAL);
    ExitProcess(1);
}

int32_t ReportWarning(const char* message) {
    if (gBoxHooks.pShowBoxColours) gBoxHooks.pShowBoxColours();
    char text[kWarningTextSize];
    // The message is an argument, never a format: file names may hold '%'.
    std::snprintf(text, sizeof text, "%s\nDo you want to quit?", message ? message : "");
    if (MessageBoxA(BoxOwner(), text, "Run-Time Warning!", MB_TASKMODAL | MB_YESNO) == IDYES) {
        UnwindAllCleanups();
        ExitProcess(1);
    }
    if (gBoxHooks.pHideBoxColours) gBoxHooks.pHideBoxColours();
    return 0;
}
