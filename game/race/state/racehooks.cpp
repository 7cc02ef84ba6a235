#include "game/race/state/racehooks.h"

#include "game/engine/core/cleanup.h"

namespace {

const RacePresentationHooks* gpPresentationHooks;
const RaceFrontEndHooks* gpFrontEndHooks;
const RaceLinkHooks* gpLinkHooks;
const RaceShellHooks* gpShellHooks;

template <typename T> const T& Registered(const T* table, const char* whose) {
    if (!table) ReportFatal(whose);
    return *table;
}

} // namespace

void SetRacePresentationHooks(const RacePresentationHooks* hooks) {
    gpPresentationHooks = hooks;
}
void SetRaceFrontEndHooks(const RaceFrontEndHooks* hooks) {
    gpFrontEndHooks = hooks;
}
void SetRaceLinkHooks(const RaceLinkHooks* hooks) {
    gpLinkHooks = hooks;
}
void SetRaceShellHooks(const RaceShellHooks* hooks) {
    gpShellHooks = hooks;
}

const RacePresentationHooks& Presentation() {
    return Registered(gpPresentationHooks, "The race presentation is not registered.");
}
const RaceFrontEndHooks& FrontEnd() {
    return Registered(gpFrontEndHooks, "The front end is not registered.");
}
const RaceLinkHooks& LinkUp() {
    return Registered(gpLinkHooks, "Link-up play is not registered.");
}
const RaceShellHooks& Shell() {
    return Registered(gpShellHooks, "The shell is not registered.");
}
