/*
 * Holds a borrowed pointer to the registered table, so the table must outlive every call through
 * LinkMessages.
 */
#include "game/race/car/linkmessagehooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const LinkMessageHooks* gpHooks;
} // namespace

void SetLinkMessageHooks(const LinkMessageHooks* hooks) {
    gpHooks = hooks;
}

const LinkMessageHooks& LinkMessages() {
    if (!gpHooks) ReportFatal("Link-up play's messages are not registered.");
    return *gpHooks;
}
