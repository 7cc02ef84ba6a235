/*
 * Keeps a fixed stack of release functions and runs it down newest first, on request or before an
 * error box ends the process. A push looks for its function first, so no function holds two slots.
 * The two boxes share that unwinding and take their owner window from a hook that may be unset.
 */
#include "game/engine/core/cleanup.h"
#include "game/engine/core/testing.h"

#include <array>
#include <cstdio>

#include "platform/win32.h"

namespace {

struct CleanupStack {
    std::array<CleanupFunction, kCleanupSlots> slots;
    int32_t count;
};
CleanupStack sCleanup;

constexpr int kWarningTextSize = 1024;

// What the upper layers install at start-up: held for the process, never reset.
struct CleanupHooks {
    ErrorBoxHooks box{};
#ifdef BREVANOX_FATAL_HOOK
    FatalHook fatal = nullptr;
#endif
};
CleanupHooks sHooks;

HWND BoxOwner() {
    return sHooks.box.pOwnerWindow ? sHooks.box.pOwnerWindow() : nullptr;
}

} // namespace

// A repeated push keeps the old place: pushing A, B, A leaves A at 0 and B at 1, so B is still
// released first.
int32_t PushCleanup(CleanupFunction release, int32_t) {
    if (!release) return -1;
    for (int32_t i = 0; i < sCleanup.count; i++)
        if (sCleanup.slots[i] == release) return i;
    if (sCleanup.count >= kCleanupSlots) return -1;
    sCleanup.slots[sCleanup.count] = release;
    return sCleanup.count++;
}

void UnwindCleanups(int32_t level) {
    // A level of -1 (a push that failed) unwinds everything and never reads below slot 0.
    if (level < 0) level = 0;
    while (sCleanup.count > level) {
        // Count and slot are cleared before the call, so a release that ends in ReportFatal goes
        // on with the levels below and is not run twice.
        sCleanup.count--;
        CleanupFunction release = sCleanup.slots[sCleanup.count];
        sCleanup.slots[sCleanup.count] = nullptr;
        char trace[32];
        std::snprintf(trace, sizeof trace, "Clean-up level %d\n", static_cast<int>(sCleanup.count));
        OutputDebugStringA(trace);
        release();
    }
}

void UnwindAllCleanups() {
    UnwindCleanups(0);
}

int32_t GetCleanupCount() {
    return sCleanup.count;
}

#ifdef BREVANOX_FATAL_HOOK
void SetFatalHook(FatalHook hook) {
    sHooks.fatal = hook;
}
#endif

void SetErrorBoxHooks(const ErrorBoxHooks& hooks) {
    sHooks.box = hooks;
}

// The message is read after the releases have run, so it must not point into memory one of them
// frees, such as a word from GetCommandToken.
void ReportFatal(const char* message) {
    UnwindAllCleanups();
#ifdef BREVANOX_FATAL_HOOK
    if (sHooks.fatal) sHooks.fatal(message ? message : "");
#endif
    MessageBoxA(BoxOwner(), message ? message : "", "Run-Time Error!", MB_TASKMODAL);
    ExitProcess(1);
}

int32_t ReportWarning(const char* message) {
    if (sHooks.box.pShowBoxColours) sHooks.box.pShowBoxColours();
    char text[kWarningTextSize];
    // The message is an argument, never a format: file names may hold '%'.
    std::snprintf(text, sizeof text, "%s\nDo you want to quit?", message ? message : "");
    if (MessageBoxA(BoxOwner(), text, "Run-Time Warning!", MB_TASKMODAL | MB_YESNO) == IDYES) {
        UnwindAllCleanups();
        ExitProcess(1);
    }
    if (sHooks.box.pHideBoxColours) sHooks.box.pHideBoxColours();
    return 0;
}
