// Chip ownership: the display driver, DirectDraw's 2D blits and Direct3D share the chip's core
// registers. A user claims the chip before touching it; on a change of owner the old owner's register
// groups are saved into its area of the shared record and the new owner's saved groups written back.
#pragma once
#include "platform/ddk.h"

enum ChipOwner : DWORD { OWNER_DISPLAY = 0, OWNER_DDRAW2D = 1, OWNER_D3D = 2 };

// A RegisterGroup: a count word, then register offsets in the register block, ended by 0.
extern DWORD RegisterGroupA[1 + 34 + 1];
extern DWORD RegisterGroupB[1 + 33 + 1];

int SwitchChipOwner(DWORD newOwner); // 1 when the owner changed
void SaveRegisterGroups(DWORD* const* groupList, DWORD saveAreaStart);
void RestoreRegisterGroups(DWORD* const* groupList, DWORD saveAreaStart);
void InitOwnerSaveAreas();
int AllocHwContextBit(int n); // n, or -1 when the bit is already taken
void FreeHwContextBit(int n);
