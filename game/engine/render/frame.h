// The frame and per-view rendering. A caller composes a 3D frame in this order: ClearScreen3D (or
// ClearZBuffer3D when the picture will be covered completely), BeginScene on the first device
// interface, RenderView for each view from view 0, DrawOverlayPass once, EndScene, PresentFrame.
#pragma once
#include <cstdint>

struct SceneNode;
struct ViewRecord;

// The race presentation's per-view hooks, registered by it: before the full marking pass of a view,
// after its world matrices are current, and right after the ground meshes (drawn with bilinear
// filtering in the translucent pass). Without a registered table a view runs none of them.
struct FrameHooks {
    void (*PrepareViewportScene)(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
    void (*QueueViewportEffects)(SceneNode* camera, ViewRecord* view, int32_t viewIndex);
    void (*FlushEffectBatches)(SceneNode* camera, int32_t viewIndex);
};
void SetFrameHooks(const FrameHooks* hooks);
const FrameHooks* GetFrameHooks();

// Places the camera, sets the view's rectangle, finds the visible cells, runs the race presentation's
// per-view hooks, brings every node up to date and draws the scene. spare is not used. Always 1.
int32_t RenderView(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare);
// Colour buffer to the background colour and the Z buffer, over the whole screen. Always 1.
int32_t ClearScreen3D();
// Only the Z buffer; nothing at all on a device that removes hidden surfaces without one. Always 1.
int32_t ClearZBuffer3D();
// The 2D overlay queues over the whole screen with the identity world. Always 1.
int32_t DrawOverlayPass();
