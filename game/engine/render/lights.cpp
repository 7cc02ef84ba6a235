/*
 * Keeps a fixed table of scene lights and passes their state on to Direct3D. Creating a light
 * claims the lowest free entry, builds a device light from fixed-point input and hangs the slot on
 * a scene node as its content. After that, recolouring, switching and node movement work on the
 * slot's Desc and hand it over through GiveLightDescription, which does nothing without a device
 * light. Entry 0 is special: its direction is kept for vertex lighting and TintFirstLight acts on
 * it. The renderer state must exist before a light is created or the ambient light is set.
 */
#include "game/engine/render/lights.h"

#include <algorithm>

#include "game/engine/maths/fixed.h"
#include "game/engine/core/heap.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"

namespace {

// The module's record; what others read is its shared part, in the header.
struct LightsModule {
    LightTable shared{};
};
LightsModule sLights;

} // namespace
// Bound before dynamic initialisation, so static initialisers elsewhere can already read through
// it. Being const, it leaves changes to the functions here.
constinit const LightTable& gLightTable = sLights.shared;

namespace {

// An unknown type becomes a point light, and therefore also follows its node in PlaceLight.
D3DLIGHTTYPE LightType(int32_t type) {
    switch (type) {
    case LIGHT_SPOT:
        return D3DLIGHT_SPOT;
    case LIGHT_DIRECTIONAL:
        return D3DLIGHT_DIRECTIONAL;
    case LIGHT_PARALLEL_POINT:
        return D3DLIGHT_PARALLELPOINT;
    default:
        return D3DLIGHT_POINT;
    }
}

// 0x18000 gives 1.5. Magnitudes above 256.0 need more than a float's 24 bits and may lose their
// lowest bits.
float FromFixed(int32_t v) {
    return static_cast<float>(v) / 65536.0f;
}

// The unit vector from the position toward the origin. Positions beyond 128.0 are scaled down first,
// so that the sum of squares stays inside 16.16 and far lights keep their direction.
void DirectionToOrigin(const int32_t* position, int32_t* out) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = WrapNeg(position[i]);
    int64_t largest = 0;
    // Widened before negating, because the magnitude of the lowest int32_t does not fit in 32
    // bits.
    for (int32_t c : v) largest = std::max(largest, c < 0 ? -int64_t{c} : int64_t{c});
    // 0x800000 is 128.0. A largest component of 300.0 is halved to 150.0 and then to 75.0; all
    // three components shrink together, which keeps the direction.
    while (largest >= 0x800000) {
        for (int32_t& c : v) c /= 2;
        largest /= 2;
    }
    NormaliseFixed(out, v);
}

LightSlot* LightOfNode(SceneNode* node) {
    if (!node || node->nKind != NODE_LIGHT) return nullptr;
    return static_cast<LightSlot*>(node->pContent);
}

// A point light moves with its node; every light is described to the device again.
void PlaceLight(void* content, const float* world) {
    LightSlot* slot = static_cast<LightSlot*>(content);
    // Elements 12 to 14 hold the matrix's translation. The other light types keep the position
    // they were created with.
    if (slot->Desc.dltType == D3DLIGHT_POINT) slot->Desc.dvPosition = {world[12], world[13], world[14]};
    GiveLightDescription(slot);
}

void GiveColour(LightSlot* slot, int32_t red, int32_t green, int32_t blue) {
    slot->Desc.dcvColor = D3DCOLORVALUE{FromFixed(red), FromFixed(green), FromFixed(blue), 0.0f};
    GiveLightDescription(slot);
}

} // namespace

SceneNode* CreateLightNode(int32_t type, int32_t red, int32_t green, int32_t blue, const int32_t* position,
                           const int16_t* angles, SceneNode* parent) {
    Render3DState* r = gpRender3DState;
    int32_t index = 0;
    while (index < kLightSlots && sLights.shared.slots[index]) ++index;
    if (index == kLightSlots) return nullptr;
    LightSlot* slot = static_cast<LightSlot*>(AllocMemory(sizeof(LightSlot)));
    if (!slot) return nullptr;
    slot->nRed = red;
    slot->nGreen = green;
    slot->nBlue = blue;
    slot->bOn = 1;

    const int32_t origin[3] = {0, 0, 0};
    const int32_t* p = position ? position : origin;
    int32_t direction[3];
    DirectionToOrigin(p, direction);
    D3DLIGHT& d = slot->Desc;
    d = D3DLIGHT{};
    d.dwSize = sizeof(D3DLIGHT);
    d.dltType = LightType(type);
    d.dcvColor = D3DCOLORVALUE{FromFixed(red), FromFixed(green), FromFixed(blue), 0.0f};
    d.dvPosition = D3DVECTOR{FromFixed(p[0]), FromFixed(p[1]), FromFixed(p[2])};
    d.dvDirection = D3DVECTOR{FromFixed(direction[0]), FromFixed(direction[1]), FromFixed(direction[2])};
    d.dvRange = 5000.0f;
    // The other two attenuation factors stay zero, so brightness does not fall with distance
    // inside the range.
    d.dvAttenuation0 = 1.0f;

    if (r->pDirect3D2) r->pDirect3D2->CreateLight(&slot->pLight, nullptr);
    GiveLightDescription(slot);
    if (slot->pLight && r->pViewport2) r->pViewport2->AddLight(slot->pLight);

    SceneNode* node = CreateNode(parent);
    // No node, no light: the slot is not kept without the node that releases it.
    if (!node) {
        if (slot->pLight && r->pViewport2) r->pViewport2->DeleteLight(slot->pLight);
        if (slot->pLight) slot->pLight->Release();
        FreeMemory(slot);
        return nullptr;
    }
    // The entry is claimed only once the node exists, so the failure path above has neither table
    // nor count to undo.
    sLights.shared.slots[index] = slot;
    // Desc points from the light to the origin, the kept copy the other way: a light at (0, 10.0,
    // 0) has direction (0, -1, 0) and leaves (0, 1, 0) here. Later node movement does not update
    // it.
    if (index == 0) {
        sLights.shared.direction[0] = -d.dvDirection.x;
        sLights.shared.direction[1] = -d.dvDirection.y;
        sLights.shared.direction[2] = -d.dvDirection.z;
    }
    SetLightNodeHooks(LightNodeHooks{PlaceLight, ReleaseAllLights});
    SetNodeContent(node, NODE_LIGHT, slot);
    const int16_t still[3] = {0, 0, 0};
    PlaceNode(node, p, angles ? angles : still);
    ++sLights.shared.count;
    return node;
}

