// Render contexts: ContextCreate/Destroy/DestroyAll over the table of context records, the chip state a
// new context sends, and RenderPrimitive, which hands each execute-buffer instruction to the context's
// current set-up routine.
#pragma once
#include "carddriver/contextrecord.h"

constexpr int kHwContextBitD3D = 2;

void FreeContext(RenderContext* ctx);
void InitContextState(RenderContext* ctx);
void DisableRenderUnits(RenderContext* ctx);
void SendScreenSetup(RenderContext* ctx);
void InitRegisterShadows(RenderContext* ctx);
void SendTargetBase(RenderContext* ctx);

DWORD WINAPI HalContextCreate(void* data);
DWORD WINAPI HalContextDestroy(void* data);
DWORD WINAPI HalContextDestroyAll(void* data);
DWORD WINAPI HalRenderPrimitive(void* data);
