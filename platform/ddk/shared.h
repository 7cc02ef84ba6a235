// SharedDriverData: the record the card's 16-bit display driver owns and the 32-bit driver maps and
// fills in place. Offsets and widths are binding. Three fields sit on 2-byte boundaries and are kept
// as bytes, read and written through the little-endian accessors below.
#pragma once
#include "platform/bytes.h"
#include "platform/ddk/hal.h"

constexpr int kOwnerCount = 3;
constexpr int kSaveAreaDwords = 176;

struct SharedDriverData {
    DWORD dwPDevice;                             // +0x000
    BYTE abReserved004[0x10];                    //
    DWORD dwFillBoundary;                        // +0x014
    DWORD dwScreenBaseUnit;                      // +0x018
    DWORD dwReserved01C;                         //
    DWORD dwFrameBufferBase;                     // +0x020
    BYTE abReserved024[0x14];                    //
    DWORD dwRegisterBase;                        // +0x038
    BYTE abReserved03C[0x0E];                    //
    WORD wDisplayBpp;                            // +0x04A
    BYTE abReserved04C[0x418];                   //
    DDPIXELFORMAT ddpfScreen;                    // +0x464
    DWORD dwChipOwner;                           // +0x484
    BYTE abReserved488[2];                       //
    BYTE abSaveAreaStart[3 * 4];                 // +0x48A adwSaveAreaStart
    BYTE abReserved496[0x1C];                    //
    BYTE abSaveArea[0x800];                      // +0x4B2 adwSaveArea (176 dwords used)
    WORD wOwnerCount;                            // +0xCB2
    WORD wSaveAreaDwords;                        // +0xCB4
    BYTE abSharedSpare0[4];                      // +0xCB6 dwSharedSpare0
    WORD wSharedSpare1;                          // +0xCBA
    WORD wReservedCBC;                           //
    WORD wSharedSpare2;                          // +0xCBE
    BYTE abReservedCC0[0xA0];                    //
    DWORD adwBlitState[10];                      // +0xD60
    BYTE abReservedD88[0x10];                    //
    DWORD bRecalibrate;                          // +0xD98
    BYTE abReservedD9C[0x10];                    //
    DDHALINFO ddHalInfo;                         // +0xDAC
    DDHAL_DDCALLBACKS ddCallbacks;               // +0xF78
    DDHAL_DDSURFACECALLBACKS ddSurfaceCallbacks; // +0xFA8
    DDHAL_DDPALETTECALLBACKS ddPaletteCallbacks; // +0xFE8
};
static_assert(sizeof(SharedDriverData) == 0xFF8);
static_assert(offsetof(SharedDriverData, dwFillBoundary) == 0x014);
static_assert(offsetof(SharedDriverData, dwScreenBaseUnit) == 0x018);
static_assert(offsetof(SharedDriverData, dwFrameBufferBase) == 0x020);
static_assert(offsetof(SharedDriverData, dwRegisterBase) == 0x038);
static_assert(offsetof(SharedDriverData, wDisplayBpp) == 0x04A);
static_assert(offsetof(SharedDriverData, ddpfScreen) == 0x464);
static_assert(offsetof(SharedDriverData, dwChipOwner) == 0x484);
static_assert(offsetof(SharedDriverData, abSaveAreaStart) == 0x48A);
static_assert(offsetof(SharedDriverData, abSaveArea) == 0x4B2);
static_assert(offsetof(SharedDriverData, wOwnerCount) == 0xCB2);
static_assert(offsetof(SharedDriverData, wSaveAreaDwords) == 0xCB4);
static_assert(offsetof(SharedDriverData, abSharedSpare0) == 0xCB6);
static_assert(offsetof(SharedDriverData, wSharedSpare1) == 0xCBA);
static_assert(offsetof(SharedDriverData, wSharedSpare2) == 0xCBE);
static_assert(offsetof(SharedDriverData, adwBlitState) == 0xD60);
static_assert(offsetof(SharedDriverData, bRecalibrate) == 0xD98);
static_assert(offsetof(SharedDriverData, ddHalInfo) == 0xDAC);
static_assert(offsetof(SharedDriverData, ddCallbacks) == 0xF78);
static_assert(offsetof(SharedDriverData, ddSurfaceCallbacks) == 0xFA8);
static_assert(offsetof(SharedDriverData, ddPaletteCallbacks) == 0xFE8);

// Blit state words inside adwBlitState.
constexpr int kBlitStateBlitMode = (0xD68 - 0xD60) / 4;
constexpr int kBlitStateRegsReady = (0xD6C - 0xD60) / 4;
constexpr int kBlitStateHwContextBits = (0xD7C - 0xD60) / 4;

inline void WriteLe32(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// adwSaveAreaStart[k]; k below kOwnerCount.
inline DWORD SaveAreaStart(const SharedDriverData* sd, int k) {
    return LoadU32(sd->abSaveAreaStart + 4 * k);
}
inline void SetSaveAreaStart(SharedDriverData* sd, int k, DWORD v) {
    WriteLe32(sd->abSaveAreaStart + 4 * k, v);
}
// adwSaveArea[i]; i below kSaveAreaDwords.
inline DWORD SaveAreaWord(const SharedDriverData* sd, int i) {
    return LoadU32(sd->abSaveArea + 4 * i);
}
inline void SetSaveAreaWord(SharedDriverData* sd, int i, DWORD v) {
    WriteLe32(sd->abSaveArea + 4 * i, v);
}
