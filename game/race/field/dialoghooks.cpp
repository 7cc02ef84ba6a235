/*
 * Keeps only a pointer to the caller's table, not a copy, so the table must outlive its use.
 */
#include "game/race/field/dialoghooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const DialogServiceHooks* gpHooks;
} // namespace

void SetDialogServiceHooks(const DialogServiceHooks* hooks) {
    gpHooks = hooks;
}

const DialogServiceHooks& DialogService() {
    if (!gpHooks) ReportFatal("The race's dialogs are not registered.");
    return *gpHooks;
}
