/*
 * Keeps the one registered table pointer, which must be set before the first call through
 * HudService.
 */
#include "game/race/car/hudhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const HudServiceHooks* gpHooks;
} // namespace

void SetHudServiceHooks(const HudServiceHooks* hooks) {
    gpHooks = hooks;
}

const HudServiceHooks& HudService() {
    if (!gpHooks) ReportFatal("The race's HUD is not registered.");
    return *gpHooks;
}
