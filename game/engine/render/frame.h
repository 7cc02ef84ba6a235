// The frame and per-view rendering. A caller composes a 3D frame in this order: ClearScreen3D (or
// ClearZBuffer3D when the picture will be covered completely), BeginScene on the first device
// interface, RenderView for each view from view 0, DrawOverlayPass once, EndScene, PresentFrame.
#pragma once
#include <cstdint>

#include "game/engine/render/framehooks.h"

struct SceneNode;
struct ViewRecord;

// Places the camera, sets the view's rectangle, finds the visible cells, runs the race presentation's
// per-view hooks, brings every node up to date and draws the scene. spare is not used. Always 1.
int32_t RenderView(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare);
// Colour buffer to the background colour and the Z buffer, over the whole screen. Always 1.
int32_t ClearScreen3D();
// Only the Z buffer; nothing at all on a device that removes hidden surfaces without one. Always 1.
int32_t ClearZBuffer3D();
// The 2D overlay queues over the whole screen with the identity world. Always 1.
int32_t DrawOverlayPass();
