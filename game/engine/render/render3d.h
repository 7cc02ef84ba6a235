// The Direct3D set-up: the renderer's Direct3D objects and global drawing state in one record behind
// gpRender3DState, made on a freshly opened display (hardware device on the back buffer, else Ramp),
// with its Z buffer, the two texture formats, the two viewports, the default render states and the
// projection matrices; and the operations that later change the projection and describe views.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;
struct MaterialSlot;
struct TextureFormat;

constexpr int32_t kMaterialSlots = 2048;

struct Render3DState {
    IDirect3D* pDirect3D;   // creates the first viewport
    IDirect3D2* pDirect3D2; // creates the device, the second viewport and materials
    IDirect3DDevice* pDevice;
    IDirect3DDevice2* pDevice2;     // the device; null while there is none
    IDirect3DViewport* pViewport;   // clears and background
    IDirect3DViewport2* pViewport2; // the device's current viewport; every view sets its rectangle here
    D3DVIEWPORT FullViewport;
    GUID DeviceGuid;
    int32_t bHardware; // the display driver in use has a hardware 3D device; 0 means Ramp
    int32_t bZInVideoMemory;
    SceneNode* pSceneRoot; // set by CreateSceneRoot
    TextureFormat* pOpaqueFormat;
    TextureFormat* pAlphaFormat; // null when the device offers none that qualifies
    IDirect3DMaterial2* pBackgroundMaterial;
    D3DMATERIALHANDLE hBackgroundMaterial;
    MaterialSlot* apMaterial[kMaterialSlots]; // null entries are free
    // The texture table is the texture manager's apTexture (textures.h).
    int32_t Projection[16];    // 16.16, row-major
    int32_t FarProjection[16]; // the current one with its far plane at 2000.0
    float ViewMatrix[16];      // of the view being drawn (SetViewFromCamera)
    uint8_t byAmbientRed, byAmbientGreen, byAmbientBlue, byAmbientAlpha;
};

extern Render3DState* gpRender3DState;

// One view's screen rectangle and the viewport description built from it; owned by the caller.
struct ViewRecord {
    int16_t nX, nY, nWidth, nHeight;
    D3DVIEWPORT Viewport;
};

extern int32_t gOwnVertexPipeline;  // 1: meshes go through the program's own transform and lighting
extern int32_t gFilteringRequested; // nothing reads it
extern int32_t gProjectionMirrored; // the last SetProjection mirrored the picture
extern float gNearDistance;         // of the last SetProjection, in world units

void InitRenderer3D();
int32_t ReleaseRenderer3D();

void SetBackgroundColour(uint32_t colour); // 0x00BBGGRR
void SetFilteringRequest(int32_t flag);
void SetOwnVertexPipeline(int32_t flag);

// All 16.16. spare is not used. far equal to near leaves the projection as it was.
void SetProjection(int32_t scale, int32_t nearDistance, int32_t spare, int32_t farDistance, int32_t mirrorX,
                   int32_t mirrorY);
void ScaleProjection(int32_t factorX, int32_t factorY);
void LoadProjection(const int32_t* matrix);
void SetDefaultProjection();

void SetViewRect(ViewRecord* view, const int16_t* rect); // x, y, width, height
void FillViewportDesc(D3DVIEWPORT* desc, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void SetClearRect(int32_t x, int32_t y, int32_t width, int32_t height);

// Hands m to the device as its view transform; skipped while there is no device.
void SetDeviceViewTransform(const float* m);

// The visibility grid's four level-of-detail limits (16.16 grid units); a limit of -1.0 (-65536) is
// left as it is. Stand-ins until the grid keeps its own limits: the grid's definitions replace these.
void SetLodDistances(int32_t limit0, int32_t limit1, int32_t limit2, int32_t limit3);
void GetLodDistances(int32_t* limits);
