/*
 * Keeps a pointer to the registered hook table, not a copy, so the table must stay alive.
 */
#include "game/race/car/viewhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const ViewServiceHooks* gpHooks;
} // namespace

void SetViewServiceHooks(const ViewServiceHooks* hooks) {
    gpHooks = hooks;
}

const ViewServiceHooks& ViewService() {
    if (!gpHooks) ReportFatal("The race's views are not registered.");
    return *gpHooks;
}
