#include "carddriver/contexts.h"

DWORD WINAPI HalRenderState(void* data) {
    auto* d = static_cast<D3DHAL_RENDERSTATEDATA*>(data);
    d->ddrval = LookupContext(d->dwhContext) ? DD_OK : D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
}
