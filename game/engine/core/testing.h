// Test controls of the engine's core: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/packs.h"

#ifdef BREVANOX_FATAL_HOOK
// Builds with the tests or fuzz targets only: once set, ReportFatal unwinds and then calls the hook in place
// of the message box and the exit, so that a harness can take a refused file as an answer. The hook must not
// return (it throws or jumps back to its harness); null restores the message and the exit.
typedef void (*FatalHook)(const char* message);
void SetFatalHook(FatalHook hook);
#endif
// Whether the last frame asks for a second update, for a test that stages a long frame.
void SetFrameTwoSteps(int on);
// Every open, read, skip and close, with the pack's name on opens and the item's index and size
// on reads and skips. Null switches the trace off.
enum PackTraceEvent : int32_t {
    PACK_TRACE_OPEN = 0,
    PACK_TRACE_READ = 1,
    PACK_TRACE_SKIP = 2,
    PACK_TRACE_CLOSE = 3
};
typedef void (*PackTraceHook)(int32_t event, const char* name, uint32_t item, uint32_t size);
void SetPackTraceHook(PackTraceHook hook);