void ReleaseLight(const LightSlot* released) {
    if (!released) return;
    LightSlot* slot = nullptr;
    // The search also turns the caller's const pointer into the table's writable one, and clears
    // the entry before anything is freed.
    for (LightSlot*& entry : sLights.shared.slots) {
        if (entry != released) continue;
        slot = entry;
        entry = nullptr;
    }
    if (!slot) return;
    // A released light must stop lighting the scene and free its place among the viewport's lights.
    if (slot->pLight && gpRender3DState->pViewport2) gpRender3DState->pViewport2->DeleteLight(slot->pLight);
    if (slot->pLight) slot->pLight->Release();
    FreeMemory(slot);
    --sLights.shared.count;
}

void SetLightColour(SceneNode* node, int32_t red, int32_t green, int32_t blue) {
    LightSlot* slot = LightOfNode(node);
    if (!slot) return;
    slot->nRed = red;
    slot->nGreen = green;
    slot->nBlue = blue;
    GiveColour(slot, red, green, blue);
}

void SwitchLight(SceneNode* node, int32_t on) {
    LightSlot* slot = LightOfNode(node);
    if (!slot) return;
    // Switching off sends black but leaves nRed, nGreen and nBlue alone, so switching on brings
    // back the last colour set: red 0x8000 goes from 0.5 to 0 and back to 0.5.
    slot->bOn = on ? 1 : 0;
    if (on)
        GiveColour(slot, slot->nRed, slot->nGreen, slot->nBlue);
    else
        GiveColour(slot, 0, 0, 0);
}

void SetAmbientLight(const uint8_t* rgba) {
    if (!rgba) return;
    Render3DState* r = gpRender3DState;
    r->byAmbientRed = rgba[0];
    r->byAmbientGreen = rgba[1];
    r->byAmbientBlue = rgba[2];
    r->byAmbientAlpha = rgba[3];
    // Direct3D wants alpha on top, then red, green and blue: bytes 10, 20, 30, 255 pack to
    // 0xFF0A141E. Widening to DWORD first keeps the shift by 24 out of the sign bit of an int.
    const DWORD packed = DWORD{rgba[3]} << 24 | DWORD{rgba[0]} << 16 | DWORD{rgba[1]} << 8 | rgba[2];
    if (r->pDevice2) r->pDevice2->SetLightState(D3DLIGHTSTATE_AMBIENT, packed);
}

void ReleaseAllLights() {
    // Empty entries cost nothing, as ReleaseLight ignores null; the loop ends early once the count
    // reaches zero.
    for (int32_t i = 0; i < kLightSlots && sLights.shared.count > 0; ++i)
        ReleaseLight(sLights.shared.slots[i]);
    sLights.shared.count = 0;
}

// The slot's stored 16.16 colour is untouched, so the next SetLightColour or SwitchLight on this
// light replaces the tint.
void TintFirstLight(float red, float green, float blue) {
    LightSlot* light = sLights.shared.slots[0];
    if (!light) return;
    light->Desc.dcvColor.r = red;
    light->Desc.dcvColor.g = green;
    light->Desc.dcvColor.b = blue;
    GiveLightDescription(light);
}

void SetLightSlot(int32_t index, LightSlot* slot) {
    if (index >= 0 && index < kLightSlots) sLights.shared.slots[index] = slot;
}

void SetLightDirection(const float* direction) {
    for (int i = 0; i < 3; ++i) sLights.shared.direction[i] = direction[i];
}

void GiveLightDescription(LightSlot* slot) {
    if (!slot || !slot->pLight) return;
    slot->pLight->SetLight(&slot->Desc);
}
