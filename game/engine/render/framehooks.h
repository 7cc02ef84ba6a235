// The frame's hooks: what the view rendering and the scene drawing call of the race presentation.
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
