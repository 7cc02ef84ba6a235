/*
 * Connects the race to the layers above it through nine tables of function pointers, one pointer
 * variable per table. At start-up each setter stores the address it is given, and the race then
 * reaches the table through the matching accessor. The accessors share one check, so a call into
 * an unregistered neighbour ends in a fatal report that names it. Nothing is copied, so a table
 * must stay alive as long as the race can call it.
 */
#include "game/race/state/racehooks.h"

#include "game/engine/core/cleanup.h"

namespace {

const RacePresentationHooks* gpPresentationHooks;
const ViewServiceHooks* gpViewHooks;
const HudServiceHooks* gpHudHooks;
const SoundServiceHooks* gpSoundHooks;
const EffectServiceHooks* gpEffectHooks;
const DialogServiceHooks* gpDialogHooks;
const RaceFrontEndHooks* gpFrontEndHooks;
const RaceLinkHooks* gpLinkHooks;
const RaceShellHooks* gpShellHooks;

// Tests only the table's address, at each access. The function pointers inside are not looked at,
// so a table has to be filled in completely before it is registered.
template <typename T> const T& Registered(const T* table, const char* whose) {
    if (!table) ReportFatal(whose);
    return *table;
}

} // namespace

// A later call replaces the table for every following access, and null puts the slot back to
// unregistered.
void SetRacePresentationHooks(const RacePresentationHooks* hooks) {
    gpPresentationHooks = hooks;
}
void SetViewServiceHooks(const ViewServiceHooks* hooks) {
    gpViewHooks = hooks;
}
void SetHudServiceHooks(const HudServiceHooks* hooks) {
    gpHudHooks = hooks;
}
void SetSoundServiceHooks(const SoundServiceHooks* hooks) {
    gpSoundHooks = hooks;
}
void SetEffectServiceHooks(const EffectServiceHooks* hooks) {
    gpEffectHooks = hooks;
}
void SetDialogServiceHooks(const DialogServiceHooks* hooks) {
    gpDialogHooks = hooks;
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
const ViewServiceHooks& ViewService() {
    return Registered(gpViewHooks, "The race's views are not registered.");
}
const HudServiceHooks& HudService() {
    return Registered(gpHudHooks, "The race's HUD is not registered.");
}
const SoundServiceHooks& SoundService() {
    return Registered(gpSoundHooks, "The race's sound is not registered.");
}
const EffectServiceHooks& EffectService() {
    return Registered(gpEffectHooks, "The race's effects are not registered.");
}
const DialogServiceHooks& DialogService() {
    return Registered(gpDialogHooks, "The race's dialogs are not registered.");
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
