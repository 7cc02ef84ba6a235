#include "game/engine/lights.h"

#include "game/engine/heap.h"

LightSlot* gLights[kLightSlots];
int32_t gLightCount;

void ReleaseLight(LightSlot* slot) {
    if (!slot) return;
    int32_t found = 0;
    for (LightSlot*& entry : gLights) {
        if (entry != slot) continue;
        entry = nullptr;
        found = 1;
    }
    if (!found) return;
    // The light interface's Release goes here once the Direct3D interfaces exist.
    FreeMemory(slot);
    --gLightCount;
}

void GiveLightDescription(LightSlot* slot) {
    // IDirect3DLight::SetLight (&Desc) goes here once the Direct3D interfaces exist.
    if (!slot || !slot->pLight) return;
}
