// The driver's process-wide state that every module reads: the shared record, the chip's register
// block and the frame buffer as the display driver reported them, the display format, the driver heap
// and the registration count. Only this module writes them; the entry calls its functions at DLL entry
// and at every DriverInit.
#pragma once
#include "platform/ddk.h"

extern SharedDriverData* gpSharedData;
extern BYTE* gpChipRegisters;
extern BYTE* gpFrameBuffer;
extern DDPIXELFORMAT* gpDisplayFormat;
extern HANDLE ghDriverHeap;
extern BOOL gbDriverHeapReady;
extern HINSTANCE gDriverInstance;
// Bumped by every registration; a context remembers the one its hardware-context bit was taken under.
extern DWORD gRegistrationEpoch;

void SetDriverInstance(HINSTANCE instance);
// As at load: the heap destroyed with every block in it, nothing attached, the epoch back at 0.
void ResetDriverGlobals();
// Maps the display driver's 16:16 pointer; null (and nothing attached) for one that does not map.
SharedDriverData* AttachSharedData(DWORD segmentedShared);
// A new registration over the attached record: the epoch moves on, the heap is made if it is not yet
// there, and the chip's, frame buffer's and display format's addresses are taken from the record.
// Answers 0 when there is no heap.
int SetUpRegistration();

// Zero-filled blocks of the driver heap; null when the heap is missing or exhausted.
void* DriverAlloc(DWORD bytes);
void DriverFree(void* block);
