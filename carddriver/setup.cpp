#include "carddriver/setup.h"

void FillSetupTables(RenderContext* ctx) {
    for (int j = 0; j < kSetupTableEntries; j++) {
        ctx->apfnTriangleTable[j] = nullptr;
        ctx->apfnLineTable[j] = nullptr;
        ctx->apfnPointTable[j] = nullptr;
    }
}

void SelectSetupRoutines(RenderContext* ctx) {
    DWORD j = ctx->dwVariantFlags & kVariantIndexMask;
    ctx->pfnTriangleSetup = ctx->apfnTriangleTable[j];
    ctx->pfnLineSetup = ctx->apfnLineTable[j];
    ctx->pfnPointSetup = ctx->apfnPointTable[j];
}

int TestZVisibility(RenderContext* ctx, const D3DINSTRUCTION* instruction, D3DTLVERTEX* vertices,
                    const BYTE* records) {
    return 0;
}
