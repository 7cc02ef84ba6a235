// ZKHAL's entry: the DLL entry, DriverInit over the record shared with the 16-bit display driver, and
// the filling of every DirectDraw and Direct3D capability and callback table.
#pragma once
#include "platform/ddk.h"

extern D3DHAL_GLOBALDRIVERDATA gD3dDriverData;
extern D3DHAL_CALLBACKS gD3dCallbacks;
extern DDSURFACEDESC gTextureFormats[1];
extern const D3DDEVICEDESC_V1 DeviceCapsTemplate;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" __attribute__((visibility("default"))) DWORD WINAPI DriverInit(DWORD segmentedShared);
int FillHalTables();
int FillD3dDriverData(D3DHAL_GLOBALDRIVERDATA** driverData, D3DHAL_CALLBACKS** callbacks);
int FillTextureFormats();
// The driver as just loaded, before its first DriverInit: every module's own reset, in one list. The
// records of contexts and textures still in the tables go with the heap.
void ResetDriverState();
