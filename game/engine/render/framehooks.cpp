/*
 * Holds the registered hook table by pointer, so the table must stay alive.
 */
#include "game/engine/render/framehooks.h"

namespace {
const FrameHooks* gpFrameHooks;
} // namespace

void SetFrameHooks(const FrameHooks* hooks) {
    gpFrameHooks = hooks;
}

const FrameHooks* GetFrameHooks() {
    return gpFrameHooks;
}
