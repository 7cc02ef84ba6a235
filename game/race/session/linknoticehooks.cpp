/*
 * Holds a borrowed pointer to the notice table and stops with a fatal report when read before
 * registration.
 */
#include "game/race/session/linknoticehooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const LinkNoticeHooks* gpHooks;
} // namespace

void SetLinkNoticeHooks(const LinkNoticeHooks* hooks) {
    gpHooks = hooks;
}

const LinkNoticeHooks& LinkNotices() {
    if (!gpHooks) ReportFatal("Link-up play's notices are not registered.");
    return *gpHooks;
}
