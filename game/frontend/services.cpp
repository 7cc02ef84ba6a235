/*
 * Fills the race's hook table with the front end's display-mode and save-slot functions and
 * registers it, together with the record tables' reset, in one call; the table is static, so its
 * address stays valid afterwards.
 */
#include "game/frontend/services.h"

#include "game/frontend/champsaves.h"
#include "game/frontend/frontend.h"
#include "game/frontend/recordtables.h"
#include "game/race/session/frontendhooks.h"

namespace {

const RaceFrontEndHooks kFrontEndHooks = {
    .FindDisplayModeSlot = FindDisplayModeSlot,
    .LoadSaveSlots = [] { LoadSaveSlots(); },
    .GetSaveSlot = [](int32_t n, int32_t kind) -> const uint8_t* { return GetSaveSlot(n, kind); },
    .IsSaveSlotUsed = IsSaveSlotUsed,
    .SaveChampionshipToSlot = SaveChampionshipToSlot,
};

} // namespace

void RegisterFrontEndServices() {
    SetRaceFrontEndHooks(&kFrontEndHooks);
    RegisterRecordTables();
}
