/*
 * Finds context records by handle and looks after their register shadows and FIFO space. A handle
 * is the record's index in ContextTable, with 0 kept to mean no context. ReserveFifoWindow only
 * places the write pointer and WriteShadow does not wait, so callers claim entries with
 * WaitFifoSpace.
 */
#include "carddriver/contextrecord.h"
#include "carddriver/chipfifo.h"

#include <cstring>

RenderContext* ContextTable[kContextSlots];

void ClearContextTable() {
    memset(ContextTable, 0, sizeof ContextTable);
}

RenderContext* LookupContext(DWORD handle) {
    if (handle == 0 || handle >= DWORD(kContextSlots)) return nullptr;
    RenderContext* ctx = ContextTable[handle];
    return ctx && ctx->dwCtxMagic == kCtxMagic ? ctx : nullptr;
}

int FirstFreeContextSlot() {
    for (int slot = 1; slot < kContextSlots; slot++)
        if (!ContextTable[slot]) return slot;
    return 0;
}

void SetContextSlot(DWORD slot, RenderContext* ctx) {
    if (slot != 0 && slot < DWORD(kContextSlots)) ContextTable[slot] = ctx;
}

DWORD& Shadow(RenderContext* ctx, ShadowIndex i) {
    return ctx->RegisterShadows[i];
}
void WriteShadow(RenderContext* ctx, ShadowIndex i) {
    WriteCoreRegister(kShadowTags[i], ctx->RegisterShadows[i]);
}

void WaitFifoSpace(RenderContext* ctx, DWORD n) {
    if (ctx->bNoFifoWait != 1) WaitChipFifo(n);
}

// A pointer below the window restarts too, as one at its end does: it would write into the registers
// before the aperture.
void ReserveFifoWindow(RenderContext* ctx, DWORD bytes) {
    const FifoWindow& w = ctx->aFifoWindows[0];
    // A packet that would end exactly at the window's end restarts as well: 20 bytes at offset
    // 0x77C reach 0x790, so they go to 0x600.
    if (ctx->pFifoNext + bytes >= w.dwEnd || ctx->pFifoNext < w.dwStart) ctx->pFifoNext = w.dwStart;
}
