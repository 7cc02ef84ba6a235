// The table of the 53 front-end screens and the handlers it holds.
#pragma once
#include <cstdint>

struct GameInfo;

int32_t NullScreen(GameInfo* info);
int32_t IdleScreen(GameInfo* info);
struct ScreenTableEntry;
// The 53 rows, in id order.
const ScreenTableEntry* GetScreenTable();
// A row whose screen lives above the front end (the link-up screens), registered by its owner; an
// id outside those rows or a null handler changes nothing.
void SetLinkUpScreen(int32_t id, int32_t (*handler)(GameInfo* info));
