/*
 * Keeps the address of the roster table, which must outlive its use, and checks it at each
 * LinkRoster call.
 */
#include "game/race/state/linkrosterhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const LinkRosterHooks* gpHooks;
} // namespace

void SetLinkRosterHooks(const LinkRosterHooks* hooks) {
    gpHooks = hooks;
}

const LinkRosterHooks& LinkRoster() {
    if (!gpHooks) ReportFatal("Link-up play's roster is not registered.");
    return *gpHooks;
}
