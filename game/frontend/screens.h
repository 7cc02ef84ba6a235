// The table of the 53 front-end screens and the handlers it holds.
#pragma once
#include <cstdint>

struct GameInfo;

int32_t NullScreen(GameInfo* info);
int32_t IdleScreen(GameInfo* info);
struct ScreenTableEntry;
// The 53 rows, in id order.
const ScreenTableEntry* GetScreenTable();
