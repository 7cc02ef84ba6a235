// DirectDraw's Blt on the chip's drawing engine: copies drawn as rectangles from a source offset,
// source-keyed copies read through the texture unit, fills in a constant colour. The 2D path writes
// core registers directly after claiming the chip, and remembers which register set is loaded.
#pragma once
#include "platform/ddk.h"

constexpr DWORD BLIT_MODE_COPY = 1;
constexpr DWORD BLIT_MODE_KEYED = 2;
constexpr DWORD BLIT_MODE_FILL = 3;
constexpr DWORD BLIT_MODE_INVALID = 42;

struct BltJob {
    DDHAL_BLTDATA* data;
    DDRAWI_DDRAWSURFACE_LCL* destLcl;
    DDRAWI_DDRAWSURFACE_GBL* destGbl;
    DDRAWI_DDRAWSURFACE_LCL* srcLcl;
    DDRAWI_DDRAWSURFACE_GBL* srcGbl;
    DWORD destOffset, srcOffset; // bytes from the frame buffer's start
    DWORD destWidth, destHeight;
    DWORD srcWidth, srcHeight;
    DWORD colorKey;
    DWORD fillColor;
};
extern BltJob gBltJob;
void ResetBltJob(); // forgets the last blit's surfaces

struct BltWidthRow {
    DWORD low; // first width of the row
    DWORD code;
};
constexpr int kBltWidthRows = 31;
extern const BltWidthRow BltWidthTable[kBltWidthRows];
DWORD GetBltWidthCode(DWORD width);
DWORD RoundBltWidth(DWORD width);

DWORD WINAPI HalBlt(void* data);
int ClaimChipFor2D(); // 1 when the chip changed hands
void InitBlitRegisters();
void BlitCopy();
void BlitCopyKeyed();
void BlitFill(DWORD colour);
