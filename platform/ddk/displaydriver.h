// The card's 16-bit display driver as the 32-bit driver sees it: it owns the card memory and the shared
// record, fills in the chip's and the frame buffer's addresses and the display format, calls DriverInit
// with a 16:16 pointer to the record, completes DDHALINFO's video-memory part, and shares the chip's
// registers by the owner save-and-restore protocol.
#pragma once
#include "platform/ddk/shared.h"

typedef DWORD(WINAPI* DRIVERINITPROC)(DWORD segmentedShared);

constexpr DWORD kDisplayCardMemory = 4 * 1024 * 1024;

// Sets the card up in a mode and calls driverInit; answers what DriverInit answered (0 when nothing
// could be set up).
DWORD DisplayDriverStart(DRIVERINITPROC driverInit, int width, int height, int bitsPerPixel);
// A mode change: the driver is set up again over the same record.
DWORD DisplayDriverSetMode(int width, int height, int bitsPerPixel);
void DisplayDriverStop();

SharedDriverData* DisplayDriverShared();
DWORD DisplayDriverSharedPointer(); // the 16:16 pointer handed to DriverInit
BYTE* DisplayDriverFrameBuffer();
DWORD DisplayDriverPrimaryBytes(); // the displayed surface at the start of the frame buffer

// The display driver's own drawing: it takes the chip back (saving the current owner's registers
// into that owner's area and restoring its own), then writes its values to register groups A and B.
void DisplayDriverClaimChip();
void DisplayDriverDraw(DWORD seed);
// The tags of register groups A and B in their stored order.
int DisplayGroupTags(int group, const WORD** tags);
