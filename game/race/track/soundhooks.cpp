/*
 * Stores the address of the registered sound table, not a copy, so the table must stay alive.
 */
#include "game/race/track/soundhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const SoundServiceHooks* gpHooks;
} // namespace

void SetSoundServiceHooks(const SoundServiceHooks* hooks) {
    gpHooks = hooks;
}

const SoundServiceHooks& SoundService() {
    if (!gpHooks) ReportFatal("The race's sound is not registered.");
    return *gpHooks;
}
