// The race's hooks into the link-up roster: who races at each roster row of a link-up race, in which
// car and grid place, with which settings, and the finishing times. Link-up play sits above the race
// and registers the table at start-up (tests register their own). The pointers of a registered table
// are never null.
#pragma once
#include <cstdint>

// What the race calls of the link-up roster, by roster row (row 0 is this machine's player).
struct LinkRosterHooks {
    int32_t (*GetPlayerCount)();
    int32_t (*GetPlayerCar)(int32_t row);
    const char* (*GetPlayerName)(int32_t row);
    int32_t (*IsPlayerActiveHuman)(int32_t row);
    int32_t (*GetPlayerGridIndex)(int32_t row);
    int32_t (*GetPlayerGridSlot)(int32_t row);
    void (*SetPlayerFinishTime)(int32_t row, int32_t time);
    int32_t (*GetPlayerFinishTime)(int32_t row);
    int32_t (*GetPlayerGearbox)(int32_t row);
    int32_t (*GetPlayerSensitivity)(int32_t row);
    // The TV camera's turn through the roster once the local car finished: whether it moves on now,
    // and the roster row it follows next.
    int32_t (*IsFiveSecondTick)();
    int32_t (*NextRosterRow)();
};

void SetLinkRosterHooks(const LinkRosterHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const LinkRosterHooks& LinkRoster();
