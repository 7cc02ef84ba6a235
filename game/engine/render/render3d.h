// The renderer's state: its Direct3D objects and global drawing state in one record behind
// gpRender3DState (made by the Direct3D set-up, renderersetup.h), and the operations that change the
// projection, describe views and set the background, the level-of-detail limits and the scene root.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;
struct MaterialSlot;
struct TextureFormat;

constexpr int32_t kLodUnchanged = -65536; // -1.0 leaves a level-of-detail limit as it is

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
    SceneNode* pSceneRoot; // set by the scene graph through SetSceneRoot
    TextureFormat* pOpaqueFormat;
    TextureFormat* pAlphaFormat; // null when the device offers none that qualifies
    IDirect3DMaterial2* pBackgroundMaterial;
    D3DMATERIALHANDLE hBackgroundMaterial;
    MaterialSlot* apMaterial[kMaterialSlots]; // null entries are free
    // The texture table is the texture manager's gTextureTable (textures.h).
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

// Chosen by the options and the last projection; the reset keeps them.
struct Render3DSettings {
    int32_t ownVertexPipeline = 0;  // 1: meshes go through the program's own transform and lighting
    int32_t filteringRequested = 0; // nothing reads it
    int32_t projectionMirrored = 0; // the last SetProjection mirrored the picture
    float nearDistance = 0;         // of the last SetProjection, in world units
};
extern const Render3DSettings& gRender3DSettings;

void SetBackgroundColour(uint32_t colour); // 0x00BBGGRR
void ReleaseBackgroundMaterial();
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
// The view matrix of the view being drawn: the inverse of the camera's world matrix, handed to the
// device and to the own vertex pipeline.
void SetViewFromCameraMatrix(const float* cameraWorld);

// The visibility grid's four level-of-detail limits (16.16 grid units); a limit of kLodUnchanged is
// left as it is. Kept with the projection, whose far plane sets the outer two.
void SetLodDistances(int32_t limit0, int32_t limit1, int32_t limit2, int32_t limit3);
void GetLodDistances(int32_t* limits);

// The renderer's state as the program starts: no objects or materials, zero projections and view,
// the first level-of-detail limits and identity world, view and projection matrices. The caller
// has released what the state held; the renderer's set-up and release leave it so.
void ResetRender3DState();

// The root of the scene the renderer draws; null while there is none.
void SetSceneRoot(SceneNode* root);
SceneNode* GetSceneRoot();
