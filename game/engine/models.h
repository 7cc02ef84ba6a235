// The model converter's results that the renderer reads: the sky node, the far-objects group and the
// range of the StaticMesh pool that the last track conversion filled.
// Least form: the values only; the converter that sets them comes with the model format.
#pragma once
#include <cstdint>

struct SceneNode;

extern SceneNode* gpSkyNode;
extern int32_t gbSkyPresent;
extern SceneNode* gpFarObjectsGroup;
extern int32_t gbFarObjectsMade;
extern int32_t gFirstTrackMesh; // StaticMesh count when the track conversion started
extern int32_t gTrackMeshEnd;   // and when it ended
