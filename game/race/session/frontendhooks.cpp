/*
 * Keeps a pointer to the registered table, not a copy, so the table must outlive every FrontEnd
 * call.
 */
#include "game/race/session/frontendhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const RaceFrontEndHooks* gpHooks;
} // namespace

void SetRaceFrontEndHooks(const RaceFrontEndHooks* hooks) {
    gpHooks = hooks;
}

const RaceFrontEndHooks& FrontEnd() {
    if (!gpHooks) ReportFatal("The front end is not registered.");
    return *gpHooks;
}
