/*
 * Holds the registered table by address, not as a copy, so the table must outlive every call made
 * through Shell().
 */
#include "game/race/session/shellhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const RaceShellHooks* gpHooks;
} // namespace

void SetRaceShellHooks(const RaceShellHooks* hooks) {
    gpHooks = hooks;
}

const RaceShellHooks& Shell() {
    if (!gpHooks) ReportFatal("The shell is not registered.");
    return *gpHooks;
}
