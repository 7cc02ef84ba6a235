// The main menu and the race-option screens.
#pragma once
#include <cstdint>

struct GameInfo;

int32_t RunMainMenu(GameInfo* info);
// The race menu's showdown item shows once the showdown is unlocked.
void ShowShowdownItem(const GameInfo* info);
