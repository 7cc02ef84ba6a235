/*
 * Keeps the one registered table of presentation hooks and hands it out, with a fatal report while
 * none is set.
 */
#include "game/race/session/presentationhooks.h"

#include "game/engine/core/cleanup.h"

namespace {
const RacePresentationHooks* gpHooks;
} // namespace

void SetRacePresentationHooks(const RacePresentationHooks* hooks) {
    gpHooks = hooks;
}

const RacePresentationHooks& Presentation() {
    if (!gpHooks) ReportFatal("The race presentation is not registered.");
    return *gpHooks;
}
