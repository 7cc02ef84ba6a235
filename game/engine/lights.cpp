/*
 * Looks after the light slots once they exist. The table is searched before anything is released,
 * so a slot it does not hold is neither touched nor freed.
 */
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
    if (slot->pLight) slot->pLight->Release();
    FreeMemory(slot);
    --gLightCount;
}

void GiveLightDescription(LightSlot* slot) {
    if (!slot || !slot->pLight) return;
    slot->pLight->SetLight(&slot->Desc);
}
