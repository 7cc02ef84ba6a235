// Renderer values the pipeline and the line list read that belong to the Direct3D set-up and to the
// materials and lights: the near distance, the pipeline switch, the direction toward light 0, the
// Direct3D object, the hardware flag and the ambient bytes, the view rectangle, the hidden-surface
// capability and untextured material slots. Held here until those modules provide them.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct TextureEntry;

extern float gNearDistance;        // world units; the own pipeline clips against it
extern int32_t gOwnVertexPipeline; // 1: the program transforms, lights and clips; 0: Direct3D does
extern float gLightDirection[3];   // from the origin toward light slot 0

struct RenderHold {
    IDirect3D2* pDirect3D2;
    int32_t bHardware; // 0: the Ramp software device
    uint8_t byAmbientRed, byAmbientGreen, byAmbientBlue, byAmbientAlpha;
    int32_t bZBufferlessHsr; // the device removes hidden surfaces without a Z buffer
};
extern RenderHold gRenderHold;

struct ViewRecord {
    int16_t nX, nY, nWidth, nHeight;
    D3DVIEWPORT Viewport;
};

struct MaterialSlot {
    IDirect3DMaterial2* pMaterial;
    D3DMATERIALHANDLE hMaterial;
};

constexpr int32_t kHeldMaterialSlots = 2048;

int32_t HasZBufferlessHsr();
// An untextured material (the texture arguments are ignored here) with diffuse and ambient red, green,
// blue, alpha bytes and specular red, green, blue bytes. Answers the slot index; 0 and outSlot
// untouched when no slot is free or there is no Direct3D object.
int16_t CreateMaterialSlot(MaterialSlot** outSlot, TextureEntry* texture, int32_t useTexture,
                           const uint8_t* diffuse, const uint8_t* ambient, const uint8_t* specular,
                           float power, uint32_t rampSize);
// Releases every held material and empties the table.
void ReleaseHeldMaterials();
