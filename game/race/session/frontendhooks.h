// The race's hooks into the front end, which sits above the race and registers the table at
// start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct GameInfo;

// What the race calls of the front end.
struct RaceFrontEndHooks {
    int32_t (*FindDisplayModeSlot)(int32_t resolution);
    // Championship saves: saves.dat read into the slot buffer; slot n 0-4 of a kind as its 396 bytes
    // (null for any other); whether it is used; the running championship saved into it (1 written).
    void (*LoadSaveSlots)();
    const uint8_t* (*GetSaveSlot)(int32_t n, int32_t kind);
    int32_t (*IsSaveSlotUsed)(int32_t n, int32_t kind);
    int32_t (*SaveChampionshipToSlot)(int32_t n, GameInfo* info);
};

void SetRaceFrontEndHooks(const RaceFrontEndHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const RaceFrontEndHooks& FrontEnd();
