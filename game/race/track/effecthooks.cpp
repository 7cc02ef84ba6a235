/*
 * Stores only the address of the registered effect table, which must therefore outlive every call
 * made through it.
 */
#include "game/race/track/effecthooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const EffectServiceHooks* gpHooks;
} // namespace

void SetEffectServiceHooks(const EffectServiceHooks* hooks) {
    gpHooks = hooks;
}

const EffectServiceHooks& EffectService() {
    if (!gpHooks) ReportFatal("The race's effects are not registered.");
    return *gpHooks;
}
