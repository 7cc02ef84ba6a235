// The one way the card driver reaches the graphics chip: 32-bit reads and writes by linear address.
// Addresses inside the chip's register block go to the chip; any other address is plain memory.
#pragma once
#include "platform/win32/types.h"

DWORD ChipRead32(DWORD address);
void ChipWrite32(DWORD address, DWORD value);
