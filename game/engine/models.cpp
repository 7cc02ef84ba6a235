/*
 * Storage for the converter's results, all null or zero at start.
 */
#include "game/engine/models.h"

SceneNode* gpSkyNode;
int32_t gbSkyPresent;
SceneNode* gpFarObjectsGroup;
int32_t gbFarObjectsMade;
int32_t gFirstTrackMesh;
int32_t gTrackMeshEnd;
