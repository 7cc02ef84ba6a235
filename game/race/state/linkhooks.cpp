/*
 * Stores the address of the link-up table, not a copy, and LinkUp checks it on each call.
 */
#include "game/race/state/linkhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const RaceLinkHooks* gpHooks;
} // namespace

void SetRaceLinkHooks(const RaceLinkHooks* hooks) {
    gpHooks = hooks;
}

const RaceLinkHooks& LinkUp() {
    if (!gpHooks) ReportFatal("Link-up play is not registered.");
    return *gpHooks;
}
